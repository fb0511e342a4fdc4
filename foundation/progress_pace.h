#pragma once
#include <QElapsedTimer>

// Paces the progress reports of a loop over many small items (records of a
// table): a report redraws the status bar and lets the window's events run,
// which costs far more than an empty record, so a report is due only once
// the interval has passed since the last one, and at the last item.
class TProgressPace
{
public:
    explicit TProgressPace(int intervalMs = 40) : m_intervalMs(intervalMs) {}

    bool due(qint64 current, qint64 max)
    {
        // The last item, as announced (a wrong count makes no report per item).
        if (current == max)
            return true;
        // The clock is read once every few items: it is cheap, not free.
        if (++m_calls % 64 != 1)
            return false;
        if (m_timer.isValid() && m_timer.elapsed() < m_intervalMs)
            return false;
        m_timer.start();
        return true;
    }

private:
    const int m_intervalMs;
    QElapsedTimer m_timer;
    quint64 m_calls = 0;
};
