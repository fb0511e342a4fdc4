/*
 * Decides whether a meta source's data sets read tables that recorded statements wrote, and
 * rereads those data sets. Each data set is mapped to its database and a key from TSqlWrites, then
 * to the tables it reads, which are tested against the writes. A table name that is not a base
 * table counts as read. Base-table names are cached per database object on first use.
 */
#include "viewer/written_sources.h"

#include "meta/meta_source.h"
#include "meta/meta_table.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"
#include "platform/db/sql_write_watch.h"

#include <QSqlDatabase>

namespace {

// The database a data set reads: its own, or the one its session names.
TSqlDatabase* databaseOf(const TSqlDataSet& ds)
{
    return ds.database() ? ds.database() : ds.session()->findDatabase(ds.databaseName());
}

} // namespace

bool TQnWrittenSources::Reads(const TQnMetaSource* source)
{
    if (!source)
        return false;
    // The browsing set, the edit set and every table's set are all checked; null entries are
    // skipped below.
    QList<TDataSet*> dataSets{source->dataSet(), source->EditDataSet()};
    for (const auto& table : source->Tables())
        dataSets << table->DataSet.data();
    for (TDataSet* ds : std::as_const(dataSets))
        if (ds && ReadsDataSet(ds))
            return true;
    return false;
}

bool TQnWrittenSources::ReadsDataSet(TDataSet* ds)
{
    auto* sql = qobject_cast<TSqlDataSet*>(ds);
    // Inactive or non-SQL data sets read nothing.
    if (!sql || !sql->active())
        return false;
    TSqlDatabase* db = databaseOf(*sql);
    if (!db)
        return false;
    const QString key = TSqlWrites::keyOf(*db);
    if (!m_writes.touchesDatabase(key))
        return false;
    TStatementTables read;
    // A table reads its own name and a query reads the names parsed from its text; any other SQL
    // data set is marked as reading everything.
    if (auto* table = qobject_cast<TSqlTable*>(sql))
        read.names.insert(PlainTableName(table->tableName()));
    else if (auto* query = qobject_cast<TSqlQuery*>(sql))
        read = TablesReadBy(query->sql());
    else
        read.any = true;
    if (m_writes.touches(key, read))
        return true;
    // A name that is no base table (a view) may show the rows of any table.
    const QSet<QString>& tables = baseTables(db);
    // Even when the written tables do not match, a read name outside the base tables (such as a
    // view) counts as reading the writes.
    for (const QString& name : std::as_const(read.names))
        if (!tables.contains(name))
            return true;
    return false;
}

bool TQnWrittenSources::RereadRows(TDataSet* ds)
{
    auto* table = qobject_cast<TSqlTable*>(ds);
    if (!table || !table->active())
        return false;
    TSqlDatabase* db = databaseOf(*table);
    if (!db)
        return false;
    // A view shows rows of other tables, which its own rows do not name.
    const QString name = PlainTableName(table->tableName());
    // Only base tables can be reread by rows; anything else returns false so that Reread refreshes
    // the whole data set.
    if (!baseTables(db).contains(name))
        return false;
    const TWrittenRows* rows = m_writes.rowsWritten(TSqlWrites::keyOf(*db), name);
    return rows && table->refreshRows(*rows);
}

void TQnWrittenSources::Reread(TDataSet* ds)
{
    if (!RereadRows(ds))
        ds->refresh();
}

const QSet<QString>& TQnWrittenSources::baseTables(TSqlDatabase* db)
{
    // The set is cached per database pointer on the first call; if the database was not connected
    // then, the cached set stays empty.
    const auto found = m_baseTables.constFind(db);
    if (found != m_baseTables.cend())
        return *found;
    QSet<QString> names;
    if (db->connected())
        for (const QString& name : db->qtDatabase().tables(QSql::Tables))
            names.insert(PlainTableName(name));
    return m_baseTables[db] = names;
}
