/*
 * Runs TSqlQuery and TSqlTable against real databases. First, parameter parsing is tested on its
 * own. Then a parameterized suite runs each case on SQLite, and on PostgreSQL when VESK_TEST_PG
 * names a server. Last come cases on SQLite only: bulk reads, time zones and stored text. The
 * suite's SetUp drops and recreates db_towns and db_people with the same three people, so each
 * case starts from known rows whatever an earlier case left behind. Queries read rows with field
 * types taken from the column types, and tables write their changes back by key.
 */
#include "db_test_support.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/text/date_time.h"
#include "platform/text/scoped_time_zone.h"
#include <QSqlQuery>

TEST(SqlQueryParams, ColonsThatAreNoParametersStayText)
{
    // Each case gives an SQL text, that text with its parameters replaced by '?', and the
    // parameter names in the order they occur.
    const struct
    {
        const char* in;
        const char* text;
        QStringList names;
    } cases[] = {
        {"SELECT * FROM t WHERE a = :A AND b = :b2 OR c = :a", "SELECT * FROM t WHERE a = ? AND b = ? OR c = ?",
         {"A", "b2", "a"}},
        {"SELECT ':x', \":y\", x::text FROM t -- :z\n/* :w */ WHERE d = :d",
         "SELECT ':x', \":y\", x::text FROM t -- :z\n/* :w */ WHERE d = ?", {"d"}},
        {"SELECT '10:30' AS t, 'it''s :no' FROM t", "SELECT '10:30' AS t, 'it''s :no' FROM t", {}},
        {"SELECT a:1, x: FROM t", "SELECT a:1, x: FROM t", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const TSqlQuery::ParsedSql p = TSqlQuery::parseParams(QString::fromUtf8(c.in));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text));
        // Names keep their case and repeat as they occur, so A and a are both listed. Colons
        // inside quotes, comments and '::' casts stay text, as do a:1 and a colon before a space.
        EXPECT_EQ(p.names, c.names);
    }
}

class SqlDataSetOn : public testing::TestWithParam<TestServer>
{
protected:
    void SetUp() override
    {
        t = std::make_unique<TestDatabase>(GetParam());
        // With no server the fixture stops here, and each case then skips through VESK_REQUIRE_DB.
        if (!t->db)
            return;
        pg = GetParam() == TestServer::PostgreSQL;
        t->dropTables({QStringLiteral("db_people"), QStringLiteral("db_towns"), QStringLiteral("db_nokey")});
        t->db->execute(QStringLiteral("CREATE TABLE db_towns (id INTEGER PRIMARY KEY, name VARCHAR(30))"));
        t->db->execute(QStringLiteral("INSERT INTO db_towns VALUES (1, 'Тула'), (2, 'Омск')"));
        // The key column is SERIAL on PostgreSQL and AUTOINCREMENT on SQLite, and photo is BYTEA
        // or BLOB. This way the generated key and binary values are tested on both servers.
        t->db->execute(QStringLiteral(
            "CREATE TABLE db_people (id %1, name VARCHAR(40) NOT NULL, town INTEGER, salary NUMERIC(12,2), "
            "active BOOLEAN, born DATE, seen TIMESTAMP, photo %2)")
                           .arg(pg ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT",
                                pg ? "BYTEA" : "BLOB"));
        // The ids come from the generated key. The third person has neither a salary nor a birth
        // date, which the null checks below rely on.
        t->db->execute(QStringLiteral(
            "INSERT INTO db_people (name, town, salary, active, born, seen) VALUES "
            "('Анна', 1, 1200.50, true, '1990-03-04', '2020-01-02 10:20:30.250'), "
            "('Борис', 2, 900, false, '1985-12-31', NULL), "
            "('Вера', 1, NULL, true, NULL, NULL)"));
    }

    std::unique_ptr<TestDatabase> t;
    bool pg = false;
};

