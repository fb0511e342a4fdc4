// A statement that never ends ends when the work around it is bounded: its
// time limit or its stop question reaches the statement in progress on every
// road a statement takes (execute, execSql, opening a query, reading its
// rows), the connection is usable afterwards, and on PostgreSQL the server
// has let the statement go.
#include "db_test_support.h"
#include "platform/core/run_limit.h"
#include "platform/db/sql_query.h"
#include "support/run_watchdog.h"
#include <QUuid>
#include <functional>
#include <optional>

namespace {

class StatementStopOn : public testing::TestWithParam<TestServer>
{
protected:
    void SetUp() override
    {
        t = std::make_unique<TestDatabase>(GetParam());
        if (!t->db)
            return;
        marker = QStringLiteral("stop-") + QUuid::createUuid().toString(QUuid::Id128);
        table = QStringLiteral("t_") + marker.mid(5, 12);
        t->dropTables({table});
        t->db->execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20))").arg(table));
        t->db->execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(table));
    }
    void TearDown() override
    {
        if (t && t->db)
            t->dropTables({table});
    }

    // Rows without end: counted (no row ever comes) or listed (rows keep coming).
    QString endless(const char* tail) const
    {
        return QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) %1 /* %2 */")
            .arg(QString::fromLatin1(tail), marker);
    }
    // Statements of this test the server still runs (0 on SQLite).
    int activeOnServer()
    {
        if (GetParam() != TestServer::PostgreSQL)
            return 0;
        TSqlDatabase other;
        other.setConnectionString(qEnvironmentVariable("VESK_TEST_PG"));
        other.open();
        TSqlQuery q;
        q.setDatabase(&other);
        q.setSql(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE state = 'active' "
                                "AND pid <> pg_backend_pid() AND position('%1' in query) > 0")
                     .arg(marker));
        q.open();
        return q.fieldByName(QStringLiteral("n"))->asInteger();
    }
    int rows()
    {
        TSqlQuery q;
        q.setDatabase(t->db.get());
        q.setSql(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table));
        q.open();
        return q.fieldByName(QStringLiteral("n"))->asInteger();
    }

    struct Road
    {
        const char* what;
        std::function<void(StatementStopOn&)> run;
    };
    std::vector<Road> roads()
    {
        return {
            {"execute", [](StatementStopOn& s) { s.t->db->execute(s.endless("SELECT count(*) FROM r")); }},
            {"execSql",
             [](StatementStopOn& s) {
                 TSqlQuery q;
                 q.setDatabase(s.t->db.get());
                 q.setSql(QStringLiteral("UPDATE %1 SET name = 'x' WHERE id > (%2)")
                              .arg(s.table, s.endless("SELECT count(*) FROM r")));
                 q.execSql();
             }},
            {"open",
             [](StatementStopOn& s) {
                 TSqlQuery q;
                 q.setDatabase(s.t->db.get());
                 q.setSql(s.endless("SELECT count(*) AS n FROM r"));
                 q.open();
             }},
            {"read all rows",
             [](StatementStopOn& s) {
                 TSqlQuery q;
                 q.setDatabase(s.t->db.get());
                 q.setSql(s.endless("SELECT n FROM r"));
                 q.open();
                 q.last();
             }},
        };
    }

    std::unique_ptr<TestDatabase> t;
    QString marker;
    QString table;
};

TEST_P(StatementStopOn, TheTimeLimitAndTheStopQuestionEndAStatementInProgress)
{
    VESK_REQUIRE_DB(*t);
    for (const Road& road : roads()) {
        for (const TRunLimit::TStopReason reason : {TRunLimit::srTimedOut, TRunLimit::srStopped}) {
            SCOPED_TRACE(std::string(road.what) + (reason == TRunLimit::srTimedOut ? " / time limit" : " / stop"));
            int asked = 0;
            // The stop is bounded by a time limit, the time limit by a stop.
            const vesk::test::RunWatchdog watchdog;
            try {
                const TRunLimit limit(
                    reason == TRunLimit::srTimedOut ? 300 : vesk::test::kStopCaseLimitMs,
                    [&] { return reason == TRunLimit::srStopped ? ++asked == 3 : watchdog.ranOut(); },
                    QStringLiteral("время вышло"), QStringLiteral("остановлено"));
                road.run(*this);
                ADD_FAILURE() << "the statement ended by itself";
            } catch (const ERunStopped& e) {
                // Ended the other way: the test's bound, not what it tries.
                ASSERT_EQ(e.reason(), reason) << qPrintable(e.message());
                EXPECT_EQ(e.message(), reason == TRunLimit::srTimedOut ? "время вышло" : "остановлено");
            }
            if (reason == TRunLimit::srStopped) {
                EXPECT_EQ(asked, 3);
            }
            EXPECT_EQ(activeOnServer(), 0);
            EXPECT_EQ(rows(), 2);
        }
    }
    // Nothing is bounded now: statements run to their end.
    EXPECT_NO_THROW(t->db->execute(QStringLiteral("UPDATE %1 SET name = 'c' WHERE id = 2").arg(table)));
}

