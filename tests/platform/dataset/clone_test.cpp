/*
 * Tests cursors cloned from a memory table. A clone shares the source's rows but keeps its own
 * position, filter and index; edits made through any cursor reach all of them and their data
 * sources. A clone survives the source's destruction, is told of it through its handler and keeps
 * the rows. It also closes when the source recreates its data set. The file also covers maxValue
 * over all shared rows, copyStructure, auto-increment numbering, and which changes to definitions
 * keep the rows when the table reopens.
 */
#include <gtest/gtest.h>
#include "dataset_fixture.h"
#include "platform/dataset/data_source.h"

using namespace vesk::test;

namespace {

TEST(Clone, SharesRowsButKeepsItsOwnPositionFilterAndIndex)
{
    auto t = makePeople();
    t->setFilter("GROUP_ID = 1");
    t->setFiltered(true);
    TMemTable c;
    c.cloneCursor(t.get());   // takes the source's settings
    EXPECT_TRUE(c.active());
    EXPECT_TRUE(c.isClone());
    EXPECT_EQ(c.filter(), "GROUP_ID = 1");
    // The clone shows only the two group-1 rows that pass the copied filter.
    EXPECT_EQ(ids(c), (QList<int>{1, 2}));

    TMemTable r;
    r.cloneCursor(t.get(), true);   // reset: no filter
    r.setIndexFieldNames("PRICE");
    r.last();
    // Ordered by price, the last row is ID 2. The source stays on ID 1 with its filter, so each
    // cursor keeps its own position and order.
    EXPECT_EQ(r.fieldByName("ID")->asInteger(), 2);
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 1);
    EXPECT_EQ(ids(*t), (QList<int>{1, 2}));

    // Edits through any cursor are seen by all.
    r.append();
    r.fieldByName("ID")->setAsInteger(6);
    r.fieldByName("GROUP_ID")->setAsInteger(1);
    r.fieldByName("PRICE")->setAsFloat(0.5);
    r.post();
    EXPECT_EQ(ids(*t), (QList<int>{1, 2, 6}));
    EXPECT_EQ(ids(c), (QList<int>{1, 2, 6}));
    // r orders by price: the null price of 4 first, then 0.5, 1.25, 7, 10.5 and 20. The new
    // group-1 row shows in both filtered cursors.
    EXPECT_EQ(ids(r), (QList<int>{4, 6, 3, 5, 1, 2}));
    t->first();
    t->edit();
    t->fieldByName("PRICE")->setAsFloat(100);
    t->post();
    // Raising ID 1's price to 100 moves it to the end of r's price order.
    EXPECT_EQ(ids(r), (QList<int>{4, 6, 3, 5, 2, 1}));
    c.last();
    // The clone's last filtered row is ID 6. Deleting it removes it from the shared rows, so the
    // source is back to {1, 2} and r counts 5.
    c.deleteRecord();
    EXPECT_EQ(ids(*t), (QList<int>{1, 2}));
    EXPECT_EQ(r.recordCount(), 5);
}

TEST(Clone, NotifiesItsSourcesOfChangesMadeElsewhere)
{
    auto t = makePeople();
    TMemTable c;
    c.cloneCursor(t.get());
    TDataSource src;
    src.setDataSet(&c);
    int changes = 0;
    QObject::connect(&src, &TDataSource::dataSetChanged, [&] { ++changes; });
    t->append();
    t->fieldByName("ID")->setAsInteger(9);
    t->post();
    // A post made through the source reaches the clone's data source as one dataSetChanged.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(c.recordCount(), 6);
    t->emptyDataSet();
    // Emptying the source empties the shared rows and notifies the clone's data source again.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(c.isEmpty());
}

TEST(Clone, OutlivesItsSourceAndIsTold)
{
    auto t = makePeople();
    TMemTable c;
    c.cloneCursor(t.get());
    c.setRecNo(3);
    int told = 0;
    c.setOnSharedTableDestroyed([&](TMemTable* m) {
        ++told;
        // The handler receives the clone, not the destroyed source.
        EXPECT_EQ(m, &c);
    });
    t.reset();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(c.cloneSource(), nullptr);
    // The clone keeps its position on record 3 after the source is gone.
    EXPECT_EQ(c.fieldByName("ID")->asInteger(), 3);   // the rows are still there
    c.close();
    c.open();
    // Closing and reopening the orphaned clone still finds all five rows.
    EXPECT_EQ(c.recordCount(), 5);
}

TEST(Clone, RecreatingTheSourceClosesClonesWhichThenReopenOnTheNewRows)
{
    auto t = makePeople();
    TMemTable c;
    c.cloneCursor(t.get(), false, true);
    t->createDataSet();
    // Creating the source's data set again gives it new, empty rows and closes the clone.
    EXPECT_FALSE(c.active());
    c.open();
    // Reopened, the clone attaches to the new rows, so rows appended later to the source appear in
    // it.
    EXPECT_TRUE(c.isEmpty());
    t->appendRecord({1});
    EXPECT_EQ(c.recordCount(), 1);
}

TEST(MemTable, MaxValueLooksAtAllRowsOfTheSharedTable)
{
    auto t = makePeople();
    TMemTable c;
    c.cloneCursor(t.get());
    c.setFilter("ID < 3");
    c.setFiltered(true);
    // maxValue ignores the clone's ID < 3 filter and reads every shared row. Text compares by
    // character codes, so the lowercase name beats the capitalised ones.
    EXPECT_EQ(c.maxValue("ID").toInt(), 5);
    EXPECT_EQ(c.maxValue("NAME").toString(), "иванова");
    EXPECT_EQ(c.maxValue("BORN").toDate(), QDate(2000, 12, 31));
    EXPECT_THROW(c.maxValue("NOPE"), EDataSetError);
    t->emptyDataSet();
    // With no rows, maxValue returns an invalid QVariant rather than raising.
    EXPECT_FALSE(c.maxValue("ID").isValid());
}

TEST(MemTable, CopyStructureAndAutoIncrement)
{
    auto t = makePeople();
    TMemTable copy;
    copy.copyStructure(*t);
    // Only the definitions are copied; the copy has no rows until createDataSet.
    EXPECT_EQ(copy.fieldDefs(), t->fieldDefs());
    copy.fieldDefs().add("CDS_ID", TFieldType::ftAutoInc);
    copy.createDataSet();
    EXPECT_TRUE(copy.isEmpty());
    copy.appendRecord({1});
    // The seventh value fills CDS_ID with 10. Rows without a value take the next number, so the
    // first gets 1 and the third gets 11.
    copy.appendRecord({2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 10});
    copy.appendRecord({3});
    EXPECT_EQ(ids(copy, "CDS_ID"), (QList<int>{1, 10, 11}));
    // Rows stay across close and open; changed definitions make a new table.
    copy.close();
    copy.open();
    EXPECT_EQ(copy.recordCount(), 3);
    copy.close();
    copy.fieldDefs()[1].required = true;   // attributes alone keep the rows
    copy.open();
    EXPECT_EQ(copy.recordCount(), 3);
    EXPECT_TRUE(copy.fieldByName("NAME")->required());
    copy.close();
    // Adding a definition makes a new table, so reopening leaves it empty.
    copy.fieldDefs().add("EXTRA", TFieldType::ftMemo);
    copy.open();
    EXPECT_TRUE(copy.isEmpty());
    TMemTable none;
    // A table with no field definitions can neither be opened nor created.
    EXPECT_THROW(none.open(), EDataSetError);
    EXPECT_THROW(none.createDataSet(), EDataSetError);
}

} // namespace
