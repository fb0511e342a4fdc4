/*
 * Tests how TQnMetaSource prepares its data sets. The cases cover a plain query, tables tied by
 * relations and lookups, a query over a main table, a master-detail pair, a session alias and a
 * virtual database, along with settings checks and reconnecting after a lost connection. The
 * parameterised fixture MetaPrepareOn runs each case on SQLite and PostgreSQL. It rebuilds the
 * same four tables before every test and skips when no server database is available. adoSource
 * lends the test connection only when the source fires its connect event. User messages go to a
 * scripted UI service that is installed once and cleared per test.
 */
#include <gtest/gtest.h>
#include <QDate>
#include <QPointer>
#include "data/cds_table.h"
#include "data/sql_dictionary.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/alias_registry.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Installs the scripted service on the first call only, through the static initialiser.
// installUiService takes the owning pointer, and the raw pointer is kept so later calls reach the
// same service.
ScriptedUiService& scriptedUi()
{
    static ScriptedUiService* ui = [] {
        auto owned = std::make_unique<ScriptedUiService>();
        ScriptedUiService* raw = owned.get();
        installUiService(std::move(owned));
        return raw;
    }();
    return *ui;
}

// Cities keyed by a text code, regions by a number, clients referring to
// both, and orders of the clients.
void makeFixture(TestDatabase& t)
{
    // Tables left by an earlier test are dropped first, so the CREATE statements below do not fail
    // on them.
    t.dropTables({"ORDERS", "CLIENTS", "REGIONS", "CITIES"});
    TSqlDatabase& db = *t.db;
    db.execute("CREATE TABLE CITIES (CODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40))");
    db.execute("CREATE TABLE REGIONS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
    db.execute("CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY_CODE VARCHAR(10), "
               "REGION_ID INTEGER, SALARY DOUBLE PRECISION, BORN DATE)");
    db.execute("CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CLIENT_ID INTEGER, NOTE VARCHAR(40))");
    db.execute("INSERT INTO CITIES VALUES (?, ?)", {"MSK", "Москва"});
    // A city code with an apostrophe, used later to check that text keys are quoted with the
    // apostrophe doubled.
    db.execute("INSERT INTO CITIES VALUES (?, ?)", {"O'X", "Оксфорд"});
    db.execute("INSERT INTO REGIONS VALUES (?, ?)", {1, "Центр"});
    db.execute("INSERT INTO REGIONS VALUES (?, ?)", {2, "Запад"});
    db.execute("INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?)", {1, "Иванов", "MSK", 1, 1000.5, QDate(2001, 2, 3)});
    // Client 2 has no birth date. Client 3 below has every column null, so he has neither a city
    // nor a region, and his row shows empty related names.
    db.execute("INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?)", {2, "O'Brien", "O'X", 2, 20.0, QVariant()});
    db.execute("INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?)", {3, "Петров", QVariant(), QVariant(), QVariant(), QVariant()});
    // Client 1 gets two orders, client 2 one and client 3 none. The master-detail test expects
    // counts of 2, 1 and 0 as the master moves.
    db.execute("INSERT INTO ORDERS VALUES (?, ?, ?)", {1, 1, "a"});
    db.execute("INSERT INTO ORDERS VALUES (?, ?, ?)", {2, 1, "b"});
    db.execute("INSERT INTO ORDERS VALUES (?, ?, ?)", {3, 2, "c"});
}

// A source on the test database's connection, owned by owner.
TQnMetaSource* adoSource(QObject* owner, TSqlDatabase* db, TDataType type, const QString& prefix)
{
    auto* s = new TQnMetaSource(owner);
    s->SetDataTechnology(dtADO);
    s->SetDataType(type);
    s->SetDataBaseName("DEMO");
    s->SetDataSetPrefix(prefix);
    // The document connects the named database and lends its connection.
    s->SetOnDBConnect([s, db](QObject*, const QString&) { s->SetADOConnection(db); });
    return s;
}

class MetaPrepareOn : public testing::TestWithParam<TestServer>
{
protected:
    void SetUp() override
    {
        scriptedUi().clear();
        // t.db stays null when the server for this parameter cannot be reached, so the test is
        // skipped instead of failing.
        if (!t.db)
            GTEST_SKIP() << t.skipReason;
        makeFixture(t);
    }

    // Members are destroyed in reverse order, so owner and every source and data set it parents go
    // before the database they use.
    TestDatabase t{GetParam()};
    QObject owner;
};

TEST_P(MetaPrepareOn, QueryWithDisplaySettingsLinkFilterAndScript)
{
    TQnMetaSource* s = adoSource(&owner, t.db.get(), dtQuery, "ds_1_");
    // The SQL lines are joined with CR LF, as the expected text below shows. [MAXID] is a macro
    // left for the SQL text event.
    s->SetSQL({"SELECT ID, NAME, SALARY, BORN FROM CLIENTS", "WHERE ID < [MAXID] ORDER BY ID"});
    // The arguments are field name, caption, width, a column, and the switch text. READONLY still
    // leaves ID visible.
    s->Fields().AddField("ID", "Код", "5", "1", "READONLY");
    // The width "x" is not a number, and NAME ends with a width of 30. HIDE makes the field
    // invisible, and the tildes of the mask come out as semicolons, giving ">L;1;_".
    s->Fields().AddField("NAME", "Имя", "x", "1", "HIDE; EDITMASK >L~1~_");
    // CURRENCY gives the display format ",#0.00".
    s->Fields().AddField("SALARY", "Оклад", "10", "2", "CURRENCY");
    s->Fields().AddField("BORN", "Родился", "10", "2", "FORMAT dd/mm/yyyy");
    QStringList events;
    // Replacing [MAXID] with 10 yields the WHERE clause checked below.
    s->SetOnSQLTextEvent([](QObject*, const QString& text) { return QString(text).replace("[MAXID]", "10"); });
    s->SetOnBeforePrepare([&](QObject*) { events << "before"; });
    s->SetOnAfterPrepare([&](QObject*) { events << "after"; });
    s->SetOnBeforeExecuteScript([&](QObject*) { events << "beforeScript"; });
    s->SetOnExecuteScriptEvent([&](QObject*, const QString& name) {
        events << "script " + name;
        return true;
    });
    s->SetScriptName(skAfterOpen, "Открыть");
    s->SetLinkFilter("ID > 1");

    // Events fire in this order: before, after, then the before-script event and the script named
    // for skAfterOpen.
    ASSERT_TRUE(s->Prepare());
    EXPECT_TRUE(s->IsPrepared());
    EXPECT_EQ(events, QStringList({"before", "after", "beforeScript", "script Открыть"}));
    auto* query = qobject_cast<TSqlQuery*>(s->dataSet());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->objectName(), "ds_1_MainQuery");
    EXPECT_EQ(query->parent(), &owner);
    EXPECT_EQ(query->sql(), "SELECT ID, NAME, SALARY, BORN FROM CLIENTS\r\nWHERE ID < 10 ORDER BY ID");
    EXPECT_EQ(s->EditDataSet(), query);
    EXPECT_EQ(query->filter(), "ID > 1");
    // ID < 10 selects clients 1 to 3, and the link filter ID > 1 leaves 2 and 3.
    EXPECT_EQ(query->recordCount(), 2);

    TField* id = query->fieldByName("ID");
    EXPECT_EQ(id->displayLabel(), "Код");
    EXPECT_EQ(id->displayWidth(), 5);
    EXPECT_TRUE(id->visible());
    TField* name = query->fieldByName("NAME");
    EXPECT_EQ(name->displayWidth(), 30);
    EXPECT_FALSE(name->visible());
    EXPECT_EQ(name->editMask(), ">L;1;_");
    EXPECT_EQ(query->fieldByName("SALARY")->displayFormat(), ",#0.00");
    EXPECT_EQ(query->fieldByName("BORN")->displayFormat(), "dd/mm/yyyy");

    // Preparing again frees the old data set and makes a new one.
    QPointer<TDataSet> old = query;
    // With the link filter emptied, Prepare builds a fresh query that shows all three clients.
    s->SetLinkFilter("");
    ASSERT_TRUE(s->Prepare());
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(s->dataSet()->recordCount(), 3);

    // The user filter is combined with the filter the data set had.
    s->SetLinkFilter("ID > 1");
    ASSERT_TRUE(s->Prepare());
    s->SetUserFilter("ID < 3");
    // The user filter is joined to the link filter with AND. Only ID 2 passes both.
    EXPECT_EQ(s->dataSet()->filter(), "ID > 1 AND ID < 3");
    EXPECT_EQ(s->dataSet()->recordCount(), 1);
    s->SetUserFilter("ID < 4");
    EXPECT_EQ(s->dataSet()->filter(), "ID > 1 AND ID < 4");
    // An empty user filter restores the link filter alone.
    s->SetUserFilter("");
    EXPECT_EQ(s->dataSet()->filter(), "ID > 1");

    // Requerying runs the text through the macro event again.
    s->SetOnSQLTextEvent([](QObject*, const QString& text) { return QString(text).replace("[MAXID]", "3"); });
    // MAXID is now 3, so the query selects IDs 1 and 2, and the kept link filter ID > 1 leaves one
    // row. The display labels are applied again to the new fields.
    s->RequeryQuery();
    EXPECT_EQ(s->dataSet()->recordCount(), 1);
    EXPECT_EQ(s->dataSet()->fieldByName("ID")->displayLabel(), "Код");
}

