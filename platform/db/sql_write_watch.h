#pragma once
#include "platform/db/sql_statement_tables.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class TSqlDatabase;

// The rows of one table that writes changed, where they can be told: by the
// values of the key columns the writer found them by, or by SQLite row ids.
// Past kMaxRows, or once a write could not tell its rows, any row of the
// table may have changed (known false).
struct TWrittenRows
{
    static constexpr int kMaxRows = 1000;

    bool known = false;
    bool byRowId = false;
    QStringList keyColumns;              // upper case; empty by row id
    QHash<QString, QVariantList> keys;   // the key values, by their text
    QSet<QString> updatedColumns;        // by row id: the columns updates set (upper case)

    static TWrittenRows ofKey(const QStringList& keyColumns);
    static TWrittenRows ofRowIds();
    void addKey(const QVariantList& values);
    void addRowId(qint64 rowId);
    void merge(const TWrittenRows& other);
    void forget();
};

// What statements wrote: per database (the same file or server through any
// connection), the tables whose rows can have changed.
class TSqlWrites
{
public:
    bool isEmpty() const { return m_items.isEmpty(); }
    // Whether rows of the tables of that database can have changed.
    bool touches(const QString& databaseKey, const TStatementTables& tables) const;
    bool touchesDatabase(const QString& databaseKey) const { return m_items.contains(databaseKey); }
    // The tables written in that database (empty when none).
    TStatementTables writtenIn(const QString& databaseKey) const { return m_items.value(databaseKey); }
    void add(const QString& databaseKey, const TStatementTables& written);
    void add(const TSqlWrites& other);
    // Rows of one table (a plain name) written, where they can be told.
    void addRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows);
    // The rows of that table (a plain name) written: none when the table
    // was not written; nullptr when any of them may have been.
    const TWrittenRows* rowsWritten(const QString& databaseKey, const QString& table) const;

    // The key under which a database's writes are kept: one for every
    // connection to the same SQLite file or the same server database.
    static QString keyOf(const TSqlDatabase& db);

private:
    void mergeRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows);

    QHash<QString, TStatementTables> m_items;
    // Per database, every table written by name, with its rows.
    QHash<QString, QHash<QString, TWrittenRows>> m_rows;
};

// Gathers what the statements run while it lives wrote (every log alive
// gets every write, so a command's log sees the writes of the commands it
// runs). One thread.
class TSqlWriteLog
{
public:
    TSqlWriteLog();
    ~TSqlWriteLog();
    TSqlWriteLog(const TSqlWriteLog&) = delete;
    TSqlWriteLog& operator=(const TSqlWriteLog&) = delete;

    const TSqlWrites& writes() const { return m_writes; }
    // Hands a write to every log alive; nothing when none is.
    static void report(const QString& databaseKey, const TStatementTables& written);
    static void reportRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows);
    static bool anyAlive();

private:
    TSqlWrites m_writes;
};

// Watches the statements run on one open connection while it lives and
// reports what they wrote to the logs alive when it ends. On SQLite the
// database tells which rows of which tables changed (through any path,
// triggers included); on other servers each statement is announced (AboutToRun) and
// the tables its text names count, unless it says it changed no row (Ran).
// A statement that fails counts as having written.
class TSqlWriteWatch
{
public:
    // Nothing is watched when db is not open (there is nothing to write on).
    explicit TSqlWriteWatch(TSqlDatabase& db);
    ~TSqlWriteWatch();
    TSqlWriteWatch(const TSqlWriteWatch&) = delete;
    TSqlWriteWatch& operator=(const TSqlWriteWatch&) = delete;

    void AboutToRun(const QString& sql);
    // rowsAffected: what the server reported, -1 when it tells nothing.
    void Ran(int rowsAffected);

    // Ends the watch (the connection closes): what was seen is reported.
    void Finish();

    struct SqliteHooks;

private:
    QPointer<TSqlDatabase> m_db;
    QMetaObject::Connection m_closing;
    QString m_key;
    bool m_finished = false;
    bool m_sqlite = false;
    TStatementTables m_written;
    // Other servers: the statement announced and not yet done.
    TStatementTables m_pending;
    bool m_hasPending = false;
    // SQLite: the connection's hooks and the changes counted at the start.
    SqliteHooks* m_hooks = nullptr;
    qint64 m_changesAtStart = 0;
    TStatementTables m_changedRows;
    QHash<QString, TWrittenRows> m_rowIds;
    QHash<QString, QSet<QString>> m_updatedColumns;
    TStatementTables m_targets;
    int m_rowsHooked = 0;

    friend struct SqliteHooks;
};
