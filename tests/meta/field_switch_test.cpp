/*
 * Tests the field switch keyword table and the switch text of a TQnMetaField. The table holds the
 * keywords with their group and help text, and the editor offers a subset of it. HasSwitch and
 * GetSwitchValue search the field's Switch string. The tests also cover the names derived from a
 * field's dotted FieldName and the parsing of its width.
 */
#include <gtest/gtest.h>
#include <QMap>
#include "meta/field_switch.h"
#include "meta/meta_field.h"

namespace {

TEST(FieldSwitch, KeywordTableHoldsEveryGroupInOrder)
{
    const auto& table = FieldSwitchKeywords();
    QMap<int, int> perGroup;
    for (const TFieldSwitchKeyword& k : table)
        ++perGroup[k.group];
    // 37 + 11 + 6 + 3 gives 57 keywords in all.
    EXPECT_EQ(perGroup, (QMap<int, int>{{1, 37}, {2, 11}, {3, 6}, {4, 3}}));

    // Groups follow each other; the editor offers groups 1 to 3 only.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LE(table[i - 1].group, table[i].group) << table[i].keyword.toStdString();
    const QStringList offered = OfferedSwitchKeywords();
    // 54 is the 37 + 11 + 6 keywords of groups 1 to 3, in table order.
    EXPECT_EQ(offered.size(), 54);
    EXPECT_EQ(offered.first(), "AFTERCHANGE");
    EXPECT_EQ(offered.mid(19, 2), QStringList({"INSERTONLY", "IFEMPTY"}));
    EXPECT_EQ(offered.last(), "GRAPH_COLOR");
    // These three are the keywords missing from the offered list.
    for (const char* unoffered : {"CUBE_MONTH", "GRAPH_TITLE", "GRAPH_TYPE"})
        EXPECT_FALSE(offered.contains(unoffered)) << unoffered;

    auto help = [&](const QString& keyword) {
        for (const TFieldSwitchKeyword& k : table)
            if (k.keyword == keyword)
                return k.help;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(help("INSERTONLY"), "Только вставка");
    EXPECT_EQ(help("MEMO"), "MEMO XXX Мемо - поле XXX - количество строк ");
    EXPECT_EQ(help("LISTBOX"), "LISTBOX XXX-XXX-XXX Выпадающий список тестового поля. XXX-возможные значения,разделяемые \"-\"");
    EXPECT_EQ(help("CUBE_HIDE"), "Измерение куба как скрытое");
}

TEST(FieldSwitch, SubstringTestAndValuesUpToSemicolon)
{
    struct Case
    {
        const char* text;
        const char* keyword;
        bool has;
        const char* value;
    };
    // HasSwitch is a substring test that ignores case ("memo" matches MEMO) and takes the keyword
    // as given, spaces included (" page "). The value is the text after the keyword up to the next
    // ";" or the end, trimmed: empty for READONLY, "BOARD" after KEY inside KEYBOARD, "00~00"
    // after a ";" with no space.
    const Case cases[] = {
        {"READONLY; MEMO 5; PAGE Адрес", "MEMO", true, "5"},
        {"READONLY; MEMO 5; PAGE Адрес", "PAGE", true, "Адрес"},
        {"READONLY; MEMO 5; PAGE Адрес", "READONLY", true, ""},
        {"  memo 12 ; page Общие", "MEMO", true, "12"},
        {"  memo 12 ; page Общие", "PAGE", true, "Общие"},
        {"  memo 12 ; page Общие", " page ", true, "Общие"},
        // A plain substring test: HIDE is found inside CUBE_HIDE.
        {"CUBE_HIDE", "HIDE", true, ""},
        // ... and inside another item's value.
        {"DEFAULT KEYBOARD", "KEY", true, "BOARD"},
        {"FORMAT #,##0.00;EDITMASK 00~00", "EDITMASK", true, "00~00"},
        {"LISTBOX Да-Нет", "LISTBOX", true, "Да-Нет"},
        {"MEMO 5", "HIDE", false, ""},
        {"", "HIDE", false, ""},
    };
    for (const Case& c : cases) {
        TQnMetaField f;
        f.Switch = QString::fromUtf8(c.text);
        const QString keyword = QString::fromUtf8(c.keyword);
        EXPECT_EQ(f.HasSwitch(keyword), c.has) << c.text << " / " << c.keyword;
        EXPECT_EQ(f.GetSwitchValue(keyword), QString::fromUtf8(c.value)) << c.text << " / " << c.keyword;
    }
}

// FieldName "A.B.C" traces as: data field name drops only the first dot ("AB.C"). The alias is the
// trimmed text before that dot, and the part is the trimmed text after it. Without a dot the alias
// is the whole name and the part is empty; " C .NAME" keeps its spaces in the data field name.
TEST(FieldSwitch, DerivedNamesOfAField)
{
    struct Case
    {
        const char* name;
        const char* dataField;
        const char* alias;
        const char* part;
    };
    const Case cases[] = {
        {"C.NAME", "CNAME", "C", "NAME"},
        {"NAME", "NAME", "NAME", ""},
        {" C .NAME", " C NAME", "C", "NAME"},
        {"A.B.C", "AB.C", "A", "B.C"},
    };
    for (const Case& c : cases) {
        TQnMetaField f;
        f.FieldName = QString::fromUtf8(c.name);
        EXPECT_EQ(f.GetDataFieldName(), c.dataField) << c.name;
        EXPECT_EQ(f.GetTableAlias(), c.alias) << c.name;
        EXPECT_EQ(f.GetFieldPart(), c.part) << c.name;
    }
    TQnMetaField w;
    w.Width = "abc";
    // A width that isn't a number falls back to 30; surrounding spaces are ignored.
    EXPECT_EQ(w.WidthValue(), 30);
    w.Width = " 12 ";
    EXPECT_EQ(w.WidthValue(), 12);
}

} // namespace
