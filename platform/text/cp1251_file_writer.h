#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>
#include <memory>

// Writes text into a file as code page 1251, a buffer at a time, for files
// too big to build in memory first. Values go straight into the buffer: no
// string is made per value. Raises EQnError naming the file when it cannot
// be opened or written.
class TCp1251FileWriter
{
public:
    explicit TCp1251FileWriter(const QString& fileName);
    ~TCp1251FileWriter();
    TCp1251FileWriter(const TCp1251FileWriter&) = delete;
    TCp1251FileWriter& operator=(const TCp1251FileWriter&) = delete;

    // Text; a character the code page lacks becomes "?".
    void add(QStringView text);
    // Bytes as they are (already code page 1251, or ASCII).
    void addBytes(QByteArrayView bytes);
    // Text as an XML attribute value or element text: markup characters and
    // line breaks as entities, characters the code page lacks as numeric
    // references, other control characters and lone surrogates as "?".
    void addXmlText(QStringView text);
    // Room for n bytes at the end of the buffer, to be filled and then
    // taken with commit(used).
    char* room(qsizetype n);
    void commit(qsizetype used) { m_used += used; }
    // Writes what is buffered and closes the file; the destructor only closes.
    void close();

private:
    void flush();
    [[noreturn]] void fail();

    QFile m_file;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
};
