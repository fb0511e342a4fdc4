/*
 * Drives the viewer's main window through GoogleTest: the recent-files list and its ini file, the
 * command captions and states, opening, saving and closing documents (including unattended
 * "/autoexit" runs), the about module, help and log, the arrangement of document windows, a cube's
 * stored layout, password prompts and a round trip of the built demo document. Most tests use the
 * MainForm fixture, whose makeForm gives a form with its program folder inside the test's
 * temporary folder and a shell hook that only records paths. The scripted `ui` service records
 * every dialog and message and hands out queued answers in order, so answers are queued before the
 * command that asks. The helpers designedPart, sortChoices and barFields serve the demo round
 * trip.
 */
#include "viewer/main_form.h"

#include "main_form_fixture.h"
#include "support/error_message.h"
#include "support/test_support.h"
#include "support/shop_document.h"
#include "data/cds_database.h"
#include "foundation/command_line.h"
#include "foundation/ini_file.h"
#include "foundation/log_manager.h"
#include "foundation/ui/modal_driver.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "data/ui/connections_form.h"
#include "foundation/bill.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/cp1251.h"
#include "viewer/about_module.h"
#include "viewer/help_window.h"
#include "foundation/button_list.h"
#include "foundation/ui/com_panel.h"
#include "viewer/doc_cube.h"
#include "viewer/password_dialogs.h"
#include "platform/ui/qt/qt_ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_grid.h"
#include "viewer/program_hooks.h"
#include "viewer/recent_files.h"
#include "viewer/vesk_file.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegion>
#include <QStyleOptionTitleBar>
#include <QMenuBar>
#include <QRegularExpression>
#include <QMenu>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <gtest/gtest.h>
#include <zip.h>

using vesk::test::readBytes;

using vesk::test::messageOf;

namespace {

TEST(RecentFiles, NewestFirstAtMostFiveWithoutRepeats)
{
    const struct
    {
        QStringList opened;
        QStringList expected;
    } cases[] = {
        {{"A", "B", "C", "D", "E", "F"}, {"F", "E", "D", "C", "B"}},
        {{"A", "B", "C", "D", "E", "F", "C"}, {"C", "F", "E", "D", "B"}},
        {{"/d/a.vesk", "/d/B.vesk", "/d/A.VESK"}, {"/d/A.VESK", "/d/B.vesk"}},  // ignoring case
    };
    for (const auto& c : cases) {
        TQnRecentFiles recent;
        for (const QString& path : c.opened)
            recent.add(path);
        // The opened paths are streamed so a failure names its case.
        EXPECT_EQ(recent.files(), c.expected) << qPrintable(c.opened.join(','));
    }
}

// The expected ini names show every "exe" in the program name, in any letter case, turned into
// lower-case "ini" (so "exeview.exe" becomes "iniview.ini"), and ".ini" appended when there is
// none.
TEST(RecentFiles, IniFileNamesAndMenuCaptions)
{
    const struct
    {
        const char* program;
        const char* ini;
    } names[] = {{"veskviewer", "veskviewer.ini"}, {"Kav.EXE", "Kav.ini"}, {"exeview.exe", "iniview.ini"}};
    for (const auto& n : names)
        EXPECT_EQ(TQnRecentFiles::iniNameFor(QString::fromLatin1(n.program)), QString::fromLatin1(n.ini));

    // Index 0 gives the accelerator "&1 "; stripping takes off only that prefix, so the "1 "
    // inside the file name itself survives the round trip.
    EXPECT_EQ(TQnRecentFiles::menuCaption(0, "/home/u/1 a.vesk"), "&1 /home/u/1 a.vesk");
    EXPECT_EQ(TQnRecentFiles::pathOfCaption("&1 /home/u/1 a.vesk"), "/home/u/1 a.vesk");

    // Written whole under "MAIN" and read back in order.
    QTemporaryDir dir;
    const QString ini = dir.filePath("kav.ini");
    // The stale FILENAME_7 must vanish because MAIN is rewritten whole, while the unrelated OTHER
    // section must stay.
    vesk::test::writeBytes(ini, "[MAIN]\r\nFILENAME_7=stale\r\n[OTHER]\r\nX=1\r\n");
    TQnRecentFiles recent;
    recent.setLastDir("/docs");
    for (const char* path : {"/a.vesk", "/b.vesk"})
        recent.add(QString::fromLatin1(path));
    recent.save(ini);
    TQnIniFile file(ini);
    // Keys come out as the last folder, the count, then FILENAME_0 for the newest file (/b.vesk)
    // and FILENAME_1 for the older one.
    EXPECT_EQ(file.ReadSection("MAIN"), (QStringList{"LAST_DIR", "COUNT_FILE", "FILENAME_0", "FILENAME_1"}));
    EXPECT_EQ(file.ReadString("OTHER", "X", ""), "1");
    TQnRecentFiles again;
    again.load(ini, "/default");
    EXPECT_EQ(again.files(), (QStringList{"/b.vesk", "/a.vesk"}));
    EXPECT_EQ(again.lastDir(), "/docs");
    TQnRecentFiles empty;
    // A missing ini file gives an empty list and the default folder passed to load.
    empty.load(dir.filePath("none.ini"), "/default");
    EXPECT_TRUE(empty.files().isEmpty());
    EXPECT_EQ(empty.lastDir(), "/default");
}

// With no document open only the commands that need none are enabled; the fixture's form has the
// default 800 by 600 size.
TEST_F(MainForm, CommandsCaptionsAndTheirStateWithoutDocuments)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "Kav");
    EXPECT_EQ(form->size(), QSize(800, 600));
    const struct
    {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
    } commands[] = {
        {"actNew", "Новый", QKeySequence("Ctrl+N"), true},
        {"actOpen", "Открыть", QKeySequence("Ctrl+O"), true},
        {"actSave", "Сохранить", QKeySequence("Ctrl+S"), false},
        {"actSaveAs", "Сохранить как...", {}, false},
        {"actSaveAll", "Сохранить всё", {}, false},
        {"actExit", "Выход", {}, true},
        {"actShowLog", "Просмотреть лог файлы", {}, true},
        {"actHelp", "Справка", {}, true},
        {"actAbout", "О программе", {}, true},
        {"actVerticalWindow", "Окна вертикально", {}, true},
        {"actHorizontalWindow", "Окна горизонтально", {}, true},
        {"actCascadeWindow", "Окна каскадом", {}, true},
        {"actMinimizeAllWindows", "Свернуть все окна", {}, true},
        {"miEditMode", "Режим конструирования", {}, false},
        {"miSetPassword", "Установить пароль", {}, false},
        {"miChangeSecurityMode", "Режим доступа", {}, false},
        {"miCharge", "Заливка", {}, false},
        {"miClearData", "Очистка данных", {}, false},
        {"btnEditMode", "Режим конструктора", {}, false},
    };
    // Commands are found by object name; the name is streamed so a failing row is identified.
    for (const auto& c : commands) {
        QAction* action = form->command(QString::fromLatin1(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(action->shortcut(), c.shortcut) << c.name;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
    }
    QStringList menus;
    for (QAction* menu : form->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Конструктор", "Действия", "Окна", "Помощь"}));
    // The bitmap editing command exists but stays hidden.
    EXPECT_FALSE(form->command("miEditBitmapBin")->isVisible());
}

TEST_F(MainForm, OpenRefusesOpenAndMissingFilesBeforeMakingAWindow)
{
    auto form = makeForm();
    // A successful open records the file as the only recent one, its folder as the last folder,
    // and rebuilds the recent menu with a single "&1 " entry.
    ASSERT_NE(form->OpenFile(docPath), nullptr);
    EXPECT_EQ(form->documents().size(), 1);
    EXPECT_EQ(form->recentFiles().files(), QStringList{docPath});
    EXPECT_EQ(form->recentFiles().lastDir(), tmp.path());
    ASSERT_EQ(form->recentMenu()->actions().size(), 1);
    EXPECT_EQ(form->recentMenu()->actions().at(0)->text(), "&1 " + docPath);

    // On the case-sensitive file system this runs on, the upper-case name is a different, absent
    // file, so it is refused as not found, not as already open, unlike the recent list, which
    // ignores case.
    const QString upper = tmp.filePath("SHOP.vesk");
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {docPath, "Файл " + docPath + " уже открыт"},
        {upper, "Файл " + upper + " не найден"},  // letter case makes another file
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { form->OpenFile(c.path); }), c.message);
    // Neither refused open adds a window.
    EXPECT_EQ(form->documents().size(), 1);

    // A recent-menu click opens through the same road: the error is shown.
    ui.clear();
    // The recent entry points at the already open file, so the same refusal is shown through the
    // UI service.
    form->recentMenu()->actions().at(0)->trigger();
    EXPECT_EQ(ui.lastMessage(), "Файл " + docPath + " уже открыт");
}

