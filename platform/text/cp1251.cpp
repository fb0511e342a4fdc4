/*
 * Converts between code page 1251 bytes and UTF-16, and gives the case and ordering rules used for
 * names. Decoding splits bytes into three ranges: bytes below 0x80 map to themselves, bytes from
 * 0xC0 map onto the Cyrillic block starting at U+0410, and the rest are looked up in kHigh.
 * encodeChar inverts the same three ranges. Every encoder goes through encodeCp1251, which writes
 * one byte per UTF-16 unit, except that a surrogate pair becomes a single "?".
 */
#include "platform/text/cp1251.h"
#include "platform/text/cp1251_table.h"

#include <array>

namespace {

// Upper half of code page 1251 (0x80..0xBF); 0xC0..0xFF are U+0410..U+044F.
// 0x98 has no character of its own and maps to U+0098, so every byte decodes.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Byte for a character, or -1 when the code page has none.
int encodeChar(char16_t c)
{
    // ASCII encodes as itself.
    if (c < 0x80)
        return c;
    // The 64 contiguous letters map by offset, so U+0410 gives 0xC0 and U+044F gives 0xFF.
    if (c >= 0x0410 && c <= 0x044F)
        return c - 0x0410 + 0xC0;
    // A linear search through the 64 table entries; index i stands for byte 0x80 + i.
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

// Collation key of one character: case folded, and "ё" placed right after "е"
// as Russian sorting expects.
int collationKey(QChar c)
{
    const char16_t u = c.toLower().unicode();
    // Keys are doubled so that "ё" can take the odd slot after "е": "е" is 2154, "ё" is 2155 and
    // "ж" is 2156.
    if (u == 0x0451)
        return 0x0435 * 2 + 1;
    return u * 2;
}

} // namespace

QString fromCp1251(const QByteArray& bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the string is sized once and filled in place.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            d[i] = QChar(b);
        else if (b >= 0xC0)
            d[i] = QChar(char16_t(0x0410 + (b - 0xC0)));
        else
            d[i] = QChar(kHigh[b - 0x80]);
    }
    return out;
}

qsizetype encodeCp1251(QStringView text, char* out, bool* lossy)
{
    char* p = out;
    bool lost = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int b = encodeChar(c);
        if (b < 0) {
            b = '?';
            lost = true;
            // A surrogate pair is one character: one "?" for both halves.
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
                ++i;
        }
        *p++ = char(b);
    }
    if (lossy)
        *lossy = lost;
    return p - out;
}

int cp1251Byte(char16_t c)
{
    return encodeChar(c);
}

QByteArray toCp1251(const QString& text, bool* lossy)
{
    // At most one byte is written per UTF-16 unit. The array is then cut to the count actually
    // written, which is shorter by one for each surrogate pair.
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encodeCp1251(text, out.data(), lossy));
    return out;
}

bool isCp1251Representable(QChar c)
{
    return encodeChar(c.unicode()) >= 0;
}

bool isCp1251Representable(const QString& text)
{
    for (QChar c : text)
        if (encodeChar(c.unicode()) < 0)
            return false;
    return true;
}

QString ansiUpperCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

QString ansiLowerCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

// Compares key by key. When one string is a prefix of the other, the shorter comes first, so "абв"
// against "аб" gives 1.
int ansiCompareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ka = collationKey(a[i]);
        const int kb = collationKey(b[i]);
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool ansiSameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // Two characters match when they are equal as they stand or after lowercasing.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i].toLower() != b[i].toLower())
            return false;
    return true;
}

const std::array<char16_t, 256>& cp1251Characters()
{
    // The table is built on first use from the same three ranges as fromCp1251 and kept for later
    // calls.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = b < 0x80 ? char16_t(b) : b >= 0xC0 ? char16_t(0x0410 + (b - 0xC0)) : kHigh[size_t(b - 0x80)];
        return t;
    }();
    return table;
}
