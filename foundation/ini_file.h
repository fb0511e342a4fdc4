#pragma once
#include <QByteArray>
#include <functional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/error.h"
#include "platform/text/date_time.h"

// A failed write of an ini file (UpdateFile).
VESK_DECLARE_ERROR(EIniFileError, EQnError)
// A file whose contents cannot be right: a declared count of items larger
// than the file could hold ("Файл %s повреждён или имеет неверный формат").
VESK_DECLARE_ERROR(EIniFileCorrupt, EQnError)

// The program's ini file: the whole file in memory (sections and keys in file
// order, names matched ignoring letter case), code page 1251 with CR LF on
// disk. Values are encoded with text tags so quotes, tabs, line breaks and
// blanks survive; a string list is kept as a group of keys; a modified object
// writes itself back when destroyed.
//
// Typed values use the fixed stored forms (decimal comma, "dd.MM.yyyy",
// "H:mm:ss", a date-time at midnight as the date alone, Booleans "1"/"0").
class TQnIniFile
{
public:
    // Creates the file when it is missing (a failure is ignored) and loads it.
    // An empty file name gives an object that lives in memory only.
    explicit TQnIniFile(const QString& fileName);
    // Writes the file when it is modified and still exists; a failure is
    // written to the log and otherwise ignored.
    ~TQnIniFile();
    TQnIniFile(const TQnIniFile&) = delete;
    TQnIniFile& operator=(const TQnIniFile&) = delete;

    const QString& FileName() const { return m_fileName; }

    // Flags: keep-lines (true: WriteStrings leaves old line keys), encode
    // (true: values are encoded and decoded), modified (set by every write,
    // delete and erase).
    bool keepLines() const { return m_keepLines; }
    void setKeepLines(bool on) { m_keepLines = on; }
    bool encode() const { return m_encode; }
    void setEncode(bool on) { m_encode = on; }
    bool modified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }

    // Sections and keys.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;        // the keys, in order
    QStringList ReadSectionValues(const QString& section) const;  // "key=value" as stored
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Strings: the stored value (or defaultValue for a missing key), decoded.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Typed readers give defaultValue for a missing key or a text that does not convert.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    TDateTime ReadDate(const QString& section, const QString& key, TDateTime defaultValue) const;
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue) const;
    TDateTime ReadTime(const QString& section, const QString& key, TDateTime defaultValue) const;
    // Bytes stored as hexadecimal text; returns the count read (0 when missing or bad).
    int ReadBinaryStream(const QString& section, const QString& key, QByteArray& value) const;

    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void WriteDate(const QString& section, const QString& key, TDateTime value);
    void WriteDateTime(const QString& section, const QString& key, TDateTime value);
    void WriteTime(const QString& section, const QString& key, TDateTime value);
    void WriteBinaryStream(const QString& section, const QString& key, const QByteArray& value);

    // Where the items of a counted list live: one section each, or keys of
    // the section that holds the count.
    enum class ItemRoom { Sections, Keys };
    // How many items of a list to read whose count countKey of section
    // declares: the declared value (0 when missing or negative) cut at the
    // first index that `exists` denies, with one log line naming what was
    // skipped. A count larger than the file could hold (more items than it has
    // sections, or than the section has keys) raises EIniFileCorrupt after a
    // log line, so a damaged count never makes a loader run on.
    int ReadItemCount(const QString& section, const QString& countKey, ItemRoom room,
                      const std::function<bool(int index)>& exists) const;
    int SectionCount() const { return int(m_sections.size()); }
    int KeyCount(const QString& section) const;

    // String lists under Name: "Name_Lines" (count), "Name" (the line a
    // missing line key reads as), "Name_Line_0", "Name_Line_1", ...
    // A count beyond the keys of the section is cut after the last line
    // present (a log line says so).
    // WriteStrings does nothing when the file name has no file part (empty,
    // or ending in "/" or "\").
    QStringList ReadStringList(const QString& section, const QString& name) const;
    void ReadStrings(const QString& section, const QString& name, QStringList* strings) const;
    void WriteStrings(const QString& section, const QString& name, const QStringList& strings,
                      const QString& defaultLine = QString());

    // Target takes this object's flags and, section by section, its decoded values.
    void CopyTo(TQnIniFile& target) const;
    // Interactive editing of the whole file on a working copy ("<name>~"); true on OK.
    // The editor is installed by the widgets layer; without it nothing is edited.
    bool Edit();
    using EditHook = std::function<bool(TQnIniFile& workingCopy)>;
    static void SetEditHook(EditHook hook);

    // Writes the memory image to the file, whole or not at all. Raises
    // EIniFileError when the file cannot be written (nothing to do for an
    // object without a file name).
    void UpdateFile();
    // Empties the memory image (the file is untouched until written).
    void Clear();
    // The memory image as the lines of the file, and back.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    // The bytes UpdateFile writes.
    QByteArray toBytes() const;
    // Points the object at another file, optionally loading it.
    void Rename(const QString& fileName, bool reload);

    // The five value tags: encoding first turns a lone CR or LF into CR LF.
    static QString EncodeValue(const QString& value);
    static QString DecodeValue(const QString& value);

    // Lines "name=value" of a plain list (names matched ignoring letter case).
    static QString ReadListString(const QStringList* list, const QString& name,
                                  const QString& defaultValue, bool decode);
    static int ReadListInteger(const QStringList* list, const QString& name, int defaultValue);
    static bool ReadListBool(const QStringList* list, const QString& name, bool defaultValue);
    static void WriteListString(QStringList& list, const QString& name, const QString& value);
    static void WriteListBool(QStringList& list, const QString& name, bool value);

private:
    struct Entry
    {
        QString key;
        QString value;        // as stored (encoded)
        bool hasEquals = true;
    };
    struct Section
    {
        QString name;
        QString folded;               // the name as matched
        std::vector<Entry> entries;
        QHash<QString, int> index;   // folded key -> first entry
        void reindex();
    };

    static QString fold(const QString& name);
    QString shownName() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& sectionFor(const QString& name);
    const Entry* findEntry(const QString& section, const QString& key) const;
    void storeRaw(const QString& section, const QString& key, const QString& raw);
    QString rawValue(const QString& section, const QString& key, bool* found) const;
    void rebuildSectionIndex();
    void load();
    void parseText(QStringView text);
    void parseLine(QStringView line, Section*& current);

    QString m_fileName;
    bool m_keepLines = true;
    bool m_encode = true;
    bool m_modified = false;
    bool m_loadFailed = false;   // the file exists but could not be read
    std::vector<Section> m_sections;
    QHash<QString, int> m_sectionIndex;
};
