// The main window as a user meets it: documents opened through the File menu,
// the commands that hand work to the desktop, the progress caption, and the
// script editors with their pictures and colouring.
#include "main_window_fixture.h"

#include "data/sql_script.h"
#include "data/ui/sql_script_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/resource_pictures.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/ui/script_editor.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// The scripted service whose file chooser is a real window: it takes the
// activation from the main window and gives it back when it closes, as the
// file dialog of the program does.
class WindowedChooserUi : public ScriptedUiService
{
public:
    bool openFile(UiFileRequest& request) override
    {
        QDialog chooser(QApplication::activeWindow());
        chooser.setWindowTitle(QStringLiteral("Открыть"));
        QTimer::singleShot(0, &chooser, [&chooser] { chooser.accept(); });
        chooser.exec();
        return ScriptedUiService::openFile(request);
    }
};

class MainWindowUser : public vesk::test::MainWindowTest
{
protected:
    MainWindowUser() : MainWindowTest(std::make_unique<WindowedChooserUi>()) {}
    void SetUp() override
    {
        MainWindowTest::SetUp();
        first = tmp.filePath("first.vesk");
        second = tmp.filePath("second.vesk");
        vesk::test::makeShopDocument(first);
        ASSERT_TRUE(QFile::copy(first, second));
        createForm(Hooks::None);
        form->OpenInShell = [this](const QString& path) {
            shellOpened << path;
            return shellAnswers;
        };
        form->setLogEcho([this](const QString& line) { logLines << line; });
        form->show();
        ASSERT_NO_FATAL_FAILURE(activateForm());
    }

    QString copyDemo()
    {
        EXPECT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        return tmp.filePath("demo.vesk");
    }
    // The captions of the "Окна" list and the one checked, as the menu shows them.
    QPair<QStringList, QString> windowList()
    {
        emit form->windowsMenu()->aboutToShow();
        QStringList items;
        QString checked;
        bool listed = false;
        for (QAction* item : form->windowsMenu()->actions()) {
            if (item->isSeparator()) {
                listed = true;
                continue;
            }
            if (!listed)
                continue;
            items << item->text();
            if (item->isChecked())
                checked = item->text();
        }
        return {items, checked};
    }
    QStringList picturesMissing() const
    {
        return logLines.filter(QStringLiteral("Нет картинки"));
    }

    QString first;
    QString second;
    QStringList shellOpened;
    bool shellAnswers = true;
    QStringList logLines;
};

TEST_F(MainWindowUser, TheDocumentOpenedLastComesToTheFront)
{
    // One document from the recent list, the next through Файл -> Открыть.
    ASSERT_NE(form->OpenFile(first), nullptr);
    QApplication::processEvents();
    ui.answerText(second);
    form->command("actOpen")->trigger();
    ASSERT_EQ(form->documents().size(), 2);
    EXPECT_TRUE(form->documents().at(1)->isAncestorOf(form->focusWidget()));
    // The desktop gives the main window its activation back once the chooser is gone.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();

    ASSERT_EQ(form->documents().size(), 2);
    TVeskViewForm* opened = form->documents().at(1);
    EXPECT_EQ(opened->windowTitle(), second);
    EXPECT_EQ(form->activeDocument(), opened);
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), form->mdiArea()->subWindowList(QMdiArea::CreationOrder).at(1));
    // The keys go to the new document, and the window list checks it.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == opened || opened->isAncestorOf(focus)))
        << (focus ? focus->metaObject()->className() : "no focus");
    const auto [items, checked] = windowList();
    EXPECT_EQ(items, (QStringList{"&1 " + first, "&2 " + second}));
    EXPECT_EQ(checked, "&2 " + second);

    // Choosing the first in the list brings it back.
    emit form->windowsMenu()->aboutToShow();
    const QList<QAction*> all = form->windowsMenu()->actions();
    all.at(all.size() - 2)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->activeDocument(), form->documents().at(0));
    EXPECT_EQ(windowList().second, "&1 " + first);
}

