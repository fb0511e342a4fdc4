/*
 * Buffers CP1251 output for one file in a 1 MiB buffer. Each add method first asks room for the
 * largest number of bytes it could write, fills that space, and then advances m_used by what it
 * really wrote. room writes the buffer out when a request does not fit. close writes the rest and
 * reports flush errors. Every failure to open or write throws EQnError naming the file.
 */
#include "platform/text/cp1251_file_writer.h"

#include <charconv>
#include <cstring>
#include "platform/core/error.h"
#include "platform/text/cp1251.h"

namespace {
constexpr qsizetype kChunk = 1 << 20;
}

TCp1251FileWriter::TCp1251FileWriter(const QString& fileName) : m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail();
    m_capacity = kChunk;
    m_buffer = std::make_unique<char[]>(size_t(m_capacity));
}

TCp1251FileWriter::~TCp1251FileWriter() = default;

char* TCp1251FileWriter::room(qsizetype n)
{
    // The buffer is written out before it may be replaced, so no buffered bytes are lost. A single
    // request bigger than the buffer, such as 3 MiB of bytes, grows it to that size.
    if (m_used + n > m_capacity) {
        flush();
        if (n > m_capacity) {
            m_capacity = n;
            m_buffer = std::make_unique<char[]>(size_t(m_capacity));
        }
    }
    return m_buffer.get() + m_used;
}

void TCp1251FileWriter::add(QStringView text)
{
    // Written in slices, so a long text needs no buffer of its own size.
    constexpr qsizetype kSlice = 4096;
    qsizetype at = 0;
    while (at < text.size()) {
        // A slice of n units needs at most n bytes.
        qsizetype n = std::min(kSlice, text.size() - at);
        // A surrogate pair stays in one slice: it is one "?".
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
            ++n;
        char* out = room(n);
        m_used += encodeCp1251(text.mid(at, n), out);
        at += n;
    }
}

void TCp1251FileWriter::addBytes(QByteArrayView bytes)
{
    std::memcpy(room(bytes.size()), bytes.data(), size_t(bytes.size()));
    m_used += bytes.size();
}

void TCp1251FileWriter::addXmlText(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // At most 64 characters at a time, each taking at most 10 bytes ("&#1114111;").
        const qsizetype end = std::min(n, i + 64);
        // The extra unit of room covers a surrogate pair that runs one past the slice; 64
        // characters reserve 650 bytes.
        char* out = room((end - i + 1) * 10);
        char* p = out;
        for (; i < end; ++i) {
            const char16_t u = text[i].unicode();
            // Printable ASCII is copied, except for the five characters XML markup needs escaped.
            if (u >= 0x20 && u < 0x80) {
                switch (u) {
                case '&': std::memcpy(p, "&amp;", 5); p += 5; break;
                case '<': std::memcpy(p, "&lt;", 4); p += 4; break;
                case '>': std::memcpy(p, "&gt;", 4); p += 4; break;
                case '"': std::memcpy(p, "&quot;", 6); p += 6; break;
                case '\'': std::memcpy(p, "&apos;", 6); p += 6; break;
                default: *p++ = char(u);
                }
                continue;
            }
            switch (u) {
            // Carriage return, line feed and tab are written as numeric references rather than
            // raw.
            case '\r': std::memcpy(p, "&#13;", 5); p += 5; continue;
            case '\n': std::memcpy(p, "&#10;", 5); p += 5; continue;
            case '\t': std::memcpy(p, "&#9;", 4); p += 4; continue;
            default: break;
            }
            char32_t reference = 0;
            // XML does not allow other control characters, U+FFFE or U+FFFF, so they become "?".
            if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
                *p++ = '?';
                continue;
            }
            if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                // A full pair becomes one reference to its code point; for example, U+D83D U+DE00
                // gives "&#128512;".
                reference = QChar::surrogateToUcs4(u, text[i + 1].unicode());
                ++i;   // the pair may end one past the slice: room holds it
            } else if (QChar::isSurrogate(u)) {
                *p++ = '?';
                continue;
            } else {
                // A character with a CP1251 byte is written as that byte; any other becomes a
                // decimal reference, so U+4E2D gives "&#20013;".
                const int b = cp1251Byte(u);
                if (b >= 0) {
                    *p++ = char(b);
                    continue;
                }
                reference = u;
            }
            *p++ = '&';
            *p++ = '#';
            // The largest code point has 7 digits, so 8 bytes of room are enough.
            p = std::to_chars(p, p + 8, quint32(reference)).ptr;
            *p++ = ';';
        }
        m_used += p - out;
    }
}

void TCp1251FileWriter::close()
{
    flush();
    // QFile::flush hands Qt's own buffer to the system, so a late write error is caught here and
    // not lost in close.
    if (!m_file.flush())
        fail();
    m_file.close();
}

void TCp1251FileWriter::flush()
{
    if (m_used > 0 && m_file.write(m_buffer.get(), m_used) != m_used)
        fail();
    // m_used resets only after a complete write, because a short write throws first.
    m_used = 0;
}

void TCp1251FileWriter::fail()
{
    throw EQnError(QStringLiteral("Не могу записать файл \"%1\"").arg(m_file.fileName()));
}
