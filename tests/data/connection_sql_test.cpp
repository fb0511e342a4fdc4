/*
 * Tests how the LONGRUPPER pseudo-function reaches each server. rewriteLongrupper swaps it for
 * UPPER only where it is a bare call in code, and adaptSqlForServer applies that for PostgreSQL
 * but not SQLite. A parameterized test then runs real case-insensitive searches on both servers
 * through a connection whose scripts create and drop a scratch table.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include "data/connection_list.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_query.h"
#include "platform/ui/scripted_ui_service.h"

// The SQL the program writes for case-insensitive search runs on every server.

TEST(ConnectionSql, LongrupperBecomesUpperOnlyAsACall)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Text stays unchanged inside quotes with doubled quotes, line and block comments, and $$ and
    // $tag$ bodies, and where the word is qualified, longer, or has no parenthesis; a bare $1 is
    // code, so the call after it is still rewritten.
    const Case cases[] = {
        {"SELECT LONGRUPPER(NAME) FROM T", "SELECT UPPER(NAME) FROM T"},
        {"where longrupper (a) like LONGRUPPER('б%')", "where UPPER (a) like UPPER('б%')"},
        {"SELECT 'LONGRUPPER(x)', \"LONGRUPPER\"(x)", "SELECT 'LONGRUPPER(x)', \"LONGRUPPER\"(x)"},
        {"SELECT 'it''s LONGRUPPER(' || LONGRUPPER(a)", "SELECT 'it''s LONGRUPPER(' || UPPER(a)"},
        {"-- LONGRUPPER(a)\nLONGRUPPER(b)", "-- LONGRUPPER(a)\nUPPER(b)"},
        {"/* LONGRUPPER(a) */ LONGRUPPER(b)", "/* LONGRUPPER(a) */ UPPER(b)"},
        {"SELECT $$ LONGRUPPER(a) $$, $f$LONGRUPPER(b)$f$, LONGRUPPER(c)",
         "SELECT $$ LONGRUPPER(a) $$, $f$LONGRUPPER(b)$f$, UPPER(c)"},
        {"SELECT s.LONGRUPPER(a), LONGRUPPERX(b), XLONGRUPPER(c), LONGRUPPER",
         "SELECT s.LONGRUPPER(a), LONGRUPPERX(b), XLONGRUPPER(c), LONGRUPPER"},
        {"SELECT $1, LONGRUPPER($2)", "SELECT $1, UPPER($2)"},
        {"SELECT 'unterminated LONGRUPPER(", "SELECT 'unterminated LONGRUPPER("},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewriteLongrupper(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // On SQLite the text passes through unchanged, so the call reaches that server under its own
    // name.
    EXPECT_EQ(adaptSqlForServer(TDbKind::SQLite, QStringLiteral("LONGRUPPER(a)")), QStringLiteral("LONGRUPPER(a)"));
    EXPECT_EQ(adaptSqlForServer(TDbKind::PostgreSQL, QStringLiteral("LONGRUPPER(a)")), QStringLiteral("UPPER(a)"));
}

class ConnectionSqlServers : public ::testing::TestWithParam<bool>
{
};

TEST_P(ConnectionSqlServers, CaseInsensitiveSearchFindsCyrillic)
{
    const bool postgres = GetParam();
    QTemporaryDir dir;
    // PostgreSQL runs only when VESK_TEST_PG holds a connection string; SQLite uses a file inside
    // a temporary directory that is removed with dir.
    const QString cs = postgres ? qEnvironmentVariable("VESK_TEST_PG")
                                : QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("s.db"));
    if (cs.isEmpty())
        GTEST_SKIP() << "VESK_TEST_PG is not set: PostgreSQL cases skipped";
    // Messages go to the scripted UI service for this scope, so a failed Connect can report
    // lastMessage.
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnConnectionList list;
    auto d = std::make_unique<TQnConnectionDescriptor>();
    d->setAlias(QStringLiteral("S"));
    d->setKind(kConnectionADO);
    d->setParameters(cs);
    d->setBeginScript(QStringLiteral("CREATE TABLE conn_test_people (name VARCHAR(40))"));
    d->setEndScript(QStringLiteral("DROP TABLE conn_test_people"));
    TQnConnectionDescriptor* c = list.RegisterConnection(std::move(d));
    {
        TSqlDatabase cleanup;
        cleanup.setConnectionString(cs);
        cleanup.setCreateFile(true);
        cleanup.open();
        if (cleanup.tableExists(QStringLiteral("conn_test_people")))
            cleanup.dropTable(QStringLiteral("conn_test_people"));
    }
    ASSERT_TRUE(c->Connect()) << ui.lastMessage().toStdString();
    for (const char* name : {"Иванов", "иваненко", "ёлкин", "Ivanov", "Петров"})
        c->ExecuteSQL(QStringLiteral("INSERT INTO conn_test_people VALUES ('%1')").arg(QString::fromUtf8(name)));
    // The NULL row checks that LONGRUPPER of NULL stays NULL and matches no LIKE pattern.
    c->ExecuteSQL(QStringLiteral("INSERT INTO conn_test_people VALUES (NULL)"));

    TSqlQuery q;
    q.setDatabase(c->GetConnectionObject());
    q.setSql(QStringLiteral("SELECT name, LONGRUPPER(name) AS up FROM conn_test_people "
                            "WHERE LONGRUPPER(name) LIKE LONGRUPPER('ИВА%')"));
    q.open();
    QStringList found;
    for (q.first(); !q.eof(); q.next())
        found << q.fieldByName(QStringLiteral("up"))->asString();
    // Ёлкин starts with Ё and Ivanov is Latin, so only the two Иван rows match; sorting removes
    // any dependence on server row order.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("ИВАНЕНКО"), QStringLiteral("ИВАНОВ")}));
    q.close();

    q.setSql(QStringLiteral("SELECT LONGRUPPER(name) AS up FROM conn_test_people WHERE name = 'ёлкин'"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("up"))->asString(), QStringLiteral("ЁЛКИН"));
    q.close();
    q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM conn_test_people WHERE LONGRUPPER(name) IS NULL"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("n"))->asInteger(), 1);
    q.close();

    // Statements without a result run through the same road.
    c->ExecuteSQL(QStringLiteral("UPDATE conn_test_people SET name = LONGRUPPER(name) WHERE name = 'Петров'"));
    q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM conn_test_people WHERE name = 'ПЕТРОВ'"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("n"))->asInteger(), 1);
    q.close();
    // execSql returns the affected row count, and only the Latin Ivanov row matches the bound
    // IVANOV.
    q.setSql(QStringLiteral("DELETE FROM conn_test_people WHERE LONGRUPPER(name) = :n"));
    q.setParamValue(QStringLiteral("n"), QStringLiteral("IVANOV"));
    EXPECT_EQ(q.execSql(), 1);
    c->Disconnect();
}

// Runs the test once per server, with names taken from the parameter.
INSTANTIATE_TEST_SUITE_P(Servers, ConnectionSqlServers, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "PostgreSQL" : "SQLite");
                         });
