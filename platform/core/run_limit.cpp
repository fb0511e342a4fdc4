#include "platform/core/run_limit.h"
#include "platform/core/statement_limit.h"
#include <algorithm>
#include <vector>

namespace {
thread_local TRunLimit* t_current = nullptr;
constexpr auto kAskEvery = std::chrono::milliseconds(50);

// What this thread's limits know beside themselves, innermost last: whether
// a limit (or one around it) can end its work at all, and the time waited
// for the user before it began.
struct LimitFacts
{
    const TRunLimit* limit;
    bool bounds;
    std::chrono::steady_clock::duration pausedBefore;
};
thread_local std::vector<LimitFacts> t_facts;
// All the time this thread waited for the user so far.
thread_local std::chrono::steady_clock::duration t_paused{};
thread_local int t_asking = 0;

std::chrono::steady_clock::duration pausedSince(const TRunLimit* limit)
{
    for (auto it = t_facts.rbegin(); it != t_facts.rend(); ++it)
        if (it->limit == limit)
            return t_paused - it->pausedBefore;
    return {};
}

TStatementLimit::TMaker& statementMaker()
{
    static TStatementLimit::TMaker maker;
    return maker;
}
}

TRunLimit::TRunLimit(int timeLimitMs, std::function<bool()> askStop, QString timedOutText, QString stoppedText)
    : m_outer(t_current), m_askStop(std::move(askStop)), m_timedOutText(std::move(timedOutText)),
      m_stoppedText(std::move(stoppedText)), m_hasDeadline(timeLimitMs > 0)
{
    const Clock::time_point now = Clock::now();
    m_deadline = now + std::chrono::milliseconds(std::max(0, timeLimitMs));
    // A short run never asks: the question may show a progress.
    m_nextAsk = now + kAskEvery;
    const bool outerBounds = !t_facts.empty() && t_facts.back().bounds;
    t_facts.push_back({this, m_hasDeadline || bool(m_askStop) || outerBounds, t_paused});
    t_current = this;
}

TRunLimit::~TRunLimit()
{
    if (!t_facts.empty() && t_facts.back().limit == this)
        t_facts.pop_back();
    t_current = m_outer;
}

TRunLimit* TRunLimit::current()
{
    return t_current;
}

TRunLimit::TStopReason TRunLimit::check()
{
    if (m_reason != srNone)
        return m_reason;
    // Work the stop question lets run is not stopped by it, but the time
    // limits hold meanwhile: a question that never says stop does not keep
    // the work past its deadline.
    if (m_asking)
        return pastDeadline() ? m_reason = srTimedOut : srNone;
    if (m_outer) {
        const TStopReason outer = m_outer->check();
        if (outer != srNone)
            return m_reason = outer;
    }
    if (!m_hasDeadline && !m_askStop)
        return srNone;
    if (pastDeadline())
        return m_reason = srTimedOut;
    if (m_askStop && Clock::now() >= m_nextAsk) {
        struct Asking
        {
            bool& flag;
            explicit Asking(bool& f) : flag(f) { flag = true; ++t_asking; }
            ~Asking() { flag = false; --t_asking; }
        } asking(m_asking);
        // A copy: the question may replace itself while it runs.
        const std::function<bool()> ask = m_askStop;
        const bool stop = ask();
        m_nextAsk = Clock::now() + kAskEvery;
        // The deadline may have passed while the question was asked.
        if (m_reason == srNone && stop)
            m_reason = srStopped;
    }
    return m_reason;
}

// Whether this limit's deadline, or one of the limits around it, has passed.
// The time spent waiting for the user moves each deadline on.
bool TRunLimit::pastDeadline() const
{
    const Clock::time_point now = Clock::now();
    for (const TRunLimit* limit = this; limit; limit = limit->m_outer)
        if (limit->m_reason == srTimedOut
            || (limit->m_hasDeadline && now - pausedSince(limit) >= limit->m_deadline))
            return true;
    return false;
}

const QString& TRunLimit::text(TStopReason reason) const
{
    return reason == srTimedOut ? m_timedOutText : m_stoppedText;
}

void TRunLimit::raiseIfStopped() const
{
    if (m_reason != srNone)
        throw ERunStopped(m_reason, text(m_reason));
}

ERunStopped::ERunStopped(TRunLimit::TStopReason reason, QString message)
    : EQnError(std::move(message)), m_reason(reason)
{
}

void TStatementLimit::setMaker(TMaker maker)
{
    statementMaker() = std::move(maker);
}

TStatementLimit::TStatementLimit()
{
    // A limit that neither times out nor asks (a run without a time limit
    // and without a window) leaves the statement to this one, and so does a
    // limit asking its question: the statement runs in the events it lets run.
    if (statementMaker() && (t_facts.empty() || !t_facts.back().bounds || t_asking > 0)) {
        const TMaker maker = statementMaker();
        m_bound = maker();
    }
}

TStatementLimit::TStatementLimit(TAct act, const QString& subject) : TStatementLimit()
{
    if (!m_bound.limit || subject.isEmpty())
        return;
    m_bound.limit->setTimedOutText(act == saRead ? QStringLiteral("Превышено время чтения %1.").arg(subject)
                                                 : QStringLiteral("Превышено время записи %1.").arg(subject));
}

TStatementLimit::~TStatementLimit()
{
    m_bound.limit.reset();
    if (m_bound.ended)
        m_bound.ended();
}

TRunPause::TRunPause() : m_start(std::chrono::steady_clock::now())
{
}

TRunPause::~TRunPause()
{
    t_paused += std::chrono::steady_clock::now() - m_start;
}

std::chrono::steady_clock::duration runPausedTotal()
{
    return t_paused;
}

bool runLimitAsking()
{
    return t_asking > 0;
}
