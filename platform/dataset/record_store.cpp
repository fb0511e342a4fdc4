/*
 * Implements TRecordStore. A row is a slot number into per-column arrays, with a live bitmap
 * beside them and m_order listing the live slots in natural order. Slots are never reused:
 * deleteRow clears the live bit, drops the row's text and nulls every column, while newSlot always
 * takes the next slot and grows all columns together. Typed getters and setters act on the arrays
 * by storage kind and fall back to canonical QVariant conversion for other kinds. Each change
 * bumps m_version, and clear() starts a new generation. Cursors are told of changes through a copy
 * of the listener list, so they may detach while being told.
 */
#include "platform/dataset/record_store_private.h"

using namespace record_store_internal;

TRecordStore::TRecordStore(const TFieldDefs& defs) : m_defs(defs)
{
    // Each store, and each clear(), gets its own generation, so row ids of another store or of
    // before a clear can be told apart.
    m_generation = newGeneration();
    m_columns.reserve(size_t(defs.count()));
    for (const TFieldDef& def : defs) {
        auto c = std::make_unique<Column>();
        c->type = def.dataType;
        c->kind = kindOf(def.dataType);
        // Becomes true if any definition is ftAutoInc.
        m_hasAutoInc = m_hasAutoInc || def.dataType == TFieldType::ftAutoInc;
        m_columns.push_back(std::move(c));
    }
}

TRecordStore::~TRecordStore() = default;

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
    // Definitions with a different count are ignored entirely. Where the type at a position
    // differs, the old definition stays.
    if (defs.count() != m_defs.count())
        return;
    for (int i = 0; i < defs.count(); ++i)
        if (defs[i].dataType == m_defs[i].dataType)
            m_defs[i] = defs[i];
}

bool TRecordStore::isLive(TRowId row) const
{
    // The bound check keeps the bitmap read in range. Row 70, for example, is bit 6 of word 1.
    return row < m_slots && ((m_live[row >> 6] >> (row & 63)) & 1u);
}

void TRecordStore::reserve(int rows)
{
    if (rows <= 0)
        return;
    // Counts from m_slots, dead slots included, because slots are not reused.
    const size_t n = size_t(rows) + m_slots;
    if (n > m_capacity)
        growSlots(n);
    m_order.reserve(m_order.size() + size_t(rows));
}

void TRecordStore::growSlots(size_t capacity)
{
    // The cap keeps kNoRow from ever becoming a usable row id.
    capacity = std::min<size_t>(capacity, kNoRow);
    for (auto& c : m_columns)
        c->grow(capacity);
    // The bitmap is rounded up to whole 64-bit words, and new words are zero, which means not
    // live.
    m_live.resize((capacity + 63) / 64, 0);
    m_capacity = capacity;
}

TRowId TRecordStore::newSlot()
{
    // The highest row id handed out is kNoRow - 2; the call after it raises.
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
    // The search is linear. A `before` that is not live is not in m_order, so find returns end and
    // the row is appended.
    auto it = before == kNoRow ? m_order.end() : std::find(m_order.begin(), m_order.end(), before);
    m_order.insert(it, row);
    return row;
}

void TRecordStore::deleteRow(TRowId row)
{
    // A dead or out-of-range row is ignored, so a second delete of the same row does nothing.
    if (!isLive(row))
        return;
    m_live[row >> 6] &= ~(quint64(1) << (row & 63));
    // Deleting from the end (the common case of undo-like edits) is cheap.
    if (!m_order.empty() && m_order.back() == row)
        m_order.pop_back();
    else
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
    // The slot stays used, but its text space is given back and every column reads null.
    for (auto& c : m_columns) {
        c->dropText(row);
        c->setNullBit(row, true);
    }
    ++m_version;
}

void TRecordStore::clear()
{
    // Fresh columns replace the old ones and release their memory. The type, kind and autoInc
    // counter carry over, so autoincrement numbering continues after clearing.
    for (auto& c : m_columns) {
        auto fresh = std::make_unique<Column>();
        fresh->type = c->type;
        fresh->kind = c->kind;
        fresh->autoInc = c->autoInc;
        c = std::move(fresh);
    }
    m_order.clear();
    // shrink_to_fit hands the order and bitmap memory back instead of keeping their capacity.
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

// A null reads as 0. A double is rounded to the nearest integer, with halves away from zero, so
// 2.5 gives 3.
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
    // Non-text columns and nulls give an empty view. A non-null view points into the column's text
    // storage, which textRoom may compact on a later text write to the same column.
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
        // Double storage holds numbers and date-times alike, so the field type chooses the text
        // form.
        switch (c.type) {
        case ftDate: return storedDate(c.d[row]);
        case ftTime: return storedTime(c.d[row]);
        case ftDateTime: case ftTimeStamp: return storedDateTime(c.d[row]);
        case ftCurrency: return storedCurrency(c.d[row]);
        default: return storedFloat(c.d[row]);
        }
    // Bytes and Variant columns go through their canonical value.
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
    // Canonical integers are qint64, so Int32 is widened here.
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
    // The text is dropped before the null flag is set, so its space is released.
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
    // Other kinds are converted and stored by setCanonical, which sets the flag and version
    // itself, hence the return.
    default: setCanonical(row, column, toCanonical(QVariant(value), c.type)); return;
    }
    // autoInc follows the largest value written: after 10 is set, nextAutoInc returns 11.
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
    // Values are rounded, not truncated: 1.6 stores 2.
    case Kind::Int32: c.i32[row] = qint32(std::llround(value)); break;
    case Kind::Int64: c.i64[row] = std::llround(value); break;
    default: setCanonical(row, column, toCanonical(QVariant(value), c.type)); return;
    }
    c.setNullBit(row, false);
    ++m_version;
}

