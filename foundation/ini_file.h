#pragma once
#include <QByteArray>
#include <functional>
#include <limits>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/ini_store.h"
#include "platform/core/error.h"
#include "platform/text/date_time.h"

class QIODevice;

// A failed write of an ini file (UpdateFile).
VESK_DECLARE_ERROR(EIniFileError, EQnError)
// A file whose contents cannot be right: a declared count that is no number
// or more than the file could back ("Файл %s повреждён или имеет неверный формат").
VESK_DECLARE_ERROR(EIniFileCorrupt, EQnError)

// The program's ini file: the whole file in memory (sections and keys in file
// order, names matched ignoring letter case), code page 1251 with CR LF on
// disk. Values are encoded with text tags so quotes, tabs, line breaks and
// blanks survive; a string list is kept as a group of keys; a modified object
// writes itself back when destroyed.
//
// Typed values use the fixed stored forms (decimal comma, "dd.MM.yyyy",
// "H:mm:ss", a date-time at midnight as the date alone, Booleans "1"/"0").

// Whose file an ini object reads. A user's own file (the program's per-user
// settings) may come from any editor: a leading UTF-8 byte-order mark is
// read as if it were absent, and the lines a reader does not take (before
// the first section, comments) are written back as they stood, never dropped.
enum class TIniKind { Part, User };

class TQnIniFile
{
public:
    // Creates the file when it is missing (a failure is ignored) and loads it.
    // An empty file name gives an object that lives in memory only.
    explicit TQnIniFile(const QString& fileName, TIniKind kind = TIniKind::Part);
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
    // The same as erasing each in turn, in one pass over the file.
    void EraseSections(const QStringList& sections);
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

    // The number of items a counted list declares under countKey of section,
    // 0 when the key is missing. The loader reads every item up to it, one
    // the file lacks (`exists` denies it) made of the loader's defaults; one
    // log line names the lacking ones. A count the file cannot back raises
    // EIniFileCorrupt after a log line, before any item is read: a value that
    // is no whole number, a negative one, one beyond the lines of the whole
    // file, or one whose items are mostly missing (more lacking than found,
    // beyond what is left of kDefaultItemAllowance; see ini_list_tally.h).
    int ReadItemCount(const QString& section, const QString& countKey,
                      const std::function<bool(int index)>& exists) const;
    // Items made of defaults that the lists of one read may hold beyond the
    // items they find in the file: what a hand edit may leave, never what
    // makes a short file stand for a great many items.
    static constexpr int kDefaultItemAllowance = 64;
    // Sections and keys of the whole file.
    int LineCount() const;
    // Keys of one section (0 when it is missing).
    int KeyCount(const QString& section) const;
    // A number key of a part file: defaultValue when the key is missing; a
    // value that is no whole number from lowest to highest raises
    // EIniFileCorrupt after a log line.
    int ReadNumber(const QString& section, const QString& key, int defaultValue,
                   int lowest = std::numeric_limits<int>::min(), int highest = std::numeric_limits<int>::max()) const;
    // Refuses the file as its readers refuse a bad count: a log line names
    // the key, the value and what is wrong with it ("а ..."), then
    // EIniFileCorrupt.
    [[noreturn]] void RefuseValue(const QString& section, const QString& key, const QString& value,
                                  const QString& why) const;
    // Makes the section, empty, when the file has none of that name (a
    // record of only unkept fields still backs its count).
    void AddSection(const QString& section);

    // String lists under Name: "Name_Lines" (count), "Name" (the line a
    // missing line key reads as), "Name_Line_0", "Name_Line_1", ...
    // The count "Name_Lines" is checked as ReadItemCount checks a count.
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

    // The five value tags (a lone CR or LF is written as CR LF), and
    // "<CHAR_XXXX>" with the hexadecimal code of any other control character,
    // of a character code page 1251 lacks, and of a "<" that begins a tag
    // text: every value reads back as written, line breaks as CR LF.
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
    static QString fold(const QString& name);

    QString shownName() const;
    void contentsReplaced();
    QString keyPlace(const QString& section, const QString& key, const QString& value) const;
    [[noreturn]] void refuseKey(const QString& place, const QString& why) const;
    int checkedNumber(const QString& section, const QString& key, int defaultValue, int lowest, int highest,
                      const QString& why) const;
    int declaredCount(const QString& section, const QString& countKey) const;
    bool firstReadOf(const QString& section, const QString& countKey) const;
    class ListTally;
    int findSection(const QString& name) const { return m_store.find(name); }
    int sectionFor(const QString& name);
    void storeRaw(const QString& section, const QString& key, const QString& raw);
    QString rawValue(const QString& section, const QString& key, bool* found) const;
    void load();
    void logRepeatedKeys();
    void parseStream(QIODevice& in);
    void parseLine(QStringView line, int& current);
    void parseBytes(const char* line, qsizetype size, int& current);

    QString m_fileName;
    TIniKind m_kind = TIniKind::Part;
    QList<QByteArray> m_leadingLines;   // a user's file: its lines before the first section
    bool m_keepLines = true;
    bool m_encode = true;
    bool m_modified = false;
    bool m_loadFailed = false;   // the file exists but could not be read
    IniStore m_store;
    int m_repeatedKeys = 0;       // key lines of a part passed over at its read: a key stood above
    QString m_firstRepeated;      // where the first of them stood
    mutable int m_lineCount = -1;     // LineCount, worked out again after a change
    mutable int m_allowanceDrawn = 0;   // of kDefaultItemAllowance, by the lists read so far
    mutable QSet<QString> m_listsRead;   // the counted lists read so far (folded section and key)
};
