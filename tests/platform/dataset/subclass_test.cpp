/*
 * Tests a TDataSet subclass that fills its record store a page at a time through the
 * doInitFieldDefs, doOpen and doFetchMore hooks. It checks that field definitions can be read
 * without opening. It also checks that rows past the first page are fetched only when the base
 * class needs them: when walking, counting, filtering, going to the last row or reading a given
 * row.
 */
#include <gtest/gtest.h>
#include "platform/dataset/dataset.h"

namespace {

// A data set that supplies its rows in pages, as the SQL data sets do.
class PagedSource : public TDataSet
{
public:
    int total = 0;
    int fetched = 0;
    int fetchCalls = 0;
    int initCalls = 0;

protected:
    void doInitFieldDefs() override
    {
        ++initCalls;
        fieldDefs().clear();
        fieldDefs().add("N", TFieldType::ftInteger);
        fieldDefs().add("T", TFieldType::ftString, 10);
    }
    void doOpen() override
    {
        fetched = 0;
        newStore();
        // doOpen starts a fresh store and loads a first page of 3 rows. setMoreRowsPending records
        // whether doFetchMore must be called again.
        setMoreRowsPending(doFetchMore(3));
    }
    bool doFetchMore(int maxRows) override
    {
        ++fetchCalls;
        TRecordStore* st = store();
        // Each call stops at maxRows or at total. fetched carries over between calls, so every
        // page goes on with the N sequence where the last one stopped.
        for (int i = 0; i < maxRows && fetched < total; ++i, ++fetched) {
            const TRowId r = st->appendRow();
            st->setInt(r, 0, fetched);
            // T cycles through 0, 1 and 2, so with total 10 the filter T = '1' keeps rows 1, 4 and
            // 7.
            st->setString(r, 1, QString::number(fetched % 3));
        }
        return fetched < total;
    }
    bool doCanModify() const override { return false; }
};

TEST(Subclass, FieldDefinitionsWithoutOpening)
{
    PagedSource ds;
    ds.updateFieldDefs();
    EXPECT_EQ(ds.initCalls, 1);
    EXPECT_EQ(ds.fieldDefs().names(), (QStringList{"N", "T"}));
    EXPECT_FALSE(ds.active());
}

TEST(Subclass, RowsArriveLazilyAndEverythingThatNeedsAllFetchesAll)
{
    PagedSource ds;
    ds.total = 10;
    ds.open();
    // Opening loads only the first page of 3 rows.
    EXPECT_EQ(ds.fetched, 3);
    int seen = 0;
    for (ds.first(); !ds.eof(); ds.next())
        EXPECT_EQ(ds.fieldByName("N")->asInteger(), seen++);
    EXPECT_EQ(seen, 10);
    ds.close();
    ds.open();
    EXPECT_EQ(ds.recordCount(), 10);   // counting fetches the rest
    ds.close();
    ds.open();
    ds.setFilter("T = '1'");
    ds.setFiltered(true);             // filtering works on all rows
    EXPECT_EQ(ds.fetched, 10);
    // The filter fetched all 10 rows and kept the 3 whose T is '1'.
    EXPECT_EQ(ds.recordCount(), 3);
    ds.close();
    ds.setFiltered(false);
    ds.open();
    ds.last();
    EXPECT_EQ(ds.fieldByName("N")->asInteger(), 9);
    ds.close();
    ds.open();
    // valueAt(7) fetches pages until row 7 is present.
    EXPECT_EQ(ds.valueAt(7, ds.fieldByName("N")).toInt(), 7);   // reading a row fetches up to it
    EXPECT_FALSE(ds.canModify());
    EXPECT_THROW(ds.edit(), EDataSetError);
}

TEST(Subclass, EmptyResult)
{
    PagedSource ds;
    // total is left at 0, so the first fetch adds no row and reports that none are pending.
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.fieldByName("N")->isNull());
}

} // namespace
