/*
 * Gives the record edit dialog row-level helpers over a TDataSet. They compute the next running
 * number by scanning the loaded rows, read the current key values, and find or filter records by
 * those values. KeyFieldNames and CurrentValues build the field list and value list that
 * FilterByValues and LocateValues take, the two matched by position. An invalid variant stands for
 * null throughout.
 */
#include "meta/record_edit_support.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/date_time.h"

namespace {
qint64 largest(TDataSet* ds, const QString& fieldName, const std::function<bool(int row)>& take)
{
    TField* f = ds ? ds->findField(fieldName) : nullptr;
    if (!f || !ds->active())
        return 0;
    qint64 best = 0;
    const int count = ds->recordCount();
    for (int row = 0; row < count; ++row) {
        if (!take(row))
            continue;
        const QVariant v = ds->valueAt(row, f);
        if (v.isValid())
            best = std::max(best, qint64(v.toDouble()));
    }
    return best;
}
} // namespace

qint64 NextValueInRows(TDataSet* dataSet, const QString& fieldName)
{
    return largest(dataSet, fieldName, [](int) { return true; }) + 1;
}

qint64 NextNumberInYearInRows(TDataSet* dataSet, const QString& fieldName, const QString& dateField)
{
    TField* date = dataSet ? dataSet->findField(dateField) : nullptr;
    const int year = QDate::currentDate().year();
    // Without the date field every row counts, so the result equals NextValueInRows; rows whose
    // date is null are skipped.
    return largest(dataSet, fieldName, [&](int row) {
        if (!date)
            return true;
        const QVariant v = dataSet->valueAt(row, date);
        return v.isValid() && dateTimeToDate(v.toDouble()).year() == year;
    }) + 1;
}

QStringList KeyFieldNames(const TQnMetaSource& source, TDataSet* dataSet)
{
    QStringList out;
    for (const auto& f : source.Fields())
        if (f->HasSwitch(QStringLiteral("KEY")) && dataSet && dataSet->findField(f->GetDataFieldName()))
            out << f->GetDataFieldName();
    return out;
}

QVariantList CurrentValues(TDataSet* dataSet, const QStringList& fields)
{
    QVariantList out;
    for (const QString& name : fields) {
        TField* f = dataSet ? dataSet->findField(name) : nullptr;
        // Null fields and names the set lacks both become invalid variants.
        out << (f && !f->isNull() ? f->value() : QVariant());
    }
    return out;
}

bool ValuesEmpty(const QVariantList& values)
{
    for (const QVariant& v : values)
        if (v.isValid() && !v.toString().isEmpty())
            return false;
    return true;
}

void FilterByValues(TDataSet* dataSet, const QStringList& fields, const QVariantList& values)
{
    QStringList parts;
    for (int i = 0; i < fields.size(); ++i) {
        // Precondition: dataSet is not null and holds every name in fields.
        TField* f = dataSet->fieldByName(fields[i]);
        const QVariant v = values.value(i);
        if (!v.isValid()) {
            parts << f->fieldName() + QStringLiteral(" IS NULL");
            continue;
        }
        QString literal;
        // Numbers go in bare with a decimal comma turned into a point; other values are quoted
        // with inner quotes doubled, so O'Neil becomes 'O''Neil'.
        if (isNumericType(f->dataType()))
            literal = v.toString().replace(QLatin1Char(','), QLatin1Char('.'));
        else
            literal = QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''"))
                    + QLatin1Char('\'');
        parts << f->fieldName() + QLatin1Char('=') + literal;
    }
    dataSet->setFilter(parts.join(QStringLiteral(" AND ")));
    // With no fields the filter is empty and filtering is switched off.
    dataSet->setFiltered(!parts.isEmpty());
}

bool LocateValues(TDataSet* dataSet, const QStringList& fields, const QVariantList& values)
{
    if (!dataSet || fields.isEmpty())
        return false;
    // One field passes its value alone; several pass the whole list as the key, with the names
    // joined by ";".
    const QVariant key = fields.size() == 1 ? values.value(0) : QVariant(values);
    return dataSet->locate(fields.join(QLatin1Char(';')), key);
}
