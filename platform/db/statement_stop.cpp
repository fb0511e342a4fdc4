#include "platform/db/statement_stop.h"
#include "platform/db/sqlite_handle.h"
#include <sqlite3.h>

namespace {
// SQLite instructions between two calls of the progress handler: a few
// microseconds of work, so a stop lands at once and the look costs nothing.
constexpr int kSqliteSteps = 1000;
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
        ~Done() { flag = false; }
    } done{m_asking};
    return limit->check();
}

int TStatementStop::sqliteProgress(void* self)
{
    // Nothing to ask for most statements: no work around them is bounded.
    if (!TRunLimit::current())
        return 0;
    return static_cast<TStatementStop*>(self)->ask() != TRunLimit::srNone ? 1 : 0;
}
