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

namespace {

using Kind = TRecordStore::Storage;

Kind kindOf(TFieldType t)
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

// Zeroed memory that grows without copying what it holds. A large buffer is
// an anonymous mapping that the kernel extends or moves (its fresh pages
// come zeroed, and cost nothing until written), asked for as huge pages:
// touching fresh memory a 4 KB page at a time is what makes filling a big
// table slow. Small buffers live on the heap.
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

    // At least `bytes` bytes; what was there stays, the rest is zero.
    void grow(size_t bytes)
    {
        if (bytes <= m_bytes)
            return;
#ifdef __linux__
        if (bytes >= kMapMin) {
            // Whole, aligned huge pages (asked for once at least half of one
            // is used): extended in place where the address space after it
            // is free, else moved into a fresh aligned range.
            const size_t mapBytes = (bytes + kHuge - 1) / kHuge * kHuge;
            char* p = nullptr;
            if (m_mapped) {
                void* q = mremap(m_data, m_bytes, mapBytes, 0);
                if (q == MAP_FAILED) {
                    char* dst = mapAligned(mapBytes);
                    q = mremap(m_data, m_bytes, mapBytes, MREMAP_MAYMOVE | MREMAP_FIXED, dst);
                    if (q == MAP_FAILED) {
                        munmap(dst, mapBytes);
                        throw std::bad_alloc();
                    }
                }
                p = static_cast<char*>(q);
            } else {
                p = mapAligned(mapBytes);
                if (m_bytes)
                    std::memcpy(p, m_data, m_bytes);
                std::free(m_data);
            }
            if (bytes >= kHuge / 2)
                madvise(p, mapBytes, MADV_HUGEPAGE);   // a hint: refused, small pages serve
            m_data = p;
            m_bytes = mapBytes;
            m_mapped = true;
            return;
        }
#endif
        void* p = std::realloc(m_data, bytes);
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<char*>(p);
        std::memset(m_data + m_bytes, 0, bytes - m_bytes);
        m_bytes = bytes;
    }

private:
    static constexpr size_t kHuge = size_t(1) << 21;
    static constexpr size_t kMapMin = size_t(1) << 18;

#ifdef __linux__
    // bytes (a multiple of kHuge) of fresh zeroed memory starting on a kHuge boundary.
    static char* mapAligned(size_t bytes)
    {
        void* q = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (q == MAP_FAILED)
            throw std::bad_alloc();
        char* raw = static_cast<char*>(q);
        char* p = reinterpret_cast<char*>((reinterpret_cast<quintptr>(raw) + kHuge - 1) & ~quintptr(kHuge - 1));
        if (p > raw)
            munmap(raw, size_t(p - raw));
        munmap(p + bytes, size_t(raw + bytes + kHuge - (p + bytes)));
        return p;
    }
#endif

    void release()
    {
#ifdef __linux__
        if (m_mapped) {
            munmap(m_data, m_bytes);
            return;
        }
#endif
        std::free(m_data);
    }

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
        if (n > size)
            size = quint32(n);   // a long text: its own block, full at once
        Block block;
        block.data.grow(size_t(size) * sizeof(char16_t));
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

[[noreturn]] void convertError(const QString& text, const QString& what, const QString& fieldName)
{
    QString msg = QStringLiteral("'%1' не является допустимым %2").arg(text, what);
    if (!fieldName.isEmpty())
        msg += QStringLiteral(" (поле '%1')").arg(fieldName);
    throw EConvertError(msg);
}

void rangeCheck(qint64 v, TFieldType t, const QString& fieldName)
{
    qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (t == TFieldType::ftSmallint) { lo = -32768; hi = 32767; }
    else if (t == TFieldType::ftWord) { lo = 0; hi = 65535; }
    else if (t == TFieldType::ftLargeint) return;
    if (v < lo || v > hi)
        throw EConvertError(QStringLiteral("%1 не является допустимым значением поля '%2'. "
                                           "Допустимый диапазон от %3 до %4")
                                .arg(v).arg(fieldName).arg(lo).arg(hi));
}

// The number a canonical value holds, without the general conversion when
// it holds the canonical type already.
qint64 canonicalInt(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<qint64>())
        return *static_cast<const qint64*>(v.constData());
    return v.toLongLong();
}

