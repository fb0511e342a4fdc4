/*
 * Resolves a shipped file in two places. It tries the build-tree path beside the program first,
 * then the install path reached through a relative path from the program's folder. When neither
 * holds a file, it returns the build-tree path.
 */
#include "foundation/program_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The install places relative to the program's folder (the build sets them
// from its install directories).
#ifndef VESK_DATA_FROM_BIN
#define VESK_DATA_FROM_BIN "../share/veskviewer"
#endif
#ifndef VESK_MODULES_FROM_BIN
#define VESK_MODULES_FROM_BIN "../lib/veskviewer"
#endif

namespace {

// Only paths that are files count, so a directory at either place is skipped.
QString firstExisting(const QString& beside, const QString& installed)
{
    if (QFileInfo(beside).isFile())
        return beside;
    if (QFileInfo(installed).isFile())
        return installed;
    return beside;
}

QDir programFolder(const QString& programDir)
{
    // An empty programDir means the running program's own folder.
    return QDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
}

} // namespace

QString ProgramDataFile(const QString& name, const QString& programDir)
{
    const QDir dir = programFolder(programDir);
    // cleanPath folds the ".." of the install path: with the program folder /usr/bin, bitmap.bin
    // resolves to /usr/share/veskviewer/bitmap.bin.
    return firstExisting(QDir::cleanPath(dir.filePath(name)),
                         QDir::cleanPath(dir.filePath(QStringLiteral(VESK_DATA_FROM_BIN "/") + name)));
}

QString ProgramModuleFile(const QString& name, const QString& programDir)
{
    const QDir dir = programFolder(programDir);
    // Modules are looked up under "dll/" in the build tree but directly in the install folder.
    return firstExisting(QDir::cleanPath(dir.filePath(QStringLiteral("dll/") + name)),
                         QDir::cleanPath(dir.filePath(QStringLiteral(VESK_MODULES_FROM_BIN "/") + name)));
}
