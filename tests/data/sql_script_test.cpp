/*
 * Tests SQL scripts: splitting text into statements at a delimiter while respecting quotes,
 * comments and dollar-quoted bodies. It covers the script model's connection-string resolution,
 * ini storage, copying and control states, then real runs on databases. The run tests are
 * parameterised over SQLite and PostgreSQL. Each registers an ADO connection Main in a
 * TQnConnectionList and wires the script list to it through ConnectThrough, so a script whose
 * database name is main runs on that list's connection. A last test runs on an alias of a session
 * backed by an alias registry file.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QFile>
#include <QTemporaryDir>
#include "data/environment.h"
#include "data/connection_list.h"
#include "data/sql_script.h"
#include "data/connection_templates.h"
#include "foundation/ini_file.h"
#include "platform/core/error.h"
#include "platform/db/alias_registry.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_write_watch.h"
#include "platform/ui/scripted_ui_service.h"
#include "platform/db/db_test_support.h"
#include "support/run_watchdog.h"

namespace {

// ---- splitting ----

TEST(SqlScriptSplit, Cases)
{
    // Pieces keep their own whitespace and comments. Only empty, blank or comment-only pieces are
    // dropped, so "a;;  ;b" gives two pieces and "a;-- only a comment" gives one.
    struct Case { const char* text; const char* delimiter; QStringList expected; };
    // Delimiters inside quotes, doubled quotes, comments, and $$ or $tag$ bodies do not split, and
    // $1 is not a quote. A word delimiter like GO matches in any case, but only as a whole word
    // outside quotes. An empty delimiter keeps the whole text, and an unclosed quote keeps the
    // rest as one piece.
    const Case cases[] = {
        {"a;b;", ";", {"a", "b"}},
        {"a;;  ;b", ";", {"a", "b"}},
        {"insert into t values ('x;y');b", ";", {"insert into t values ('x;y')", "b"}},
        {"select 'it''s;';b", ";", {"select 'it''s;'", "b"}},
        {"select \"a;b\" from t;c", ";", {"select \"a;b\" from t", "c"}},
        {"select 1 -- x; y\r\n;b", ";", {"select 1 -- x; y\r\n", "b"}},
        {"select /* ; */ 1;b", ";", {"select /* ; */ 1", "b"}},
        {"a;-- only a comment\r\n", ";", {"a"}},
        {"a;/* c */ ", ";", {"a"}},
        {"insert into t values ('line1\r\nline2');", ";", {"insert into t values ('line1\r\nline2')"}},
        {"create function f() returns int as $$ select 1; $$ language sql;b", ";",
         {"create function f() returns int as $$ select 1; $$ language sql", "b"}},
        {"select $tag$ ; $x$ ; $tag$;b", ";", {"select $tag$ ; $x$ ; $tag$", "b"}},
        {"select $1;b", ";", {"select $1", "b"}},
        {"a\r\nGO\r\nb\r\ngo\r\n", "GO", {"a\r\n", "\r\nb\r\n"}},
        {"select category from goods GO select go_x, 'GO' from t", "GO",
         {"select category from goods ", " select go_x, 'GO' from t"}},
        {"a\r\nGO\r\n\r\nGO\r\nb", "go", {"a\r\n", "\r\nb"}},
        {"a//b", "//", {"a", "b"}},
        {"a;b", "", {"a;b"}},
        {"select 'unclosed; b", ";", {"select 'unclosed; b"}},
        {"", ";", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TQnSQLScript::SplitStatements(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter)),
                  c.expected)
            << c.text;
    }
}

// ---- model ----

class SqlScriptModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Points the templates at the source-tree file so the model tests see its five entries;
        // TearDown puts the default back.
        SetShippedConnectionTemplatesFile(QStringLiteral(VESK_SOURCE_DIR "/data/connection_templates.ini"));
    }
    void TearDown() override { SetShippedConnectionTemplatesFile(QString()); }
    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope{ui};
};