// Clients (main table) refer to cities by a text code and to regions by a
// number; the city name is a calculated field, the region name a lookup.
TEST_P(MetaPrepareOn, TablesWithRelationsAndLookup)
{
    TQnSQLDictionary dictionary;
    // These dictionary terms set the field brackets, which the source uses when it writes the
    // related table's filter.
    AddDictItem(dictionary.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", "[", "");
    AddDictItem(dictionary.Items(), "TERM_FIELD_RIGHTBRACKET", "SQL", "]", "");
    TQnMetaSource* s = adoSource(&owner, t.db.get(), dtTable, "ds_2_");
    s->SetSQLDictionary(&dictionary);
    // Each table takes an alias and an index field. The relation text of CLIENTS pairs each of its
    // fields with an alias, and the pairs are separated by semicolons.
    s->Tables().AddTable("", "CITIES", "C", "CODE", "");
    s->Tables().AddTable("", "REGIONS", "Регион", "ID", "");
    s->Tables().AddTable("", "CLIENTS", "", "ID", "CITY_CODE-C; REGION_ID-Регион");
    s->Fields().AddField("ID", "Код", "5", "1", "KEY");
    s->Fields().AddField("NAME", "Клиент", "20", "1", "");
    s->Fields().AddField("C.NAME", "Город", "20", "2", "");
    // SMALLREF makes the region relation a lookup. The city relation has no such switch and stays
    // a filter relation.
    s->Fields().AddField("Регион.NAME", "Регион", "20", "2", "SMALLREF");
    s->Fields().AddField("REGION_ID", "Код региона", "5", "3", "");  // a relation's key, described last

    ASSERT_TRUE(s->Prepare());
    EXPECT_EQ(s->LeftBracket(), "[");
    ASSERT_EQ(s->Relations().Count(), 2);
    const TQnMetaTableRelation* city = s->Relations()[0];
    // The relation runs from the main table's CITY_CODE to CODE in the table aliased C.
    EXPECT_EQ(QStringList({city->FromAlias, city->FromField, city->ToAlias, city->ToField}),
              QStringList({"CLIENTS", "CITY_CODE", "C", "CODE"}));
    EXPECT_EQ(city->Kind, TQnMetaTableRelation::kFilter);
    EXPECT_EQ(s->Relations()[1]->Kind, TQnMetaTableRelation::kLookup);

    TDataSet* clients = s->dataSet();
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->objectName(), "ds_2_CLIENTS");
    // A data set is named with the prefix and its alias, and the Cyrillic alias appears in Latin
    // letters.
    EXPECT_EQ(s->Tables()[1]->DataSet->objectName(), "ds_2_Region");
    EXPECT_EQ(s->EditDataSet(), clients);
    EXPECT_EQ(s->EditSource()->dataSet(), clients);
    // Only the described fields show, in the order described; the other
    // relation key is there, hidden.
    QStringList visible;
    for (TField* f : clients->fields())
        if (f->visible())
            visible << f->fieldName().toUpper();
    // A related field's name drops the dot, so C.NAME becomes CNAME.
    EXPECT_EQ(visible, QStringList({"ID", "NAME", "CNAME", "РЕГИОНNAME", "REGION_ID"}));
    // CITY_CODE is loaded because a relation needs it, though it is not shown. SALARY is not
    // described and is not loaded at all.
    ASSERT_NE(clients->findField("CITY_CODE"), nullptr);
    EXPECT_FALSE(clients->findField("SALARY"));

    TField* cityName = clients->fieldByName("CNAME");
    TField* regionName = clients->fieldByName("РегионNAME");
    EXPECT_TRUE(cityName->isCalculated());
    EXPECT_TRUE(regionName->isLookup());
    EXPECT_EQ(cityName->displayLabel(), "Город");
    QStringList rows;
    for (clients->first(); !clients->eof(); clients->next())
        rows << clients->fieldByName("NAME")->asString() + "|" + cityName->asString() + "|" + regionName->asString();
    // Client 3 has null keys, so both related names come out empty.
    EXPECT_EQ(rows, QStringList({"Иванов|Москва|Центр", "O'Brien|Оксфорд|Запад", "Петров||"}));

    // The related table is filtered by the key of the record computed last,
    // a text key quoted with its apostrophe doubled.
    clients->first();
    // Moving to O'Brien recomputes the row, and the cities table is filtered by his code. The
    // field is bracketed and the apostrophe in the value is doubled.
    clients->next();
    TDataSet* cities = s->Tables()[0]->DataSet;
    EXPECT_EQ(cities->filter(), "[CODE]='O''X'");
    EXPECT_EQ(cities->fieldByName("NAME")->asString(), "Оксфорд");
}

// A field of a looked-up table shows the value of the row its key finds; a
// client without a region, or with a region that is not there, shows none,
// whatever row the regions' table stood on for the client before.
TEST_P(MetaPrepareOn, ARelatedFieldShowsNothingWithoutItsRow)
{
    // Client 4 refers to region 9, which does not exist. Client 5 follows with region 1, which
    // checks that the missing row of client 4 does not leave a stale name behind.
    t.db->execute("INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?)", {4, "Сидоров", "MSK", 9, 10.0, QVariant()});
    t.db->execute("INSERT INTO CLIENTS VALUES (?, ?, ?, ?, ?, ?)", {5, "Орлова", "MSK", 1, 10.0, QVariant()});
    TQnMetaSource* s = adoSource(&owner, t.db.get(), dtTable, "ds_6_");
    s->Tables().AddTable("", "REGIONS", "R", "ID", "");
    s->Tables().AddTable("", "CLIENTS", "", "ID", "REGION_ID-R");
    s->Fields().AddField("ID", "Код", "5", "1", "KEY");
    s->Fields().AddField("NAME", "Клиент", "20", "1", "");
    // SMALLREF on R.ID makes the relation a lookup, and R.NAME then becomes a calculated field.
    s->Fields().AddField("R.ID", "Регион", "5", "2", "SMALLREF");
    s->Fields().AddField("R.NAME", "Название региона", "20", "2", "");
    ASSERT_TRUE(s->Prepare());
    ASSERT_EQ(s->Relations()[0]->Kind, TQnMetaTableRelation::kLookup);

    TDataSet* clients = s->dataSet();
    TField* regionName = clients->fieldByName("RNAME");
    ASSERT_TRUE(regionName->isCalculated());
    QStringList rows;
    for (clients->first(); !clients->eof(); clients->next())
        rows << clients->fieldByName("NAME")->asString() + "|" + regionName->asString();
    EXPECT_EQ(rows.join(", ").toStdString(), "Иванов|Центр, O'Brien|Запад, Петров|, Сидоров|, Орлова|Центр");

    // A new client shows no region till its key is given.
    clients->last();
    // A new record has no REGION_ID yet, so the region name is empty until the key is set. Cancel
    // drops the record so the table keeps its rows.
    clients->append();
    EXPECT_EQ(regionName->asString().toStdString(), "");
    clients->fieldByName("REGION_ID")->setAsInteger(2);
    EXPECT_EQ(regionName->asString().toStdString(), "Запад");
    clients->cancel();
}

TEST_P(MetaPrepareOn, QueryOverTablesEditsTheMainTable)
{
    // dtQueryTable shows rows through the query but edits through a table data set named by the
    // prefix and the alias of the described table.
    TQnMetaSource* s = adoSource(&owner, t.db.get(), dtQueryTable, "ds_3_");
    s->SetSQL({"SELECT ID, NAME FROM CLIENTS ORDER BY ID"});
    s->Tables().AddTable("", "CLIENTS", "CL", "ID", "");
    s->Fields().AddField("ID", "Код", "5", "1", "");
    s->Fields().AddField("NAME", "Клиент", "20", "1", "READONLY");
    ASSERT_TRUE(s->Prepare());
    ASSERT_NE(qobject_cast<TSqlQuery*>(s->dataSet()), nullptr);
    ASSERT_NE(qobject_cast<TSqlTable*>(s->EditDataSet()), nullptr);
    EXPECT_EQ(s->EditDataSet()->objectName(), "ds_3_CL");
    EXPECT_TRUE(s->EditDataSet()->active());
    // READONLY and the captions reach both data sets.
    EXPECT_TRUE(s->EditDataSet()->fieldByName("NAME")->readOnly());
    EXPECT_EQ(s->dataSet()->fieldByName("NAME")->displayLabel(), "Клиент");
    EXPECT_EQ(s->EditDataSet()->fieldByName("NAME")->displayLabel(), "Клиент");
    EXPECT_EQ(s->dataSet()->recordCount(), 3);
}

TEST_P(MetaPrepareOn, MasterDetailPair)
{
    // The detail is prepared first, and the master's Prepare then filters the detail's data set.
    TQnMetaSource* detail = adoSource(&owner, t.db.get(), dtTable, "ds_4_");
    detail->Tables().AddTable("", "ORDERS", "O", "ID", "");
    detail->Fields().AddField("ID", "", "", "", "");
    detail->Fields().AddField("CLIENT_ID", "", "", "", "");
    detail->Fields().AddField("NOTE", "", "", "", "");
    TQnMetaSource* master = adoSource(&owner, t.db.get(), dtQuery, "ds_5_");
    master->SetSQL({"SELECT ID, NAME FROM CLIENTS ORDER BY ID"});
    master->SetDetailSource(detail);
    master->SetDetailFieldNameFrom("ID");
    master->SetDetailFieldNameTo("CLIENT_ID");
    ASSERT_TRUE(detail->Prepare());
    ASSERT_TRUE(master->Prepare());

    TDataSet* orders = detail->dataSet();
    // The master starts on client 1, so the filter uses key 1 and shows his two orders. The next
    // moves give client 2 with one order and client 3 with none.
    EXPECT_EQ(orders->filter(), "CLIENT_ID=1");
    EXPECT_EQ(orders->recordCount(), 2);
    master->dataSet()->next();
    EXPECT_EQ(orders->filter(), "CLIENT_ID=2");
    EXPECT_EQ(orders->recordCount(), 1);
    master->dataSet()->next();
    EXPECT_EQ(orders->recordCount(), 0);

    // A new detail record takes the master's key.
    master->dataSet()->first();
    // A detail record appended while the master is on client 1 takes 1 as its CLIENT_ID.
    orders->append();
    EXPECT_EQ(orders->fieldByName("CLIENT_ID")->asInteger(), 1);
    orders->cancel();

    // Under ftQueryParam, moving the master no longer sets a filter on the detail's data set.
    master->SetDetailFilterType(ftQueryParam);
    master->dataSet()->next();
    EXPECT_FALSE(orders->filtered());
}

// Each test of MetaPrepareOn runs once per server, named by serverName.
INSTANTIATE_TEST_SUITE_P(Servers, MetaPrepareOn, testing::Values(TestServer::SQLite, TestServer::PostgreSQL),
                         serverName);

// A source of the database session reaches its database through an alias.
TEST(MetaPrepare, AliasOfTheSession)
{
    // The source has no connection of its own. The alias DEMO in this registry points the session
    // at the SQLite file the fixture fills.
    TestDatabase t(TestServer::SQLite);
    makeFixture(t);
    TAliasRegistry registry(t.dir.filePath("aliases.ini"));
    registry.setParams("DEMO", {"TYPE=SQLITE", "DATABASE NAME=" + t.dir.filePath("test.db")});
    TSqlSession session("S", &registry);
    QObject owner;
    auto* s = new TQnMetaSource(&owner);
    s->SetDataTechnology(dtBDE);
    s->SetDataType(dtTable);
    s->SetDataBaseName("DEMO");
    s->SetBDESession(&session);
    s->Tables().AddTable("", "REGIONS", "R", "ID", "");
    s->Fields().AddField("NAME", "Регион", "", "", "");
    ASSERT_TRUE(s->Prepare());
    EXPECT_EQ(s->dataSet()->recordCount(), 2);
    // The two regions are shown, and the first row is region 1.
    EXPECT_EQ(s->dataSet()->fieldByName("NAME")->asString(), "Центр");
}

TEST(MetaPrepare, VirtualDatabaseTable)
{
    // The session holds in-memory databases and tables that the CDE technology finds by name.
    TQnCDSSession session;
    TQnCDSDatabase* database = session.AddDatabase("VDB");
    TMemTable* items = database->AddTable("ITEMS");
    items->fieldDefs().add("ID", TFieldType::ftInteger);
    items->fieldDefs().add("TITLE", TFieldType::ftString, 20);
    items->createDataSet();
    items->appendRecord({1, "Стол"});
    items->appendRecord({2, "Стул"});

    QObject owner;
    auto* s = new TQnMetaSource(&owner);
    s->SetDataTechnology(dtCDE);
    s->SetDataType(dtTable);
    s->SetDataBaseName("VDB");
    s->SetCurrentCDSSession(&session);
    s->SetDataSetPrefix("ds_1_");
    s->Tables().AddTable("", "ITEMS", "Товары 1$", "ID", "");
    s->Fields().AddField("TITLE", "Название", "", "", "");
    // The link filter keeps one of the two items.
    s->SetLinkFilter("TITLE = 'Стул'");
    ASSERT_TRUE(s->Prepare());
    auto* table = qobject_cast<TQnCDSTable*>(s->dataSet());
    ASSERT_NE(table, nullptr);
    // The alias is written in Latin letters, and its space and dollar sign become underscores.
    EXPECT_EQ(table->objectName(), "ds_1_Tovary_1_");
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(table->fieldByName("TITLE")->displayLabel(), "Название");
    // Edits reach the table of the database.
    table->edit();
    table->fieldByName("TITLE")->setAsString("Кресло");
    table->post();
    // The edited row is the second item, which is the last one in the database table.
    items->last();
    EXPECT_EQ(items->fieldByName("TITLE")->asString(), "Кресло");

    // A query over a virtual database makes no data set and fires no events.
    auto* q = new TQnMetaSource(&owner);
    q->SetDataTechnology(dtCDE);
    q->SetDataType(dtQuery);
    q->SetDataBaseName("VDB");
    q->SetSQL({"SELECT 1"});
    bool after = false;
    q->SetOnAfterPrepare([&](QObject*) { after = true; });
    // Prepare still succeeds, yet it creates no data set and skips the after-prepare event.
    EXPECT_TRUE(q->Prepare());
    EXPECT_EQ(q->dataSet(), nullptr);
    EXPECT_FALSE(after);
}

TEST(MetaPrepare, SettingsChecksAndDisabledSources)
{
    scriptedUi().clear();
    struct Case
    {
        TDataTechnology technology;
        TDataType type;
        const char* database;
        const char* sql;
        const char* message;
    };
    // Each case breaks one setting and expects its own message. A blank database name and SQL made
    // only of spaces count as missing.
    const Case cases[] = {
        {dtCustom, dtQuery, "", "", "Не настроен источник данных."},
        {dtBDE, dtQuery, "  ", "SELECT 1", "Не указан ни один алиас."},
        {dtBDE, dtTable, "DEMO", "", "Не указано ни одной таблицы."},
        {dtADO, dtQueryTable, "DEMO", "SELECT 1", "Не указано ни одной таблицы."},
        {dtBDE, dtQuery, "DEMO", "   ", "Не указано текста SQL-запроса."},
    };
    for (const Case& c : cases) {
        TQnMetaSource s;
        s.SetDataTechnology(c.technology);
        s.SetDataType(c.type);
        s.SetDataBaseName(c.database);
        s.SetSQL({c.sql});
        bool connected = false;
        s.SetOnDBConnect([&](QObject*, const QString&) { connected = true; });
        EXPECT_FALSE(s.Prepare()) << c.message;
        // The connect event fires even though the settings check then fails.
        EXPECT_TRUE(connected);
        EXPECT_EQ(scriptedUi().lastMessage(), QString::fromUtf8(c.message));
        // CheckSettings on its own also rejects the same settings.
        EXPECT_FALSE(s.CheckSettings(false));
    }
    scriptedUi().clear();
    TQnMetaSource off;
    // A disabled source refuses to prepare before any event or message.
    off.setEnabled(false);
    bool fired = false;
    off.SetOnBeforePrepare([&](QObject*) { fired = true; });
    EXPECT_FALSE(off.Prepare());
    EXPECT_FALSE(fired);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // A client source without a data set gets an empty placeholder.
    TQnMetaSource client;
    client.SetDataTechnology(dtClient);
    ASSERT_TRUE(client.Prepare());
    ASSERT_NE(client.ClientDataSet(), nullptr);
    EXPECT_EQ(client.dataSet(), client.ClientDataSet());
    // The placeholder has a single field named with one space and a size of 20.
    EXPECT_EQ(client.dataSet()->fieldByName(" ")->size(), 20);
    // A custom source takes the data set found by its database name.
    TMemTable found;
    found.fieldDefs().add("A", TFieldType::ftInteger);
    found.createDataSet();
    TQnMetaSource custom;
    custom.setDataSet(&found);
    custom.SetDataBaseName("Имя");
    QString asked;
    // The event is asked with the database name, and the data set it returns becomes the edit data
    // set.
    custom.SetOnFindDataSetByName([&](const QString& name) -> TDataSet* {
        asked = name;
        return &found;
    });
    ASSERT_TRUE(custom.Prepare());
    EXPECT_EQ(asked, "Имя");
    EXPECT_EQ(custom.EditDataSet(), &found);
}

// A data set whose opening fails a given number of times with a given error.
class FailingDataSet : public TMemTable
{
public:
    FailingDataSet(int failures, TDbResult error) : m_failures(failures), m_error(std::move(error))
    {
        fieldDefs().add("A", TFieldType::ftInteger);
    }
    int attempts = 0;

protected:
    void doOpen() override
    {
        ++attempts;
        // The post-decrement makes the first "failures" opens throw, and every later open
        // succeeds.
        if (m_failures-- > 0)
            throw EDatabaseError(m_error);
        TMemTable::doOpen();
    }

private:
    int m_failures;
    TDbResult m_error;
};

TEST(MetaPrepare, ReconnectOnceOnALostConnection)
{
    struct Case
    {
        const char* message;
        const char* code;
        int failures;
        bool opened;
        int reconnects;
    };
    // The first case is recognised by its message text with no code. Codes 57P01 and 08006 are
    // retried once. With two failures the single retry fails and the error propagates, and 42P01
    // is never retried.
    const Case cases[] = {
        {"Unable to complete network request to host \"db\".", "", 1, true, 1},
        {"Ошибка выполнения запроса", "57P01", 1, true, 1},
        {"Ошибка выполнения запроса", "08006", 1, true, 1},
        {"Ошибка выполнения запроса", "08006", 2, false, 1},   // a second failure propagates
        {"Ошибка выполнения запроса", "42P01", 1, false, 0},   // other errors are not retried
    };
    for (const Case& c : cases) {
        TDbResult error;
        error.message = c.message;
        error.nativeCode = c.code;
        FailingDataSet ds(c.failures, error);
        TQnMetaSource s;
        s.SetDataBaseName("DEMO");
        int reconnects = 0;
        // The reconnect event receives the source itself and its database name.
        s.SetOnDBReconnect([&](QObject* sender, const QString& name) {
            EXPECT_EQ(sender, &s);
            EXPECT_EQ(name, "DEMO");
            ++reconnects;
        });
        bool opened = true;
        try {
            s.OpenWithReconnect(&ds, TQnMetaSource::TOpenMode::omOpen);
        } catch (const EDatabaseError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.opened) << c.message << c.code;
        EXPECT_EQ(reconnects, c.reconnects) << c.message << c.code;
    }
}

// A server that ends the session: the source reconnects through the
// document and opens.
TEST(MetaPrepare, ReconnectAfterTheServerEndedTheSession)
{
    TestDatabase t(TestServer::PostgreSQL);
    VESK_REQUIRE_DB(t);
    makeFixture(t);
    // A second connection ends the first one's server process, found through pg_backend_pid.
    TestDatabase killer(TestServer::PostgreSQL);
    QObject owner;
    TQnMetaSource* s = adoSource(&owner, t.db.get(), dtQuery, "ds_1_");
    s->SetSQL({"SELECT ID FROM CLIENTS"});
    int reconnects = 0;
    // The handler reopens the same database object the source was given, so the retry runs on a
    // live connection.
    s->SetOnDBReconnect([&](QObject*, const QString&) {
        ++reconnects;
        t.db->close();
        t.db->open();
    });
    TSqlQuery pid;
    pid.setDatabase(t.db.get());
    pid.setSql("SELECT pg_backend_pid()");
    pid.open();
    killer.db->execute(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.fields()[0]->asInteger()));
    pid.close();
    // Prepare hits the ended session, reconnects exactly once, and then reads all three clients.
    ASSERT_TRUE(s->Prepare());
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(s->dataSet()->recordCount(), 3);
}

} // namespace
