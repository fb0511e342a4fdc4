/*
 * Holds an ini file's sections in file order. Each section is either flat or owned. A flat section
 * keeps its name and lines as code page 1251 bytes in m_bytes, described by records in m_entries
 * and m_lines. An owned section is an IniSection in m_owned; its Entry points at it through the
 * name field and is marked with kOwned. Every accessor checks owned() first and then either
 * forwards to the IniSection or reads the shared bytes. A file is read by reserveRead, then
 * readSection for each section line and readLine for the lines under it, then finishRead. Names
 * are found through m_slots, a linear-probing table hashed ignoring letter case.
 */
#include "foundation/ini_store.h"

#include <algorithm>
#include <cstring>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {

// A section read with more lines takes its editable form, whose lines are
// indexed; a look-up in a flat one reads its lines in turn.
constexpr uint32_t kFlatLines = 8;
// Upper bound on m_bytes: reads that would pass it take the editable form instead, so every offset
// and length still fits the 32-bit fields of Entry and Line.
constexpr qsizetype kMaxBytes = qsizetype(0xFFFFFFF0u);

// True when name folds to folded character by character; folded is taken as already folded, so a
// character that equals it as it stands matches without being folded.
bool sameFolded(const QString& folded, QStringView name)
{
    if (folded.size() != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (folded[i] != name[i] && folded[i].unicode() != IniText::folded(name[i].unicode()))
            return false;
    return true;
}

// The same for a name read as bytes: each byte is folded through the table and must equal the
// character of folded, so the two forms of a name compare without decoding.
bool sameFolded(const QString& folded, const char* bytes, qsizetype size)
{
    if (folded.size() != size)
        return false;
    const auto& table = IniText::foldedBytes();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size; ++i)
        if (folded[i].unicode() != table[p[i]])
            return false;
    return true;
}

} // namespace

QString IniStore::fold(const QString& name)
{
    // Most names are plain lower-case ASCII or digits: share them as they are.
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // For example "main2" comes back as the very same string, while "Main", or any name
        // holding a character at or above 0x80, goes through ansiLowerCase.
        if (u >= 0x80 || (u >= 'A' && u <= 'Z'))
            return ansiLowerCase(name);
    }
    return name;
}

void IniStore::clear()
{
    // Empty containers are assigned rather than cleared, so the room they held is given back too.
    m_bytes = QByteArray();
    m_entries = QList<Entry>();
    m_lines = QList<Line>();
    m_slots = std::vector<uint32_t>();
    m_owned = std::vector<std::unique_ptr<IniSection>>();
    m_freeOwned = std::vector<uint32_t>();
}

QString IniStore::textOf(uint32_t offset, uint32_t length) const
{
    QString out(qsizetype(length), Qt::Uninitialized);
    QChar* d = out.data();
    // Each byte is one character, decoded through the code page table; a length of zero gives an
    // empty string.
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + offset;
    const auto& decoded = IniText::decodedBytes();
    for (uint32_t i = 0; i < length; ++i)
        d[i] = QChar(decoded[p[i]]);
    return out;
}

bool IniStore::sameBytes(uint32_t offset, uint32_t length, QStringView text) const
{
    if (qsizetype(length) != text.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + offset;
    const auto& decoded = IniText::decodedBytes();
    const auto& folded = IniText::foldedBytes();
    // A byte matches when its decoded character equals the text's, or when its folded form equals
    // the text character folded; the lengths are checked first because one byte is one character.
    for (uint32_t i = 0; i < length; ++i)
        if (decoded[p[i]] != text[i].unicode() && folded[p[i]] != IniText::folded(text[i].unicode()))
            return false;
    return true;
}

bool IniStore::sameBytes(uint32_t offset, uint32_t length, const char* bytes, qsizetype size) const
{
    if (qsizetype(length) != size)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + offset;
    const auto* q = reinterpret_cast<const unsigned char*>(bytes);
    const auto& folded = IniText::foldedBytes();
    // Bytes match when equal or when their folded forms agree, so no decoding is needed.
    for (uint32_t i = 0; i < length; ++i)
        if (p[i] != q[i] && folded[p[i]] != folded[q[i]])
            return false;
    return true;
}

bool IniStore::sameName(int s, QStringView name) const
{
    const Entry& e = m_entries[s];
    return owned(e) ? sameFolded(ownedOf(e).folded, name) : sameBytes(e.name, e.nameLength, name);
}

size_t IniStore::hashOf(const Entry& e) const
{
    // Owned sections hash their name as text and flat ones their bytes; both ignore letter case,
    // which lets a section keep its slot when edit makes it owned.
    return owned(e) ? IniText::hash(ownedOf(e).name)
                    : IniText::hashBytes(m_bytes.constData() + e.name, qsizetype(e.nameLength));
}

int IniStore::find(QStringView name) const
{
    if (m_slots.empty())
        return -1;
    // The probe stops at a match or a free slot, and always ends because push and rebuildIndex
    // keep at least a third of the slots free; an empty table means no sections.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = IniText::hash(name) & mask;; i = (i + 1) & mask) {
        const uint32_t s = m_slots[i];
        if (s == kNoSection)
            return -1;
        if (sameName(int(s), name))
            return int(s);
    }
}

