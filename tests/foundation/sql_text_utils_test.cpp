/*
 * Checks the SQL text helpers group by group with tables of inputs and expected outputs: the
 * keyword and delimiter lists, token cutting, quoting and replacing, reading parameters after a
 * keyword, rewriting ORDER BY, inserting before GROUP BY or ORDER BY, LIKE filters kept between
 * comment tags, and substitution of bracketed field names. Helpers that tell the user something do
 * so through the UI service, so those cases run under a ScriptedUiService made current by
 * UiServiceScope and read the recorded messages back.
 */
#include <gtest/gtest.h>

#include "foundation/qn_types.h"
#include "foundation/sql_text_utils.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(SqlTextUtils, Declarations)
{
    // Pins the size of both lists and some of their positions, so a reordered or extra entry fails
    // here.
    ASSERT_EQ(SQLKeyWords().size(), 66);
    EXPECT_EQ(SQLKeyWords().first(), u("SELECT"));
    EXPECT_EQ(SQLKeyWords()[29], u("RECURSIVE"));
    EXPECT_EQ(SQLKeyWords().last(), u("BLOB"));
    ASSERT_EQ(SQLDelimiters().size(), 18);
    EXPECT_EQ(SQLDelimiters()[14], u("'"));
    EXPECT_EQ(SQLDelimiters()[17], u("\r"));
}

TEST(SqlTextUtils, CutTokenAndTextBetween)
{
    struct Cut { const char* in; const char* token; const char* rest; };
    // CutToken returns the trimmed text before the first separator and leaves the text after it,
    // untrimmed, in the string; with no separator the whole text is the token and the rest is
    // empty, as for abc.
    const Cut cuts[] = {{"a;b", "a", "b"}, {"abc", "abc", ""}, {";x", "", "x"}, {" a ; b", "a", " b"}};
    for (const Cut& c : cuts) {
        QString s = u(c.in);
        EXPECT_EQ(CutToken(s, QLatin1Char(';')), u(c.token)) << c.in;
        EXPECT_EQ(s, u(c.rest)) << c.in;
    }
    struct Between { const char* in; const char* out; };
    // The end mark only counts after a start mark: in ]a[b]c] the first ] comes before any [, so
    // the search starts at [ and yields b.
    const Between bs[] = {{"x[ab]y", "ab"}, {"ab]c", ""}, {"[ab", ""}, {"]a[b]c]", "b"}};
    for (const Between& b : bs)
        EXPECT_EQ(TextBetween(u(b.in), u("["), u("]")), u(b.out)) << b.in;
}

TEST(SqlTextUtils, SmallRoutines)
{
    EXPECT_EQ(DoubleQuotes(u("it's")), u("it''s"));
    EXPECT_EQ(ReplaceFirst(u("a-b-c"), u("-"), u("+")), u("a+b-c"));
    EXPECT_EQ(ReplaceAll(u("a-b-c"), u("-"), u("+")), u("a+b+c"));
    // PosFrom gives a 1-based position and 0 when absent: b in abcb is at 2, and searching from 3
    // finds the next b at 4.
    EXPECT_EQ(PosFrom(u("b"), u("abcb"), 0), 2);
    EXPECT_EQ(PosFrom(u("b"), u("abcb"), 3), 4);
    EXPECT_EQ(PosFrom(u("x"), u("abcb"), 1), 0);
    EXPECT_TRUE(IsWordChar(QChar(u'Я')));
    EXPECT_TRUE(IsWordChar(QLatin1Char('z')));
    // Letters of both alphabets are word characters but the underscore is not.
    EXPECT_FALSE(IsWordChar(QLatin1Char('_')));
    EXPECT_FALSE(IsWordChar(QChar(u'Ё')));   // 0xA8 in code page 1251
    EXPECT_EQ(StrToIntDefault(u("12"), 5), 12);
    // Anything that is not a whole integer gives the default, here 5.
    EXPECT_EQ(StrToIntDefault(u("1x"), 5), 5);
    EXPECT_TRUE(IsSimpleName(u("FIELD_1")));
    EXPECT_FALSE(IsSimpleName(u("SUM(A)")));
    EXPECT_FALSE(IsSimpleName(u("A B")));
    // The keyword is trimmed and matched without case, Cyrillic included.
    EXPECT_TRUE(TextHasKeyword(u("input_listbox A-B"), u(" INPUT_LISTBOX ")));
    EXPECT_TRUE(TextHasKeyword(u("поле сумма"), u("СУММА")));
    QStringList src{u("a"), u("b"), u("c")}, dst{u("x")};
    // The second list is resized to the first one's length, keeping its entries and padding with
    // empty strings; an empty first list empties it.
    SyncListCount(src, dst);
    EXPECT_EQ(dst, (QStringList{u("x"), u(""), u("")}));
    SyncListCount(QStringList{}, dst);
    EXPECT_TRUE(dst.isEmpty());
}

