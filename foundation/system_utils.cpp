/*
 * Answers system queries through Qt: user and temporary folders from QStandardPaths and QDir, the
 * version from the application's version text, the computer name from QSysInfo, and provider
 * ProgIDs from TProviderRegistry. Questions to the user go through uiService. The functions share
 * no state. The folder, version and name queries answer with an empty text or 0 when the
 * information is unavailable.
 */
#include "foundation/system_utils.h"
#include "platform/provider/provider_registry.h"
#include "platform/ui/ui_service.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QSysInfo>

// Unknown codes give an empty text. The three application-data codes all map to the generic data
// folder. Trailing slashes are cut, but a lone "/" stays.
QString GetSpecialFolder(int csidl)
{
    QStandardPaths::StandardLocation location;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    case CSIDL_MYPICTURES: location = QStandardPaths::PicturesLocation; break;
    default: return QString();
    }
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return QString();
    if (location == QStandardPaths::GenericDataLocation) {
        // The program's own per-user folder is made inside it.
        if (!QDir().mkpath(path))
            return QString();
    } else if (!QFileInfo(path).isDir()) {
        // The user's folders are theirs to make: a missing one is the home folder.
        path = QDir::homePath();
    }
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString GetAppDataFolder()
{
    return GetSpecialFolder(CSIDL_APPDATA);
}

QString GetDocumentsFolder()
{
    return GetSpecialFolder(CSIDL_PERSONAL);
}

// Unlike GetSpecialFolder, the result always ends in "/", so a file name can be appended directly.
QString GetTempFolder()
{
    QString path = QDir::tempPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString GetTempDirectory()
{
    return GetTempFolder();
}

QString GetLongFileName(const QString& path)
{
    return path;
}

namespace {

// Example: "2.5" gives 2,5,0,0, and "1.2.3.4.5" keeps 1,2,3,4. A part that is not a number counts
// as 0. An empty version gives an empty list, which the callers turn into an empty text.
QList<int> versionNumbers()
{
    QList<int> numbers;
    const QString version = QCoreApplication::applicationVersion().trimmed();
    if (version.isEmpty())
        return numbers;
    for (const QString& part : version.split(QLatin1Char('.')))
        numbers << part.trimmed().toInt();
    while (numbers.size() < 4)
        numbers << 0;
    return numbers.mid(0, 4);
}

} // namespace

QString GetFileVersionText()
{
    const QList<int> n = versionNumbers();
    if (n.isEmpty())
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

QString GetShortVersionText()
{
    const QList<int> n = versionNumbers();
    if (n.isEmpty())
        return QString();
    return QStringLiteral("%1.%2").arg(n[0]).arg(n[1]);
}

// 0 when the running executable's file cannot be found.
TDateTime GetExeFileDate()
{
    const QFileInfo info(QCoreApplication::applicationFilePath());
    if (!info.exists())
        return 0;
    return qtToDateTime(info.lastModified());
}

QString GetComputerNameOrEmpty()
{
    return QSysInfo::machineHostName().trimmed();
}

QString GetComputerNameText()
{
    const QString name = GetComputerNameOrEmpty();
    return name.isEmpty() ? QStringLiteral("Не определен") : name;
}

// Answers whether Qt's SQLite driver can be loaded; any exception counts as unavailable.
bool IsBDEAvailable()
{
    try {
        return QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
    } catch (...) {
        return false;
    }
}

// Lists the ProgID of each registered provider class whose regKey/regName value contains regValue,
// ignoring letter case, in the order classes() gives. When the ProgID itself is asked for (key
// "ProgID", no name), the matched value is that ProgID. Otherwise the ProgID is read separately,
// and a class without one is skipped. The list is cleared first, so an empty regValue leaves it
// empty.
void FindRegisteredProgIDs(QStringList* strings, const QString& regKey, const QString& regName,
                           const QString& regValue)
{
    if (!strings)
        return;
    strings->clear();
    if (regValue.isEmpty())
        return;
    const bool valueIsProgId = regKey.compare(QLatin1String("ProgID"), Qt::CaseInsensitive) == 0 && regName.isEmpty();
    for (const TProviderClass& cls : TProviderRegistry::instance().classes()) {
        QString value;
        if (!cls.readValue(regKey, regName, value) || !value.contains(regValue, Qt::CaseInsensitive))
            continue;
        if (valueIsProgId) {
            strings->append(value);
        } else {
            QString progId;
            if (cls.readValue(QStringLiteral("ProgID"), QString(), progId))
                strings->append(progId);
        }
    }
}

bool ConfirmOk(const QString& text)
{
    return uiService().confirmOk(text);
}

int AskYesNoCancel(const QString& text)
{
    return uiService().askYesNoCancel(text);
}
