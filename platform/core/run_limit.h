#pragma once
#include "platform/core/error.h"
#include <QString>
#include <chrono>
#include <functional>

// What ends long work of this thread before it is done: a time limit and a
// stop question (the stop button) asked about every 50 ms. Work that may last
// (a script run, a transfer, an SQL script) places one around itself for its
// run; the statements of the databases and the loops of that work ask the
// innermost one whether to go on, and it asks the ones around it in turn.
// Once a limit has said stop it keeps saying so. Everything here runs on the
// thread that made the limit: nothing is shared with another thread.
class TRunLimit
{
public:
    enum TStopReason { srNone, srTimedOut, srStopped };

    // timeLimitMs 0 sets no time limit; askStop may be empty (it may let the
    // window's events run; true stops). The texts are what the ended work
    // reports for each reason.
    TRunLimit(int timeLimitMs, std::function<bool()> askStop, QString timedOutText, QString stoppedText);
    ~TRunLimit();
    TRunLimit(const TRunLimit&) = delete;
    TRunLimit& operator=(const TRunLimit&) = delete;

    // The innermost limit of this thread, nullptr when no work is bounded.
    static TRunLimit* current();

    // Whether the work must end now. The stop question is asked at most every
    // 50 ms and never while it is being asked (what it lets run is not
    // stopped by it); the time limits of this limit and of the ones around it
    // hold meanwhile.
    TStopReason check();
    TStopReason reason() const { return m_reason; }
    // Whether the stop question is being asked now.
    bool asking() const { return m_asking; }
    const QString& text(TStopReason reason) const;
    // What the work reports when it runs out of time, from now on.
    void setTimedOutText(QString text) { m_timedOutText = std::move(text); }
    // Raises ERunStopped for the reason found (nothing when there is none).
    void raiseIfStopped() const;

private:
    using Clock = std::chrono::steady_clock;
    bool pastDeadline() const;
    TRunLimit* m_outer;
    std::function<bool()> m_askStop;
    QString m_timedOutText;
    QString m_stoppedText;
    Clock::time_point m_deadline;
    Clock::time_point m_nextAsk;
    bool m_hasDeadline;
    bool m_asking = false;
    TStopReason m_reason = srNone;
};

// The failure of work that a run limit ended: its message is the limit's
// text for the reason.
class ERunStopped : public EQnError
{
public:
    ERunStopped(TRunLimit::TStopReason reason, QString message);
    TRunLimit::TStopReason reason() const noexcept { return m_reason; }

private:
    TRunLimit::TStopReason m_reason;
};
