#pragma once
#include <QString>
#include "foundation/qn_types.h"
#include "platform/dataset/field_type.h"

class TDataSet;
class TField;

// How a field of the filter dialog's one-record table filters.
enum TFilterFieldTag : int {
    kFilterData = 100,          // a data field of the edited data set
    kFilterCalculated = 200,
    kFilterLookup = 300,
    kFilterNotFilterable = 400, // MEMO switch, blobs, BCD and the like
    kFilterExpression = 500,    // a query column that is no simple name
};

inline const QString kUserFilterBegin = QStringLiteral("/* INSERT USERFILTER BEGIN */");
inline const QString kUserFilterEnd = QStringLiteral("/* INSERT USERFILTER END */");

// The tag of a filter field: by the kind of the edited field (data,
// calculated or lookup; none: data), then MEMO, then a query column that is
// an expression, then a type that cannot be compared.
struct TFilterTagInput
{
    bool calculated = false;
    bool lookup = false;
    bool memoSwitch = false;
    bool complexExpression = false;
    TFieldType type = TFieldType::ftString;
};
int FilterFieldTag(const TFilterTagInput& input);
// True when a select expression is not a simple name (holds "(", ")", a
// blank or ","; outer blanks do not count).
bool IsComplexSelectExpression(const QString& expression);

// The conditions of the record's filled fields joined by " AND ", in field
// order. Tables: name=value, skipping tags 200, 300, 400. Queries: the
// column's select expression in sqlText=value, skipping tags 400, 500,
// dates as 'yyyy-MM-dd' and decimal commas as points. Apostrophes in values
// are doubled; strings and dates are quoted.
QString BuildFilterText(const TDataSet& record, TDataType type, const QString& sqlText);
// One value as written in a filter text.
QString FilterValueText(const TField& field, bool forQuery);

// The query text with the conditions between the user-filter markers
// ("AND " + conditions + " ", or nothing). Without markers they are put in
// before GROUP BY, else ORDER BY, else at the end.
QString ApplyUserFilterToSQL(const QString& sql, const QString& conditions);
// The query text with the markers emptied; false (text unchanged) without them.
bool RemoveUserFilterFromSQL(QString& sql);
// A query text made anew (to) with the user filter of the text it replaces
// (from): what stands between from's markers goes between to's, which are
// put in as ApplyUserFilterToSQL does when missing. To is returned as it is
// when from has no markers.
QString CarryUserFilterSQL(const QString& from, const QString& to);
