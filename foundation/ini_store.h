#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ini_section.h"

// The sections of an ini file in file order, found by name ignoring letter
// case. A small section as read from a file is held flat: its name and lines
// as code page 1251 bytes in one buffer shared by all of them, a record of a
// few numbers for the section and one for each line. A part of millions of
// tiny sections so takes a few times its text, not an object and several
// heap blocks a section. A section gets its editable form (IniSection) when
// it is changed, when it grows beyond a few lines, or when its lines do not
// stand together in the file.
class IniStore
{
public:
    // A name as it is matched.
    static QString fold(const QString& name);

    int size() const { return int(m_entries.size()); }
    void clear();

    // The section of that name, -1 when none.
    int find(QStringView name) const;
    // A new empty section at the end.
    int add(const QString& name);
    QString name(int s) const;
    // The same as erase of each one marked, in one pass.
    void erase(const std::vector<bool>& marked);
    bool sameName(int s, QStringView name) const;

    int count(int s) const;
    int findKey(int s, QStringView key) const;
    QString key(int s, int line) const;
    QString value(int s, int line) const;
    void appendText(int s, int line, QString& out) const;
    void appendBytesOf(int s, int line, QByteArray& out, bool* lossy) const;
    void appendNameBytes(int s, QByteArray& out, bool* lossy) const;

    // The section's editable form, made from what was read the first time.
    IniSection& edit(int s);

    // A file's section line (name trimmed, as code page 1251 bytes): the
    // section of that name, made when there is none.
    int readSection(const char* name, qsizetype size);
    bool readHasKey(int s, const char* key, qsizetype size) const;
    void readLine(int s, const char* key, qsizetype keyLength, const char* value, qsizetype valueLength,
                  bool hasEquals);
    // Room for what a file of that many bytes, section lines and other
    // lines can hold, before it is read: nothing then moves or is indexed
    // anew while it grows.
    void reserveRead(qint64 bytes, qsizetype sections, qsizetype lines);
    // Gives back the room the read kept for growth.
    void finishRead();

private:
    static constexpr uint32_t kOwned = 0xFFFFFFFFu;     // nameLength of a section in editable form
    static constexpr uint32_t kNoEquals = 0x80000000u;
    static constexpr uint32_t kNoSection = 0xFFFFFFFFu;
    struct Entry
    {
        uint32_t name;         // offset in m_bytes; for an owned one, its place in m_owned
        uint32_t nameLength;   // kOwned for a section in editable form
        uint32_t first;        // its first line in m_lines
        uint32_t count;
    };
    struct Line
    {
        uint32_t offset;       // in m_bytes
        uint32_t keyLength;    // kNoEquals marks a line without "="
        uint32_t valueLength;  // the value follows the key
    };
    bool owned(const Entry& e) const { return e.nameLength == kOwned; }
    const IniSection& ownedOf(const Entry& e) const { return *m_owned[e.name]; }
    const Line& lineOf(int s, int line) const;
    QString textOf(uint32_t offset, uint32_t length) const;
    bool sameBytes(uint32_t offset, uint32_t length, QStringView text) const;
    bool sameBytes(uint32_t offset, uint32_t length, const char* bytes, qsizetype size) const;
    size_t hashOf(const Entry& e) const;
    void index(uint32_t s, size_t hash);
    // The index anew, with room for at least that many sections.
    void rebuildIndex(size_t room = 0);
    // A new section at the end, found by its name's hash.
    int push(const Entry& entry, size_t hash);
    uint32_t store(const char* bytes, qsizetype size);
    uint32_t placeOwned(IniSection section);
    int addOwned(IniSection section);

    QByteArray m_bytes;               // grows in place as a file is read
    QList<Entry> m_entries;
    QList<Line> m_lines;
    std::vector<uint32_t> m_slots;    // section numbers, kNoSection for a free slot
    std::vector<std::unique_ptr<IniSection>> m_owned;
    std::vector<uint32_t> m_freeOwned;
};
