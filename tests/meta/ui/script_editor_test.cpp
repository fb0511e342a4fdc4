/*
 * Drives the script editor form through its public commands against an in-memory script component,
 * with ScriptedUiService answering every question and prompt the form raises. Each test builds a
 * Scripts fixture (Alpha with SQL tab Q1, and Beta), opens the form on one script, and then checks
 * the tree, the editors, the stored scripts and the messages shown. The running tests add
 * SqliteDocument, so ExecSQL and SQL tabs reach a real SQLite file through the source's connect
 * hook. Viewers, choosers and runners are replaced by lambdas set on the form, so no dialog waits
 * for input.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/modal_driver.h"
#include "meta/extra_link.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/ui/data_set_panel.h"
#include "meta/ui/script_editor.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_query.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// The document's scripts with the built-in templates, as a loaded document has them.
struct Scripts
{
    Scripts()
    {
        component.LoadFromFile(QString(), QStringLiteral("SCRIPTS"));
        TScript* a = component.AddScript("Alpha");
        a->Text = "A := 1;";
        // The CRLF description comes back in the node hint with its line break turned into a
        // space, as the first test checks.
        a->Description = "первый\r\nскрипт";
        // Q1 is the one SQL tab the tests open, fill, run and expand as the [Q1] macro.
        a->AddTab("Q1")->Text = "SELECT 1";
        component.AddScript("Beta")->Text = "B := 2;";
    }
    TQnMetaScript component;
};

// A SQLite file with CLIENTS (ID, NAME), and a query source on it.
struct SqliteDocument
{
    SqliteDocument()
    {
        // dir is declared before db, so the directory exists when this body runs and outlives the
        // open database. setCreateFile lets open make the file.
        db.setConnectionString("Provider=SQLite;Data Source=" + dir.filePath("demo.db"));
        db.setCreateFile(true);
        db.open();
        db.execute("CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
        // Bound parameters store the Cyrillic name and the name with a quote as they are; the SQL
        // tab test reads both back unchanged.
        db.execute("INSERT INTO CLIENTS VALUES (?, ?)", {1, "Иванов"});
        db.execute("INSERT INTO CLIENTS VALUES (?, ?)", {2, "O'Brien"});
        source.SetDataTechnology(dtADO);
        source.SetDataType(dtQuery);
        source.SetDataBaseName("DEMO");
        // The source gets the connection only when it asks for one through this hook. The lambda
        // captures this, so the fixture must outlive any run that connects.
        source.SetOnDBConnect([this](QObject*, const QString&) { source.SetADOConnection(&db); });
    }
    // Reads one client's name straight from the file with a fresh query, so a test sees what a
    // script wrote rather than what the form holds. The id is formatted into the SQL, so only
    // integers go in.
    QString name(int id)
    {
        TSqlQuery q;
        q.setDatabase(&db);
        q.setSql(QStringLiteral("SELECT NAME FROM CLIENTS WHERE ID = %1").arg(id));
        q.open();
        return q.fieldByName("NAME")->asString();
    }
    QTemporaryDir dir;
    TSqlDatabase db;
    TQnMetaSource source;
};

// Returns the top-level captions in tree order, which shows the sorting the form applies.
QStringList treeNames(const TfrmMetaScriptEditor& form)
{
    QStringList names;
    for (int i = 0; i < form.tree()->topLevelItemCount(); ++i)
        names << form.tree()->topLevelItem(i)->text(0);
    return names;
}

void setCaret(TQnRichEdit* editor, int line, int column)
{
    QTextCursor c(editor->edit()->document()->findBlockByNumber(line));
    c.setPosition(c.position() + column);
    editor->edit()->setTextCursor(c);
}

// Every test runs with ui installed through scope, so messages and prompts go to the scripted
// service. ui is declared first, so it outlives the scope.
class ScriptEditor : public testing::Test
{
protected:
    ScriptedUiService ui;
    UiServiceScope scope{ui};
};

TEST_F(ScriptEditor, OpensSortedWithTheChosenScriptAndHint)
{
    Scripts s;
    // The chosen name is given padded and in lower case, and it still selects Beta.
    TfrmMetaScriptEditor form(&s.component, false, QString(), " beta ");
    EXPECT_EQ(treeNames(form), QStringList({"Alpha", "Beta"}));
    EXPECT_EQ(form.selectedName(), "Beta");
    EXPECT_EQ(form.scriptEditor()->text(), "B := 2;");
    EXPECT_EQ(form.nodeHint("Alpha"), "Скрипт: Alpha\r\nОписание: первый скрипт");
    EXPECT_EQ(form.nodeHint("Нет"), "Не найден скрипт 'Нет'");
    form.selectScript("Alpha");
    ASSERT_NE(form.sqlPage("Q1"), nullptr);
    form.resize(900, 500);
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, "script_editor"));
}

TEST_F(ScriptEditor, PickModeForOneScriptChoosesItByDoubleClick)
{
    Scripts s;
    // Installed before ChooseScript, so the call opens this editor as the modal dialog that
    // onNextModal receives.
    InstallScriptEditor();
    QString name = "beta";
    QStringList shown;
    bool addEnabled = true, deleteEnabled = true;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmMetaScriptEditor*>(d);
            ASSERT_NE(form, nullptr);
            shown = treeNames(*form);
            addEnabled = form->action("Добавить скрипт")->isEnabled();
            deleteEnabled = form->action("Удалить скрипт")->isEnabled();
            // Double-clicking the only node picks it. The dialog still ends Rejected, yet
            // ChooseScript returns true and rewrites name to the stored spelling, Beta.
            emit form->tree()->itemDoubleClicked(form->tree()->topLevelItem(0), 0);
        },
        QDialog::Rejected);
    EXPECT_TRUE(s.component.ChooseScript(name, true));
    EXPECT_EQ(shown, QStringList({"Beta"}));
    EXPECT_FALSE(addEnabled);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_EQ(name, "Beta");
}

TEST_F(ScriptEditor, LeavingAnEditedScriptAsksAndNoDiscardsButKeepsTabs)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.scriptEditor()->setText("changed");
    form.sqlPage("Q1")->setText("SELECT 2");
    EXPECT_TRUE(form.modified());
    EXPECT_TRUE(form.action("Сохранить скрипт")->isEnabled());
    // Cancel on the save question keeps Alpha selected. No then leaves Alpha and drops its script
    // text, but the Q1 text edited in place stays stored.
    ui.answer(mrCancel);
    form.selectScript("Beta");
    EXPECT_EQ(form.selectedName(), "Alpha");
    ui.answer(mrNo);
    form.selectScript("Beta");
    EXPECT_EQ(form.selectedName(), "Beta");
    EXPECT_EQ(ui.lastMessage(), "Сохранить изменения в скрипте 'Alpha'?");
    EXPECT_EQ(s.component.FindScript("Alpha")->Text, "A := 1;");
    EXPECT_EQ(s.component.FindScript("Alpha")->FindTab("Q1")->Text, "SELECT 2");
    EXPECT_FALSE(form.modified());
}

TEST_F(ScriptEditor, ScriptAndTabCommandsGoThroughTheNameChecks)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    ui.answerText("Gamma");
    form.addScript();
    EXPECT_EQ(treeNames(form), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(form.selectedName(), "Gamma");
    // A name taken already is refused and asked again as typed; cancelled,
    // nothing is added.
    ui.clear();
    // Lower-case alpha collides with Alpha. The prompt is shown again with the refused name, and
    // nothing is added.
    ui.answerText("alpha");
    form.addScript();
    EXPECT_EQ(form.tree()->topLevelItemCount(), 3);
    ASSERT_EQ(ui.shown().size(), 3);
    EXPECT_EQ(ui.shown().at(2).proposal, "alpha");
    // A Cyrillic name is refused, the prompt opens with it, and its correction is taken.
    ui.clear();
    ui.answerText("Дельта");
    ui.answerText("Delta");
    // renameScript acts on the selected script, Gamma, which ends up as Delta.
    form.renameScript();
    EXPECT_EQ(ui.messages(), QStringList{"Имя должно содержать только латинские символы."});
    ASSERT_EQ(ui.shown().size(), 3);
    EXPECT_EQ(ui.shown().at(2).proposal, "Дельта");
    EXPECT_EQ(form.selectedName(), "Delta");
    ui.answerText("Q2");
    form.addTab();
    ASSERT_TRUE(form.sqlPageActive());
    EXPECT_TRUE(form.action("Удалить закладку SQL")->isEnabled());
    // mrOk answers the delete confirmation, and the tab leaves both the form and the stored
    // script.
    ui.answer(mrOk);
    form.deleteTab();
    EXPECT_EQ(form.sqlPage("Q2"), nullptr);
    EXPECT_EQ(s.component.FindScript("Delta")->GetTabCount(), 0);
    ui.answer(mrOk);
    form.deleteScript();
    EXPECT_EQ(s.component.FindScript("Delta"), nullptr);
    EXPECT_EQ(form.tree()->topLevelItemCount(), 2);
}

TEST_F(ScriptEditor, InsertsAFunctionAtTheCaret)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.scriptEditor()->setText("x\nabc");
    setCaret(form.scriptEditor(), 1, 2);
    QString offered;
    // The chooser gets the offered lines and sets index. Returning false would insert nothing.
    // Only the name before the "  -  " separator goes into the text.
    form.setFunctionChooser([&](const QStringList& lines, int& index) {
        index = int(lines.indexOf(QRegularExpression("^Trim  -  .*")));
        offered = lines.value(index);
        return index >= 0;
    });
    form.insertFunction();
    EXPECT_TRUE(offered.startsWith("Trim  -  "));
    EXPECT_EQ(form.scriptEditor()->text(), "x\nabTrimc");
    // The caret ends after the inserted name: column 2 plus the four letters of Trim gives 6.
    EXPECT_EQ(form.scriptEditor()->edit()->textCursor().positionInBlock(), 6);
}

TEST_F(ScriptEditor, SqlPageTemplatesAndLinkParameterMacros)
{
    Scripts s;
    TQnExtraLink* link = s.component.AddExtraLink("Period");
    // The parameter name has 24 characters, and the macro keeps only the first 20,
    // "ОченьДлинноеИмяПарам".
    link->FilterParameters().AddParameter("ОченьДлинноеИмяПараметра", 0, 0, "", "1", "F", "");
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.pages()->setCurrentWidget(form.sqlPage("Q1"));
    QStringList names;
    // The same runner serves both calls. It records the list the dialog shows and accepts, so
    // names holds the SQL templates first and then the link names.
    form.setTemplatesRunner([&](TfrmTemplates& dialog) {
        names.clear();
        for (int i = 0; i < dialog.list()->count(); ++i)
            names << dialog.list()->item(i)->text();
        return true;
    });
    form.insertTemplate();
    EXPECT_EQ(names, QStringList({"SELECT", "INSERT", "UPDATE", "DELETE", "EXECUTE"}));
    // The tab is emptied first, so the inserted macro becomes its whole text.
    form.sqlPage("Q1")->setText("");
    form.insertLinkParameter();
    EXPECT_EQ(names, QStringList({"Period"}));
    EXPECT_EQ(form.sqlPage("Q1")->text(), "[Period.ОченьДлинноеИмяПарам]");
}

TEST_F(ScriptEditor, PreviewExpandsTabMacros)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.scriptEditor()->setText("S := '[Q1]';");
    form.sqlPage("Q1")->setText("SELECT 'x'");
    QString shown;
    form.setPreviewViewer([&](const QString& text) { shown = text; });
    form.pages()->setCurrentIndex(0);
    form.preview();
    // The tab text replaces [Q1], with each of its single quotes written as <QUOTE_0027>.
    EXPECT_EQ(shown, "S := 'SELECT <QUOTE_0027>x<QUOTE_0027>';");
}

TEST_F(ScriptEditor, RunsAPascalScriptAfterSavingIt)
{
    SqliteDocument doc;
    Scripts s;
    // Linking the source lets ExecSQL reach the SQLite file through the connect hook.
    s.component.SetMetaSource(&doc.source);
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.sqlPage("Q1")->setText("UPDATE CLIENTS SET NAME = 'Петров' WHERE ID = 1");
    form.pages()->setCurrentIndex(0);
    form.scriptEditor()->setText("ExecSQL('', '[Q1]');");
    // Yes to the save question stores the new script text before it runs. doc.name(1) then reads
    // the UPDATE's result from the file.
    ui.answer(mrYes);
    form.run();
    EXPECT_EQ(ui.lastMessage(), "Сохранить изменения в скрипте 'Alpha'?");
    EXPECT_EQ(s.component.FindScript("Alpha")->Text, "ExecSQL('', '[Q1]');");
    EXPECT_EQ(doc.name(1), "Петров");
}

TEST_F(ScriptEditor, RunsAnSqlTabOnTheDocumentsDatabase)
{
    SqliteDocument doc;
    Scripts s;
    s.component.SetMetaSource(&doc.source);
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.pages()->setCurrentWidget(form.sqlPage("Q1"));
    QStringList names;
    form.setDataSetViewer([&](TDataSet* ds) {
        for (ds->first(); !ds->eof(); ds->next())
            names << ds->fieldByName("NAME")->asString();
    });
    struct Case
    {
        const char* sql;
        QStringList names;
        QString message;
    };
    // A SELECT hands its rows to the viewer. An UPDATE shows the no-data message instead and
    // leaves names empty. ui.clear() in each round makes lastMessage empty for the SELECT.
    const Case cases[] = {
        {"SELECT NAME FROM CLIENTS ORDER BY ID", {"Иванов", "O'Brien"}, QString()},
        {"UPDATE CLIENTS SET NAME = 'Сидоров' WHERE ID = 2", {}, "Запрос не возвращает данных."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        names.clear();
        ui.clear();
        form.sqlPage("Q1")->setText(c.sql);
        form.run();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ui.lastMessage(), c.message);
    }
    // The tab text was stored before each run, so the last case's SQL is what the script keeps.
    EXPECT_EQ(s.component.FindScript("Alpha")->FindTab("Q1")->Text, cases[1].sql);
}

TEST_F(ScriptEditor, SqlTabRunWithoutASourceRunsNothing)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    form.pages()->setCurrentWidget(form.sqlPage("Q1"));
    bool shown = false;
    form.setDataSetViewer([&](TDataSet*) { shown = true; });
    form.run();
    EXPECT_FALSE(shown);
    // Without a meta source the run stops with this message, and the viewer is never called.
    EXPECT_EQ(ui.lastMessage(), "Не указан источник.");
}

TEST_F(ScriptEditor, EveryKeyOfAPageRunsOneCommand)
{
    Scripts s;
    TfrmMetaScriptEditor form(&s.component, false, QString(), "Alpha");
    // Both the script editor and the SQL tab must carry Ctrl+R and Ctrl+P.
    for (TQnRichEdit* editor : {form.scriptEditor(), form.sqlPage("Q1")}) {
        QStringList keys;
        for (QAction* a : editor->actions())
            if (!a->shortcut().isEmpty())
                keys << a->shortcut().toString();
        // A shortcut given to two actions makes the set smaller than the list. The failure message
        // prints all the keys.
        EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(' ').toStdString();
        EXPECT_TRUE(keys.contains("Ctrl+R"));
        EXPECT_TRUE(keys.contains("Ctrl+P"));
    }
}

} // namespace
