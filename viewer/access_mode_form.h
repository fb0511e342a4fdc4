#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class TQnComPanel;

// The access-mode dialog: the protection level and the access password with
// its confirmation. The caller sets the mode, runs it and on OK reads the mode
// and the digest (MD5String of the password).
class TfrmAccessMode : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAccessMode(QWidget* owner = nullptr);

    int accessMode() const { return m_mode; }
    void setAccessMode(int mode) { m_mode = mode; }
    QString digest() const { return m_digest; }

    QGroupBox* rgAccessMode() const { return m_group; }
    QButtonGroup* modeButtons() const { return m_buttons; }
    QLineEdit* edtPassword() const { return m_edtPassword; }
    QLineEdit* edtPassword2() const { return m_edtPassword2; }
    TQnComPanel* comPanel() const { return m_panel; }

    // OK checks that the password and its confirmation match; any other way of
    // closing closes unchecked.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_mode = 0;
    QString m_digest;
    QGroupBox* m_group;
    QButtonGroup* m_buttons;
    QLineEdit* m_edtPassword;
    QLineEdit* m_edtPassword2;
    TQnComPanel* m_panel;
};