double canonicalDouble(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<double>())
        return *static_cast<const double*>(v.constData());
    return v.toDouble();
}

bool canonicalBool(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<bool>())
        return *static_cast<const bool*>(v.constData());
    return v.toBool();
}

} // namespace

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

TRecordStore::TRecordStore(const TFieldDefs& defs) : m_defs(defs)
{
    m_generation = newGeneration();
    m_columns.reserve(size_t(defs.count()));
    for (const TFieldDef& def : defs) {
        auto c = std::make_unique<Column>();
        c->type = def.dataType;
        c->kind = kindOf(def.dataType);
        m_columns.push_back(std::move(c));
    }
}

TRecordStore::~TRecordStore() = default;

TRecordStore::Column& TRecordStore::col(int column)
{
    Q_ASSERT(column >= 0 && column < int(m_columns.size()));
    return *m_columns[size_t(column)];
}

const TRecordStore::Column& TRecordStore::col(int column) const
{
    Q_ASSERT(column >= 0 && column < int(m_columns.size()));
    return *m_columns[size_t(column)];
}

TFieldType TRecordStore::columnType(int column) const
{
    return col(column).type;
}

TRecordStore::Storage TRecordStore::storage(int column) const
{
    return col(column).kind;
}

void TRecordStore::setFieldDefAttributes(const TFieldDefs& defs)
{
    if (defs.count() != m_defs.count())
        return;
    for (int i = 0; i < defs.count(); ++i)
        if (defs[i].dataType == m_defs[i].dataType)
            m_defs[i] = defs[i];
}

bool TRecordStore::isLive(TRowId row) const
{
    return row < m_slots && ((m_live[row >> 6] >> (row & 63)) & 1u);
}

void TRecordStore::reserve(int rows)
{
    if (rows <= 0)
        return;
    const size_t n = size_t(rows) + m_slots;
    if (n > m_capacity)
        growSlots(n);
    m_order.reserve(m_order.size() + size_t(rows));
}

void TRecordStore::growSlots(size_t capacity)
{
    capacity = std::min<size_t>(capacity, kNoRow);
    for (auto& c : m_columns)
        c->grow(capacity);
    m_live.resize((capacity + 63) / 64, 0);
    m_capacity = capacity;
}

TRowId TRecordStore::newSlot()
{
    if (m_slots == kNoRow - 1)
        throw EDataSetError(QStringLiteral("Слишком много записей в наборе данных"));
    // Columns grow by half again at a time, not one row at a time.
    if (m_slots == m_capacity)
        growSlots(std::max<size_t>(64, m_capacity + m_capacity / 2));
    const TRowId row = m_slots++;
    m_live[row >> 6] |= quint64(1) << (row & 63);
    ++m_version;
    return row;
}

TRowId TRecordStore::appendRow()
{
    const TRowId row = newSlot();
    m_order.push_back(row);
    return row;
}

TRowId TRecordStore::insertRowBefore(TRowId before)
{
    const TRowId row = newSlot();
    auto it = before == kNoRow ? m_order.end() : std::find(m_order.begin(), m_order.end(), before);
    m_order.insert(it, row);
    return row;
}

void TRecordStore::deleteRow(TRowId row)
{
    if (!isLive(row))
        return;
    m_live[row >> 6] &= ~(quint64(1) << (row & 63));
    // Deleting from the end (the common case of undo-like edits) is cheap.
    if (!m_order.empty() && m_order.back() == row)
        m_order.pop_back();
    else
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
    for (auto& c : m_columns) {
        c->dropText(row);
        c->setNullBit(row, true);
    }
    ++m_version;
}

