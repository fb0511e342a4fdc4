#pragma once
#include <QList>
#include <QStringList>
#include "platform/dataset/field_def.h"

class TMemTable;

// One field of a virtual table as the structure editor holds it: the texts
// as typed, plus the position the field had in the structure the row was
// loaded from (-1 for a row added since), which carries its values over.
struct TQnFieldRow
{
    int sourceIndex = -1;
    QString name;
    QString type;        // a type name of FieldTypeToText; others mean UNKNOWN
    QString size;        // empty: no size
    QString precision;   // empty: no precision
    bool required = false;
    bool operator==(const TQnFieldRow&) const = default;
};

// "UNKNOWN", "STRING", ... "FMTBCD" by the type's number.
QString FieldTypeToText(TFieldType type);
// Nothing for nullptr; otherwise the list is cleared and gets the 38 names in order.
void GetFieldTypeNames(QStringList* strings);
// The type whose name equals the text in upper case; UNKNOWN when none does.
TFieldType TextToFieldType(const QString& text);
// False for the types whose size is fixed (numbers, dates, GUID): a size typed
// for them is ignored.
bool FieldTypeTakesSize(TFieldType type);

// One row per field definition, in order, sourceIndex its position.
QList<TQnFieldRow> FieldRowsOf(const TFieldDefs& defs);
// The definitions the rows describe. Raises ECDSError for a row without a
// name, a type that names none and a name used twice (ignoring letter case).
TFieldDefs FieldDefsOfRows(const QList<TQnFieldRow>& rows);

// Gives the table the structure of rows and carries its records over: each
// row takes the value of the former field at its sourceIndex when both have
// the same type or the new field is a STRING field (as text); other values
// are dropped. All records count, also those a filter hides. The new table is
// built aside and copied in only when every record went over, so a failure
// (a bad row, a required field left empty) raises and leaves the table, its
// structure and its records as they were. With no rows the table is closed
// and left without fields. The table's display is suspended meanwhile.
void ApplyStructure(TMemTable& table, const QList<TQnFieldRow>& rows);
