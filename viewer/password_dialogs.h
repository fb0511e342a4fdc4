#pragma once
#include <QDialog>
#include "platform/ui/qt/qt_ui_service.h"

class QLabel;
class QLineEdit;
class TQnComPanel;

// The password prompts of the document: the archive password (set, unset, and
// asked while unpacking) and the access password. Both go through the
// user-interface service, so tests and batch runs answer them.

// Asks one password. True on OK with password the typed text; on Cancel
// password keeps its value. The prompt opens with the current text.
bool InputPassword(const QString& caption, QString& password);
// Asks a new password twice. True on OK with password the new text (maybe empty).
bool InputNewPassword(const QString& caption, QString& password);

// The login form: one password, or a new password with its confirmation.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    // Only the password field shows; it opens with text.
    void setOnePasswordMode(const QString& caption, const QString& text);
    // Both fields ask the new password; they must match to close.
    void setNewPasswordMode(const QString& caption);

    QLineEdit* edtLogin() const { return m_edtLogin; }
    QLineEdit* edtPassword() const { return m_edtPassword; }
    TQnComPanel* comPanel() const { return m_panel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_lblLogin;
    QLineEdit* m_edtLogin;
    QLabel* m_lblPassword;
    QLineEdit* m_edtPassword;
    TQnComPanel* m_panel;
};

// Runs the login form modally in one of its modes: true on OK with password
// the typed text (one password: the form opens with it).
bool RunLoginForm(const QString& caption, QString& password, bool newPassword);

// Makes the login form the windowed service's password prompt (at start-up).
void InstallLoginForm();

// A windowed service with the login form as its password prompts.
class TfrmLoginUiService : public QtUiService
{
public:
    bool inputPassword(const QString& caption, QString& password) override;
    bool inputNewPassword(const QString& caption, QString& password) override;
};
