/*
 * Tests the SQL text and record helpers of TQnMetaSource: CollectSQL golden texts, lookup and
 * drop-list SQL, next key numbers, locating and filtering by keys, lists of tables, fields and
 * templates, the lookup-window and editor hooks, field macros, captions and preset values.
 * describe fills a source's table and field descriptions from short specs, leaving the width and
 * column blank. MetaSourceOnAlias builds a SQLite database whose rows include apostrophes and null
 * keys, and registers it under the alias DEMO in a private registry. Sources reach that database
 * through their own session. Window and editor hooks are static, so each test that sets one clears
 * it afterwards.
 */
#include <gtest/gtest.h>
#include <QDate>
#include <QPointer>
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/cds_table.h"
#include "data/sql_dictionary.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/alias_registry.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_table.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Holds the AddTable arguments after the empty first one.
struct TableSpec
{
    QString table, alias, index, relation;
};
struct FieldSpec
{
    QString name, caption, switchText;
};

// Tables are added before fields, in the given order, and that order sets the FROM list of
// CollectSQL.
void describe(TQnMetaSource& s, const std::vector<TableSpec>& tables, const std::vector<FieldSpec>& fields)
{
    for (const auto& t : tables)
        s.Tables().AddTable("", t.table, t.alias, t.index, t.relation);
    for (const auto& f : fields)
        s.Fields().AddField(f.name, f.caption, "", "", f.switchText);
}

struct CollectCase
{
    const char* name;
    QString left, right, postfix;
    std::vector<TableSpec> tables;
    std::vector<FieldSpec> fields;
    QString expected;
};

