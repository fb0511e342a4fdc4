/*
 * Tests the IniSections helpers, the TfrmQnIniFileManager form that TQnIniFile::Edit opens, and
 * TfrmTextEditor with its findTextFrom search. Modal forms are driven by onNextModal.
 * ScriptedUiService answers every prompt, confirmation and file dialog in the order queued and
 * records what was shown. The manager edits a working copy that the file takes over only on OK.
 * The editor returns whether the text was kept, and loads and saves files through the file
 * dialogs.
 */
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ini_file.h"
#include "foundation/ui/ini_file_manager.h"
#include "foundation/ui/strings_dialog.h"
#include "foundation/ui/text_editor.h"
#include "modal_driver.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Writes four keys: two in A and one each in B and C, giving three sections.
void fill(TQnIniFile& ini)
{
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k1"), QStringLiteral("v 1"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k2"), QStringLiteral("v2"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("k3"), QStringLiteral("v3"));
    ini.WriteString(QStringLiteral("C"), QStringLiteral("k4"), QStringLiteral("v4"));
}

} // namespace

TEST(IniSections, RenameMergesAddAndSample)
{
    // Built with an empty path; the test reads back only through this object.
    TQnIniFile ini(QString{});
    fill(ini);
    // Renaming A onto the existing B merges them: B's own k3 stays first, A's keys follow, and A
    // is gone.
    IniSections::rename(ini, QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"B", "C"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("B")), (QStringList{"k3", "k1", "k2"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("k1"), {}), QStringLiteral("v 1"));
    // add gives the new section a DUMMY value.
    IniSections::add(ini, QStringLiteral("D"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("D"), QStringLiteral("DUMMY")));
    // addBySample copies C's keys into the new section E.
    IniSections::addBySample(ini, QStringLiteral("C"), QStringLiteral("E"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("E"), QStringLiteral("k4"), {}), QStringLiteral("v4"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"B", "C", "D", "E"}));
}

TEST(IniFileManager, CommandsAndEdit)
{
    // InstallIniFileEditor is called before Edit, which then opens the manager form.
    InstallIniFileEditor();
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sources.ini"));
    {
        TQnIniFile ini(path);
        fill(ini);
    }
    TQnIniFile ini(path);

    // Cancel changes nothing; the working copy is left beside the file.
    ui.answerText(QStringLiteral("NEW"));
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmQnIniFileManager*>(d);
            ASSERT_TRUE(form);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Управление файлом"));
            EXPECT_EQ(form->grid()->dataSet()->recordCount(), 3);
            EXPECT_EQ(form->pages()->currentIndex(), 0);
            form->addSection();
            EXPECT_EQ(form->grid()->dataSet()->recordCount(), 4);
        },
        mrCancel);
    EXPECT_FALSE(ini.Edit());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("NEW")));
    EXPECT_TRUE(QFile::exists(path + QLatin1Char('~')));

    // OK takes the working copy over: rename A to C (merge), delete B.
    ui.answerText(QStringLiteral("C"));
    ui.answer(mrOk);
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmQnIniFileManager*>(d);
            form->selectSection(0);
            EXPECT_EQ(form->currentSection(), QStringLiteral("A"));
            // Return on the grid renames the current section with the prompted name; renaming A to
            // C merges into C.
            QTest::keyClick(form->grid(), Qt::Key_Return);  // Enter renames
            EXPECT_EQ(form->currentSection(), QStringLiteral("C"));
            form->selectSection(1);
            EXPECT_EQ(form->currentSection(), QStringLiteral("B"));
            form->deleteSection();
            // After the merge and the delete one section is left.
            EXPECT_EQ(form->grid()->dataSet()->recordCount(), 1);
            form->selectSection(0);
            form->pages()->setCurrentIndex(1);
            // The values page lists C's three keys in order k4, k1, k2, so row 1 holds k1's value.
            EXPECT_EQ(form->valueList()->rowCount(), 3);
            EXPECT_EQ(form->valueList()->item(1, 1)->text(), QStringLiteral("v 1"));
            EXPECT_TRUE(vesk::test::saveScreenshot(form, QStringLiteral("ini_file_manager")));
        },
        mrOk);
    EXPECT_TRUE(ini.Edit());
    EXPECT_EQ(ini.ReadSections(), QStringList{"C"});
    EXPECT_EQ(ini.ReadSection(QStringLiteral("C")), (QStringList{"k4", "k1", "k2"}));
    // Entry 0 is the name prompt from the cancelled run; entries 1 and 2 are the rename prompt and
    // the delete confirmation.
    ASSERT_GE(ui.shown().size(), 3);
    EXPECT_EQ(ui.shown()[1].caption, QStringLiteral("Изменеие секции"));
    EXPECT_EQ(ui.shown()[2].text, QStringLiteral("Удалить B"));
}

