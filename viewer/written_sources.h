#pragma once
#include <QHash>
#include <QSet>
#include <QString>

class TDataSet;
class TQnMetaSource;
class TSqlDatabase;
class TSqlWrites;

// Which sources read what statements wrote. A source reads a written table
// when one of its data sets reads that table of the same database (the same
// file or server, through any connection); a source read by a query whose
// tables cannot be told (a view, a function, a text the reading does not
// know) reads every table of its database. Sources over virtual databases
// and other in-memory data read no database.
class TQnWrittenSources
{
public:
    explicit TQnWrittenSources(const TSqlWrites& writes) : m_writes(writes) {}

    bool Reads(const TQnMetaSource* source);
    // Whether that data set of a source reads what was written.
    bool ReadsDataSet(TDataSet* ds);
    // Reads anew what a browsing data set shows of what was written: the
    // rows written where they can be told (a table read by its key), else
    // all of it.
    void Reread(TDataSet* ds);
    // Only the first way; whether it could.
    bool RereadRows(TDataSet* ds);

private:
    // The plain names of the base tables of the database (views left out).
    const QSet<QString>& baseTables(TSqlDatabase* db);

    const TSqlWrites& m_writes;
    QHash<TSqlDatabase*, QSet<QString>> m_baseTables;
};
