#include "data/cds_row_io.h"

#include <algorithm>
#include <climits>

namespace {

bool isTextColumn(TFieldType t)
{
    return isStringType(t) || isMemoType(t);
}

bool isBinaryColumn(TFieldType t)
{
    return isBlobType(t) && !isMemoType(t);
}

} // namespace

TQnCDSRowWriter::TQnCDSRowWriter(TMemTable& table)
    : m_table(table), m_store(table.store())
{
    if (!m_store)
        throw EDataSetError(QStringLiteral("Набор данных закрыт"));
    m_table.checkBrowseMode();
    for (TField* f : table.fields()) {
        if (f->fieldKind() != TFieldKind::fkData || f->fieldNo() <= 0)
            continue;
        const TFieldType t = f->dataType();
        m_columns.push_back({f, f->fieldNo() - 1, t, isTextColumn(t), isBinaryColumn(t)});
    }
}

TQnCDSRowWriter::~TQnCDSRowWriter()
{
    finish();
}

void TQnCDSRowWriter::reserve(int rows)
{
    // The count comes from a file: never trust it with more than a sane amount.
    constexpr int kMaxReserve = 1 << 24;
    if (rows > 0)
        m_store->reserve(std::min(rows, kMaxReserve));
}

void TQnCDSRowWriter::beginRow()
{
    m_row = m_store->appendRow();
    m_pending = true;
}

void TQnCDSRowWriter::setText(int column, QStringView text)
{
    const Column& c = m_columns[column];
    if (c.text) {
        m_store->setString(m_row, c.store, text);
        return;
    }
    if (c.type == TFieldType::ftInteger || c.type == TFieldType::ftLargeint || c.type == TFieldType::ftAutoInc) {
        // The common case without the general conversion's detours.
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (ok && (c.type == TFieldType::ftLargeint || (v >= INT_MIN && v <= INT_MAX))) {
            m_store->setInt(m_row, c.store, v);
            return;
        }
    }
    const QVariant canonical = toCanonical(QVariant(text.toString()), c.type, c.field->size(), c.field->fieldName());
    if (canonical.isValid())
        m_store->setCanonical(m_row, c.store, canonical);
}

void TQnCDSRowWriter::setBytes(int column, const QByteArray& bytes)
{
    m_store->setBytes(m_row, m_columns[column].store, bytes);
}

void TQnCDSRowWriter::discardRow()
{
    if (m_row != kNoRow)
        m_store->deleteRow(m_row);
    m_row = kNoRow;
}

void TQnCDSRowWriter::finish()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_store->notifyChanged(nullptr);
}

TQnCDSRowReader::TQnCDSRowReader(TMemTable& table)
    : m_table(table), m_store(table.store())
{
    if (!m_store)
        return;
    for (TField* f : table.fields()) {
        if (f->fieldKind() != TFieldKind::fkData || f->fieldNo() <= 0)
            continue;
        const TFieldType t = f->dataType();
        m_columns.push_back({f, f->fieldNo() - 1, t, isTextColumn(t), isBinaryColumn(t)});
    }
    m_rows = table.recordCount();
}

void TQnCDSRowReader::seek(int viewRow)
{
    m_row = m_table.rowAt(viewRow);
}

bool TQnCDSRowReader::isNull(int column) const
{
    return m_store->isNull(m_row, m_columns[column].store);
}

QString TQnCDSRowReader::text(int column) const
{
    const Column& c = m_columns[column];
    if (m_store->isNull(m_row, c.store))
        return {};
    if (c.text)
        return m_store->stringValue(m_row, c.store).toString();
    return canonicalToText(m_store->canonicalValue(m_row, c.store), c.type);
}

QByteArray TQnCDSRowReader::bytes(int column) const
{
    return m_store->bytesValue(m_row, m_columns[column].store);
}
