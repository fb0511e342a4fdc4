#pragma once
// The storage behind TRecordStore, shared by its files: not part of its interface.
#include "platform/dataset/record_store.h"
#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include "platform/text/cp1251.h"
#include "platform/text/stored_format.h"

namespace record_store_internal {

using Kind = TRecordStore::Storage;

inline Kind kindOf(TFieldType t)
{
    using enum TFieldType;
    switch (t) {
    case ftBoolean: return Kind::Bool;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: return Kind::Int32;
    case ftLargeint: return Kind::Int64;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return Kind::Double;
    case ftString: case ftFixedChar: case ftWideString: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftOraClob: return Kind::Text;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: return Kind::Bytes;
    default: return Kind::Variant;
    }
}

// Large zeroed buffers as anonymous mappings of whole huge pages. Fresh
// memory costs far more than its bytes (the kernel clears it, a fault per
// page, and under a hypervisor a second fault below): while a
// TRecordMemoryReuse lives, mappings a table lets go of are kept, up to a
// bound, and handed to the next buffer of that size, so filling a table again
// touches no fresh page; else they are unmapped at once.
namespace mapping_pool {
inline constexpr size_t kHuge = size_t(1) << 21;
// A mapping of at least bytes (a multiple of kHuge) on a kHuge boundary,
// zeroed when asked; bytes becomes its size.
char* take(size_t& bytes, bool zero = true);
// Gives a mapping back (kept for reuse inside a TRecordMemoryReuse, else unmapped).
void give(char* p, size_t bytes);
} // namespace mapping_pool

// Zeroed memory that grows. A large buffer is a mapping of whole huge pages
// (see mapping_pool); growing it takes a kept mapping of the new size where
// there is one (copying what it holds), else the kernel extends or moves it.
// Small buffers live on the heap.
class GrowBuffer
{
public:
    GrowBuffer() = default;
    ~GrowBuffer() { release(); }
    GrowBuffer(GrowBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)),
          m_mapped(std::exchange(other.m_mapped, false))
    {
    }
    GrowBuffer& operator=(GrowBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_bytes = std::exchange(other.m_bytes, 0);
            m_mapped = std::exchange(other.m_mapped, false);
        }
        return *this;
    }
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;

    char* data() const { return m_data; }
    size_t bytes() const { return m_bytes; }

    // At least `bytes` bytes; what was there stays, the rest is zero (or,
    // without zero, whatever it held: a kept mapping is not touched again
    // before it is written).
    void grow(size_t bytes, bool zero = true);

private:
    static constexpr size_t kMapMin = size_t(1) << 18;

    void release();

    char* m_data = nullptr;
    size_t m_bytes = 0;
    bool m_mapped = false;
};

// The values of one typed column, in a GrowBuffer.
template <typename T>
class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_buffer.bytes() / sizeof(T); }
    // Grows to n elements; the new ones are zero.
    void resize(size_t n)
    {
        if (n <= m_size)
            return;
        m_buffer.grow(n * sizeof(T));
        m_size = n;
    }

private:
    T* data() const { return reinterpret_cast<T*>(m_buffer.data()); }

    GrowBuffer m_buffer;
    size_t m_size = 0;
};

struct TextRef
{
    quint32 off = 0;
    quint32 len = 0;
};

// The characters of one text column, in blocks that never move once made:
// appending copies nothing already there and touches only the pages it
// writes. A text is named by a 32-bit offset whose high bits pick the block
// and whose low bits are the place in it; blocks start small and double up
// to a full block, and a text longer than that gets a block of its own.
class TextArena
{
public:
    static constexpr int kPosBits = 20;
    static constexpr quint32 kFullBlock = 1u << kPosBits;   // characters
    static constexpr size_t kMaxBlocks = size_t(1) << (32 - kPosBits);
    static constexpr quint32 kFirstBlock = 512;

