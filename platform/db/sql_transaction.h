#pragma once
#include <QPointer>
#include <QString>

class TSqlDatabase;

// Work on one connection that takes effect whole or not at all: a
// transaction of its own, or, inside a transaction already open on the
// connection (a begin script's BEGIN), a savepoint of it, so the work never
// commits or undoes what is not its own. What is not committed is undone when
// it goes, also after a stop (never raising then).
class TSqlTransaction
{
public:
    // Raises when the transaction or the savepoint cannot begin.
    explicit TSqlTransaction(TSqlDatabase& db);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    // Raises when the server refuses; the work is then undone when this goes.
    void commit();
    void rollback();

private:
    QPointer<TSqlDatabase> m_db;
    QString m_savepoint;   // empty: a transaction of its own
    bool m_open = false;
};