// New names count the windows open: the first new window is New_1, but after the shop document
// opens there are two windows, so the next one is New_3 rather than New_2.
TEST_F(MainForm, NewDocumentsAreNumberedByTheWindowsOpen)
{
    auto form = makeForm();
    EXPECT_EQ(form->NewDocument()->windowTitle(), "New_1.vesk");
    form->OpenFile(docPath);
    EXPECT_EQ(form->NewDocument()->windowTitle(), "New_3.vesk");
    TVeskViewForm* fresh = form->activeDocument();
    // A new document starts in designer mode and already modified, which enables both save
    // commands.
    EXPECT_TRUE(fresh->EditMode());
    EXPECT_TRUE(fresh->Modified());
    EXPECT_TRUE(form->command("actSave")->isEnabled());
    EXPECT_TRUE(form->command("actSaveAll")->isEnabled());
    // The designer command of the active window is reachable from the menu.
    EXPECT_TRUE(form->command("miEditMode")->isChecked());
    // The menu command mirrors the active window's designer state; triggering it turns designer
    // mode off and the toolbar button follows, unchecked.
    form->command("miEditMode")->trigger();
    EXPECT_FALSE(fresh->EditMode());
    EXPECT_FALSE(form->command("btnEditMode")->isChecked());
}

TEST_F(MainForm, SaveAsAnsweredNoAsksAgainAndCancelSavesNothing)
{
    auto form = makeForm();
    TVeskViewForm* window = form->OpenFile(docPath);
    ASSERT_NE(window, nullptr);
    const QString taken = tmp.filePath("taken.vesk");
    vesk::test::writeBytes(taken, "not a document");
    const QString fresh = tmp.filePath("fresh.vesk");
    const QByteArray original = readBytes(docPath);

    // Cancel at the question: nothing written anywhere.
    ui.answerText(taken);
    ui.answer(mrCancel);
    // Cancel at the replace question ends the save with false and writes nothing.
    EXPECT_FALSE(form->SaveAs(window));
    // No: the dialog comes again, and the second name is used.
    ui.answerText(taken);
    ui.answer(mrNo);
    ui.answerText(fresh);
    EXPECT_TRUE(form->SaveAs(window));

    // Only message dialogs are kept: one replace question per time the taken name was chosen, two
    // in all.
    QList<ScriptedUiService::Shown> questions;
    for (const auto& shown : ui.shown())
        if (shown.kind == ScriptedUiService::Kind::Message)
            questions << shown;
    ASSERT_EQ(questions.size(), 2);
    for (const auto& q : questions) {
        EXPECT_EQ(q.caption, "Заменить файл");
        EXPECT_EQ(q.text, "Файл " + taken + " уже существует. Заменить файл ?");
        EXPECT_EQ(q.buttons, mbYesNoCancel);
    }
    // The taken file and the source keep their bytes, while the window, its file and the newest
    // recent entry all switch to the new name.
    EXPECT_EQ(readBytes(taken), "not a document");
    EXPECT_EQ(readBytes(docPath), original);
    EXPECT_EQ(window->windowTitle(), fresh);
    EXPECT_EQ(window->VeskFile().fileName(), fresh);
    EXPECT_EQ(form->recentFiles().files(), (QStringList{fresh, docPath}));
    // Every queued answer was used, so no dialog was skipped.
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // Save All asks the unnamed window for its name, not the active one.
    form->NewDocument();
    form->activateDocument(window);
    ui.clear();
    ui.answerCancel();
    form->command("actSaveAll")->trigger();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).kind, ScriptedUiService::Kind::SaveFile);
    // In the folder last used: the opened document's.
    EXPECT_EQ(ui.shown().at(0).text, tmp.filePath("New_2.vesk"));
}