TEST_P(SqlDataSetOn, QueryTypesValuesAndParameters)
{
    VESK_REQUIRE_DB(*t);
    TSqlQuery q;
    q.setDatabase(t->db.get());
    q.setSql(QStringLiteral("SELECT id, name, salary, active, born, seen, '12:30' AS lit, "
                            "salary * 2 AS twice FROM db_people WHERE town = :town ORDER BY id"));
    // Only town is a parameter; the colon inside the quoted '12:30' is text.
    EXPECT_EQ(q.paramNames(), QStringList{QStringLiteral("town")});
    // Parameter names match whatever their case, so TOWN sets :town.
    q.setParamValue(QStringLiteral("TOWN"), 1);
    q.open();
    using enum TFieldType;
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->dataType(), ftString);
    // The size comes from the declared VARCHAR(40).
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->size(), 40);
    // NUMERIC(12,2) becomes ftBCD, while the computed column below only has to be some float type.
    EXPECT_EQ(q.fieldByName(QStringLiteral("salary"))->dataType(), ftBCD);
    EXPECT_EQ(q.fieldByName(QStringLiteral("active"))->dataType(), ftBoolean);
    EXPECT_EQ(q.fieldByName(QStringLiteral("born"))->dataType(), ftDate);
    EXPECT_EQ(q.fieldByName(QStringLiteral("seen"))->dataType(), ftDateTime);
    EXPECT_TRUE(isFloatType(q.fieldByName(QStringLiteral("twice"))->dataType()));

    // town = 1 matches the first and third people.
    EXPECT_EQ(q.recordCount(), 2);
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Анна"));
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("salary"))->asFloat(), 1200.5);
    EXPECT_TRUE(q.fieldByName(QStringLiteral("active"))->asBoolean());
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("born"))->asDateTime(), EncodeDate(1990, 3, 4));
    EXPECT_NEAR(q.fieldByName(QStringLiteral("seen"))->asDateTime(),
                EncodeDate(2020, 1, 2) + EncodeTime(10, 20, 30, 250), 1e-9);
    EXPECT_EQ(q.fieldByName(QStringLiteral("lit"))->asString(), QStringLiteral("12:30"));
    // 1200.50 * 2 = 2401.
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("twice"))->asFloat(), 2401.0);
    q.next();
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Вера"));
    EXPECT_TRUE(q.fieldByName(QStringLiteral("salary"))->isNull());
    EXPECT_TRUE(q.fieldByName(QStringLiteral("born"))->isNull());

    // Read-only, whatever is asked.
    EXPECT_FALSE(q.canModify());
    // A query refuses edit() even though the SELECT reads a single table.
    EXPECT_ANY_THROW(q.edit());

    // New parameter value, same text.
    q.close();
    q.setParamValue(QStringLiteral("town"), 2);
    // The text stays the same and only the value changes; the query has to be closed before it can
    // be reopened with it.
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Борис"));
    // Setting a parameter the text does not contain throws EDatabaseError.
    EXPECT_THROW(q.setParamValue(QStringLiteral("nope"), 1), EDatabaseError);

    // A NULL parameter matches nothing, and a date parameter binds as a date.
    q.close();
    q.setSql(QStringLiteral("SELECT name FROM db_people WHERE born = :d"));
    // A QDate binds so that it compares equal to the stored DATE, and only the 1985-12-31 row
    // matches.
    q.setParamValue(QStringLiteral("d"), QDate(1985, 12, 31));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fields()[0]->asString(), QStringLiteral("Борис"));
}

