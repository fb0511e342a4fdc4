/*
 * Loads one table or part file into a memory table, and holds the text helpers the storage uses to
 * write and read stored values. Execute first tries the narrow reader when it is on and the data
 * set's state fits the mode. Before that it snapshots the loader's fields and the data set. If the
 * narrow read returns false, or raises anything but a cancel, Execute restores the snapshot,
 * rewinds the file and reads it again with QXmlStreamReader. Both paths feed TQnContentHandler,
 * which updates the loader's fields directly. Alongside sit XML escaping for code page 1251, the
 * mapping of field names to attribute names, and the backslash escapes of text lines.
 */
#include "data/xml_sax_loader.h"

#include <QFile>
#include <QXmlStreamReader>
#include "data/cds_row_io.h"
#include "data/xml_content_handler.h"
#include "data/xml_narrow_reader.h"
#include "platform/dataset/record_store.h"
#include "platform/text/cp1251.h"

#include <algorithm>

namespace {

// In ASCII only Latin letters and "_" start a name, so ":" never does. Above ASCII, anything QChar
// counts as a letter is accepted.
bool isXmlNameStart(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    return c.isLetter();
}

// Adds ASCII digits, "-" and "." to the start characters. Above ASCII, any letter or number is
// accepted.
bool isXmlNameChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return isXmlNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
    return c.isLetterOrNumber();
}

bool isHex(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// "_xHHHH_" at position i of s.
bool escapeAt(const QString& s, int i)
{
    // The bound keeps all seven reads in range: for a string of size 7, i = 0 gives 6 < 7 and
    // passes, while i = 1 fails before any at() call.
    return i + 6 < s.size() + 0 && s.at(i) == QLatin1Char('_') && s.at(i + 1) == QLatin1Char('x')
        && isHex(s.at(i + 2)) && isHex(s.at(i + 3)) && isHex(s.at(i + 4)) && isHex(s.at(i + 5))
        && s.at(i + 6) == QLatin1Char('_');
}

} // namespace

QString EscapeXMLText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        switch (u) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default:
            // TAB, CR and LF were handled above, so this takes the remaining control characters
            // plus U+FFFE and U+FFFF.
            if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
                out += QLatin1Char('?');
            } else if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text.at(i + 1)));
                ++i;
            } else if (c.isSurrogate()) {
                out += QLatin1Char('?');
            } else if (u < 0x80 || isCp1251Representable(c)) {
                out += c;
            } else {
                out += QStringLiteral("&#%1;").arg(u);
            }
        }
    }
    return out;
}

QString xmlAttributeNameOfField(const QString& fieldName)
{
    // The first pass decides whether the name can stand as it is. An empty name, a character that
    // fails the name rules or code page 1251, or an existing "_xHHHH_" sequence sends it through
    // the escaping loop.
    bool plain = !fieldName.isEmpty();
    for (int i = 0; plain && i < fieldName.size(); ++i) {
        const QChar c = fieldName.at(i);
        if (!(i == 0 ? isXmlNameStart(c) : isXmlNameChar(c)) || !isCp1251Representable(c) || escapeAt(fieldName, i))
            plain = false;
    }
    if (plain)
        return fieldName;
    QString out;
    for (int i = 0; i < fieldName.size(); ++i) {
        const QChar c = fieldName.at(i);
        // Whether out is empty decides which rule applies. That means only a name's first kept
        // character must be a name start: "1a" becomes "_x0031_a", and after an escape out begins
        // with "_", so later characters only need the name-character rule.
        const bool ok = (out.isEmpty() ? isXmlNameStart(c) : isXmlNameChar(c)) && isCp1251Representable(c)
                        && !escapeAt(fieldName, i);
        // An "_" that begins an "_xHHHH_" sequence is escaped itself. For example, "a_x0041_b"
        // becomes "a_x005F_x0041_b", and the rest of the sequence is kept as plain name
        // characters.
        if (ok)
            out += c;
        else
            out += QLatin1String("_x") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper()
                   + QLatin1Char('_');
    }
    // This is reached only when fieldName is empty, since every input character appends something.
    if (out.isEmpty())
        out = QStringLiteral("_x0000_");
    return out;
}

