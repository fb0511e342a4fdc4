#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TDataSet;
class TField;
class TSqlDatabase;
class TQnMetaSource;

// How a grid's data set takes an order.
enum class TGridSortKind {
    None,     // no sorting offered
    Table,    // a database table: client order by the index field names
    Query,    // a SQL query: its ORDER BY clause is rewritten
    Client    // a memory table: a named index on the field
};
TGridSortKind GridSortKind(const TDataSet* dataSet);

// Columns of the table that are the single column of an index (SQLite's
// PRAGMA index_list / index_info, PostgreSQL's pg_index), in index order.
QStringList SingleFieldIndexColumns(TSqlDatabase& db, const QString& table);

// The sort items of the grid's columns, each followed by ";": a table whose
// database sorts by indexes only (indexedTable) offers the fields that are the
// single field of an index; any other table, a query or a memory table every
// data field (not calculated, not lookup). Empty for a closed data set.
QString GridSortCaptions(TDataSet* dataSet, const std::vector<TField*>& columns, bool indexedTable);

// Orders by the 0-based field number n (a query: ORDER BY n + 1) or, for
// tables, by indexFieldName; the data set's active state is kept.
void ApplyGridSort(TDataSet* dataSet, int n, const QString& indexFieldName);
// Whether the data set still has the order a sort gave it: a table or memory
// table its index field names, a query its ORDER BY by number (n + 1) or name.
// A data set opened anew (its query text or index made again) has lost it.
bool GridSortHolds(const TDataSet* dataSet, int n, const QString& indexFieldName);
// Orders by a field name (a query: ORDER BY name; an empty name removes the
// clause). A query closed by the new text stays closed.
void ApplyGridSortByName(TDataSet* dataSet, const QString& name);

// Puts the search condition between the query's LIKE markers (the search text
// is quoted, apostrophes doubled). False, changing nothing, for a data set
// that is not a query.
bool AddGridFindFilter(TDataSet* dataSet, const QString& expression, const QString& value, int condition,
                       int caseMode);

// The KEY fields of a meta source joined by ";" (its GetKeyFieldNames).
QString MetaKeyFieldNames(const TQnMetaSource& source);