TEST_F(SqlScriptModelTest, ResolveConnectionStringAndTemplateNames)
{
    TQnSQLScript s;
    QStringList names;
    s.TemplateNames(&names, "ADO");
    EXPECT_EQ(names, QStringList({"DBASE", "ACCESS", "EXCEL", "ORACLE", "CUSTOM"}));
    // With the settings file pointed at a missing path, no file is created, and an empty
    // technology then gives only DBASE, ACCESS and CUSTOM.
    SetShippedConnectionTemplatesFile(dir.filePath("missing.ini"));
    TQnSQLScript().TemplateNames(&names, "");
    EXPECT_EQ(names, QStringList({"DBASE", "ACCESS", "CUSTOM"})) << "without the settings file";
    s.setTechnology(dtADO);
    s.setDataPath("/data/book.xls");
    struct Case { const char* database; const char* expected; };
    const Case cases[] = {
        {"EXCEL", "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=/data/book.xls;Extended Properties=Excel 8.0"},
        {"excel", ""},
        {"CUSTOM", "Provider=SQLite;Data Source=own.db"},
        {"NONE", ""},
    };
    // Names match templates exactly. EXCEL fills [PATH] with the data path, while lower-case excel
    // and an unknown name give an empty string. CUSTOM gives the own connection string.
    s.setOwnConnectionString("Provider=SQLite;Data Source=own.db");
    for (const Case& c : cases) {
        s.setDatabaseName(QString::fromUtf8(c.database));
        EXPECT_EQ(s.ResolveConnectionString(), QString::fromUtf8(c.expected)) << c.database;
    }

    // Only the first [PATH] is replaced; the last of equal names wins.
    s.setConnectionTemplates({"A | ADO | first=[PATH]", "B | BDE | x", "A | ADO | p=[PATH];q=[PATH]"});
    s.setDatabaseName("A");
    s.setDataPath("P");
    EXPECT_EQ(s.ResolveConnectionString(), "p=P;q=[PATH]");
    // The list is filled afresh, not appended to, so "stale" disappears. A null list pointer is
    // accepted without effect.
    names = QStringList{"stale"};
    s.TemplateNames(&names, "ADO");
    EXPECT_EQ(names, QStringList({"A", "A"}));
    s.TemplateNames(&names, "");
    EXPECT_EQ(names, QStringList({"A", "B", "A"}));
    s.TemplateNames(nullptr, "");
}

TEST_F(SqlScriptModelTest, IniRoundTripAndTechnologyNames)
{
    TQnSQLScript s;
    s.setSQLCaption("Пересчёт");
    s.setTechnology(dtADO);
    s.setDelimiter("GO");
    s.setDatabaseName("EXCEL");
    s.setDataPath("P");
    // The SQL includes an empty line and a leading tab, which must come back unchanged.
    s.setSQL({"update t set a = 'x'", "", "GO", "\tdelete from t"});
    {
        TQnIniFile ini(dir.filePath("sql_scripts.ini"));
        // STALE is written first so the read-back can show the save clears the section. Saving to
        // a null ini is accepted.
        ini.WriteString("SCRIPT_0", "STALE", "1");
        s.SaveToIni(&ini, "SCRIPT_0");
        s.SaveToIni(nullptr, "SCRIPT_0");
    }
    TQnIniFile ini(dir.filePath("sql_scripts.ini"));
    EXPECT_FALSE(ini.ValueExists("SCRIPT_0", "STALE"));   // the section is erased first
    // The first six keys come in this order. CONNECTION_STRING holds the resolved EXCEL string
    // rather than an own string.
    EXPECT_EQ(ini.ReadSection("SCRIPT_0").mid(0, 6),
              QStringList({"DATATECHNOLOGY", "DELIMITER", "DATABASE_NAME", "CONNECTION_STRING", "DATA_PATH", "CAPTION"}));
    EXPECT_EQ(ini.ReadString("SCRIPT_0", "CONNECTION_STRING", ""),
              "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=P;Extended Properties=Excel 8.0");

    TQnSQLScript back;
    int changes = 0;
    // Loading sets the database name, which fires the change callback once. The saved resolved
    // string comes back as the own connection string.
    back.setOnChangeDatabaseName([&](QObject*) { ++changes; });
    back.LoadFromIni(&ini, "SCRIPT_0");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(back.SQLCaption(), "Пересчёт");
    EXPECT_EQ(back.technology(), int(dtADO));
    EXPECT_EQ(back.Delimiter(), "GO");
    EXPECT_EQ(back.databaseName(), "EXCEL");
    EXPECT_EQ(back.dataPath(), "P");
    EXPECT_EQ(back.SQL(), s.SQL());
    EXPECT_EQ(back.ownConnectionString(), ini.ReadString("SCRIPT_0", "CONNECTION_STRING", ""));

    // Technology names are read ignoring case, and an unknown or empty name gives dtBDE. A section
    // without DELIMITER gives ";".
    struct Case { const char* stored; int technology; };
    const Case cases[] = {{"ado", dtADO}, {"client", dtClient}, {"Custom", dtCustom}, {"CDE", dtCDE},
                          {"ODBC", dtBDE}, {"", dtBDE}};
    for (const Case& c : cases) {
        ini.WriteString("T", "DATATECHNOLOGY", QString::fromUtf8(c.stored));
        TQnSQLScript t;
        t.setTechnology(dtADO);
        t.LoadFromIni(&ini, "T");
        EXPECT_EQ(t.technology(), c.technology) << c.stored;
        EXPECT_EQ(t.Delimiter(), ";");
    }
}

