/*
 * Tests the SQL script editor form and SqlScriptColouring. The fixture makes a temporary directory
 * holding an alias registry with two SQLite aliases and a session over that registry. It also sets
 * up a script bound to the session, with a caption, a database, two statements and three
 * connection templates, built afresh for each test. The form edits a copy of the script, so the
 * tests check several things: changes reach the script only after OK and the before-apply check;
 * the controls follow the chosen technology and database; and the editor's commands come in a
 * fixed order with no two sharing a shortcut.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include "data/ui/sql_script_editor.h"
#include "foundation/crayons.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/modal_driver.h"
#include "platform/db/alias_registry.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/ui_log_capture.h"

namespace {

class SqlScriptEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary directory cannot be made, the ASSERT ends SetUp and the test body does
        // not run.
        ASSERT_TRUE(dir.isValid());
        registry.setParams("Shop", {"TYPE=SQLITE", "DATABASE NAME=" + dir.filePath("shop.db")});
        QFile(dir.filePath("shop.db")).open(QIODevice::WriteOnly);   // a script opens its database, never makes it
        // archive.db is never created; Archive is only listed in the alias combo.
        registry.setParams("Archive", {"TYPE=SQLITE", "DATABASE NAME=" + dir.filePath("archive.db")});
        script.setBdeSession(&session);
        script.setSQLCaption("Пересчёт");
        script.setDatabaseName("Shop");
        script.setSQL({"create table t (a integer);", "insert into t values (1)"});
        // Each template reads "name | technology | connection string"; only the ADO ones appear
        // under ADO, and CUSTOM has an empty string.
        script.setConnectionTemplates({"Main | ADO | Provider=SQLite;Data Source=" + dir.filePath("main.db"),
                                       "Other | BDE | x", "CUSTOM | ADO | "});
    }
    // Removes the edit hook that InstallSqlScriptEditor sets, so script.Edit in later tests opens
    // nothing.
    void TearDown() override { TQnSQLScript::SetEditHook({}); }

    // Members are built in declaration order: dir first, since the registry and aliases use paths
    // inside it, then the registry before the session that takes it, and ui before the scope that
    // takes it.
    QTemporaryDir dir;
    TAliasRegistry registry{dir.filePath("aliases.ini")};
    TSqlSession session{"S", &registry};
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TQnSQLScript script;
};

// Entries come back in combo order, so the order is checked too.
QStringList comboItems(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

TEST(SqlScriptColouringTest, KeywordsComeFromTheDictionaryOrTheStandardList)
{
    TQnSQLScript s;
    s.AddVariable("CITY", "Тула", "город");
    TQnCrayons crayons;
    SqlScriptColouring(s, crayons);
    // Three fixed rules come first, then one per variable, then one per standard keyword.
    ASSERT_EQ(crayons.count(), 3 + 1 + int(SQLKeyWords().size()));
    EXPECT_EQ(crayons.rule(0).openText, "'");
    EXPECT_EQ(crayons.rule(0).colour, QColor(128, 128, 128));
    // Rule 0 opens at a quote and rule 2 runs to the line break.
    EXPECT_EQ(crayons.rule(2).closeText, "\r\n");
    EXPECT_EQ(crayons.rule(2).colour, QColor(192, 192, 192));
    // A variable is coloured as it is written in script text, in brackets.
    EXPECT_EQ(crayons.rule(3).text, "[CITY]");
    EXPECT_EQ(crayons.rule(3).colour, QColor(0, 128, 0));
    EXPECT_EQ(crayons.rule(4).colour, QColor(0, 0, 255));

    TQnSQLDictionary dictionary;
    AddDictItem(dictionary.Items(), "TERM_UPPERCASE", "SQL", "UPPER", "");
    AddDictItem(dictionary.Items(), "MODE_X", "MODE", "SKIPPED", "");
    s.setDictionary(&dictionary);
    // With a dictionary set, 5 = 3 fixed + 1 variable + 1 keyword: the SQL-group item takes the
    // place of the standard list and the MODE item is left out. The count also shows that the
    // second call refills the crayons rather than adding to them.
    SqlScriptColouring(s, crayons);
    ASSERT_EQ(crayons.count(), 5);
    EXPECT_EQ(crayons.rule(4).text, "UPPER");
    EXPECT_EQ(crayons.rule(4).kind, int(TQnCrayon::ckKeyword));
}

TEST_F(SqlScriptEditorTest, ControlsFollowTechnologyAndDatabase)
{
    TfrmSQLScriptEditor form;
    form.setScript(&script);
    EXPECT_EQ(form.windowTitle(), "Редактор SQL скриптов");
    EXPECT_EQ(form.pages()->tabText(0), "Подключение");
    EXPECT_EQ(form.pages()->tabText(1), "SQL");
    EXPECT_EQ(form.captionEdit()->text(), "Пересчёт");
    EXPECT_EQ(form.delimiterEdit()->text(), ";");
    // BDE is the technology the script starts with, so the registry's aliases are offered in
    // registration order.
    EXPECT_TRUE(form.bdeButton()->isChecked());
    EXPECT_EQ(comboItems(form.aliasCombo()), QStringList({"Shop", "Archive"}));
    EXPECT_EQ(form.aliasCombo()->currentText(), "Shop");
    EXPECT_FALSE(form.configureButton()->isEnabled());
    EXPECT_FALSE(form.pathEdit()->isEnabled());
    // The SQL lines are joined with "\n" in the editor.
    EXPECT_EQ(form.editor()->text(), "create table t (a integer);\ninsert into t values (1)");

    form.adoButton()->setChecked(true);
    // Switching the button changes the form's copy at once.
    EXPECT_EQ(form.copy().technology(), int(dtADO));
    // Under ADO the ADO template names come in their order, with the stored name Shop added after
    // them.
    EXPECT_EQ(comboItems(form.aliasCombo()), QStringList({"Main", "CUSTOM", "Shop"}));   // the stored name stays shown
    form.chooseDatabase("Main");
    // Main has a connection string, so configure is off and the path field on; CUSTOM turns both
    // the other way.
    EXPECT_FALSE(form.configureButton()->isEnabled());
    EXPECT_TRUE(form.pathEdit()->isEnabled());
    form.chooseDatabase("CUSTOM");
    EXPECT_TRUE(form.configureButton()->isEnabled());
    EXPECT_FALSE(form.pathEdit()->isEnabled());

    // answerText queues the text returned to the prompt configure shows; it becomes the copy's own
    // connection string.
    ui.answerText("Provider=SQLite;Data Source=own.db");
    form.configure();
    EXPECT_EQ(form.copy().ownConnectionString(), "Provider=SQLite;Data Source=own.db");
    EXPECT_EQ(script.technology(), int(dtBDE));   // nothing reaches the script before OK
}

TEST_F(SqlScriptEditorTest, EditorCommandsInOrderWithRunLast)
{
    TfrmSQLScriptEditor form;
    form.setScript(&script);
    // bill() holds the editor's commands in menu order, with "-" standing for separators.
    QStringList captions;
    for (int i = 0; i < form.editor()->bill().count(); ++i)
        captions << form.editor()->bill().getItem(i)->caption;
    EXPECT_EQ(captions, QStringList({"Загрузить из файла", "Сохранить в файл", "-", "Найти", "Продолжить поиск",
                                     "Заменить текст", "-", "Шрифт текста", "Увеличить шрифт", "Уменьшить шрифт",
                                     "-", "Вставить переменную", "Предпросмотр", "-", "Раскрашивать", "Раскрасить",
                                     "-", "Выполнить"}));
    // Run: the editor's text goes into the copy and runs on the alias.
    form.editor()->setText("create table t (a integer);\ninsert into t values (41);\ninsert into t values (1)");
    // Item 17, the last, runs the editor's text: 41 + 1 = 42 shows all three statements ran on
    // Shop, the table creation included.
    form.editor()->bill().getItem(17)->action->trigger();
    // An empty list of shown messages means the run reported no error; if one was shown, the last
    // message is printed.
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.lastMessage());
    // The database is opened through the same session to read the result, then closed again.
    TSqlDatabase* db = session.openDatabase("Shop");
    QSqlQuery q(db->qtDatabase());
    ASSERT_TRUE(q.exec("select sum(a) from t") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 42);
    session.closeDatabase(db);

    // test() tries the copy's connection and reports the outcome through the UI service.
    form.test();
    EXPECT_EQ(ui.lastMessage(), "Успешное соединение");
}

TEST_F(SqlScriptEditorTest, EveryEditorKeyRunsOneCommand)
{
    // Capture starts before the form exists and is read after the block, once the form has been
    // destroyed.
    vesk::test::UiLogCapture log;
    {
        TfrmSQLScriptEditor form;
        form.setScript(&script);
        QStringList keys;
        for (QAction* a : form.editor()->actions())
            if (!a->shortcut().isEmpty())
                keys << a->shortcut().toString();
        // removeDuplicates returns how many entries it dropped, so 0 means no two actions share a
        // shortcut.
        EXPECT_EQ(keys.removeDuplicates(), 0) << qPrintable(keys.join(' '));
        EXPECT_TRUE(keys.contains("Ctrl+F"));
        EXPECT_TRUE(keys.contains("Ctrl+O"));
    }
    EXPECT_TRUE(log.lines.filter("уже занята").isEmpty()) << qPrintable(log.lines.join('\n'));
}

TEST_F(SqlScriptEditorTest, OkRunsTheCheckAndCopiesBack)
{
    // Makes script.Edit open the form modally.
    InstallSqlScriptEditor();
    int checks = 0;
    // The check receives the form's copy, never the script itself; the first call throws and every
    // later one passes.
    script.setBeforeApplyChange([&](QObject* sender) {
        auto* copy = qobject_cast<TQnSQLScript*>(sender);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, &script);
        if (++checks == 1)
            throw EQnError("Скрипт с именем " + copy->SQLCaption() + " уже существует");
    });

    // Cancel: nothing changes.
    vesk::test::onNextModal([](QDialog* d) { qobject_cast<TfrmSQLScriptEditor*>(d)->captionEdit()->setText("x"); },
                            mrCancel);
    EXPECT_FALSE(script.Edit());
    // Cancel never runs the check.
    EXPECT_EQ(checks, 0);

    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmSQLScriptEditor*>(d);
            ASSERT_TRUE(form);
            form->captionEdit()->setText("Новый");
            // setText does not emit textEdited, so the signal is sent by hand for whatever the
            // form does on typing.
            emit form->captionEdit()->textEdited("Новый");
            form->editor()->setText("select 1");
            // done(mrOk) runs the check first; the thrown error is shown as a message and the
            // dialog stays open with the script unchanged.
            form->done(mrOk);                  // refused by the check: stays open
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(ui.lastMessage(), "Скрипт с именем Новый уже существует");
            EXPECT_EQ(script.SQLCaption(), "Пересчёт");
            // The second OK passes the check and closes the dialog with OK, so Edit returns true.
            form->done(mrOk);
        },
        mrCancel);
    EXPECT_TRUE(script.Edit());
    // One check per OK attempt.
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(script.SQLCaption(), "Новый");
    EXPECT_EQ(script.SQL(), QStringList{"select 1"});
    // The script still holds its check after the copy is applied back.
    EXPECT_TRUE(script.BeforeApplyChange());
}

} // namespace
