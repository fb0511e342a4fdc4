#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace vesk::test {

// Runs step on the next modal dialog as soon as it is shown (from inside its
// event loop), then closes it with result unless step closed it already.
// A dialog that never shows is given up after a few seconds.
inline void onNextModal(std::function<void(QDialog*)> step, int result)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [step, result, timer, poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (timer->elapsed() < 5000)
                QTimer::singleShot(5, *poll);
            return;
        }
        if (step)
            step(dialog);
        if (dialog->isVisible())
            dialog->done(result);
    };
    QTimer::singleShot(0, *poll);
}

// Runs step on the next modal window of that class as soon as it shows (from
// inside its own event loop), then closes it with result unless step did; a
// window that still refuses to close (its OK step failed) fails the test and
// is cancelled.
template <class Dialog>
void onNextModalOf(std::function<void(Dialog*)> step, int result)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [step, result, tries, poll] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*tries < 1000)
                QTimer::singleShot(5, *poll);
            return;
        }
        step(dialog);
        if (dialog->isVisible())
            dialog->done(result);
        if (dialog->isVisible()) {
            ADD_FAILURE() << dialog->metaObject()->className() << " stays open";
            dialog->reject();
        }
    };
    QTimer::singleShot(0, *poll);
}

// Where screenshots of the dialogs go: a folder beside the test program,
// inside the build folder.
inline QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Grabs a widget into <screenshotDir>/<name>.png; true when written.
inline bool saveScreenshot(QWidget* widget, const QString& name)
{
    return widget->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vesk::test
