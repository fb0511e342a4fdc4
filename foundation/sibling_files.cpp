#include "foundation/sibling_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool pathExists(const QString& path, struct stat* st = nullptr)
{
    struct stat local;
    return ::lstat(native(path).constData(), st ? st : &local) == 0;
}

// This machine's name as it goes into temporary file names.
QString hostTag()
{
    QString host = QSysInfo::machineHostName().left(16);
    for (QChar& c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            c = QLatin1Char('_');
    return host.isEmpty() ? QStringLiteral("host") : host;
}

// When a process started, in seconds since the epoch; -1 when unknown.
qint64 processStartEpoch(qint64 pid)
{
    static const qint64 bootTime = [] {
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (QByteArray line = stat.readLine(); !line.isEmpty(); line = stat.readLine())
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
        return qint64(-1);
    }();
    bool ok = false;
    const qint64 ticks = ProcessStart(pid).toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || bootTime <= 0 || perSecond <= 0)
        return -1;
    return bootTime + ticks / perSecond;
}

// Whether the process a leftover's name gives may still own it: it runs and
// did not start after the leftover was last written (else its pid was reused).
bool leftoverOwnerAlive(qint64 pid, const struct stat& st)
{
    if (!ProcessRuns(pid))
        return false;
    const qint64 started = processStartEpoch(pid);
    return started < 0 || started <= qint64(st.st_mtime) + 1;
}

} // namespace

// A name beside `path` that nothing uses yet: "<path>.<tag>-<host>-<pid>-<random>",
// so a leftover tells which process made it.
QString UnusedSibling(const QString& path, const QString& tag)
{
    for (;;) {
        const QString candidate = QStringLiteral("%1.%2-%3-%4-%5")
                                      .arg(path, tag, hostTag())
                                      .arg(qint64(::getpid()))
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!pathExists(candidate))
            return candidate;
    }
}

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Removes what UnusedSibling(path, tag) named for a process of this machine
// that no longer runs (and the temporary file the archive library was writing
// under that name when it was stopped).
void RemoveLeftoverSiblings(const QString& path, const QString& tag)
{
    const QFileInfo info(path);
    const QRegularExpression pattern(QStringLiteral("^%1\\.%2-%3-(\\d+)-[0-9a-f]{8}(\\.[A-Za-z0-9]{6})?$")
                                         .arg(QRegularExpression::escape(info.fileName()),
                                              QRegularExpression::escape(tag),
                                              QRegularExpression::escape(hostTag())));
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        struct stat st;
        const QString leftover = folder.filePath(name);
        if (pathExists(leftover, &st) && S_ISREG(st.st_mode)
            && !leftoverOwnerAlive(match.captured(1).toLongLong(), st))
            ::unlink(native(leftover).constData());
    }
}

void RemoveOldSaveLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(info.fileName())));
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st;
        const QString leftover = folder.filePath(name);
        if (pattern.match(name).hasMatch() && pathExists(leftover, &st) && S_ISREG(st.st_mode))
            ::unlink(native(leftover).constData());
    }
}

// A small file read whole without following a link; empty when it cannot be read.
QByteArray ReadSmallFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(4096, '\0');
    qsizetype size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += n;
        if (size == bytes.size())
            break;
    }
    ::close(fd);
    bytes.truncate(size);
    return bytes;
}

QByteArray BootId()
{
    static const QByteArray id = ReadSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return id;
}

// When the process started, in clock ticks since boot; empty when unknown.
QByteArray ProcessStart(qint64 pid)
{
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    // The fields after the parenthesised name begin with the third; the start is the 22nd.
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

void SyncPath(const QString& path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* errorText)
{
    const QString temporary = UnusedSibling(path, QStringLiteral("~tmp"));
    struct stat current;
    const mode_t mode = pathExists(path, &current) && S_ISREG(current.st_mode) ? (current.st_mode & 07777) : 0644;
    const auto fail = [&](int code) {
        ::unlink(native(temporary).constData());
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    const int fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        data += n;
        left -= n;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    ::close(fd);
    if (::rename(native(temporary).constData(), native(path).constData()) != 0)
        return fail(errno);
    SyncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}
