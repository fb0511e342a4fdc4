/*
 * Reads an XML table or part file straight from its bytes, decodes each byte with a single-byte
 * table, and passes the elements to a TQnContentHandler. It takes only a narrow subset of XML: an
 * optional declaration, nested elements with attributes, entity and character references, and
 * whitespace between tags. Text content, comments, CDATA, DOCTYPE, processing instructions, xmlns
 * attributes, overlong names or tags and repeated attributes all make read return false. Bytes sit
 * in a buffer that is refilled and grown as needed. A tag cut off at the buffer's end is parsed
 * again from its '<' after the refill, and the handler hears of a tag only once it has been read
 * whole. Records that the handler takes go a fast path that matches attribute bytes directly
 * against the column names.
 */
#include "data/xml_narrow_reader.h"

#include <QIODevice>
#include <QXmlStreamAttributes>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include "data/xml_content_handler.h"
#include "platform/text/cp1251.h"
#include "platform/text/cp1251_table.h"

namespace {

// The buffer starts at this size (2 MiB); it doubles only while a single tag does not fit.
constexpr qsizetype kChunk = qsizetype(1) << 21;
// A tag longer than this (a value of tens of megabytes) goes the general way.
constexpr qsizetype kMaxTag = qsizetype(1) << 26;
// Longer names go the general way (it has limits of its own).
constexpr qsizetype kMaxName = 256;

// The byte classes are bits, so one byte can be both a name start and a name character.
enum : quint8 {
    kNameStart = 1,   // may start a name: ASCII letters, "_", Cyrillic letters
    kNameChar = 2,    // may go on in a name: those, digits, "-", "."
    kSpace = 4,       // blank, TAB, CR, LF
    kPlain = 8,       // stands for its own character in a value
};

// Built once: kind holds the class bits of each byte value, and decoded maps each byte to a UTF-16
// character taken from cp1251Characters.
struct ByteTables
{
    std::array<quint8, 256> kind{};
    std::array<char16_t, 256> decoded;