TEST_F(MainWindowUser, TheLogAndHelpSayWhenNoDesktopProgramShowsThem)
{
    shellAnswers = false;
    form->command("actShowLog")->trigger();
    ASSERT_EQ(shellOpened, QStringList{TQnVeskFile::getLogDir()});
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).type, TMsgDlgType::mtWarning);
    EXPECT_EQ(ui.lastMessage(), "Не удалось открыть папку журналов " + TQnVeskFile::getLogDir()
                                    + ": не найдена программа для её просмотра");

    // The help needs no desktop program: it shows in the program's window.
    const QString help = tmp.filePath("program/Help/VeskViewer.html");
    vesk::test::writeBytes(help, "<p>Справка</p>");
    ui.clear();
    form->command("actHelp")->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(shellOpened, QStringList{TQnVeskFile::getLogDir()});

    // A desktop that shows them says nothing more.
    shellAnswers = true;
    ui.clear();
    form->command("actShowLog")->trigger();
    form->command("actHelp")->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(MainWindowUser, TheProgressCaptionKeepsNoTextOfAFinishedSave)
{
    TVeskViewForm* window = form->OpenFile(first);
    ASSERT_NE(window, nullptr);
    // The save writes the virtual tables with their progress texts.
    QStringList captions;
    window->SetOnProgress([&](QObject* sender, int current, int max, const QString& message) {
        captions << message;
        form->progressBar()->setProgress(sender, current, max, message);
    });
    window->SetModified(nullptr);
    form->command("actSave")->trigger();
    ASSERT_FALSE(captions.filter(QStringLiteral("Сохранение таблицы")).isEmpty()) << qPrintable(captions.join('\n'));
    EXPECT_EQ(form->progressBar()->progressCaption()->text(), QString());

    // The next document starts with an empty caption whatever it reports.
    form->progressBar()->start();
    EXPECT_EQ(form->progressBar()->progressCaption()->text(), QString());
    form->progressBar()->stop();
    ASSERT_NE(form->OpenFile(second), nullptr);
    EXPECT_FALSE(form->progressBar()->progressCaption()->text().startsWith(QStringLiteral("Сохранение")));
}

// Every command of the demo, its designer and the script editors shows a
// picture of the program, and code typed into a script is coloured at once.
TEST_F(MainWindowUser, ScriptEditorsShowTheirPicturesAndColourTypedCode)
{
    TVeskViewForm* window = form->OpenFile(copyDemo());
    ASSERT_NE(window, nullptr);
    window->SetEditMode(true);
    QWidget* treeBar = window->findChild<QWidget*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(treeBar, nullptr);
    for (QAction* action : treeBar->actions())
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << qPrintable(action->objectName());
        }
    // The designer's pictures are the program's own, drawn from the icon theme.
    const QImage added = window->FindAction(QStringLiteral("actAddNode"))->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(added.convertToFormat(QImage::Format_ARGB32),
              programPicture(QStringLiteral("TREE_ADD")).toImage().convertToFormat(QImage::Format_ARGB32));

    TfrmMetaScriptEditor scripts(&window->MetaScript(), false, QString(), QStringLiteral("SaleInfo"), form.get());
    for (QAction* action : scripts.scriptEditor()->actionList())
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << qPrintable(action->text());
        }
    ASSERT_GT(window->SQLScriptList().count(), 0);
    TfrmSQLScriptEditor sql(form.get());
    sql.setScript(window->SQLScriptList().GetScript(0));
    EXPECT_TRUE(picturesMissing().isEmpty()) << qPrintable(picturesMissing().join('\n'));

    // Typed at the end of the script: the keyword turns bold black, the
    // string literal green, and the plain name stays plain.
    scripts.show();
    QPlainTextEdit* edit = scripts.scriptEditor()->edit();
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    const int start = int(edit->toPlainText().size());
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("begin x := 'a' end"));
    QApplication::processEvents();
    auto formatAt = [&scripts](int position) { return scripts.scriptEditor()->formatAt(position); };
    const QString typed = edit->toPlainText().mid(start);
    ASSERT_EQ(typed, QStringLiteral("\nbegin x := 'a' end"));
    for (int i : {1, 5, 16, 18}) {  // b, n of begin; e, d of end
        EXPECT_EQ(formatAt(start + i).fontWeight(), QFont::Bold) << i;
        EXPECT_EQ(formatAt(start + i).foreground().color(), QColor(0, 0, 0)) << i;
    }
    EXPECT_EQ(formatAt(start + 12).foreground().color(), QColor(0, 0x80, 0));  // 'a'
    EXPECT_NE(formatAt(start + 7).fontWeight(), QFont::Bold);                  // x
    EXPECT_TRUE(scripts.modified());
    // Undo takes back the typed run, as in any text field.
    edit->undo();
    EXPECT_EQ(edit->toPlainText().mid(start), QStringLiteral("\n"));

    // The quote of "don't" in a comment closes nowhere: the lines below keep
    // their colours (the comment is maroon).
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("// don't"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("begin y end"));
    const int comment = start + 1;
    ASSERT_EQ(edit->toPlainText().mid(comment), QStringLiteral("// don't\nbegin y end"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(formatAt(comment + i).foreground().color(), QColor(0x80, 0, 0)) << i;
    EXPECT_EQ(formatAt(comment + 9).foreground().color(), QColor(0, 0, 0));   // begin
    EXPECT_NE(formatAt(comment + 15).fontWeight(), QFont::Bold);              // y
}

} // namespace