TEST_P(SqlDataSetOn, QueryFiltersCalculatesLooksUpAndRefreshes)
{
    VESK_REQUIRE_DB(*t);
    TSqlQuery towns;
    towns.setDatabase(t->db.get());
    towns.setSql(QStringLiteral("SELECT id, name FROM db_towns"));
    towns.open();

    TSqlQuery q;
    q.setDatabase(t->db.get());
    q.setSql(QStringLiteral("SELECT id, name, town, salary FROM db_people ORDER BY id"));
    // updateFieldDefs reads the four column definitions without opening. The persistent fields can
    // then be created before open, next to the lookup and calculated fields added below.
    q.updateFieldDefs();
    ASSERT_EQ(q.fieldDefs().count(), 4);
    for (const TFieldDef& d : q.fieldDefs())
        q.createField(d.name);
    TField* townName = q.addField(QStringLiteral("TownName"), TFieldType::ftString, 30, TFieldKind::fkLookup);
    // TownName is found by looking up town in towns.id and showing towns.name; towns was opened
    // above.
    townName->setLookupDataSet(&towns);
    townName->setKeyFields(QStringLiteral("town"));
    townName->setLookupKeyFields(QStringLiteral("id"));
    townName->setLookupResultField(QStringLiteral("name"));
    q.addField(QStringLiteral("Label"), TFieldType::ftString, 60, TFieldKind::fkCalculated);
    // The calculation reads TownName, and the first Label already holds a town's name, so the
    // lookup is resolved before this handler runs.
    q.setOnCalcFields([](TDataSet* ds) {
        ds->fieldByName(QStringLiteral("Label"))
            ->setAsString(ds->fieldByName(QStringLiteral("name"))->asString() + QStringLiteral("/")
                          + ds->fieldByName(QStringLiteral("TownName"))->asString());
    });
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("Label"))->asString(), QStringLiteral("Анна/Тула"));

    q.setFilter(QStringLiteral("town = 1 AND salary IS NULL"));
    // Only the third person is in town 1 with no salary, and Label is calculated again for that
    // record.
    q.setFiltered(true);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("Label"))->asString(), QStringLiteral("Вера/Тула"));
    q.setFiltered(false);

    // loCaseInsensitive lets the lowercase name match the stored name.
    EXPECT_TRUE(q.locate(QStringLiteral("name"), QStringLiteral("борис"), loCaseInsensitive));
    EXPECT_EQ(q.fieldByName(QStringLiteral("TownName"))->asString(), QStringLiteral("Омск"));

    q.setIndexFieldNames(QStringLiteral("name"));
    q.last();
    // The rows are now ordered by name, so last() stops on the name that sorts last.
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Вера"));

    // Refresh reads what the server holds now.
    t->db->execute(QStringLiteral("INSERT INTO db_people (name, town) VALUES ('Глеб', 2)"));
    // refresh() runs the SELECT again. The new row gets its lookup and calculated values like the
    // rest.
    q.refresh();
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_TRUE(q.locate(QStringLiteral("name"), QStringLiteral("Глеб")));
    EXPECT_EQ(q.fieldByName(QStringLiteral("Label"))->asString(), QStringLiteral("Глеб/Омск"));

    // Closing the database closes the data sets over it.
    t->db->close();
    // Closing the database above left both the query and the lookup source inactive.
    EXPECT_FALSE(q.active());
    EXPECT_FALSE(towns.active());
}