    ByteTables() : decoded(cp1251Characters())
    {
        for (int b = 0; b < 256; ++b) {
            quint8 k = 0;
            const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 0xC0
                                || b == 0xA8 || b == 0xB8;
            if (letter)
                k |= kNameStart | kNameChar;
            if ((b >= '0' && b <= '9') || b == '-' || b == '.')
                k |= kNameChar;
            if (b == ' ' || b == '\t' || b == '\r' || b == '\n')
                k |= kSpace;
            // A value copies every byte from 0x20 up through the table, except '&', '<' and the
            // two quotes, which attributeValue handles one by one; '>' counts as plain.
            if (b >= 0x20 && b != '&' && b != '<' && b != '"' && b != '\'')
                k |= kPlain;
            kind[size_t(b)] = k;
        }
    }
};

const ByteTables& tables()
{
    // A function-local static, built on its first use and shared after that.
    static const ByteTables t;
    return t;
}

bool isXmlChar(char32_t c)
{
    // These are the code points of the XML 1.0 Char production, the values a character reference
    // may name.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// "&name;" without "&" and ";": the character, 0 for anything else.
char32_t entityValue(const uchar* p, qsizetype n)
{
    // Recognises the five predefined entities, then "#ddd" or "#xhh" with at most 8 digits. For
    // example "#x41" gives 0x41, while "#x", "#12a" or an unknown name gives 0, which also stands
    // for failure.
    const std::string_view e(reinterpret_cast<const char*>(p), size_t(n));
    if (e == "amp")
        return '&';
    if (e == "lt")
        return '<';
    if (e == "gt")
        return '>';
    if (e == "quot")
        return '"';
    if (e == "apos")
        return '\'';
    if (n < 2 || e[0] != '#')
        return 0;
    // Only a lower-case x marks a hex reference; an upper-case X fails on its first digit.
    const bool hex = e[1] == 'x';
    const size_t first = hex ? 2 : 1;
    // Allowing at most 8 digits keeps v within char32_t, so isXmlChar can then reject anything
    // above 0x10FFFF.
    if (e.size() <= first || e.size() - first > 8)
        return 0;
    char32_t v = 0;
    for (size_t i = first; i < e.size(); ++i) {
        const char c = e[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        v = v * (hex ? 16 : 10) + char32_t(d);
    }
    return isXmlChar(v) ? v : 0;
}

QString decodeName(const uchar* p, qsizetype n)
{
    // Each byte becomes one character, so a name has as many characters as it has bytes.
    QString out(n, Qt::Uninitialized);
    QChar* d = out.data();
    const auto& decoded = tables().decoded;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = QChar(decoded[p[i]]);
    return out;
}

bool sameBytes(const QByteArray& name, const uchar* p, qsizetype n)
{
    return name.size() == n && std::memcmp(name.constData(), p, size_t(n)) == 0;
}

} // namespace

TQnXMLNarrowReader::TQnXMLNarrowReader(QIODevice& file, TQnContentHandler& handler, bool partMode)
    : m_file(file), m_handler(handler), m_partMode(partMode)
{
}

TQnXMLNarrowReader::~TQnXMLNarrowReader() = default;

bool TQnXMLNarrowReader::fill()
{
    if (m_atEnd)
        return false;
    // The unread bytes move to the front, and the consumed count is added to m_base, so m_base
    // plus an index is always the file offset of that buffer byte.
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(m_end - m_pos));
        m_base += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    // The buffer grows only when it is full of unread bytes, that is when one tag is longer than
    // the buffer. It doubles from 2 MiB through 4, 8 and so on up to 64 MiB, and after that fill
    // gives up, so the read fails.
    if (m_end == m_buffer.size()) {
        if (m_buffer.size() >= kMaxTag)
            return false;
        m_buffer.resize(m_buffer.size() * 2);
    }
    // m_text is replaced, not copied, when it grows. Its old content is not needed, because
    // startTag fills it from zero for each tag and fill is never called in the middle of a tag.
    if (m_textCapacity < m_buffer.size()) {
        // A tag's values never decode to more characters than its bytes.
        m_textCapacity = m_buffer.size();
        m_text = std::make_unique<char16_t[]>(size_t(m_textCapacity));
    }
    // A read that returns zero or fewer bytes marks the end, and fill returns false from then on.
    const qint64 got = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += got;
    return true;
}

bool TQnXMLNarrowReader::read()
{
    m_buffer.resize(kChunk);
    if (!fill())
        return false;
    const auto& kind = tables().kind;
    bool declarationLooked = false;
    for (;;) {
        // The pointer is taken again on every pass, because fill may move or reallocate the
        // buffer.
        const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
        if (!declarationLooked) {
            // The declaration check needs six bytes, "<?xml" and a blank, so a short first read is
            // topped up before deciding.
            if (m_end < 6 && fill())
                continue;
            declarationLooked = true;
            // A declaration is recognised only at the very start of the file; any later "<?" makes
            // markup return Out.
            if (m_end >= 6 && std::memcmp(b, "<?xml", 5) == 0 && (kind[b[5]] & kSpace)) {
                const Step s = declaration();
                if (s != Step::Read)
                    return false;
                continue;
            }
        }
        while (m_pos < m_end && (kind[b[m_pos]] & kSpace))
            ++m_pos;
        if (m_pos == m_end) {
            if (!fill())
                break;
            continue;
        }
        // Anything other than whitespace between tags is character data, which this reader does
        // not take.
        if (b[m_pos] != '<')
            return false;
        const Step s = markup();
        // More leaves m_pos at the '<', so after fill the same tag is parsed again from its start.
        // If no more bytes come, the tag was cut off and the read fails.
        if (s == Step::Out || (s == Step::More && !fill()))
            return false;
    }
    // The read succeeds only if there was a root element and every element that was opened was
    // closed.
    return m_rootSeen && m_open.empty();
}

// '<?xml' S 'version' Eq '1.0' (S 'encoding' Eq EncName)? (S 'standalone' Eq ('yes'|'no'))? S? '?>',
// each value in quotes of either kind.
TQnXMLNarrowReader::Step TQnXMLNarrowReader::declaration()
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    // The "?>" of the declaration must lie within the first 512 bytes; the search starts just
    // after "<?xml".
    const qsizetype limit = std::min<qsizetype>(m_end, 512);
    qsizetype close = -1;
    for (qsizetype i = 5; i + 1 < limit; ++i) {
        if (b[i] == '?' && b[i + 1] == '>') {
            close = i;
            break;
        }
    }
    if (close < 0)
        return Step::Out;
    const auto& kind = tables().kind;
    qsizetype q = 5;
    // spaces consumes blanks and reports whether it found any, because version, encoding and
    // standalone each need a blank before them.
    auto spaces = [&] {
        const qsizetype from = q;
        while (q < close && (kind[b[q]] & kSpace))
            ++q;
        return q > from;
    };
    auto word = [&](const char* w) {
        const size_t n = std::strlen(w);
        if (q + qsizetype(n) > close || std::memcmp(b + q, w, n) != 0)
            return false;
        q += qsizetype(n);
        return true;
    };
    // Eq and a quoted value; its bytes in [from, to).
    auto value = [&](qsizetype& from, qsizetype& to) {
        spaces();
        if (q >= close || b[q] != '=')
            return false;
        ++q;
        spaces();
        if (q >= close || (b[q] != '"' && b[q] != '\''))
            return false;
        const uchar quote = b[q++];
        from = q;
        while (q < close && b[q] != quote)
            ++q;
        if (q >= close)
            return false;
        to = q++;
        return true;
    };
    auto is = [&](qsizetype from, qsizetype to, const char* w) {
        return to - from == qsizetype(std::strlen(w)) && std::memcmp(b + from, w, size_t(to - from)) == 0;
    };
    qsizetype from = 0, to = 0;
    if (!spaces() || !word("version") || !value(from, to) || !is(from, to, "1.0"))
        return Step::Out;
    // Without a blank after the version, neither encoding nor standalone may follow.
    bool spaced = spaces();
    if (spaced && word("encoding")) {
        if (!value(from, to) || to == from)
            return Step::Out;
        // An encoding name must start with a letter and continue with letters, digits, '.', '_' or
        // '-': "UTF-8" passes and "8bit" fails. The name is only checked, never stored; the bytes
        // are decoded with the same table whatever it says.
        for (qsizetype i = from; i < to; ++i) {
            const uchar c = b[i];
            const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!(alpha || (i > from && ((c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))))
                return Step::Out;
        }
        spaced = spaces();
    }
    if (spaced && word("standalone")) {
        if (!value(from, to) || !(is(from, to, "yes") || is(from, to, "no")))
            return Step::Out;
        spaces();
    }
    // Anything left over before "?>" makes the declaration fail.
    if (q != close)
        return Step::Out;
    m_pos = close + 2;
    return Step::Read;
}

