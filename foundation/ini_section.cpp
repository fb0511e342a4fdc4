/*
 * Holds the key lines of one ini section in a single growing text buffer, each line an offset and
 * two lengths into it. The buffer is code page 1251 bytes while every character fits, and becomes
 * UTF-16 units once one does not. Offsets count characters, not bytes, so widening leaves every
 * line valid. Keys compare and hash ignoring letter case, and both forms hash alike, so one
 * open-addressing index of line numbers serves either; sections of up to eight lines are searched
 * without it. Replaced and erased text stays in the buffer as garbage until compactIfWasteful
 * copies the live lines out.
 */
#include "foundation/ini_section.h"

#include <array>
#include <cstring>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/cp1251_table.h"

namespace {

// A copy of n bytes; nothing at all for none, as an empty text may have no
// storage to point at.
void copyBytes(void* to, const void* from, size_t n)
{
    if (n > 0)
        std::memcpy(to, from, n);
}

// ASCII letters fold by arithmetic; any other character goes through QChar::toLower.
char16_t foldedChar(char16_t u)
{
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
    return QChar(u).toLower().unicode();
}

// Every byte of code page 1251 is one character, and back: the byte tables
// decode and fold without a look at any other byte.
struct ByteTables
{
    std::array<char16_t, 256> decoded;
    std::array<char16_t, 256> folded{};
    std::array<bool, 256> kept{};
    ByteTables() : decoded(cp1251Characters())
    {
        for (int b = 0; b < 256; ++b) {
            folded[size_t(b)] = foldedChar(decoded[size_t(b)]);
            // A byte is kept when its character encodes back to the same byte; below 0x80 the
            // character must equal the byte.
            kept[size_t(b)] = b < 0x80 ? decoded[size_t(b)] == b : cp1251Byte(decoded[size_t(b)]) == b;
        }
    }
};

const ByteTables& tables()
{
    // Built once, on first use, as a function-local static.
    static const ByteTables t;
    return t;
}

constexpr size_t kHashSeed = size_t(14695981039346656037ull);
constexpr size_t kHashPrime = size_t(1099511628211ull);

// Every bit of the sum reaches the low bits the index takes: keys that
// differ only at their end (a number counting up) spread over the slots.
size_t finish(size_t h)
{
    // Each xor-shift and each multiply by an odd constant can be undone, so distinct sums stay
    // distinct after mixing.
    quint64 x = quint64(h);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return size_t(x);
}

size_t hashKey(QStringView key)
{
    size_t h = kHashSeed;
    for (QChar c : key)
        h = (h ^ foldedChar(c.unicode())) * kHashPrime;
    return finish(h);
}

// Lines kept without an index: a look-up reads them all.
constexpr int kUnindexed = 8;
// Offsets and lengths are uint32_t, so a section's text stays below 2^32 - 1 units; reserveUnits
// refuses more.
constexpr qsizetype kMaxUnits = qsizetype(0xFFFFFFFFu) - 1;

} // namespace

char16_t IniText::folded(char16_t u)
{
    return foldedChar(u);
}

const std::array<char16_t, 256>& IniText::decodedBytes()
{
    return tables().decoded;
}

const std::array<char16_t, 256>& IniText::foldedBytes()
{
    return tables().folded;
}

const std::array<bool, 256>& IniText::keptBytes()
{
    return tables().kept;
}

size_t IniText::hash(QStringView text)
{
    return hashKey(text);
}

size_t IniText::hashBytes(const char* bytes, qsizetype size)
{
    size_t h = kHashSeed;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto& folded = tables().folded;
    // folded[b] is foldedChar of decoded[b], so this gives the same sum as hashKey over the
    // decoded text, and narrow and wide lines with one key land in the same slot.
    for (qsizetype i = 0; i < size; ++i)
        h = (h ^ folded[p[i]]) * kHashPrime;
    return finish(h);
}

