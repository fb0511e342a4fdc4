#include "platform/core/sibling_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <mutex>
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

// What a temporary name adds to the name it is made from: "." tag "-" host
// "-" pid (at most ten digits) "-" eight hex digits, and the ".XXXXXX" an
// archive library appends to the name it writes to.
qsizetype suffixBytes(const QString& tag)
{
    return 1 + tag.size() + 1 + HostTag().size() + 1 + 10 + 1 + 8 + 7;
}

// The part of a file's name that its temporary names start with: the whole
// name when the suffix fits within the folder's name limit, else as much of
// it as fits (never half a character).
QString nameStem(const QFileInfo& info, const QString& tag)
{
    const long limit = ::pathconf(native(info.absolutePath()).constData(), _PC_NAME_MAX);
    const qsizetype room = (limit > 0 ? limit : 255) - suffixBytes(tag);
    const QByteArray bytes = native(info.fileName());
    if (bytes.size() <= room)
        return info.fileName();
    qsizetype cut = std::max<qsizetype>(room, 0);
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return QFile::decodeName(bytes.left(cut));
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
// did not start after the leftover was last written (else its pid was
// reused). The file's time may come from a file server's clock: only a
// process that started more than a day after it counts as another one.
bool leftoverOwnerAlive(qint64 pid, const struct stat& st)
{
    constexpr qint64 kClockSkew = 24 * 60 * 60;
    if (!ProcessRuns(pid))
        return false;
    const qint64 started = processStartEpoch(pid);
    return started < 0 || started <= qint64(st.st_mtime) + kClockSkew;
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

namespace {

struct MachineIdentity
{
    std::function<QByteArray()> source;
    QByteArray id;
    QString tag;
    bool known = false;
};

MachineIdentity& machineIdentity()
{
    static MachineIdentity identity;
    return identity;
}

std::mutex& identityMutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray machineIdFromFiles()
{
    // Either file may be a link to the other.
    for (const char* name : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(name));
        const QByteArray id = file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

struct KnownIdentity
{
    QByteArray id;
    QString tag;
};

KnownIdentity currentIdentity()
{
    const std::lock_guard<std::mutex> lock(identityMutex());
    MachineIdentity& identity = machineIdentity();
    if (!identity.known) {
        identity.id = identity.source ? identity.source() : machineIdFromFiles();
        identity.tag = HostTagOf(identity.id);
        identity.known = true;
    }
    return {identity.id, identity.tag};
}

} // namespace

QByteArray MachineId()
{
    return currentIdentity().id;
}

void SetMachineIdSource(std::function<QByteArray()> source)
{
    const std::lock_guard<std::mutex> lock(identityMutex());
    MachineIdentity& identity = machineIdentity();
    identity.source = std::move(source);
    identity.known = false;
}

QString HostTagOf(const QByteArray& machineId)
{
    const QByteArray who = machineId.isEmpty() ? "boot " + BootId() : "machine " + machineId;
    const QByteArray text = QSysInfo::machineHostName().toUtf8() + '\n' + who;
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16));
}

QString HostTag()
{
    return currentIdentity().tag;
}

QString UnusedSibling(const QString& path, const QString& tag)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(nameStem(info, tag));
    for (;;) {
        // One arg() with every piece: a "%1" in the folder's name stays a character of it.
        const QString candidate =
            QStringLiteral("%1.%2-%3-%4-%5")
                .arg(stem, tag, HostTag(), QString::number(qint64(::getpid())),
                     QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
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

void RemoveLeftoverSiblings(const QString& path, const QString& tag, bool libraryTemp)
{
    const QFileInfo info(path);
    const QRegularExpression pattern(QStringLiteral("^%1\\.%2-%3-(\\d+)-[0-9a-f]{8}%4$")
                                         .arg(QRegularExpression::escape(nameStem(info, tag)),
                                              QRegularExpression::escape(tag), HostTag(),
                                              libraryTemp ? QStringLiteral("(\\.[A-Za-z0-9]{6})?") : QString()));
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

QString ResolveLinkTarget(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (!pathExists(current, &st) || !S_ISLNK(st.st_mode)) {
            // The folder resolved too: the file's own folder, whatever links led there.
            const QString folder = QFileInfo(folderOf(current)).canonicalFilePath();
            if (folder.isEmpty())
                return current;
            const QString name = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1);
            return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(native(current).constData(), link.data(), size_t(link.size()));
        if (n <= 0)
            return current;
        const QString next = QFile::decodeName(link.left(n));
        current = next.startsWith(QLatin1Char('/')) ? next : folderOf(current) + QLatin1Char('/') + next;
    }
    errno = ELOOP;
    return {};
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