TQnXMLNarrowReader::Step TQnXMLNarrowReader::markup()
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    // Two bytes are needed to tell which kind of markup follows the '<'.
    if (m_pos + 1 >= m_end)
        return Step::More;
    const uchar c = b[m_pos + 1];
    if (c == '/')
        return endTag();
    // Comments, CDATA, DOCTYPE, processing instructions; a second root.
    if (c == '!' || c == '?' || (m_rootSeen && m_open.empty()))
        return Step::Out;
    return startTag();
}

TQnXMLNarrowReader::Step TQnXMLNarrowReader::endTag()
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    const auto& kind = tables().kind;
    qsizetype q = m_pos + 2;
    if (q >= m_end)
        return Step::More;
    // An end tag's name must start like a name, and blanks may come between the name and '>'.
    if (!(kind[b[q]] & kNameStart))
        return Step::Out;
    const qsizetype at = q;
    while (q < m_end && (kind[b[q]] & kNameChar))
        ++q;
    const qsizetype length = q - at;
    while (q < m_end && (kind[b[q]] & kSpace))
        ++q;
    if (q >= m_end)
        return Step::More;
    // The name must equal, byte for byte, the innermost open element. A mismatch, or an end tag
    // with nothing open, fails the read.
    if (b[q] != '>' || m_open.empty() || !sameBytes(m_open.back(), b + at, length))
        return Step::Out;
    m_open.pop_back();
    static const QString record = QStringLiteral("record");
    // "record" is matched first, so the most common end tag reuses one static string instead of
    // decoding its name.
    m_handler.endElement(sameBytes(QByteArrayLiteral("record"), b + at, length) ? record : decodeName(b + at, length));
    m_pos = q + 1;
    return Step::Read;
}