TEST_F(SqlScriptModelTest, ListLooksUpIgnoringCaseAndStoresItsCount)
{
    TQnSQLScriptList list;
    int asked = 0;
    // The connect callback fires even for a script with empty text.
    list.setOnDBConnect([&](QObject*, const QString&) { ++asked; });
    for (const char* caption : {"Первый", "Second", "SECOND"}) {
        auto s = std::make_unique<TQnSQLScript>();
        s->setSQLCaption(QString::fromUtf8(caption));
        list.Add(std::move(s));
    }
    // Names match ignoring case and the first match wins, so "second" finds index 1, not 2.
    EXPECT_EQ(list.IndexOfName("первый"), 0);
    EXPECT_EQ(list.IndexOfName("second"), 1);
    EXPECT_EQ(list.IndexOfName("third"), -1);
    EXPECT_THROW(list.GetScript(3), EListError);
    list.GetScript(2)->Execute();   // empty text: asks for the connection, runs nothing
    EXPECT_EQ(asked, 1);

    {
        TQnIniFile ini(dir.filePath("sql_scripts.ini"));
        list.SaveToIni(ini);
        list.removeAt(2);
        list.SaveToIni(ini);   // the third section stays behind, unread
    }
    TQnIniFile ini(dir.filePath("sql_scripts.ini"));
    EXPECT_TRUE(ini.SectionExists("SCRIPT_2"));
    TSqlSession session("S");
    TQnSQLScriptList back;
    // Loading reads as many sections as the stored count says, two here. Each script gets the
    // session passed in.
    back.LoadFromIni(ini, &session);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.GetScript(1)->SQLCaption(), "Second");
    EXPECT_EQ(back.GetScript(1)->bdeSession(), &session);
}

TEST_F(SqlScriptModelTest, CopyToAndControlStates)
{
    TQnSQLScript a;
    a.setTechnology(dtADO);
    a.setDatabaseName("CUSTOM");
    a.setSQL({"x"});
    a.AddVariable("V", "1", "note");
    // CopyTo takes the data and the OnChangeDatabaseName callback, but not BeforeApplyChange. A
    // null target is accepted.
    a.setBeforeApplyChange([](QObject*) {});
    int fired = 0;
    a.setOnChangeDatabaseName([&](QObject*) { ++fired; });
    TQnSQLScript b;
    a.CopyTo(&b);
    a.CopyTo(nullptr);
    EXPECT_EQ(b.databaseName(), "CUSTOM");
    EXPECT_EQ(b.SQL(), QStringList{"x"});
    EXPECT_EQ(b.variableNotes(), QStringList{"note"});
    EXPECT_FALSE(b.BeforeApplyChange());
    EXPECT_TRUE(b.OnChangeDatabaseName());

    TSqlDatabase connection;
    // In these cases the configure control is on only for ADO with CUSTOM. The path control is on
    // only for ADO with EXCEL and no document connection.
    struct Case { int technology; const char* database; bool withConnection; bool configure; bool path; };
    const Case cases[] = {
        {dtBDE, "CUSTOM", false, false, false},
        {dtADO, "EXCEL", false, false, true},
        {dtADO, "EXCEL", true, false, false},
        {dtADO, "CUSTOM", false, true, false},
        {dtCDE, "CUSTOM", false, false, false},
    };
    for (const Case& c : cases) {
        TQnSQLScript s;
        s.setTechnology(c.technology);
        s.setDatabaseName(QString::fromUtf8(c.database));
        s.setADOConnection(c.withConnection ? &connection : nullptr);
        EXPECT_EQ(s.controlStates().configureEnabled, c.configure) << c.technology << c.database;
        EXPECT_EQ(s.controlStates().pathEnabled, c.path) << c.technology << c.database;
    }
}

