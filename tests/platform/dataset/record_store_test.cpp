#include <gtest/gtest.h>
#include "platform/dataset/record_store.h"

namespace {

TFieldDefs textAndNumberDefs()
{
    TFieldDefs defs;
    defs.add("S", TFieldType::ftString, 100);
    defs.add("M", TFieldType::ftMemo);
    defs.add("N", TFieldType::ftFloat);
    return defs;
}

// Texts keep their characters however the column's storage grows: many rows
// (the storage goes on in new blocks), a text longer than a block, the empty
// text (not null), UTF-8 input, and rewrites that leave dropped text behind
// until the column is compacted.
TEST(RecordStore, TextsSurviveGrowthLongValuesAndRewrites)
{
    TRecordStore st(textAndNumberDefs());
    const int rows = 60000;
    auto text = [](int r, int round) { return QStringLiteral("строка %1 / %2 ").arg(r).arg(round).repeated(1 + r % 5); };
    for (int r = 0; r < rows; ++r) {
        const TRowId row = st.appendRow();
        ASSERT_EQ(row, TRowId(r));
        st.setString(row, 0, text(r, 0));
        st.setFloat(row, 2, r * 0.5);
    }
    const QString huge = QString(1200000, QChar(u'я')) + QStringLiteral("!");
    st.setString(7, 1, huge);
    st.setString(8, 1, QString(""));
    st.setStringUtf8(9, 1, QByteArrayView("\xEF\xBB\xBF" "bom и текст"));
    st.setStringUtf8(10, 1, QByteArrayView(""));
    // Rewrites: enough dropped text for the column to be compacted.
    for (int round = 1; round <= 3; ++round)
        for (int r = 0; r < rows; r += 2)
            st.setString(TRowId(r), 0, text(r, round));
    // A text copied from the column into itself, while it may move.
    for (int r = 1; r < 200; r += 2)
        st.setString(TRowId(r), 0, st.stringValue(TRowId(r - 1), 0));

    for (int r = 0; r < rows; ++r) {
        const QString expected = r < 200 && r % 2 ? text(r - 1, 3) : text(r, r % 2 ? 0 : 3);
        ASSERT_EQ(st.stringValue(TRowId(r), 0), expected) << r;
        ASSERT_DOUBLE_EQ(st.floatValue(TRowId(r), 2), r * 0.5);
    }
    EXPECT_EQ(st.stringValue(7, 1), huge);
    EXPECT_FALSE(st.isNull(8, 1));
    EXPECT_EQ(st.text(8, 1), QString(""));
    EXPECT_EQ(st.stringValue(9, 1), QString(QChar(0xFEFF)) + QStringLiteral("bom и текст"));
    EXPECT_FALSE(st.isNull(10, 1));
    EXPECT_TRUE(st.isNull(11, 1));
    EXPECT_EQ(st.text(11, 1), QString());
}

// New rows are null in every column, also past the room made so far, and a
// deleted row's place is not given out again.
TEST(RecordStore, NewRowsAreNullWhereverTheyLand)
{
    TRecordStore st(textAndNumberDefs());
    st.reserve(10);
    for (int r = 0; r < 5000; ++r) {
        const TRowId row = st.appendRow();
        for (int c = 0; c < st.columnCount(); ++c)
            ASSERT_TRUE(st.isNull(row, c)) << r;
        if (r % 3 == 0)
            st.setFloat(row, 2, r);
    }
    st.deleteRow(10);
    EXPECT_FALSE(st.isLive(10));
    EXPECT_EQ(st.appendRow(), TRowId(5000));
    EXPECT_EQ(st.rowCount(), 5000);
    EXPECT_DOUBLE_EQ(st.floatValue(4998, 2), 4998);
    EXPECT_TRUE(st.isNull(4999, 2));
}

} // namespace

namespace {

// Rows by one integer column (null where the value is 0), asc or desc,
// sorted stably: nulls first going up and last going down.
struct SortCase
{
    const char* name;
    std::vector<int> values;   // 0 = null
    bool descending;
    std::vector<int> expected; // row numbers in the order expected
};

} // namespace

// Rows already in order are left as they stand; any one out of place (a
// null among values, a value past its place) is sorted as before.
TEST(RecordStore, SortingKeepsRowsInOrderAndPutsStraysInPlace)
{
    const SortCase cases[] = {
        {"in order", {1, 2, 2, 3}, false, {0, 1, 2, 3}},
        {"nulls first going up", {0, 0, 1, 4}, false, {0, 1, 2, 3}},
        {"a null after values going up", {1, 2, 0, 3}, false, {2, 0, 1, 3}},
        {"one past its place", {1, 3, 2, 4}, false, {0, 2, 1, 3}},
        {"down in order with nulls last", {5, 4, 4, 0}, true, {0, 1, 2, 3}},
        {"a null before values going down", {0, 5, 4}, true, {1, 2, 0}},
        {"going up read down", {3, 2, 1}, false, {2, 1, 0}},
    };
    for (const SortCase& c : cases) {
        TFieldDefs defs;
        defs.add("K", TFieldType::ftInteger);
        defs.add("T", TFieldType::ftString, 10);
        TRecordStore st(defs);
        std::vector<TRowId> rows;
        for (int v : c.values) {
            const TRowId r = st.appendRow();
            if (v)
                st.setInt(r, 0, v);
            st.setString(r, 1, QString::number(v));
            rows.push_back(r);
        }
        for (int column : {0, 1}) {
            if (column == 1 && std::count(c.values.begin(), c.values.end(), 0))
                continue;   // texts of numbers sort as numbers only without nulls
            std::vector<TRowId> sorted = rows;
            st.sortRows(sorted, {TSortKey{column, c.descending, false}});
            EXPECT_EQ(sorted, std::vector<TRowId>(c.expected.begin(), c.expected.end()))
                << c.name << ", column " << column;
        }
    }
}
