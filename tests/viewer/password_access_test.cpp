/*
 * Checks the viewer's password handling: MD5String's digests, what each of the three access modes
 * allows, and how the login and access-mode forms compare a password with its confirmation. The
 * dialog tests run with a ScriptedUiService installed for the fixture's lifetime, so each message
 * a form shows can be read back from ui. Modal forms are driven by a zero-delay timer that fires
 * inside their modal loop.
 */
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include "foundation/ui/com_panel.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/access_mode.h"
#include "viewer/access_mode_form.h"
#include "viewer/md5.h"
#include "viewer/password_dialogs.h"

namespace {

TEST(MD5String, StandardVectorsOverCp1251Bytes)
{
    // The cases cover empty input, plain ASCII, Cyrillic text, 100 characters spanning more than
    // one 64-byte block, and text with capitals and a space. The expected digests are upper-case
    // hex and the comparison is case-sensitive.
    const struct { QString text; const char* digest; } cases[] = {
        {QString(), "D41D8CD98F00B204E9800998ECF8427E"},
        {QStringLiteral("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {QStringLiteral("пароль"), "749789E4982B0C563F6729AAC100A614"},
        {QString(100, QLatin1Char('a')), "36A92CC94A9E0FA21F625F8BFB007ADF"},  // several blocks
        {QStringLiteral("Пароль Ё"), "24CCD34484EEFE490543CB42707E0FA0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MD5String(c.text), QLatin1String(c.digest)) << c.text.toStdString();
}

TEST(AccessMode, RulesPerMode)
{
    EXPECT_EQ(accessModeCaptions(),
              QStringList({QStringLiteral("Нет защиты"), QStringLiteral("Метаданные"), QStringLiteral("Весь файл")}));
    // Each row gives a mode index in the order of accessModeCaptions, whether the designer is
    // allowed, whether a password is asked for, and the modified flag when the mode is set. Mode 2
    // is the only one whose flag stays false.
    const struct { int mode; bool designer; bool asks; bool modifiedWhenSet; } cases[] = {
        {0, true, false, true}, {1, false, true, true}, {2, false, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(accessModeAllowsDesigner(c.mode), c.designer) << c.mode;
        EXPECT_EQ(accessModeAsksPassword(c.mode), c.asks) << c.mode;
        EXPECT_EQ(accessModeModifiedFlag(c.mode, true), c.modifiedWhenSet) << c.mode;
        // Whatever the mode, an unset change never marks the document modified.
        EXPECT_FALSE(accessModeModifiedFlag(c.mode, false)) << c.mode;
    }
}

class DialogTest : public ::testing::Test
{
protected:
    // UiServiceScope takes ui by reference, so ui must be declared first. Members are destroyed in
    // reverse order, so the scope ends before ui does.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
};

TEST_F(DialogTest, LoginNewPasswordMismatchKeepsFormOpenWhateverButton)
{
    TfrmLogin form;
    form.setNewPasswordMode(QStringLiteral("Установить пароль"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Установить пароль"));
    EXPECT_EQ(form.edtLogin()->echoMode(), QLineEdit::Password);
    form.show();
    form.edtLogin()->setText(QStringLiteral("one"));
    form.edtPassword()->setText(QStringLiteral("two"));
    // Cancel runs the comparison too. "one" and "two" differ, so the form shows the mismatch
    // message, clears both fields and stays open.
    form.comPanel()->btnCancel()->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Пароль и его подтверждение не совпадают"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.edtLogin()->text().isEmpty());
    EXPECT_TRUE(form.edtPassword()->text().isEmpty());
    form.comPanel()->btnCancel()->click();  // now equal (both empty): closes
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

TEST_F(DialogTest, LoginOnePasswordShowsOnlyPasswordWithPreviousText)
{
    TfrmLogin form;
    form.setOnePasswordMode(QStringLiteral("Введите пароль"), QStringLiteral("old"));
    form.show();
    EXPECT_FALSE(form.edtLogin()->isVisible());
    // These are fixed pixel positions of the one-password layout, so any change to the form's
    // geometry must update them.
    EXPECT_EQ(form.edtPassword()->y(), 24);
    EXPECT_EQ(form.height(), 145);
    EXPECT_EQ(form.edtPassword()->text(), QStringLiteral("old"));
    EXPECT_EQ(form.edtPassword()->echoMode(), QLineEdit::Password);
    form.edtPassword()->setText(QStringLiteral("new"));
    form.comPanel()->btnOk()->click();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(DialogTest, LoginServiceAnswersThroughTheForm)
{
    TfrmLoginUiService service;
    // The timer fires once inputNewPassword is inside the form's modal loop, so the active modal
    // widget is the login form. A failed ASSERT here only returns from the lambda.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->edtLogin()->setText(QStringLiteral("секрет"));
        form->edtPassword()->setText(QStringLiteral("секрет"));
        form->comPanel()->btnOk()->click();
    });
    QString password = QStringLiteral("previous");
    EXPECT_TRUE(service.inputNewPassword(QStringLiteral("Установить пароль"), password));
    EXPECT_EQ(password, QStringLiteral("секрет"));

    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The password confirmed by the first call pre-fills the field of the second.
        EXPECT_EQ(form->edtPassword()->text(), QStringLiteral("секрет"));
        form->comPanel()->btnCancel()->click();
    });
    // On Cancel the argument is left as it was.
    EXPECT_FALSE(service.inputPassword(QStringLiteral("Введите пароль"), password));
    EXPECT_EQ(password, QStringLiteral("секрет"));
}

TEST_F(DialogTest, AccessModeDialogChecksConfirmationOnOkOnly)
{
    TfrmAccessMode form;
    form.setAccessMode(2);
    form.show();
    EXPECT_TRUE(form.modeButtons()->button(2)->isChecked());
    // A mode button changes accessMode() at once, without waiting for OK.
    form.modeButtons()->button(1)->click();
    EXPECT_EQ(form.accessMode(), 1);

    form.edtPassword()->setText(QStringLiteral("a"));
    form.edtPassword2()->setText(QStringLiteral("b"));
    // Unlike the login form, a mismatch here keeps the typed password.
    form.comPanel()->btnOk()->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Не совпадает пароль и его подтверждение"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.edtPassword()->text(), QStringLiteral("a"));  // kept

    form.edtPassword2()->setText(QStringLiteral("a"));
    form.comPanel()->btnOk()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(form.digest(), MD5String(QStringLiteral("a")));

    TfrmAccessMode cancelled;
    cancelled.show();
    cancelled.edtPassword()->setText(QStringLiteral("x"));
    // Cancel skips the check, so "x" against an empty confirmation adds no message. The one
    // message counted is the earlier mismatch.
    cancelled.comPanel()->btnCancel()->click();
    EXPECT_FALSE(cancelled.isVisible());
    EXPECT_EQ(ui.messages().size(), 1);

    // Mode 0 with no password stores the digest of the empty text.
    TfrmAccessMode open;
    open.show();
    open.modeButtons()->button(0)->click();
    open.comPanel()->btnOk()->click();
    EXPECT_EQ(open.accessMode(), 0);
    EXPECT_EQ(open.digest(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

} // namespace
