#pragma once
// A test of a stop or of a time limit bounds its run twice: by what it tries
// and by the other of the two. A case that tries a stop gives the run
// kStopCaseLimitMs as its time limit; a case that tries the time limit gives
// it a stop question that says stop once a watchdog ran out. When the stop
// or the deadline breaks, the run ends the other way, and the case fails
// within seconds instead of hanging the test program.
#include <QElapsedTimer>
#include <functional>

namespace vesk::test {

// Far beyond what a stop takes (well under a second), far below what would
// hang a test program.
constexpr int kStopCaseLimitMs = 10000;

class RunWatchdog
{
public:
    explicit RunWatchdog(int ms = kStopCaseLimitMs) : m_ms(ms) { m_clock.start(); }

    // Whether the run has gone on longer than what it tries allows.
    bool ranOut() const { return m_clock.elapsed() >= m_ms; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    void restart() { m_clock.restart(); }

    // A stop question for a case that tries a time limit: says stop only
    // once the watchdog ran out.
    std::function<bool()> question() const
    {
        return [this] { return ranOut(); };
    }

private:
    QElapsedTimer m_clock;
    qint64 m_ms;
};

} // namespace vesk::test