QStringView IniSection::unitsView(uint32_t offset, uint32_t length) const
{
    // Meaningful only for a wide buffer, where offset counts two-byte units.
    return QStringView(reinterpret_cast<const QChar*>(m_text.constData()) + offset, qsizetype(length));
}

QString IniSection::textOf(uint32_t offset, uint32_t length) const
{
    if (m_wide)
        return unitsView(offset, length).toString();
    QString out(qsizetype(length), Qt::Uninitialized);
    QChar* d = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.constData()) + offset;
    const auto& decoded = tables().decoded;
    // Narrow text decodes byte by byte, one character per byte.
    for (uint32_t i = 0; i < length; ++i)
        d[i] = QChar(decoded[p[i]]);
    return out;
}

QString IniSection::key(int line) const
{
    const Line& l = m_lines[qsizetype(line)];
    return textOf(l.offset, keyLengthOf(l));
}

QString IniSection::value(int line) const
{
    const Line& l = m_lines[qsizetype(line)];
    return textOf(l.offset + keyLengthOf(l), l.valueLength);
}

bool IniSection::sameKey(const Line& l, QStringView key) const
{
    const uint32_t n = keyLengthOf(l);
    // Folding maps one unit to one unit, so keys of different length never match.
    if (qsizetype(n) != key.size())
        return false;
    if (m_wide) {
        const QStringView mine = unitsView(l.offset, n);
        for (uint32_t i = 0; i < n; ++i)
            if (mine[i] != key[i] && foldedChar(mine[i].unicode()) != foldedChar(key[i].unicode()))
                return false;
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.constData()) + l.offset;
    const auto& decoded = tables().decoded;
    const auto& folded = tables().folded;
    for (uint32_t i = 0; i < n; ++i)
        if (decoded[p[i]] != key[i].unicode() && folded[p[i]] != foldedChar(key[i].unicode()))
            return false;
    return true;
}

size_t IniSection::hashOf(const Line& l) const
{
    const uint32_t n = keyLengthOf(l);
    if (m_wide)
        return hashKey(unitsView(l.offset, n));
    return IniText::hashBytes(m_text.constData() + l.offset, qsizetype(n));
}

int IniSection::find(QStringView key) const
{
    if (m_slots.empty()) {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (sameKey(m_lines[i], key))
                return int(i);
        return -1;
    }
    const size_t mask = m_slots.size() - 1;
    // Probing walks slot by slot from the hash and wraps; an empty slot (-1) ends it, and
    // rebuildIndex keeps a third of the slots empty so one is always met.
    for (size_t s = hashKey(key) & mask;; s = (s + 1) & mask) {
        const int32_t line = m_slots[s];
        if (line < 0)
            return -1;
        if (sameKey(m_lines[qsizetype(line)], key))
            return line;
    }
}

bool IniSection::sameKeys(const Line& a, const Line& b) const
{
    const uint32_t n = keyLengthOf(a);
    if (n != keyLengthOf(b))
        return false;
    if (m_wide)
        return sameKey(a, unitsView(b.offset, n));
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.constData());
    const auto& folded = tables().folded;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char x = p[a.offset + i], y = p[b.offset + i];
        // Two raw bytes match when equal or when their folded characters are.
        if (x != y && folded[x] != folded[y])
            return false;
    }
    return true;
}

void IniSection::indexLine(int line, size_t hash)
{
    // The first line of a key stays the one found.
    const size_t mask = m_slots.size() - 1;
    const Line& l = m_lines[qsizetype(line)];
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const int32_t other = m_slots[s];
        if (other < 0) {
            m_slots[s] = line;
            return;
        }
        // A later line with an equal key is left out of the index, so find returns the first; the
        // repeat stays in m_lines and in the output.
        if (sameKeys(m_lines[qsizetype(other)], l))
            return;
    }
}

