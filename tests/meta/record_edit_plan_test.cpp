/*
 * Tests the pure functions behind the record editor and the meta source editor. They cover
 * choosing an editor from a field's switch and type, cell sizes, laying fields out on pages and
 * lines, parsing defaults, splitting dashed values, building file copy paths, toggling switch
 * keywords, the enable tables and duplicate captions. Most tests are tables of cases, and the case
 * text is streamed into each expectation so a failure names its row. The plan helper reuses one
 * static field list and clears it on every call.
 */
#include <gtest/gtest.h>
#include "meta/meta_field.h"
#include "meta/record_edit_plan.h"

namespace {

using K = TRecordEditorKind;
using T = TFieldType;

TEST(RecordEditPlan, EditorFollowsTheLastMatchingSwitch)
{
    struct Case { const char* sw; T type; K kind; };
    // A field type can select an editor on its own, as the date types do. Among the switches,
    // CHECKBOX and CALCULATOR win over both MEMO and a date type.
    const Case cases[] = {
        {"", T::ftString, K::Plain},
        {"MEMO 5", T::ftString, K::Memo},
        {"MEMO 5", T::ftDateTime, K::Date},          // a date type beats MEMO
        {"", T::ftTimeStamp, K::Date},
        {"CHECKBOX", T::ftDate, K::CheckBox},        // CHECKBOX beats the date type
        {"SMALLREF", T::ftString, K::Lookup},
        {"FILENAME", T::ftString, K::File},
        {"COMPLEX", T::ftString, K::Reference},
        {"COMPLEX;WINDOW W1-CODE", T::ftString, K::PickWindow},
        {"LISTBOX a-b", T::ftString, K::ListBox},
        {"MEMO 3;CALCULATOR", T::ftMemo, K::Calculator},  // CALCULATOR beats all
        {"readonly; checkbox", T::ftString, K::CheckBox},  // keywords ignore case
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRecordEditor(c.sw, c.type), c.kind) << c.sw;
}

TEST(RecordEditPlan, SizesFromWidthOrderAndMemoLines)
{
    // In these cases width "10" gives 80, and a non-numeric width falls back to 160.
    EXPECT_EQ(RecordCellWidth("10"), 80);
    EXPECT_EQ(RecordCellWidth("wide"), 160);
    EXPECT_EQ(RecordEditLine(" 3 "), 3);
    EXPECT_EQ(RecordEditLine("x"), 0);
    // A MEMO with a line count of 4 gives 72, and a MEMO without a count gives 180.
    EXPECT_EQ(RecordMemoHeight("MEMO 4"), 72);
    EXPECT_EQ(RecordMemoHeight("MEMO"), 180);
}

struct PlanField { const char* name; const char* order; const char* sw; };

TRecordEditPlan plan(std::initializer_list<PlanField> list, QStringList missing = {})
{
    // The list is static and freed at the start of each call, so each plan sees only the fields
    // passed in.
    static TQnMetaFields fields;
    fields.FreeAll();
    for (const PlanField& f : list)
        fields.AddField(f.name, "", "10", f.order, f.sw);
    // The predicate tells the planner whether the data set has a field. Names listed in missing
    // answer false.
    return PlanRecordEdit(fields, [missing](const QString& n) { return !missing.contains(n); });
}

QStringList captions(const TRecordEditPlan& p)
{
    QStringList out;
    for (const auto& page : p.pages)
        out << page.caption + ":" + QString::number(page.lineCount);
    return out;
}

QStringList cells(const TRecordEditPlan& p)
{
    QStringList out;
    for (const auto& c : p.cells)
        out << c.dataField + "@" + c.page + "/" + QString::number(c.line);
    return out;
}

TEST(RecordEditPlan, PagesAndLinesFromTheFields)
{
    struct Case {
        const char* what;
        std::initializer_list<PlanField> fields;
        QStringList missing;
        QStringList pages;
        QStringList cells;
        bool tabs;
    };
    const Case cases[] = {
        {"no PAGE: one page without a tab", {{"A", "1", ""}, {"B", "2", ""}}, {}, {":2"}, {"A@/1", "B@/2"}, false},
        {"line 0 or text: no cell, but the page counts",
         {{"A", "1", ""}, {"B", "0", "PAGE Прочее"}, {"C", "x", "PAGE Ещё"}}, {},
         {"Основное:1", "Прочее:0", "Ещё:0"}, {"A@Основное/1"}, true},
        {"two cells on line 3, empty lines 1 and 2",
         {{"A", "1", ""}, {"B", "3", "PAGE Адрес"}, {"C", "3", "PAGE Адрес"}}, {},
         {"Основное:1", "Адрес:3"}, {"A@Основное/1", "B@Адрес/3", "C@Адрес/3"}, true},
        {"named page first: the unnamed one keeps an empty caption",
         {{"A", "1", "PAGE Один"}, {"B", "1", ""}}, {}, {"Один:1", ":1"}, {"A@Один/1", "B@/1"}, true},
        {"page names compare trimmed and ignoring case",
         {{"A", "1", "PAGE Адрес"}, {"B", "2", "PAGE  адрес "}}, {}, {"Адрес:2"}, {"A@Адрес/1", "B@Адрес/2"}, true},
        {"a field the data set lacks gets no cell",
         {{"A", "1", ""}, {"B", "1", ""}}, {"B"}, {":1"}, {"A@/1"}, false},
    };
    for (const Case& c : cases) {
        const TRecordEditPlan p = plan(c.fields, c.missing);
        EXPECT_EQ(captions(p), c.pages) << c.what;
        EXPECT_EQ(cells(p), c.cells) << c.what;
        EXPECT_EQ(p.tabsVisible, c.tabs) << c.what;
    }
}

TEST(RecordEditPlan, DefaultsInTheirOrder)
{
    // Defaults come back in the reverse of their order in the switch. AUTONUMBER carries the date
    // field name, and CALCULATED produces no defaults even when DEFAULT is also present.
    struct Case { const char* sw; std::vector<TRecordDefault::Kind> kinds; QStringList values; };
    using D = TRecordDefault;
    const Case cases[] = {
        {"DEFAULT 5; AUTOTODAY", {D::Today, D::Value}, {"", "5"}},
        {"IFEMPTY Нет;AUTOZERO;AUTONUMBER DATE_DOC", {D::NumberInYear, D::Zero, D::IfEmpty}, {"DATE_DOC", "", "Нет"}},
        {"CALCULATED;DEFAULT 1", {}, {}},
        {"READONLY", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<D::Kind> kinds;
        QStringList values;
        for (const D& d : RecordDefaults(c.sw)) {
            kinds.push_back(d.kind);
            values << d.value;
        }
        EXPECT_EQ(kinds, c.kinds) << c.sw;
        EXPECT_EQ(values, c.values) << c.sw;
    }
}

TEST(RecordEditPlan, DashValuesAndListItems)
{
    // With true, both parts are trimmed around the dash.
    const TDashPair ask = SplitDashValue("Сохранить? - 1 ", true);
    EXPECT_EQ(ask.head, "Сохранить?");
    EXPECT_EQ(ask.tail, "1");
    // With false, the split is at the first dash. The head is trimmed, and the tail keeps its
    // trailing space and any further dashes.
    const TDashPair change = SplitDashValue(" HAND-Да-Нет ", false);
    EXPECT_EQ(change.head, "HAND");
    EXPECT_EQ(change.tail, "Да-Нет ");
    // A value with no dash gives an empty tail.
    EXPECT_EQ(SplitDashValue("W1", true).tail, "");
    // Items are split at every dash and trimmed.
    EXPECT_EQ(ListBoxItems(" a - b-c "), (QStringList{"a", "b", "c"}));
}

TEST(RecordEditPlan, FileCopyTargetStaysInItsFolder)
{
    struct Case { const char* name; const char* folder; const char* target; };
    // Only the last name component is kept, with backslashes also treated as separators. A bare
    // "..", a relative name with no folder, or a control character gives an empty path, while an
    // absolute name with no folder is returned as is.
    const Case cases[] = {
        {"Договор 5.pdf", "/srv/docs", "/srv/docs/Договор 5.pdf"},
        {"../../etc/passwd", "/srv/docs/", "/srv/docs/passwd"},
        {"a\\b\\c.txt", "/srv/docs", "/srv/docs/c.txt"},
        {"..", "/srv/docs", ""},
        {"sub/../../x.txt", "", ""},
        {"/srv/docs/a.txt", "", "/srv/docs/a.txt"},
        {"a\x01.txt", "/srv", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileCopyTarget(QString::fromUtf8(c.name), c.folder), QString::fromUtf8(c.target)) << c.name;
}

TEST(MetaSourceEditorLogic, SwitchToggling)
{
    struct Case { const char* before; const char* keyword; const char* after; };
    // AddSwitch removes a keyword that is present and otherwise appends it after a ';'. With
    // "CUBE_HIDE;HIDE", both occurrences of HIDE and the separator between them go, leaving CUBE_.
    const Case cases[] = {
        {"MEMO 5", "READONLY", "MEMO 5;READONLY"},
        {"MEMO 5;READONLY", "READONLY", "MEMO 5"},
        {"CUBE_HIDE;HIDE", "HIDE", "CUBE_"},
        {"", "KEY", "KEY"},
        {"KEY;", "HIDE", "KEY;HIDE"},
        {"KEY;HIDE;MEMO", "HIDE", "KEY;MEMO"},
        {"readonly", "READONLY", "readonly;READONLY"},   // the editor's test is case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddSwitch(c.before, c.keyword), c.after) << c.before << " + " << c.keyword;
    // Separators left at either end are removed too, so ";HIDE;" becomes empty.
    EXPECT_EQ(RemoveSwitch(";HIDE;", "HIDE"), "");
}

TEST(MetaSourceEditorLogic, TechnologyAndKindEnableTable)
{
    struct Case {
        TDataTechnology technology; const char* alias;
        bool alias_, test, setup, path, tableAliases, table, query, queryTable, forceTable;
    };
    // The alias CUSTOM turns setup on and path off, and dtCDE allows only the table kind and
    // forces it. dtClient enables just the alias and test controls, and dtCustom enables nothing.
    const Case cases[] = {
        {dtBDE, "DEMO", true, true, false, false, true, true, true, true, false},
        {dtADO, "DEMO", true, true, false, true, false, true, true, true, false},
        {dtADO, "CUSTOM", true, true, true, false, false, true, true, true, false},
        {dtCDE, "BASE", true, true, false, true, false, true, false, false, true},
        {dtCDE, "CUSTOM", true, true, true, false, false, true, false, false, true},
        {dtClient, "", true, true, false, false, false, false, false, false, false},
        {dtCustom, "", false, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const auto st = MetaSourceTechnologyState(c.technology, c.alias);
        const std::vector<bool> got = {st.alias, st.test, st.setup, st.path, st.tableAliasCommands,
                                       st.kindTable, st.kindQuery, st.kindQueryTable, st.forceTable};
        const std::vector<bool> want = {c.alias_, c.test, c.setup, c.path, c.tableAliases,
                                        c.table, c.query, c.queryTable, c.forceTable};
        EXPECT_EQ(got, want) << int(c.technology) << " " << c.alias;
    }
    struct KindCase { TDataType kind; bool tables, sql, refresh; };
    // A table enables tables and refresh, a query enables only SQL, and a query table enables all
    // three.
    for (const KindCase& k : {KindCase{dtTable, true, false, true}, KindCase{dtQuery, false, true, false},
                              KindCase{dtQueryTable, true, true, true}}) {
        const auto st = MetaSourceKindState(k.kind);
        EXPECT_EQ((std::vector<bool>{st.tables, st.sql, st.refresh}), (std::vector<bool>{k.tables, k.sql, k.refresh}));
    }
}

TEST(MetaSourceEditorLogic, DuplicateCaptions)
{
    // The result is the index of the first repeated caption. Empty captions count as duplicates,
    // captions compare case-sensitively, and -1 means no duplicate.
    EXPECT_EQ(FindDuplicateCaption({"Код", "Имя", "Код"}), 2);
    EXPECT_EQ(FindDuplicateCaption({"", "Имя", ""}), 2);
    EXPECT_EQ(FindDuplicateCaption({"Код", "код"}), -1);
}

} // namespace