TQnXMLNarrowReader::Step TQnXMLNarrowReader::attributeValue(qsizetype& at, char quote)
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    const auto& kind = tables().kind;
    const auto& decoded = tables().decoded;
    // Decoded characters are appended to m_text from m_textLength. m_textLength and at move only
    // when the closing quote is found, so after a More the partial value is simply overwritten
    // when the tag is parsed again.
    char16_t* out = m_text.get() + m_textLength;
    qsizetype q = at;
    const qsizetype end = m_end;
    for (;;) {
        while (q < end && (kind[b[q]] & kPlain))
            *out++ = decoded[b[q++]];
        if (q >= end)
            return Step::More;
        const uchar c = b[q];
        if (c == uchar(quote)) {
            ++q;
            break;
        }
        // The other kind of quote is an ordinary character inside the value.
        if (c == '"' || c == '\'') {
            *out++ = c;
            ++q;
        } else if (c == '&') {
            qsizetype semi = q + 1;
            // The ';' must come within 12 bytes of the '&'; a longer reference is refused rather
            // than read further.
            while (semi < end && b[semi] != ';' && semi - q < 12)
                ++semi;
            // When the buffer ends before the ';' is found or the 12-byte limit is reached, more
            // bytes are needed.
            if (semi >= end)
                return Step::More;
            const char32_t v = b[semi] == ';' ? entityValue(b + q + 1, semi - q - 1) : 0;
            if (v == 0)
                return Step::Out;
            // A character above 0xFFFF takes two UTF-16 units, which stays within m_text's one
            // character per byte. For example, &#x1F600; gives 0xD83D then 0xDE00.
            if (v > 0xFFFF) {
                *out++ = QChar::highSurrogate(v);
                *out++ = QChar::lowSurrogate(v);
            } else {
                *out++ = char16_t(v);
            }
            q = semi + 1;
        } else if (c == '\t' || c == '\n') {
            // Blanks as XML gives them in a value; a CR LF is one.
            *out++ = u' ';
            ++q;
        } else if (c == '\r') {
            // A CR at the buffer's end needs the next byte, to tell whether a LF joins it.
            if (q + 1 >= end)
                return Step::More;
            *out++ = u' ';
            q += b[q + 1] == '\n' ? 2 : 1;
        } else {
            return Step::Out;   // "<", control characters
        }
    }
    m_textLength = out - m_text.get();
    at = q;
    return Step::Read;
}

