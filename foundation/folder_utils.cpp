#include "foundation/folder_utils.h"
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"
#include "platform/ui/ui_service.h"
#include "platform/core/whole_file.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void IncludeBackslash(QString& s)
{
    s = s.trimmed();
    if (!s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
}

QString ChangeFileFolder(const QString& fileName, const QString& folder)
{
    const qsizetype cut = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return folder + fileName.mid(cut + 1);
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa{};
    struct stat sb{};
    return !a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &sa) == 0
           && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ListFolderEntries(const QString& mask, QStringList* list)
{
    if (!list)
        return false;
    const qsizetype cut = mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : mask.left(cut));
    QString pattern = mask.mid(cut + 1);
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    const QDir dir(folder);
    const QStringList names = dir.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot,
                                            QDir::Name);
    list->append(names);
    return !names.isEmpty();
}

namespace {

// A descriptor closed when it goes.
class FolderHandle
{
public:
    explicit FolderHandle(int fd = -1) : m_fd(fd) {}
    ~FolderHandle() { reset(); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

void reportUndeletable(const QString& path)
{
    uiService().failure(QStringLiteral("Не могу удалить файл ") + QDir::toNativeSeparators(path));
}

// Opens a folder entry of parent for listing; a link is refused (ELOOP or
// ENOTDIR). A folder its owner may not read, write or enter is opened up
// first, through a handle that cannot be a link, so its entries can go.
int openFolderEntry(int parent, const char* name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, kFlags);
    if (fd < 0 && errno == EACCES) {
        const int pathFd = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (pathFd >= 0) {
            struct stat st;
            if (::fstat(pathFd, &st) == 0) {
                const QByteArray self = "/proc/self/fd/" + QByteArray::number(pathFd);
                ::chmod(self.constData(), (st.st_mode & 07777) | S_IRWXU);
            }
            ::close(pathFd);
            fd = ::openat(parent, name, kFlags);
        }
    }
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    }
    return fd;
}

// One folder on the way down: its identity (to check the way back up) and
// the subfolders still to remove.
struct Frame
{
    dev_t dev = 0;
    ino_t ino = 0;
    QByteArray name;
    QList<QByteArray> folders;
};

// Full path of an entry of the deepest frame, for messages only.
QString shownPath(const QString& top, const std::vector<Frame>& frames, const QByteArray& leaf = {})
{
    QString path = top;
    for (size_t i = 1; i < frames.size(); ++i)
        path += QLatin1Char('/') + QFile::decodeName(frames[i].name);
    if (!leaf.isEmpty())
        path += QLatin1Char('/') + QFile::decodeName(leaf);
    return path;
}

// Lists the folder open as fd (pushed as the last frame): every entry that is
// no folder is deleted now, the subfolders are kept for the walk.
void clearFolder(int fd, const QString& top, std::vector<Frame>& frames)
{
    Frame& frame = frames.back();
    struct stat st;
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        reportUndeletable(shownPath(top, frames));
        return;
    }
    QList<QByteArray> others;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                reportUndeletable(shownPath(top, frames));
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN)
            isFolder = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        (isFolder ? frame.folders : others).append(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : others)
        if (::unlinkat(fd, name.constData(), 0) != 0 && errno != ENOENT)
            reportUndeletable(shownPath(top, frames, name));
}

