/*
 * Replaces a file whole or not at all. open makes a new sibling beside the file that the link
 * chain ends at, write fills it, and commit gives it the target's permissions, flushes it and
 * renames it over the target. Every failure records its text and removes the sibling, and the
 * destructor does the same for one never committed. WriteWholeFile runs the three calls in that
 * order.
 */
#include "platform/core/whole_file.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/sibling_files.h"

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

TWholeFile::TWholeFile(const QString& fileName) : m_fileName(fileName) {}

TWholeFile::~TWholeFile()
{
    cancelWriting();
}

bool TWholeFile::fail(int code)
{
    return fail(QString::fromLocal8Bit(std::strerror(code)));
}

bool TWholeFile::fail(const QString& text)
{
    m_error = text;
    m_failed = true;
    cancelWriting();
    return false;
}

bool TWholeFile::open()
{
    m_failed = false;
    m_error.clear();
    m_target = ResolveLinkTarget(m_fileName);
    if (m_target.isEmpty())
        return fail(errno ? errno : ELOOP);
    struct stat current;
    const bool exists = ::lstat(native(m_target).constData(), &current) == 0;
    if (exists && S_ISDIR(current.st_mode))
        return fail(EISDIR);
    if (exists && !S_ISREG(current.st_mode))
        return fail(EINVAL);
    if (exists && ::access(native(m_target).constData(), W_OK) != 0)
        return fail(errno);
    // UnusedSibling picks an unused name; O_EXCL and O_NOFOLLOW below still refuse it if a file or
    // link appears there first.
    m_tempName = UnusedSibling(m_target, QStringLiteral("~tmp"));
    // A new file gets the permissions any new file gets; an existing one's
    // bytes are readable by its owner only until they take its permissions.
    const int fd = ::open(native(m_tempName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          exists ? 0600 : 0666);
    if (fd < 0) {
        const int code = errno;
        m_tempName.clear();
        return fail(code);
    }
    // On success m_temp owns fd and closes it with itself.
    if (!m_temp.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(native(m_tempName).constData());
        m_tempName.clear();
        return fail(m_temp.errorString());
    }
    return true;
}

bool TWholeFile::write(const QByteArray& bytes)
{
    if (!m_temp.isOpen())
        return fail(EBADF);
    if (m_temp.write(bytes) != bytes.size())
        return fail(m_temp.errorString());
    return true;
}

bool TWholeFile::commit()
{
    // After an earlier failure it returns false without new text.
    if (m_failed || !m_temp.isOpen())
        return m_failed ? false : fail(EBADF);
    if (m_temp.error() != QFileDevice::NoError || !m_temp.flush())
        return fail(m_temp.errorString());
    const int fd = m_temp.handle();
    struct stat current;
    // The target's permission bits, e.g. 0644, replace the 0600 that an existing file's temporary
    // file got in open.
    if (::stat(native(m_target).constData(), &current) == 0 && S_ISREG(current.st_mode)
        && ::fchmod(fd, current.st_mode & 07777) != 0)
        return fail(errno);
    // The data reaches the disk before the rename makes it the target.
    if (::fsync(fd) != 0)
        return fail(errno);
    m_temp.close();
    if (::rename(native(m_tempName).constData(), native(m_target).constData()) != 0)
        return fail(errno);
    // Cleared because the name no longer exists after the rename, so cancelWriting has nothing
    // left to remove.
    m_tempName.clear();
    // Syncs the folder so the rename itself is on disk.
    SyncPath(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

void TWholeFile::cancelWriting()
{
    if (m_temp.isOpen())
        m_temp.close();
    if (!m_tempName.isEmpty()) {
        ::unlink(native(m_tempName).constData());
        m_tempName.clear();
    }
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* errorText)
{
    TWholeFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (errorText)
        *errorText = file.errorString();
    return false;
}
