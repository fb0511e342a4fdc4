/*
 * Tests how a meta source saves to and loads from an INI section, which defaults it applies on
 * load, how it turns its fields to text and back, and what it copies to another source. They also
 * cover lookups by alias and data field, data set names, connection templates and how a key code
 * reaches the record. fill sets the stored members and expectSameDescription compares them, so the
 * round-trip test and the copy test check the same member list. Tests that write files put them in
 * a QTemporaryDir. The last test relies on constructing a meta source to install the default
 * key-code hook before that hook is read.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "foundation/ini_file.h"
#include "data/connection_templates.h"
#include "foundation/key_code_hook.h"
#include "meta/meta_key_code.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"

namespace {

// A source with every stored member set away from its default.
void fill(TQnMetaSource& s)
{
    // The caption is Cyrillic, so the round trip also checks that non-ASCII text comes back
    // unchanged.
    s.SetCaption("Клиенты");
    s.SetDataTechnology(dtBDE);
    s.SetDataType(dtQueryTable);
    s.SetDataBaseName("DEMO");
    s.SetPath("/data/demo");
    // The second SQL line holds a doubled quote, so a save or load that strips or rewrites quote
    // characters would fail the comparison.
    s.SetSQL({"SELECT * FROM CLIENTS", "WHERE NAME = 'O''Brien'"});
    s.SetConnectionString("Provider=SQLite;Data Source=x.db");
    s.SetDetailFieldNameFrom("ID");
    s.SetDetailFieldNameTo("CLIENT_ID");
    s.SetDetailFilterType(ftQueryParam);
    s.SetRefreshAfterPost(true);
    s.SetGoAfterInsert(aiInserted);
    s.SetCheckFilter(false);
    s.SetEditing(true);
    s.setEnabled(false);
    // Each script kind from 0 to kMetaScriptCount-1 gets a distinct name, so keys that were
    // swapped on save or load would show up as a mismatch.
    for (int i = 0; i < kMetaScriptCount; ++i)
        s.SetScriptName(TQnMetaScriptKind(i), QStringLiteral("Script_%1").arg(i));
    // These fields cover a key field, a dotted table-qualified name with a PAGE switch, and the
    // non-numeric width "x", which must round trip as plain text.
    s.Fields().AddField("ID", "Код", "8", "1", "KEY;READONLY");
    s.Fields().AddField("C.NAME", "Город", "20", "2", "SMALLREF; PAGE Адрес");
    s.Fields().AddField("NOTE", "Примечание", "x", "3", "");
    // The first table has alias C and no database name. The second has an empty alias and the
    // relation "CITY_ID-C".
    s.Tables().AddTable("", "CITIES", "C", "ID", "");
    s.Tables().AddTable("OTHER", "CLIENTS", "", "ID", "CITY_ID-C");
}

// Tables are compared through GetAlias rather than AliasName, so a loaded table whose alias was
// filled from its name still matches a saved one that holds an empty alias.
void expectSameDescription(const TQnMetaSource& a, const TQnMetaSource& b)
{
    EXPECT_EQ(a.Caption(), b.Caption());
    EXPECT_EQ(a.DataTechnology(), b.DataTechnology());
    EXPECT_EQ(a.DataType(), b.DataType());
    EXPECT_EQ(a.DataBaseName(), b.DataBaseName());
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_EQ(a.SQL(), b.SQL());
    EXPECT_EQ(a.ConnectionString(), b.ConnectionString());
    EXPECT_EQ(a.DetailFieldNameFrom(), b.DetailFieldNameFrom());
    EXPECT_EQ(a.DetailFieldNameTo(), b.DetailFieldNameTo());
    EXPECT_EQ(a.DetailFilterType(), b.DetailFilterType());
    EXPECT_EQ(a.RefreshAfterPost(), b.RefreshAfterPost());
    EXPECT_EQ(a.GoAfterInsert(), b.GoAfterInsert());
    EXPECT_EQ(a.CheckFilter(), b.CheckFilter());
    EXPECT_EQ(a.Editing(), b.Editing());
    EXPECT_EQ(a.enabled(), b.enabled());
    for (int i = 0; i < kMetaScriptCount; ++i)
        EXPECT_EQ(a.ScriptName(TQnMetaScriptKind(i)), b.ScriptName(TQnMetaScriptKind(i)));
    // ASSERT ends the helper on a count mismatch, so the loop below never indexes past the shorter
    // list.
    ASSERT_EQ(a.Fields().Count(), b.Fields().Count());
    for (int i = 0; i < a.Fields().Count(); ++i) {
        EXPECT_EQ(a.Fields()[i]->FieldName, b.Fields()[i]->FieldName);
        EXPECT_EQ(a.Fields()[i]->Caption, b.Fields()[i]->Caption);
        EXPECT_EQ(a.Fields()[i]->Width, b.Fields()[i]->Width);
        EXPECT_EQ(a.Fields()[i]->Order, b.Fields()[i]->Order);
        EXPECT_EQ(a.Fields()[i]->Switch, b.Fields()[i]->Switch);
    }
    ASSERT_EQ(a.Tables().Count(), b.Tables().Count());
    for (int i = 0; i < a.Tables().Count(); ++i) {
        EXPECT_EQ(a.Tables()[i]->DatabaseName, b.Tables()[i]->DatabaseName);
        EXPECT_EQ(a.Tables()[i]->TableName, b.Tables()[i]->TableName);
        EXPECT_EQ(a.Tables()[i]->GetAlias(), b.Tables()[i]->GetAlias());
        EXPECT_EQ(a.Tables()[i]->IndexName, b.Tables()[i]->IndexName);
        EXPECT_EQ(a.Tables()[i]->Relation, b.Tables()[i]->Relation);
    }
}

TEST(MetaSource, SectionRoundTripThroughAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("sources.ini");
    TQnMetaSource saved;
    fill(saved);
    saved.SaveToFile(file, "MAIN_SECTION_0");

    TQnMetaSource loaded;
    loaded.LoadFromFile(file, "MAIN_SECTION_0");
    expectSameDescription(saved, loaded);
    // An empty alias is stored as the table name.
    EXPECT_EQ(loaded.Tables()[1]->AliasName, "CLIENTS");

    // Words in their stored spelling; the keys in their stored order.
    const TQnIniFile ini(file);
    // Enumerations are stored as words, not numbers, and these checks fix the exact spelling each
    // value must have in the file.
    EXPECT_EQ(ini.ReadString("MAIN_SECTION_0", "DATATECHNOLOGY", ""), "BDE_TYPE");
    EXPECT_EQ(ini.ReadString("MAIN_SECTION_0", "DATATYPE", ""), "QUERYTABLE");
    EXPECT_EQ(ini.ReadString("MAIN_SECTION_0", "DETAIL_FILTERTYPE", ""), "DETAIL_FILTERTYPE_QUERYPARAM");
    EXPECT_EQ(ini.ReadString("MAIN_SECTION_0", "GOAFTERINSERT", ""), "INSERTED");
    // ReadSection returns keys in file order. Keeping only the scalar keys checks their relative
    // order, whatever list keys lie between them.
    const QStringList keys = ini.ReadSection("MAIN_SECTION_0");
    const QStringList scalars = {"DATABASENAME", "PATH", "DATATECHNOLOGY", "DATATYPE", "ConnectionString",
                                 "DETAIL_FIELDNAME_FROM", "DETAIL_FIELDNAME_TO", "DETAIL_FILTERTYPE",
                                 "REFRESH_AFTERPOST", "GOAFTERINSERT", "CHECKFILTER", "EDITING",
                                 "SOURCECAPTION", "ENABLED", "AFTEROPEN_SCRIPT", "BEFOREEDIT_SCRIPT",
                                 "AFTEREDIT_SCRIPT", "BEFOREINSERT_SCRIPT", "AFTERINSERT_SCRIPT",
                                 "BEFOREDELETE_SCRIPT", "AFTERDELETE_SCRIPT", "ONCHANGE_SCRIPT"};
    QStringList order;
    for (const QString& k : keys)
        if (scalars.contains(k))
            order << k;
    EXPECT_EQ(order, scalars);
    // Parallel lists are written under keys with a _Lines suffix: field lists before table lists,
    // and the table relation list before the SQL list.
    EXPECT_LT(keys.indexOf("FIELDNAME_Lines"), keys.indexOf("TABLEDATABASENAME_Lines"));
    EXPECT_LT(keys.indexOf("TABLERELATION_Lines"), keys.indexOf("SQL_Lines"));

    // Saving again erases what the section held before.
    TQnMetaSource small;
    small.SaveToFile(file, "MAIN_SECTION_0");
    TQnMetaSource again;
    again.LoadFromFile(file, "MAIN_SECTION_0");
    // Zero counts mean the earlier FIELDNAME and TABLE lists were removed, not just left beside
    // new empty ones.
    EXPECT_EQ(again.Fields().Count(), 0);
    EXPECT_EQ(again.Tables().Count(), 0);
}

TEST(MetaSource, DefaultsOfAnEmptySectionAndUnknownWords)
{
    // The INI object has an empty file name, and this test only reads and writes it in memory.
    TQnIniFile ini(QString{});
    TQnMetaSource s;
    EXPECT_EQ(s.DataTechnology(), dtCustom);
    EXPECT_EQ(s.DataType(), dtTable);
    // CheckFilter and enabled are set to false first, so their true values after the load show
    // that loading reset them.
    s.SetCheckFilter(false);
    s.setEnabled(false);
    s.LoadFromIni(ini, "NONE");
    EXPECT_EQ(s.DataTechnology(), dtCustom);
    // Loading a section with no keys sets the data type to dtQuery, although a newly constructed
    // source starts at dtTable. The technology stays dtCustom.
    EXPECT_EQ(s.DataType(), dtQuery);
    EXPECT_EQ(s.DetailFilterType(), ftFilter);
    EXPECT_EQ(s.GoAfterInsert(), aiNone);
    EXPECT_TRUE(s.enabled());
    EXPECT_TRUE(s.CheckFilter());
    EXPECT_FALSE(s.Editing());
    EXPECT_FALSE(s.RefreshAfterPost());
    EXPECT_TRUE(s.SQL().isEmpty());

    // Words compare exactly; an unknown one leaves the value as it was.
    ini.WriteString("S", "DATATECHNOLOGY", "ado_type");
    ini.WriteString("S", "DATATYPE", "TABLE");
    ini.WriteString("S", "GOAFTERINSERT", "FIRST");
    s.SetDataTechnology(dtCDE);
    s.SetGoAfterInsert(aiLast);
    s.LoadFromIni(ini, "S");
    EXPECT_EQ(s.DataTechnology(), dtCDE);
    EXPECT_EQ(s.DataType(), dtTable);
    EXPECT_EQ(s.GoAfterInsert(), aiLast);
}

TEST(MetaSource, ShortParallelListStopsTheLoadKeepingEarlierFields)
{
    QTemporaryDir dir;
    TQnIniFile ini(dir.filePath("s.ini"));
    ini.WriteStrings("S", "FIELDNAME", {"A", "B", "C"});
    ini.WriteStrings("S", "FIELDCAPTION", {"a", "b", "c"});
    ini.WriteStrings("S", "FIELDWIDTH", {"1", "2", "3"});
    ini.WriteStrings("S", "FIELDORDER", {"1", "2", "3"});
    // The switch list has two entries against three in the other lists. Fields are built one index
    // at a time, so the third raises EListError after A and B are already added.
    ini.WriteStrings("S", "FIELDSWITCH", {"", ""});
    TQnMetaSource s;
    EXPECT_THROW(s.LoadFromIni(ini, "S"), EListError);
    ASSERT_EQ(s.Fields().Count(), 2);
    EXPECT_EQ(s.Fields()[1]->FieldName, "B");
}

TEST(MetaSource, FieldsTextRoundTrip)
{
    TQnMetaSource s;
    // The name has spaces at both ends. The generated text keeps them, and SetFieldsText trims
    // them, as the checks below show.
    s.Fields().AddField(" ID ", "Код", "8", "1", "KEY");
    s.Fields().AddField("C.NAME", "Город", "20", "", "");
    auto* blank = s.Fields().AddField("NOTE", "x", "", "3", "MEMO 5; PAGE Общие");
    blank->Caption.clear();
    const QString text = s.FieldsText();
    // A field line joins name, caption, width, order and switch with " | " and ends with " |".
    // Lines are separated by QChar(15), so three fields give two separators.
    EXPECT_EQ(text.section(QChar(15), 0, 0), " ID | Код | 8 | 1 | KEY |");
    EXPECT_EQ(text.count(QChar(15)), 2);

    TQnMetaSource t;
    t.Fields().AddField("OLD", "", "", "", "");
    // SetFieldsText replaces the existing OLD field instead of appending to it, which leaves a
    // count of three.
    t.SetFieldsText(text);
    ASSERT_EQ(t.Fields().Count(), 3);
    EXPECT_EQ(t.Fields()[0]->FieldName, "ID");
    EXPECT_EQ(t.Fields()[1]->Order, "");
    EXPECT_EQ(t.Fields()[2]->Caption, "");
    EXPECT_EQ(t.Fields()[2]->Switch, "MEMO 5; PAGE Общие");
    // Text generated from the parsed fields equals the original string, blank caption and empty
    // order included.
    EXPECT_EQ(t.FieldsText(), text);
}

TEST(MetaSource, CopySettingsFillsAliasesAndKeepsRunTimeStateOut)
{
    TQnMetaSource s;
    fill(s);
    s.Fields()[0]->Value = "7";
    s.LinkParameters() << "P=1";
    s.SetDataSetPrefix("ds_3_");
    s.Relations().AddRelation("CLIENTS", "CITY_ID", "C", "ID")->Kind = TQnMetaTableRelation::kLookup;
    s.SetPrepareEnabled(false);
    TQnMetaSource detail;
    s.SetDetailSource(&detail);
    s.SetLinkFilter("ID = 1");
    // None of the run-time state set from here up to the callback is expected in the copy. Detail
    // source, link filter, callback and a PrepareEnabled of false all stay at the copy's defaults.
    s.SetOnAfterPrepare([](QObject*) {});

    TQnMetaSource copy;
    s.CopySettingsTo(copy);
    expectSameDescription(s, copy);
    EXPECT_EQ(copy.Tables()[1]->AliasName, "CLIENTS");
    // Beyond the stored description, the copy receives the field value, link parameters, data set
    // prefix and relations together with their kind.
    EXPECT_EQ(copy.Fields()[0]->Value, "7");
    EXPECT_EQ(copy.LinkParameters(), QStringList{"P=1"});
    EXPECT_EQ(copy.DataSetPrefix(), "ds_3_");
    ASSERT_EQ(copy.Relations().Count(), 1);
    EXPECT_EQ(copy.Relations()[0]->Kind, TQnMetaTableRelation::kLookup);
    EXPECT_TRUE(copy.PrepareEnabled());
    EXPECT_EQ(copy.DetailSource(), nullptr);
    EXPECT_TRUE(copy.LinkFilter().isEmpty());
    EXPECT_FALSE(copy.OnAfterPrepare());
    // The copy owns its own descriptions.
    s.Fields().FreeAll();
    // Freeing the original's fields leaves the copy's three in place, so the copy does not hold
    // the same field objects.
    EXPECT_EQ(copy.Fields().Count(), 3);
}

TEST(MetaSource, LookupsByAliasAndDataFieldRaiseTheirMessages)
{
    TQnMetaSource s;
    fill(s);
    // Alias lookup trims and ignores case, and a table with an empty alias is found by its table
    // name. The data-field lookup also matches " cname" to C.NAME with the dot dropped.
    EXPECT_EQ(s.Tables().FindByAlias(" c ")->TableName, "CITIES");
    EXPECT_EQ(s.Tables().FindByAlias("clients")->TableName, "CLIENTS");
    EXPECT_EQ(s.Fields().FindByDataField(" cname")->FieldName, "C.NAME");
    EXPECT_TRUE(s.Fields().ContainsDataField("id"));
    try {
        s.Tables().FindByAlias("X");
        FAIL();
    } catch (const EQnError& e) {
        // Each failed lookup throws EQnError with a message that ends in the key that was searched
        // for.
        EXPECT_EQ(e.message(), "Не найдена таблица: X");
    }
    try {
        s.Fields().FindByDataField("NONE");
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Не найдено поле: NONE");
    }
    try {
        s.Relations().FindByAlias("C");
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Не найдена связь для таблицы: C");
    }
    // The filled source gives CLIENTS as its main alias. A source with no tables throws instead.
    EXPECT_EQ(s.GetMainAlias(), "CLIENTS");
    TQnMetaSource empty;
    EXPECT_THROW(empty.GetMainAlias(), EQnError);
}

TEST(MetaSource, DataSetNamesAreLatin)
{
    // The prefix is kept as given. Cyrillic letters are transliterated, and the space and the '$'
    // each become '_'.
    EXPECT_EQ(TQnMetaSource::MakeDataSetName("ds_1_", "Счёт 1$"), "ds_1_Schjot_1_");
    EXPECT_EQ(TQnMetaSource::MakeDataSetName("ds_2_", "MainQuery"), "ds_2_MainQuery");
    // Soft and hard signs turn into quotes, which are dropped.
    EXPECT_EQ(TQnMetaSource::MakeDataSetName("ds_3_", "Объём"), "ds_3_Objom");
}

TEST(MetaSource, ConnectionTemplatesAndTheirResolution)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("templates.ini");
    {
        TQnIniFile ini(file);
        ini.WriteStrings("CONNECTION_TEMPLATES", "TEMPLATES",
                         {"DBASE | ADO | D", "EXCEL | ADO | Provider=X;Data Source=[PATH];Ext=[PATH]",
                          "CUSTOM | ADO | "});
    }
    // The templates file is set only while s is constructed. s keeps the three lines it read then,
    // after the setting is cleared.
    SetShippedConnectionTemplatesFile(file);
    TQnMetaSource s;
    SetShippedConnectionTemplatesFile(QString());
    ASSERT_EQ(s.ConnectionTemplates().size(), 3);
    // The stored line keeps its trailing space after the empty template part.
    EXPECT_EQ(s.ConnectionTemplates()[2], "CUSTOM | ADO | ");

    s.SetPath("/tmp/book.xls");
    s.SetDataBaseName("EXCEL");
    // Only the first [PATH] is replaced.
    EXPECT_EQ(s.ResolveConnectionString(), "Provider=X;Data Source=/tmp/book.xls;Ext=[PATH]");
    // Names are matched case-sensitively, so "excel" finds no template and resolves to an empty
    // string.
    s.SetDataBaseName("excel");
    EXPECT_EQ(s.ResolveConnectionString(), "");
    // The last line of a name wins.
    s.ConnectionTemplates() << "EXCEL | ADO | Second";
    // A line appended later for the same name overrides the earlier EXCEL line.
    s.SetDataBaseName("EXCEL");
    EXPECT_EQ(s.ResolveConnectionString(), "Second");
    s.SetDataBaseName("CUSTOM");
    s.SetConnectionString("Provider=SQLite;Data Source=a.db");
    // The CUSTOM template text is empty, and the result is the source's own connection string.
    EXPECT_EQ(s.ResolveConnectionString(), "Provider=SQLite;Data Source=a.db");
}

// The program's own templates file holds the five templates in their order.
TEST(MetaSource, ShippedTemplatesFile)
{
    // VESK_SOURCE_DIR is a macro joined to the literal at compile time, so the file is read from
    // the source tree.
    const QStringList t = ReadConnectionTemplates(QStringLiteral(VESK_SOURCE_DIR "/data/connection_templates.ini"));
    ASSERT_EQ(t.size(), 5);
    QStringList names;
    for (const QString& line : t)
        names << line.section('|', 0, 0).trimmed();
    EXPECT_EQ(names, QStringList({"DBASE", "ACCESS", "EXCEL", "ORACLE", "CUSTOM"}));
}

// A fast-choice key code goes into the field that the chosen field's
// table is related through.
TEST(MetaSource, KeyCodeGoesThroughTheRelation)
{
    TQnMetaSource s;
    ASSERT_TRUE(DefaultApplyKeyCode());   // installed by the first meta source
    TMemTable table;
    table.fieldDefs().add("ID", TFieldType::ftInteger);
    table.fieldDefs().add("CITY_ID", TFieldType::ftInteger);
    table.createDataSet();
    table.appendRecord({1, 5});
    // The source is attached to the table, so the key code is written into the table's current
    // record.
    s.setDataSet(&table);
    s.Fields().AddField("ID", "", "", "", "");
    s.Fields().AddField("C.NAME", "Город", "", "", "SMALLREF");
    s.Fields().AddField("D.NAME", "Район", "", "", "SMALLREF");
    // Only alias C has a relation. D.NAME is a field whose table has no relation.
    s.Relations().AddRelation("CLIENTS", "CITY_ID", "C", "ID");

    // "cname" matches C.NAME. Alias C leads through the relation to CITY_ID, which gets 42, and
    // the table is put into edit mode.
    DefaultApplyKeyCode()(&s, "cname", "42");
    EXPECT_EQ(table.state(), TDataSetState::dsEdit);
    EXPECT_EQ(table.fieldByName("CITY_ID")->asInteger(), 42);
    // Posting returns the table to browse mode with 42 stored, which later checks rely on.
    table.post();
    // Through the edit source too.
    s.EditSource()->setDataSet(&table);
    ApplyMetaKeyCode(s.EditSource(), "CNAME", "43");
    EXPECT_EQ(table.fieldByName("CITY_ID")->asInteger(), 43);
    // Cancelling drops the 43, so CITY_ID reads 42 again.
    table.cancel();
    try {
        // The field lookup succeeds, but the relation lookup for alias D fails and its message
        // propagates.
        ApplyMetaKeyCode(&s, "DNAME", "1");
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), "Не найдена связь для таблицы: D");
    }
    // Sources that are not meta sources are left alone.
    TDataSource plain;
    plain.setDataSet(&table);
    // A TDataSource that is not a meta source causes no edit, so the table stays in browse mode
    // with 42.
    ApplyMetaKeyCode(&plain, "CNAME", "44");
    EXPECT_EQ(table.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.fieldByName("CITY_ID")->asInteger(), 42);
}

} // namespace
