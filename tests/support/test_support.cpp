/*
 * Helpers for the test programs: fixture paths, whole-file reads and writes, putting built files
 * beside the test program, copying the demo, keeping documents when asked, host tags, leftover
 * names and the id of an ended process. Files put beside the program are replaced by a copy under
 * a per-process name, then a rename.
 */
#include "test_support.h"

#include "platform/core/sibling_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <QProcess>
#include <gtest/gtest.h>

namespace vesk::test {

QString fixturePath(const QString& relative)
{
    return QStringLiteral(VESK_FIXTURES_DIR "/") + relative;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Parent folders are made first; a failed open or a short write fails the test and returns early.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void placeBesideProgram(const QString& builtFile)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QFileInfo(builtFile).fileName());
    QFile built(builtFile);
    QFile present(beside);
    // Nothing is done when the built file cannot be read or the present one already has the same
    // bytes; present is read only if it opened.
    if (!built.open(QIODevice::ReadOnly)
        || (present.open(QIODevice::ReadOnly) && present.readAll() == built.readAll()))
        return;
    const QString part = beside + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    QFile::remove(part);
    QFile::copy(builtFile, part);
    std::rename(QFile::encodeName(part).constData(), QFile::encodeName(beside).constData());
}

// Both files are tried even when the first fails; QFile::copy refuses an existing destination, so
// the folder must lack them.
bool copyBuiltDemo(const QString& demoDir, const QString& folder)
{
    bool ok = true;
    for (const char* name : {"demo.vesk", "demo.sqlite"})
        if (!QFile::copy(QDir(demoDir).filePath(QLatin1String(name)), QDir(folder).filePath(QLatin1String(name)))) {
            ADD_FAILURE() << "cannot copy " << name << " from " << demoDir.toStdString();
            ok = false;
        }
    return ok;
}

void keepForHand(const QString& folder, const QStringList& names)
{
    // Nothing is kept when the variable is unset or empty.
    const QString keep = qEnvironmentVariable("VESK_TEST_KEEP_DOCUMENTS");
    if (keep.isEmpty())
        return;
    for (const QString& name : names)
        QFile::copy(QDir(folder).filePath(name), QDir(keep).filePath(name));
}

QString hostTag(const QByteArray& machineId)
{
    return HostTagOf(machineId);
}

QString hostTag()
{
    return HostTag();
}

// Example: path "/t/a.vesk", tag "lock", host tag "h", pid 42 give "/t/a.vesk.lock-h-42-0badf00d";
// the last arg fills %4.
QString leftoverName(const QString& path, const QString& tag, qint64 pid)
{
    return QStringLiteral("%1.%2-%3-%4-0badf00d").arg(path, tag, hostTag()).arg(pid);
}

// Runs "true" and waits for it to end, so the id belongs to a process that is gone.
qint64 finishedProcessId()
{
    QProcess finished;
    finished.start(QStringLiteral("true"));
    EXPECT_TRUE(finished.waitForStarted());
    const qint64 pid = finished.processId();
    EXPECT_TRUE(finished.waitForFinished());
    return pid;
}

} // namespace vesk::test
