#include "data/xml_sax_loader.h"

#include "foundation/progress_pace.h"

#include <QFile>
#include <QXmlStreamReader>
#include "data/cds_row_io.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"

#include <algorithm>

namespace {

bool isXmlNameStart(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    return c.isLetter();
}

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
    return i + 6 < s.size() + 0 && s.at(i) == QLatin1Char('_') && s.at(i + 1) == QLatin1Char('x')
        && isHex(s.at(i + 2)) && isHex(s.at(i + 3)) && isHex(s.at(i + 4)) && isHex(s.at(i + 5))
        && s.at(i + 6) == QLatin1Char('_');
}

int intOr(QStringView text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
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
        const bool ok = (out.isEmpty() ? isXmlNameStart(c) : isXmlNameChar(c)) && isCp1251Representable(c)
                        && !escapeAt(fieldName, i);
        if (ok)
            out += c;
        else
            out += QLatin1String("_x") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper()
                   + QLatin1Char('_');
    }
    if (out.isEmpty())
        out = QStringLiteral("_x0000_");
    return out;
}

void TQnXMLAttributes::AddAttribute(const QString& name, const QString& value)
{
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
    if (!line.contains(QLatin1Char('\\')))
        return line.toString();
    QString out;
    out.reserve(line.size());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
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
                out += e;
            }
        } else {
            out += e;
        }
    }
    return out;
}

bool textLineNeedsEscapes(QStringView value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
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
            if (c.isHighSurrogate() && i + 1 < n && value.at(i + 1).isLowSurrogate())
                ++i;
            else
                return true;
        }
    }
    return false;
}

// Turns the elements of a table or part file into field definitions and
// records of the data set.
class TQnContentHandler
{
public:
    explicit TQnContentHandler(TQnXMLSAXLoader& loader) : m_loader(loader) {}

    void startElement(const QXmlStreamReader& reader);
    void endElement(const QXmlStreamReader& reader);

private:
    void addField(const QXmlStreamAttributes& attrs);
    void addRecord(const QXmlStreamAttributes& attrs);
    void prepareRecordFields();
    void checkAnnouncedRecords(const QXmlStreamReader& reader);

    TQnXMLSAXLoader& m_loader;
    int m_recordsDue = 0;   // what this file holds by its data element, within its size
    bool m_inTable = false;
    bool m_inFields = false;
    bool m_fieldsRead = false;
    bool m_inData = false;
    bool m_blobBase64 = false;
    std::unique_ptr<TQnCDSRowWriter> m_rows;
    std::vector<QString> m_attrNames;
    QString m_progressMessage;
    TProgressPace m_pace;
};

void TQnContentHandler::startElement(const QXmlStreamReader& reader)
{
    const QStringView name = reader.qualifiedName();
    const QXmlStreamAttributes attrs = reader.attributes();
    if (name == QLatin1String("table")) {
        const QString tableName = attrs.value(QLatin1String("name")).toString();
        if (tableName.isEmpty())
            throw EQnStorageError(QStringLiteral("Не задано имя таблицы"));
        m_loader.m_tableName = tableName;
        m_inTable = true;
    } else if (name == QLatin1String("fields")) {
        if (m_inTable) {
            // One field list, before the records: another would rebuild the
            // table under the rows being read.
            if (m_inFields || m_fieldsRead || m_inData)
                throw EQnStorageError(QStringLiteral("Ошибка чтения XML в файле \"%1\", строка %2: второй список полей")
                                          .arg(m_loader.m_fileName, QString::number(reader.lineNumber())));
            m_inFields = true;
        }
    } else if (name == QLatin1String("field")) {
        if (m_inFields)
            addField(attrs);
    } else if (name == QLatin1String("data")) {
        if (m_inTable || m_loader.m_partMode) {
            m_inData = true;
            m_loader.m_recordCount = intOr(attrs.value(QLatin1String("record_count")), 0);
            m_loader.m_packetSize = intOr(attrs.value(QLatin1String("packet_size")), -1);
            m_loader.m_textFileName = attrs.value(QLatin1String("file_name")).toString();
            m_loader.m_textEscaped = attrs.hasAttribute(QLatin1String("line_breaks"));
            m_blobBase64 = attrs.value(QLatin1String("blob_encoding")) == QLatin1String("base64");
            if (m_loader.m_dataSet)
                m_loader.m_dataSet->setPacketRecords(m_loader.m_packetSize);
            checkAnnouncedRecords(reader);
        }
    } else if (name == QLatin1String("record")) {
        if (m_inData && m_loader.m_textFileName.isEmpty() && m_loader.m_loadRecords)
            addRecord(attrs);
    }
}

void TQnContentHandler::endElement(const QXmlStreamReader& reader)
{
    const QStringView name = reader.qualifiedName();
    if (name == QLatin1String("table")) {
        m_inTable = false;
    } else if (name == QLatin1String("fields")) {
        if (!m_inFields)
            return;
        m_inFields = false;
        m_fieldsRead = true;
        TMemTable* ds = m_loader.m_dataSet;
        if (ds && ds->fieldDefs().count() > 0)
            ds->createDataSet();
    } else if (name == QLatin1String("data")) {
        m_inData = false;
        m_rows.reset();   // the table and its clones learn of the new rows
    }
}