void IniSection::rebuildIndex()
{
    m_slots = std::vector<int32_t>();   // freed before the larger one is made
    // Eight lines or fewer: find reads them all and no index is kept.
    if (m_lines.size() <= kUnindexed)
        return;
    // At most two slots in three taken, so a key that is missing ends its
    // search soon.
    size_t capacity = 16;
    // Smallest power of two from 16 with lines at most two thirds of it: 9 lines fit 16 (27 ≤ 32),
    // 11 need 32 (33 > 32). A power of two lets the mask stand for a modulo.
    while (size_t(m_lines.size()) * 3 > capacity * 2)
        capacity *= 2;
    m_slots.assign(capacity, -1);
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        indexLine(int(i), hashOf(m_lines[i]));
}

void IniSection::pushLine(Line l)
{
    static_assert(QTypeInfo<Line>::isRelocatable, "lines grow by reallocation");
    m_lines.push_back(l);
    // Without an index this rebuilds on each push, returning at once until the ninth line builds
    // the table; later a push past two thirds full doubles it, and any other push indexes just the
    // new line.
    if (m_slots.empty() || size_t(m_lines.size()) * 3 > m_slots.size() * 2)
        rebuildIndex();
    else
        indexLine(int(m_lines.size() - 1), hashOf(m_lines.back()));
}

uint32_t IniSection::reserveUnits(qsizetype units)
{
    const qsizetype unitSize = m_wide ? 2 : 1;
    const qsizetype used = m_text.size() / unitSize;
    // Checked before adding, so used + units cannot pass kMaxUnits.
    if (units > kMaxUnits - used)
        throw EQnError(QStringLiteral("Раздел [%1] файла настроек слишком велик").arg(name));
    const qsizetype bytes = (used + units) * unitSize;
    // Grows by a part of what it holds: a file of many small sections holds
    // little room it does not use.
    if (bytes > m_text.capacity())
        m_text.reserve(std::max(bytes, m_text.size() + m_text.size() / 4 + 16));
    m_text.resize(bytes);
    // The returned offset is the old end in units; the new units are left for the caller to fill.
    return uint32_t(used);
}

void IniSection::widen()
{
    // Each byte becomes the unit of its character; offsets and lengths stay valid because both
    // forms count characters.
    QByteArray wide(m_text.size() * 2, Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(wide.data());
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.constData());
    const auto& decoded = tables().decoded;
    for (qsizetype i = 0; i < m_text.size(); ++i)
        d[i] = decoded[p[i]];
    m_text = std::move(wide);
    m_wide = true;
}

bool IniSection::fitsNarrow(QStringView text) const
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 && cp1251Byte(c.unicode()) < 0)
            return false;
    return true;
}

void IniSection::putText(uint32_t offset, QStringView text)
{
    // append and setValue widen first when the text does not fit, so the narrow branch is given
    // only text that fitsNarrow accepts.
    if (m_wide)
        copyBytes(m_text.data() + qsizetype(offset) * 2, text.data(), size_t(text.size()) * 2);
    else
        encodeCp1251(text, m_text.data() + offset);
}

void IniSection::appendBytes(const char* key, qsizetype keyLength, const char* value, qsizetype valueLength,
                             bool hasEquals)
{
    // Once wide, file bytes are decoded and stored as characters; while narrow they are copied
    // unchanged.
    if (m_wide) {
        append(fromCp1251(QByteArray::fromRawData(key, keyLength)),
               fromCp1251(QByteArray::fromRawData(value, valueLength)), hasEquals);
        return;
    }
    const uint32_t offset = reserveUnits(keyLength + valueLength);
    copyBytes(m_text.data() + offset, key, size_t(keyLength));
    copyBytes(m_text.data() + offset + keyLength, value, size_t(valueLength));
    // kNoEquals marks a line read without '=', which is written back as its key alone.
    pushLine(Line{offset, uint32_t(keyLength) | (hasEquals ? 0u : kNoEquals), uint32_t(valueLength)});
}

