#pragma once
#include "platform/core/run_limit.h"
#include <functional>
#include <memory>

// Bounds one statement of a database that runs outside any work that is
// bounded (a source opening, a record posted) with the limit the program
// makes for such statements: its time limit and its stop button. Without a
// maker, and inside work that a limit bounds, it does nothing.
class TStatementLimit
{
public:
    // What bounds one statement: the limit, and what is done when it ends.
    struct TBound
    {
        std::unique_ptr<TRunLimit> limit;
        std::function<void()> ended;
    };
    using TMaker = std::function<TBound()>;
    // The program's window sets the maker; an empty one takes it away.
    static void setMaker(TMaker maker);

    // What the statement does with the rows it is run for.
    enum TAct { saRead, saWrite };

    TStatementLimit();
    // Out of time, it says whose reading or writing it was: subject names
    // the rows in the genitive ("источника «Товары»"); empty names nothing.
    TStatementLimit(TAct act, const QString& subject);
    ~TStatementLimit();
    TStatementLimit(const TStatementLimit&) = delete;
    TStatementLimit& operator=(const TStatementLimit&) = delete;

private:
    TBound m_bound;
};

// While one lives the thread waits for the user (a question, a dialog): that
// time counts towards no time limit of the work going on.
class TRunPause
{
public:
    TRunPause();
    ~TRunPause();
    TRunPause(const TRunPause&) = delete;
    TRunPause& operator=(const TRunPause&) = delete;

private:
    std::chrono::steady_clock::time_point m_start;
};

// All the time this thread has waited for the user so far; a clock of its
// own subtracts what passed since it started.
std::chrono::steady_clock::duration runPausedTotal();

// Whether a limit of this thread is asking its stop question now: the
// window's events then run in the middle of the work it bounds.
bool runLimitAsking();