TEST_F(SqlScriptModelTest, UnsupportedTechnologyIsShownAndFails)
{
    TQnSQLScript s;
    s.setTechnology(dtCDE);
    // With no SQL, Execute succeeds before the technology matters. With text, CDE is reported and
    // Execute fails, and ExecuteStatement throws EQnScriptException.
    EXPECT_TRUE(s.Execute());   // nothing to run
    s.setSQL({"select 1"});
    EXPECT_FALSE(s.Execute());
    EXPECT_EQ(ui.lastMessage(), "Технология CDE не поддерживается");
    EXPECT_THROW(s.ExecuteStatement("select 1"), EQnScriptException);
}

// ---- runs on real databases ----

class SqlScriptRunTest : public ::testing::TestWithParam<TestServer>
{
protected:
    void SetUp() override
    {
        // TestDatabase connects to the parameter's server; when that fails, the test is skipped
        // with its reason.
        check = std::make_unique<TestDatabase>(GetParam());
        if (!check->db)
            GTEST_SKIP() << check->skipReason;
        check->dropTables({"vesk_script_t"});
        // PostgreSQL takes its connection string from VESK_TEST_PG. SQLite uses a file in the
        // TestDatabase folder, so the script and the check connection reach the same database.
        connectionString = GetParam() == TestServer::PostgreSQL
            ? qEnvironmentVariable("VESK_TEST_PG")
            : QStringLiteral("Provider=SQLite;Data Source=") + check->dir.filePath("test.db");
        auto d = std::make_unique<TQnConnectionDescriptor>(list.BDESession());
        d->setAlias("Main");
        d->setKind(kConnectionADO);
        d->setParameters(connectionString);
        list.RegisterConnection(std::move(d));
        // Scripts of this list look up their database by alias in the connection list and connect
        // through it.
        scripts.setOnDBConnect(TQnSQLScript::ConnectThrough(&list));
    }
    void TearDown() override
    {
        // The list's connections are closed first, and then the table is dropped through the check
        // connection.
        list.DisconnectAll();
        if (check && check->db)
            check->dropTables({"vesk_script_t"});
    }

    TQnSQLScript* addScript(const QString& text, const QString& delimiter = ";")
    {
        auto s = std::make_unique<TQnSQLScript>();
        s->setTechnology(dtADO);
        s->setDatabaseName("main");
        s->setDelimiter(delimiter);
        // The text is cut into lines at \n, so one statement may span several lines of SQL.
        s->setSQL(text.split("\n"));
        TQnSQLScript* raw = s.get();
        scripts.Add(std::move(s));
        return raw;
    }

    // Reads through the separate check connection. A failed select returns a marker, so a missing
    // table shows up in the assertion instead of as an empty list.
    QStringList rows()
    {
        QStringList out;
        QSqlQuery q(check->db->qtDatabase());
        if (!q.exec("select id, name from vesk_script_t order by id"))
            return {"<no table>"};
        while (q.next())
            out << q.value(0).toString() + "=" + q.value(1).toString();
        return out;
    }

    ScriptedUiService ui;
    UiServiceScope scope{ui};
    std::unique_ptr<TestDatabase> check;
    QString connectionString;
    TQnConnectionList list;
    TQnSQLScriptList scripts;
};

