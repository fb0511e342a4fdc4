#pragma once
#include <cstddef>

// The large blocks of record stores (columns, text) are mappings of fresh
// pages that cost the kernel a clearing and a fault per page. While one of
// these lives (over one document load, save or transfer run, where tables are
// emptied and filled again), blocks a store lets go of are kept and handed to
// the next store that grows; when the last one ends, what is kept goes back
// to the system. Outside of any, a freed block goes back at once, so a closed
// table or document leaves nothing behind.
class TRecordMemoryReuse
{
public:
    TRecordMemoryReuse();
    ~TRecordMemoryReuse();
    TRecordMemoryReuse(const TRecordMemoryReuse&) = delete;
    TRecordMemoryReuse& operator=(const TRecordMemoryReuse&) = delete;

    // Bytes of freed blocks kept for reuse now.
    static size_t keptBytes();
};