TQnXMLNarrowReader::Step TQnXMLNarrowReader::startTag()
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    const auto& kind = tables().kind;
    const qsizetype end = m_end;
    qsizetype q = m_pos + 1;
    if (q >= end)
        return Step::More;
    if (!(kind[b[q]] & kNameStart))
        return Step::Out;
    m_nameAt = q;
    while (q < end && (kind[b[q]] & kNameChar))
        ++q;
    m_nameLength = q - m_nameAt;
    // A name longer than kMaxName bytes leaves the narrow path.
    if (m_nameLength > kMaxName)
        return Step::Out;
    // The state of the tag is reset here, so a tag that is parsed again after More starts clean.
    m_attributes.clear();
    m_textLength = 0;
    m_empty = false;
    for (;;) {
        const qsizetype blanks = q;
        while (q < end && (kind[b[q]] & kSpace))
            ++q;
        if (q >= end)
            return Step::More;
        const uchar c = b[q];
        if (c == '/') {
            if (q + 1 >= end)
                return Step::More;
            if (b[q + 1] != '>')
                return Step::Out;
            m_empty = true;
            q += 2;
            break;
        }
        if (c == '>') {
            ++q;
            break;
        }
        // Each attribute must follow a blank, so "<a x='1'y='2'>" fails.
        if (q == blanks || !(kind[c] & kNameStart))
            return Step::Out;
        Attribute a{q, 0, 0, 0};
        while (q < end && (kind[b[q]] & kNameChar))
            ++q;
        a.nameLength = q - a.name;
        // Because ':' is not a name character, a prefixed name fails at the '=' check below, and a
        // plain xmlns attribute is refused here.
        if (a.nameLength > kMaxName || (a.nameLength == 5 && std::memcmp(b + a.name, "xmlns", 5) == 0))
            return Step::Out;
        while (q < end && (kind[b[q]] & kSpace))
            ++q;
        if (q >= end)
            return Step::More;
        if (b[q] != '=')
            return Step::Out;
        ++q;
        while (q < end && (kind[b[q]] & kSpace))
            ++q;
        if (q >= end)
            return Step::More;
        const char quote = char(b[q]);
        if (quote != '"' && quote != '\'')
            return Step::Out;
        ++q;
        // Values are kept as offsets into m_text and names as offsets into m_buffer; both stay
        // valid because neither buffer changes while one tag is handled.
        a.value = m_textLength;
        const Step s = attributeValue(q, quote);
        if (s != Step::Read)
            return s;
        a.valueLength = m_textLength - a.value;
        m_attributes.push_back(a);
    }

    // The whole tag is read: now it may be told.
    const QByteArrayView name(b + m_nameAt, m_nameLength);
    // In part mode, a table or fields element makes the narrow read fail.
    if (m_partMode && (name == "table" || name == "fields"))
        return Step::Out;
    // The root counts as seen only once its whole start tag has been accepted.
    m_rootSeen = true;
    static const QString record = QStringLiteral("record");
    const bool isRecord = name == "record";
    // A record the handler takes goes the fast path. Every other element, including a record the
    // handler does not take, goes through QXmlStreamAttributes.
    if (isRecord && m_handler.takesRecords()) {
        if (!giveRecord())
            return Step::Out;
    } else if (!giveElement(isRecord ? record : decodeName(b + m_nameAt, m_nameLength), q)) {
        return Step::Out;
    }
    // A self-closing tag is ended at once and never pushed; any other tag is kept as raw bytes for
    // the end-tag match.
    if (m_empty)
        m_handler.endElement(isRecord ? record : decodeName(b + m_nameAt, m_nameLength));
    else
        m_open.push_back(name.toByteArray());
    // Only now is the tag consumed; every earlier return left m_pos at its '<'.
    m_pos = q;
    return Step::Read;
}

bool TQnXMLNarrowReader::sameNames(const Attribute& a, const Attribute& b) const
{
    return a.nameLength == b.nameLength
           && std::memcmp(m_buffer.constData() + a.name, m_buffer.constData() + b.name, size_t(a.nameLength)) == 0;
}

bool TQnXMLNarrowReader::giveElement(const QString& name, qsizetype end)
{
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    QXmlStreamAttributes attrs;
    attrs.reserve(qsizetype(m_attributes.size()));
    // Repeated attribute names fail the element. Each attribute is compared with every earlier
    // one, so the cost grows with the square of the attribute count.
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        const Attribute& a = m_attributes[i];
        for (size_t j = 0; j < i; ++j) {
            if (sameNames(a, m_attributes[j]))
                return false;
        }
        attrs.append(decodeName(b + a.name, a.nameLength),
                     QString(reinterpret_cast<const QChar*>(m_text.get() + a.value), a.valueLength));
    }
    // The line is passed as 0, and the offset as the file position of the byte after the tag,
    // m_base plus its index.
    m_handler.startElement(name, attrs, 0, m_base + end);
    return true;
}