// While a statement asks its stop question the window's events may run; what
// they start on that connection is refused instead of running inside the
// statement, other connections serve them.
TEST_P(StatementStopOn, EventsWhileAStatementAsksDoNotReachIntoItsConnection)
{
    VESK_REQUIRE_DB(*t);
    TSqlDatabase other;
    other.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=:memory:"));
    other.open();
    TSqlQuery listed;
    listed.setDatabase(t->db.get());
    listed.setSql(QStringLiteral("SELECT id FROM %1").arg(table));
    listed.open();
    QString refused;
    bool otherServed = false;
    TRunLimit::TStopReason ended = TRunLimit::srNone;
    try {
        const TRunLimit limit(
            vesk::test::kStopCaseLimitMs,
            [&] {
                try {
                    t->db->execute(QStringLiteral("DELETE FROM %1").arg(table));
                } catch (const EDatabaseError& e) {
                    refused = e.message();
                }
                if (!otherServed)
                    other.execute(QStringLiteral("CREATE TABLE x (a INTEGER)"));
                otherServed = true;
                return true;
            },
            QString(), QStringLiteral("остановлено"));
        t->db->execute(endless("SELECT count(*) FROM r"));
    } catch (const ERunStopped& e) {
        ended = e.reason();
    }
    EXPECT_EQ(ended, TRunLimit::srStopped);
    EXPECT_TRUE(refused.contains(QStringLiteral("занята: выполняется запрос"))) << qPrintable(refused);
    EXPECT_TRUE(otherServed);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(listed.recordCount(), 2);
}

// A stop inside a transaction: the rows written before it go with the
// rollback, which itself is never stopped.
TEST_P(StatementStopOn, ARollbackAfterAStopTakesBackTheTransaction)
{
    VESK_REQUIRE_DB(*t);
    const vesk::test::RunWatchdog watchdog;
    try {
        const TRunLimit limit(200, watchdog.question(), QStringLiteral("время вышло"), QStringLiteral("остановлено"));
        t->db->startTransaction();
        t->db->execute(QStringLiteral("INSERT INTO %1 VALUES (3, 'c')").arg(table));
        try {
            t->db->execute(QStringLiteral("INSERT INTO %1 SELECT n, 'r' FROM (%2) AS e")
                               .arg(table, endless("SELECT count(*) AS n FROM r")));
        } catch (const ERunStopped&) {
            EXPECT_NO_THROW(t->db->rollback());
            throw;
        }
    } catch (const ERunStopped& e) {
        EXPECT_EQ(e.message(), "время вышло");
    }
    EXPECT_FALSE(t->db->inTransaction());
    EXPECT_EQ(rows(), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementStopOn, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);

// Work on PostgreSQL that a limit bounds reads its rows on a road of its own
// (the statement must not block the thread): the values, their kinds and
// the fields are those of the ordinary road.
TEST(PostgresBoundedRoad, ReadsWhatTheOrdinaryRoadReads)
{
    TestDatabase t(TestServer::PostgreSQL);
    VESK_REQUIRE_DB(t);
    const QString sql = QStringLiteral(
        "SELECT true AS b, 7::int2 AS s, -8::int4 AS i, 9000000000::int8 AS l, 1.5::float4 AS f4, "
        "2.25::float8 AS f8, 12.345::numeric(10,3) AS n, 1.5::numeric AS n2, 'Чай'::text AS t, "
        "'кофе'::varchar(20) AS v, 'z'::char(5) AS c, '2024-03-05'::date AS d, '10:11:12.345'::time AS tm, "
        "'2024-03-05 10:11:12.345678'::timestamp AS ts, '2024-03-05 10:11:12+03'::timestamptz AS tsz, "
        "'\\x0102ff'::bytea AS by, 5::oid AS o, 'NaN'::float8 AS nan, NULL::int AS nul, NULL::date AS nuld, "
        "'{1,2}'::int[] AS arr, '1 day'::interval AS iv "
        "UNION ALL SELECT false, 0, 0, -1, 0, 0, 0, 0, '', '', '', '1899-12-30', '00:00', '1899-12-30', "
        "'2000-01-01 00:00:00+00', '', 0, 'Infinity', 1, '2000-02-29', '{}', '0'");
    auto read = [&](bool bounded) {
        std::optional<TRunLimit> limit;
        if (bounded)
            limit.emplace(0, [] { return false; }, QString(), QString());
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql(sql);
        q.open();
        QStringList out;
        for (const TFieldDef& d : q.fieldDefs())
            out << QStringLiteral("%1 %2 %3").arg(d.name).arg(int(d.dataType)).arg(d.size);
        for (q.first(); !q.eof(); q.next())
            for (TField* f : q.fields())
                out << f->fieldName() + QLatin1Char('=') + (f->isNull() ? QStringLiteral("<null>") : f->asString());
        return out;
    };
    const QStringList ordinary = read(false);
    const QStringList bounded = read(true);
    EXPECT_EQ(bounded, ordinary);
    EXPECT_TRUE(ordinary.contains(QStringLiteral("t=Чай"))) << qPrintable(ordinary.join('\n'));

    // A statement the server refuses says the same on both roads.
    auto refusal = [&](bool bounded) {
        std::optional<TRunLimit> limit;
        if (bounded)
            limit.emplace(0, [] { return false; }, QString(), QString());
        try {
            t.db->execute(QStringLiteral("SELECT * FROM no_such_table_here"));
        } catch (const EDatabaseError& e) {
            return e.result().fullText();
        }
        return QString();
    };
    EXPECT_EQ(refusal(true), refusal(false));
    EXPECT_TRUE(refusal(true).contains(QStringLiteral("42P01"))) << qPrintable(refusal(true));
}

} // namespace