// Removes the folder `name` of parentFd (shown as topPath) depth first. Only
// one folder is open at a time, whatever the depth: the way back up goes
// through "..", checked to be the folder that was come down from.
void removeTree(int parentFd, const QByteArray& name, const QString& topPath)
{
    FolderHandle current(openFolderEntry(parentFd, name.constData()));
    if (current.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            if (::unlinkat(parentFd, name.constData(), 0) != 0 && errno != ENOENT)
                reportUndeletable(topPath);
        } else if (errno != ENOENT) {
            reportUndeletable(topPath);
        }
        return;
    }
    std::vector<Frame> frames;
    const auto enter = [&](const QByteArray& folderName) {
        struct stat st;
        Frame frame;
        frame.name = folderName;
        if (::fstat(current.get(), &st) == 0) {
            frame.dev = st.st_dev;
            frame.ino = st.st_ino;
        }
        frames.push_back(std::move(frame));
        clearFolder(current.get(), topPath, frames);
    };
    enter(name);

    while (!frames.empty()) {
        if (!frames.back().folders.isEmpty()) {
            const QByteArray child = frames.back().folders.takeLast();
            FolderHandle next(openFolderEntry(current.get(), child.constData()));
            if (next.get() < 0) {
                // Replaced by a file or a link since the listing: it goes as it is.
                if (errno == ELOOP || errno == ENOTDIR) {
                    if (::unlinkat(current.get(), child.constData(), 0) != 0 && errno != ENOENT)
                        reportUndeletable(shownPath(topPath, frames, child));
                } else if (errno != ENOENT) {
                    reportUndeletable(shownPath(topPath, frames, child));
                }
                continue;
            }
            current = std::move(next);
            enter(child);
            continue;
        }
        const QByteArray done = frames.back().name;
        if (frames.size() == 1) {
            current.reset();
            ::unlinkat(parentFd, done.constData(), AT_REMOVEDIR);
            return;
        }
        FolderHandle up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const Frame& parent = frames[frames.size() - 2];
        struct stat st;
        if (up.get() < 0 || ::fstat(up.get(), &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino) {
            // The tree was moved while it was walked: stop rather than delete elsewhere.
            reportUndeletable(shownPath(topPath, frames));
            return;
        }
        frames.pop_back();
        current = std::move(up);
        // A failure means something inside stayed, and that was reported.
        ::unlinkat(current.get(), done.constData(), AT_REMOVEDIR);
    }
}

} // namespace

QString DeleteFolderTarget(const QString& path, const QString& within)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    const QFileInfo info(clean);
    if (clean == QLatin1String("/") || QDir(clean).isRoot() || info.fileName().isEmpty())
        return {};
    // The parent resolved, the last name not: a link given as the folder goes alone.
    const QString canonicalParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    QString resolved = clean;
    if (!canonicalParent.isEmpty())
        resolved = (canonicalParent == QLatin1String("/") ? QString() : canonicalParent) + QLatin1Char('/')
            + info.fileName();
    if (!within.isEmpty()) {
        const QString base = QDir::cleanPath(QFileInfo(within).absoluteFilePath());
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString root = canonicalBase.isEmpty() ? base : canonicalBase;
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (!resolved.startsWith(prefix) || resolved.size() <= prefix.size())
            return {};
    }
    return resolved;
}

bool DeleteFolder(const QString& path, const QString& within)
{
    const QString target = DeleteFolderTarget(path, within);
    if (target.isEmpty())
        return false;
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    FolderHandle parent(::open(QFile::encodeName(info.absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (parent.get() < 0 || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;  // nothing there
    if (S_ISLNK(st.st_mode)) {
        // The link goes, whatever it points at stays.
        if (::unlinkat(parent.get(), name.constData(), 0) != 0 && errno != ENOENT)
            reportUndeletable(target);
    } else if (S_ISDIR(st.st_mode)) {
        removeTree(parent.get(), name, target);
    }
    return true;
}

void SaveGraphicToFile(const QString& fileName, const QImage& picture, int quality)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    QByteArray bytes;
    if (ext == QLatin1String("bmp")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "BMP"))
            throw EQnError(QStringLiteral("Не удалось сохранить рисунок в файл %1").arg(QDir::toNativeSeparators(fileName)));
    } else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        bytes = encodeJpeg(picture, qBound(0, quality, 100));
    } else {
        throw EQnError(QStringLiteral("Неподдерживаемый формат файла рисунка: %1").arg(QDir::toNativeSeparators(fileName)));
    }
    if (!WriteWholeFile(fileName, bytes))
        throw EQnError(QStringLiteral("Не удалось сохранить рисунок в файл %1").arg(QDir::toNativeSeparators(fileName)));
}