void TRecordStore::clear()
{
    for (auto& c : m_columns) {
        auto fresh = std::make_unique<Column>();
        fresh->type = c->type;
        fresh->kind = c->kind;
        fresh->autoInc = c->autoInc;
        c = std::move(fresh);
    }
    m_order.clear();
    m_order.shrink_to_fit();
    m_live.clear();
    m_live.shrink_to_fit();
    m_slots = 0;
    m_capacity = 0;
    ++m_version;
    m_generation = newGeneration();
}

bool TRecordStore::isNull(TRowId row, int column) const
{
    return col(column).isNull(row);
}

qint64 TRecordStore::intValue(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.isNull(row))
        return 0;
    switch (c.kind) {
    case Kind::Bool: return c.b[row];
    case Kind::Int32: return c.i32[row];
    case Kind::Int64: return c.i64[row];
    case Kind::Double: return qint64(std::llround(c.d[row]));
    default: return canonicalValue(row, column).toLongLong();
    }
}

double TRecordStore::floatValue(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.isNull(row))
        return 0;
    switch (c.kind) {
    case Kind::Bool: return c.b[row];
    case Kind::Int32: return c.i32[row];
    case Kind::Int64: return double(c.i64[row]);
    case Kind::Double: return c.d[row];
    default: return canonicalValue(row, column).toDouble();
    }
}

QStringView TRecordStore::stringValue(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.kind != Kind::Text || c.isNull(row))
        return {};
    return c.textAt(row);
}

QString TRecordStore::text(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.isNull(row))
        return {};
    using enum TFieldType;
    switch (c.kind) {
    case Kind::Text: return c.textAt(row).toString();
    case Kind::Bool: return storedBool(c.b[row]);
    case Kind::Int32: return storedInteger(c.i32[row]);
    case Kind::Int64: return storedInteger(c.i64[row]);
    case Kind::Double:
        switch (c.type) {
        case ftDate: return storedDate(c.d[row]);
        case ftTime: return storedTime(c.d[row]);
        case ftDateTime: case ftTimeStamp: return storedDateTime(c.d[row]);
        case ftCurrency: return storedCurrency(c.d[row]);
        default: return storedFloat(c.d[row]);
        }
    default: return canonicalToText(canonicalValue(row, column), c.type);
    }
}

QByteArray TRecordStore::bytesValue(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.isNull(row))
        return {};
    if (c.kind == Kind::Bytes)
        return c.bytes[row];
    if (c.kind == Kind::Text)
        return stringValue(row, column).toUtf8();
    return canonicalValue(row, column).toByteArray();
}

QVariant TRecordStore::canonicalValue(TRowId row, int column) const
{
    const Column& c = col(column);
    if (c.isNull(row))
        return {};
    switch (c.kind) {
    case Kind::Bool: return QVariant(bool(c.b[row]));
    case Kind::Int32: return QVariant(qint64(c.i32[row]));
    case Kind::Int64: return QVariant(c.i64[row]);
    case Kind::Double: return QVariant(c.d[row]);
    case Kind::Text: return QVariant(stringValue(row, column).toString());
    case Kind::Bytes: return QVariant(c.bytes[row]);
    case Kind::Variant: return c.var[row];
    }
    return {};
}

QVariant TRecordStore::value(TRowId row, int column) const
{
    return canonicalToExternal(canonicalValue(row, column), col(column).type);
}

void TRecordStore::setNull(TRowId row, int column)
{
    Column& c = col(column);
    c.dropText(row);
    c.setNullBit(row, true);
    ++m_version;
}

