#pragma once
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>

class QSqlDatabase;
class TStatementStop;
struct pg_result;

// The whole result of one statement run on a PostgreSQL connection's own
// handle without blocking the thread: while the server works, the run limit
// of the work is asked (TStatementStop), so its stop button and time limit
// reach the statement, which is then cancelled on the server. The rows are
// described and read as the Qt driver gives them, so a data set reads this
// result as it reads a Qt query.
class TPgResult
{
public:
    ~TPgResult();
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;

    // Runs sql on db's connection. nullptr when db is no open PostgreSQL
    // connection (error stays invalid) or when the statement failed (error
    // says why; a stopped statement fails with the server's cancel message).
    static std::unique_ptr<TPgResult> run(QSqlDatabase& db, const QString& sql, TStatementStop& stop, QSqlError& error);

    bool returnsRows() const;
    int rowsAffected() const;
    QSqlRecord record() const;
    // Moves to the next row (the first call lands on the first); false past the last.
    bool next();
    QVariant value(int column) const;

private:
    explicit TPgResult(pg_result* result);

    pg_result* m_result;
    int m_rows = 0;
    int m_row = -1;
};

// Whether the open PostgreSQL connection is inside a transaction, whether a
// statement of ours began it or one of the document's (false for another driver).
bool pgInTransaction(QSqlDatabase& db);