TEST(MetaSourceSql, CollectSqlGoldenTexts)
{
    // The last table, which holds the relations, owns fields that have no alias. FROM lists the
    // tables in the order given, each relation adds a WHERE line, and the main table's index gives
    // ORDER BY.
    const std::vector<CollectCase> cases = {
        {"aliases, one relation, index",
         "", "", "",
         {{"CUSTOMERS", "C", "CUST_ID", ""}, {"ORDERS", "O", "ID", "CUST_ID-C"}},
         {{"ID", "", ""}, {"C.NAME", "", ""}},
         "SELECT\r\n  O.ID AS ID,\r\n  C.NAME AS CNAME\r\nFROM\r\n  CUSTOMERS C, ORDERS O\r\n"
         "WHERE O.CUST_ID = C.CUST_ID\r\nORDER BY O.ID"},
        {"brackets, postfix, two index columns",
         "[", "]", "_",
         {{"ITEMS", "M", "A;B", ""}},
         {{"A", "", ""}, {"B", "", ""}},
         "SELECT\r\n  [M].[A] AS [A_],\r\n  [M].[B] AS [B_]\r\nFROM\r\n  [ITEMS] M\r\nORDER BY [M].[A], [M].[B]"},
        {"two relations of the main table, no alias, no index",
         "", "", "",
         {{"REGIONS", "R", "ID", ""}, {"CITIES", "C", "CODE", ""},
          {"CLIENTS", "", "", "CITY_CODE-C;REGION_ID-R"}},
         {{"NAME", "", ""}, {"C.NAME", "", ""}, {"R.NAME", "", ""}},
         "SELECT\r\n  CLIENTS.NAME AS NAME,\r\n  C.NAME AS CNAME,\r\n  R.NAME AS RNAME\r\nFROM\r\n"
         "  REGIONS R, CITIES C, CLIENTS\r\nWHERE CLIENTS.CITY_CODE = C.CODE\r\nAND CLIENTS.REGION_ID = R.ID\r\n"},
        {"no fields",
         "", "", "",
         {{"T", "", "", ""}},
         {},
         "SELECT\r\n*\r\nFROM\r\n  T\r\n"},
    };
    for (const auto& c : cases) {
        TQnSQLDictionary dictionary;
        AddDictItem(dictionary.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", c.left, "");
        AddDictItem(dictionary.Items(), "TERM_FIELD_RIGHTBRACKET", "SQL", c.right, "");
        AddDictItem(dictionary.Items(), "TERM_FIELD_ASPOSTFIX", "SQL", c.postfix, "");
        TQnMetaSource s;
        s.SetSQLDictionary(&dictionary);
        // Prepare is not called here, so this explicit call reads the brackets and postfix from
        // the dictionary.
        s.ApplyDictionaryTerms();
        describe(s, c.tables, c.fields);
        EXPECT_EQ(s.CollectSQL(), c.expected) << c.name;
    }
}

TEST(MetaSourceSql, CollectSqlWithoutTablesAndLookupSqlOfAnUnknownAlias)
{
    TQnMetaSource s;
    s.Fields().AddField("ID", "", "", "", "");
    try {
        // CollectSQL needs a main table and throws EQnError without one.
        s.CollectSQL();
        FAIL() << "no error";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Нет основной таблицы");
    }
    s.Fields().AddField("X.NAME", "", "", "", "");
    s.Tables().AddTable("", "T", "", "", "");
    try {
        // The field XNAME comes from alias X, which no table has, and the error names that alias.
        s.BuildLookupSQL("XNAME");
        FAIL() << "no error";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Не найдена таблица: X");
    }
}

// A SQLite database reached through an alias of the source's own session:
// cities, regions, clients referring to both, and numbered documents.
class MetaSourceOnAlias : public testing::Test
{
protected:
    void SetUp() override
    {
        TSqlDatabase& db = *t.db;
        db.execute("CREATE TABLE CITIES (CODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40))");
        db.execute("CREATE TABLE REGIONS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
        db.execute("CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY_CODE VARCHAR(10), "
                   "REGION_ID INTEGER)");
        db.execute("CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, NO INTEGER, DT TIMESTAMP)");
        db.execute("CREATE TABLE EMPTY_DOCS (ID INTEGER PRIMARY KEY, NO INTEGER, DT TIMESTAMP)");
        // Apostrophes are doubled inside these SQL literals. Region 2 is named O'Brien, the same
        // as client 2, which the drop-list test uses to exclude it.
        db.execute("INSERT INTO CITIES VALUES ('MSK', 'Москва'), ('O''X', 'Оксфорд'), ('SPB', 'Петербург')");
        db.execute("INSERT INTO REGIONS VALUES (1, 'Центр'), (2, 'O''Brien'), (3, 'Запад')");
        db.execute("INSERT INTO CLIENTS VALUES (1, 'Иванов', 'MSK', 1), (2, 'O''Brien', 'O''X', 2), "
                   "(7, 'Петров', NULL, NULL)");
        // The documents are dated around the current year. The highest NO is 50, so the next key
        // is 51, while only NO 3 and 8 fall inside this year, so the next number in the year is 9.
        const int y = QDate::currentDate().year();
        const auto at = [](int year, const char* rest) { return QString::number(year) + rest; };
        db.execute("INSERT INTO DOCS VALUES (?, ?, ?)", {1, 40, at(y - 1, "-12-31 23:00:00")});
        db.execute("INSERT INTO DOCS VALUES (?, ?, ?)", {2, 3, at(y, "-01-01 00:00:00")});
        db.execute("INSERT INTO DOCS VALUES (?, ?, ?)", {3, 8, at(y, "-12-31 23:30:00")});
        db.execute("INSERT INTO DOCS VALUES (?, ?, ?)", {4, 50, at(y + 1, "-01-01 00:00:00")});
        registry.setParams("DEMO", {"TYPE=SQLITE", "DATABASE NAME=" + t.dir.filePath("test.db")});
    }

    // A table source over CLIENTS with the cities and regions as lookups.
    TQnMetaSource* clients()
    {
        auto* s = new TQnMetaSource(&owner);
        s->SetDataTechnology(dtBDE);
        s->SetDataType(dtTable);
        s->SetDataBaseName("DEMO");
        s->SetBDESession(&session);
        describe(*s, {{"REGIONS", "R", "ID", ""}, {"CITIES", "C", "CODE", ""},
                      {"CLIENTS", "", "ID", "CITY_CODE-C;REGION_ID-R"}},
                 {{"ID", "Код", "KEY"},
                  {"NAME", "Клиент", "SORTBY C.NAME"},
                  {"C.NAME", "Город", ""},
                  {"R.NAME", "Регион",
                   "DROPSQL SELECT ID AS REGION_ID, NAME AS RNAME FROM REGIONS "
                   "WHERE NAME <> '[NAME]' AND NAME LIKE '[RNAME]%' ORDER BY ID"}});
        return s;
    }

    // Members initialise in declaration order, and registry and session depend on the members
    // above them.
    TestDatabase t{TestServer::SQLite};
    TAliasRegistry registry{t.dir.filePath("aliases.ini")};
    TSqlSession session{"OWN", &registry};
    QObject owner;
};

TEST_F(MetaSourceOnAlias, CollectedSqlRunsAndLookupSqlIsBuilt)
{
    TQnMetaSource* s = clients();
    TSqlQuery query;
    query.setSession(&session);
    query.setDatabaseName("DEMO");
    query.setSql(s->CollectSQL());
    query.open();
    QStringList rows;
    for (query.first(); !query.eof(); query.next())
        rows << query.fieldByName("NAME")->asString() + "/" + query.fieldByName("CNAME")->asString() + "/"
                    + query.fieldByName("RNAME")->asString();
    // The relations become WHERE conditions, so client 7 with null keys drops out of the result.
    EXPECT_EQ(rows, QStringList({"Иванов/Москва/Центр", "O'Brien/Оксфорд/O'Brien"}));
    // The lookup SQL comes from the CITY_CODE-C relation: it selects the key as the client's field
    // and the name as CNAME, filters on the typed text and orders by name.
    EXPECT_EQ(s->BuildLookupSQL("CNAME"),
              "SELECT CODE AS CITY_CODE, NAME AS CNAME FROM CITIES WHERE NAME LIKE'%[CNAME]%' ORDER BY NAME");
}

// Typed text and values of the current record go into the list's SQL with
// their apostrophes doubled; the list runs on the source's own session.
TEST_F(MetaSourceOnAlias, FillDropListFromLookupAndDropSql)
{
    TQnMetaSource* s = clients();
    ASSERT_TRUE(s->Prepare());
    ASSERT_TRUE(s->dataSet()->locate("ID", 2));
    // The "old" entry checks that each call replaces the list contents.
    QStringList items, codes{"old"};

    // The Cyrillic letter typed appears in Moscow and Oxford, not in Petersburg, and the codes
    // come back with the items.
    s->FillDropList("CNAME", "о", items, codes);
    EXPECT_EQ(items, QStringList({"Москва", "Оксфорд"}));
    EXPECT_EQ(codes, QStringList({"MSK", "O'X"}));

    // [NAME] holds the current client's name O'Brien, so the region of that name is excluded,
    // leaving codes 1 and 3.
    s->FillDropList("RNAME", "", items, codes);
    EXPECT_EQ(items, QStringList({"Центр", "Запад"}));
    EXPECT_EQ(codes, QStringList({"1", "3"}));

    // The only region starting with O' is the excluded one, so the list stays empty.
    s->FillDropList("RNAME", "O'", items, codes);
    EXPECT_TRUE(items.isEmpty());

    // The SQL text event also runs on drop-list SQL. Turning <> into = keeps only the region named
    // like the client.
    s->SetOnSQLTextEvent([](QObject*, const QString& text) { return QString(text).replace("<>", "="); });
    s->FillDropList("RNAME", "", items, codes);
    EXPECT_EQ(items, QStringList({"O'Brien"}));
}

// Next numbers come from the whole table, also when a filter shows only
// some rows of it, for sources over an alias and over a connection string.
TEST_F(MetaSourceOnAlias, NextNumbers)
{
    struct Case
    {
        TDataTechnology technology;
        const char* table;
        int key, number;
    };
    const Case cases[] = {
        // 31 December late in the evening still belongs to the year.
        {dtBDE, "DOCS", 51, 9},
        {dtADO, "DOCS", 51, 9},
        {dtBDE, "EMPTY_DOCS", 1, 1},
        {dtADO, "EMPTY_DOCS", 1, 1},
        {dtCustom, "DOCS", -1, -1},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(int(c.technology)) + " " + c.table;
        TQnMetaSource s;
        s.SetDataTechnology(c.technology);
        s.SetDataType(dtTable);
        s.SetDataBaseName("DEMO");
        s.SetBDESession(&session);
        s.SetADOConnection(t.db.get());
        s.Tables().AddTable("", c.table, "", "ID", "");
        if (c.technology != dtCustom) {
            // The link filter shows one row, yet the numbers are computed over the whole table.
            s.SetLinkFilter("ID = 2");
            ASSERT_TRUE(s.Prepare()) << label;
        }
        // dtCustom is never prepared and returns -1 for both numbers.
        EXPECT_EQ(s.NextKeyValue("NO"), c.key) << label;
        EXPECT_EQ(s.NextNumberInYear("NO", "DT"), c.number) << label;
    }
}

TEST_F(MetaSourceOnAlias, KeysLocateAndFilter)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnMetaSource* s = clients();
    // The second field's switch is replaced, so SORTBY gives way to KEY.
    s->Fields().GetItem(1)->Switch = "KEY";   // NAME becomes a second key
    ASSERT_TRUE(s->Prepare());
    EXPECT_EQ(s->GetKeyFieldNames(), "ID;NAME");
    // Key values are separated by "|", and the value beyond the two keys is ignored.
    s->LocateByKeyValues("2|O'Brien|ignored");
    EXPECT_EQ(s->GetKeyValues(), "2|O'Brien");
    s->FilterByKeyFields();
    // The text key is quoted with its apostrophe doubled.
    EXPECT_EQ(s->EditDataSet()->filter(), "ID = 2 AND NAME = 'O''Brien'");
    EXPECT_EQ(s->EditDataSet()->recordCount(), 1);
    EXPECT_EQ(s->GetEditKeyValues(), "2|O'Brien");

    // One key on a query compares texts: "007" is not 7.
    TQnMetaSource q(&owner);
    q.SetDataTechnology(dtBDE);
    q.SetDataType(dtQuery);
    q.SetDataBaseName("DEMO");
    q.SetBDESession(&session);
    q.SetSQL({"SELECT ID, NAME FROM CLIENTS ORDER BY ID"});
    q.Fields().AddField("ID", "Код", "", "", "KEY");
    ASSERT_TRUE(q.Prepare());
    // With one key on a query the values compare as text, so "007" finds nothing and the data set
    // ends at eof.
    q.LocateByKeyValues("007");
    EXPECT_TRUE(q.dataSet()->eof());
    q.LocateByKeyValues("7");
    EXPECT_EQ(q.dataSet()->fieldByName("NAME")->asString(), "Петров");

    q.dataSet()->first();
    EXPECT_FALSE(q.LocateValues("NAME", {"Никто"}));
    EXPECT_FALSE(q.LocateValues("ID;NAME", {1, "Петров"}));
    // Each failed locate reports the not-found text followed by the sought value or field names,
    // and the current row stays on ID 1.
    EXPECT_EQ(ui.messages(), QStringList({"Не найденоНикто", "Не найденоID;NAME"}));
    EXPECT_EQ(q.dataSet()->fieldByName("ID")->asInteger(), 1);
    EXPECT_TRUE(q.LocateValues("ID;NAME", {7, "Петров"}));

    q.Fields().GetItem(0)->Switch.clear();
    // With no key switch left, filtering only reports the message.
    q.FilterByKeyFields();
    EXPECT_EQ(ui.lastMessage(), "Не найдено ни одного ключевого поля.");
}

TEST_F(MetaSourceOnAlias, ListsOfTablesFieldsAndTemplates)
{
    TQnMetaSource* s = clients();
    EXPECT_EQ(s->ListTables(), QStringList({"CITIES", "CLIENTS", "DOCS", "EMPTY_DOCS", "REGIONS"}));
    EXPECT_EQ(s->ListTableFields("DOCS"), QStringList({"ID", "NO", "DT"}));
    // Each template reads "name | technology | connection". ListTemplates keeps those of one
    // technology, or all of them for an empty name.
    s->ConnectionTemplates() = {"Демо | ADO | Provider=SQLite;Data Source=" + t.dir.filePath("test.db"),
                                "Склад | CDE | x", "Архив | ADO | y"};
    EXPECT_EQ(s->ListTemplates("ADO"), QStringList({"Демо", "Архив"}));
    EXPECT_EQ(s->ListTemplates(""), QStringList({"Демо", "Склад", "Архив"}));
    s->SetDataTechnology(dtADO);
    // An ADO source named after a template uses that template's connection string to reach the
    // same file.
    s->SetDataBaseName("Демо");
    EXPECT_EQ(s->ListTableFields("CITIES"), QStringList({"CODE", "NAME"}));
}

// The lookup window chooses a city; the client's key takes its code and the
// cities keep the filter they had.
TEST_F(MetaSourceOnAlias, ChooseLookupValue)
{
    TQnMetaSource* s = clients();
    s->Fields().GetItem(2)->Switch = "COMPLEX NAME";
    ASSERT_TRUE(s->Prepare());
    TDataSet* cities = s->Tables().FindByAlias("C")->DataSet;
    QString seen;
    // The lookup window gets the cities unfiltered, indexed by NAME and standing on the current
    // client's city. The hook moves to SPB and returns true to accept it.
    TQnMetaSource::SetWindowHook([&](TQnMetaSource&, TQnMetaSource::TWindowKind kind, TDataSet* ds) {
        EXPECT_EQ(kind, TQnMetaSource::TWindowKind::wkLookup);
        EXPECT_FALSE(ds->filtered());
        EXPECT_EQ(ds->indexFieldNames(), "NAME");
        seen = ds->fieldByName("CODE")->asString();
        ds->locate("CODE", "SPB");
        return true;
    });
    s->dataSet()->first();
    s->dataSet()->edit();
    // The filter hides the very row the hook will choose, which shows the window works without it
    // and puts it back afterwards.
    cities->setFilter("CODE <> 'SPB'");
    cities->setFiltered(true);
    s->ChooseLookupValue("CNAME");
    TQnMetaSource::SetWindowHook(nullptr);
    EXPECT_EQ(seen, "MSK");
    EXPECT_EQ(s->dataSet()->fieldByName("CITY_CODE")->asString(), "SPB");
    EXPECT_EQ(cities->filter(), "CODE <> 'SPB'");
    EXPECT_TRUE(cities->filtered());
}

TEST(MetaSourceSql, ReplaceFieldMacros)
{
    TMemTable table;
    table.fieldDefs().add("NAME", TFieldType::ftString, 20);
    table.fieldDefs().add("N", TFieldType::ftInteger);
    table.createDataSet();
    table.appendRecord({"O'Brien", 5});
    TQnMetaSource s;
    s.SetDataTechnology(dtCustom);
    s.setDataSet(&table);
    s.Fields().AddField("NAME", "", "", "", "");
    s.Fields().AddField("N", "", "", "", "");
    s.Fields().AddField("GONE", "", "", "", "");
    // [name] matches NAME whatever the case. GONE is described but has no field, and OTHER is not
    // described, so both stay as they are.
    const QString text = "x='[name]' [N] [GONE] [OTHER]";
    EXPECT_EQ(s.ReplaceFieldMacros(text, false), text) << "before Prepare there is no edit data set";
    ASSERT_TRUE(s.Prepare());
    EXPECT_EQ(s.ReplaceFieldMacros(text, false), "x='O''Brien' 5 [GONE] [OTHER]");
    // With true, each apostrophe becomes the <QUOTE_0027> marker instead of being doubled.
    EXPECT_EQ(s.ReplaceFieldMacros(text, true), "x='O<QUOTE_0027><QUOTE_0027>Brien' 5 [GONE] [OTHER]");
}

TEST(MetaSourceSql, CaptionsMissingFieldsAndPresetValues)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnMetaSource s;
    // Without a data set, the source only reports a message.
    s.AddMissingFields();
    EXPECT_EQ(ui.lastMessage(), "Нет источника данных.");

    TMemTable table;
    for (const char* name : {"A", "B", "C", "D", "E"})
        table.fieldDefs().add(name, TFieldType::ftString, 10);
    table.createDataSet();
    table.appendRecord({"1", "2", "3", "4", "5"});
    s.SetDataTechnology(dtCustom);
    s.setDataSet(&table);
    // The lowercase "c" matches field C, so C is not added again. It keeps 7 in the column shown
    // as Order.
    s.Fields().AddField("c", "Третье", "", "7", "SORTBY A");
    ASSERT_TRUE(s.Prepare());
    s.AddMissingFields();
    QStringList lines;
    for (const auto& f : s.Fields())
        lines << f->FieldName + ":" + f->Order;
    EXPECT_EQ(lines, QStringList({"c:7", "A:1", "B:1", "D:2", "E:3"}));

    const struct
    {
        const char* caption;
        const char* sortCaption;
        const char* fieldName;
    } captions[] = {{"Третье", "A", "c"}, {"B", "B", "B"}, {"Нет", "Нет", ""}};
    for (const auto& c : captions) {
        // A SORTBY field's sort caption is the sorted field's name. An unknown caption comes back
        // as itself with an empty field name.
        EXPECT_EQ(s.GetSortCaption(c.caption), c.sortCaption) << c.caption;
        EXPECT_EQ(s.FieldNameByCaption(c.caption), c.fieldName) << c.caption;
    }
    EXPECT_EQ(s.FieldNoByDisplayName("Третье"), 3);
    // FieldNoByDisplayName looks up display names, which are captions, so the field name C is not
    // found.
    EXPECT_EQ(s.FieldNoByDisplayName("C"), -1);

    s.Fields().GetItem(1)->Value = "новое";
    table.edit();
    // Only A has a preset value. B keeps the value of the record.
    s.ApplyPresetValues();
    EXPECT_EQ(table.fieldByName("A")->asString(), "новое");
    EXPECT_EQ(table.fieldByName("B")->asString(), "2");
}

