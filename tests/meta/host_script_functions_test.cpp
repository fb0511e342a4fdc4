/*
 * Tests the host functions that scripts call. They read and write fields of the source's current
 * record and are refused with a reason when they can't act. They also run queries on the source's
 * connection, read and set variables, show dialogs and look at files. The fixture builds a SQLite
 * GOODS table and a table-type meta source over it, connected through its OnDBConnect event, plus
 * an environment holding CITY. A TQnMetaScript is bound to both; run() sets the text of script S,
 * runs it and returns the messages it showed.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include "data/environment.h"
#include "meta/host_script_functions.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// A document in small: a SQLite table of goods shown by a table source,
// variables, and the script component that runs on both.
class HostFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ui is declared before scope, so the scope is destroyed first.
        scope = std::make_unique<UiServiceScope>(ui);
        TSqlDatabase& db = *t.db;
        db.execute("CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), PRICE DOUBLE PRECISION)");
        db.execute("INSERT INTO GOODS VALUES (?, ?, ?)", {1, "Чай", 10.5});
        db.execute("INSERT INTO GOODS VALUES (?, ?, ?)", {2, "O'Hara", 20.0});
        // owner is the QObject parent of the source and deletes it.
        source = new TQnMetaSource(&owner);
        source->SetDataTechnology(dtADO);
        source->SetDataType(dtTable);
        source->SetDataBaseName("DEMO");
        source->SetDataSetPrefix("ds_1_");
        TSqlDatabase* raw = t.db.get();
        // The connect event hands the test database to the source when the source asks to connect.
        source->SetOnDBConnect([this, raw](QObject*, const QString&) { source->SetADOConnection(raw); });
        source->Tables().AddTable("", "GOODS", "G", "ID", "");
        source->Fields().AddField("ID", "Код", "5", "1", "");
        source->Fields().AddField("NAME", "Имя", "20", "1", "");
        source->Fields().AddField("PRICE", "Цена", "10", "1", "");
        // The source must open before any script can reach its records.
        ASSERT_TRUE(source->Prepare());
        // The variable name is CITY in upper case; the refusal cases rely on lookups matching it
        // exactly.
        env.Variables().AddVariable("CITY", "", true, "", kEnvVarLocal, "Омск", "");
        scripts.SetEnvironment(&env);
        scripts.SetMetaSource(source);
    }

    // Runs a text as script "S"; the messages shown by the run.
    QStringList run(const QString& text)
    {
        // Clearing first makes the returned messages those of this run alone.
        ui.clear();
        // Script S is reused on later runs, only its text is replaced.
        if (TScript* old = scripts.FindScript("S"))
            old->Text = text;
        else
            scripts.AddScript("S")->Text = text;
        scripts.RunScript("S");
        return ui.messages();
    }
    bool failed(const QStringList& messages) const
    {
        // A failed run ends with a message starting with the failure text that names S.
        return !messages.isEmpty() && messages.last().startsWith("Ошибка выполнения скрипта 'S'");
    }
    TDataSet* ds() const { return source->EditDataSet(); }
    // One value read straight from the database.
    QString scalar(const QString& sql)
    {
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql(sql);
        q.open();
        // Returns the first column of the first row as text.
        return q.field(0)->asString();
    }

    // t is declared first, so the database outlives the source and scripts that use it.
    TestDatabase t{TestServer::SQLite};
    ScriptedUiService ui;
    std::unique_ptr<UiServiceScope> scope;
    QObject owner;
    TQnMetaSource* source = nullptr;
    TQnEnvironment env;
    TQnMetaScript scripts;
};

TEST_F(HostFunctions, FieldsOfTheCurrentRecord)
{
    // The current record is the first, ID 1.
    EXPECT_EQ(run("ShowMessage(GetFieldValue('NAME'))"), QStringList{"Чай"});
    // A browsing record is edited and posted at once; numbers go in by value.
    run("FIELD.PRICE := 12.25;");
    EXPECT_EQ(ds()->state(), TDataSetState::dsBrowse);
    EXPECT_DOUBLE_EQ(ds()->fieldByName("PRICE")->asFloat(), 12.25);
    EXPECT_DOUBLE_EQ(scalar("SELECT PRICE FROM GOODS WHERE ID = 1").replace(",", ".").toDouble(), 12.25);
    // A number into a text field is written with a point.
    run("SetFieldValue('NAME', 2.5)");
    // The number is written into the text field as "2.5", with a point.
    EXPECT_EQ(ds()->fieldByName("NAME")->asString(), "2.5");
    // An appended record only takes the value; Post saves it.
    run("Append; FIELD.ID := 3; FIELD.NAME := 'Кофе'; Post;");
    EXPECT_EQ(scalar("SELECT NAME FROM GOODS WHERE ID = 3"), "Кофе");
    // Append without Post leaves the dataset in dsInsert.
    run("Append; FIELD.ID := 4;");
    EXPECT_EQ(ds()->state(), TDataSetState::dsInsert);
    // A second Append while inserting is refused with a message.
    EXPECT_TRUE(run("Append;").first().contains("Источник в режиме dsEdit или dsInsert."));
    ds()->cancel();
    // After cancel, Post has nothing to save and is refused.
    EXPECT_TRUE(run("Post;").first().contains("Источник не находится в режиме dsEdit или dsInsert."));
}

// A refused call ends the run with one message: the run's failure, which
// says why the call was refused.
TEST_F(HostFunctions, RefusalsEndTheRunWithOneMessage)
{
    struct Case { const char* text; const char* why; };
    const Case cases[] = {
        {"x := GetFieldValue('NOPE');", nullptr},
        {"x := GetFieldValue();", nullptr},
        {"SetFieldValue('PRICE');", nullptr},
        {"x := GetVarValue('city');", "Переменная 'city' не найдена."},
        {"ActivateLink('none');", "Связь не найдена: none"},
        {"x := RecordCount(99);", "Параметр не является ссылкой на результат запроса"},
        {"x := FieldByName('1', 'ID');", "Параметр не является ссылкой на результат запроса"},
        {"SetControlVisibility('frmX', 'pnlTop', 0);", "Не найдена форма frmX"},
        {"SetControlColor('pnlTop', clRed);", "Не найден элемент управления pnlTop"},
        {"x := FileAge('/no/such/file');", nullptr},
    };
    // Exactly one message must appear: the run's failure, naming the reason when one is given.
    const auto expectRefused = [this](const QString& text, const char* why) {
        const QStringList shown = run(text);
        ASSERT_EQ(shown.size(), 1) << qPrintable(text) << ": " << qPrintable(shown.join(" / "));
        EXPECT_TRUE(failed(shown)) << qPrintable(text);
        if (why) {
            EXPECT_TRUE(shown.first().contains(QString::fromUtf8(why))) << qPrintable(shown.first());
        }
    };
    for (const Case& c : cases)
        expectRefused(QString::fromUtf8(c.text), c.why);
    // Once the dataset is closed, reading a field is refused.
    ds()->close();
    expectRefused("x := GetFieldValue('NAME');", "Источник не открыт.");
    // Without a source, posting and both query functions are refused.
    scripts.SetMetaSource(nullptr);
    expectRefused("Post;", "Не указан источник.");
    expectRefused("ExecSQL('', 'DELETE FROM GOODS');", "Не указан источник.");
    expectRefused("q := OpenQuery('', 'SELECT ID FROM GOODS');", "Не указан источник.");
    // Without an environment, reading a variable is refused.
    scripts.SetEnvironment(nullptr);
    expectRefused("x := GetVarValue('CITY');", "Не указан объект переменных окружения.");
}

TEST_F(HostFunctions, QueriesOnTheSourceConnection)
{
    // CURRENT_CONNECTION runs the statement on the source's connection, so the test's own query
    // sees the change.
    run("ExecSQL(CURRENT_CONNECTION, 'UPDATE GOODS SET NAME = <QUOTE_0027>x<QUOTE_0027> WHERE ID = 2')");
    EXPECT_EQ(scalar("SELECT NAME FROM GOODS WHERE ID = 2"), "x");
    // OpenQuery returns a handle that RecordCount and FieldByName take; the field name is trimmed,
    // and FieldByName reads the first row: 2 rows, "Чай".
    EXPECT_EQ(run("q := OpenQuery('', 'SELECT ID, NAME FROM GOODS ORDER BY ID');"
                  "ShowMessage(IntToStr(RecordCount(q)) + FieldByName(q, '  NAME '))"),
              QStringList{"2Чай"});
    // Handles are ids of the run: a second run knows none of them.
    EXPECT_TRUE(failed(run("x := RecordCount(1);")));
    // On dtCDE, ExecSQL is refused with a message.
    source->SetDataTechnology(dtCDE);
    const QStringList shown = run("ExecSQL('', 'DELETE FROM GOODS')");
    ASSERT_TRUE(failed(shown));
    EXPECT_TRUE(shown.last().contains("Функциональность не поддерживается для для данной технологии доступа"));
}

TEST_F(HostFunctions, VariablesDialogsFilesAndExceptions)
{
    EXPECT_EQ(run("ShowMessage(GetVarValue('CITY'))"), QStringList{"Омск"});
    // A number assigned to a variable is stored as "2.5".
    run("VAR.CITY := 2.5;");
    EXPECT_EQ(env.Variables().FindVariable("CITY")->value, "2.5");

    ui.clear();
    // The queued text becomes InputQuery's answer, so the script shows it.
    ui.answerText("Томск");
    scripts.FindScript("S")->Text = "s := 'a'; if InputQuery('C', 'P', s) then ShowMessage(s)";
    scripts.RunScript("S");
    EXPECT_EQ(ui.lastMessage(), "Томск");
    ui.clear();
    // mrCancel makes YesNo false.
    ui.answer(mrCancel);
    scripts.FindScript("S")->Text = "if YesNo('Да?') then ShowMessage('y') else ShowMessage('n')";
    scripts.RunScript("S");
    EXPECT_EQ(ui.lastMessage(), "n");
    // Here the colour dialog returns false and leaves c at 5.
    EXPECT_EQ(run("c := 5; if ColorDialog_Execute(c) then ShowMessage('y') else ShowMessage(IntToStr(c))"),
              QStringList{"5"});

    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString quoted = "'" + file + "'";
    EXPECT_EQ(run("if FileExists(" + quoted + ") then ShowMessage('1') else ShowMessage('0')"), QStringList{"1"});
    // A directory is not a file, so FileExists answers false.
    EXPECT_EQ(run("if FileExists('" + dir.path() + "') then ShowMessage('1') else ShowMessage('0')"),
              QStringList{"0"});
    const double now = Now();
    // The file was just written, so its age lies within 0.01 of Now.
    EXPECT_EQ(run("if Abs(FileAge(" + quoted + ") - Now) < 0.01 then ShowMessage('1')"), QStringList{"1"});
    // The creation date is not after the modification date, with a small margin.
    EXPECT_EQ(run("if FileCreationDate(" + quoted + ") <= FileAge(" + quoted + ") + 0.00001 then ShowMessage('1')"),
              QStringList{"1"});
    EXPECT_LE(std::abs(qtToDateTime(FileCreationTime(file)) - now), 0.01);
}

} // namespace