TEST_P(SqlDataSetOn, TableWritesInsertsUpdatesAndDeletes)
{
    VESK_REQUIRE_DB(*t);
    TSqlTable tbl;
    tbl.setDatabase(t->db.get());
    tbl.setTableName(QStringLiteral("db_people"));
    tbl.open();
    // The generated key column reads as ftAutoInc, and NOT NULL makes name a required field.
    EXPECT_EQ(tbl.fieldByName(QStringLiteral("id"))->dataType(), TFieldType::ftAutoInc);
    EXPECT_TRUE(tbl.fieldByName(QStringLiteral("name"))->required());
    ASSERT_EQ(tbl.recordCount(), 3);

    // The explicit length of 10 keeps the bytes after the embedded zero, so the whole value has to
    // survive the round trip.
    const QByteArray photo("\x00\x01\xff binary", 10);
    tbl.append();
    tbl.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Дина"));
    tbl.fieldByName(QStringLiteral("salary"))->setAsFloat(77.25);
    tbl.fieldByName(QStringLiteral("active"))->setAsBoolean(true);
    tbl.fieldByName(QStringLiteral("seen"))->setAsDateTime(EncodeDate(2021, 7, 8) + EncodeTime(9, 5, 1, 500));
    tbl.fieldByName(QStringLiteral("photo"))->setAsBytes(photo);
    tbl.post();
    const qint64 newId = tbl.fieldByName(QStringLiteral("id"))->asInteger();
    // After post() the id field holds the key the server generated, which is above the three
    // seeded ids.
    EXPECT_GT(newId, 3);   // the generated key came back

    ASSERT_TRUE(tbl.locate(QStringLiteral("name"), QStringLiteral("Борис")));
    tbl.edit();
    tbl.fieldByName(QStringLiteral("salary"))->setAsFloat(950.75);
    // clear() makes born NULL, and the other reader below sees NULL, not an empty date.
    tbl.fieldByName(QStringLiteral("born"))->clear();
    tbl.post();

    ASSERT_TRUE(tbl.locate(QStringLiteral("name"), QStringLiteral("Вера")));
    tbl.deleteRecord();
    // Deleting leaves 3 rows: the 3 seeded plus the 1 appended, less the 1 deleted.
    EXPECT_EQ(tbl.recordCount(), 3);

    // Another reader sees exactly what was posted, typed.
    TSqlTable again;
    again.setDatabase(t->db.get());
    again.setTableName(QStringLiteral("db_people"));
    again.open();
    EXPECT_EQ(again.recordCount(), 3);
    EXPECT_FALSE(again.locate(QStringLiteral("name"), QStringLiteral("Вера")));
    // The new row is found by the generated key read back after post().
    ASSERT_TRUE(again.locate(QStringLiteral("id"), newId));
    EXPECT_EQ(again.fieldByName(QStringLiteral("photo"))->asBytes(), photo);
    EXPECT_DOUBLE_EQ(again.fieldByName(QStringLiteral("salary"))->asFloat(), 77.25);
    EXPECT_NEAR(again.fieldByName(QStringLiteral("seen"))->asDateTime(),
                EncodeDate(2021, 7, 8) + EncodeTime(9, 5, 1, 500), 1e-9);
    EXPECT_TRUE(again.fieldByName(QStringLiteral("active"))->asBoolean());
    ASSERT_TRUE(again.locate(QStringLiteral("name"), QStringLiteral("Борис")));
    EXPECT_DOUBLE_EQ(again.fieldByName(QStringLiteral("salary"))->asFloat(), 950.75);
    EXPECT_TRUE(again.fieldByName(QStringLiteral("born"))->isNull());

    // A row changed behind our back: the update fails and the rows stay.
    t->db->execute(QStringLiteral("DELETE FROM db_people WHERE name = 'Анна'"));
    // The server row is gone, but the table's copy still holds it, so locate succeeds.
    ASSERT_TRUE(tbl.locate(QStringLiteral("name"), QStringLiteral("Анна")));
    tbl.edit();
    tbl.fieldByName(QStringLiteral("salary"))->setAsFloat(1);
    EXPECT_THROW(tbl.post(), EDatabaseError);
    // The update changed no row, so post() throws and the data set stays in edit with its changes.
    EXPECT_EQ(tbl.state(), TDataSetState::dsEdit);
    tbl.cancel();
    // cancel() brings back the value held before the edit.
    EXPECT_DOUBLE_EQ(tbl.fieldByName(QStringLiteral("salary"))->asFloat(), 1200.5);
    // Deleting the vanished row throws as well, and the row stays in the table's copy, which still
    // counts 3.
    EXPECT_THROW(tbl.deleteRecord(), EDatabaseError);
    EXPECT_EQ(tbl.recordCount(), 3);

    // A NOT NULL violation reaches the caller as a database error.
    tbl.append();
    // name is left unset, so the server rejects the row for breaking NOT NULL.
    tbl.fieldByName(QStringLiteral("town"))->setAsInteger(1);
    EXPECT_ANY_THROW(tbl.post());
    tbl.cancel();
}