TEST(TextEditor, FindAndEsc)
{
    // Each case lists every start position findTextFrom returns when called repeatedly. "ONE"
    // finding "one" shows the match ignores case. "AAA" with "aa" giving only 0 shows the next
    // search starts after the whole match.
    struct Case
    {
        const char* text;
        const char* search;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {"one two one", "ONE", {0, 8}},
        {"aaa", "a", {0, 1, 2}},
        {"AAA", "aa", {0}},
        {"abc", "x", {}},
    };
    for (const Case& c : cases) {
        // position is passed in and moved on by each hit; the loop ends on a negative result.
        int position = 0;
        std::vector<int> hits;
        for (int hit; (hit = findTextFrom(QString::fromLatin1(c.text), QString::fromLatin1(c.search), position)) >= 0;)
            hits.push_back(hit);
        EXPECT_EQ(hits, c.hits) << c.text;
    }

    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TfrmTextEditor editor;
    QString text = QStringLiteral("line");
    // Esc on unchanged text closes at once, asks nothing, and execute returns false.
    vesk::test::onNextModal([&](QDialog*) { QTest::keyClick(editor.memo(), Qt::Key_Escape); }, mrOk);
    EXPECT_FALSE(editor.execute(text));  // closed by Esc without changes
    EXPECT_EQ(text, QStringLiteral("line"));
    EXPECT_TRUE(ui.shown().isEmpty());

    // Changed text: Esc asks "Сохранить изменения?" and OK keeps the text.
    ui.answer(mrOk);
    vesk::test::onNextModal(
        [&](QDialog*) {
            editor.memo()->setPlainText(QStringLiteral("new text"));
            QTest::keyClick(editor.memo(), Qt::Key_Escape);
        },
        mrCancel);
    EXPECT_TRUE(editor.execute(text));
    EXPECT_EQ(text, QStringLiteral("new text"));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Сохранить изменения?"));
}