void IniStore::index(uint32_t s, size_t hash)
{
    // Sections of one name (a name made clean of its line breaks may meet
    // another) are placed in the order they came: the first is found.
    const size_t mask = m_slots.size() - 1;
    // Slots are never freed one by one, which is why erase rebuilds the whole table.
    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (m_slots[i] == kNoSection) {
            m_slots[i] = s;
            return;
        }
}

void IniStore::rebuildIndex(size_t room)
{
    m_slots = std::vector<uint32_t>();   // freed before the larger one is made
    // Never smaller than the sections there are, whatever room asks for; no sections leaves the
    // table empty.
    room = std::max(room, size_t(m_entries.size()));
    if (room == 0)
        return;
    // At most two slots in three taken, so a missing name ends its search soon.
    size_t capacity = 16;
    // The capacity stays a power of two so the mask works: for 11 sections, 33 > 32 at 16 slots,
    // so it doubles to 32, where 33 <= 64.
    while (room * 3 > capacity * 2)
        capacity *= 2;
    m_slots.assign(capacity, kNoSection);
    for (qsizetype s = 0; s < m_entries.size(); ++s)
        index(uint32_t(s), hashOf(m_entries[s]));
}

uint32_t IniStore::placeOwned(IniSection section)
{
    auto made = std::make_unique<IniSection>(std::move(section));
    // A place freed by erase is reused before m_owned grows, so the places of living sections
    // never move.
    if (m_freeOwned.empty()) {
        m_owned.push_back(std::move(made));
        return uint32_t(m_owned.size() - 1);
    }
    const uint32_t place = m_freeOwned.back();
    m_freeOwned.pop_back();
    m_owned[place] = std::move(made);
    return place;
}

int IniStore::push(const Entry& entry, size_t hash)
{
    m_entries.push_back(entry);
    const uint32_t s = uint32_t(m_entries.size() - 1);
    // Rebuilds when the new count would fill more than two slots in three, which on an empty table
    // is always; the rebuild indexes the new entry too, leaving hash unused.
    if (size_t(m_entries.size()) * 3 > m_slots.size() * 2)
        rebuildIndex();
    else
        index(s, hash);
    return int(s);
}

int IniStore::addOwned(IniSection section)
{
    // The hash is taken before the section is moved away.
    const size_t hash = IniText::hash(section.name);
    return push(Entry{placeOwned(std::move(section)), kOwned, 0, 0}, hash);
}

int IniStore::add(const QString& name)
{
    IniSection section;
    section.name = name;
    section.folded = fold(name);
    return addOwned(std::move(section));
}

QString IniStore::name(int s) const
{
    const Entry& e = m_entries[s];
    return owned(e) ? ownedOf(e).name : textOf(e.name, e.nameLength);
}

void IniStore::erase(const std::vector<bool>& marked)
{
    qsizetype kept = 0;
    // marked needs one flag for each section. Kept entries move down in order, so the numbers of
    // later sections change; owned ones are destroyed and their places kept for reuse, while the
    // bytes and lines of flat ones stay in the buffers.
    for (qsizetype s = 0; s < m_entries.size(); ++s) {
        const Entry e = m_entries[s];
        if (!marked[size_t(s)]) {
            m_entries[kept++] = e;
        } else if (owned(e)) {
            m_owned[e.name].reset();
            m_freeOwned.push_back(e.name);
        }
    }
    // Erasing every section clears everything, including the bytes and lines flat ones left
    // behind.
    if (kept == 0) {
        clear();
        return;
    }
    m_entries.resize(kept);
    // Numbers have shifted, so every slot is filled anew.
    rebuildIndex();
}