TEST_F(MainForm, CloseQuestionAndAutoExit)
{
    const QString second = tmp.filePath("second.vesk");
    ASSERT_TRUE(QFile::copy(docPath, second));

    // Interactive: the question names the document; Cancel keeps everything.
    {
        auto form = makeForm();
        TVeskViewForm* window = form->OpenFile(docPath);
        // Marking the window modified is what makes closing ask.
        window->SetModified();
        ui.clear();
        ui.answer(mrCancel);
        // Cancel stops the close: it returns false after one question and the document stays.
        EXPECT_FALSE(form->close());
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown().at(0).caption, "Изменения настроек");
        EXPECT_EQ(ui.shown().at(0).text, "Сохранить изменения в " + docPath + " ?");
        EXPECT_EQ(form->documents().size(), 1);
        // No discards the changes and lets the close go through.
        ui.answer(mrNo);
        EXPECT_TRUE(form->close());
    }

    // "autoexit": modified named documents are saved silently, the others untouched.
    const QByteArray secondBefore = readBytes(second);
    // The switch follows the document path; FormActivate opens that document and closes the form
    // at once. The document is unchanged, so nothing is asked, and afterwards the command line
    // keeps its shell flag but no arguments.
    TQnCommandLine::setProcessCommandLine("veskviewer \"" + docPath + "\" /autoexit");
    auto form = makeForm();
    form->show();
    ui.clear();
    form->FormActivate();  // opens the document and closes the form at once
    EXPECT_TRUE(form->autoExit());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_TRUE(TQnCommandLine::processSource().shell);
    EXPECT_TRUE(TQnCommandLine::processSource().arguments.isEmpty());

    // The same with a modified document opened on the way.
    TQnCommandLine::setProcessCommandLine("veskviewer \"" + docPath + "\" /autoexit");
    auto again = makeForm();
    // A second document, opened before activation, gets a new stock record and is marked modified
    // so the unattended close has something to save.
    TVeskViewForm* other = again->OpenFile(second);
    TQnMetaSource* stock = other->MetaSourceList().FindByCaption("Остатки");
    ASSERT_NE(stock, nullptr);
    other->CDSSession()->FindDatabase("Склад")->FindTable("REST")->appendRecord({3, 30});
    other->SetModified();
    ui.clear();
    again->FormActivate();
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    // Saved without a question: the file changed, its previous bytes went to the "~vesk" backup,
    // and the stored stock table now holds three records.
    EXPECT_NE(readBytes(second), secondBefore);
    EXPECT_EQ(readBytes(tmp.filePath("second.~vesk")), secondBefore);
    EXPECT_EQ(vesk::test::storedRecords(vesk::test::zipEntries(second), "Склад", "REST"), 3);

    // An unnamed modified document still asks for a name; unanswered, it
    // stays open with its changes, and so does the main window.
    TQnCommandLine::setProcessCommandLine("veskviewer /autoexit");
    auto unnamed = makeForm();
    unnamed->show();
    unnamed->NewDocument();
    ui.clear();
    ui.answerCancel();
    unnamed->FormActivate();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).kind, ScriptedUiService::Kind::SaveFile);
    EXPECT_TRUE(unnamed->isVisible());
    EXPECT_EQ(unnamed->documents().size(), 1);
}

// An unattended run that failed saves nothing on its close either: a
// document changed after its open failed stays as it was, and says so once.
TEST_F(MainForm, AFailedUnattendedRunClosesWithoutSaving)
{
    const QString second = tmp.filePath("second.vesk");
    vesk::test::makeShopDocument(second);
    const QString database = tmp.filePath("shop.db");
    // With the shop database removed, opening the document named on the command line fails to
    // connect, which marks the unattended run as failed.
    ASSERT_TRUE(QFile::remove(database));
    TQnCommandLine::setProcessCommandLine("veskviewer \"" + docPath + "\" /autoexit");
    auto form = makeForm();
    TVeskViewForm* other = form->OpenFile(second);
    ASSERT_NE(other, nullptr);
    other->CDSSession()->FindDatabase("Склад")->FindTable("REST")->appendRecord({3, 30});
    other->SetModified();
    const QByteArray before = readBytes(second);
    ui.clear();
    form->FormActivate();
    EXPECT_FALSE(form->isVisible());
    // The modified second document is left byte for byte as it was and no backup is made, since a
    // failed run saves nothing.
    EXPECT_EQ(readBytes(second), before);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("second.~vesk")));
    const QString failed = "Не удалось подключиться к базе данных: файл " + database + " не найден";
    // The refusal names the connection failure and is shown exactly once, not once per attempt.
    EXPECT_EQ(ui.messages().count("Документ не сохранён: " + failed), 1) << qPrintable(ui.messages().join('\n'));
}

TEST_F(MainForm, AboutLoadsTheModuleByItsPath)
{
    auto form = makeForm();
    // No module in the program's folder.
    ui.clear();
    form->command("actAbout")->trigger();
    EXPECT_EQ(ui.lastMessage(),
              "Модуль отсутствует или поврежден:\r" + tmp.filePath("program/dll/libabout.so"));

    // The about text has six CRLF-separated lines; the third must be a build date in dd.mm.yyyy
    // form, the fourth is empty and the sixth is not checked.
    const QString text = form->GetAboutText();
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 6) << qPrintable(text);
    EXPECT_EQ(lines[0], "Kav 2.3 ");
    EXPECT_EQ(lines[1], "Версия программы 2.3.0.0");
    EXPECT_TRUE(QRegularExpression("^Дата сборки \\d\\d\\.\\d\\d\\.\\d{4}$").match(lines[2]).hasMatch()) << qPrintable(lines[2]);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Программа просмотра и настройки файлов VESK");

    // The built module: its three entry points resolve and each shows its box.
    const TAboutModule module = TAboutModule::load(QStringLiteral(VESK_ABOUT_MODULE));
    ASSERT_TRUE(module.AboutApplication && module.ShowAbout && module.ProgrammAbout);
    QStringList titles;
    // Each box is read through its title label and then accepted, so the calls below return.
    auto readBox = [&titles](QDialog* dialog) {
        if (auto* label = dialog->findChild<QLabel*>("lblProgramTitle"))
            titles << label->text();
    };
    const QByteArray about = text.toUtf8();
    vesk::test::onNextModal(readBox, QDialog::Accepted);
    // A splash path that does not exist still lets the box show with the program's title.
    module.AboutApplication("Kav", about.constData(), "/nonexistent/splash.jpg", true, true);
    vesk::test::onNextModal(readBox, QDialog::Accepted);
    module.ProgrammAbout("Заголовок", "Текст");
    vesk::test::onNextModal(readBox, QDialog::Accepted);
    const QByteArray config = tmp.filePath("none/cfg.ini").toUtf8();
    // Given a configuration file in a missing folder, the box shows an empty title and the file is
    // not created.
    module.ShowAbout(config.constData());
    EXPECT_EQ(titles, (QStringList{"Kav", "Заголовок", ""}));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("none/cfg.ini")));

    // A library that is no about module.
    const QString other = tmp.filePath("program/dll");
    QDir().mkpath(other);
    vesk::test::writeBytes(other + "/libabout.so", "not a library");
    EXPECT_EQ(messageOf([&] { form->About(); }), "Модуль отсутствует или поврежден:\r" + other + "/libabout.so");
}

