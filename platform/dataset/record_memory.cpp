#include "platform/dataset/record_memory.h"
#include "platform/dataset/record_store_private.h"

#include <map>
#include <mutex>

using namespace record_store_internal;

namespace {

// Bytes of mappings kept for reuse at most: enough for the tables of a large
// document, little beside what they held while they lived.
constexpr size_t kKeepMax = size_t(1) << 30;

struct Pool
{
    std::mutex lock;
    std::multimap<size_t, char*> kept;   // by size
    size_t keptBytes = 0;
    int reuses = 0;   // TRecordMemoryReuse alive
};

Pool& pool()
{
    static Pool* p = new Pool;   // lives to the end: buffers of static tables die late
    return *p;
}

#ifdef __linux__
// bytes (a multiple of kHuge) of fresh zeroed memory starting on a kHuge
// boundary, asked for as huge pages.
char* mapAligned(size_t bytes)
{
    constexpr size_t kHuge = mapping_pool::kHuge;
    void* q = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED)
        throw std::bad_alloc();
    char* raw = static_cast<char*>(q);
    char* p = reinterpret_cast<char*>((reinterpret_cast<quintptr>(raw) + kHuge - 1) & ~quintptr(kHuge - 1));
    if (p > raw)
        munmap(raw, size_t(p - raw));
    munmap(p + bytes, size_t(raw + bytes + kHuge - (p + bytes)));
    madvise(p, bytes, MADV_HUGEPAGE);   // a hint: refused, small pages serve
    return p;
}

// The smallest kept mapping of at least bytes and at most a few times that
// (a buffer growing through sizes no earlier buffer stopped at takes a larger
// one and needs no fresh pages for a while), not cleared; nullptr when none.
// got is its size.
char* takeKept(size_t bytes, size_t& got)
{
    constexpr size_t kSlack = 4;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    const auto it = p.kept.lower_bound(bytes);
    if (it == p.kept.end() || it->first > bytes * kSlack)
        return nullptr;
    char* q = it->second;
    got = it->first;
    p.kept.erase(it);
    p.keptBytes -= got;
    return q;
}
#endif

} // namespace

namespace record_store_internal::mapping_pool {

char* take(size_t& bytes, bool zero)
{
#ifdef __linux__
    size_t got = 0;
    if (char* q = takeKept(bytes, got)) {
        if (zero)
            std::memset(q, 0, got);
        bytes = got;
        return q;
    }
    return mapAligned(bytes);
#else
    Q_UNUSED(zero);
    void* q = std::calloc(1, bytes);
    if (!q)
        throw std::bad_alloc();
    return static_cast<char*>(q);
#endif
}

void give(char* q, size_t bytes)
{
#ifdef __linux__
    Pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        if (p.reuses > 0 && p.keptBytes + bytes <= kKeepMax) {
            p.kept.emplace(bytes, q);
            p.keptBytes += bytes;
            return;
        }
    }
    munmap(q, bytes);
#else
    Q_UNUSED(bytes);
    std::free(q);
#endif
}

} // namespace record_store_internal::mapping_pool

TRecordMemoryReuse::TRecordMemoryReuse()
{
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    ++p.reuses;
}

TRecordMemoryReuse::~TRecordMemoryReuse()
{
    Pool& p = pool();
    std::multimap<size_t, char*> freed;
    {
        std::lock_guard guard(p.lock);
        if (--p.reuses > 0)
            return;
        freed.swap(p.kept);
        p.keptBytes = 0;
    }
#ifdef __linux__
    for (const auto& [bytes, q] : freed)
        munmap(q, bytes);
#endif
}

size_t TRecordMemoryReuse::keptBytes()
{
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return p.keptBytes;
}

namespace record_store_internal {

void GrowBuffer::grow(size_t bytes, bool zero)
{
    if (bytes <= m_bytes)
        return;
    if (bytes >= kMapMin) {
        constexpr size_t kHuge = mapping_pool::kHuge;
        size_t mapBytes = (bytes + kHuge - 1) / kHuge * kHuge;
#ifdef __linux__
        if (m_mapped) {
            // A kept mapping of the new size: its pages are warm, the copy is cheap.
            size_t got = 0;
            if (char* q = takeKept(mapBytes, got)) {
                std::memcpy(q, m_data, m_bytes);
                if (zero)
                    std::memset(q + m_bytes, 0, got - m_bytes);
                mapping_pool::give(m_data, m_bytes);
                m_data = q;
                m_bytes = got;
                return;
            }
            // Else extended in place where the address space after it is
            // free, or moved into a fresh aligned range (no copy either way).
            void* q = mremap(m_data, m_bytes, mapBytes, 0);
            if (q == MAP_FAILED) {
                char* dst = mapAligned(mapBytes);
                q = mremap(m_data, m_bytes, mapBytes, MREMAP_MAYMOVE | MREMAP_FIXED, dst);
                if (q == MAP_FAILED) {
                    munmap(dst, mapBytes);
                    throw std::bad_alloc();
                }
            }
            madvise(q, mapBytes, MADV_HUGEPAGE);
            m_data = static_cast<char*>(q);
            m_bytes = mapBytes;
            return;
        }
#endif
        char* p = mapping_pool::take(mapBytes, zero);
        if (m_bytes)
            std::memcpy(p, m_data, m_bytes);
        std::free(m_data);
        m_data = p;
        m_bytes = mapBytes;
        m_mapped = true;
        return;
    }
    void* p = std::realloc(m_data, bytes);
    if (!p)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
    if (zero)
        std::memset(m_data + m_bytes, 0, bytes - m_bytes);
    m_bytes = bytes;
}

void GrowBuffer::release()
{
    if (m_mapped)
        mapping_pool::give(m_data, m_bytes);
    else
        std::free(m_data);
}

} // namespace record_store_internal