int IniStore::count(int s) const
{
    const Entry& e = m_entries[s];
    return owned(e) ? ownedOf(e).count() : int(e.count);
}

const IniStore::Line& IniStore::lineOf(int s, int line) const
{
    return m_lines[qsizetype(m_entries[s].first) + line];
}

int IniStore::findKey(int s, QStringView key) const
{
    const Entry& e = m_entries[s];
    if (owned(e))
        return ownedOf(e).find(key);
    // A flat section holds at most kFlatLines lines, so they are compared in turn and the first
    // match wins, as in IniSection::find.
    for (uint32_t i = 0; i < e.count; ++i) {
        const Line& l = m_lines[qsizetype(e.first + i)];
        if (sameBytes(l.offset, l.keyLength & ~kNoEquals, key))
            return int(i);
    }
    return -1;
}

QString IniStore::key(int s, int line) const
{
    const Entry& e = m_entries[s];
    if (owned(e))
        return ownedOf(e).key(line);
    const Line& l = lineOf(s, line);
    return textOf(l.offset, l.keyLength & ~kNoEquals);
}

QString IniStore::value(int s, int line) const
{
    const Entry& e = m_entries[s];
    if (owned(e))
        return ownedOf(e).value(line);
    const Line& l = lineOf(s, line);
    return textOf(l.offset + (l.keyLength & ~kNoEquals), l.valueLength);
}

void IniStore::appendText(int s, int line, QString& out) const
{
    const Entry& e = m_entries[s];
    if (owned(e)) {
        ownedOf(e).appendText(line, out);
        return;
    }
    const Line& l = lineOf(s, line);
    const uint32_t keyLength = l.keyLength & ~kNoEquals;
    out += textOf(l.offset, keyLength);
    // A line read without "=" gives its key alone.
    if (!(l.keyLength & kNoEquals)) {
        out += QLatin1Char('=');
        out += textOf(l.offset + keyLength, l.valueLength);
    }
}

void IniStore::appendBytesOf(int s, int line, QByteArray& out, bool* lossy) const
{
    const Entry& e = m_entries[s];
    if (owned(e)) {
        ownedOf(e).appendBytesOf(line, out, lossy);
        return;
    }
    // Flat lines are already code page 1251 bytes and are copied as they are, leaving lossy
    // untouched.
    const Line& l = lineOf(s, line);
    const uint32_t keyLength = l.keyLength & ~kNoEquals;
    out.append(m_bytes.constData() + l.offset, qsizetype(keyLength));
    if (!(l.keyLength & kNoEquals)) {
        out += '=';
        out.append(m_bytes.constData() + l.offset + keyLength, qsizetype(l.valueLength));
    }
}

void IniStore::appendNameBytes(int s, QByteArray& out, bool* lossy) const
{
    const Entry& e = m_entries[s];
    if (!owned(e)) {
        out.append(m_bytes.constData() + e.name, qsizetype(e.nameLength));
        return;
    }
    bool lost = false;
    out += toCp1251(ownedOf(e).name, &lost);
    // lossy is only ever set, never cleared, so one flag gathers losses over many calls.
    if (lost)
        *lossy = true;
}

IniSection& IniStore::edit(int s)
{
    Entry& e = m_entries[s];
    if (owned(e))
        return *m_owned[e.name];
    // The flat lines go to IniSection::appendBytes as bytes, with their "=" marks kept.
    IniSection section;
    section.name = textOf(e.name, e.nameLength);
    section.folded = fold(section.name);
    for (uint32_t i = 0; i < e.count; ++i) {
        const Line& l = m_lines[qsizetype(e.first + i)];
        const uint32_t keyLength = l.keyLength & ~kNoEquals;
        const char* key = m_bytes.constData() + l.offset;
        section.appendBytes(key, qsizetype(keyLength), key + keyLength, qsizetype(l.valueLength),
                            !(l.keyLength & kNoEquals));
    }
    // The name keeps its hash, so the index stays as it is; the flat
    // lines are left where they were, unused.
    const uint32_t place = placeOwned(std::move(section));
    // e refers into m_entries and placeOwned touches only m_owned, so the entry is rewritten in
    // place.
    e = Entry{place, kOwned, 0, 0};
    return *m_owned[place];
}

