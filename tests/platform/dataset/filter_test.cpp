/*
 * Checks TMemTable filtering over the rows from makePeople. It covers each filter text against the
 * IDs it leaves visible, the case-insensitive and no-partial-compare options, parse errors and the
 * filter they leave in place, errors deferred until filtering starts, re-evaluation after edits
 * and appends, and field-free syntax checks. Visible rows are read with ids, and recordCount must
 * agree with them.
 */
#include <gtest/gtest.h>
#include "dataset_fixture.h"
#include "platform/dataset/filter_expression.h"

using namespace vesk::test;

namespace {

struct FilterCase
{
    const char* text;
    QList<int> expected;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, SelectsTheRecords)
{
    auto t = makePeople();
    t->setFilter(QString::fromUtf8(GetParam().text));
    t->setFiltered(true);
    EXPECT_EQ(ids(*t), GetParam().expected) << GetParam().text;
    EXPECT_EQ(t->recordCount(), GetParam().expected.size());
}

// Worked cases: "= NULL" acts as IS NULL, and "ID = NULL" matches nothing because no ID is null.
// Numbers take a comma or a dot. Dates take quoted or bare dd.mm.yyyy, or ISO form. A trailing '*'
// after '=' compares as a prefix. A quoted '2' equals integer 2. Field names match regardless of
// case and may be bracketed or double-quoted.
INSTANTIATE_TEST_SUITE_P(
    Texts, FilterTest,
    ::testing::Values(
        FilterCase{"", {1, 2, 3, 4, 5}},
        FilterCase{"ID = 2", {2}},
        FilterCase{"ID<>2", {1, 3, 4, 5}},
        FilterCase{"ID != 2", {1, 3, 4, 5}},
        FilterCase{"ID >= 2 AND ID < 4", {2, 3}},
        FilterCase{"ID = 1 OR ID = 5", {1, 5}},
        FilterCase{"NOT (ID = 1 OR ID = 5)", {2, 3, 4}},
        FilterCase{"(ID = 1 OR ID = 2) AND ACTIVE = TRUE", {1}},
        FilterCase{"ACTIVE", {1, 3}},
        FilterCase{"NOT ACTIVE", {2, 5}},
        FilterCase{"NAME = 'O''Brien'", {3}},
        FilterCase{"[NAME] = 'Петров'", {2}},
        FilterCase{"\"NAME\" = 'Петров'", {2}},
        FilterCase{"name = 'Петров'", {2}},
        FilterCase{"NAME = NULL", {4}},
        FilterCase{"NAME IS NULL", {4}},
        FilterCase{"NAME <> NULL", {1, 2, 3, 5}},
        FilterCase{"NAME IS NOT NULL", {1, 2, 3, 5}},
        FilterCase{"NAME > 'П'", {2, 5}},   // null never compares
        FilterCase{"PRICE = 10,5", {1}},
        FilterCase{"PRICE = 10.5", {1}},
        FilterCase{"PRICE > 1,5 AND PRICE < 11", {1, 5}},
        FilterCase{"PRICE = '10,5'", {1}},
        FilterCase{"PRICE < -1", {}},
        FilterCase{"BORN = '02.01.1980'", {1, 5}},
        FilterCase{"BORN = 02.01.1980", {1, 5}},
        FilterCase{"BORN > '2000-01-01'", {3}},
        FilterCase{"BORN < 01.01.1990", {1, 5}},
        FilterCase{"NAME LIKE 'Ив%'", {1}},
        FilterCase{"NAME LIKE '%ов'", {1, 2}},
        FilterCase{"NAME LIKE '_етров'", {2}},
        FilterCase{"NAME NOT LIKE '%ов%'", {3}},
        FilterCase{"NAME = 'Ив*'", {1}},
        FilterCase{"ID = GROUP_ID", {1}},
        FilterCase{"ID > GROUP_ID", {2, 3, 4, 5}},
        FilterCase{"GROUP_ID = '2'", {3, 4}},
        FilterCase{"ID = NULL", {}}));

TEST(Filter, CaseInsensitiveOptionAppliesToComparisonsAndLike)
{
    auto t = makePeople();
    t->setFilter("NAME LIKE 'ИВАН%'");
    t->setFiltered(true);
    // Without the option, LIKE compares case-sensitively, so the uppercase pattern matches no row.
    EXPECT_EQ(ids(*t), QList<int>{});
    t->setFilterOptions(foCaseInsensitive);
    EXPECT_EQ(ids(*t), (QList<int>{1, 5}));
    t->setFilter("NAME = 'петров'");
    EXPECT_EQ(ids(*t), QList<int>{2});
}

TEST(Filter, NoPartialCompareTakesTheAsteriskLiterally)
{
    auto t = makePeople();
    t->setFilterOptions(foNoPartialCompare);
    t->setFilter("NAME = 'Ив*'");
    t->setFiltered(true);
    // With partial compare off, '*' is an ordinary character, so no name matches.
    EXPECT_TRUE(t->isEmpty());
}

TEST(Filter, ErrorsAreCatchableAndKeepThePreviousFilter)
{
    auto t = makePeople();
    t->setFilter("ID = 2");
    t->setFiltered(true);
    const char* bad[] = {"ID = ", "ID = 'abc", "(ID = 1", "ID = 1)", "ID 1", "NOSUCH = 1", "ID = 1 AND", "ID == 1",
                         "[ID = 1", "ID = 1 ?"};
    for (const char* text : bad) {
        // Each bad text must raise, leaving both filter() and the visible rows exactly as the
        // working filter set them.
        EXPECT_THROW(t->setFilter(text), EFilterError) << text;
        EXPECT_EQ(t->filter(), "ID = 2");
        EXPECT_EQ(ids(*t), QList<int>{2});
    }
    try {
        t->setFilter("ID = (");
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_TRUE(e.message().contains("ID = (")) << e.what();
    }
}

TEST(Filter, BadTextWhileUnfilteredRaisesWhenFilteringStarts)
{
    auto t = makePeople();
    t->setFilter("ID = = 1");   // only stored
    // The stored bad text fails when filtering is switched on; filtered stays false and all five
    // rows remain visible.
    EXPECT_THROW(t->setFiltered(true), EFilterError);
    EXPECT_FALSE(t->filtered());
    EXPECT_EQ(t->recordCount(), 5);
    t->close();
    t->setFiltered(true);
    // A closed table accepts setFiltered; the parse error comes from open, and the table stays
    // closed.
    EXPECT_THROW(t->open(), EFilterError);
    EXPECT_FALSE(t->active());
}

TEST(Filter, FilterFollowsEditsAndUnfilteringShowsAll)
{
    auto t = makePeople();
    t->setFilter("GROUP_ID = 1");
    t->setFiltered(true);
    EXPECT_EQ(ids(*t), (QList<int>{1, 2}));
    t->first();
    t->edit();
    t->fieldByName("GROUP_ID")->setAsInteger(9);
    t->post();   // the record leaves the filter
    EXPECT_EQ(ids(*t), QList<int>{2});
    t->append();
    t->fieldByName("ID")->setAsInteger(6);
    t->fieldByName("GROUP_ID")->setAsInteger(1);
    t->post();
    // After the post the cursor stays on the new record, which passes the filter.
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 6);
    EXPECT_EQ(ids(*t), (QList<int>{2, 6}));
    t->setFiltered(false);
    // Unfiltering shows all six rows, including the one that left the filter.
    EXPECT_EQ(t->recordCount(), 6);
}

TEST(Filter, CheckSyntaxWithoutFields)
{
    // Checking needs no table, so unknown field names such as [B C] pass; only the grammar is
    // checked.
    EXPECT_NO_THROW(TFilterExpression::checkSyntax("A = 1 AND ([B C] LIKE 'x%' OR D IS NOT NULL)"));
    EXPECT_THROW(TFilterExpression::checkSyntax("A = 1 AND"), EFilterError);
}

} // namespace
