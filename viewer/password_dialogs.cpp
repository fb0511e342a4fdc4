/*
 * Shows a login form with two fields as the program's password prompt, in two modes. RunLoginForm
 * builds TfrmLogin over the active modal widget or active window and sets one of its two modes.
 * One-password mode hides the login row, shortens the form and fills the password field with the
 * given text. New-password mode masks both fields, the second for confirmation. The form then runs
 * modally, and OK writes the entered password back. InstallLoginForm hands RunLoginForm to
 * setPasswordPrompt, and TfrmLoginUiService answers the ui service's two password calls through
 * it. The mode must be set before exec, since done and showEvent read it from the login field's
 * echo mode and visibility.
 */
#include "viewer/password_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "foundation/ui/com_panel.h"
#include "platform/ui/ui_service.h"

namespace {
// Pixel layout: each label sits kLabelGap above its edit, so the login label spans 8 to 24 over
// its edit at 24, and the password label spans 48 to 64. kOneFieldHeight is 40 shorter, the gap
// between the two edit tops.
constexpr int kWidth = 265;
constexpr int kFullHeight = 185;
constexpr int kOneFieldHeight = 145;
constexpr int kFirstTop = 24;
constexpr int kSecondTop = 64;
constexpr int kLeft = 8;
constexpr int kEditWidth = 249;
constexpr int kLabelGap = 16;

void centreOnScreen(QWidget* w)
{
    // Uses the primary screen's available area; with no screen the position is left as it is. In
    // an area of 1920×1040 at the origin, whose centre is (959,519), a 265×185 form moves to
    // (827,427).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
} // namespace

bool InputPassword(const QString& caption, QString& password)
{
    // Both prompts go through whatever ui service is current, which may or may not be this form.
    return uiService().inputPassword(caption, password);
}

bool InputNewPassword(const QString& caption, QString& password)
{
    return uiService().inputNewPassword(caption, password);
}

TfrmLogin::TfrmLogin(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Авторизация"));
    // A dialog border without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kFullHeight);

    m_lblLogin = new QLabel(QStringLiteral("Логин"), this);
    m_edtLogin = new QLineEdit(this);
    m_lblPassword = new QLabel(QStringLiteral("Пароль"), this);
    m_edtPassword = new QLineEdit(this);
    m_edtPassword->setEchoMode(QLineEdit::Password);
    m_lblLogin->setBuddy(m_edtLogin);
    m_lblPassword->setBuddy(m_edtPassword);
    m_lblLogin->setGeometry(kLeft, kFirstTop - kLabelGap, kEditWidth, kLabelGap);
    m_edtLogin->setGeometry(kLeft, kFirstTop, kEditWidth, 21);
    m_lblPassword->setGeometry(kLeft, kSecondTop - kLabelGap, kEditWidth, kLabelGap);
    m_edtPassword->setGeometry(kLeft, kSecondTop, kEditWidth, 21);

    m_panel = new TQnComPanel(this);
    // The panel is placed along the bottom at full width, using its own height.
    m_panel->setGeometry(0, kFullHeight - m_panel->height(), kWidth, m_panel->height());
}

void TfrmLogin::setOnePasswordMode(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    m_lblLogin->hide();
    m_edtLogin->hide();
    // The password row takes the hidden login row's place, and the form shrinks by the 40 pixels
    // that row used.
    m_edtPassword->move(kLeft, kFirstTop);
    m_lblPassword->move(kLeft, kFirstTop - kLabelGap);
    setFixedSize(kWidth, kOneFieldHeight);
    m_panel->setGeometry(0, kOneFieldHeight - m_panel->height(), kWidth, m_panel->height());
    // The given password is shown in the field to start from.
    m_edtPassword->setText(text);
}

void TfrmLogin::setNewPasswordMode(const QString& caption)
{
    setWindowTitle(caption);
    // The login field is masked too and holds the new password; its Password echo mode is what
    // done tests for this mode.
    m_lblLogin->setText(QStringLiteral("Пароль"));
    m_edtLogin->clear();
    m_edtLogin->setEchoMode(QLineEdit::Password);
    m_lblPassword->setText(QStringLiteral("Подтверждение"));
    m_edtPassword->clear();
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    centreOnScreen(this);
    QDialog::showEvent(event);
    // Focus goes to the first field in sight: the login field, unless one-password mode hid it.
    if (m_edtLogin->isVisibleTo(this))
        m_edtLogin->setFocus();
    else
        m_edtPassword->setFocus();
}

void TfrmLogin::done(int result)
{
    // The new password and its confirmation are compared however the form
    // closes, by OK or by Cancel; a mismatch keeps it open with both emptied.
    if (m_edtLogin->echoMode() == QLineEdit::Password && m_edtLogin->text() != m_edtPassword->text()) {
        // Reached only in new-password mode, the one mode that masks the login field; because
        // Cancel passes here too, Cancel is refused while the two fields differ.
        uiService().showMessage(QStringLiteral("Пароль и его подтверждение не совпадают"));
        m_edtLogin->clear();
        m_edtPassword->clear();
        m_edtLogin->setFocus();
        return;
    }
    QDialog::done(result);
}

bool RunLoginForm(const QString& caption, QString& password, bool newPassword)
{
    // With no active modal widget or active window, the parent stays null and the form opens as a
    // top-level window.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    TfrmLogin form(parent);
    if (newPassword)
        form.setNewPasswordMode(caption);
    else
        form.setOnePasswordMode(caption, password);
    // Anything but mrOk, such as Cancel, returns false and leaves password as it was.
    if (form.exec() != mrOk)
        return false;
    // In new-password mode the first field holds the new password; the second only confirmed it.
    password = newPassword ? form.edtLogin()->text() : form.edtPassword()->text();
    return true;
}

void InstallLoginForm()
{
    // From here on, password prompts made through setPasswordPrompt open this form.
    setPasswordPrompt(RunLoginForm);
}

bool TfrmLoginUiService::inputPassword(const QString& caption, QString& password)
{
    return RunLoginForm(caption, password, false);
}

bool TfrmLoginUiService::inputNewPassword(const QString& caption, QString& password)
{
    return RunLoginForm(caption, password, true);
}