void TRecordStore::setInt(TRowId row, int column, qint64 value)
{
    Column& c = col(column);
    switch (c.kind) {
    case Kind::Bool: c.b[row] = value != 0; break;
    case Kind::Int32: c.i32[row] = qint32(value); break;
    case Kind::Int64: c.i64[row] = value; break;
    case Kind::Double: c.d[row] = double(value); break;
    default: setCanonical(row, column, toCanonical(QVariant(value), c.type)); return;
    }
    if (c.type == TFieldType::ftAutoInc && value > c.autoInc)
        c.autoInc = value;
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setFloat(TRowId row, int column, double value)
{
    Column& c = col(column);
    switch (c.kind) {
    case Kind::Double: c.d[row] = value; break;
    case Kind::Bool: c.b[row] = value != 0; break;
    case Kind::Int32: c.i32[row] = qint32(std::llround(value)); break;
    case Kind::Int64: c.i64[row] = std::llround(value); break;
    default: setCanonical(row, column, toCanonical(QVariant(value), c.type)); return;
    }
    c.setNullBit(row, false);
    ++m_version;
}

char16_t* TRecordStore::textRoom(int column, size_t len, QStringView* source, QString& keep, quint32& off)
{
    Column& c = col(column);
    // Compacting frees the blocks a source text may live in: keep a copy.
    auto compact = [&] {
        if (source && keep.isNull()) {
            keep = source->toString();
            *source = keep;
        }
        return c.compactText(m_slots);
    };
    if (c.wantsCompaction())
        compact();
    char16_t* dst = c.text.room(len, off);
    if (!dst && compact())
        dst = c.text.room(len, off);
    if (!dst)
        throw EDataSetError(QStringLiteral("Недостаточно места для текста поля '%1'").arg(m_defs.at(column).name));
    return dst;
}

void TRecordStore::setString(TRowId row, int column, QStringView value)
{
    Column& c = col(column);
    if (c.kind != Kind::Text) {
        setCanonical(row, column, toCanonical(QVariant(value.toString()), c.type));
        return;
    }
    c.dropText(row);
    const size_t len = size_t(value.size());
    TextRef ref;
    if (len > 0) {
        QString keep;
        char16_t* dst = textRoom(column, len, &value, keep, ref.off);
        std::copy_n(reinterpret_cast<const char16_t*>(value.utf16()), len, dst);
        c.text.commit(len);
        ref.len = quint32(len);
    }
    c.refs[row] = ref;
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setStringUtf8(TRowId row, int column, QByteArrayView utf8)
{
    Column& c = col(column);
    if (c.kind != Kind::Text) {
        setString(row, column, QString::fromUtf8(utf8));
        return;
    }
    c.dropText(row);
    TextRef ref;
    if (!utf8.isEmpty()) {
        // Room for the longest text the bytes can decode to; only what the
        // decoder writes is kept.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                          | QStringDecoder::Flag::ConvertInitialBom);
        const size_t room = size_t(decoder.requiredSpace(utf8.size()));
        QString keep;
        char16_t* dst = textRoom(column, room, nullptr, keep, ref.off);
        const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(dst), utf8);
        const size_t len = size_t(reinterpret_cast<const char16_t*>(end) - dst);
        c.text.commit(len);
        ref.len = quint32(len);
    }
    c.refs[row] = ref;
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setBytes(TRowId row, int column, const QByteArray& value)
{
    Column& c = col(column);
    if (c.kind != Kind::Bytes) {
        setCanonical(row, column, toCanonical(QVariant(value), c.type));
        return;
    }
    c.bytes[row] = value;
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setCanonical(TRowId row, int column, const QVariant& v)
{
    Column& c = col(column);
    if (!v.isValid() || (c.kind == Kind::Variant && v.isNull())) {
        setNull(row, column);
        return;
    }
    switch (c.kind) {
    case Kind::Bool: c.b[row] = canonicalBool(v); break;
    case Kind::Int32: c.i32[row] = qint32(canonicalInt(v)); break;
    case Kind::Int64: c.i64[row] = canonicalInt(v); break;
    case Kind::Double: c.d[row] = canonicalDouble(v); break;
    case Kind::Text:
        if (v.metaType() == QMetaType::fromType<QString>())
            setString(row, column, *static_cast<const QString*>(v.constData()));
        else
            setString(row, column, v.toString());
        return;
    case Kind::Bytes: c.bytes[row] = v.toByteArray(); break;
    case Kind::Variant: c.var[row] = v; break;
    }
    if (c.type == TFieldType::ftAutoInc && canonicalInt(v) > c.autoInc)
        c.autoInc = canonicalInt(v);
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setValue(TRowId row, int column, const QVariant& value)
{
    const TFieldDef& def = m_defs.at(column);
    setCanonical(row, column, toCanonical(value, def.dataType, def.size, def.name));
}

int TRecordStore::compare(TRowId a, TRowId b, int column, bool caseInsensitive) const
{
    const Column& c = col(column);
    const bool na = c.isNull(a), nb = c.isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (c.kind) {
    case Kind::Bool: return int(c.b[a]) - int(c.b[b]);
    case Kind::Int32: return c.i32[a] < c.i32[b] ? -1 : (c.i32[a] > c.i32[b] ? 1 : 0);
    case Kind::Int64: return c.i64[a] < c.i64[b] ? -1 : (c.i64[a] > c.i64[b] ? 1 : 0);
    case Kind::Double: return c.d[a] < c.d[b] ? -1 : (c.d[a] > c.d[b] ? 1 : 0);
    case Kind::Text: {
        const int r = stringValue(a, column).compare(stringValue(b, column),
                                                     caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case Kind::Bytes: {
        const int r = c.bytes[a].compare(c.bytes[b]);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case Kind::Variant: {
        const auto r = QVariant::compare(c.var[a], c.var[b]);
        return r == QPartialOrdering::Less ? -1 : (r == QPartialOrdering::Greater ? 1 : 0);
    }
    }
    return 0;
}

qint64 TRecordStore::nextAutoInc(int column)
{
    Column& c = col(column);
    return ++c.autoInc;
}

void TRecordStore::attach(TRecordStoreListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TRecordStore::detach(TRecordStoreListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void TRecordStore::notifyChanged(const TRecordStoreListener* origin)
{
    if (m_listeners.size() == 1 && m_listeners[0] == origin)
        return;   // the common case: nobody else looks at these rows
    const auto listeners = m_listeners;   // a listener may detach while told
    for (TRecordStoreListener* l : listeners)
        if (l != origin && std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
            l->storeChanged();
}

void TRecordStore::notifyOwnerDestroyed()
{
    const auto listeners = m_listeners;
    for (TRecordStoreListener* l : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
            l->storeOwnerDestroyed();
}

void TRecordStore::notifyRetired(const TRecordStoreListener* origin)
{
    const auto listeners = m_listeners;
    for (TRecordStoreListener* l : listeners)
        if (l != origin && std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
            l->storeRetired();
}

size_t TRecordStore::memoryBytes() const
{
    size_t total = m_order.capacity() * sizeof(TRowId) + m_live.capacity() * sizeof(quint64);
    for (const auto& c : m_columns) {
        total += c->b.capacity() + c->i32.capacity() * 4 + c->i64.capacity() * 8
                 + c->d.capacity() * 8 + c->refs.capacity() * sizeof(TextRef)
                 + c->text.capacity() * 2 + c->nulls.capacity() * 8
                 + c->var.capacity() * sizeof(QVariant) + c->bytes.capacity() * sizeof(QByteArray);
        for (const QByteArray& b : c->bytes)
            total += size_t(b.capacity());
    }
    return total;
}

// ---- conversions ----

QVariant toCanonical(const QVariant& v, TFieldType type, int size, const QString& fieldName)
{
    if (!v.isValid() || v.isNull())
        return {};
    const int vt = v.typeId();
    const bool isText = vt == QMetaType::QString || vt == QMetaType::QChar || vt == QMetaType::QByteArray;
    const Kind kind = kindOf(type);
    if (isText && kind != Kind::Text && kind != Kind::Bytes && kind != Kind::Variant) {
        const QString text = v.toString();
        if (text.trimmed().isEmpty())
            return {};
        switch (kind) {
        case Kind::Bool: {
            bool b = false;
            if (!parseStoredBool(text, b))
                convertError(text, QStringLiteral("логическим значением"), fieldName);
            return QVariant(b);
        }
        case Kind::Int32:
        case Kind::Int64: {
            qint64 i = 0;
            if (!parseStoredInteger(text, i))
                convertError(text, QStringLiteral("целым значением"), fieldName);
            rangeCheck(i, type, fieldName);
            return QVariant(i);
        }
        case Kind::Double: {
            double d = 0;
            if (isDateTimeType(type)) {
                bool ok = type == TFieldType::ftTime ? parseStoredTime(text, d) : false;
                if (!ok)
                    ok = parseStoredDateTime(text, d);
                if (!ok)
                    convertError(text, QStringLiteral("значением даты и времени"), fieldName);
                if (type == TFieldType::ftDate)
                    d = DateOf(d);
                else if (type == TFieldType::ftTime)
                    d = TimeOf(d);
                return QVariant(d);
            }
            if (!parseStoredFloat(text, d))
                convertError(text, QStringLiteral("значением с плавающей точкой"), fieldName);
            if (type == TFieldType::ftCurrency)
                d = std::round(d * 10000.0) / 10000.0;
            return QVariant(d);
        }
        default: break;
        }
    }
    switch (kind) {
    case Kind::Bool:
        if (vt == QMetaType::Double)
            return QVariant(v.toDouble() != 0);
        return QVariant(v.toBool());
    case Kind::Int32:
    case Kind::Int64: {
        qint64 i = 0;
        if (vt == QMetaType::Double || vt == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                convertError(v.toString(), QStringLiteral("целым значением"), fieldName);
            i = std::llround(d);
        } else if (vt == QMetaType::Bool) {
            i = v.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            i = v.toLongLong(&ok);
            if (!ok)
                convertError(v.toString(), QStringLiteral("целым значением"), fieldName);
        }
        rangeCheck(i, type, fieldName);
        return QVariant(i);
    }
    case Kind::Double: {
        double d = 0;
        if (vt == QMetaType::QDate)
            d = dateToDateTime(v.toDate());
        else if (vt == QMetaType::QDateTime)
            d = qtToDateTime(v.toDateTime());
        else if (vt == QMetaType::QTime)
            d = timeToDateTime(v.toTime());
        else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok)
                convertError(v.toString(), isDateTimeType(type) ? QStringLiteral("значением даты и времени")
                                                                : QStringLiteral("значением с плавающей точкой"),
                             fieldName);
        }
        if (type == TFieldType::ftDate)
            d = DateOf(d);
        else if (type == TFieldType::ftTime)
            d = TimeOf(d);
        else if (type == TFieldType::ftCurrency)
            d = std::round(d * 10000.0) / 10000.0;
        return QVariant(d);
    }
    case Kind::Text: {
        QString s;
        switch (vt) {
        case QMetaType::Double: case QMetaType::Float: s = storedFloat(v.toDouble()); break;
        case QMetaType::Bool: s = storedBool(v.toBool()); break;
        case QMetaType::QDate: s = storedDate(dateToDateTime(v.toDate())); break;
        case QMetaType::QDateTime: s = storedDateTime(qtToDateTime(v.toDateTime())); break;
        case QMetaType::QTime: s = storedTime(timeToDateTime(v.toTime())); break;
        case QMetaType::QByteArray: s = QString::fromUtf8(v.toByteArray()); break;
        default: s = v.toString(); break;
        }
        if (size > 0 && isStringType(type) && s.size() > size)
            s.truncate(size);
        return QVariant(s);
    }
    case Kind::Bytes:
        // Text of a binary value holds one code-page-1251 character per byte,
        // so it survives the 8-bit files the tables are stored in.
        if (vt == QMetaType::QString)
            return QVariant(toCp1251(v.toString()));
        return QVariant(v.toByteArray());
    case Kind::Variant:
        return v;
    }
    return v;
}

QVariant canonicalOfFloat(double value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) != Kind::Double)
        return toCanonical(QVariant(value), type, size, fieldName);
    if (type == TFieldType::ftDate)
        value = DateOf(value);
    else if (type == TFieldType::ftTime)
        value = TimeOf(value);
    else if (type == TFieldType::ftCurrency)
        value = std::round(value * 10000.0) / 10000.0;
    return QVariant(value);
}

QVariant canonicalOfInt(qint64 value, TFieldType type, int size, const QString& fieldName)
{
    switch (kindOf(type)) {
    case Kind::Int32:
    case Kind::Int64:
        rangeCheck(value, type, fieldName);
        return QVariant(value);
    case Kind::Double:
        return canonicalOfFloat(double(value), type, size, fieldName);
    default:
        return toCanonical(QVariant(value), type, size, fieldName);
    }
}

QVariant canonicalOfBool(bool value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) == Kind::Bool)
        return QVariant(value);
    return toCanonical(QVariant(value), type, size, fieldName);
}

QVariant canonicalOfText(const QString& value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) != Kind::Text)
        return toCanonical(QVariant(value), type, size, fieldName);
    if (size > 0 && isStringType(type) && value.size() > size)
        return QVariant(value.left(size));
    return QVariant(value);
}

QVariant canonicalToExternal(const QVariant& c, TFieldType type)
{
    if (!c.isValid())
        return {};
    using enum TFieldType;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        return QVariant(int(c.toLongLong()));
    case ftDate: return QVariant(dateTimeToDate(c.toDouble()));
    case ftTime: return QVariant(dateTimeToTime(c.toDouble()));
    case ftDateTime: case ftTimeStamp: return QVariant(dateTimeToQt(c.toDouble()));
    default: return c;
    }
}

QString canonicalToText(const QVariant& c, TFieldType type)
{
    if (!c.isValid())
        return {};
    using enum TFieldType;
    switch (kindOf(type)) {
    case Kind::Bool: return storedBool(c.toBool());
    case Kind::Int32: case Kind::Int64: return storedInteger(c.toLongLong());
    case Kind::Double:
        switch (type) {
        case ftDate: return storedDate(c.toDouble());
        case ftTime: return storedTime(c.toDouble());
        case ftDateTime: case ftTimeStamp: return storedDateTime(c.toDouble());
        case ftCurrency: return storedCurrency(c.toDouble());
        default: return storedFloat(c.toDouble());
        }
    case Kind::Bytes: return fromCp1251(c.toByteArray());
    default: return c.toString();
    }
}

// ---- ordering ----

namespace {
std::atomic<quint32> g_generation{1};
}

void TRecordStore::sortRows(std::vector<TRowId>& rows, const std::vector<TSortKey>& keys) const
{
    if (keys.empty() || rows.size() < 2)
        return;
    struct K { const Column* c; bool desc; Qt::CaseSensitivity cs; };
    std::vector<K> ks;
    for (const TSortKey& k : keys)
        ks.push_back({&col(k.column), k.descending, k.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive});
    // One plain numeric key: sort (key, row) pairs, which keeps the memory walk linear.
    if (ks.size() == 1 && (ks[0].c->kind == Kind::Int32 || ks[0].c->kind == Kind::Int64
                           || ks[0].c->kind == Kind::Double)) {
        const Column& c = *ks[0].c;
        std::vector<std::pair<double, TRowId>> nulls;
        std::vector<std::pair<double, TRowId>> pairs;
        pairs.reserve(rows.size());
        for (TRowId r : rows) {
            if (c.isNull(r)) { nulls.push_back({0, r}); continue; }
            const double v = c.kind == Kind::Int32 ? double(c.i32[r])
                           : c.kind == Kind::Int64 ? double(c.i64[r]) : c.d[r];
            pairs.push_back({v, r});
        }
        if (ks[0].desc)
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        else
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t i = 0;
        if (!ks[0].desc)
            for (const auto& p : nulls) rows[i++] = p.second;
        for (const auto& p : pairs) rows[i++] = p.second;
        if (ks[0].desc)
            for (const auto& p : nulls) rows[i++] = p.second;
        return;
    }
    auto less = [&](TRowId a, TRowId b) {
        for (const K& k : ks) {
            const Column& c = *k.c;
            const bool na = c.isNull(a), nb = c.isNull(b);
            int r = 0;
            if (na || nb) {
                r = na == nb ? 0 : (na ? -1 : 1);
            } else {
                switch (c.kind) {
                case Kind::Bool: r = int(c.b[a]) - int(c.b[b]); break;
                case Kind::Int32: r = c.i32[a] < c.i32[b] ? -1 : (c.i32[a] > c.i32[b] ? 1 : 0); break;
                case Kind::Int64: r = c.i64[a] < c.i64[b] ? -1 : (c.i64[a] > c.i64[b] ? 1 : 0); break;
                case Kind::Double: r = c.d[a] < c.d[b] ? -1 : (c.d[a] > c.d[b] ? 1 : 0); break;
                case Kind::Text: {
                    const QStringView sa = c.textAt(a);
                    const QStringView sb = c.textAt(b);
                    r = sa.compare(sb, k.cs);
                    break;
                }
                case Kind::Bytes: r = c.bytes[a].compare(c.bytes[b]); break;
                case Kind::Variant: {
                    const auto o = QVariant::compare(c.var[a], c.var[b]);
                    r = o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
                    break;
                }
                }
            }
            if (r != 0)
                return k.desc ? r > 0 : r < 0;
        }
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), less);
}

int TRecordStore::compareValues(const QVariantList& values, TRowId row, const std::vector<TSortKey>& keys,
                                int count) const
{
    for (int k = 0; k < count && k < int(keys.size()) && k < values.size(); ++k) {
        const Column& c = col(keys[size_t(k)].column);
        const QVariant& v = values[k];
        const bool nv = !v.isValid(), nr = c.isNull(row);
        int r = 0;
        if (nv || nr) {
            r = nv == nr ? 0 : (nv ? -1 : 1);
        } else {
            switch (c.kind) {
            case Kind::Bool: r = int(v.toBool()) - int(c.b[row]); break;
            case Kind::Int32:
            case Kind::Int64: {
                const qint64 a = v.toLongLong();
                const qint64 b = c.kind == Kind::Int32 ? c.i32[row] : c.i64[row];
                r = a < b ? -1 : (a > b ? 1 : 0);
                break;
            }
            case Kind::Double: {
                const double a = v.toDouble(), b = c.d[row];
                r = a < b ? -1 : (a > b ? 1 : 0);
                break;
            }
            case Kind::Text: {
                const QString s = v.toString();
                r = QStringView(s).compare(stringValue(row, keys[size_t(k)].column),
                                           keys[size_t(k)].caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
                break;
            }
            case Kind::Bytes: r = v.toByteArray().compare(c.bytes[row]); break;
            case Kind::Variant: {
                const auto o = QVariant::compare(v, c.var[row]);
                r = o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
                break;
            }
            }
            r = r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (keys[size_t(k)].descending)
            r = -r;
        if (r != 0)
            return r;
    }
    return 0;
}

int TRecordStore::findEqual(const std::vector<TRowId>& rows, int column, const QVariant& v) const
{
    const Column& c = col(column);
    auto scan = [&](auto&& equal) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRowId r = rows[i];
            if (!c.isNull(r) && equal(r))
                return int(i);
        }
        return -1;
    };
    switch (c.kind) {
    case Kind::Bool: { const bool b = v.toBool(); return scan([&](TRowId r) { return bool(c.b[r]) == b; }); }
    case Kind::Int32: {
        const qint64 x = v.toLongLong();
        if (v.typeId() == QMetaType::Double && double(x) != v.toDouble())
            return -1;
        return scan([&](TRowId r) { return c.i32[r] == x; });
    }
    case Kind::Int64: {
        const qint64 x = v.toLongLong();
        if (v.typeId() == QMetaType::Double && double(x) != v.toDouble())
            return -1;
        return scan([&](TRowId r) { return c.i64[r] == x; });
    }
    case Kind::Double: { const double x = v.toDouble(); return scan([&](TRowId r) { return c.d[r] == x; }); }
    default: {
        for (size_t i = 0; i < rows.size(); ++i)
            if (canonicalValue(rows[i], column) == v)
                return int(i);
        return -1;
    }
    }
}

quint32 TRecordStore::newGeneration()
{
    return g_generation.fetch_add(1);
}
