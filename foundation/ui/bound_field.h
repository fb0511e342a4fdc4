#pragma once
#include <QString>

class TDataSource;
class TField;

// The field a data-aware control shows: nullptr without a source, a data set
// or a field name, or when the data set has no such field.
TField* boundField(const TDataSource* source, const QString& fieldName);

// A data-aware control is read-only by its own flag, without a field, by a
// read-only field, or while the field's data set is closed.
bool boundFieldReadOnly(bool controlReadOnly, const TField* field);
