#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

// Characters of ini names and keys as they are matched: ignoring letter case,
// the same in a section's editable form and in the form a file is read into.
namespace IniText {
char16_t folded(char16_t u);
// Code page 1251 bytes as characters, and as characters folded.
const std::array<char16_t, 256>& decodedBytes();
const std::array<char16_t, 256>& foldedBytes();
// Bytes that decode to a character encoded back as the same byte.
const std::array<bool, 256>& keptBytes();
size_t hash(QStringView text);
size_t hashBytes(const char* bytes, qsizetype size);
} // namespace IniText

// The lines of one section of an ini file, held compactly: the text of all
// its keys and values in one buffer (code page 1251 bytes, or UTF-16 units
// once a line needs a character that code page lacks), a line as an offset
// and two lengths, and an open-addressing index of line numbers hashed on the
// key ignoring letter case. A key that stands more than once is found at its
// first line.
class IniSection
{
public:
    QString name;
    QString folded;   // the name as matched

    int count() const { return int(m_lines.size()); }
    QString key(int line) const;
    QString value(int line) const;
    bool hasEquals(int line) const { return !(m_lines[qsizetype(line)].keyLength & kNoEquals); }
    // The first line of key (matched ignoring letter case), -1 when none.
    int find(QStringView key) const;

    // A line of a file as read: key and value are code page 1251 bytes.
    void appendBytes(const char* key, qsizetype keyLength, const char* value, qsizetype valueLength,
                     bool hasEquals);
    void append(QStringView key, QStringView value, bool hasEquals);
    // The value of a line, which then has its "=".
    void setValue(int line, QStringView value);
    void erase(int line);

    // "key=value" (or the key alone) of a line, as text or as code page 1251
    // bytes (*lossy set when a character became "?").
    void appendText(int line, QString& out) const;
    void appendBytesOf(int line, QByteArray& out, bool* lossy) const;

private:
    static constexpr uint32_t kNoEquals = 0x80000000u;
    struct Line
    {
        uint32_t offset;      // in units of the buffer
        uint32_t keyLength;   // kNoEquals marks a line without "="
        uint32_t valueLength; // the value follows the key
    };
    uint32_t keyLengthOf(const Line& l) const { return l.keyLength & ~kNoEquals; }
    QStringView unitsView(uint32_t offset, uint32_t length) const;
    QString textOf(uint32_t offset, uint32_t length) const;
    bool sameKey(const Line& l, QStringView key) const;
    bool sameKeys(const Line& a, const Line& b) const;
    size_t hashOf(const Line& l) const;
    uint32_t reserveUnits(qsizetype units);
    void widen();
    bool fitsNarrow(QStringView text) const;
    void putText(uint32_t offset, QStringView text);
    void pushLine(Line l);
    void indexLine(int line, size_t hash);
    void rebuildIndex();
    void compactIfWasteful();

    QByteArray m_text;             // 1 byte a unit, or 2 when m_wide
    bool m_wide = false;
    qsizetype m_garbage = 0;       // units no line refers to any more
    QList<Line> m_lines;           // grows in place: no second copy while a file is read
    std::vector<int32_t> m_slots;  // line numbers, -1 for a free slot; empty for a few lines
};
