#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include "foundation/qn_types.h"
#include "platform/dataset/mem_table.h"

// Asked before each record read or written; setting cancel stops the work.
using TOnCancel = std::function<void(bool& cancel)>;

// A load or save stopped through a cancel handler.
VESK_DECLARE_ERROR(EQnParseCancel, EQnError)
// A table or part file that cannot be read as one.
VESK_DECLARE_ERROR(EQnStorageError, EQnError)

// "&", "<", ">", the double quote and "'" as entities, in that order. Line
// breaks and TABs become character references (an attribute value would
// otherwise lose them), characters code page 1251 cannot hold become numeric
// references, and control characters XML cannot carry become "?" (the storage
// escapes such values first, see escapeTextLine).
QString EscapeXMLText(const QString& text);

// The attribute name under which a field's values are stored: the field
// name itself when it is an XML name that code page 1251 holds, else with
// each other character written as "_xHHHH_" ("_x" itself escaped as "_x005F_").
QString xmlAttributeNameOfField(const QString& fieldName);

// An attribute list being built: name="escaped value" items joined by single
// blanks, with one blank after the last.
class TQnXMLAttributes
{
public:
    void AddAttribute(const QString& name, const QString& value);
    const QString& GetAttributesText() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    QString m_text;
};

// Reads one table file (root "table") or part file (root "data") into a
// client data set with a streaming XML reader.
class TQnXMLSAXLoader : public QObject
{
    Q_OBJECT
public:
    explicit TQnXMLSAXLoader(QObject* owner = nullptr);
    ~TQnXMLSAXLoader() override;

    void SetDataSet(TMemTable* dataSet) { m_dataSet = dataSet; }
    TMemTable* DataSet() const { return m_dataSet; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& FileName() const { return m_fileName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    void SetPartMode(bool on) { m_partMode = on; }
    void SetRecordsLoaded(int n) { m_recordsLoaded = n; }
    void SetLoadRecords(bool on) { m_loadRecords = on; }
    void SetOnProgress(TProgressNotifyEvent fn) { m_onProgress = std::move(fn); }
    void SetOnLoadCancel(TOnCancel fn) { m_onLoadCancel = std::move(fn); }
    // Whether a file of the narrow form the storage writes is read by the
    // narrow reader (on by default); off, every file goes the general way.
    void SetNarrowReader(bool on) { m_narrowReader = on; }

    // Parses the file. Raises on a missing file, malformed XML, a table
    // without a name, a cancel, a value a field refuses, or a data element
    // announcing more records for the file than its size can hold.
    void Execute();
    // Whether the last Execute read the file the narrow way (else the general way).
    bool ReadNarrow() const { return m_readNarrow; }

    // What the file's "data" element announced.
    int RecordCount() const { return m_recordCount; }
    const QString& TextFileName() const { return m_textFileName; }
    int PacketSize() const { return m_packetSize; }
    // Whether text values are backslash-escaped (the data element says so):
    // in the text file for the TXT form, in the record attributes otherwise.
    bool TextEscaped() const { return m_textEscaped; }

private:
    friend class TQnContentHandler;
    struct State;
    State state() const;
    void restore(const State& state);
    void readGeneral(class QFile& file);

    QPointer<TMemTable> m_dataSet;
    QString m_fileName;
    QString m_tableName;
    bool m_partMode = false;
    int m_recordsLoaded = 0;
    bool m_loadRecords = true;
    TProgressNotifyEvent m_onProgress;
    TOnCancel m_onLoadCancel;
    int m_recordCount = 0;
    int m_packetSize = -1;
    qint64 m_fileSize = 0;
    QString m_textFileName;
    bool m_textEscaped = false;
    bool m_narrowReader = true;
    bool m_readNarrow = false;
};

// Backslash escapes of stored text values, used in a file whose data element
// carries line_breaks="escaped": "\" as "\\", CR as "\r", LF as "\n", and
// as "\uXXXX" (one per UTF-16 unit) every other control character but TAB,
// every character code page 1251 cannot hold and U+FFFE, U+FFFF.
QString escapeTextLine(QStringView value);
QString unescapeTextLine(QStringView line);
// Whether a value would change in a text file without the escapes: a line
// break, a "\" or a character outside code page 1251.
bool textLineNeedsEscapes(QStringView value);
// Whether a value would change in an XML attribute without the escapes: a
// control character other than TAB, CR and LF, U+FFFE, U+FFFF or a lone
// surrogate (XML carries none of them, not even as a reference).
bool xmlValueNeedsEscapes(QStringView value);
