// What statements wrote: the tables a statement's text names (servers that
// cannot tell), the tables SQLite says changed, and one key per database
// however it is reached.
#include "db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_write_watch.h"

#include <QDir>
#include <QStringList>

namespace {

// "any", or the names sorted and joined by ",".
std::string shown(const TStatementTables& tables)
{
    // When the statement could touch any table, the names set is not consulted at all, so a case
    // expecting "any" passes whatever names holds.
    if (tables.any)
        return "any";
    // Sorting a copy makes the result independent of the set's order, so "truncate table A,
    // public.B" compares as "A,B". An empty set gives "", which the cases use for statements that
    // write nothing.
    QStringList names(tables.names.cbegin(), tables.names.cend());
    names.sort();
    return names.join(',').toStdString();
}

struct TextCase
{
    const char* sql;
    // Empty means no table, "any" means the text cannot be trusted to name them, otherwise the
    // sorted names joined by commas.
    const char* tables;
};

} // namespace

// The cases fix the rules: names come back upper-cased (orders gives ORDERS, Заказы gives ЗАКАЗЫ)
// with schema prefixes and quotes, brackets or backquotes removed, and leading comments are
// skipped. A ';' inside a string literal does not end the statement. Transaction and session
// statements write nothing. Function calls, WITH-prefixed writes, CALL, DROP, and INSERT or DELETE
// without INTO or FROM all give "any".
TEST(StatementTables, WrittenAreTheTablesTheStatementNamesOrAnyWhenUnsure)
{
    const TextCase cases[] = {
        {"insert into ORDERS (ID) values (1)", "ORDERS"},
        {"INSERT OR REPLACE INTO \"Заказы\" VALUES (1)", "ЗАКАЗЫ"},
        {"  -- new order\n insert into main.orders select * from OLD_ORDERS", "ORDERS"},
        {"update [Order Lines] set QTY = 2 where ID = 1", "ORDER LINES"},
        {"UPDATE ONLY public.\"Clients\" SET NAME = 'a;b'", "CLIENTS"},
        {"delete from /* all */ ROOMS where STATUS = 'x'", "ROOMS"},
        {"replace into `T1` values (1)", "T1"},
        {"merge into STOCK using X on (1 = 1) when matched then delete", "STOCK"},
        {"truncate table A, public.B", "A,B"},
        {"begin", ""},
        {"COMMIT", ""},
        {"set search_path to other", ""},
        {"", ""},
        {"select refill_stock()", "any"},
        {"with x as (select 1) insert into T select * from x", "any"},
        {"call archive_orders(2024)", "any"},
        {"drop table ORDERS", "any"},
        {"insert T values (1)", "any"},
        {"delete T where ID = 1", "any"},
    };
    // Streaming the SQL after a failed expectation names the case that failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(shown(TablesWrittenBy(QString::fromUtf8(c.sql))), c.tables) << c.sql;
}

