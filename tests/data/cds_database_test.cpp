/*
 * Unit tests for the in-memory session, database and table layer and for the INI-backed client
 * dataset. A TQnCDSSession keeps named databases and is registered by name in CDSSessions(); each
 * TQnCDSDatabase keeps named TMemTables, built here by makeTable. The tests pin the naming rules,
 * case handling and exact error texts, deletion after a confirmation answered through
 * ScriptedUiService, and a TQnCDSTable that attaches by session, database and table name to a
 * table it shares. They also cover table copies through an IQnCDSConnectionSource over SQLite, and
 * the save and load of TQnIniClientDataSet records to sections of a TQnIniFile.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>
#include "data/cds_session.h"
#include "data/cds_table.h"
#include "data/ini_client_dataset.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_table.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

TMemTable* makeTable(TQnCDSDatabase* db, const QString& name)
{
    // AddTable both creates the table and registers it under name, so FindTable, IndexOfTable and
    // GetTableNames see it before any field is defined.
    TMemTable* t = db->AddTable(name);
    t->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    t->fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    // createDataSet turns the two definitions into an empty data set that appendRecord can fill at
    // once; the returned pointer is the one AddTable gave.
    t->createDataSet();
    return t;
}

// A connection list stand-in over one SQLite database.
class SqliteSource : public QObject, public IQnCDSConnectionSource
{
public:
    // m_db is kept as a bare pointer, so the SQLite database must outlive the source; the tests
    // declare it first for that reason.
    SqliteSource(QString type, TSqlDatabase* db) : m_type(std::move(type)), m_db(db) {}
    QString currentConnectionType() const override { return m_type; }
    // The alias argument is ignored. Each call returns a new TSqlTable bound to m_db under
    // tableName, and it is not opened here.
    std::unique_ptr<TDataSet> openConnectionTable(const QString&, const QString& tableName) override
    {
        auto table = std::make_unique<TSqlTable>();
        table->setDatabase(m_db);
        table->setTableName(tableName);
        return table;
    }

private:
    QString m_type;
    TSqlDatabase* m_db;
};

} // namespace

TEST(CDSSession, NamesAndCounters)
{
    TQnCDSSession session;
    session.SetSessionName(QStringLiteral("S1"));
    // Session lookup is by exact name: "S1" finds the session and "s1" does not.
    EXPECT_EQ(CDSSessions().FindSession(QStringLiteral("S1")), &session);
    EXPECT_EQ(CDSSessions().FindSession(QStringLiteral("s1")), nullptr);
    EXPECT_EQ(DefaultCDSSession()->SessionName(), QStringLiteral("DefaultSession"));

    TQnCDSDatabase* a = session.AddDatabase(QStringLiteral("Main"));
    session.AddDatabase(QStringLiteral("main"));   // database names keep letter case
    // After two AddDatabase calls the counter reads 3.
    EXPECT_EQ(session.DatabaseCounter(), 3);
    try {
        // An exact repeat of an existing name throws EQnError; the message says "Таблица", not
        // database.
        session.AddDatabase(QStringLiteral("Main"));
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Таблица с именем Main уже существует"));
    }
    // A name that climbs out of a folder with ".." and a separator is refused, since a database
    // name also names its storage folder.
    EXPECT_THROW(session.AddDatabase(QStringLiteral("../evil")), EQnError);
    // Renaming runs the same duplicate test as adding: "main" is held by the second database.
    EXPECT_THROW(a->SetDatabaseName(QStringLiteral("main")), EQnError);
    delete a;   // freed elsewhere: the session forgets it
    // Only "main" remains after the delete, so a database freed by its own destructor leaves the
    // session's list.
    EXPECT_EQ(session.GetDatabaseCount(), 1);
    EXPECT_FALSE(session.DatabaseExists(QStringLiteral("Main")));

    QObject notAList;
    // A plain QObject that implements neither list interface is refused by both setters rather
    // than stored.
    EXPECT_THROW(session.SetConnectionList(&notAList), EQnError);
    EXPECT_THROW(session.SetMetaSourceList(&notAList), EQnError);
}

TEST(CDSDatabase, TableNamesFollowTheTables)
{
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("db"));
    TMemTable* orders = makeTable(db, QStringLiteral("Orders"));
    TMemTable* items = makeTable(db, QStringLiteral("Items"));
    makeTable(db, QStringLiteral("Clients"));
    // Unlike database names, table lookup ignores letter case: "ORDERS" finds "Orders" and "items"
    // finds "Items" at index 1.
    EXPECT_EQ(db->FindTable(QStringLiteral("ORDERS")), orders);
    EXPECT_EQ(db->IndexOfTable(QStringLiteral("items")), 1);

    db->RenameTable(orders, QStringLiteral("ORDERS"));   // same table: allowed
    EXPECT_EQ(db->GetTableName(0), QStringLiteral("ORDERS"));
    try {
        // "items" clashes with "Items" because the duplicate test for tables ignores case, while
        // renaming a table to its own name in another case is allowed.
        db->RenameTable(orders, QStringLiteral("items"));
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Таблица с именем items уже сущетсвует"));
    }
    TMemTable stranger;
    // A table that was never added to this database cannot be renamed through it.
    EXPECT_THROW(db->RenameTable(&stranger, QStringLiteral("x")), EQnError);
    // Table names with a path separator are refused, since table names become file names in
    // storage.
    EXPECT_THROW(db->RenameTable(orders, QStringLiteral("a/b")), EQnError);

    delete items;   // freed directly: the names stay paired
    QStringList names;
    db->GetTableNames(&names);
    EXPECT_EQ(names, (QStringList{"ORDERS", "Clients"}));
    EXPECT_EQ(db->GetNameOfTable(orders), QStringLiteral("ORDERS"));
    // ExchangeTables swaps the tables and their names together, so GetTableName(0) and GetTable(1)
    // stay paired afterwards.
    db->ExchangeTables(0, 1);
    EXPECT_EQ(db->GetTableName(0), QStringLiteral("Clients"));
    EXPECT_EQ(db->GetTable(1), orders);
    EXPECT_EQ(db->TableCounter(), 4);   // counters never go down

    try {
        // A missing name makes FindTable throw; it does not return null.
        db->FindTable(QStringLiteral("none"));
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Таблица с именем none не найдена"));
    }
    // Index 5 with two tables left is out of range and raises EListError, not EQnError.
    EXPECT_THROW(db->GetTable(5), EListError);

    // SetFileFormatStr("txt") leaves FileFormat at cffXML, while the static StrToFileFormat maps
    // "txt" to cffTXT; the test pins both results as they stand.
    db->SetFileFormatStr(QStringLiteral("txt"));
    EXPECT_EQ(db->FileFormat(), cffXML);
    EXPECT_EQ(TQnCDSDatabase::StrToFileFormat(QStringLiteral("txt")), cffTXT);
}

// All or nothing: one closed table, wherever it stands, keeps every row.
TEST(CDSDatabase, EmptyAllTablesRefusesAClosedTable)
{
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("db"));
    TMemTable* a = makeTable(db, QStringLiteral("a"));
    TMemTable* closed = makeTable(db, QStringLiteral("closed"));
    TMemTable* c = makeTable(db, QStringLiteral("c"));
    a->appendRecord({1, QStringLiteral("x")});
    c->appendRecord({2, QStringLiteral("y")});
    // The closed table sits between two filled ones, so a pass that emptied tables in order would
    // already have cleared "a".
    closed->close();
    try {
        db->EmptyAllTables();
        ADD_FAILURE() << "a closed table was skipped";
    } catch (const EDataSetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Невозможно выполнить операцию на закрытом наборе данных")))
            << e.message().toStdString();
    }
    // Both neighbours keep their row, which shows every table is checked before any is emptied.
    EXPECT_EQ(a->recordCount(), 1);
    EXPECT_EQ(c->recordCount(), 1);

    closed->open();
    // With every table open the same call empties them all.
    db->EmptyAllTables();
    EXPECT_EQ(a->recordCount(), 0);
    EXPECT_EQ(c->recordCount(), 0);
}

TEST(CDSDatabase, DeleteAsksFirst)
{
    ScriptedUiService ui;
    // UiServiceScope makes the scripted service answer the confirmation dialogs for as long as the
    // scope lives; each answer call sets the reply to the next question.
    UiServiceScope scope(ui);
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("db"));
    TMemTable* t = makeTable(db, QStringLiteral("T"));
    ui.answer(mrNo);
    // A "No" answer makes DeleteTable return false and keep the table.
    EXPECT_FALSE(db->DeleteTable(t));
    ui.answer(mrYes);
    EXPECT_TRUE(db->DeleteTable(t));
    EXPECT_EQ(db->GetTableCount(), 0);
    // Both DeleteTable calls showed a dialog, and the last one carries the table's name in its
    // text.
    ASSERT_GE(ui.shown().size(), 2);
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("Удаление таблицы"));
    EXPECT_EQ(ui.shown().last().text, QStringLiteral("Вы действительно хотите удалить таблицу T?"));
    ui.answer(mrYes);
    // Deleting a database asks too; with "Yes" it is removed and the session holds none.
    EXPECT_TRUE(session.DeleteDatabase(db));
    EXPECT_EQ(session.GetDatabaseCount(), 0);
}

TEST(CDSTable, CloneSharesTheTable)
{
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("db"));
    TMemTable* shared = makeTable(db, QStringLiteral("T"));
    int sharedAfterPost = 0;
    shared->setAfterPost([&](TDataSet*) { ++sharedAfterPost; });

    TQnCDSTable clone;
    clone.SetSession(&session);
    clone.SetDatabaseName(QStringLiteral("db"));
    // The lowercase "t" attaches to "T", since table lookup ignores case.
    clone.SetTableName(QStringLiteral("t"));
    clone.AttachToTable();
    // Attaching does not open the clone; open is a separate step.
    EXPECT_FALSE(clone.active());
    clone.open();
    EXPECT_TRUE(clone.filtered());
    // On an empty table the maximum is either a null or an invalid variant; the test accepts both.
    EXPECT_TRUE(clone.GetMaxValue(QStringLiteral("ID")).isNull() || !clone.GetMaxValue(QStringLiteral("ID")).isValid());

    clone.appendRecord({7, QStringLiteral("seven")});
    shared->appendRecord({3, QStringLiteral("three")});
    // Rows appended through either object land in one store, and the shared table's AfterPost
    // fires for both, giving 2.
    EXPECT_EQ(sharedAfterPost, 2);
    EXPECT_EQ(clone.recordCount(), 2);
    EXPECT_EQ(shared->recordCount(), 2);
    EXPECT_EQ(clone.GetMaxValue(QStringLiteral("ID")).toInt(), 7);

    clone.SetFilterText(QStringLiteral("ID > 5"));
    // The filter narrows only the clone's view: 7 passes "ID > 5" and 3 does not, so the clone
    // shows 1 row while the shared table still holds 2.
    EXPECT_EQ(clone.recordCount(), 1);

    clone.SetDatabaseName(QStringLiteral("nope"));
    try {
        // Attaching to a database name the session lacks throws with the name in the message.
        clone.AttachToTable();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("База данных с именем nope не найдена"));
    }
    clone.SetDatabaseName(QStringLiteral("db"));
    clone.AttachToTable();
    // Clear destroys the session's databases, and the clone drops its pointer rather than keeping
    // a dangling one.
    session.Clear();   // the database dies: the clone forgets it
    EXPECT_EQ(clone.Database(), nullptr);
}

TEST(CDSSession, CopyTablesFromSqlite)
{
    QTemporaryDir dir;
    TSqlDatabase sqlite;
    // setCreateFile lets open make src.db in the temporary folder; the goods table then gets one
    // row.
    sqlite.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1/src.db").arg(dir.path()));
    sqlite.setCreateFile(true);
    sqlite.open();
    sqlite.execute(QStringLiteral("CREATE TABLE goods (id INTEGER NOT NULL, name VARCHAR(30), price DOUBLE)"));
    sqlite.execute(QStringLiteral("INSERT INTO goods VALUES (1, 'a', 2.5)"));

    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("db"));
    SqliteSource tavrel(QStringLiteral("TAVREL"), &sqlite);
    session.SetConnectionList(&tavrel);
    // With the connection type "TAVREL" the copy adds no table at all.
    session.CopyTablesFromConnection(QStringLiteral("alias"), db, {QStringLiteral("goods")});
    EXPECT_EQ(db->GetTableCount(), 0);

    SqliteSource ado(QStringLiteral("ADO"), &sqlite);
    session.SetConnectionList(&ado);
    session.CopyTablesFromConnection(QStringLiteral("alias"), db, {QStringLiteral("goods")});
    // With "ADO" one table is copied.
    ASSERT_EQ(db->GetTableCount(), 1);
    TMemTable* copy = db->GetTable(0);
    // The copy gains a CDS_ID field after the source columns, and the NOT NULL of id is not
    // carried over.
    EXPECT_EQ(copy->fieldDefs().names(), (QStringList{"id", "name", "price", "CDS_ID"}));
    for (const TFieldDef& def : copy->fieldDefs())
        EXPECT_FALSE(def.required || def.readOnly) << def.name.toStdString();
    EXPECT_EQ(copy->indexName(), QStringLiteral("INDEX_ID"));
    EXPECT_EQ(copy->packetRecords(), -1);
    // Only the structure arrives: the copy is open with its own index and no packet limit, yet it
    // has no rows although goods holds one.
    EXPECT_TRUE(copy->active());
    EXPECT_EQ(copy->recordCount(), 0);
}

TEST(IniClientDataSet, RecordsInSections)
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/charges.ini");
    TQnIniClientDataSet ds;
    ds.fieldDefs().add(QStringLiteral("SRC"), TFieldType::ftString, 30);
    ds.fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
    ds.fieldDefs().add(QStringLiteral("F"), TFieldType::ftFloat);
    ds.fieldDefs().add(QStringLiteral("M"), TFieldType::ftMemo);
    ds.fieldDefs().add(QStringLiteral("D"), TFieldType::ftDate);
    // The test relies on SetActivateMenu(true) leaving the data set active, as the assertion
    // checks.
    ds.SetActivateMenu(true);
    ASSERT_TRUE(ds.active());
    // The row holds a quote, a three-line memo and a date, the values an INI line finds hardest to
    // keep.
    ds.appendRecord({QStringLiteral("a'b"), 5, 1.25, QStringLiteral("l1\r\nl2\r\nl3"), 45000.0});
    ds.appendRecord({QStringLiteral("c"), 6, 0.5, QVariant(), QVariant()});
    {
        TQnIniFile ini(fileName);
        // SaveToIni writes a header section S with RecordCount and one section per record, S_0 and
        // S_1; the memo is stored as a string list of three lines.
        ds.SaveToIni(&ini, QStringLiteral("S"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("RecordCount"), -1), 2);
        EXPECT_EQ(ini.ReadStringList(QStringLiteral("S_0"), QStringLiteral("M")).size(), 3);
        EXPECT_TRUE(ini.SectionExists(QStringLiteral("S_1")));
        // UpdateFile writes the in-memory INI to disk, so the later LoadFromIniFile reads what was
        // saved.
        ini.UpdateFile();
    }
    TQnIniClientDataSet back;
    // The reader gets the same field definitions, because the file stores only values by field
    // name.
    back.fieldDefs() = ds.fieldDefs();
    back.SetActivateMenu(true);
    back.LoadFromIniFile(fileName, QStringLiteral("S"));
    ASSERT_EQ(back.recordCount(), 2);
    back.first();
    EXPECT_EQ(back.fieldByName(QStringLiteral("SRC"))->asString(), QStringLiteral("a'b"));
    EXPECT_EQ(back.fieldByName(QStringLiteral("N"))->asInteger(), 5);
    EXPECT_DOUBLE_EQ(back.fieldByName(QStringLiteral("F"))->asFloat(), 1.25);
    EXPECT_EQ(back.fieldByName(QStringLiteral("M"))->asString(), QStringLiteral("l1\r\nl2\r\nl3"));
    EXPECT_TRUE(back.fieldByName(QStringLiteral("D"))->isNull());   // dates are not kept

    // An absent header section loads as zero records; it is not an error.
    back.LoadFromIniFile(fileName, QStringLiteral("Missing"));
    EXPECT_EQ(back.recordCount(), 0);
}

// 64-bit integers keep every digit through a save and a load.
TEST(IniClientDataSet, LargeIntegersStayWhole)
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/charges.ini");
    // The values include both 64-bit extremes, which lose digits if they pass through a double or
    // a 32-bit integer.
    const qint64 values[] = {5000000000LL, -5000000000LL, std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min(), 42, 0};
    TQnIniClientDataSet ds;
    ds.fieldDefs().add(QStringLiteral("BIG"), TFieldType::ftLargeint);
    ds.fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
    ds.SetActivateMenu(true);
    ASSERT_TRUE(ds.active());
    for (qint64 v : values)
        ds.appendRecord({v, 7});
    {
        TQnIniFile ini(fileName);
        ds.SaveToIni(&ini, QStringLiteral("S"));
        // The value is stored in plain decimal.
        EXPECT_EQ(ini.ReadString(QStringLiteral("S_0"), QStringLiteral("BIG"), QString()), QStringLiteral("5000000000"));
        // The record saved from 0, S_5, is rewritten in hex, so the load must also parse that
        // form.
        ini.WriteString(QStringLiteral("S_5"), QStringLiteral("BIG"), QStringLiteral("0x12A05F200"));  // hex reads too
    }
    TQnIniClientDataSet back;
    back.fieldDefs() = ds.fieldDefs();
    back.SetActivateMenu(true);
    back.LoadFromIniFile(fileName, QStringLiteral("S"));
    ASSERT_EQ(back.recordCount(), int(std::size(values)));
    back.first();
    for (qint64 v : values) {
        // Only the last value, 0, comes back changed, because S_5 now holds 0x12A05F200, which is
        // 5000000000.
        const qint64 expected = v == 0 ? 5000000000LL : v;
        EXPECT_EQ(back.fieldByName(QStringLiteral("BIG"))->asInteger(), expected);
        EXPECT_EQ(back.fieldByName(QStringLiteral("N"))->asInteger(), 7);
        back.next();
    }
}

// Records whose fields are all of kinds the file does not keep are saved as
// empty sections, so any number of them loads back, all fields null. Files
// without those sections load each record the count declares; a count the
// file cannot back is refused before any record is made.
TEST(IniClientDataSet, RecordsWithoutSections)
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/charges.ini");
    TQnIniClientDataSet ds;
    // A date is the only field, and dates are not kept, so each record's section is written empty.
    ds.fieldDefs().add(QStringLiteral("D"), TFieldType::ftDate);
    ds.SetActivateMenu(true);
    ASSERT_TRUE(ds.active());
    for (int i = 0; i < 3; ++i)
        ds.appendRecord({45000.0 + i});
    {
        TQnIniFile ini(fileName);
        ds.SaveToIni(&ini, QStringLiteral("MAIN"));
        ini.UpdateFile();
    }
    {
        TQnIniFile ini(fileName);
        // The empty sections are still written, one per record after the header, which lets the
        // load count them back.
        EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("MAIN"), QStringLiteral("MAIN_0"),
                                                   QStringLiteral("MAIN_1"), QStringLiteral("MAIN_2")}));
        EXPECT_EQ(ini.KeyCount(QStringLiteral("MAIN_0")), 0);
    }
    {
        TQnIniClientDataSet back;
        back.fieldDefs() = ds.fieldDefs();
        back.SetActivateMenu(true);
        back.LoadFromIniFile(fileName, QStringLiteral("MAIN"));
        ASSERT_EQ(back.recordCount(), 3);
        for (back.first(); !back.eof(); back.next())
            EXPECT_TRUE(back.fieldByName(QStringLiteral("D"))->isNull());
    }
    // Each case rewrites the whole file with only a header section, so the record count stands
    // without any MAIN_n sections behind it.
    const struct
    {
        const char* before;   // other lines of the file
        const char* count;
        int records;          // -1: damaged
    } cases[] = {
        {"", "2", 2},
        {"[OTHER]\r\nA=1\r\n[MORE]\r\n", "2", 2},
        {"", "-3", -1},
        {"", "abc", -1},
        {"", "3", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        {
            TQnIniFile ini(fileName);
            // SetStrings replaces every line of the file, so no record sections of the earlier
            // save survive.
            ini.SetStrings(QString::fromLatin1(c.before).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts) +
                           QStringList{QStringLiteral("[MAIN]"), QStringLiteral("RecordCount=") + c.count});
            ini.UpdateFile();
        }
        TQnIniClientDataSet back;
        back.fieldDefs() = ds.fieldDefs();
        back.SetActivateMenu(true);
        if (c.records < 0) {
            // A refused count raises EIniFileCorrupt and leaves the data set empty; no partial
            // records are made.
            EXPECT_THROW(back.LoadFromIniFile(fileName, QStringLiteral("MAIN")), EIniFileCorrupt);
            EXPECT_EQ(back.recordCount(), 0);
            continue;
        }
        back.LoadFromIniFile(fileName, QStringLiteral("MAIN"));
        // In this small file a count of 2 loads two all-null records and a count of 3 is refused;
        // the other lines in the second case do not change the result.
        ASSERT_EQ(back.recordCount(), c.records);
        for (back.first(); !back.eof(); back.next())
            EXPECT_TRUE(back.fieldByName(QStringLiteral("D"))->isNull());
    }
}
