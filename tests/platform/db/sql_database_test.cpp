/*
 * Exercises the database layer end to end: TSqlDatabase takes a connection string, opens or
 * refuses a connection, runs statements and keeps each failure in lastResult. TSqlSession finds
 * databases by alias through a TAliasRegistry, and TSqlTransaction wraps work in a transaction or
 * a savepoint. The plain tests work on SQLite files inside a QTemporaryDir, so nothing outlives
 * the test. The SqlDatabaseOn suite runs once per TestServer value, SQLite and PostgreSQL. Each of
 * its tests builds a TestDatabase, passes it to VESK_REQUIRE_DB, then drops its own tables so
 * leftovers from an earlier run on the same server do not break CREATE TABLE.
 */
#include "db_test_support.h"
#include "platform/db/sql_transaction.h"
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_session.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

// Setting an unsupported provider is only stored (kind stays Unknown); the refusal comes from
// open(), and its message must name the provider and say it is not supported.
TEST(SqlDatabase, ProviderOfOthersFailsOnlyWhenOpening)
{
    TSqlDatabase db;
    db.setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Password=topsecret"));
    EXPECT_EQ(db.kind(), TDbKind::Unknown);   // accepted as data
    try {
        db.open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Microsoft.Jet.OLEDB.4.0"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("не поддерживается"))) << e.what();
    }
    // The refusal is both thrown and kept: the database stays closed and lastResult reports an
    // error.
    EXPECT_FALSE(db.connected());
    EXPECT_TRUE(db.lastResult().isError());
}

// A connection that may not make its file fails on a missing one with a
// message naming it and leaves nothing behind; an existing file opens
// whatever characters its path holds, read-only too.
TEST(SqlDatabase, AConnectionThatMayNotMakeItsFileNamesTheMissingOne)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("нет базы.db"));
    TSqlDatabase db;
    db.setCreateFile(false);
    // The path is left unquoted although it holds a space and non-Latin letters, and
    // setCreateFile(false) forbids making it.
    db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + missing);
    try {
        db.open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        // The message is compared whole, so it must carry the full missing path exactly as given.
        EXPECT_EQ(e.message().toStdString(),
                  QStringLiteral("Не удалось подключиться к базе данных: файл %1 не найден").arg(missing).toStdString());
    }
    // Refusing must not leave an empty file behind as a side effect of the attempt.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(db.connected());

    // A name with spaces, '#', '?', '=' and a percent sequence checks that none of them is
    // reinterpreted on the way to the file system.
    const QString odd = dir.filePath(QStringLiteral("база #1 ?x=1 %20.db"));
    {
        TSqlDatabase maker;   // the program's own new database: made
        maker.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=\"") + odd + QStringLiteral("\""));
        maker.setCreateFile(true);
        maker.open();
        maker.execute(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
        maker.execute(QStringLiteral("INSERT INTO T VALUES (7)"));
        maker.close();
    }
    ASSERT_TRUE(QFileInfo::exists(odd));
    // The same file is opened twice without create permission, once plainly and once with a
    // read-only option after the quoted source; both must see table T.
    for (const char* options : {"", ";Options=QSQLITE_OPEN_READONLY"}) {
        TSqlDatabase reader;
        reader.setCreateFile(false);
        reader.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=\"") + odd + QStringLiteral("\"")
                                   + QString::fromLatin1(options));
        reader.open();
        EXPECT_EQ(reader.tableNames(), QStringList{QStringLiteral("T")}) << options;
    }
    // Only the odd-named database remains: no file appeared for the missing path and none under a
    // mangled copy of the odd name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SqlDatabase, FailureRecordCarriesNativeTextAndStatement)
{
    QTemporaryDir dir;
    TSqlDatabase db;
    db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("e.db"));
    db.setCreateFile(true);
    db.open();
    // A failing statement throws and also fills lastResult with three parts: a fixed message, the
    // driver's own text and the statement itself.
    EXPECT_THROW(db.execute(QStringLiteral("SELECT * FROM missing_table")), EDatabaseError);
    const TDbResult& r = db.lastResult();
    EXPECT_EQ(r.message, QStringLiteral("Ошибка выполнения запроса"));
    EXPECT_TRUE(r.nativeMessage.contains(QLatin1String("missing_table"))) << r.nativeMessage.toStdString();
    EXPECT_EQ(r.sql, QStringLiteral("SELECT * FROM missing_table"));

    TSqlDatabase bad;
    // Port 1 on the loopback address is expected to refuse, and Connect Timeout bounds the wait to
    // two seconds.
    bad.setConnectionString(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;"
                                           "User ID=u;Password=hunter2;Connect Timeout=2"));
    try {
        bad.open();
        FAIL() << "opened a closed port";
    } catch (const EDatabaseError& e) {
        // The password from the connection string must not appear anywhere in the exception text.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("hunter2")));
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось подключиться"))) << e.what();
    }
}