// A view written by its INSTEAD OF trigger: SQLite counts no row changed,
// yet the record went through and is no conflict; a row gone from under the
// view still is one.
TEST_P(SqlDataSetOn, ARecordWrittenThroughAViewsTriggerIsNoConflict)
{
    VESK_REQUIRE_DB(*t);
    // The view is dropped first because it reads from db_stock, which is dropped next.
    t->db->execute(QStringLiteral("DROP VIEW IF EXISTS db_stock_v"));
    t->dropTables({QStringLiteral("db_stock")});
    t->db->execute(QStringLiteral("CREATE TABLE db_stock (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER)"));
    t->db->execute(QStringLiteral("INSERT INTO db_stock VALUES (1, 'Чай', 5), (2, 'Кофе', 7)"));
    t->db->execute(QStringLiteral("CREATE VIEW db_stock_v AS SELECT id, name, qty FROM db_stock"));
    // PostgreSQL needs a trigger function; SQLite takes the UPDATE body directly in the trigger.
    if (pg) {
        t->db->execute(QStringLiteral(
            "CREATE OR REPLACE FUNCTION db_stock_v_write() RETURNS trigger AS $$ BEGIN "
            "UPDATE db_stock SET name = NEW.name, qty = NEW.qty WHERE id = OLD.id; RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->db->execute(QStringLiteral("CREATE TRIGGER db_stock_v_update INSTEAD OF UPDATE ON db_stock_v "
                                      "FOR EACH ROW EXECUTE FUNCTION db_stock_v_write()"));
    } else {
        t->db->execute(QStringLiteral("CREATE TRIGGER db_stock_v_update INSTEAD OF UPDATE ON db_stock_v BEGIN "
                                      "UPDATE db_stock SET name = NEW.name, qty = NEW.qty WHERE id = OLD.id; END"));
    }
    TSqlTable view;
    view.setDatabase(t->db.get());
    view.setTableName(QStringLiteral("db_stock_v"));
    // setKeyFields names id as the column that picks out the row on the view for the write.
    view.setKeyFields(QStringLiteral("id"));
    view.open();
    ASSERT_TRUE(view.locate(QStringLiteral("id"), 1));
    view.edit();
    view.fieldByName(QStringLiteral("qty"))->setAsInteger(9);
    EXPECT_NO_THROW(view.post());
    EXPECT_EQ(view.state(), TDataSetState::dsBrowse);
    // execute returns the count of changed rows, and 1 shows that the trigger stored qty 9 in
    // db_stock.
    EXPECT_EQ(t->db->execute(QStringLiteral("UPDATE db_stock SET qty = qty WHERE id = 1 AND qty = 9")), 1);

    t->db->execute(QStringLiteral("DELETE FROM db_stock WHERE id = 2"));
    // Row 2 is still in the view's copy although its base row has been deleted.
    ASSERT_TRUE(view.locate(QStringLiteral("id"), 2));
    view.edit();
    view.fieldByName(QStringLiteral("qty"))->setAsInteger(1);
    try {
        view.post();
        ADD_FAILURE() << "a row gone from under the view was written";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Запись изменена или удалена другим пользователем")))
            << e.message().toStdString();
    }
    // The failed post leaves the view in edit, as in the table case above.
    EXPECT_EQ(view.state(), TDataSetState::dsEdit);
    view.cancel();
    view.close();
    // The view is dropped at the end as well as at the start, since SetUp drops only tables.
    t->db->execute(QStringLiteral("DROP VIEW db_stock_v"));
}

TEST_P(SqlDataSetOn, TableWithoutKeyAndCreatedFromDefinitions)
{
    VESK_REQUIRE_DB(*t);
    TSqlTable tbl;
    tbl.setDatabase(t->db.get());
    tbl.setTableName(QStringLiteral("db_nokey"));
    // SetUp dropped db_nokey, so the table starts absent.
    EXPECT_FALSE(tbl.exists());
    tbl.fieldDefs().add(QStringLiteral("code"), TFieldType::ftString, 10);
    tbl.fieldDefs().add(QStringLiteral("qty"), TFieldType::ftInteger);
    // createTable builds the table from the two field definitions added above.
    tbl.createTable();
    EXPECT_TRUE(tbl.exists());
    tbl.open();
    tbl.appendRecord({QStringLiteral("a"), 1});
    tbl.appendRecord({QStringLiteral("b"), 2});
    tbl.appendRecord({QStringLiteral("a"), 3});
    // With no key, a row is found by both fields together. The later result, a1 and a30, shows
    // that the edit left the other 'a' row alone.
    ASSERT_TRUE(tbl.locate(QStringLiteral("code;qty"), QVariantList{QStringLiteral("a"), 3}));
    tbl.edit();
    tbl.fieldByName(QStringLiteral("qty"))->setAsInteger(30);
    tbl.post();
    ASSERT_TRUE(tbl.locate(QStringLiteral("code"), QStringLiteral("b")));
    tbl.deleteRecord();
    tbl.close();
    // Closing and reopening reads the rows back from the server rather than from the table's copy.
    tbl.open();
    tbl.setIndexFieldNames(QStringLiteral("qty"));
    QStringList rows;
    for (tbl.first(); !tbl.eof(); tbl.next())
        rows << tbl.fields()[0]->asString() + tbl.fields()[1]->asString();
    EXPECT_EQ(rows, (QStringList{"a1", "a30"}));
    tbl.emptyTable();
    // emptyTable removes every row but keeps the table, which deleteTable then drops.
    EXPECT_EQ(tbl.recordCount(), 0);
    tbl.deleteTable();
    EXPECT_FALSE(tbl.exists());
}