TEST_P(SqlScriptRunTest, RunsStatementByStatementOnTheListsConnection)
{
    // One script holds comments, a delimiter inside quotes and inside a comment, a quoted line
    // break, and a bracketed variable.
    TQnSQLScript* s = addScript(
        "-- fill the table; one statement per delimiter\n"
        "create table vesk_script_t (id integer, name varchar(40));\n"
        "insert into vesk_script_t values (1, 'a;b');\n"
        "/* a comment; with a delimiter */\n"
        "insert into vesk_script_t values (2, 'line1\n"
        "line2');\n"
        "insert into vesk_script_t values (3, '[WHO]');\n"
        "-- trailing comment");
    TQnEnvironment env;
    env.Variables().AddVariable("WHO", "", false, "", kEnvVarLocal, "Иван", "VALUE");
    QStringList seen;
    // SQLTextReplace turns [WHO] into the variable's value before the run. MacroReplace is called
    // per statement with the script as sender, and its first six trimmed characters are recorded.
    s->setOnSQLTextReplace([&](const QString& t) { return env.ReplaceVariables(t); });
    s->setOnMacroReplace([&](QObject* sender, const QString& t) {
        EXPECT_EQ(sender, s);
        seen << t.trimmed().left(6);
        return t;
    });
    EXPECT_TRUE(s->Execute()) << qPrintable(ui.lastMessage());
    EXPECT_TRUE(list.FindConnection("MAIN")->connected());
    EXPECT_EQ(s->ADOConnection(), list.FindConnection("MAIN")->GetConnectionObject());
    // Four statements reach the callback, each beginning with whatever precedes its SQL. The
    // trailing comment piece is dropped.
    EXPECT_EQ(seen, QStringList({"-- fil", "insert", "/* a c", "insert"}));
    const QStringList got = rows();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], "1=a;b");
    // The quoted line break is stored as \r\n, because the separate lines given to setSQL come
    // back together with CRLF.
    EXPECT_EQ(got[1], "2=line1\r\nline2");
    EXPECT_EQ(got[2], "3=Иван");
}

TEST_P(SqlScriptRunTest, AFailingStatementStopsTheRunAfterTheOnesBefore)
{
    TQnSQLScript* s = addScript(
        "create table vesk_script_t (id integer primary key, name varchar(40));\n"
        "insert into vesk_script_t values (1, 'kept');\n"
        "insert into vesk_script_t values (1, 'duplicate');\n"
        "insert into vesk_script_t values (3, 'never')");
    // The duplicate key fails the third statement. Exactly one message names it, the first insert
    // stays, and the fourth statement never runs.
    EXPECT_FALSE(s->Execute());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.lastMessage().contains("duplicate")) << qPrintable(ui.lastMessage());
    EXPECT_EQ(rows(), QStringList{"1=kept"});
    // The connection stays usable for the next run.
    EXPECT_TRUE(addScript("insert into vesk_script_t values (4, 'next')")->Execute());
    EXPECT_EQ(rows(), QStringList({"1=kept", "4=next"}));
}

TEST_P(SqlScriptRunTest, WordDelimiterInEitherCaseAndEmptyPieces)
{
    TQnSQLScript* s = addScript(
        "create table vesk_script_t (id integer, name varchar(40))\n"
        "GO\n"
        "GO\n"
        "insert into vesk_script_t values (1, 'go on; GO')\n"
        "go\n",
        "GO");
    // Only non-blank texts are counted, giving two statements. The two GO lines in a row leave a
    // blank piece, and the GO inside quotes does not split.
    int statements = 0;
    s->setOnMacroReplace([&](QObject*, const QString& t) {
        if (!t.trimmed().isEmpty())
            ++statements;
        return t;
    });
    EXPECT_TRUE(s->Execute()) << qPrintable(ui.lastMessage());
    EXPECT_EQ(statements, 2);
    EXPECT_EQ(rows(), QStringList{"1=go on; GO"});
}

