#pragma once
#include "platform/core/run_limit.h"

class QSqlDatabase;
class TSqlDatabase;
struct sqlite3;

// How the statements of one connection answer the run limit of the work they
// belong to (platform/core/run_limit.h) while they are in progress: SQLite
// asks it from a progress handler of the connection and is interrupted when
// it says stop; PostgreSQL statements wait for the server without blocking
// and ask it as they wait (TPgResult). While the limit is asked the window's
// events may run: the connection is busy then and takes no other statement.
// Without a limit a statement pays one look at a thread-local pointer every
// thousand SQLite instructions.
class TStatementStop
{
public:
    // database: the one whose statements this stops (named to the limit's question).
    explicit TStatementStop(const TSqlDatabase* database = nullptr) : m_database(database) {}
    ~TStatementStop();
    TStatementStop(const TStatementStop&) = delete;
    TStatementStop& operator=(const TStatementStop&) = delete;

    // SQLite: puts the progress handler on the open connection (nothing for
    // another driver); detach takes it off before the connection closes.
    void attach(QSqlDatabase& db);
    void detach();

    // Asks the current limit (srNone without one); the connection is busy meanwhile.
    TRunLimit::TStopReason ask();
    bool busy() const { return m_asking; }
    // The database whose statement asks its limit now on this thread
    // (nullptr outside a question): the work it belongs to.
    static const TSqlDatabase* askingDatabase();

    // While one lives, statements of the connection run to their end (the
    // rollback after a stop).
    class Unstoppable
    {
    public:
        explicit Unstoppable(TStatementStop& stop) : m_stop(stop) { ++m_stop.m_unstoppable; }
        ~Unstoppable() { --m_stop.m_unstoppable; }
        Unstoppable(const Unstoppable&) = delete;
        Unstoppable& operator=(const Unstoppable&) = delete;

    private:
        TStatementStop& m_stop;
    };

private:
    static int sqliteProgress(void* self);

    const TSqlDatabase* m_database;
    sqlite3* m_handle = nullptr;
    bool m_asking = false;
    int m_unstoppable = 0;
};
