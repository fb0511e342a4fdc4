/*
 * Returns the program's per-user folder, always ending in a slash. A non-empty folder set by
 * setKavFolder, trimmed, comes first; otherwise it is the writable generic data location plus
 * Quenlor/Kav.
 */
#include "foundation/user_folders.h"

#include <QStandardPaths>

namespace {

QString& kavOverride()
{
    static QString folder;
    return folder;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString kavFolder()
{
    if (!kavOverride().isEmpty())
        return withSlash(kavOverride());
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + QStringLiteral("/Quenlor/Kav"));
}

QString kavLogFolder()
{
    return kavFolder() + QStringLiteral("Log/");
}

void setKavFolder(const QString& folder)
{
    kavOverride() = folder.trimmed();
}
