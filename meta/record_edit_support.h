#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class TQnMetaSource;

// Record helpers of the record edit dialog over a meta source's data sets.

// The largest integer of the field over the data set's rows, plus one (1
// for none): the next number where the database cannot be asked for it.
qint64 NextValueInRows(TDataSet* dataSet, const QString& fieldName);
// The same among rows whose date field falls in the current year.
qint64 NextNumberInYearInRows(TDataSet* dataSet, const QString& fieldName, const QString& dateField);
// The data-field names of the KEY fields that the data set has.
QStringList KeyFieldNames(const TQnMetaSource& source, TDataSet* dataSet);
// The current values of fields (null ones as invalid variants).
QVariantList CurrentValues(TDataSet* dataSet, const QStringList& fields);
// True when every value is null or empty text.
bool ValuesEmpty(const QVariantList& values);
// Filters the data set to the records with those values (fields compared by
// equality; a null value matches null).
void FilterByValues(TDataSet* dataSet, const QStringList& fields, const QVariantList& values);
// Moves to the first record with those values; false when none.
bool LocateValues(TDataSet* dataSet, const QStringList& fields, const QVariantList& values);