// PostgreSQL cases skip unless VESK_TEST_PG is set, and serverName names each instance.
INSTANTIATE_TEST_SUITE_P(Servers, SqlDataSetOn, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);

TEST(SqlQuery, ReadsManyRowsAndTextWithColons)
{
    TestDatabase t(TestServer::SQLite);
    t.db->execute(QStringLiteral("CREATE TABLE n (i INTEGER, s TEXT)"));
    // The 5000 inserts run in one transaction and bind their values as parameters.
    t.db->startTransaction();
    for (int i = 0; i < 5000; ++i)
        t.db->execute(QStringLiteral("INSERT INTO n VALUES (?, ?)"), {i, QStringLiteral("v:%1").arg(i)});
    t.db->commit();
    TSqlQuery q;
    q.setDatabase(t.db.get());
    q.setSql(QStringLiteral("SELECT i, s, 'a:b' AS c FROM n WHERE s <> ':x' ORDER BY i"));
    // The colons sit only inside quoted text, so there are no parameters.
    EXPECT_EQ(q.paramCount(), 0);
    q.open();
    // A TEXT column becomes ftMemo.
    EXPECT_EQ(q.fieldByName(QStringLiteral("s"))->dataType(), TFieldType::ftMemo);
    q.last();
    EXPECT_EQ(q.fieldByName(QStringLiteral("i"))->asInteger(), 4999);
    EXPECT_EQ(q.fieldByName(QStringLiteral("c"))->asString(), QStringLiteral("a:b"));
    EXPECT_EQ(q.recordCount(), 5000);
    EXPECT_TRUE(q.locate(QStringLiteral("s"), QStringLiteral("v:2500")));
    // recNo counts from 1, so the row with i = 2500 is record 2501.
    EXPECT_EQ(q.recNo(), 2501);

    // Columns without a declared type take the kind of their values; numbers
    // are floats, so a sum whose first row is whole keeps later fractions.
    q.close();
    q.setSql(QStringLiteral("SELECT count(*) AS n, avg(i) AS a, max(s) AS m FROM n"));
    q.open();
    // count(*) is typed ftFloat, yet asInteger and asString give 5000 with no fraction.
    EXPECT_EQ(q.fieldByName(QStringLiteral("n"))->dataType(), TFieldType::ftFloat);
    EXPECT_EQ(q.fieldByName(QStringLiteral("a"))->dataType(), TFieldType::ftFloat);
    EXPECT_TRUE(isStringType(q.fieldByName(QStringLiteral("m"))->dataType()));
    EXPECT_EQ(q.fieldByName(QStringLiteral("n"))->asInteger(), 5000);
    EXPECT_EQ(q.fieldByName(QStringLiteral("n"))->asString(), QStringLiteral("5000"));
    q.close();
    q.setSql(QStringLiteral("SELECT CASE WHEN i = 0 THEN 1 ELSE 2.5 END AS v FROM n WHERE i < 2 ORDER BY i"));
    q.open();
    q.last();
    // Reading 2.5 rather than 2 shows the column was not typed as whole from its first row.
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("v"))->asFloat(), 2.5);

    // A failing text raises with the server's words and the statement.
    q.close();
    q.setSql(QStringLiteral("SELECT nope FROM n"));
    try {
        q.open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.result().nativeMessage.contains(QLatin1String("nope"))) << e.what();
        // The error keeps the server's own message and the failing SQL text, and the query stays
        // closed.
        EXPECT_EQ(e.result().sql, QStringLiteral("SELECT nope FROM n"));
    }
    EXPECT_FALSE(q.active());

    // Without a database there is nothing to open.
    TSqlQuery none;
    none.setSql(QStringLiteral("SELECT 1"));
    // A query with no database throws EDatabaseError on open.
    EXPECT_THROW(none.open(), EDatabaseError);
}