TEST(SqlSession, FindsDatabasesByAliasIgnoringCase)
{
    QTemporaryDir dir;
    TAliasRegistry registry(dir.filePath("aliases.ini"));
    // The alias is registered as Orders, with its type and file path given as KEY=value
    // parameters.
    registry.setParams(QStringLiteral("Orders"), {QStringLiteral("TYPE=SQLITE"),
                                                  QStringLiteral("DATABASE NAME=") + dir.filePath("o.db")});
    TSqlSession session(QStringLiteral("S"), &registry);
    // Lookup ignores case: ORDERS finds the Orders alias, and the database returned is already
    // connected.
    TSqlDatabase* db = session.openDatabase(QStringLiteral("ORDERS"), true);
    ASSERT_TRUE(db && db->connected());
    EXPECT_EQ(session.findDatabase(QStringLiteral("orders")), db);
    // Opening again under another casing returns the same object instead of a second connection.
    EXPECT_EQ(session.openDatabase(QStringLiteral("Orders")), db);

    // A second database of the same name is refused.
    TSqlDatabase other;
    other.setDatabaseName(QStringLiteral("oRdErS"));
    // Attaching a database whose name equals one already in the session, in any case, throws.
    EXPECT_THROW(other.setSession(&session), EDatabaseError);

    try {
        session.openDatabase(QStringLiteral("Nope"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не найден алиас Nope"));
    }
    session.closeDatabase(db);   // created by the session: freed
    EXPECT_EQ(session.findDatabase(QStringLiteral("orders")), nullptr);
}

// Each hook fires once per real change of state: the second open and the second close do nothing
// and add no entry to calls.
TEST(SqlDatabase, HooksRunAroundConnection)
{
    QTemporaryDir dir;
    TSqlDatabase db;
    // No Provider key is given, yet open succeeds on the file path.
    db.setConnectionString(QStringLiteral("Data Source=") + dir.filePath("h.db"));
    db.setCreateFile(true);
    QStringList calls;
    db.setAfterConnect([&](TSqlDatabase& d) {
        calls << "after";
        // The connection is already usable inside the hook, so it can run statements.
        d.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (a INTEGER)"));
    });
    db.setBeforeDisconnect([&](TSqlDatabase&) { calls << "before"; });
    db.open();
    db.open();
    db.close();
    db.close();
    EXPECT_EQ(calls, (QStringList{"after", "before"}));

    // A failing start-up hook leaves the database closed.
    db.setAfterConnect([](TSqlDatabase& d) { d.execute(QStringLiteral("bogus")); });
    // The hook's failing statement makes open() throw instead of leaving a half-opened connection.
    EXPECT_THROW(db.open(), EDatabaseError);
    EXPECT_FALSE(db.connected());
}

class SqlDatabaseOn : public testing::TestWithParam<TestServer>
{
};

TEST_P(SqlDatabaseOn, TransactionsCommitAndRollBack)
{
    TestDatabase t(GetParam());
    VESK_REQUIRE_DB(t);
    t.dropTables({QStringLiteral("db_tx")});
    t.db->execute(QStringLiteral("CREATE TABLE db_tx (a INTEGER)"));
    t.db->startTransaction();
    t.db->execute(QStringLiteral("INSERT INTO db_tx VALUES (1)"));
    // The rollback discards the insert of 1, so only 2 should remain at the end.
    t.db->rollback();
    t.db->startTransaction();
    // A second start while one is active throws rather than nesting.
    EXPECT_THROW(t.db->startTransaction(), EDatabaseError);
    t.db->execute(QStringLiteral("INSERT INTO db_tx VALUES (2)"));
    t.db->commit();
    // With nothing left open, a second commit throws.
    EXPECT_THROW(t.db->commit(), EDatabaseError);
    // The check reads through the raw QSqlDatabase, independent of TSqlDatabase's own query path.
    QSqlQuery q(t.db->qtDatabase());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT a FROM db_tx")));
    QList<int> seen;
    while (q.next())
        seen << q.value(0).toInt();
    EXPECT_EQ(seen, QList<int>{2});
}

// Work that takes effect whole or not at all: a transaction of its own, or
// inside one the connection already holds (a BEGIN of the document's own) a
// savepoint, so it neither commits nor undoes what is not its own.
TEST_P(SqlDatabaseOn, AWorkTransactionIsItsOwnOrASavepointOfTheOpenOne)
{
    TestDatabase t(GetParam());
    VESK_REQUIRE_DB(t);
    t.dropTables({QStringLiteral("db_work")});
    t.db->execute(QStringLiteral("CREATE TABLE db_work (a INTEGER)"));
    const auto seen = [&t] {
        QSqlQuery q(t.db->qtDatabase());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT a FROM db_work ORDER BY a")));
        QList<int> values;
        while (q.next())
            values << q.value(0).toInt();
        return values;
    };
    {
        // Leaving this scope without commit() undoes the insert of 1.
        TSqlTransaction work(*t.db);
        t.db->execute(QStringLiteral("INSERT INTO db_work VALUES (1)"));
    }
    {
        TSqlTransaction work(*t.db);
        t.db->execute(QStringLiteral("INSERT INTO db_work VALUES (2)"));
        work.commit();
    }
    EXPECT_EQ(seen(), QList<int>{2});
    // Once its own transaction has ended, the connection reports no open server transaction.
    EXPECT_FALSE(t.db->serverInTransaction());

    // BEGIN is sent as plain SQL, so the transaction is not one TSqlTransaction started; the
    // objects below must nest inside it as savepoints.
    t.db->execute(QStringLiteral("BEGIN"));
    t.db->execute(QStringLiteral("INSERT INTO db_work VALUES (10)"));
    {
        TSqlTransaction work(*t.db);
        t.db->execute(QStringLiteral("INSERT INTO db_work VALUES (20)"));
    }
    // Only the savepoint was undone: 20 is gone, while 10, written outside it, stays.
    EXPECT_EQ(seen(), (QList<int>{2, 10}));
    {
        TSqlTransaction work(*t.db);
        t.db->execute(QStringLiteral("INSERT INTO db_work VALUES (30)"));
        // This commit only releases the savepoint; the outer transaction stays open, as the next
        // check shows.
        work.commit();
    }
    EXPECT_TRUE(t.db->serverInTransaction());
    t.db->execute(QStringLiteral("ROLLBACK"));
    // The outer ROLLBACK removes 10 and 30 together, leaving only the 2 committed earlier.
    EXPECT_EQ(seen(), QList<int>{2});
}

TEST_P(SqlDatabaseOn, ListsTablesAndDeclaredColumnTypes)
{
    TestDatabase t(GetParam());
    VESK_REQUIRE_DB(t);
    t.dropTables({QStringLiteral("db_cols")});
    t.db->execute(QStringLiteral(
        "CREATE TABLE db_cols (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, code CHAR(3), "
        "price NUMERIC(12,2), qty SMALLINT, big BIGINT, ok BOOLEAN, born DATE, at TIME, stamp TIMESTAMP, "
        "note TEXT, data %1, ratio REAL)")
                         .arg(GetParam() == TestServer::SQLite ? "BLOB" : "BYTEA"));
    EXPECT_TRUE(t.db->tableNames().contains(QStringLiteral("db_cols")));
    // The upper-case name must be found on PostgreSQL; on SQLite either outcome is accepted.
    EXPECT_TRUE(t.db->tableExists(QStringLiteral("DB_COLS")) || GetParam() == TestServer::SQLite);

    const QList<TColumnInfo> cols = t.db->columns(QStringLiteral("db_cols"));
    ASSERT_EQ(cols.size(), 13);
    using enum TFieldType;
    // Rows give dataType, size and precision in column order; NUMERIC(12,2) is expected as ftBCD
    // with size 2 and precision 12.
    const struct
    {
        TFieldType type;
        int size;
        int precision;
    } expected[] = {{ftAutoInc, 0, 0}, {ftString, 40, 0}, {ftFixedChar, 3, 0}, {ftBCD, 2, 12},
                    {ftSmallint, 0, 0}, {ftLargeint, 0, 0}, {ftBoolean, 0, 0}, {ftDate, 0, 0},
                    {ftTime, 0, 0}, {ftDateTime, 0, 0}, {ftMemo, 0, 0}, {ftBlob, 0, 0}, {ftFloat, 0, 0}};
    for (int i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(cols[i].name.toStdString() + " " + cols[i].declaredType.toStdString());
        // The autoIncrement flag from the column info is what lets INTEGER PRIMARY KEY map to
        // ftAutoInc on SQLite.
        const TFieldDef d = fieldDefFromDeclaredType(cols[i].name, cols[i].declaredType, cols[i].autoIncrement);
        // SQLite numbers an INTEGER PRIMARY KEY itself; PostgreSQL only a serial.
        const TFieldType want = i == 0 && GetParam() == TestServer::PostgreSQL ? ftInteger : expected[i].type;
        EXPECT_EQ(d.dataType, want);
        EXPECT_EQ(d.size, expected[i].size);
        EXPECT_EQ(d.precision, expected[i].precision);
    }
    EXPECT_TRUE(cols[0].primaryKey);
    EXPECT_TRUE(cols[1].notNull);
    // Asking for the columns of a table that does not exist throws instead of returning an empty
    // list.
    EXPECT_THROW(t.db->columns(QStringLiteral("db_no_such")), EDatabaseError);
}

TEST_P(SqlDatabaseOn, CreatesTablesFromFieldDefinitions)
{
    TestDatabase t(GetParam());
    VESK_REQUIRE_DB(t);
    t.dropTables({QStringLiteral("db_made")});
    using enum TFieldType;
    TFieldDefs defs;
    defs.add(QStringLiteral("ID"), ftAutoInc);
    // Size 30 and the true flag; the notNull check below shows the flag makes the column NOT NULL.
    defs.add(QStringLiteral("Name"), ftString, 30, true);
    const TFieldType kinds[] = {ftSmallint, ftInteger, ftLargeint, ftBoolean, ftFloat, ftCurrency,
                                ftDate, ftTime, ftDateTime, ftMemo, ftBlob, ftGraphic, ftGuid, ftFixedChar};
    int n = 0;
    for (TFieldType k : kinds)
        defs.add(QStringLiteral("F%1").arg(++n), k, k == ftFixedChar ? 4 : 0);
    // add returns the stored definition, so precision is set in place on it.
    defs.add(QStringLiteral("Amount"), ftBCD, 3).precision = 15;
    t.db->createTable(QStringLiteral("db_made"), defs);

    const QList<TColumnInfo> cols = t.db->columns(QStringLiteral("db_made"));
    // Equal counts show createTable adds no columns beyond the definitions.
    ASSERT_EQ(cols.size(), defs.count());
    for (int i = 0; i < cols.size(); ++i) {
        const TFieldDef back = fieldDefFromDeclaredType(cols[i].name, cols[i].declaredType, cols[i].autoIncrement);
        SCOPED_TRACE(cols[i].declaredType.toStdString());
        // Names are compared in lower case, since the server may report them in another case.
        EXPECT_EQ(back.name.toLower(), defs[i].name.toLower());
        // PostgreSQL keeps pictures as plain bytea.
        const bool pgPicture = GetParam() == TestServer::PostgreSQL && defs[i].dataType == ftGraphic;
        EXPECT_EQ(back.dataType, pgPicture ? ftBlob : defs[i].dataType);
        // Size is compared only for character types; other types come back with the size the
        // server reports.
        if (defs[i].dataType == ftString || defs[i].dataType == ftFixedChar) {
            EXPECT_EQ(back.size, defs[i].size);
        }
    }
    EXPECT_TRUE(cols[1].notNull);

    TFieldDefs bad;
    bad.add(QStringLiteral("X"), ftADT);
    // ftADT has no column type to map to, so createTable throws.
    EXPECT_THROW(t.db->createTable(QStringLiteral("db_bad"), bad), EDatabaseError);
}

// Each test of the suite runs once per server, and serverName gives each instance its readable
// name.
INSTANTIATE_TEST_SUITE_P(Servers, SqlDatabaseOn, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);