// Compacts first if the column asks for it, then asks the text storage for len characters. If
// there is no room and a second compaction succeeds, it asks once more. If there is still no room,
// it raises naming the field. The offset of the room is returned through off.
char16_t* TRecordStore::textRoom(int column, size_t len, QStringView* source, QString& keep, quint32& off)
{
    Column& c = col(column);
    // Compacting frees the blocks a source text may live in: keep a copy.
    auto compact = [&] {
        // source may point into the storage being compacted. It is copied to keep once and pointed
        // at the copy before compaction runs.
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
    if (value.isEmpty() && c.isNull(row)) {
        // A null text holds no characters: an empty one needs only its flag
        // (a new row's room is not even touched).
        c.setNullBit(row, false);
        ++m_version;
        return;
    }
    // The old text is dropped before new room is taken.
    c.dropText(row);
    const size_t len = size_t(value.size());
    TextRef ref;
    if (len > 0) {
        QString keep;
        // &value is passed so a value viewing this same column's text survives a compaction.
        char16_t* dst = textRoom(column, len, &value, keep, ref.off);
        std::copy_n(reinterpret_cast<const char16_t*>(value.utf16()), len, dst);
        // Only after the copy are the characters marked as used.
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
        // requiredSpace is an upper bound on the decoded length. Only the len characters actually
        // written are committed.
        const size_t room = size_t(decoder.requiredSpace(utf8.size()));
        QString keep;
        // No source is passed, since the bytes do not live in the text storage.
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
    // An invalid value is null everywhere. A Variant column also treats a valid but null QVariant
    // as null.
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
        // A QString held in the variant is passed straight through, with no conversion.
        if (v.metaType() == QMetaType::fromType<QString>())
            setString(row, column, *static_cast<const QString*>(v.constData()));
        else
            setString(row, column, v.toString());
        // setString has already set the null flag and version.
        return;
    case Kind::Bytes: c.bytes[row] = v.toByteArray(); break;
    case Kind::Variant: c.var[row] = v; break;
    }
    // The autoincrement counter rises here too, as in setInt.
    if (c.type == TFieldType::ftAutoInc && canonicalInt(v) > c.autoInc)
        c.autoInc = canonicalInt(v);
    c.setNullBit(row, false);
    ++m_version;
}

void TRecordStore::setCanonical(TRowId row, int column, const TCanonicalValue& v)
{
    // A value already of the column's storage goes straight in; any other
    // takes the general conversion.
    using Tag = TCanonicalValue::Tag;
    const Kind kind = col(column).kind;
    if (v.tag == Tag::Null)
        setNull(row, column);
    else if (v.tag == Tag::Int && (kind == Kind::Int32 || kind == Kind::Int64))
        setInt(row, column, v.i);
    else if (v.tag == Tag::Double && kind == Kind::Double)
        setFloat(row, column, v.d);
    else if (v.tag == Tag::Bool && kind == Kind::Bool)
        setInt(row, column, v.b ? 1 : 0);
    else if (v.tag == Tag::Text && kind == Kind::Text)
        setString(row, column, v.s);
    else
        setCanonical(row, column, v.toVariant());
}

void TRecordStore::setValue(TRowId row, int column, const QVariant& value)
{
    const TFieldDef& def = m_defs.at(column);
    // The definition's size and name feed the conversion. A value that does not fit raises
    // EConvertError and nothing is stored.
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
        // Results are brought to -1/0/1, as for the numeric kinds.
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
    // The counter is raised and stored before being returned, so two calls never return the same
    // value.
    return ++c.autoInc;
}

void TRecordStore::attach(TRecordStoreListener* listener)
{
    // Attaching the same listener twice keeps one entry.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TRecordStore::detach(TRecordStoreListener* listener)
{
    // Removes every entry for the listener. An unknown listener changes nothing.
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
    // Every listener is told here, with no origin to skip.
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
    // Sums capacities, not sizes, with text counted as two bytes per character. The heap blocks of
    // byte arrays are added below, but memory behind QVariant values is not counted.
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
