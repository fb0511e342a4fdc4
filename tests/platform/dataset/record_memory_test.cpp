#include <gtest/gtest.h>
#include "platform/dataset/record_memory.h"
#include "platform/dataset/record_store.h"

#include <memory>

namespace {

// A table large enough for its columns to live in mapped blocks: 50,000 rows
// of a 150-character text and a float.
std::unique_ptr<TRecordStore> bigTable()
{
    TFieldDefs defs;
    defs.add("S", TFieldType::ftString, 150);
    defs.add("N", TFieldType::ftFloat);
    auto st = std::make_unique<TRecordStore>(defs);
    const QString text(150, QChar(u'ж'));
    for (int r = 0; r < 50000; ++r) {
        const TRowId row = st->appendRow();
        st->setString(row, 0, text);
        st->setFloat(row, 1, r);
    }
    return st;
}

// The blocks of a destroyed table go back to the system at once, unless a
// load (a TRecordMemoryReuse) is under way: then the next table takes them,
// and what is left goes back when the last reuse ends.
TEST(RecordMemory, FreedBlocksAreKeptOnlyWhileAReuseLives)
{
    ASSERT_EQ(TRecordMemoryReuse::keptBytes(), 0u);
    bigTable().reset();
    EXPECT_EQ(TRecordMemoryReuse::keptBytes(), 0u);

    {
        const TRecordMemoryReuse reuse;
        bigTable().reset();
        const size_t kept = TRecordMemoryReuse::keptBytes();
        EXPECT_GE(kept, size_t(50000) * 150);
        auto again = bigTable();
        EXPECT_LT(TRecordMemoryReuse::keptBytes(), kept);
        again.reset();
        {
            const TRecordMemoryReuse inner;
        }
        EXPECT_GE(TRecordMemoryReuse::keptBytes(), kept);   // an inner reuse ending gives nothing back
    }
    EXPECT_EQ(TRecordMemoryReuse::keptBytes(), 0u);
}

} // namespace