// The log folder goes to the desktop's program; the help shows in the
// program's own window, whatever the desktop has.
TEST_F(MainForm, HelpShowsInItsWindowAndTheLogGoesThroughTheShell)
{
    auto form = makeForm();
    // The log command goes through the form's shell hook, which here only records the log folder.
    form->command("actShowLog")->trigger();
    EXPECT_EQ(shellOpened, QStringList{TQnVeskFile::getLogDir()});
    // The help file is looked for under the program folder's Help; while it is absent the command
    // reports it and no help window exists.
    const QString help = tmp.filePath("program/Help/VeskViewer.html");
    form->command("actHelp")->trigger();
    EXPECT_EQ(ui.lastMessage(), "Файл справки " + help + " не найден");
    EXPECT_EQ(form->helpWindow(), nullptr);

    QDir().mkpath(tmp.filePath("program/Help"));
    // The help file built with the tests is copied to where the form looks.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_HELP_FILE), help));
    ui.clear();
    form->command("actHelp")->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    // With the file present nothing is reported and the shell is not used for help: the recorded
    // paths are still only the log folder.
    EXPECT_EQ(shellOpened, QStringList{TQnVeskFile::getLogDir()});
    TfrmHelp* window = form->helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Справка");
    EXPECT_EQ(window->FileName(), help);
    // The shipped help tells of the windows, designer mode, the switches and the per-user files.
    const QString text = window->Browser()->toPlainText();
    for (const char* part : {"Главное окно", "Режим конструирования", "/autoexit", "/loaddata", "aliases.ini"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // Its table of contents leads to the parts.
    window->Browser()->setSource(QUrl::fromLocalFile(help).resolved(QUrl("#cmdline")));
    EXPECT_EQ(window->Browser()->source().fragment(), "cmdline");
    // Esc closes it; a second call brings a window back.
    QTest::keyClick(window->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    form->command("actHelp")->trigger();
    EXPECT_TRUE(form->helpWindow()->isVisible());
    EXPECT_TRUE(form->helpWindow()->Browser()->toPlainText().startsWith("VeskViewer"));
    // Log lines of the program reach the daily log.
    uiLog("строка журнала");
    ASSERT_NE(form->logManager(), nullptr);
    form->logManager()->Flush();
    EXPECT_TRUE(readBytes(form->logManager()->fileName()).contains("\t\xf1\xf2\xf0\xee\xea\xe0"));
}

TEST_F(MainForm, CascadedWindowsShowEveryTitleBarInsideTheArea)
{
    auto form = makeForm();
    form->resize(900, 700);
    form->show();
    for (int i = 0; i < 3; ++i)
        form->NewDocument();
    QMdiArea* mdi = form->mdiArea();
    const QRect area = mdi->viewport()->rect();
    // Whichever window is active when the user cascades, none hides another's title.
    for (int activeIndex : {0, 1, 2}) {
        mdi->setActiveSubWindow(mdi->subWindowList(QMdiArea::CreationOrder).at(activeIndex));
        QMdiSubWindow* active = mdi->activeSubWindow();
        form->command("actCascadeWindow")->trigger();
        const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stack.size(), 3);
        EXPECT_EQ(mdi->activeSubWindow(), active);
        EXPECT_EQ(stack.last(), active) << "the active window is on top";
        // Windows are walked in stacking order, bottom first; each title strip is the window's top
        // edge by the style's title bar height, and every window above it is cut away, so any
        // overlap makes the region smaller than the strip.
        for (int k = 0; k < stack.size(); ++k) {
            const QRect r = stack.at(k)->geometry();
            EXPECT_TRUE(area.contains(r)) << activeIndex << " window " << k;
            QStyleOptionTitleBar option;
            option.initFrom(stack.at(k));
            const int titleHeight = stack.at(k)->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, stack.at(k));
            const QRect title(r.topLeft(), QSize(r.width(), titleHeight));
            QRegion shown(title);
            for (int above = k + 1; above < stack.size(); ++above)
                shown -= stack.at(above)->geometry();
            EXPECT_EQ(shown, QRegion(title)) << "active " << activeIndex << ": the title of "
                                             << qPrintable(stack.at(k)->windowTitle()) << " is covered";
        }
    }
    // Each of the three new documents is modified, so closing asks three times; three No answers
    // let the close succeed.
    for (int i = 0; i < 3; ++i)
        ui.answer(mrNo);
    EXPECT_TRUE(form->close());
}

TEST_F(MainForm, WindowsTileAsColumnsOrRows)
{
    auto form = makeForm();
    form->show();
    for (int i = 0; i < 3; ++i)
        form->NewDocument();
    const QRect area = form->mdiArea()->viewport()->rect();
    // Vertical tiling makes full-height columns of a third of the viewport width each, with one
    // pixel allowed for the remainder of the division.
    form->TileVertically();
    for (int i = 0; i < 3; ++i) {
        const QRect r = form->mdiArea()->subWindowList().at(i)->geometry();
        EXPECT_EQ(r.height(), area.height());
        EXPECT_NEAR(r.width(), area.width() / 3, 1);
    }
    // Horizontal tiling makes full-width rows, the i-th starting at about i thirds of the height.
    form->TileHorizontally();
    for (int i = 0; i < 3; ++i) {
        const QRect r = form->mdiArea()->subWindowList().at(i)->geometry();
        EXPECT_EQ(r.width(), area.width());
        EXPECT_NEAR(r.top(), area.height() * i / 3, 1);
    }
    form->MinimizeAll();
    for (QMdiSubWindow* sub : form->mdiArea()->subWindowList())
        EXPECT_TRUE(sub->isMinimized());
    // The window list of the "Окна" menu names every document.
    emit form->windowsMenu()->aboutToShow();
    QStringList items;
    for (QAction* a : form->windowsMenu()->actions())
        if (a->text().startsWith('&'))
            items << a->text();
    EXPECT_EQ(items, (QStringList{"&1 New_1.vesk", "&2 New_2.vesk", "&3 New_3.vesk"}));
    ui.answer(mrNo);
    ui.answer(mrNo);
    ui.answer(mrNo);
    EXPECT_TRUE(form->close());
}

TEST_F(MainForm, OpenEditSaveReopenAndSaveAs)
{
    const QByteArray before = readBytes(docPath);
    {
        auto form = makeForm();
        TVeskViewForm* window = form->OpenFile(docPath);
        ASSERT_NE(window, nullptr);
        // A missing source or data set gives -1, so the failure differs from an empty table.
        auto rows = [window](const char* caption) {
            TQnMetaSource* source = window->MetaSourceList().FindByCaption(QString::fromUtf8(caption));
            return source && source->dataSet() ? source->dataSet()->recordCount() : -1;
        };
        EXPECT_EQ(rows("Товары"), 3);
        EXPECT_EQ(rows("Остатки"), 2);
        EXPECT_FALSE(form->command("actSave")->isEnabled());
        // The transfer menus hold the document's group and database.
        ASSERT_EQ(form->chargeMenu()->actions().size(), 1);
        EXPECT_EQ(form->chargeMenu()->actions().at(0)->text(), "Загрузка");
        EXPECT_TRUE(form->command("btnCharge")->isEnabled());
        ASSERT_EQ(form->command("miCharge")->menu()->actions().size(), 1);

        // Running the group from the main menu fills COPY and marks the document.
        form->command("miCharge")->menu()->actions().at(0)->trigger();
        window->CDSSession()->FindDatabase("Склад")->FindTable("REST")->appendRecord({3, 30});
        EXPECT_TRUE(window->Modified());
        EXPECT_TRUE(form->command("actSave")->isEnabled());
        // Saving through the command clears the modified flag, returns the form to idle and
        // disables Save again, with no message shown.
        form->command("actSave")->trigger();
        EXPECT_FALSE(window->Modified());
        EXPECT_EQ(form->busyState(), TfrmMain::bsIdle);
        EXPECT_FALSE(form->command("actSave")->isEnabled());
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    }
    // After the form is gone, the old bytes are kept in the "~vesk" backup and the archive holds
    // all seven parts, with three records each in the stock and copy tables.
    EXPECT_EQ(readBytes(tmp.filePath("shop.~vesk")), before);
    const QMap<QString, QByteArray> saved = vesk::test::zipEntries(docPath);
    for (const char* part : {"settings.ini", "environments.ini", "connections.ini", "sources.ini", "coordinator.ini",
                             "pages.ini", "charges.ini"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(part))) << part;
    EXPECT_EQ(vesk::test::storedRecords(saved, "Склад", "REST"), 3);
    EXPECT_EQ(vesk::test::storedRecords(saved, "Склад", "COPY"), 3);

    // Reopened, the document shows the saved third stock record; Save As is answered with the
    // copy's name, which becomes the window title.
    auto form = makeForm();
    TVeskViewForm* window = form->OpenFile(docPath);
    ASSERT_NE(window, nullptr);
    TQnMetaSource* stock = window->MetaSourceList().FindByCaption("Остатки");
    ASSERT_TRUE(stock && stock->dataSet());
    EXPECT_EQ(stock->dataSet()->recordCount(), 3);
    const QString copy = tmp.filePath("copy.vesk");
    ui.answerText(copy);
    form->command("actSaveAs")->trigger();
    EXPECT_EQ(window->windowTitle(), copy);
    // Both archives are flattened to part and key entries; the save moment must be present in each
    // and is taken out before every other entry is compared.
    QMap<QString, QByteArray> original = vesk::test::archiveMap(docPath);
    QMap<QString, QByteArray> copied = vesk::test::archiveMap(copy);
    // Only the moment of the save may differ.
    for (auto* map : {&original, &copied})
        for (const char* key : {"settings.ini/[MAIN]DATE_MODIFY", "settings.ini/[MAIN]TIME_MODIFY"})
            EXPECT_EQ(map->take(QString::fromLatin1(key)).isEmpty(), false) << key;
    EXPECT_EQ(copied.keys(), original.keys());
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        EXPECT_EQ(copied.value(it.key()), it.value()) << qPrintable(it.key());
}

TEST_F(MainForm, CubeShowsAndSavesItsStoredLayout)
{
    const QString sales = tmp.filePath("sales.vesk");
    makeSalesCubeDocument(sales);
    // Value columns are one more than the values on the column bar: two years give 3, and after
    // transposing three months give 4.
    const std::string stored = "rows Месяц; cols Год; unused ; facts AMOUNT; value columns 3";
    const std::string transposed = "rows Год; cols Месяц; unused ; facts AMOUNT; value columns 4";
    {
        auto form = makeForm();
        TVeskViewForm* window = openMaximized(*form, sales);
        ASSERT_NE(window, nullptr);
        QTest::qWait(50);
        TQnExtDBCube* cube = cubeOf(window);
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(shownArrangement(cube), stored);
        EXPECT_FALSE(cube->modified());

        // Every value in view fits its cell ("101 468,58", not "101 468,").
        QTableView* view = cube->CubeGrid()->dataView();
        const QFontMetrics metrics(view->font());
        bool seen = false;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int col = 0; col < view->model()->columnCount(); ++col) {
                const QString text = view->model()->index(row, col).data().toString();
                seen = seen || text.endsWith("468,58");
                EXPECT_GE(view->columnWidth(col), metrics.horizontalAdvance(text) + 4) << qPrintable(text);
            }
        EXPECT_TRUE(seen);

        // Transposing swaps the row and column bars and marks the document modified, which the
        // save then clears.
        cube->RunTranspose();
        EXPECT_EQ(shownArrangement(cube), transposed);
        EXPECT_TRUE(window->Modified());
        form->command("actSave")->trigger();
        EXPECT_FALSE(window->Modified());
    }
    // The saved settings hold the reverse of what makeSalesCubeDocument wrote: years now on the
    // columns and months on the rows, with the fact flags unchanged.
    const QMap<QString, QByteArray> saved = vesk::test::archiveMap(sales);
    const struct
    {
        const char* key;
        const char* value;
    } keys[] = {{"YEAR", "CUBE_HOR"}, {"MONTH_NO", "CUBE_VER"}, {"CUBE_CASE_AMOUNT", "1"}, {"CUBE_CASE_QTY", "0"}};
    for (const auto& k : keys)
        EXPECT_EQ(saved.value(QStringLiteral("pages.ini/[PAGE_0_CONTAINER_0_USERSETTINGS]") + k.key), k.value) << k.key;

    auto form = makeForm();
    TVeskViewForm* window = form->OpenFile(sales);
    ASSERT_NE(window, nullptr);
    TQnExtDBCube* cube = cubeOf(window);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(shownArrangement(cube), transposed);
    // Read again (the source returns to browsing) and declared again (as when
    // designer mode is left), it keeps the stored layout and changes nothing.
    cube->MetaSource()->dataSet()->close();
    cube->MetaSource()->dataSet()->open();
    EXPECT_EQ(shownArrangement(cube), transposed);
    window->RefreshContainers();
    EXPECT_EQ(shownArrangement(cube), transposed);
    EXPECT_FALSE(cube->modified());
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(MainForm, PasswordsAreAskedThroughTheLoginForm)
{
    // As the program starts on a display: its hooks, then the windowed service.
    InstallProgramHooks();
    QtUiService windowed;
    UiServiceScope scope(windowed);
    {
        auto form = makeForm();
        form->show();
        TVeskViewForm* window = form->OpenFile(docPath);
        ASSERT_NE(window, nullptr);
        bool asked = false;
        // Setting a password shows both fields in password echo mode; the same text goes into each
        // before OK is clicked.
        vesk::test::onNextModal(
            [&asked](QDialog* dialog) {
                auto* login = qobject_cast<TfrmLogin*>(dialog);
                ASSERT_NE(login, nullptr) << qPrintable(dialog->metaObject()->className());
                asked = true;
                EXPECT_EQ(login->windowTitle(), "Установить пароль");
                EXPECT_TRUE(login->edtLogin()->isVisible());
                EXPECT_EQ(login->edtLogin()->echoMode(), QLineEdit::Password);
                login->edtLogin()->setText("секрет");
                login->edtPassword()->setText("секрет");
                vesk::test::saveScreenshot(login, "login_new_password");
                login->comPanel()->btnOk()->click();
            },
            QDialog::Rejected);
        // Setting the password marks the document modified; saving writes it into the file.
        form->command("miSetPassword")->trigger();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(window->Modified());
        form->command("actSave")->trigger();
        EXPECT_FALSE(window->Modified());
    }
    auto form = makeForm();
    form->show();
    bool asked = false;
    // On reopening only the password is asked: the login field is hidden and the form is 145
    // pixels high; the right password lets the document open with its three goods.
    vesk::test::onNextModal(
        [&asked](QDialog* dialog) {
            auto* login = qobject_cast<TfrmLogin*>(dialog);
            ASSERT_NE(login, nullptr) << qPrintable(dialog->metaObject()->className());
            asked = true;
            EXPECT_FALSE(login->edtLogin()->isVisible());
            EXPECT_EQ(login->height(), 145);
            EXPECT_EQ(login->edtPassword()->echoMode(), QLineEdit::Password);
            login->edtPassword()->setText("секрет");
            vesk::test::saveScreenshot(login, "login");
            login->comPanel()->btnOk()->click();
        },
        QDialog::Rejected);
    TVeskViewForm* window = form->OpenFile(docPath);
    EXPECT_TRUE(asked);
    ASSERT_NE(window, nullptr);
    TQnMetaSource* goods = window->MetaSourceList().FindByCaption("Товары");
    ASSERT_TRUE(goods && goods->dataSet());
    EXPECT_EQ(goods->dataSet()->recordCount(), 3);
    // The password prompt is reset so later tests do not reach this one.
    setPasswordPrompt(nullptr);
}

TEST_F(MainForm, CubePageAndItsChartWindow)
{
    auto form = makeForm();
    TVeskViewForm* window = openMaximized(*form, copyDemo());
    ASSERT_NE(window, nullptr);
    TQnExtDBCube* cube = cubeOf(window);
    ASSERT_NE(cube, nullptr);
    // The page holding the cube is made current so the cube is laid out before the screenshot.
    for (int i = 0; i < window->PageControl()->count(); ++i)
        if (window->PageControl()->widget(i)->isAncestorOf(cube))
            window->PageControl()->setCurrentIndex(i);
    QTest::qWait(100);
    EXPECT_TRUE(vesk::test::saveScreenshot(form.get(), "main_form_cube_page"));

    // The chart window's commands show the program's pictures, not captions.
    bool shown = false;
    // The callback gets the chart window instead of it being shown normally; every toolbar button
    // except the toolbar's own extension button must carry an icon, at least eight of them.
    cube->setChartWindow([&shown](QWidget* chartWindow) {
        chartWindow->resize(900, 560);
        chartWindow->show();
        QTest::qWait(50);
        auto* chart = chartWindow->findChild<TQnContainer*>();
        ASSERT_NE(chart, nullptr);
        EXPECT_NE(chart->bitmapsBin(), nullptr);
        int pictures = 0;
        for (QToolButton* button : chart->toolBar()->findChildren<QToolButton*>())
            if (button->objectName() != "qt_toolbar_ext_button") {
                EXPECT_FALSE(button->icon().isNull()) << qPrintable(button->text());
                ++pictures;
            }
        EXPECT_GE(pictures, 8);
        vesk::test::saveScreenshot(chartWindow, "cube_chart_window");
        shown = true;
    });
    cube->RunChart();
    // The chart command calls the callback before returning.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(MainForm, ScreenshotsOfTheDemoDocument)
{
    auto form = makeForm();
    TVeskViewForm* window = openMaximized(*form, copyDemo());
    ASSERT_NE(window, nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(vesk::test::saveScreenshot(form.get(), "main_form_viewer"));
    // The page with the reference grids and the sales report.
    window->PageControl()->setCurrentIndex(2);
    QTest::qWait(100);
    EXPECT_TRUE(vesk::test::saveScreenshot(form.get(), "main_form_viewer_report"));
    window->PageControl()->setCurrentIndex(0);
    form->command("miEditMode")->trigger();
    EXPECT_TRUE(window->EditMode());
    QTest::qWait(100);
    EXPECT_TRUE(vesk::test::saveScreenshot(form.get(), "main_form_designer"));
    form->command("miEditMode")->trigger();
    EXPECT_FALSE(window->EditMode());
}

// The sales grid's "Запуск Pascal" runs the demo's script on the sale the grid
// shows: the script's record functions read the grid's source.
TEST_F(MainForm, AGridsPascalScriptReadsTheGridsRecord)
{
    auto form = makeForm();
    TVeskViewForm* window = openMaximized(*form, copyDemo());
    ASSERT_NE(window, nullptr);
    TQnLayoutPageControl* pages = window->PageControl();
    auto* sales = qobject_cast<TQnDBGrid*>(pages->ManagerOf(pages->widget(0))->Containers()->Items(0));
    ASSERT_TRUE(sales && sales->dataSet());
    // Moving to the last record makes the script's reading of the current record visible through
    // the expected customer.
    sales->dataSet()->last();
    const QString customer = sales->dataSet()->fieldByName("CUSTOMER")->asString();
    QAction* run = nullptr;
    // The script's entry is found in the drop menu of the bill item with the RUN_PASCALSCRIPT
    // picture, its accelerator ampersand ignored.
    for (int i = 0; i < sales->bill().count(); ++i)
        if (const TQnBillItem* item = sales->bill().getItem(i); item->pictureName == "RUN_PASCALSCRIPT" && item->dropMenu)
            for (QAction* choice : item->dropMenu->actions())
                if (choice->text().remove('&') == "SaleInfo")
                    run = choice;
    ASSERT_NE(run, nullptr);
    ui.clear();
    run->trigger();
    // The script shows exactly one message, which must start with the current record's customer.
    EXPECT_EQ(ui.messages().size(), 1) << qPrintable(ui.messages().join('\n'));
    EXPECT_TRUE(ui.lastMessage().startsWith("Покупатель: " + customer + ", сумма: ")) << qPrintable(ui.lastMessage());
}

// What of a part file must come back byte for byte: settings.ini without the
// moment of the save, pages.ini without the visualizers' user settings,
// coordinator.ini without the links' run-time values.
QByteArray designedPart(const QString& name, const QByteArray& bytes)
{
    // Lines are split on '\n' only, so each keeps its '\r'. A section header decides skipping
    // until the next header, and only pages.ini skips its _USERSETTINGS sections. For pages.ini,
    // "[A]\r\nX=1\r\n[P_USERSETTINGS]\r\nY=2\r\n" gives "[A]\r\nX=1\r\n" before trimming and
    // "[A]\r\nX=1" after.
    QByteArray out;
    bool skipping = false;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith('['))
            skipping = name == "pages.ini" && line.trimmed().endsWith("_USERSETTINGS]");
        if (skipping)
            continue;
        if (name == "settings.ini" && (line.startsWith("DATE_MODIFY=") || line.startsWith("TIME_MODIFY=")))
            continue;
        // A link's value follows its master's current record.
        static const QRegularExpression linkValue(QStringLiteral("^FILTER_\\d+_VALUE="));
        if (name == "coordinator.ini" && linkValue.match(QString::fromLatin1(line)).hasMatch())
            continue;
        out += line + '\n';
    }
    // A dropped section may have been the last one.
    while (out.endsWith('\n') || out.endsWith('\r'))
        out.chop(1);
    return out;
}

// Collects the entries of the grid's sort drop menu in order, each separator written as "-".
QStringList sortChoices(TQnDBGrid* grid)
{
    QStringList out;
    for (int i = 0; i < grid->bill().count(); ++i) {
        const TQnBillItem* item = grid->bill().getItem(i);
        if (item->pictureName == "GRID_SORT" && item->dropMenu)
            for (QAction* choice : item->dropMenu->actions())
                out << (choice->isSeparator() ? QStringLiteral("-") : choice->text());
    }
    return out;
}

// Collects the field names, not the captions, of a bar's sections in order.
QStringList barFields(const TCubeDimensionBar* bar)
{
    QStringList out;
    for (int i = 0; i < bar->sectionCount(); ++i)
        out << bar->sectionField(i);
    return out;
}

// The demo as a user meets it: every page shown, designer mode on and off, a
// grid sorted, a cube dimension moved away and back, a save. Nothing asks or
// complains, and the document comes back as it was designed.
TEST_F(MainForm, TheDemoDocumentInUseComesBackAsDesigned)
{
    const QString demo = copyDemo();
    // Raw parts are kept for the byte comparison at the end, the flattened map for reading single
    // keys.
    const QMap<QString, QByteArray> opened = vesk::test::zipEntries(demo);
    const QMap<QString, QByteArray> stored = vesk::test::archiveMap(demo);
    auto form = makeForm();
    form->show();
    TVeskViewForm* window = form->OpenFile(demo);
    ASSERT_NE(window, nullptr);
    // The document window opens at its stored 732 by 480 size, not maximized.
    EXPECT_EQ(form->mdiArea()->subWindowList().at(0)->size(), QSize(732, 480));

    TQnLayoutPageControl* pages = window->PageControl();
    // Pages are visited from last to first, so each is laid out and page 0 ends current.
    for (int i = pages->count() - 1; i >= 0; --i) {
        pages->setCurrentIndex(i);
        QTest::qWait(20);
    }
    // The sales page: its rows as stored, the master grid offering its fields.
    TQnLayoutManager* sales = pages->ManagerOf(pages->widget(0));
    ASSERT_EQ(sales->Containers()->Count(), 2);
    // The first row's height must come from the stored RAW_0_HEIGHT, which must be positive for
    // the check to mean anything.
    const int storedHeight = stored.value("pages.ini/[PAGE_0]RAW_0_HEIGHT").toInt();
    ASSERT_GT(storedHeight, 0);
    EXPECT_EQ(sales->rowHeight(0), storedHeight);
    auto* master = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(0));
    auto* detail = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(1));
    ASSERT_TRUE(master && detail && master->dataSet() && detail->dataSet());
    const QStringList choices{"Без сортировки.", "-", "Номер", "Дата", "Покупатель", "Менеджер", "Сумма"};
    EXPECT_EQ(sortChoices(master).join('|').toStdString(), choices.join('|').toStdString());
    const int detailRows = detail->dataSet()->recordCount();
    EXPECT_GT(detailRows, 0);

    // Designer mode on and off must keep the detail rows, the stored row height and the master's
    // sort choices.
    form->command("miEditMode")->trigger();
    EXPECT_TRUE(window->EditMode());
    form->command("miEditMode")->trigger();
    EXPECT_FALSE(window->EditMode());
    QTest::qWait(50);
    ASSERT_TRUE(master->dataSet() && detail->dataSet());
    EXPECT_EQ(detail->dataSet()->recordCount(), detailRows);
    EXPECT_EQ(sales->rowHeight(0), storedHeight);
    EXPECT_EQ(sortChoices(master).join('|').toStdString(), choices.join('|').toStdString());
    EXPECT_TRUE(vesk::test::saveScreenshot(form.get(), "grid_after_designer"));

    // Sorted by the sum: the smallest sale comes first.
    for (int i = 0; i < master->bill().count(); ++i)
        if (const TQnBillItem* item = master->bill().getItem(i); item->pictureName == "GRID_SORT" && item->dropMenu)
            for (QAction* choice : item->dropMenu->actions())
                if (choice->text() == "Сумма")
                    choice->trigger();
    TDataSet* sold = master->dataSet();
    ASSERT_TRUE(sold && sold->active());
    double smallest = 0;
    bool first = true;
    for (sold->first(); !sold->eof(); sold->next()) {
        const double total = sold->fieldByName("TOTAL")->asFloat();
        smallest = first ? total : qMin(smallest, total);
        first = false;
    }
    sold->first();
    EXPECT_EQ(sold->fieldByName("TOTAL")->asFloat(), smallest);

    // An unused dimension of the cube goes to the columns and comes back.
    pages->setCurrentIndex(1);
    QTest::qWait(20);
    auto* cube = qobject_cast<TQnDBCube*>(pages->ManagerOf(pages->widget(1))->Containers()->Items(0));
    ASSERT_NE(cube, nullptr);
    TCubeGrid* pivot = cube->CubeGrid();
    const QString rows = barFields(pivot->rowBar()).join(',');
    const QString cols = barFields(pivot->colBar()).join(',');
    const QStringList unused = barFields(pivot->unusedBar());
    ASSERT_FALSE(unused.isEmpty());
    // The first unused field is dropped at the right end of the column bar and then back at the
    // left of the unused bar; all three bars must come back in their original order.
    ASSERT_TRUE(pivot->colBar()->dropFrom(pivot->unusedBar(), 0, QPoint(pivot->colBar()->width() - 1, 5)));
    EXPECT_TRUE(barFields(pivot->colBar()).contains(unused.first()));
    const int moved = barFields(pivot->colBar()).indexOf(unused.first());
    ASSERT_GE(moved, 0);
    ASSERT_TRUE(pivot->unusedBar()->dropFrom(pivot->colBar(), moved, QPoint(1, 5)));
    EXPECT_EQ(barFields(pivot->unusedBar()), unused);
    EXPECT_EQ(barFields(pivot->rowBar()).join(','), rows);
    EXPECT_EQ(barFields(pivot->colBar()).join(','), cols);

    pages->setCurrentIndex(0);
    // Saving from page 0 must show no dialog and keep the same parts; each part is compared after
    // designedPart, decoded from cp1251 so a failure prints readable text.
    form->Save();
    EXPECT_FALSE(window->Modified());
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    const QMap<QString, QByteArray> saved = vesk::test::zipEntries(demo);
    EXPECT_EQ(saved.keys(), opened.keys());
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        EXPECT_EQ(fromCp1251(designedPart(it.key(), saved.value(it.key()))).toStdString(),
                  fromCp1251(designedPart(it.key(), it.value())).toStdString())
            << qPrintable(it.key());
}

} // namespace