void TQnContentHandler::addField(const QXmlStreamAttributes& attrs)
{
    TMemTable* ds = m_loader.m_dataSet;
    if (!ds)
        return;
    TFieldDef def;
    def.name = attrs.value(QLatin1String("name")).toString();
    if (attrs.hasAttribute(QLatin1String("caption")))
        def.name = attrs.value(QLatin1String("caption")).toString();
    def.dataType = NameToFieldType(attrs.value(QLatin1String("type")).toString());
    def.size = intOr(attrs.value(QLatin1String("size")), 0);
    def.precision = intOr(attrs.value(QLatin1String("precision")), 0);
    def.hidden = attrs.value(QLatin1String("visible")) == QLatin1String("0");
    def.required = attrs.value(QLatin1String("required")) == QLatin1String("-1");
    def.link = attrs.value(QLatin1String("link")) == QLatin1String("-1");
    def.unnamed = attrs.value(QLatin1String("unnamed")) == QLatin1String("-1");
    def.fixed = attrs.value(QLatin1String("fixed")) == QLatin1String("-1");
    ds->fieldDefs().add(def);
}

// The records a file must hold by its data element (all that are still to
// come, or one packet of them) each take some bytes of it: a count its size
// cannot back makes the table damaged, before room is made for any record.
void TQnContentHandler::checkAnnouncedRecords(const QXmlStreamReader& reader)
{
    m_recordsDue = 0;
    if (!m_loader.m_loadRecords || !m_loader.m_textFileName.isEmpty() || !m_loader.m_dataSet)
        return;
    qint64 due = qint64(m_loader.m_recordCount) - m_loader.m_recordsLoaded;
    if (m_loader.m_packetSize > 0)
        due = std::min<qint64>(due, m_loader.m_packetSize);
    if (due <= 0)
        return;
    // "<record/>", the least a record can be.
    constexpr qint64 kLeastRecordBytes = 9;
    const qint64 left = std::max<qint64>(0, m_loader.m_fileSize - reader.characterOffset());
    if (due > left / kLeastRecordBytes) {
        uiLog(QStringLiteral("Файл %1: record_count=%2, а записей в нём может быть не больше %3")
                  .arg(m_loader.m_fileName, QString::number(m_loader.m_recordCount),
                       QString::number(left / kLeastRecordBytes)));
        throw EQnStorageError(
            QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(m_loader.m_fileName));
    }
    m_recordsDue = int(due);
}

void TQnContentHandler::prepareRecordFields()
{
    m_rows = std::make_unique<TQnCDSRowWriter>(*m_loader.m_dataSet);
    m_rows->reserve(m_recordsDue);
    m_attrNames.clear();
    for (int c = 0; c < m_rows->columnCount(); ++c) {
        m_rows->field(c)->setDisplayWidth(25);
        m_attrNames.push_back(xmlAttributeNameOfField(m_rows->field(c)->fieldName()));
    }
    m_progressMessage = QStringLiteral("Загрузка таблицы %1").arg(m_loader.m_tableName);
}

void TQnContentHandler::addRecord(const QXmlStreamAttributes& attrs)
{
    if (m_loader.m_onLoadCancel) {
        bool cancel = false;
        m_loader.m_onLoadCancel(cancel);
        if (cancel)
            throw EQnParseCancel(QStringLiteral("Загрузка таблицы %1 отменена").arg(m_loader.m_tableName));
    }
    TMemTable* ds = m_loader.m_dataSet;
    if (!ds)
        return;
    if (!ds->active())
        throw EQnStorageError(QStringLiteral("Набор данных %1 закрыт").arg(m_loader.m_tableName));
    if (!m_rows)
        prepareRecordFields();
    static const QString nullText = QStringLiteral("#NULL");
    m_rows->beginRow();
    try {
        const int n = m_rows->columnCount();
        for (int i = 0; i < n; ++i) {
            // Attributes come in field order: look there first.
            QStringView value;
            bool found = false;
            if (i < attrs.size() && attrs.at(i).qualifiedName() == m_attrNames[i]) {
                value = attrs.at(i).value();
                found = true;
            } else {
                for (const QXmlStreamAttribute& a : attrs) {
                    if (a.qualifiedName() == m_attrNames[i]) {
                        value = a.value();
                        found = true;
                        break;
                    }
                }
            }
            if (found && value == nullText)
                continue;
            if (m_blobBase64 && m_rows->isBinary(i))
                m_rows->setBytes(i, QByteArray::fromBase64(value.toLatin1()));
            else if (m_loader.m_textEscaped && m_rows->isText(i))
                m_rows->setText(i, unescapeTextLine(value));
            else
                m_rows->setText(i, value);
        }
    } catch (...) {
        m_rows->discardRow();
        throw;
    }
    ++m_loader.m_recordsLoaded;
    if (m_loader.m_onProgress && m_pace.due(m_loader.m_recordsLoaded, m_loader.m_recordCount))
        m_loader.m_onProgress(&m_loader, m_loader.m_recordsLoaded, m_loader.m_recordCount, m_progressMessage);
}

TQnXMLSAXLoader::TQnXMLSAXLoader(QObject* owner) : QObject(owner) {}

TQnXMLSAXLoader::~TQnXMLSAXLoader() = default;

void TQnXMLSAXLoader::Execute()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnStorageError(QStringLiteral("Не могу открыть файл \"%1\"").arg(m_fileName));
    m_fileSize = file.size();

    TQnContentHandler handler(*this);
    QXmlStreamReader reader;
    // The files are code page 1251 whatever they declare; decode here and hand
    // the reader text, a chunk at a time, so big tables stream.
    constexpr qint64 kChunk = 1 << 20;
    bool more = true;
    auto feed = [&] {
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
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
                feed();
                continue;
            }
            throw EQnStorageError(QStringLiteral("Ошибка чтения XML в файле \"%1\", строка %2: %3")
                                      .arg(m_fileName, QString::number(reader.lineNumber()),
                                           reader.errorString()));
        }
        if (token == QXmlStreamReader::StartElement)
            handler.startElement(reader);
        else if (token == QXmlStreamReader::EndElement)
            handler.endElement(reader);
        else if (token == QXmlStreamReader::EndDocument)
            break;
    }
}