TEST_P(SqlScriptRunTest, ScriptWithoutADocumentConnectionUsesItsOwnString)
{
    // There is no list connection, so the CUSTOM script opens its own connection string.
    // ExecuteStatement then runs a single statement the same way.
    TQnSQLScript s;
    s.setTechnology(dtADO);
    s.setDatabaseName("CUSTOM");
    s.setOwnConnectionString(connectionString);
    s.setSQL({"create table vesk_script_t (id integer, name varchar(40));",
              "insert into vesk_script_t values (7, 'own')"});
    EXPECT_TRUE(s.Execute()) << qPrintable(ui.lastMessage());
    EXPECT_EQ(rows(), QStringList{"7=own"});
    s.ExecuteStatement("delete from vesk_script_t");
    EXPECT_EQ(rows(), QStringList{});
}

// What a run wrote goes to the write logs alive, whatever connection it ran
// on (one of its own, closed after the run, here): the tables whose rows
// changed, by a statement that failed half-way too; nothing when no row
// changed.
TEST_P(SqlScriptRunTest, ARunTellsTheTablesItWrote)
{
    TQnSQLScript s;
    s.setTechnology(dtADO);
    s.setDatabaseName("CUSTOM");
    s.setOwnConnectionString(connectionString);
    s.setSQL({"create table vesk_script_t (id integer primary key, name varchar(40))"});
    ASSERT_TRUE(s.Execute()) << qPrintable(ui.lastMessage());
    // The key identifies the check database in the write log, and the table name is given
    // upper-case.
    const QString key = TSqlWrites::keyOf(*check->db);
    TStatementTables table;
    table.names.insert("VESK_SCRIPT_T");
    // Runs sql while a TSqlWriteLog is alive. It reports nothing, the script table, or another
    // target, from what the log recorded.
    const auto written = [&](const QStringList& sql, bool ok) {
        s.setSQL(sql);
        TSqlWriteLog log;
        EXPECT_EQ(s.Execute(), ok) << qPrintable(sql.join(' ') + '\n' + ui.lastMessage());
        return log.writes().isEmpty() ? std::string("nothing")
                                      : log.writes().touches(key, table) ? std::string("VESK_SCRIPT_T")
                                                                         : std::string("elsewhere");
    };
    // An insert followed by an update that matches no row still reports the table.
    EXPECT_EQ(written({"insert into vesk_script_t values (1, 'a');", "update vesk_script_t set name = 'b' where id = 99"}, true),
              "VESK_SCRIPT_T");
    // Neither statement changes a row, so nothing is recorded.
    EXPECT_EQ(written({"update vesk_script_t set name = 'c' where id = 99;", "delete from vesk_script_t where id = 5"}, true),
              "nothing");
    // The two-row insert fails on the duplicate id 1. The table is still reported, yet only 1=a
    // remains, so row 2 did not stay.
    EXPECT_EQ(written({"insert into vesk_script_t values (2, 'x'), (1, 'twice')"}, false), "VESK_SCRIPT_T");
    EXPECT_EQ(rows(), QStringList{"1=a"});
}