// Date-times go to SQLite and come back as the wall-clock values they are,
// under a zone with daylight saving and with none, even at a time the zone
// skips (spring forward) or repeats (fall back).
TEST(SqlTable, DateTimesIgnoreTheTimeZone)
{
    using namespace vesk::test;
    TestDatabase t(TestServer::SQLite);
    t.db->execute(QStringLiteral("CREATE TABLE stamps (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP)"));
    const TDateTime gap = EncodeDate(2024, 3, 31) + EncodeTime(2, 30, 0, 0);
    const TDateTime overlap = EncodeDate(2024, 10, 27) + EncodeTime(2, 30, 15, 250);
    // ScopedTimeZone sets each zone for one pass of the loop, and the rows are deleted so each
    // zone starts empty.
    for (const char* tz : kTestZones) {
        ScopedTimeZone zone(tz);
        SCOPED_TRACE(zoneName(tz));
        t.db->execute(QStringLiteral("DELETE FROM stamps"));
        TSqlTable table;
        table.setDatabase(t.db.get());
        table.setTableName(QStringLiteral("stamps"));
        table.open();
        int id = 0;
        for (const TDateTime v : {gap, overlap}) {
            table.append();
            // ids are set by hand so the rows read back in the order they were written.
            table.fieldByName(QStringLiteral("id"))->setAsInteger(++id);
            // The same value goes into a DATE column and a TIMESTAMP column; the DATE keeps only
            // the day.
            table.fieldByName(QStringLiteral("d"))->setAsDateTime(v);
            table.fieldByName(QStringLiteral("ts"))->setAsDateTime(v);
            table.post();
        }
        // A raw QSqlQuery shows the stored text. The milliseconds are written only when they are
        // nonzero.
        QSqlQuery raw(t.db->qtDatabase());
        ASSERT_TRUE(raw.exec(QStringLiteral("SELECT d, ts FROM stamps ORDER BY id")));
        QStringList texts;
        while (raw.next())
            texts << raw.value(0).toString() << raw.value(1).toString();
        EXPECT_EQ(texts, (QStringList{"2024-03-31", "2024-03-31 02:30:00", "2024-10-27", "2024-10-27 02:30:15.250"}));

        // Found again by a QDateTime parameter, and read back as it was.
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql(QStringLiteral("SELECT d, ts FROM stamps WHERE ts = :ts"));
        for (const TDateTime v : {gap, overlap}) {
            q.close();
            // The value passed through dateTimeToQt must equal the stored text, so it finds
            // exactly one row.
            q.setParamValue(QStringLiteral("ts"), dateTimeToQt(v));
            q.open();
            ASSERT_EQ(q.recordCount(), 1);
            EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("ts"))->asDateTime(), v);
            EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("d"))->asDateTime(), DateOf(v));
            // The QDateTime read back keeps the same wall-clock time in every zone.
            EXPECT_EQ(q.fieldByName(QStringLiteral("ts"))->value().toDateTime().time(), dateTimeToTime(v));
        }
    }
}

// Text comes from SQLite as it was stored: non-Latin letters, an empty text
// apart from NULL, a leading byte-order mark, and a text longer than the
// blocks the rows keep their characters in.
TEST(SqlQuery, ReadsTextAsStored)
{
    TestDatabase t(TestServer::SQLite);
    t.db->execute(QStringLiteral("CREATE TABLE texts (id INTEGER PRIMARY KEY, s TEXT)"));
    const QString longText = QString(1500000, QChar(u'ж')) + QStringLiteral("конец");
    // The values are: mixed scripts with an emoji, an empty text, a null, a text led by a
    // byte-order mark, and the long text.
    const QStringList values = {QStringLiteral("Ёлка и 日本 😀"), QString(""), QString(),
                                QString(QChar(0xFEFF)) + QStringLiteral("bom"), longText};
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].startsWith(QChar(0xFEFF)))   // bound UTF-16 would lose its mark on the way in
            t.db->execute(QStringLiteral("INSERT INTO texts VALUES (%1, CAST(X'EFBBBF626F6D' AS TEXT))").arg(i));
        else
            t.db->execute(QStringLiteral("INSERT INTO texts VALUES (?, ?)"),
                          {i, values[i].isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(values[i])});
    }
    TSqlQuery q;
    q.setDatabase(t.db.get());
    q.setSql(QStringLiteral("SELECT s FROM texts ORDER BY id"));
    q.open();
    TField* s = q.fields()[0];
    // next() in the loop step walks the rows in id order, which matches the value indexes.
    for (int i = 0; i < values.size(); ++i, q.next()) {
        SCOPED_TRACE(i);
        // Null and empty must stay apart: only the null value reads back as null.
        EXPECT_EQ(s->isNull(), values[i].isNull());
        EXPECT_EQ(s->asString(), values[i]);
    }
}