TEST(TextEditor, SearchVariablesAndFiles)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("out.txt"));
    TfrmTextEditor editor;
    editor.addVariable(QStringLiteral("[YEAR]"), QStringLiteral("2024"));
    editor.addVariable(QStringLiteral("[USER]"), QStringLiteral("Иванов"));
    QString text = QStringLiteral("Год: \nГод и год");
    // Three text answers in order: the search string, the save file name and the load file name.
    ui.answerText(QStringLiteral("год"));
    ui.answerText(saved);
    ui.answerText(saved);
    vesk::test::onNextModal(
        [&](QDialog* d) {
            editor.search();
            // The first match is at 0 although "Год" differs from "год" in case.
            EXPECT_EQ(editor.memo()->textCursor().selectionStart(), 0);
            editor.searchAgain();
            // "Год: \n" is six characters, so the second line's match starts at 6.
            EXPECT_EQ(editor.memo()->textCursor().selectionStart(), 6);
            editor.searchAgain();
            // The previous call found the match at 12, so this one finds nothing and shows the
            // message.
            editor.searchAgain();  // nothing more
            EXPECT_EQ(ui.lastMessage(), QStringLiteral("год не найдено"));
            QTextCursor cursor = editor.memo()->textCursor();
            // Position 4 is just after "Год:" and before the space.
            cursor.setPosition(4);
            editor.memo()->setTextCursor(cursor);
            vesk::test::onNextModal(
                [](QDialog* list) {
                    EXPECT_EQ(list->windowTitle(), QStringLiteral("Выберите переменную"));
                    auto* strings = qobject_cast<TQnStringsDialog*>(list);
                    EXPECT_EQ(strings->tree()->topLevelItem(1)->text(0), QStringLiteral("[USER] - Иванов"));
                    strings->selectRow(1);
                },
                mrOk);
            editor.insertVariable();
            EXPECT_EQ(editor.memo()->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Год:[USER] "));
            // "[USER]" is six characters inserted at 4, leaving the cursor at 10.
            EXPECT_EQ(editor.memo()->textCursor().position(), 10);
            editor.saveToFile();
            // The memo is cleared before loading, so the final text must come back from the saved
            // file.
            editor.memo()->clear();
            editor.loadFromFile();
            EXPECT_TRUE(vesk::test::saveScreenshot(d, QStringLiteral("text_editor")));
        },
        mrOk);
    ASSERT_TRUE(editor.execute(text));
    EXPECT_EQ(text, QStringLiteral("Год:[USER] \nГод и год"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file ends with the last line followed by CR LF, although the text has no trailing
    // newline.
    EXPECT_TRUE(file.readAll().endsWith("\r\n\xc3\xee\xe4 \xe8 \xe3\xee\xe4\r\n"));  // CP1251, CR LF
    // The save-file prompt is the second-to-last entry shown, because the load prompt came after
    // it.
    const auto& save = ui.shown()[ui.shown().size() - 2];
    EXPECT_EQ(save.kind, ScriptedUiService::Kind::SaveFile);
    EXPECT_EQ(save.text, QStringLiteral("Текст"));
}

// A file that is valid UTF-8 loads as UTF-8, any other as code page 1251.
TEST(TextEditor, LoadsUtf8OrCodePage1251)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Each byte form, with or without a byte order mark or a final line end, must load to the same
    // two lines without a trailing newline.
    const Case cases[] = {
        {"utf8", QByteArray("\xd0\x93\xd0\xbe\xd0\xb4 [YEAR]\r\n\xd0\xbc\xd0\xb8\xd1\x80\r\n")},
        {"utf8 with mark", QByteArray("\xef\xbb\xbf\xd0\x93\xd0\xbe\xd0\xb4 [YEAR]\r\n\xd0\xbc\xd0\xb8\xd1\x80\r\n")},
        {"cp1251", QByteArray("\xc3\xee\xe4 [YEAR]\r\n\xec\xe8\xf0\r\n")},
        {"cp1251 without last line end", QByteArray("\xc3\xee\xe4 [YEAR]\r\n\xec\xe8\xf0")},
    };
    TfrmTextEditor editor;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // The queued path answers the open-file prompt of loadFromFile.
        ui.answerText(path);
        editor.loadFromFile();
        EXPECT_EQ(editor.memo()->toPlainText(), QStringLiteral("Год [YEAR]\nмир")) << c.name;
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

// At its default size the editor shows every command of its tool bar,
// "Вставить переменную" included, none behind the overflow button.
TEST(TextEditor, ToolBarFitsAtDefaultWidth)
{
    TfrmTextEditor editor;
    editor.show();
    QApplication::processEvents();
    QStringList hidden;
    for (QAction* action : editor.toolBar()->actions()) {
        if (action->isSeparator())
            continue;
        QWidget* button = editor.toolBar()->widgetForAction(action);
        // An action counts as hidden if it has no widget, its widget is not visible, or the widget
        // reaches the tool bar's right edge.
        if (!button || !button->isVisible() || button->geometry().right() >= editor.toolBar()->width())
            hidden << action->text();
    }
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    // Makes sure the empty-hidden check above did not pass on a tool bar with no actions.
    EXPECT_TRUE(editor.toolBar()->actions().size() > 0);
    editor.close();
}
