/*
 * Sorts and filters a grid's data set in the way its kind allows. A table is sorted by its index
 * field names, a query by rewriting the ORDER BY or filter text of its SQL, and a client table by
 * an index on one field. GridSortKind picks the kind, GridSortCaptions lists the columns that can
 * be offered for sorting, and GridSortHolds tells whether a given column's sort is already in
 * force.
 */
#include "visualizers/grid_sort.h"
#include "foundation/sql_text_utils.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/db_error.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include <QSqlError>
#include <QSqlQuery>

// The classes are checked in this order and the first match wins; any other data set cannot be
// sorted.
TGridSortKind GridSortKind(const TDataSet* dataSet)
{
    if (qobject_cast<const TSqlTable*>(dataSet))
        return TGridSortKind::Table;
    if (qobject_cast<const TSqlQuery*>(dataSet))
        return TGridSortKind::Query;
    if (qobject_cast<const TMemTable*>(dataSet))
        return TGridSortKind::Client;
    return TGridSortKind::None;
}

namespace {
// Runs a prepared statement with positional bindings and returns the first column of each row as
// text; a failed execution gives an empty list.
QStringList runColumnQuery(TSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db.qtDatabase());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    QStringList out;
    if (!q.exec())
        return out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

// Names the columns that have an index of their own, each once; database kinds other than SQLite
// and PostgreSQL give an empty list.
QStringList SingleFieldIndexColumns(TSqlDatabase& db, const QString& table)
{
    QStringList out;
    switch (db.kind()) {
    case TDbKind::SQLite: {
        const QStringList indexes = runColumnQuery(
            db, QStringLiteral("SELECT name FROM pragma_index_list(?) ORDER BY seq DESC"), {table});
        // Indexes over several columns are skipped, so a column counts only when a single-column
        // index covers it.
        for (const QString& index : indexes) {
            const QStringList cols =
                runColumnQuery(db, QStringLiteral("SELECT name FROM pragma_index_info(?)"), {index});
            if (cols.size() == 1 && !out.contains(cols.first()))
                out << cols.first();
        }
        break;
    }
    case TDbKind::PostgreSQL: {
        static const QString sql = QStringLiteral(
            "SELECT a.attname FROM pg_catalog.pg_index i "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
            "WHERE i.indrelid = to_regclass(?) AND i.indnatts = 1 ORDER BY i.indexrelid");
        // to_regclass reads its text as an SQL name, so the quoted identifier is tried first and
        // the bare name only when that finds no indexes.
        out = runColumnQuery(db, sql, {db.quoteIdentifier(table)});
        if (out.isEmpty())
            out = runColumnQuery(db, sql, {table});
        out.removeDuplicates();
        break;
    }
    default:
        break;
    }
    return out;
}

// Returns the display names of the sortable columns, each followed by ';', e.g. "Код;Имя;". Only
// data fields count, and with indexedTable set a table offers only columns that have a
// single-column index. An inactive or unsortable data set gives an empty string.
QString GridSortCaptions(TDataSet* dataSet, const std::vector<TField*>& columns, bool indexedTable)
{
    QString out;
    if (!dataSet || !dataSet->active())
        return out;
    const TGridSortKind kind = GridSortKind(dataSet);
    if (kind == TGridSortKind::None)
        return out;
    const bool indexedOnly = indexedTable && kind == TGridSortKind::Table;
    QStringList indexed;
    if (indexedOnly) {
        auto* table = static_cast<TSqlTable*>(dataSet);
        indexed = SingleFieldIndexColumns(table->openedDatabase(), table->tableName());
    }
    for (TField* f : columns) {
        if (!f || f->fieldKind() != TFieldKind::fkData)
            continue;
        if (indexedOnly && !indexed.contains(f->fieldName()))
            continue;
        out += f->displayName() + QLatin1Char(';');
    }
    return out;
}

namespace {
void setQuerySql(TSqlQuery* query, const QString& sql, bool reopen)
{
    // Equal SQL is left alone, so the query is not reset. Every caller here passes reopen as
    // false, leaving it to the caller when to open.
    if (sql == query->sql())
        return;
    query->setSql(sql);
    if (reopen)
        query->open();
}

void applyClientIndex(TDataSet* dataSet, const QString& name)
{
    // An empty or unknown name changes nothing; an index named after the field is created once and
    // then reused.
    if (!name.isEmpty() && dataSet->findField(name)) {
        if (dataSet->indexDefs().indexOf(name) < 0)
            dataSet->addIndex(name, name);
        dataSet->setIndexFieldNames(name);
    }
}
} // namespace

void ApplyGridSort(TDataSet* dataSet, int n, const QString& indexFieldName)
{
    if (!dataSet)
        return;
    // Whatever the sort change does to the active state, the data set ends active only if it was
    // active before.
    const bool wasActive = dataSet->active();
    switch (GridSortKind(dataSet)) {
    case TGridSortKind::Table:
        if (dataSet->findField(indexFieldName))
            dataSet->setIndexFieldNames(indexFieldName);
        break;
    case TGridSortKind::Query: {
        auto* q = static_cast<TSqlQuery*>(dataSet);
        setQuerySql(q, ReplaceOrderByColumn(q->sql(), n), false);
        break;
    }
    case TGridSortKind::Client:
        applyClientIndex(dataSet, indexFieldName);
        break;
    case TGridSortKind::None:
        break;
    }
    dataSet->setActive(wasActive);
}

bool GridSortHolds(const TDataSet* dataSet, int n, const QString& indexFieldName)
{
    if (!dataSet || indexFieldName.isEmpty())
        return false;
    switch (GridSortKind(dataSet)) {
    case TGridSortKind::Table:
    case TGridSortKind::Client:
        return dataSet->indexFieldNames().compare(indexFieldName, Qt::CaseInsensitive) == 0;
    case TGridSortKind::Query: {
        const QString sql = static_cast<const TSqlQuery*>(dataSet)->sql();
        // The text after the part CutOrderBy keeps is the ORDER BY clause. The sort holds for
        // either the field name or the 1-based column number: for n = 2 both "ORDER BY NAME" and
        // "ORDER BY 3" count, in any letter case or spacing.
        const QString clause = sql.mid(CutOrderBy(sql).size()).simplified();
        const QString orderBy = QStringLiteral("ORDER BY ");
        return clause.compare(orderBy + indexFieldName, Qt::CaseInsensitive) == 0 ||
               (n >= 0 && clause.compare(orderBy + QString::number(n + 1), Qt::CaseInsensitive) == 0);
    }
    case TGridSortKind::None:
        break;
    }
    return false;
}

void ApplyGridSortByName(TDataSet* dataSet, const QString& name)
{
    if (!dataSet)
        return;
    switch (GridSortKind(dataSet)) {
    case TGridSortKind::Table:
        // An empty name clears the table's index field names, and an unknown name is ignored.
        // Unlike ApplyGridSort, this does not restore the active state.
        if (name.isEmpty() || dataSet->findField(name))
            dataSet->setIndexFieldNames(name);
        break;
    case TGridSortKind::Query: {
        auto* q = static_cast<TSqlQuery*>(dataSet);
        setQuerySql(q, ReplaceOrderByField(q->sql(), name), false);
        break;
    }
    case TGridSortKind::Client:
        applyClientIndex(dataSet, name);
        break;
    case TGridSortKind::None:
        break;
    }
}

bool AddGridFindFilter(TDataSet* dataSet, const QString& expression, const QString& value, int condition,
                       int caseMode)
{
    // Only queries can take a filter; any other data set reports false and is left unchanged.
    auto* q = qobject_cast<TSqlQuery*>(dataSet);
    if (!q)
        return false;
    setQuerySql(q, AddLikeFilter(q->sql(), expression, value, condition, caseMode), false);
    return true;
}

QString MetaKeyFieldNames(const TQnMetaSource& source)
{
    return source.GetKeyFieldNames();
}