void IniSection::append(QStringView key, QStringView value, bool hasEquals)
{
    // Widening comes before reserveUnits so the room is reserved in the wide unit size.
    if (!m_wide && (!fitsNarrow(key) || !fitsNarrow(value)))
        widen();
    const uint32_t offset = reserveUnits(key.size() + value.size());
    putText(offset, key);
    putText(offset + uint32_t(key.size()), value);
    pushLine(Line{offset, uint32_t(key.size()) | (hasEquals ? 0u : kNoEquals), uint32_t(value.size())});
}

void IniSection::setValue(int line, QStringView value)
{
    if (!m_wide && !fitsNarrow(value))
        widen();
    Line l = m_lines[qsizetype(line)];
    const uint32_t keyLength = keyLengthOf(l);
    // A value no longer than the old one is written over it and the tail becomes garbage: 10 units
    // replaced by 6 leave 4 unused.
    if (value.size() <= qsizetype(l.valueLength)) {
        putText(l.offset + keyLength, value);
        m_garbage += l.valueLength - value.size();
        l.valueLength = uint32_t(value.size());
    } else {
        // The key is copied out before reserveUnits, which may reallocate the buffer it sits in;
        // the old key and value become garbage.
        const QString key = this->key(line);
        const uint32_t offset = reserveUnits(key.size() + value.size());
        putText(offset, key);
        putText(offset + keyLength, value);
        m_garbage += keyLength + l.valueLength;
        l.offset = offset;
        l.valueLength = uint32_t(value.size());
    }
    // Storing the bare length drops the kNoEquals mark, so a line read without '=' is written with
    // one once its value is set.
    l.keyLength = keyLength;
    m_lines[qsizetype(line)] = l;
    compactIfWasteful();
}

void IniSection::erase(int line)
{
    const Line& l = m_lines[qsizetype(line)];
    m_garbage += keyLengthOf(l) + l.valueLength;
    // Every later line number shifts down by one, so the index is rebuilt rather than patched.
    m_lines.erase(m_lines.begin() + line);
    rebuildIndex();
    compactIfWasteful();
}

void IniSection::compactIfWasteful()
{
    const qsizetype unitSize = m_wide ? 2 : 1;
    const qsizetype used = m_text.size() / unitSize;
    // Compacts only when at least 4096 garbage units make up half or more of the buffer: 5000 of
    // 10000 compacts; 3000 of 10000 or 4000 of 6000 does not.
    if (m_garbage < 4096 || m_garbage * 2 < used)
        return;
    QByteArray text((used - m_garbage) * unitSize, Qt::Uninitialized);
    qsizetype at = 0;
    // Lines are copied in order, each given its new offset, so text no line points to is dropped.
    for (Line& l : m_lines) {
        const qsizetype units = keyLengthOf(l) + l.valueLength;
        copyBytes(text.data() + at * unitSize, m_text.constData() + qsizetype(l.offset) * unitSize,
                    size_t(units * unitSize));
        l.offset = uint32_t(at);
        at += units;
    }
    m_text = std::move(text);
    m_garbage = 0;
}

void IniSection::appendText(int line, QString& out) const
{
    const Line& l = m_lines[qsizetype(line)];
    out += textOf(l.offset, keyLengthOf(l));
    if (hasEquals(line)) {
        out += QLatin1Char('=');
        out += textOf(l.offset + keyLengthOf(l), l.valueLength);
    }
}

void IniSection::appendBytesOf(int line, QByteArray& out, bool* lossy) const
{
    const Line& l = m_lines[qsizetype(line)];
    const uint32_t keyLength = keyLengthOf(l);
    const auto piece = [&](uint32_t offset, uint32_t length) {
        if (!m_wide) {
            out.append(m_text.constData() + offset, qsizetype(length));
            return;
        }
        bool lost = false;
        // A wide line is encoded back to code page 1251; lossy is only ever set, never cleared, so
        // one flag can gather the losses of many lines.
        out += toCp1251(unitsView(offset, length).toString(), &lost);
        if (lost)
            *lossy = true;
    };
    piece(l.offset, keyLength);
    if (hasEquals(line)) {
        out += '=';
        piece(l.offset + keyLength, l.valueLength);
    }
}