TEST(MetaSourceSql, NextKeyValueOfAVirtualTable)
{
    TQnCDSSession session;
    TMemTable* items = session.AddDatabase("VDB")->AddTable("ITEMS");
    items->fieldDefs().add("ID", TFieldType::ftInteger);
    items->createDataSet();
    TQnMetaSource s;
    s.SetDataTechnology(dtCDE);
    s.SetDataType(dtTable);
    s.SetDataBaseName("VDB");
    s.SetCurrentCDSSession(&session);
    s.Tables().AddTable("", "ITEMS", "", "", "");
    ASSERT_TRUE(s.Prepare());
    EXPECT_EQ(s.NextKeyValue("ID"), 1);
    items->appendRecord({41});
    items->appendRecord({7});
    // The next key is the largest ID plus one, so 41 gives 42 although 7 was added last. An empty
    // table gives 1.
    EXPECT_EQ(s.NextKeyValue("ID"), 42);
}

// The editor works on a copy: OK writes it back, Cancel leaves the source as it was.
TEST(MetaSourceSql, EditComponentWorksOnACopy)
{
    TQnMetaSource s;
    s.SetCaption("Клиенты");
    EXPECT_FALSE(s.EditComponent()) << "no editor installed";
    // The first pass cancels and the second accepts. Only the accepted copy is written back, so
    // the source ends with the new caption and one field.
    for (const bool ok : {false, true}) {
        QPointer<TQnMetaSource> copy;
        TQnMetaSource::SetEditorHook([&](TQnMetaSource& c) {
            copy = &c;
            EXPECT_EQ(c.Caption(), "Клиенты");
            c.SetCaption("Заказчики");
            c.Fields().AddField("ID", "", "", "", "");
            return ok;
        });
        EXPECT_EQ(s.EditComponent(), ok);
        EXPECT_TRUE(copy.isNull()) << "the copy is freed";
    }
    TQnMetaSource::SetEditorHook(nullptr);
    EXPECT_EQ(s.Caption(), "Заказчики");
    EXPECT_EQ(s.Fields().Count(), 1);
}

TEST(MetaSourceSql, SqlWindowText)
{
    TSqlQuery query;
    query.setSql("SELECT 1");
    EXPECT_EQ(TQnMetaSource::SQLWindowText(&query), "SELECT 1");
    TSqlTable table;
    // A table without a filter has no text to show. With a filter, the text names it.
    EXPECT_EQ(TQnMetaSource::SQLWindowText(&table), "");
    table.setFilter("ID = 1");
    EXPECT_EQ(TQnMetaSource::SQLWindowText(&table), "Выставлен фильтр на источнике: ID = 1");
}

} // namespace