uint32_t IniStore::store(const char* bytes, qsizetype size)
{
    // The offset returned is the buffer's end before the append; a size of zero stores nothing and
    // still gives that end.
    const uint32_t offset = uint32_t(m_bytes.size());
    if (size > 0)
        m_bytes.append(bytes, size);
    return offset;
}

int IniStore::readSection(const char* name, qsizetype size)
{
    const auto& kept = IniText::keptBytes();
    // A name stays flat only when the buffer stays within its bound, each byte encodes back to
    // itself and none is a line break; otherwise it is decoded and found or added as text, in
    // editable form.
    bool flat = m_bytes.size() + size <= kMaxBytes;
    for (qsizetype i = 0; flat && i < size; ++i)
        flat = kept[static_cast<unsigned char>(name[i])] && name[i] != '\r' && name[i] != '\n';
    if (!flat) {
        const QString text = fromCp1251(QByteArray(name, size));
        const int s = find(text);
        return s >= 0 ? s : add(text);
    }
    const size_t hash = IniText::hashBytes(name, size);
    if (!m_slots.empty()) {
        const size_t mask = m_slots.size() - 1;
        // The same probe as find, but comparing bytes: directly against a flat name, and against
        // an owned one through its folded form.
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t s = m_slots[i];
            if (s == kNoSection)
                break;
            const Entry& e = m_entries[qsizetype(s)];
            if (owned(e) ? sameFolded(ownedOf(e).folded, name, size) : sameBytes(e.name, e.nameLength, name, size))
                return int(s);
        }
    }
    // A new flat section: its name goes into m_bytes and its lines start at the current end of
    // m_lines, with none yet.
    return push(Entry{store(name, size), uint32_t(size), uint32_t(m_lines.size()), 0}, hash);
}

bool IniStore::readHasKey(int s, const char* key, qsizetype size) const
{
    const Entry& e = m_entries[s];
    if (owned(e)) {
        const IniSection& section = ownedOf(e);
        // An empty editable section answers without decoding the key.
        return section.count() > 0 && section.find(fromCp1251(QByteArray::fromRawData(key, size))) >= 0;
    }
    for (uint32_t i = 0; i < e.count; ++i) {
        const Line& l = m_lines[qsizetype(e.first + i)];
        if (sameBytes(l.offset, l.keyLength & ~kNoEquals, key, size))
            return true;
    }
    return false;
}

void IniStore::readLine(int s, const char* key, qsizetype keyLength, const char* value, qsizetype valueLength,
                        bool hasEquals)
{
    Entry& e = m_entries[s];
    // Only the last section's lines can grow in place.
    if (!owned(e) && e.count < kFlatLines && qsizetype(e.first) + e.count == m_lines.size()
        && m_bytes.size() + keyLength + valueLength <= kMaxBytes && m_lines.size() < qsizetype(kNoSection)) {
        // The key bytes and then the value bytes go back to back, so the value starts at offset
        // plus the key length.
        const uint32_t offset = store(key, keyLength);
        store(value, valueLength);
        m_lines.push_back(Line{offset, uint32_t(keyLength) | (hasEquals ? 0u : kNoEquals), uint32_t(valueLength)});
        ++e.count;
        return;
    }
    // Reached, for example, when a section's name comes again after another section's lines, so
    // its lines no longer end m_lines, or when it already holds kFlatLines lines; edit makes it
    // owned and the line goes there.
    edit(s).appendBytes(key, keyLength, value, valueLength, hasEquals);
}

void IniStore::reserveRead(qint64 bytes, qsizetype sections, qsizetype lines)
{
    // What is kept of a file's lines never takes more bytes than the file.
    if (bytes > 0 && bytes <= kMaxBytes)
        m_bytes.reserve(m_bytes.size() + qsizetype(bytes));
    m_entries.reserve(m_entries.size() + sections);
    m_lines.reserve(m_lines.size() + lines);
    // The index is sized now for the sections to come, so push never rebuilds it while the file is
    // read.
    if (size_t(m_entries.size() + sections) * 3 > m_slots.size() * 2)
        rebuildIndex(size_t(m_entries.size() + sections));
}

void IniStore::finishRead()
{
    // Gives back the reserved room the read did not use.
    m_bytes.squeeze();
    m_entries.squeeze();
    m_lines.squeeze();
}
