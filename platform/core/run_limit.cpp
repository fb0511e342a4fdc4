#include "platform/core/run_limit.h"
#include <algorithm>

namespace {
thread_local TRunLimit* t_current = nullptr;
constexpr auto kAskEvery = std::chrono::milliseconds(50);
}

TRunLimit::TRunLimit(int timeLimitMs, std::function<bool()> askStop, QString timedOutText, QString stoppedText)
    : m_outer(t_current), m_askStop(std::move(askStop)), m_timedOutText(std::move(timedOutText)),
      m_stoppedText(std::move(stoppedText)), m_hasDeadline(timeLimitMs > 0)
{
    const Clock::time_point now = Clock::now();
    m_deadline = now + std::chrono::milliseconds(std::max(0, timeLimitMs));
    // A short run never asks: the question may show a progress.
    m_nextAsk = now + kAskEvery;
    t_current = this;
}

TRunLimit::~TRunLimit()
{
    t_current = m_outer;
}

TRunLimit* TRunLimit::current()
{
    return t_current;
}

TRunLimit::TStopReason TRunLimit::check()
{
    if (m_reason != srNone || m_asking)
        return m_reason;
    if (m_outer) {
        const TStopReason outer = m_outer->check();
        if (outer != srNone)
            return m_reason = outer;
    }
    if (!m_hasDeadline && !m_askStop)
        return srNone;
    const Clock::time_point now = Clock::now();
    if (m_hasDeadline && now >= m_deadline)
        return m_reason = srTimedOut;
    if (m_askStop && now >= m_nextAsk) {
        struct Asking
        {
            bool& flag;
            explicit Asking(bool& f) : flag(f) { flag = true; }
            ~Asking() { flag = false; }
        } asking(m_asking);
        // A copy: the question may replace itself while it runs.
        const std::function<bool()> ask = m_askStop;
        const bool stop = ask();
        m_nextAsk = Clock::now() + kAskEvery;
        if (stop)
            return m_reason = srStopped;
    }
    return srNone;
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
