#include "viewer/vesk_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/cds_storage.h"
#include "foundation/folder_utils.h"
#include "foundation/ini_file.h"
#include "platform/core/run_limit.h"
#include "platform/core/sibling_files.h"
#include "platform/core/whole_file.h"
#include "foundation/system_utils.h"
#include "platform/text/format.h"
#include "platform/ui/ui_service.h"
#include "platform/zip/zip_archive.h"
#include "viewer/password_dialogs.h"
#include "viewer/recent_files.h"

namespace {

const QString kSettingsFile = QStringLiteral("settings.ini");
const QString kBackupExtension = QStringLiteral(".~vesk");

QString& appDataOverride()
{
    static QString folder;
    return folder;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool pathExists(const QString& path, struct stat* st = nullptr)
{
    struct stat local;
    return ::lstat(native(path).constData(), st ? st : &local) == 0;
}

// "%2.1f" with the display decimal separator.
QString versionText(double value)
{
    return QString::asprintf("%2.1f", value).replace(QLatin1Char('.'), formatSettings().decimalSeparator);
}

// The document path with its extension replaced.
QString changeFileExt(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + extension);
}

QByteArray guardText()
{
    const qint64 pid = ::getpid();
    return "pid=" + QByteArray::number(pid) + "\nboot=" + BootId() + "\nstart=" + ProcessStart(pid)
        + "\nhost=" + HostTag().toLatin1() + "\n";
}

enum class GuardVerdict { Live, Dead, Unknown };

// What a guard file tells of the process that made it. Only a guard of the
// form this program writes, of a process of this machine, can say the
// process is gone; anything else (a user's file, another machine's guard in
// a shared home folder) is Unknown and keeps its folder.
GuardVerdict judgeGuard(const QByteArray& text)
{
    qint64 pid = 0;
    QByteArray boot, start, host;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (eq <= 0 || value.isEmpty())
            return GuardVerdict::Unknown;
        if (key == "pid")
            pid = value.toLongLong();
        else if (key == "boot")
            boot = value;
        else if (key == "start")
            start = value;
        else if (key == "host")
            host = value;
        else
            return GuardVerdict::Unknown;
    }
    if (pid <= 0 || boot.isEmpty() || start.isEmpty())
        return GuardVerdict::Unknown;
    const bool thisMachine = host == HostTag().toLatin1();
    if (!host.isEmpty() && !thisMachine)
        return GuardVerdict::Unknown;
    // Another boot: this machine was restarted, or (for a guard that names no
    // machine) the guard may be another machine's.
    if (BootId().isEmpty() ? !thisMachine : boot != BootId())
        return thisMachine ? GuardVerdict::Dead : GuardVerdict::Unknown;
    if (!ProcessRuns(pid))
        return GuardVerdict::Dead;
    const QByteArray now = ProcessStart(pid);
    return now.isEmpty() || now == start ? GuardVerdict::Live : GuardVerdict::Dead;
}

// Whether a guard file beside the per-user folder's entry says its process is gone.
bool guardSaysDead(const QString& guard)
{
    struct stat st;
    return pathExists(guard, &st) && S_ISREG(st.st_mode) && judgeGuard(ReadSmallFile(guard)) == GuardVerdict::Dead;
}

// Documents come from a file system that ignores letter case: the part files
// and folders the program looks for get their own spelling whatever case the
// archive stored them in ("Data/..." and "data/..." meet in one folder).
QString canonicalEntryPath(const QString& relative)
{
    static const QStringList names = {
        QStringLiteral("settings.ini"), QStringLiteral("connections.ini"), QStringLiteral("environments.ini"),
        QStringLiteral("sources.ini"),  QStringLiteral("coordinator.ini"), QStringLiteral("scripts.ini"),
        QStringLiteral("sql_scripts.ini"), QStringLiteral("charges.ini"), QStringLiteral("pages.ini"),
        QStringLiteral("data"),         QStringLiteral("Reports"),
    };
    const QString top = relative.section(QLatin1Char('/'), 0, 0);
    for (const QString& name : names)
        if (top.compare(name, Qt::CaseInsensitive) == 0)
            return name + relative.mid(top.size());
    return relative;
}

