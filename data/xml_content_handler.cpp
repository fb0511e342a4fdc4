/*
 * Receives element starts and ends from a reader and builds the loader's data set from them. A
 * table element names the table, and field elements inside its one fields list add field
 * definitions; the data set is created when that list closes. A data element then sets the record
 * counts, the encodings and the packet size before its record elements become rows. Rows are
 * written through a TQnCDSRowWriter that is made at the first record of each data element and
 * dropped at its end. A reader may pass a record to startElement, or drive beginRecord, one
 * recordValue per column and endRecord itself, discarding the row on failure.
 */
#include "data/xml_content_handler.h"

#include "data/xml_sax_loader.h"
#include "platform/ui/ui_service.h"

#include <algorithm>

namespace {

// Parses the trimmed text as an int, and gives fallback when the text is empty or not a number: "
// 12 " gives 12, while "" or "12a" gives fallback.
int intOr(QStringView text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Raised in a quiet run where a loud one would log and raise.
struct TQnQuietDamage
{
};

} // namespace

TQnContentHandler::TQnContentHandler(TQnXMLSAXLoader& loader, bool quiet) : m_loader(loader), m_quiet(quiet) {}

void TQnContentHandler::startElement(QStringView name, const QXmlStreamAttributes& attrs, qint64 line,
                                     qint64 offsetAfter)
{
    if (name == QLatin1String("table")) {
        // A table element without a name attribute stops the load with an error.
        const QString tableName = attrs.value(QLatin1String("name")).toString();
        if (tableName.isEmpty())
            throw EQnStorageError(QStringLiteral("Не задано имя таблицы"));
        m_loader.m_tableName = tableName;
        m_inTable = true;
    } else if (name == QLatin1String("fields")) {
        // Fields and field elements count only inside a table; anywhere else they are ignored.
        if (m_inTable) {
            // One field list, before the records: another would rebuild the
            // table under the rows being read.
            if (m_inFields || m_fieldsRead || m_inData)
                throw EQnStorageError(QStringLiteral("Ошибка чтения XML в файле \"%1\", строка %2: второй список полей")
                                          .arg(m_loader.m_fileName, QString::number(line)));
            m_inFields = true;
        }
    } else if (name == QLatin1String("field")) {
        if (m_inFields)
            addField(attrs);
    } else if (name == QLatin1String("data")) {
        // In part mode a data element is taken even outside a table element.
        if (m_inTable || m_loader.m_partMode) {
            m_inData = true;
            // When a count is absent or unreadable, record_count becomes 0 and packet_size -1, and
            // that packet size goes to the data set as it is.
            m_loader.m_recordCount = intOr(attrs.value(QLatin1String("record_count")), 0);
            m_loader.m_packetSize = intOr(attrs.value(QLatin1String("packet_size")), -1);
            m_loader.m_textFileName = attrs.value(QLatin1String("file_name")).toString();
            // Only the presence of line_breaks matters, not its value; it makes recordValue
            // unescape text columns.
            m_loader.m_textEscaped = attrs.hasAttribute(QLatin1String("line_breaks"));
            m_blobBase64 = attrs.value(QLatin1String("blob_encoding")) == QLatin1String("base64");
            if (m_loader.m_dataSet)
                m_loader.m_dataSet->setPacketRecords(m_loader.m_packetSize);
            // This must come after the counts above are set, because it reads them to decide how
            // many records to reserve.
            checkAnnouncedRecords(offsetAfter);
        }
    } else if (name == QLatin1String("record")) {
        if (takesRecords())
            addRecord(attrs);
    }
}

void TQnContentHandler::endElement(QStringView name)
{
    if (name == QLatin1String("table")) {
        m_inTable = false;
    } else if (name == QLatin1String("fields")) {
        if (!m_inFields)
            return;
        m_inFields = false;
        m_fieldsRead = true;
        TMemTable* ds = m_loader.m_dataSet;
        // The data set is created only when at least one field definition was added; an empty list
        // leaves it as it is.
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
    // When a caption attribute is present, its value replaces the name as the field's name.
    if (attrs.hasAttribute(QLatin1String("caption")))
        def.name = attrs.value(QLatin1String("caption")).toString();
    def.dataType = NameToFieldType(attrs.value(QLatin1String("type")).toString());
    def.size = intOr(attrs.value(QLatin1String("size")), 0);
    def.precision = intOr(attrs.value(QLatin1String("precision")), 0);
    // A field is hidden only when visible is exactly "0"; each flag below is set only by the exact
    // text "-1".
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
void TQnContentHandler::checkAnnouncedRecords(qint64 offsetAfter)
{
    m_recordsDue = 0;
    // There is no check and no reservation when records are not loaded, when they come from a
    // separate text file, or when there is no data set.
    if (!m_loader.m_loadRecords || !m_loader.m_textFileName.isEmpty() || !m_loader.m_dataSet)
        return;
    // With record_count 100, 40 records already loaded and packet_size 30, due is min(60, 30) =
    // 30. If 200 bytes are left past the tag, at most 200 / 9 = 22 records fit, so the file is
    // reported as damaged.
    qint64 due = qint64(m_loader.m_recordCount) - m_loader.m_recordsLoaded;
    if (m_loader.m_packetSize > 0)
        due = std::min<qint64>(due, m_loader.m_packetSize);
    if (due <= 0)
        return;
    // "<record/>", the least a record can be.
    constexpr qint64 kLeastRecordBytes = 9;
    const qint64 left = std::max<qint64>(0, m_loader.m_fileSize - offsetAfter);
    if (due > left / kLeastRecordBytes) {
        // A quiet run throws TQnQuietDamage without logging; a loud run logs the counts and raises
        // EQnStorageError.
        if (m_quiet)
            throw TQnQuietDamage();
        uiLog(QStringLiteral("Файл %1: record_count=%2, а записей в нём может быть не больше %3")
                  .arg(m_loader.m_fileName, QString::number(m_loader.m_recordCount),
                       QString::number(left / kLeastRecordBytes)));
        throw EQnStorageError(
            QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(m_loader.m_fileName));
    }
    // The checked count becomes the reservation made in prepareRecordFields.
    m_recordsDue = int(due);
}

bool TQnContentHandler::takesRecords() const
{
    // Records are taken only inside a data element whose records live in this file, and only while
    // records are being loaded.
    return m_inData && m_loader.m_textFileName.isEmpty() && m_loader.m_loadRecords;
}

void TQnContentHandler::prepareRecordFields()
{
    // The writer is made once per data element, at its first record, which comes after the fields
    // list has created the data set.
    m_rows = std::make_unique<TQnCDSRowWriter>(*m_loader.m_dataSet);
    m_rows->reserve(m_recordsDue);
    m_attrNames.clear();
    m_absentGivesValue.clear();
    for (int c = 0; c < m_rows->columnCount(); ++c) {
        m_rows->field(c)->setDisplayWidth(25);
        m_attrNames.push_back(xmlAttributeNameOfField(m_rows->field(c)->fieldName()));
        // A column whose empty value is not null needs a value even when its attribute is absent.
        m_absentGivesValue.push_back(!m_rows->emptyIsNull(c));
    }
    m_progressMessage = QStringLiteral("Загрузка таблицы %1").arg(m_loader.m_tableName);
}

bool TQnContentHandler::beginRecord()
{
    // The cancel callback is asked before every record, so a cancel always stops at a record
    // boundary.
    if (m_loader.m_onLoadCancel) {
        bool cancel = false;
        m_loader.m_onLoadCancel(cancel);
        if (cancel)
            throw EQnParseCancel(QStringLiteral("Загрузка таблицы %1 отменена").arg(m_loader.m_tableName));
    }
    TMemTable* ds = m_loader.m_dataSet;
    if (!ds)
        return false;
    if (!ds->active())
        throw EQnStorageError(QStringLiteral("Набор данных %1 закрыт").arg(m_loader.m_tableName));
    if (!m_rows)
        prepareRecordFields();
    m_rows->beginRow();
    return true;
}

void TQnContentHandler::recordValue(int column, QStringView value)
{
    // The text "#NULL" sets nothing, so the column keeps whatever the new row holds.
    static const QString nullText = QStringLiteral("#NULL");
    if (value == nullText)
        return;
    // Binary columns decode base64 only when the data element declared that encoding, and text
    // columns are unescaped only when line_breaks was present; every other value is set as text.
    if (m_blobBase64 && m_rows->isBinary(column))
        m_rows->setBytes(column, QByteArray::fromBase64(value.toLatin1()));
    else if (m_loader.m_textEscaped && m_rows->isText(column))
        m_rows->setText(column, unescapeTextLine(value));
    else
        m_rows->setText(column, value);
}

void TQnContentHandler::endRecord()
{
    ++m_loader.m_recordsLoaded;
    // Progress is reported only when the pace says it is due, not for every record.
    if (m_loader.m_onProgress && m_pace.due(m_loader.m_recordsLoaded, m_loader.m_recordCount))
        m_loader.m_onProgress(&m_loader, m_loader.m_recordsLoaded, m_loader.m_recordCount, m_progressMessage);
}

void TQnContentHandler::discardRecord()
{
    if (m_rows)
        m_rows->discardRow();
}

void TQnContentHandler::addRecord(const QXmlStreamAttributes& attrs)
{
    if (!beginRecord())
        return;
    try {
        const int n = m_rows->columnCount();
        for (int i = 0; i < n; ++i) {
            // Attributes come in field order: look there first.
            QStringView value;
            // Trying the attribute at the column's own index first costs one comparison per column
            // when a file is written in field order. Otherwise every attribute is scanned, and an
            // absent one leaves an empty view.
            if (i < attrs.size() && attrs.at(i).qualifiedName() == m_attrNames[i]) {
                value = attrs.at(i).value();
            } else {
                for (const QXmlStreamAttribute& a : attrs) {
                    if (a.qualifiedName() == m_attrNames[i]) {
                        value = a.value();
                        break;
                    }
                }
            }
            recordValue(i, value);
        }
    } catch (...) {
        discardRecord();
        throw;
    }
    endRecord();
}
