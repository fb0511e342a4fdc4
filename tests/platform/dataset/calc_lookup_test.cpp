/*
 * Tests calculated and lookup fields on a memory table. makeGroups builds a two-row group table.
 * makeLinked reopens the people table with persistent fields, a doubled price filled by the calc
 * handler, and a group title looked up through GROUP_ID in the group table. The tests read these
 * values while scrolling and by row index, filter and locate on them, write them while editing,
 * and follow the lookup as the group table gains rows, is edited, closed and destroyed.
 */
#include <gtest/gtest.h>
#include "dataset_fixture.h"
#include "platform/dataset/data_source.h"

using namespace vesk::test;

namespace {

// The table is left on its first row; the lookup tests below rely on GID 1 and 2 titled "Первая"
// and "Вторая".
std::unique_ptr<TMemTable> makeGroups()
{
    auto g = std::make_unique<TMemTable>();
    g->fieldDefs().add("GID", TFieldType::ftInteger);
    g->fieldDefs().add("TITLE", TFieldType::ftString, 30);
    g->createDataSet();
    g->appendRecord({1, "Первая"});
    g->appendRecord({2, "Вторая"});
    g->first();
    return g;
}

// People with a calculated field and a lookup field of the group title.
std::unique_ptr<TMemTable> makeLinked(TMemTable* groups, int* calcRuns = nullptr)
{
    auto t = makePeople();
    // Fields can only be added while the data set is closed; the cursor tests show that adding one
    // while it is open raises.
    t->close();
    // Once persistent fields exist, only they and the added fields are shown, so each data column
    // the tests read is created here.
    for (const char* n : {"ID", "NAME", "PRICE", "GROUP_ID"})
        t->createField(n);
    t->addField("DOUBLE_PRICE", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    TField* lk = t->addField("GROUP_TITLE", TFieldType::ftString, 30, TFieldKind::fkLookup);
    lk->setLookupDataSet(groups);
    lk->setKeyFields("GROUP_ID");
    lk->setLookupKeyFields("GID");
    lk->setLookupResultField("TITLE");
    t->setOnCalcFields([calcRuns](TDataSet* ds) {
        if (calcRuns)
            ++*calcRuns;
        // Calculated fields may be written only in calc state, so the handler also checks that it
        // runs in that state.
        EXPECT_EQ(ds->state(), TDataSetState::dsCalcFields);
        TField* price = ds->fieldByName("PRICE");
        // A null price leaves DOUBLE_PRICE null, which is what the row with ID 4 expects.
        if (!price->isNull())
            ds->fieldByName("DOUBLE_PRICE")->setAsFloat(price->asFloat() * 2);
    });
    t->open();
    return t;
}

TEST(CalcLookup, ValuesFollowTheCurrentRecordAndRows)
{
    auto g = makeGroups();
    int runs = 0;
    auto t = makeLinked(g.get(), &runs);
    struct Row { int id; QVariant doubled; QVariant title; };
    // Rows 1 and 2 double 10.5 and 20 to 21 and 40. Row 5's group key matches neither GID 1 nor
    // GID 2, so its title is null.
    const Row expected[] = {{1, 21.0, "Первая"}, {2, 40.0, "Первая"}, {3, 2.5, "Вторая"},
                            {4, QVariant(), "Вторая"}, {5, 14.0, QVariant()}};
    int i = 0;
    for (t->first(); !t->eof(); t->next(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->fieldByName("ID")->asInteger(), expected[i].id);
        EXPECT_EQ(t->fieldByName("DOUBLE_PRICE")->value(), expected[i].doubled);
        EXPECT_EQ(t->fieldByName("GROUP_TITLE")->value(), expected[i].title);
        // The same row read without moving.
        EXPECT_EQ(t->valueAt(i, t->fieldByName("DOUBLE_PRICE")), expected[i].doubled);
        EXPECT_EQ(t->valueAt(i, t->fieldByName("GROUP_TITLE")), expected[i].title);
    }
    EXPECT_GT(runs, 0);
    // Calculated fields can be filtered and located.
    t->setFilter("DOUBLE_PRICE > 15 OR GROUP_TITLE = 'Вторая'");
    t->setFiltered(true);
    EXPECT_EQ(ids(*t), (QList<int>{1, 2, 3, 4}));
    // Locate searches under the filter and lands on the first row titled "Вторая", which is ID 3.
    EXPECT_TRUE(t->locate("GROUP_TITLE", "Вторая"));
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 3);
}

TEST(CalcLookup, RecalculatedWhileEditingAndWrittenOnlyInCalcState)
{
    auto g = makeGroups();
    auto t = makeLinked(g.get());
    // In browse state, writing a calculated field raises instead of storing the value.
    EXPECT_THROW(t->fieldByName("DOUBLE_PRICE")->setAsFloat(1), EDataSetError);
    t->edit();
    t->fieldByName("PRICE")->setAsFloat(3);
    // Changing PRICE during the edit recalculates at once: 3 doubled is 6.
    EXPECT_DOUBLE_EQ(t->fieldByName("DOUBLE_PRICE")->asFloat(), 6);
    t->fieldByName("GROUP_ID")->setAsInteger(2);
    EXPECT_EQ(t->fieldByName("GROUP_TITLE")->asString(), "Вторая");
    // Writing the lookup field picks the key of the record that shows it.
    t->fieldByName("GROUP_TITLE")->setAsString("Первая");
    EXPECT_EQ(t->fieldByName("GROUP_ID")->asInteger(), 1);
    t->post();
    // Posting keeps the value computed during the edit.
    EXPECT_DOUBLE_EQ(t->fieldByName("DOUBLE_PRICE")->asFloat(), 6);
}

TEST(CalcLookup, CacheFollowsChangesOfTheLookupTable)
{
    auto g = makeGroups();
    auto t = makeLinked(g.get());
    // Record 5's group key has no match yet, so its title reads null.
    t->setRecNo(5);
    EXPECT_TRUE(t->fieldByName("GROUP_TITLE")->isNull());
    g->appendRecord({3, "Третья"});
    t->first();
    t->setRecNo(5);
    // Moving away and back recomputes the lookup, and the appended GID 3 now matches record 5's
    // key.
    EXPECT_EQ(t->fieldByName("GROUP_TITLE")->asString(), "Третья");
    g->first();
    g->edit();
    g->fieldByName("TITLE")->setAsString("Главная");
    g->post();
    t->first();
    EXPECT_EQ(t->fieldByName("GROUP_TITLE")->asString(), "Главная");
    // The display text read by row index reflects the edited title too.
    EXPECT_EQ(t->displayTextAt(1, t->fieldByName("GROUP_TITLE")), "Главная");
    g->close();
    t->first();
    // A closed lookup table gives null titles.
    EXPECT_TRUE(t->fieldByName("GROUP_TITLE")->isNull());
    g.reset();   // a dead lookup table reads as no value
    t->next();
    EXPECT_TRUE(t->fieldByName("GROUP_TITLE")->isNull());
}

} // namespace