TEST(SqlTextUtils, KeywordParameter)
{
    struct Case { const char* text; const char* keyword; int n; const char* out; };
    // Parameters follow the keyword and are split on -, counted from 0, with blanks around them
    // dropped; text after ; is not a parameter, and a missing keyword or an index past the last
    // gives an empty string.
    const Case cases[] = {
        {"INPUT_COUNTER 1-10", "INPUT_COUNTER", 0, "1"},
        {"INPUT_COUNTER 1-10", "INPUT_COUNTER", 1, "10"},
        {"INPUT_COUNTER 1-10", "INPUT_LISTBOX", 0, ""},
        {"input_listbox A - B - C; READONLY", "INPUT_LISTBOX", 2, "C"},
        {"INPUT_COUNTER 1-10", "INPUT_COUNTER", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeywordParameter(u(c.text), u(c.keyword), c.n), u(c.out)) << c.text << " " << c.n;
}

TEST(SqlTextUtils, OrderGroupAndAlias)
{
    // The old clause is cut from ORDER on, keeping the blank before it, and a blank, ORDER BY and
    // the new field are appended, hence the two blanks; an empty field only cuts.
    EXPECT_EQ(ReplaceOrderByField(u("select a from t order by b"), u("c")), u("select a from t  ORDER BY c"));
    EXPECT_EQ(ReplaceOrderByField(u("select a from t order by b"), u("")), u("select a from t "));
    // The column is 0-based and written 1-based, so 2 gives ORDER BY 3; ORDER and BY may be split
    // by any whitespace in any case, and a negative column only cuts.
    EXPECT_EQ(ReplaceOrderByColumn(u("select a from t Order\r\nBy b"), 0), u("select a from t  ORDER BY 1"));
    EXPECT_EQ(ReplaceOrderByColumn(u("select a from t"), 2), u("select a from t ORDER BY 3"));
    EXPECT_EQ(ReplaceOrderByColumn(u("select a from t ORDER BY 2"), -1), u("select a from t "));
    EXPECT_EQ(CutOrderBy(u("select a from t order\tby 2")), u("select a from t "));
    EXPECT_EQ(CutOrderBy(u("select a from t")), u("select a from t"));
    // GROUP BY is chosen over ORDER BY even when ORDER BY comes first; with neither the text is
    // appended, and REORDER_BYX does not count as ORDER BY.
    EXPECT_EQ(InsertBeforeGroupOrder(u("S order by 1 group by 2"), u("X ")), u("S order by 1 X group by 2"));
    EXPECT_EQ(InsertBeforeGroupOrder(u("S ORDER BY 1"), u("X ")), u("S X ORDER BY 1"));
    EXPECT_EQ(InsertBeforeGroupOrder(u("S"), u(" X")), u("S X"));
    EXPECT_EQ(InsertBeforeGroupOrder(u("S FROM REORDER_BYX"), u(" X")), u("S FROM REORDER_BYX X"));

    const QString sql = u("SELECT a.x AS X, b.y AS Y FROM T");
    // The expression before AS alias comes back as the helper cuts it, leading blank included for
    // X; an unknown alias comes back as itself, and X does not match inside XY.
    EXPECT_EQ(AliasExpression(sql, u("Y")), u("b.y"));
    EXPECT_EQ(AliasExpression(sql, u("X")), u(" a.x"));
    EXPECT_EQ(AliasExpression(sql, u("Z")), u("Z"));
    EXPECT_EQ(AliasExpression(u("SELECT a AS XY, b AS X FROM T"), u("X")), u("b"));
}

TEST(SqlTextUtils, LikeFilterAndTags)
{
    const QString base = u("SELECT * FROM T");
    // For modes 0 and 0 the quote is doubled and the value wrapped in % on both sides; the filter
    // sits between BEGIN and END comment tags so a later call can find it.
    const QString once = AddLikeFilter(base, u("NAME"), u("O'K"), 0, 0);
    EXPECT_EQ(once, u("SELECT * FROM T /* INSERT LIKE BEGIN */ AND NAME LIKE '%O''K%' /* INSERT LIKE END */"));
    // The filter between the tags is replaced, not added to; modes 1 and 1 give a match on the
    // start of the value with both sides wrapped in LONGRUPPER.
    const QString twice = AddLikeFilter(once, u("NAME"), u("Б"), 1, 1);
    EXPECT_EQ(twice, u("SELECT * FROM T /* INSERT LIKE BEGIN */ AND LONGRUPPER(NAME) LIKE LONGRUPPER('Б%') /* INSERT LIKE END */"));
    // An empty value leaves the tags with nothing but blanks between them.
    EXPECT_EQ(AddLikeFilter(twice, u("NAME"), u(""), 0, 0),
              u("SELECT * FROM T /* INSERT LIKE BEGIN */  /* INSERT LIKE END */"));
    // Mode 2 gives an equality; with no tags yet and a GROUP BY present, the tagged filter goes in
    // before GROUP BY.
    EXPECT_EQ(AddLikeFilter(u("SELECT * FROM T group by A"), u("ID"), u("7"), 2, 0),
              u("SELECT * FROM T  /* INSERT LIKE BEGIN */ AND ID = '7' /* INSERT LIKE END */group by A"));

    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // With no tags the text comes back unchanged and one message naming both tags is shown.
    EXPECT_EQ(InsertBetweenTags(u("abc"), u("x"), u("<b>"), u("<e>")), u("abc"));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first(), u("Не найдены теги для вставки.<b> <e>"));
    // The end tag is searched from the begin tag on.
    EXPECT_EQ(InsertBetweenTags(u("<e><b>old<e>!"), u("new"), u("<b>"), u("<e>")), u("<e><b> new <e>!"));
}