TEST_F(MainForm, AdministrationProgramsComeFromTheProgramsIniFile)
{
    // The programs ini file lives in a per-user folder, created here since the temporary one
    // starts empty.
    const QString ini = TQnRecentFiles::programIniPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    {
        TQnIniFile file(ini);
        file.WriteString("TOOLS", "DBEXPLORER", "/opt/tools/dbexplorer");
        file.WriteString("TOOLS", "ODBCADMIN", "/opt/tools/odbcadmin");
    }
    // The block above ends the ini object's life before the hooks read the file; the tool paths
    // then appear in the connections form's administration programs.
    InstallProgramHooks();
    EXPECT_EQ(TfrmConnections::AdminPrograms().databaseExplorer, "/opt/tools/dbexplorer");
    EXPECT_EQ(TfrmConnections::AdminPrograms().odbcAdministrator, "/opt/tools/odbcadmin");

    // Writing the recent files keeps the section.
    TQnRecentFiles recent;
    // Saving the recent files into the same file keeps the TOOLS section, as with the OTHER
    // section earlier.
    recent.add(docPath);
    recent.save(ini);
    EXPECT_EQ(TQnIniFile(ini).ReadString("TOOLS", "DBEXPLORER", ""), "/opt/tools/dbexplorer");
    // The administration programs are reset so later tests do not see these paths.
    TfrmConnections::SetAdminPrograms({});
}
