#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class QIODevice;
class TQnContentHandler;

// Reads a table or part file of the narrow form the storage writes, byte by
// byte as code page 1251, without a general XML reader's detours: an XML
// declaration, elements whose attributes hold everything, whitespace between
// them, the five named entities and character references in values. A
// record goes to the handler value by value.
//
// Anything outside that form (a comment, CDATA, text, a processing
// instruction, a DOCTYPE, a namespace, a name or character it is not sure
// of, an undeclared entity, a damaged or cut-off file) ends the read with
// false before the handler hears of the element it is in: the caller undoes
// what the handler did and reads the file the general way, which accepts or
// refuses it in its own words.
class TQnXMLNarrowReader
{
public:
    // partMode: a part file, whose records go into a table already made (a
    // table or field list there is outside the narrow form).
    TQnXMLNarrowReader(QIODevice& file, TQnContentHandler& handler, bool partMode);
    ~TQnXMLNarrowReader();

    // The whole file read: true; outside the narrow form: false. What the
    // handler raises goes through.
    bool read();

private:
    enum class Step { Read, More, Out };
    struct Attribute
    {
        qsizetype name;        // in the buffer
        qsizetype nameLength;
        qsizetype value;       // in the decoded text
        qsizetype valueLength;
    };

    bool fill();
    Step declaration();
    Step markup();
    Step endTag();
    Step startTag();
    Step attributeValue(qsizetype& at, char quote);
    bool sameNames(const Attribute& a, const Attribute& b) const;
    bool giveRecord();
    bool giveElement(const QString& name, qsizetype end);
    void learnColumns();

    QIODevice& m_file;
    TQnContentHandler& m_handler;
    const bool m_partMode;

    QByteArray m_buffer;
    qsizetype m_pos = 0;           // the next byte to read
    qsizetype m_end = 0;           // bytes held
    qint64 m_base = 0;             // the file offset of the buffer's first byte
    bool m_atEnd = false;

    std::unique_ptr<char16_t[]> m_text;   // the decoded values of the tag being read
    qsizetype m_textCapacity = 0;
    qsizetype m_textLength = 0;

    // The tag being read.
    qsizetype m_nameAt = 0;
    qsizetype m_nameLength = 0;
    bool m_empty = false;
    std::vector<Attribute> m_attributes;

    std::vector<QByteArray> m_open;   // names of the open elements
    bool m_rootSeen = false;

    // The record columns: their attribute names as bytes, where a record's
    // attributes were found (stamped by record), the column to try first.
    bool m_columnsKnown = false;
    bool m_columnsAmbiguous = false;
    std::vector<QByteArray> m_columnNames;
    std::unordered_map<std::string_view, int> m_columnOf;   // views into m_columnNames
    std::vector<quint64> m_columnStamp;
    std::vector<int> m_columnAttribute;
    quint64 m_stamp = 0;
};
