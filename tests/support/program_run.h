#pragma once
// Runs the real program on the offscreen platform, with a per-user folder of
// the caller's, for the end-to-end tests.
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace vesk::test {

struct ProgramRun
{
    bool ended = false;   // false: it did not end in the time given and was killed
    int exitCode = -1;    // -1 also when it crashed
    QString err;
};

// What a run needs beyond its arguments: a program that starts the real one
// (its arguments first, as "setpriv ... --" does), and variables of its own.
struct RunSetup
{
    QStringList launcher;
    QList<QPair<QString, QString>> environment;
};

// The environment of a run: offscreen, no display, the per-user folder under dataHome.
inline QProcessEnvironment programEnvironment(const QString& dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_RUNTIME_DIR");
    return env;
}

inline ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& dataHome,
                             int waitMs, const RunSetup& setup = {})
{
    QProcess process;
    QProcessEnvironment env = programEnvironment(dataHome);
    for (const auto& [name, value] : setup.environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    if (setup.launcher.isEmpty())
        process.start(program, arguments);
    else
        process.start(setup.launcher.first(), setup.launcher.mid(1) + QStringList{program} + arguments);
    ProgramRun result;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ended = true;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// runProgram, with a test failure when the program does not end in time.
inline ProgramRun runToEnd(const QString& program, const QStringList& arguments, const QString& dataHome,
                           int waitMs, const RunSetup& setup = {})
{
    const ProgramRun ran = runProgram(program, arguments, dataHome, waitMs, setup);
    if (!ran.ended)
        ADD_FAILURE() << "the program did not end: " << qPrintable(arguments.join(' '));
    return ran;
}

} // namespace vesk::test