const QRegularExpression& workFolderPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return pattern;
}

const QString kGuardSuffix = QStringLiteral(".pid");

// The bytes of the regular files below a folder, as its archive would hold
// them (links are not packed).
qint64 FolderFilesSize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

TQnVeskFile::TQnVeskFile(QObject* owner)
    : QObject(owner), m_storage(new TQnCDSStorage(this))
{
}

TQnVeskFile::~TQnVeskFile()
{
    try {
        deleteWorkDir();
    } catch (...) {
        // Never throw out of a destructor; a leftover folder is only waste.
    }
}

QString TQnVeskFile::appDataFolder()
{
    if (!appDataOverride().isEmpty())
        return appDataOverride();
    return GetAppDataFolder();
}

void TQnVeskFile::setAppDataFolder(const QString& folder)
{
    appDataOverride() = folder;
}

QString TQnVeskFile::getKavDir()
{
    return appDataFolder() + QStringLiteral("/Quenlor/Kav");
}

QString TQnVeskFile::getLogDir()
{
    return getKavDir() + QStringLiteral("/Log/");
}

QString TQnVeskFile::getProgramDir()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString TQnVeskFile::ensureKavDir()
{
    const QString quenlor = appDataFolder() + QStringLiteral("/Quenlor");
    const QString kav = getKavDir();
    for (const QString& folder : {quenlor, kav}) {
        if (QFileInfo(folder).isDir())
            continue;
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(native(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw EQnError(QStringLiteral("Не возможно создать рабочую директорию %1").arg(folder));
    }
    return kav;
}

QString TQnVeskFile::getFileDir() const
{
    if (m_fileName.isEmpty())
        return {};
    return QFileInfo(m_fileName).absolutePath() + QLatin1Char('/');
}

void TQnVeskFile::setFileName(const QString& path)
{
    m_fileName = path;
    if (path.isEmpty())
        return;
    // The name without its extension (every occurrence, ignoring case), then a
    // new GUID: every opening unpacks into a folder of its own.
    const QFileInfo info(path);
    QString base = info.fileName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    if (!extension.isEmpty())
        base.remove(extension, Qt::CaseInsensitive);
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // The folder's name and its guard's must fit the file system's limit:
    // the longest name a document may have leaves no room for the GUID.
    const qsizetype room = 255 - guid.size() - kGuardSuffix.size();
    QByteArray bytes = native(base);
    if (bytes.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        base = QFile::decodeName(bytes.left(cut));
    }
    m_workDir = getKavDir() + QLatin1Char('/') + base + guid;
    m_dataDir = m_workDir + QStringLiteral("/data");
    m_reportsDir = m_workDir + QStringLiteral("/Reports");
    createWorkDir();
    createDataDir();
    createReportsDir();
}

void TQnVeskFile::createWorkDir()
{
    if (!m_workDir.isEmpty() && QFileInfo(m_workDir).isDir())
        return;
    const auto fail = [this] {
        throw EQnError(QStringLiteral("Не возможно создать рабочую директорию %1").arg(m_workDir));
    };
    try {
        ensureKavDir();
    } catch (const EQnError&) {
        fail();
    }
    if (m_workDir.isEmpty())
        fail();
    // The guard comes first: a work folder without one is never in use.
    if (!WriteWholeFile(guardFileOf(m_workDir), guardText()))
        fail();
    if (::mkdir(native(m_workDir).constData(), 0700) != 0) {
        QFile::remove(guardFileOf(m_workDir));
        fail();
    }
}

void TQnVeskFile::createDataDir()
{
    if (m_dataDir.isEmpty() || (!QFileInfo(m_dataDir).isDir() && !QDir().mkpath(m_dataDir)))
        throw EQnError(QStringLiteral("Не возможно создать рабочую директорию %1").arg(m_dataDir));
    // Documents name this folder "Data" and "data" alike (they come from a file
    // system that ignores letter case): the other spelling is a link to it.
    const QString alias = m_workDir + QStringLiteral("/Data");
    if (!pathExists(alias) && ::symlink("data", native(alias).constData()) != 0)
        throw EQnError(QStringLiteral("Не возможно создать рабочую директорию %1").arg(alias));
}

void TQnVeskFile::createReportsDir()
{
    if (!m_reportsDir.isEmpty() && QFileInfo(m_reportsDir).isDir())
        return;
    if (m_reportsDir.isEmpty() || !QDir().mkpath(m_reportsDir))
        throw EQnError(QStringLiteral("Не возможно создать рабочую директорию %1").arg(m_reportsDir));
}

void TQnVeskFile::deleteWorkDir()
{
    if (m_workDir.isEmpty())
        return;
    const QFileInfo info(m_workDir);
    if (!info.exists() || !info.isDir() || info.isSymLink())
        return;
    // Only a folder this program made: directly inside the per-user folder and
    // ending in a braced GUID.
    const QString kav = QFileInfo(getKavDir()).canonicalFilePath();
    if (kav.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != kav
        || !workFolderPattern().match(info.fileName()).hasMatch())
        return;
    DeleteFolder(info.absoluteFilePath(), getKavDir());
    if (!pathExists(info.absoluteFilePath()))
        QFile::remove(guardFileOf(info.absoluteFilePath()));
}

QString TQnVeskFile::guardFileOf(const QString& workDir)
{
    return workDir + kGuardSuffix;
}

int TQnVeskFile::RemoveStaleWorkFolders()
{
    const QString kav = getKavDir();
    if (!QFileInfo(kav).isDir())
        return 0;
    int removed = 0;
    const QStringList names =
        QDir(kav).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString full = kav + QLatin1Char('/') + name;
        struct stat st;
        if (workFolderPattern().match(name).hasMatch()) {
            // A folder of this program's making has a guard naming its
            // process; one without (or with a guard of another kind) is the user's.
            if (!pathExists(full, &st) || !S_ISDIR(st.st_mode) || !guardSaysDead(guardFileOf(full)))
                continue;
            DeleteFolder(full, kav);
            if (!pathExists(full)) {
                QFile::remove(guardFileOf(full));
                ++removed;
            }
        } else if (name.endsWith(kGuardSuffix)
                   && workFolderPattern().match(name.chopped(kGuardSuffix.size())).hasMatch()) {
            // A guard whose folder is gone: kept only while its process runs.
            if (!pathExists(full.chopped(kGuardSuffix.size())) && guardSaysDead(full))
                QFile::remove(full);
        }
    }
    return removed;
}

void TQnVeskFile::removeSaveLeftovers() const
{
    // What an earlier save that was stopped left beside the document (its
    // archive beside the file a link leads to) and beside its backup.
    const QString document = QFileInfo(m_fileName).absoluteFilePath();
    const QString target = ResolveLinkTarget(document);
    if (!target.isEmpty())
        RemoveLeftoverSiblings(target, QStringLiteral("~tmp"), true);
    RemoveLeftoverSiblings(changeFileExt(document, kBackupExtension), QStringLiteral("~old"));
}

TZipLimits TQnVeskFile::unpackLimits()
{
    TZipLimits limits;
    const QString path = TQnRecentFiles::programIniPath();
    if (QFileInfo::exists(path)) {
        const TQnIniFile ini(path, TIniKind::User);
        const int megabytes = ini.ReadInteger(QStringLiteral("ARCHIVE"), QStringLiteral("UNPACK_LIMIT_MB"), -1);
        if (megabytes >= 0)
            limits.totalBytes = qint64(megabytes) << 20;
    }
    return limits;
}

bool TQnVeskFile::open()
{
    m_extractionState = 2;
    if (!QFileInfo(m_fileName).isFile())
        throw EQnError(QStringLiteral("Файл %1 не найден").arg(m_fileName));
    removeSaveLeftovers();
    createWorkDir();

    QString password = m_password;
    try {
        const bool done = zipfile::extractAll(m_fileName, m_workDir, password,
                                              [this](const QString&, QString& retry) {
                                                  // The prompt opens with the current password.
                                                  QString text = m_password;
                                                  if (!InputPassword(QStringLiteral("Введите пароль"), text)) {
                                                      m_extractionState = 0;
                                                      return false;
                                                  }
                                                  m_password = text;
                                                  retry = text;
                                                  return true;
                                              },
                                              canonicalEntryPath, unpackLimits());
        if (!done)
            m_extractionState = 0;
    } catch (const EZipCorrupt& e) {
        uiLog(e.message());
        throw EQnVeskFileCorrupt(QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(m_fileName));
    }
    if (m_extractionState == 0)
        return false;

    const QString settings = m_workDir + QLatin1Char('/') + kSettingsFile;
    const auto damaged = [this] {
        return EQnVeskFileCorrupt(QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(m_fileName));
    };
    if (!QFileInfo(settings).isFile())
        throw damaged();
    // Settings without their section would open as a document of this
    // version with nobody's settings: they are damaged.
    const TIniPartCheck check = checkIniPart(settings, QStringLiteral("MAIN"));
    if (!check.iniText)
        throw damaged();
    if (!check.hasSection) {
        uiLog(QStringLiteral("В файле %1 нет раздела [MAIN]").arg(kSettingsFile));
        throw damaged();
    }
    try {
        readSettings();
    } catch (const EIniFileCorrupt&) {
        throw damaged();
    }

    // Version rule: tenths rounded half to even; only 2.2 opens.
    const double tenths = std::nearbyint(m_version * 10);
    if (tenths > 22)
        throw EQnError(QStringLiteral("Версия настроеек %1 выше версии программы %2")
                           .arg(versionText(m_version), versionText(kSettingsVersion)));
    if (!(tenths == 22))
        throw EQnError(QStringLiteral("Приложение больше не поддерживает версию настроеек %1")
                           .arg(versionText(m_version)));
    return true;
}

void TQnVeskFile::checkWritable() const
{
    if (m_fileName.isEmpty())
        return;
    const QString document = QFileInfo(m_fileName).absoluteFilePath();
    const QString target = ResolveLinkTarget(document);
    // Replacing goes through the folder, which may allow it: the file's own
    // permission decides whether it may be saved over.
    if (!target.isEmpty() && pathExists(target) && ::access(native(target).constData(), W_OK) != 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        throw EVeskFileReadOnly(QStringLiteral("Файл %1 только для чтения").arg(document));
}

void TQnVeskFile::save()
{
    checkWritable();
    createWorkDir();
    createDataDir();
    m_dateModify = Date();
    m_timeModify = Time();
    writeSettings();

    const QString document = QFileInfo(m_fileName).absoluteFilePath();
    // A document opened through a link is saved at the link's target.
    const QString target = ResolveLinkTarget(document);
    if (target.isEmpty())
        throw EQnError(QStringLiteral("Не удалось сохранить файл %1: %2").arg(document, errnoText()));
    removeSaveLeftovers();
    // A document the next open would refuse never replaces one it opens:
    // what the folder unpacks to is known before anything is packed.
    const TZipLimits limits = unpackLimits();
    const qint64 unpacked = FolderFilesSize(m_workDir);
    if (limits.totalBytes > 0 && unpacked > limits.totalBytes)
        throw EQnError(QStringLiteral("Не удалось сохранить файл %1: документ распаковывался бы в %2 байт, "
                                      "больше предела %3 байт, и не открылся бы")
                           .arg(document)
                           .arg(unpacked)
                           .arg(limits.totalBytes));
    const QString packed = UnusedSibling(target, QStringLiteral("~tmp"));
    try {
        zipfile::packFolder(m_workDir, packed, m_password);
        // The new archive must pass what the open checks, and read back
        // whole, before it replaces anything.
        zipfile::checkExtractable(packed, limits, canonicalEntryPath);
        zipfile::verify(packed, m_password, {kSettingsFile});
        replaceDocument(packed, target);
    } catch (const ERunStopped&) {
        QFile::remove(packed);
        throw;
    } catch (const EQnError& e) {
        QFile::remove(packed);
        // The archive checked is the document to be.
        throw EQnError(QStringLiteral("Не удалось сохранить файл %1: %2")
                           .arg(document, QString(e.message()).replace(packed, document)));
    }
}

namespace {

// Copies a file to a new name, whole or not at all, with the source's permissions.
bool copyWhole(const QString& source, const QString& copy, mode_t mode)
{
    QFile in(source);
    TWholeFile out(copy);
    if (!in.open(QIODevice::ReadOnly) || !out.open())
        return false;
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (!out.write(chunk))
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.commit())
        return false;
    ::chmod(native(copy).constData(), mode & 07777);
    return true;
}

} // namespace

// Moves the checked archive over the document (target: the document, or the
// file its link leads to; the link stays). The previous document becomes the
// only ".~vesk" backup beside the document; every step can be undone until the
// last one, so a failure leaves the document and its backup as they were.
void TQnVeskFile::replaceDocument(const QString& packed, const QString& target)
{
    const QString document = QFileInfo(m_fileName).absoluteFilePath();
    const QString backup = changeFileExt(document, kBackupExtension);
    struct stat linkStat;
    const bool throughLink = pathExists(document, &linkStat) && S_ISLNK(linkStat.st_mode);

    struct stat current;
    const bool hasDocument = pathExists(target, &current);
    if (hasDocument && !S_ISREG(current.st_mode))
        throw EQnError(QStringLiteral("%1 не является файлом").arg(target));
    if (hasDocument) {
        // The new archive keeps the document's owner and group as far as the
        // user may give them, then its permissions (a change of owner clears some).
        const QByteArray name = native(packed);
        if (::chown(name.constData(), current.st_uid, current.st_gid) != 0
            && ::chown(name.constData(), uid_t(-1), current.st_gid) != 0) {
            // The user's own owner and group stay.
        }
        ::chmod(name.constData(), current.st_mode & 07777);
    }
    SyncPath(packed, O_RDONLY);

    const auto fail = [&](const QString& what) {
        throw EQnError(QStringLiteral("%1: %2").arg(what, errnoText()));
    };

    if (!hasDocument || backup == document) {
        // A new document, or a ".~vesk" document saved in place: no rotation.
        if (::rename(native(packed).constData(), native(target).constData()) != 0)
            fail(QStringLiteral("Не удалось переименовать %1").arg(packed));
        SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
        return;
    }

    // 1. Put an old backup aside.
    QString heldBackup;
    struct stat old;
    if (pathExists(backup, &old)) {
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            throw EQnError(QStringLiteral("Не удалось создать резервную копию %1").arg(backup));
        heldBackup = UnusedSibling(backup, QStringLiteral("~old"));
        if (::rename(native(backup).constData(), native(heldBackup).constData()) != 0)
            fail(QStringLiteral("Не удалось создать резервную копию %1").arg(backup));
    }
    const auto restoreBackup = [&] {
        if (!heldBackup.isEmpty())
            ::rename(native(heldBackup).constData(), native(backup).constData());
    };

    // 2. The document becomes the backup; a hard link keeps it in place
    // meanwhile. The file behind a link never moves: it is copied when it
    // cannot be linked.
    bool moved = false;
    if (::link(native(target).constData(), native(backup).constData()) != 0) {
        const bool done = throughLink ? copyWhole(target, backup, current.st_mode)
                                      : ::rename(native(target).constData(), native(backup).constData()) == 0;
        if (!done) {
            const int saved = errno;
            restoreBackup();
            errno = saved;
            fail(QStringLiteral("Не удалось создать резервную копию %1").arg(backup));
        }
        moved = !throughLink;
    }

    // 3. The new archive takes the document's place.
    if (::rename(native(packed).constData(), native(target).constData()) != 0) {
        const int saved = errno;
        if (moved)
            ::rename(native(backup).constData(), native(target).constData());
        else
            ::unlink(native(backup).constData());
        restoreBackup();
        errno = saved;
        fail(QStringLiteral("Не удалось переименовать %1").arg(packed));
    }
    if (!heldBackup.isEmpty())
        ::unlink(native(heldBackup).constData());
    SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (QFileInfo(backup).absolutePath() != QFileInfo(target).absolutePath())
        SyncPath(QFileInfo(backup).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void TQnVeskFile::setPassword()
{
    if (!m_password.isEmpty()) {
        QString old;
        InputPassword(QStringLiteral("Введите старый пароль"), old);
        if (old != m_password) {
            uiService().messageBox({TMsgDlgType::mtCustom, QStringLiteral("Сообщение"),
                                    QStringLiteral("Пароль неверный"), mbOK, 0});
            return;
        }
    }
    QString fresh = m_password;
    if (InputNewPassword(QStringLiteral("Установить пароль"), fresh))
        m_password = fresh;
}

void TQnVeskFile::unsetPassword()
{
    if (m_password.isEmpty())
        return;
    QString text;
    if (InputPassword(QStringLiteral("Снятие пароля"), text) && text == m_password) {
        m_password.clear();
        return;
    }
    uiService().messageBox({TMsgDlgType::mtCustom, QStringLiteral("Сообщение"),
                            QStringLiteral("Пароль неверный"), mbOK, 0});
}

void TQnVeskFile::readSettings()
{
    const TQnIniFile ini(m_workDir + QLatin1Char('/') + kSettingsFile);
    const QString main = QStringLiteral("MAIN");
    m_version = ini.ReadFloat(main, QStringLiteral("VERSION"), kSettingsVersion);
    m_generator = ini.ReadString(main, QStringLiteral("GENERATOR"), QString());
    m_dateModify = ini.ReadDate(main, QStringLiteral("DATE_MODIFY"), Date());
    m_timeModify = ini.ReadTime(main, QStringLiteral("TIME_MODIFY"), Time());
    m_author = ini.ReadString(main, QStringLiteral("AUTHOR"), QString());
    m_copyright = ini.ReadString(main, QStringLiteral("COPYRIGHT"), QString());
    m_description = ini.ReadString(main, QStringLiteral("DESCRIPTION"), QString());
    m_accessMode = ini.ReadNumber(main, QStringLiteral("ACCESS_MODE"), 0, 0, 255);
    m_accessPassword = ini.ReadString(main, QStringLiteral("ACCESS_PSW"), QString());
    m_windowState = ini.ReadNumber(main, QStringLiteral("WINDOW_STATE"), 0, 0, 255);
}

void TQnVeskFile::writeSettings()
{
    TQnIniFile ini(m_workDir + QLatin1Char('/') + kSettingsFile);
    const QString main = QStringLiteral("MAIN");
    ini.WriteFloat(main, QStringLiteral("VERSION"), kSettingsVersion);
    ini.WriteString(main, QStringLiteral("GENERATOR"), m_generator);
    ini.WriteDate(main, QStringLiteral("DATE_MODIFY"), m_dateModify);
    ini.WriteTime(main, QStringLiteral("TIME_MODIFY"), m_timeModify);
    ini.WriteString(main, QStringLiteral("AUTHOR"), m_author);
    ini.WriteString(main, QStringLiteral("COPYRIGHT"), m_copyright);
    ini.WriteString(main, QStringLiteral("DESCRIPTION"), m_description);
    ini.WriteInteger(main, QStringLiteral("ACCESS_MODE"), m_accessMode);
    ini.WriteString(main, QStringLiteral("ACCESS_PSW"), m_accessPassword);
    ini.WriteInteger(main, QStringLiteral("WINDOW_STATE"), m_windowState);
    // Written now, so a failure stops the save instead of packing stale settings.
    ini.UpdateFile();
}
