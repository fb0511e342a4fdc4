#include "main_form_fixture.h"
#include "foundation/ui/modal_driver.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "viewer/main_form.h"
#include "viewer/recent_files.h"
#include "viewer/vesk_file.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The program's own file dialogs: where they start, and names typed into them.
namespace {

// «Сохранить как...» of a new document proposes it in the user's home folder
// while the folder last used is gone, then in the folder it was saved to;
// never in the program's own folder.
TEST_F(MainForm, SaveAsOfANewDocumentProposesTheFolderLastUsedOrTheHomeFolder)
{
    const QString gone = tmp.filePath("gone");
    vesk::test::writeBytes(TQnRecentFiles::programIniPath(),
                           ("[MAIN]\r\nLAST_DIR=" + gone + "\r\nCOUNT_FILE=0\r\n").toUtf8());
    auto form = makeForm();
    ASSERT_EQ(form->recentFiles().lastDir(), gone);
    TVeskViewForm* fresh = form->NewDocument();
    const QString kept = tmp.filePath("kept/Учёт.vesk");
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("kept")));
    ui.answerText(kept);
    form->command("actSaveAs")->trigger();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).kind, ScriptedUiService::Kind::SaveFile);
    EXPECT_EQ(ui.shown().at(0).text, QDir(QDir::homePath()).filePath("New_1.vesk"));
    EXPECT_EQ(fresh->VeskFile().fileName(), kept);
    EXPECT_TRUE(QFileInfo::exists(kept));

    form->NewDocument();
    ui.clear();
    ui.answerCancel();
    form->command("actSaveAs")->trigger();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).text, tmp.filePath("kept/New_2.vesk"));
}

// Notes and closes every message box that shows while the dialog is open
// (none should): a box left open would hold the test in its loop.
void closeBoxesOver(QDialog* dialog, std::shared_ptr<QStringList> said)
{
    auto poll = std::make_shared<std::function<void()>>();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    *poll = [guard = QPointer<QDialog>(dialog), said, poll, timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *said << box->text();
            box->reject();
        }
        if (guard && guard->isVisible() && timer->elapsed() < 5000)
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(10, *poll);
}

// In the program's own file dialogs a typed name holding a double quote is
// one name: «Открыть» opens a"b.vesk, «Сохранить как...» writes c"d.vesk.
TEST_F(MainForm, ANameTypedWithAQuoteIsOpenedAndSavedAsTyped)
{
    const QString quoted = tmp.filePath("a\"b.vesk");
    ASSERT_TRUE(QFile::copy(docPath, quoted));
    QtUiService windowed;
    UiServiceScope scope(windowed);
    auto form = makeForm();
    form->show();
    auto said = std::make_shared<QStringList>();
    // Typed into the dialog's name field and taken with Enter, as the user does.
    auto typeName = [&](const QString& name) {
        vesk::test::onNextModal(
            [&, name](QDialog* d) {
                auto* files = qobject_cast<QFileDialog*>(d);
                ASSERT_NE(files, nullptr) << d->metaObject()->className();
                files->setDirectory(tmp.path());
                auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, name);
                vesk::test::saveScreenshot(files, QStringLiteral("file_dialog_quoted_name"));
                closeBoxesOver(files, said);
                QTest::keyClick(edit, Qt::Key_Return);
            },
            QDialog::Rejected);
    };
    typeName(QStringLiteral("a\"b"));
    form->command("actOpen")->trigger();
    EXPECT_TRUE(said->isEmpty()) << qPrintable(said->join('\n'));
    TVeskViewForm* window = form->activeDocument();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->VeskFile().fileName(), quoted);

    typeName(QStringLiteral("c\"d.vesk"));
    form->command("actSaveAs")->trigger();
    EXPECT_TRUE(said->isEmpty()) << qPrintable(said->join('\n'));
    EXPECT_EQ(window->VeskFile().fileName(), tmp.filePath("c\"d.vesk"));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("c\"d.vesk")));
}

} // namespace