TEST(SqlTextUtils, SubstituteFieldValuesInOnePass)
{
    // Names are matched without case, and A's value itself holds a bracketed name, to show whether
    // values are scanned again.
    const auto lookup = [](const QString& name, QString& value) {
        if (name.compare(u("A"), Qt::CaseInsensitive) == 0) { value = u("[B]"); return true; }
        if (name.compare(u("B"), Qt::CaseInsensitive) == 0) { value = u("bee"); return true; }
        return false;
    };
    struct Case { const char* text; bool skip; const char* out; };
    const Case cases[] = {
        {"x=[a] y=[ B ] z=[A]", true, "x=[B] y=bee z=[B]"},
        {"[A][b][]", true, "[B]bee[]"},
        {"keep [C] and [b]", true, "keep [C] and bee"},
        {"open [a", true, "open [a"},
        {"no fields", false, "no fields"},
    };
    // Values are not scanned again, so [a] becomes [B], not bee; names are trimmed inside the
    // brackets, empty brackets and an unclosed bracket stay as they are, and with skip true an
    // unknown name stays too.
    for (const Case& c : cases)
        EXPECT_EQ(SubstituteFieldValues(u(c.text), lookup, c.skip), u(c.out)) << c.text;
    // With skip false an unknown field raises EQnError.
    EXPECT_THROW(SubstituteFieldValues(u("[C]"), lookup, false), EQnError);
}
