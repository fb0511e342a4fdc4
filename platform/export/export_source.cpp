/*
 * Builds the column list once, at construction, from the data set's fields, and reads each cell on
 * demand by row index through the data set's view rather than its cursor. value turns a field's
 * variant into a TExportValue whose kind follows the field type, keeping the user-visible display
 * text alongside the typed number.
 */
#include "platform/export/export_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

TExportSource::TExportSource(TDataSet* dataSet, const QStringList& fieldNames) : m_dataSet(dataSet)
{
    // With no names given, every visible field is taken in the data set's order; otherwise the
    // named fields are taken in the caller's order, repeats included.
    if (fieldNames.isEmpty()) {
        for (TField* f : dataSet->fields())
            if (f->visible())
                m_fields.push_back(f);
    } else {
        for (const QString& name : fieldNames)
            m_fields.push_back(dataSet->fieldByName(name));
    }
    // Column metadata is copied here once; columns() does not read the fields again.
    for (TField* f : m_fields)
        m_columns.push_back({f->fieldName(), f->displayLabel(), f->dataType(), f->size(), f->displayWidth(),
                             f->displayFormat()});
}

int TExportSource::rowCount() const
{
    // An inactive data set counts as having no rows, so an export then writes only what its begin
    // and end produce.
    return m_dataSet->active() ? m_dataSet->recordCount() : 0;
}

TExportValue TExportSource::value(int row, int column) const
{
    using Kind = TExportValue::Kind;
    const TField* f = m_fields.at(size_t(column));
    const QVariant v = m_dataSet->valueAt(row, f);
    TExportValue out;
    // Invalid and null variants both give Kind::Null with empty text, and the display text is
    // never read for them.
    if (!v.isValid() || v.isNull())
        return out;
    out.text = m_dataSet->displayTextAt(row, f);
    const TFieldType t = f->dataType();
    if (t == TFieldType::ftBoolean) {
        out.kind = Kind::Boolean;
        out.integer = v.toBool() ? 1 : 0;
    } else if (isIntegerType(t)) {
        out.kind = Kind::Integer;
        out.integer = v.toLongLong();
    } else if (isFloatType(t)) {
        out.kind = Kind::Float;
        out.number = v.toDouble();
    } else if (t == TFieldType::ftDate) {
        out.kind = Kind::Date;
        out.number = dateToDateTime(v.toDate());
    } else if (t == TFieldType::ftTime) {
        out.kind = Kind::Time;
        out.number = timeToDateTime(v.toTime());
    } else if (isDateTimeType(t)) {
        out.kind = Kind::DateTime;
        out.number = qtToDateTime(v.toDateTime());
    } else {
        out.kind = Kind::Text;
        // Blob fields show "(BLOB)", string and memo fields take the raw value instead of the
        // display text, and any other type keeps the display text read above.
        if (!isStringType(t) && !isMemoType(t) && isBlobType(t))
            out.text = QStringLiteral("(BLOB)");
        else if (isStringType(t) || isMemoType(t))
            out.text = v.toString();
    }
    return out;
}
