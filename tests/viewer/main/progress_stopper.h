#pragma once
// Presses the status bar's stop button (or Esc) whenever the progress offers
// it, while it lives, as a user stops whatever runs too long; what it stops
// must end before a stop case's time limit ends it.
#include "foundation/ui/status_bar_progress.h"
#include "support/run_watchdog.h"

#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace vesk::test {

class Stopper
{
public:
    Stopper(TQnStatusBarProgress* bar, QWidget* keyTarget, bool byKey)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [=, this] {
            if (!bar->running() || bar->stopButton()->isHidden())
                return;
            ++offered;
            if (byKey)
                QTest::keyClick(keyTarget, Qt::Key_Escape);
            else
                bar->stopButton()->click();
        });
        m_timer.start(150);
    }
    // How many times the stop was there to press.
    int offered = 0;
    bool ranOut() const { return m_watchdog.ranOut(); }

private:
    QTimer m_timer;
    RunWatchdog m_watchdog;
};

} // namespace vesk::test