// The time limit of the list's scripts reaches a statement in progress: the
// statements before it stay done, the run is shown as an error; a stop is
// shown as a step not done. The run watch sees the run start and end.
TEST_P(SqlScriptRunTest, TheTimeLimitAndAStopEndAStatementInProgress)
{
    // The recursive count never finishes, so the update runs until the time limit or the stop ends
    // it.
    const QString endless = "update vesk_script_t set name = 'x' where id > "
                            "(with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) from r)";
    QStringList watched;
    scripts.setRunWatch([&](const QString& caption, bool running) {
        watched << caption + (running ? QStringLiteral(" +") : QStringLiteral(" -"));
    });
    const struct
    {
        const char* what;
        int timeLimit;
        bool stop;
        TMsgDlgType type;
        const char* said;
    } cases[] = {
        {"time limit", 300, false, TMsgDlgType::mtError, "Превышено время выполнения SQL скрипта Долгий"},
        {"stop", vesk::test::kStopCaseLimitMs, true, TMsgDlgType::mtCustom, "Выполнение SQL скрипта Долгий прервано"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check->dropTables({"vesk_script_t"});
        ui.clear();
        watched.clear();
        // The stop is bounded by a time limit, the time limit by a stop.
        const vesk::test::RunWatchdog watchdog;
        scripts.setTimeLimit(c.timeLimit);
        // The stop case asks to cancel at once. Both cases also cancel once the watchdog runs out.
        scripts.setCancelCallback([&] { return c.stop || watchdog.ranOut(); });
        TQnSQLScript* s = addScript("create table vesk_script_t (id integer, name varchar(40));\n"
                                    "insert into vesk_script_t values (1, 'a');\n"
                                    + endless + ";\ninsert into vesk_script_t values (2, 'b');");
        s->setSQLCaption(QStringLiteral("Долгий"));
        EXPECT_FALSE(s->Execute());
        // Exactly one message appears: an error for the time limit, a custom-type note for the
        // stop, both naming the script's caption.
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown().back().type, c.type);
        ASSERT_EQ(ui.lastMessage(), QString::fromUtf8(c.said));
        // The statements before the endless one stay done, and the insert after it never runs.
        EXPECT_EQ(rows(), QStringList{"1=a"});
        // The run watch sees the caption once as the run starts, marked +, and once as it ends,
        // marked -.
        EXPECT_EQ(watched, (QStringList{"Долгий +", "Долгий -"}));
        // Removes this case's script so the next case adds a fresh one.
        scripts.removeAt(scripts.count() - 1);
    }
}

// Each run test runs once per server, with the server name in the test name.
INSTANTIATE_TEST_SUITE_P(Servers, SqlScriptRunTest,
                         ::testing::Values(TestServer::SQLite, TestServer::PostgreSQL), serverName);

TEST(SqlScriptBde, RunsOnAnAliasOfItsSession)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir dir;
    TAliasRegistry registry(dir.filePath("aliases.ini"));
    // The alias is registered as Shop, and the script's SHOP finds it despite the different case.
    registry.setParams("Shop", {"TYPE=SQLITE", "DATABASE NAME=" + dir.filePath("shop.db")});
    QFile(dir.filePath("shop.db")).open(QIODevice::WriteOnly);   // a script opens its database, never makes it
    TSqlSession session("S", &registry);
    TQnSQLScript s;
    s.setBdeSession(&session);
    s.setDatabaseName("SHOP");
    s.setSQL({"create table t (a integer);", "insert into t values (5);"});
    EXPECT_TRUE(s.Execute()) << qPrintable(ui.lastMessage());
    EXPECT_TRUE(session.databases().isEmpty());   // the database opened for the run is closed again

    // A database the session already holds is used and left open. The two runs inserted 5 and 6,
    // summing to 11.
    TSqlDatabase* open = session.openDatabase("Shop");
    s.setSQL({"insert into t values (6)"});
    EXPECT_TRUE(s.Execute());
    EXPECT_TRUE(open->connected());                // a database the session holds stays open
    QSqlQuery q(open->qtDatabase());
    ASSERT_TRUE(q.exec("select sum(a) from t") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 11);

    // TestConnection succeeds and leaves the session holding just the one database.
    EXPECT_TRUE(s.TestConnection());
    EXPECT_EQ(session.databases().size(), 1);

    // An unknown alias makes Execute fail with a message and TestConnection throw EDatabaseError.
    s.setDatabaseName("nowhere");
    EXPECT_FALSE(s.Execute());
    EXPECT_FALSE(ui.lastMessage().isEmpty());
    EXPECT_THROW(s.TestConnection(), EDatabaseError);

    // An ADO script tests a connection of its own and leaves nothing open.
    TQnSQLScript ado;
    ado.setTechnology(dtADO);
    ado.setDatabaseName("CUSTOM");
    ado.setOwnConnectionString("Provider=SQLite;Data Source=" + dir.filePath("shop.db"));
    // A working own string tests true. An unknown provider makes TestConnection throw EQnError.
    EXPECT_TRUE(ado.TestConnection());
    ado.setOwnConnectionString("Provider=NoSuchServer;Data Source=x");
    EXPECT_THROW(ado.TestConnection(), EQnError);
}

} // namespace
