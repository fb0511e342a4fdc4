#include "platform/db/statement_stop.h"
#include "platform/db/sqlite_handle.h"
#include <sqlite3.h>

namespace {
// SQLite instructions between two calls of the progress handler: a few
// microseconds of work, so a stop lands at once and the look costs nothing.
constexpr int kSqliteSteps = 1000;
thread_local const TSqlDatabase* t_askingDatabase = nullptr;
}

TStatementStop::~TStatementStop()
{
    detach();
}

void TStatementStop::attach(QSqlDatabase& db)
{
    detach();
    m_handle = sqliteHandle(db);
    if (m_handle)
        sqlite3_progress_handler(m_handle, kSqliteSteps, &TStatementStop::sqliteProgress, this);
}

void TStatementStop::detach()
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    m_handle = nullptr;
}

TRunLimit::TStopReason TStatementStop::ask()
{
    TRunLimit* limit = TRunLimit::current();
    if (!limit || m_unstoppable > 0 || m_asking)
        return TRunLimit::srNone;
    m_asking = true;
    struct Done
    {
        bool& flag;
        const TSqlDatabase* outer;
        ~Done()
        {
            flag = false;
            t_askingDatabase = outer;
        }
    } done{m_asking, t_askingDatabase};
    t_askingDatabase = m_database;
    return limit->check();
}

const TSqlDatabase* TStatementStop::askingDatabase()
{
    return t_askingDatabase;
}

int TStatementStop::sqliteProgress(void* self)
{
    // Nothing to ask for most statements: no work around them is bounded.
    if (!TRunLimit::current())
        return 0;
    return static_cast<TStatementStop*>(self)->ask() != TRunLimit::srNone ? 1 : 0;
}
