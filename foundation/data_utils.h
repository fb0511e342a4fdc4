#pragma once
#include <QString>
#include "platform/dataset/field_type.h"   // FieldTypeToName, NameToFieldType

class TDataSet;
class TField;
class TMemTable;

// Data-set routines of the library.

// Whether some field's name equals fieldName, both trimmed and upper-cased.
bool FieldExists(const TDataSet* dataSet, const QString& fieldName);
// The first field whose display name equals displayName exactly; nullptr when none.
TField* FieldByDisplayName(const TDataSet* dataSet, const QString& displayName);
// A numeric field gets the display format ",#0" (and "." with decimals
// zeros); another field is left alone; a missing field raises.
void SetNumericDisplayFormat(TDataSet* dataSet, const QString& fieldName, int decimals);

// Target (closed first) takes Source's field definitions (name, type, size,
// precision, required, in order) when both are given; then, with a target,
// its empty rows are created from its definitions and it opens.
void CopyFieldDefs(const TDataSet* source, TMemTable* target);
// CopyFieldDefs, then at most maxCount records (-1: all) of Source from its
// first one, each into a new Target record: every Target field takes the
// typed value of the Source field of its name (so blobs, all float digits and
// fractions of a second survive). Controls of both are disabled meanwhile.
void CopyRecords(TDataSet* source, TMemTable* target, int maxCount);
// Whether the current record stays visible under the data set's own filter
// text and Filtered flag (tested on a one-record copy of it).
bool RecordPassesFilter(TDataSet* dataSet);