TEST(StatementTables, ReadAreTheTablesOfEveryFromAndJoin)
{
    const TextCase cases[] = {
        {"select * from ORDERS", "ORDERS"},
        {"select o.ID, c.NAME from ORDERS o join CLIENTS c on c.ID = o.CLIENT_ID", "CLIENTS,ORDERS"},
        {"select * from A, main.B as bb, \"C c\" where A.X in (1, 2)", "A,B,C C"},
        {"select * from A left outer join B on A.ID = B.ID, C", "A,B,C"},
        {"select (select max(ID) from LINES), NAME from GOODS order by NAME, ID", "GOODS,LINES"},
        {"select * from (select ID from T1 union all select ID from T2) x", "T1,T2"},
        {"select extract(year from SOLD), substring(NAME from 2) from SALES", "SALES"},
        {"select * from T where A is distinct from B", "T"},
        {"with recent as (select * from ORDERS where D > 1), b(x) as (select 1) select * from recent, b",
         "ORDERS"},
        {"select * from T where NAME = 'from X' -- from Y", "T"},
        {"select * from generate_series(1, 10)", "any"},
        {"select 1", "any"},
        {"pragma table_info(T)", "any"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(shown(TablesReadBy(QString::fromUtf8(c.sql))), c.tables) << c.sql;
}

// The writes a watch on an SQLite connection reports: the tables whose rows
// changed, however they changed (a trigger, a DELETE without WHERE, a table
// without row ids), and nothing for statements that changed no row.
TEST(SqlWriteWatch, SqliteTellsTheTablesWhoseRowsChanged)
{
    QTemporaryDir dir;
    TSqlDatabase db;
    db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("w.db"));
    db.setCreateFile(true);
    db.open();
    // ORDERS starts with IDs 1 and 2. Its trigger writes AUDIT on delete, CODES has no row ids,
    // and IDLE stays empty, so updating IDLE changes no row.
    for (const char* sql : {"CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, QTY INTEGER)",
                            "CREATE TABLE AUDIT (ID INTEGER PRIMARY KEY, NOTE TEXT)",
                            "CREATE TABLE CODES (CODE TEXT PRIMARY KEY, NAME TEXT) WITHOUT ROWID",
                            "CREATE TABLE IDLE (ID INTEGER)",
                            "CREATE TRIGGER ORDERS_AUDIT AFTER DELETE ON ORDERS BEGIN "
                            "INSERT INTO AUDIT (NOTE) VALUES ('deleted'); END",
                            "INSERT INTO ORDERS (QTY) VALUES (1)", "INSERT INTO ORDERS (QTY) VALUES (2)"})
        db.execute(QString::fromLatin1(sql));
    // Every write is looked up under this one key for the file.
    const QString key = TSqlWrites::keyOf(db);

    // Updating ID 99 or selecting changes no row, so nothing is expected. Deleting ID 2 also
    // reports AUDIT through the trigger. A DELETE without WHERE on AUDIT is still reported.
    const TextCase cases[] = {
        {"update ORDERS set QTY = QTY + 1 where ID = 1", "ORDERS"},
        {"update ORDERS set QTY = 0 where ID = 99", ""},
        {"select count(*) from ORDERS", ""},
        {"delete from ORDERS where ID = 2", "AUDIT,ORDERS"},
        {"insert into CODES values ('A', 'a')", "CODES"},
        {"delete from AUDIT", "AUDIT"},
        {"update IDLE set ID = 1", ""},
    };
    for (const TextCase& c : cases) {
        // The inner block ends the watch before the log is read.
        TSqlWriteLog log;
        {
            TSqlWriteWatch watch(db);
            // The text is handed over before the statement runs and `execute`'s result after it,
            // so each pair brackets exactly one statement.
            watch.AboutToRun(QString::fromUtf8(c.sql));
            watch.Ran(db.execute(QString::fromUtf8(c.sql)));
        }
        EXPECT_EQ(shown(log.writes().writtenIn(key)), c.tables) << c.sql;
        // `!*c.tables` is true only for "", so a statement that changed nothing must leave the log
        // empty under every key, not only under this one.
        EXPECT_EQ(log.writes().isEmpty(), !*c.tables) << c.sql;
    }

    // A statement through a query of its own, failing half-way: what it
    // wrote before the failure counts.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX QTY_ONCE ON ORDERS (QTY)"));
    // ORDERS now holds only ID 1 with QTY 2, so the first two values insert and the repeated 10
    // breaks the index on the third row. No AboutToRun or Ran is called here: the watch must see a
    // query's own execSql.
    TSqlWriteLog log;
    {
        TSqlWriteWatch watch(db);
        TSqlQuery query;
        query.setDatabase(&db);
        query.setSql(QStringLiteral("insert into ORDERS (QTY) values (10), (11), (10)"));
        EXPECT_THROW(query.execSql(), EDatabaseError);
    }
    EXPECT_EQ(shown(log.writes().writtenIn(key)), "ORDERS");
}

// Every connection to one file has one key; another file, or a database in
// memory, another.
TEST(SqlWriteWatch, ConnectionsToOneFileShareTheirKey)
{
    QTemporaryDir dir;
    const auto connection = [&](const QString& source) {
        auto db = std::make_unique<TSqlDatabase>();
        db->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + source);
        db->setCreateFile(true);
        return db;
    };
    // "sub" must exist for "sub/../a.db" to resolve to a.db.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const auto a = connection(dir.filePath("a.db"));
    a->open();
    const auto again = connection(dir.filePath("sub/../a.db"));
    const auto other = connection(dir.filePath("b.db"));
    const auto memory1 = connection(QStringLiteral(":memory:"));
    const auto memory2 = connection(QStringLiteral(":memory:"));
    // Comparing as std::string makes a mismatch print both keys. Only `a` is open, so a key does
    // not need an open connection.
    EXPECT_EQ(TSqlWrites::keyOf(*a).toStdString(), TSqlWrites::keyOf(*again).toStdString());
    EXPECT_NE(TSqlWrites::keyOf(*a), TSqlWrites::keyOf(*other));
    // Each ":memory:" connection is its own database, so even identical sources get different
    // keys.
    EXPECT_NE(TSqlWrites::keyOf(*memory1), TSqlWrites::keyOf(*memory2));

    // A write through one connection is a write for the other's readers.
    a->execute(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    TSqlWriteLog log;
    {
        TSqlWriteWatch watch(*a);
        a->execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    }
    // A reader naming only T is touched by the insert under the key of the second connection to
    // a.db, but not under b.db's key.
    TStatementTables readsT;
    readsT.names.insert(QStringLiteral("T"));
    EXPECT_TRUE(log.writes().touches(TSqlWrites::keyOf(*again), readsT));
    EXPECT_FALSE(log.writes().touches(TSqlWrites::keyOf(*other), readsT));
}

class SqlWriteWatchOn : public testing::TestWithParam<TestServer>
{
};

// What the statements of a script run wrote, on each server: the table a
// statement names when it changed rows, nothing when it changed none, any
// table for a statement the watch cannot read.
TEST_P(SqlWriteWatchOn, StatementsThatChangedRowsCount)
{
    TestDatabase t(GetParam());
    VESK_REQUIRE_DB(t);
    // Leftovers from an interrupted run are dropped first so the CREATE statements succeed.
    t.dropTables({QStringLiteral("WATCH_ORDERS"), QStringLiteral("WATCH_CLIENTS")});
    t.db->execute(QStringLiteral("CREATE TABLE WATCH_ORDERS (ID INTEGER PRIMARY KEY, QTY INTEGER)"));
    t.db->execute(QStringLiteral("CREATE TABLE WATCH_CLIENTS (ID INTEGER PRIMARY KEY)"));
    const QString key = TSqlWrites::keyOf(*t.db);
    // All statements share one watch, and Finish runs before the log is read.
    const auto run = [&](const QStringList& statements) {
        TSqlWriteLog log;
        TSqlWriteWatch watch(*t.db);
        for (const QString& sql : statements) {
            watch.AboutToRun(sql);
            watch.Ran(t.db->execute(sql));
        }
        watch.Finish();
        return shown(log.writes().writtenIn(key));
    };
    // WATCH_CLIENTS is empty, so its update changes no row and only WATCH_ORDERS is reported.
    EXPECT_EQ(run({QStringLiteral("insert into WATCH_ORDERS values (1, 5)"),
                   QStringLiteral("update WATCH_CLIENTS set ID = 2 where ID = 1")}),
              "WATCH_ORDERS");
    EXPECT_EQ(run({QStringLiteral("delete from WATCH_ORDERS where ID = 7")}), "");
    // Only PostgreSQL is expected to answer "any" for a plain select.
    if (GetParam() == TestServer::PostgreSQL) {
        EXPECT_EQ(run({QStringLiteral("select count(*) from WATCH_ORDERS")}), "any");
    }
    t.dropTables({QStringLiteral("WATCH_ORDERS"), QStringLiteral("WATCH_CLIENTS")});
}

// Every TEST_P runs once on SQLite and once on PostgreSQL, with instances named by `serverName`.
INSTANTIATE_TEST_SUITE_P(Servers, SqlWriteWatchOn, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);