    const char16_t* at(quint32 off) const
    {
        return m_blocks[off >> kPosBits].chars() + (off & (kFullBlock - 1));
    }
    // Where n (> 0) characters may be written, naming the place in off;
    // nullptr when the offsets are used up. commit() tells what was written.
    char16_t* room(size_t n, quint32& off)
    {
        if (!m_blocks.empty() && n <= size_t(m_blocks.back().size - m_used)) {
            off = quint32((m_blocks.size() - 1) << kPosBits) | m_used;
            return m_blocks.back().chars() + m_used;
        }
        if (m_blocks.size() >= kMaxBlocks || n > std::numeric_limits<quint32>::max())
            return nullptr;
        quint32 size = m_blocks.empty() ? kFirstBlock : std::min(kFullBlock, m_blocks.back().size * 2);
        const bool own = n > size;
        if (own)
            size = quint32(n);   // a long text: its own block, full at once
        Block block;
        block.data.grow(size_t(size) * sizeof(char16_t), false);   // read only where written
        if (!own)   // a larger kept mapping serves as a larger block
            size = quint32(std::min<size_t>(kFullBlock, block.data.bytes() / sizeof(char16_t)));
        block.size = size;
        m_blocks.push_back(std::move(block));
        m_capacity += size;
        m_used = 0;
        off = quint32((m_blocks.size() - 1) << kPosBits);
        return m_blocks.back().chars();
    }
    void commit(size_t n)
    {
        m_used += quint32(n);
        m_held += n;
    }
    // Characters written, live or dropped.
    size_t held() const { return m_held; }
    size_t capacity() const { return m_capacity; }
    void swap(TextArena& other) noexcept
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_used, other.m_used);
        std::swap(m_held, other.m_held);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    struct Block
    {
        GrowBuffer data;
        quint32 size = 0;
        char16_t* chars() const { return reinterpret_cast<char16_t*>(data.data()); }
    };
    std::vector<Block> m_blocks;
    quint32 m_used = 0;   // characters used in the last block
    size_t m_held = 0;
    size_t m_capacity = 0;
};

// The number a canonical value holds, without the general conversion when
// it holds the canonical type already.
inline qint64 canonicalInt(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<qint64>())
        return *static_cast<const qint64*>(v.constData());
    return v.toLongLong();
}

inline double canonicalDouble(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<double>())
        return *static_cast<const double*>(v.constData());
    return v.toDouble();
}

inline bool canonicalBool(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<bool>())
        return *static_cast<const bool*>(v.constData());
    return v.toBool();
}
} // namespace record_store_internal

using namespace record_store_internal;

struct TRecordStore::Column
{
    TFieldType type;
    Kind kind;
    PodArray<quint8> b;
    PodArray<qint32> i32;
    PodArray<qint64> i64;
    PodArray<double> d;
    PodArray<TextRef> refs;
    TextArena text;
    std::vector<QByteArray> bytes;
    std::vector<QVariant> var;
    std::vector<quint64> nulls;   // bit set = null
    size_t garbage = 0;
    qint64 autoInc = 0;

    // Makes room for slotCount rows; new rows are null.
    void grow(size_t slotCount)
    {
        switch (kind) {
        case Kind::Bool: b.resize(slotCount); break;
        case Kind::Int32: i32.resize(slotCount); break;
        case Kind::Int64: i64.resize(slotCount); break;
        case Kind::Double: d.resize(slotCount); break;
        case Kind::Text: refs.resize(slotCount); break;
        case Kind::Bytes: bytes.resize(slotCount); break;
        case Kind::Variant: var.resize(slotCount); break;
        }
        const size_t words = (slotCount + 63) / 64;
        if (nulls.size() < words)
            nulls.resize(words, ~quint64(0));
    }
    bool isNull(TRowId r) const { return (nulls[r >> 6] >> (r & 63)) & 1u; }
    void setNullBit(TRowId r, bool on)
    {
        if (on) nulls[r >> 6] |= quint64(1) << (r & 63);
        else nulls[r >> 6] &= ~(quint64(1) << (r & 63));
    }
    QStringView textAt(TRowId r) const
    {
        // A column that never held a character: every text is empty, and its
        // references (maybe never written, so never made) need not be read.
        if (text.held() == 0)
            return QStringView(u"", 0);
        const TextRef& ref = refs[r];
        return ref.len ? QStringView(text.at(ref.off), qsizetype(ref.len)) : QStringView(u"", 0);
    }
    void dropText(TRowId r)
    {
        if (kind == Kind::Text) {
            garbage += refs[r].len;
            refs[r] = {};
        } else if (kind == Kind::Bytes) {
            bytes[r] = QByteArray();
        } else if (kind == Kind::Variant) {
            var[r] = QVariant();
        }
    }
    bool wantsCompaction() const { return garbage > (1u << 20) && garbage > text.held() / 2; }
    // Copies the live texts into a fresh arena; false (nothing changed) when
    // they do not fit in one.
    bool compactText(size_t slotCount)
    {
        TextArena fresh;
        std::vector<quint32> offs(slotCount, 0);
        for (size_t r = 0; r < slotCount; ++r) {
            const TextRef& ref = refs[r];
            if (ref.len == 0)
                continue;
            char16_t* dst = fresh.room(ref.len, offs[r]);
            if (!dst)
                return false;
            std::copy_n(text.at(ref.off), ref.len, dst);
            fresh.commit(ref.len);
        }
        for (size_t r = 0; r < slotCount; ++r)
            refs[r].off = offs[r];
        text.swap(fresh);
        garbage = 0;
        return true;
    }
};
