/*
 * Tests the functions that decide which editor controls are enabled or checked and how the edited
 * objects are adjusted. They cover the transfer editor by data technology, alias and two boxes,
 * the link editor by relation and value kind, the link list's move buttons and the script editor
 * by its inputs. Each case feeds in plain values and compares a returned struct of flags, so no
 * window is built. The file ends with line insertion at a caret column and macro expansion of
 * script texts.
 */
#include <gtest/gtest.h>
#include "data/environment.h"
#include "meta/charge.h"
#include "meta/coordinator.h"
#include "meta/editor_states.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "meta/script_runner.h"

namespace {

// ---- Transfer editor ----

struct TransferCase
{
    const char* name;
    TDataTechnology technology;
    const char* alias;
    // The add and auto-clear boxes as given to the editor; expected holds the flags in the order
    // of the comment below.
    bool add, autoClear;
    // alias, test, configure, path, add, addChecked, table, destPreview,
    // autoClear, autoClearChecked, sqlButtons, mapping
    std::array<bool, 12> expected;
};

// Lists the flags in the order of the expected arrays, so each case needs one comparison.
std::array<bool, 12> flags(const TTransferControlStates& s)
{
    return {s.alias, s.test,        s.configure, s.path,      s.add,        s.addChecked,
            s.table, s.destPreview, s.autoClear, s.autoClearChecked, s.sqlButtons, s.mapping};
}

TEST(TransferControlStates, ByTechnologyAndBoxes)
{
    // BDE while adding turns everything on but configure and path. ADO with the alias CUSTOM turns
    // configure on and path off, and with Шаблон the reverse. ClientDataSet has no table, preview
    // or clearing, yet reports add and auto-clear checked though both boxes were off. Custom also
    // disables alias and test.
    const TransferCase cases[] = {
        {"BDE adding", dtBDE, "DEMO", true, true, {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        // Not adding: the table, its preview, clearing and the map go off, clearing unchecked.
        {"BDE only SQL", dtBDE, "DEMO", false, true, {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"ADO custom string", dtADO, "CUSTOM", true, false, {1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1}},
        {"ADO template", dtADO, "Шаблон", true, false, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1}},
        // Virtual database: always adds, no SQL statements.
        {"CDE", dtCDE, "VDB", false, false, {1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1}},
        {"ClientDataSet", dtClient, "", false, false, {1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1}},
        {"Custom", dtCustom, "", false, false, {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1}},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = TransferControlStates(c.technology, QString::fromUtf8(c.alias), c.add, c.autoClear);
        std::array<bool, 12> want;
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = c.expected[i];
        EXPECT_EQ(flags(s), want);
    }
}

// ApplyTransferStates writes the flags into the transfer; in these cases OnlySQL becomes the
// opposite of addChecked, and AutoClear follows autoClearChecked.
TEST(TransferControlStates, WrittenBackToTheTransfer)
{
    TQnDBCharge charge;
    charge.SetOnlySQL(true);
    charge.SetAutoClear(true);
    // BDE while not adding leaves add and auto-clear unchecked, so OnlySQL stays on and AutoClear
    // goes off.
    ApplyTransferStates(TransferControlStates(dtBDE, "A", false, true), charge);
    EXPECT_TRUE(charge.OnlySQL());
    EXPECT_FALSE(charge.AutoClear());
    // ClientDataSet checks both, which turns OnlySQL off and AutoClear on.
    ApplyTransferStates(TransferControlStates(dtClient, "A", false, false), charge);
    EXPECT_FALSE(charge.OnlySQL());
    EXPECT_TRUE(charge.AutoClear());
}

// ---- Link editor ----

TLinkEditorContext context(bool withEnvironment)
{
    // Two sources, with variables only when there is an environment; fieldsOf gives each source's
    // field names and an empty list for any other name.
    TLinkEditorContext c;
    c.sources = {"Клиенты", "Заказы"};
    c.hasEnvironment = withEnvironment;
    if (withEnvironment)
        c.variables = {"ГОД", "МЕСЯЦ"};
    c.fieldsOf = [](const QString& name) {
        if (name == "Клиенты")
            return QStringList{"C.ID", "C.NAME"};
        if (name == "Заказы")
            return QStringList{"CLIENT_ID", "NOTE"};
        return QStringList();
    };
    return c;
}

TEST(UpdateLinkControls, LinkKindsDecideControlsAndMembers)
{
    struct Case
    {
        const char* name;
        quint8 relation, kind;
        const char* master;
        const char* masterField;
        const char* field;
        bool environment;
        // expected members
        quint8 kindAfter;
        const char* masterAfter;
        const char* masterFieldAfter;
        const char* fieldAfter;
        const char* signAfter;
        // expected states: masterSource, masterField, value, macroName, field, sign
        std::array<bool, 6> states;
        QStringList masterFields;
    };
    // Master Переменные makes the kind variable, and an empty master field takes the first
    // variable, ГОД. A master field not among Клиенты's fields becomes the first, C.ID. A macro
    // link loses FIELD_NAME, gets SIGN reset to "=" and enables the macro name in place of field
    // and sign. An expression link loses master, master field and field, leaving only the value
    // edit. Without an environment Переменные is not offered, so the kind reverts to source with
    // the first source and its first field.
    const Case cases[] = {
        {"variable master lists the variables", TQnFilterStruct::kFilterLink, TQnFilterStruct::kValueSource,
         "Переменные", "", "NOTE", true, TQnFilterStruct::kValueVariable, "Переменные", "ГОД", "NOTE", ">",
         {1, 1, 0, 0, 1, 1}, {"ГОД", "МЕСЯЦ"}},
        {"unknown master field takes the first", TQnFilterStruct::kFilterLink, TQnFilterStruct::kValueSource,
         "Клиенты", "GONE", "NOTE", true, TQnFilterStruct::kValueSource, "Клиенты", "C.ID", "NOTE", ">",
         {1, 1, 0, 0, 1, 1}, {"C.ID", "C.NAME"}},
        {"macro link loses its field and sign", TQnFilterStruct::kMacroLink, TQnFilterStruct::kValueSource,
         "Клиенты", "C.NAME", "NOTE", true, TQnFilterStruct::kValueSource, "Клиенты", "C.NAME", "", "=",
         {1, 1, 0, 1, 0, 0}, {"C.ID", "C.NAME"}},
        {"expression link loses its master", TQnFilterStruct::kFilterLink, TQnFilterStruct::kValueExpression,
         "Клиенты", "C.ID", "NOTE", true, TQnFilterStruct::kValueExpression, "", "", "", "=",
         {0, 0, 1, 0, 0, 0}, {}},
        {"no environment: no variables entry", TQnFilterStruct::kFilterLink, TQnFilterStruct::kValueVariable,
         "Переменные", "ГОД", "NOTE", false, TQnFilterStruct::kValueSource, "Клиенты", "C.ID", "NOTE", ">",
         {1, 1, 0, 0, 1, 1}, {"C.ID", "C.NAME"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQnFilterStruct link;
        link.TYPE_RELATION = c.relation;
        link.TYPE_VALUE = c.kind;
        link.MASTER_SOURCE = QString::fromUtf8(c.master);
        link.MASTER_FIELD = QString::fromUtf8(c.masterField);
        link.SOURCE_NAME = "Заказы";
        link.FIELD_NAME = QString::fromUtf8(c.field);
        // Each case starts with sign ">", so a reset to "=" shows.
        link.SIGN = ">";
        const TLinkControlStates s = UpdateLinkControls(link, context(c.environment));
        EXPECT_EQ(link.TYPE_VALUE, c.kindAfter);
        EXPECT_EQ(link.MASTER_SOURCE, QString::fromUtf8(c.masterAfter));
        EXPECT_EQ(link.MASTER_FIELD, QString::fromUtf8(c.masterFieldAfter));
        EXPECT_EQ(link.FIELD_NAME, QString::fromUtf8(c.fieldAfter));
        EXPECT_EQ(link.SIGN, QString::fromUtf8(c.signAfter));
        const std::array<bool, 6> states{s.masterSource, s.masterField, s.valueEdit, s.macroName, s.field, s.sign};
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(s.masterFields, c.masterFields);
    }
}

TEST(UpdateLinkControls, DefaultEditFollowsNullCheck)
{
    for (bool on : {true, false}) {
        TQnFilterStruct link;
        link.CHECK_NULL = on;
        // defaultEdit is on exactly when CHECK_NULL is.
        EXPECT_EQ(UpdateLinkControls(link, context(true)).defaultEdit, on);
    }
}

TEST(LinkEditorContext, SourcesByCaptionOrNameAndTheirFields)
{
    TQnMetaSourceList list;
    TQnEnvironment environment;
    environment.Variables().AddVariable("ГОД", QString(), false, "", "", "", "");
    TQnMetaSource* named = list.AddNew();
    // A source with an empty caption is listed by its object name.
    named->SetCaption(QString());
    named->setObjectName("Безымянный");
    named->Fields().AddField("X", "", "10", "1", "");
    TQnMetaSource* captioned = list.AddNew();
    captioned->SetCaption("Клиенты");
    captioned->Fields().AddField("C.ID", "", "10", "1", "");
    TQnMetaCoordinator coordinator;
    coordinator.SetSourceList(&list);
    const TLinkEditorContext bare = LinkEditorContext(coordinator);
    EXPECT_EQ(bare.sources, QStringList({"Безымянный", "Клиенты"}));
    // hasEnvironment stays false until an environment is set.
    EXPECT_FALSE(bare.hasEnvironment);
    coordinator.SetEnvironment(&environment);
    const TLinkEditorContext c = LinkEditorContext(coordinator);
    EXPECT_TRUE(c.hasEnvironment);
    EXPECT_EQ(c.variables, QStringList({"ГОД"}));
    // fieldsOf gives the field names of the source with that caption or name.
    EXPECT_EQ(c.fieldsOf("Клиенты"), QStringList({"C.ID"}));
    EXPECT_EQ(c.fieldsOf("Безымянный"), QStringList({"X"}));
}

TEST(LinkValueKind, DirectThenVariablesThenSource)
{
    // A true first argument gives expression whatever the master; otherwise Переменные gives
    // variable and any other master gives source.
    EXPECT_EQ(LinkValueKind(true, "Переменные"), TQnFilterStruct::kValueExpression);
    EXPECT_EQ(LinkValueKind(false, "Переменные"), TQnFilterStruct::kValueVariable);
    EXPECT_EQ(LinkValueKind(false, "Клиенты"), TQnFilterStruct::kValueSource);
}

// ---- Links editor ----

TEST(MoveLinkStates, OnlyWithTwoRowsAndNotAtTheEdge)
{
    struct Case
    {
        int rows, current;
        bool up, down;
    };
    // -1 stands for no current row. Up needs a row above and down a row below, and fewer than two
    // rows disables both.
    const Case cases[] = {
        {0, -1, false, false}, {1, 0, false, false}, {2, 0, false, true},
        {2, 1, true, false},   {3, 1, true, true},   {3, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, current " << c.current);
        EXPECT_EQ(CanMoveLinkUp(c.rows, c.current), c.up);
        EXPECT_EQ(CanMoveLinkDown(c.rows, c.current), c.down);
    }
}

// ---- Script editor ----

TEST(ScriptEditorStates, ByScriptsModificationPickModeAndPage)
{
    struct Case
    {
        const char* name;
        TScriptEditorInputs in;
        // add, rename, delete, save, addTab, renameTab, deleteTab, editors
        std::array<bool, 8> expected;
    };
    // With no scripts only adding is possible, and having scripts enables rename, delete, tab
    // adding and the editors. A change on an SQL page also enables saving, renaming tabs and
    // deleting tabs. The fourth input turns adding off, and with the third set too, deleting goes
    // off as well.
    const Case cases[] = {
        {"no scripts", {false, false, false, false, false}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"scripts", {true, false, false, false, false}, {1, 1, 1, 0, 1, 0, 0, 1}},
        {"modified on an SQL page", {true, true, false, false, true}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"picking one script", {true, false, true, true, false}, {0, 1, 0, 0, 1, 0, 0, 1}},
        {"editing one script", {true, false, false, true, false}, {0, 1, 1, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TScriptEditorStates s = ScriptEditorStates(c.in);
        const std::array<bool, 8> got{s.addScript, s.renameScript, s.deleteScript, s.saveScript,
                                      s.addTab,    s.renameTab,    s.deleteTab,    s.editors};
        EXPECT_EQ(got, c.expected);
    }
}

TEST(InsertIntoLine, AtTheCaretColumn)
{
    // The column counts the characters before the insertion; a column past the end appends, on an
    // empty line too.
    EXPECT_EQ(InsertIntoLine("abc", 2, "Trim"), "abTrimc");
    EXPECT_EQ(InsertIntoLine("abc", 0, "X"), "Xabc");
    EXPECT_EQ(InsertIntoLine("abc", 9, "X"), "abcX");
    EXPECT_EQ(InsertIntoLine("", 3, "X"), "X");
}

TEST(ExpandMacros, TabsAndVariablesWithoutRewritingAssignments)
{
    TQnMetaScript component;
    TQnEnvironment environment;
    // The variable's sixth argument, 2026, is what [ГОД] expands to.
    environment.Variables().AddVariable("ГОД", QString(), false, "", "", "2026", "");
    component.SetEnvironment(&environment);
    TScript script("S");
    script.AddTab("Q1")->Text = "SELECT 'a'\r\nFROM T";
    // [q1] matches tab Q1 regardless of case and takes its text, with apostrophes and the CR LF
    // break replaced by the markers shown. The FIELD.X := and Y := assignments stay as written.
    const QString text = ExpandMacros(component, script, "FIELD.X := [q1]; Y := [ГОД]");
    EXPECT_EQ(text, "FIELD.X := SELECT <QUOTE_0027>a<QUOTE_0027><RETURN_0013>FROM T; Y := 2026");
}

} // namespace
