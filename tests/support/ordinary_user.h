#pragma once
// An unprivileged user to run the real program as, for the tests where
// permissions matter: root may write anything, so a read-only file means
// nothing to it. A test run by an ordinary user runs the program as itself;
// one run by root starts it through setpriv as "nobody".
#include "support/program_run.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace vesk::test {

struct OrdinaryUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QStringList launcher;   // empty: the test runs as that user already
};

// The user, or nullopt with why set when no unprivileged user can run program.
inline std::optional<OrdinaryUser> ordinaryUser(const QString& program, QString* why)
{
    if (::geteuid() != 0)
        return OrdinaryUser{::getuid(), ::getgid(), {}};
    const struct passwd* nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!nobody || nobody->pw_uid == 0 || setpriv.isEmpty()) {
        *why = QStringLiteral("no user \"nobody\" or no setpriv to run the program as an ordinary user");
        return std::nullopt;
    }
    OrdinaryUser user{nobody->pw_uid, nobody->pw_gid,
                      {setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                       QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")}};
    // The build may lie where that user cannot reach it.
    QProcess probe;
    probe.start(user.launcher.first(), user.launcher.mid(1) + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *why = QStringLiteral("the user \"nobody\" cannot run %1").arg(program);
        return std::nullopt;
    }
    return user;
}

// Gives a folder and everything below it (links themselves, not their
// targets) to the user, so the program run as that user may use it.
inline void giveTo(const OrdinaryUser& user, const QString& folder)
{
    if (user.launcher.isEmpty())
        return;
    const auto give = [&](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user.uid, user.gid), 0) << qPrintable(path);
    };
    give(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
}

} // namespace vesk::test
