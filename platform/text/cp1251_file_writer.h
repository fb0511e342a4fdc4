#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Writes text into a file as code page 1251, a buffer at a time, for files
// too big to build in memory first. Raises EQnError naming the file when it
// cannot be opened or written.
class TCp1251FileWriter
{
public:
    explicit TCp1251FileWriter(const QString& fileName);
    ~TCp1251FileWriter();
    TCp1251FileWriter(const TCp1251FileWriter&) = delete;
    TCp1251FileWriter& operator=(const TCp1251FileWriter&) = delete;

    void add(const QString& text);
    // Writes what is buffered and closes the file; the destructor only closes.
    void close();

private:
    void flush();
    [[noreturn]] void fail();

    QFile m_file;
    QByteArray m_buffer;
};