// Column names are encoded with toCp1251 so they can be compared with the file's raw bytes. The
// keys of m_columnOf point into m_columnNames, so the map is cleared and rebuilt after those
// strings are.
void TQnXMLNarrowReader::learnColumns()
{
    const std::vector<QString>& names = m_handler.attributeNames();
    m_columnNames.clear();
    for (const QString& n : names)
        m_columnNames.push_back(toCp1251(n));
    m_columnOf.clear();
    for (size_t c = 0; c < m_columnNames.size(); ++c)
        m_columnOf.emplace(std::string_view(m_columnNames[c].constData(), size_t(m_columnNames[c].size())), int(c));
    // Two columns under one name would both take its value.
    m_columnsAmbiguous = m_columnOf.size() != m_columnNames.size();
    // Stamps and m_stamp both start at 0, and each record first raises m_stamp, so no column
    // counts as filled before a record fills it.
    m_columnStamp.assign(names.size(), 0);
    m_columnAttribute.assign(names.size(), -1);
    m_stamp = 0;
    m_columnsKnown = true;
}

bool TQnXMLNarrowReader::giveRecord()
{
    // Without a data set the record is skipped, but reading goes on.
    if (!m_handler.beginRecord())
        return true;
    // Columns are learnt at the first record, and again whenever the handler's column count
    // changes.
    if (!m_columnsKnown || m_columnNames.size() != m_handler.attributeNames().size())
        learnColumns();
    const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData());
    const int n = int(m_columnNames.size());
    // A fresh stamp for each record marks the columns it fills, without clearing m_columnStamp.
    ++m_stamp;
    bool unknown = false;
    int next = 0;
    bool fits = !m_columnsAmbiguous;
    for (size_t k = 0; fits && k < m_attributes.size(); ++k) {
        const Attribute& a = m_attributes[k];
        // Attributes come in column order: the next column first.
        int c = -1;
        // With columns id, name, sum and attributes name="x" id="1": name misses column 0 and is
        // found in the map as 1, so next becomes 2; id misses sum, is found as 0, and next becomes
        // 1.
        if (next < n && sameBytes(m_columnNames[size_t(next)], b + a.name, a.nameLength)) {
            c = next;
        } else {
            const auto found = m_columnOf.find(
                std::string_view(reinterpret_cast<const char*>(b + a.name), size_t(a.nameLength)));
            if (found != m_columnOf.end())
                c = found->second;
        }
        if (c < 0) {
            unknown = true;
            continue;
        }
        if (m_columnStamp[size_t(c)] == m_stamp)
            fits = false;   // twice: the general reader refuses it
        m_columnStamp[size_t(c)] = m_stamp;
        m_columnAttribute[size_t(c)] = int(k);
        next = c + 1;
    }
    // An attribute no column has is skipped, once it is there only once.
    for (size_t i = 0; fits && unknown && i < m_attributes.size(); ++i) {
        for (size_t j = 0; fits && j < i; ++j)
            fits = !sameNames(m_attributes[i], m_attributes[j]);
    }
    // The record was already begun by beginRecord, so a refused record is discarded before the
    // read fails.
    if (!fits) {
        m_handler.discardRecord();
        return false;
    }
    const std::vector<char>& absentGivesValue = m_handler.absentGivesValue();
    try {
        for (int c = 0; c < n; ++c) {
            // A column this record left out gets an empty view only when its empty value is not
            // null; otherwise the new row's null stays.
            if (m_columnStamp[size_t(c)] != m_stamp) {
                if (absentGivesValue[size_t(c)])
                    m_handler.recordValue(c, QStringView());
                continue;
            }
            const Attribute& a = m_attributes[size_t(m_columnAttribute[size_t(c)])];
            m_handler.recordValue(c, QStringView(m_text.get() + a.value, a.valueLength));
        }
    } catch (...) {
        // A failing value drops the half-built row before the exception goes on.
        m_handler.discardRecord();
        throw;
    }
    m_handler.endRecord();
    return true;
}