void TQnXMLAttributes::AddAttribute(const QString& name, const QString& value)
{
    // Items are not separated beforehand. Each one ends with its own blank, which gives the
    // trailing blank of the list text.
    m_text += name;
    m_text += QLatin1String("=\"");
    m_text += EscapeXMLText(value);
    m_text += QLatin1String("\" ");
}

namespace {

bool isXmlNonCharacter(char16_t u)
{
    return (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0xFFFE || u == 0xFFFF;
}

// Characters written as "\uXXXX" under the escapes.
bool needsUnicodeEscape(QChar c)
{
    const char16_t u = c.unicode();
    // Every control character except TAB is escaped, CR and LF included, although escapeTextLine
    // turns those two into "\r" and "\n" before asking here.
    if (u < 0x20)
        return u != '\t';
    return u == 0xFFFE || u == 0xFFFF || c.isSurrogate() || (u >= 0x80 && !isCp1251Representable(c));
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString escapeTextLine(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        // The backslash is doubled so a literal backslash can be told apart from an escape: a
        // value made of "C:" followed by a backslash and "n" is written as "C:" plus two
        // backslashes and "n", which reads back as the same three characters, not as a line break.
        case '\\': out += QLatin1String("\\\\"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default:
            if (needsUnicodeEscape(c))
                out += QLatin1String("\\u") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out;
}

QString unescapeTextLine(QStringView line)
{
    // Without a backslash there is nothing to decode, so the line is returned as a copy.
    if (!line.contains(QLatin1Char('\\')))
        return line.toString();
    QString out;
    out.reserve(line.size());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        // A backslash at the very end has no escape letter after it and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar e = line.at(++i);
        if (e == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else if (e == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (e == QLatin1Char('u') && i + 4 < n) {
            int code = 0;
            for (qsizetype k = 1; k <= 4 && code >= 0; ++k) {
                const int h = hexValue(line.at(i + k));
                code = h < 0 ? -1 : code * 16 + h;
            }
            if (code >= 0) {
                out += QChar(char16_t(code));
                i += 4;
            } else {
                // With a bad hex digit, only the "u" is emitted and the backslash is dropped. The
                // four characters that follow are then copied by later passes of the loop.
                out += e;
            }
        } else {
            // Any other escape letter yields itself, so a doubled backslash comes back as one
            // backslash.
            out += e;
        }
    }
    return out;
}

bool textLineNeedsEscapes(QStringView value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // This returns on the first character that would change; ordinary text scans to the end
        // and returns false.
        if (u == '\\' || u == '\r' || u == '\n' || (u >= 0x80 && !isCp1251Representable(c)))
            return true;
    }
    return false;
}

bool xmlValueNeedsEscapes(QStringView value)
{
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value.at(i);
        if (isXmlNonCharacter(c.unicode()))
            return true;
        if (c.isSurrogate()) {
            // A well-formed pair is stepped over as one unit, so only a lone half returns true.
            if (c.isHighSurrogate() && i + 1 < n && value.at(i + 1).isLowSurrogate())
                ++i;
            else
                return true;
        }
    }
    return false;
}

TQnXMLSAXLoader::TQnXMLSAXLoader(QObject* owner) : QObject(owner) {}

TQnXMLSAXLoader::~TQnXMLSAXLoader() = default;

// What a read changes, kept to undo a narrow read that gave up.
struct TQnXMLSAXLoader::State
{
    bool active = false;
    // The field definitions are put back only when the read created the table.
    TFieldDefs fieldDefs;
    // This is the row count to cut back to after a part file added rows.
    int rows = 0;
    int packetRecords = -1;
    QString tableName;
    int recordsLoaded = 0;
    int recordCount = 0;
    int packetSize = -1;
    QString textFileName;
    bool textEscaped = false;
};

TQnXMLSAXLoader::State TQnXMLSAXLoader::state() const
{
    State s;
    // With no data set, only the loader's own fields are captured, and the data set fields keep
    // their defaults.
    if (TMemTable* ds = m_dataSet) {
        s.active = ds->active();
        s.fieldDefs = ds->fieldDefs();
        s.rows = ds->store() ? ds->store()->rowCount() : 0;
        s.packetRecords = ds->packetRecords();
    }
    s.tableName = m_tableName;
    s.recordsLoaded = m_recordsLoaded;
    s.recordCount = m_recordCount;
    s.packetSize = m_packetSize;
    s.textFileName = m_textFileName;
    s.textEscaped = m_textEscaped;
    return s;
}

void TQnXMLSAXLoader::restore(const State& s)
{
    m_tableName = s.tableName;
    m_recordsLoaded = s.recordsLoaded;
    m_recordCount = s.recordCount;
    m_packetSize = s.packetSize;
    m_textFileName = s.textFileName;
    m_textEscaped = s.textEscaped;
    TMemTable* ds = m_dataSet;
    if (!ds)
        return;
    // The table was closed before the read, so the read opened it. Emptying, closing and resetting
    // the field definitions returns it to that state.
    if (!s.active) {
        // The table the read made goes, rows and all.
        if (ds->active()) {
            ds->emptyDataSet();
            ds->close();
        }
        ds->fieldDefs() = s.fieldDefs;
    } else if (TRecordStore* store = ds->active() ? ds->store() : nullptr) {
        // A part file only adds rows at the end.
        while (store->rowCount() > s.rows)
            store->deleteRow(store->order().back());
        // Views are notified once, after all the removals rather than per row.
        store->notifyChanged(nullptr);
    }
    ds->setPacketRecords(s.packetRecords);
}

void TQnXMLSAXLoader::Execute()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnStorageError(QStringLiteral("Не могу открыть файл \"%1\"").arg(m_fileName));
    m_fileSize = file.size();
    // This is cleared before either path runs, so ReadNarrow describes this call even when it
    // raises.
    m_readNarrow = false;

    // A table file fills a table not made yet, a part file one made by its table file.
    TMemTable* ds = m_dataSet;
    // A table file needs an inactive table and a part file an active one. Any other pairing skips
    // the narrow attempt and goes straight to the general reader.
    if (m_narrowReader && ds && ds->active() == m_partMode) {
        // The snapshot is taken before the handler runs, because the narrow reader may have fed it
        // records by the time it gives up.
        const State before = state();
        try {
            TQnContentHandler handler(*this, true);
            m_readNarrow = TQnXMLNarrowReader(file, handler, m_partMode).read();
        } catch (const EQnParseCancel&) {
            // A cancel is rethrown unchanged, so the user's stop is not retried the general way.
            throw;
        } catch (...) {
            // Damaged: the general reader says how, in its words.
        }
        if (m_readNarrow)
            return;
        // The narrow read has consumed part of the file. State is restored first, then the file is
        // rewound so the general reader starts at byte 0.
        restore(before);
        if (!file.seek(0))
            throw EQnStorageError(QStringLiteral("Не могу открыть файл \"%1\"").arg(m_fileName));
    }
    readGeneral(file);
}

void TQnXMLSAXLoader::readGeneral(QFile& file)
{
    TQnContentHandler handler(*this);
    QXmlStreamReader reader;
    // The files are code page 1251 whatever they declare; decode here and hand
    // the reader text, a chunk at a time, so big tables stream.
    constexpr qint64 kChunk = 1 << 20;
    // This stays true until a read returns no bytes, which signals the end of the file.
    bool more = true;
    auto feed = [&] {
        // Up to 1 MiB is read per call. Code page 1251 uses one byte per character, so a chunk
        // boundary never splits a character during decoding.
        const QByteArray bytes = file.read(kChunk);
        if (bytes.isEmpty())
            more = false;
        else
            reader.addData(fromCp1251(bytes));
    };
    feed();
    while (true) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of buffered text shows up as a premature-end error. While more of the
            // file remains, the next chunk is added and parsing resumes. Once the file is
            // exhausted, the same error is raised as a storage error with the line number.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
                feed();
                continue;
            }
            throw EQnStorageError(QStringLiteral("Ошибка чтения XML в файле \"%1\", строка %2: %3")
                                      .arg(m_fileName, QString::number(reader.lineNumber()),
                                           reader.errorString()));
        }
        // Only element starts and ends reach the handler. Text and every other token are skipped,
        // and EndDocument ends the loop.
        if (token == QXmlStreamReader::StartElement)
            handler.startElement(reader.qualifiedName(), reader.attributes(), reader.lineNumber(),
                                 reader.characterOffset());
        else if (token == QXmlStreamReader::EndElement)
            handler.endElement(reader.qualifiedName());
        else if (token == QXmlStreamReader::EndDocument)
            break;
    }
}
