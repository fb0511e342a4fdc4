#include "platform/text/cp1251_file_writer.h"

#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {
constexpr qsizetype kChunk = 1 << 20;
}

TCp1251FileWriter::TCp1251FileWriter(const QString& fileName) : m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail();
    m_buffer.reserve(kChunk + 4096);
}

TCp1251FileWriter::~TCp1251FileWriter() = default;

void TCp1251FileWriter::add(const QString& text)
{
    m_buffer += toCp1251(text);
    if (m_buffer.size() >= kChunk)
        flush();
}

void TCp1251FileWriter::close()
{
    flush();
    if (!m_file.flush())
        fail();
    m_file.close();
}

void TCp1251FileWriter::flush()
{
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        fail();
    m_buffer.clear();
}

void TCp1251FileWriter::fail()
{
    throw EQnError(QStringLiteral("Не могу записать файл \"%1\"").arg(m_file.fileName()));
}
