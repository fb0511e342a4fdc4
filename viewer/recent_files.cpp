/*
 * Keeps the recent-document list and the last folder in memory and moves them to and from section
 * MAIN of a per-user ini file. load trusts the declared entry count only as far as the section has
 * keys, keeps at most kMaxCount non-empty names and logs a count that is too large. save rewrites
 * the whole section. add, menuCaption and pathOfCaption keep the list and the recent menu in step.
 * programIniPath builds the ini name from the running program's file name.
 */
#include "viewer/recent_files.h"

#include "foundation/ini_file.h"
#include "platform/ui/ui_service.h"
#include "viewer/vesk_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {
const QString kSection = QStringLiteral("MAIN");
}

QString TQnRecentFiles::iniNameFor(const QString& programFile)
{
    QString name = programFile;
    name.replace(QStringLiteral("exe"), QStringLiteral("ini"), Qt::CaseInsensitive);
    // Replacing "exe" always changes the text, so a case-insensitive match means the name had no
    // "exe": "Viewer.EXE" becomes "Viewer.ini", while "viewer" becomes "viewer.ini".
    if (name.compare(programFile, Qt::CaseInsensitive) == 0)
        name += QStringLiteral(".ini");
    return name;
}

void TQnRecentFiles::load(const QString& iniPath, const QString& defaultDir)
{
    TQnIniFile ini(iniPath, TIniKind::User);
    m_lastDir = ini.ReadString(kSection, QStringLiteral("LAST_DIR"), defaultDir);
    m_files.clear();
    // A count past the keys of the section cannot be right: the entries are
    // looked for only as far as the section has keys.
    const int declared = ini.ReadInteger(kSection, QStringLiteral("COUNT_FILE"), 0);
    // For example, COUNT_FILE=9 in a section with 4 keys looks only at FILENAME_0 to FILENAME_3
    // and logs the mismatch.
    const int count = std::min(declared, ini.KeyCount(kSection));
    if (declared > count)
        uiLog(QStringLiteral("Файл %1, раздел [%2]: COUNT_FILE=%3, а ключей в разделе %4")
                  .arg(QFileInfo(iniPath).fileName(), kSection)
                  .arg(declared)
                  .arg(count));
    // Empty names are skipped without ending the scan, and the scan stops once kMaxCount names are
    // kept.
    for (int i = 0; i < count && m_files.size() < kMaxCount; ++i) {
        const QString file = ini.ReadString(kSection, QStringLiteral("FILENAME_%1").arg(i), QString());
        if (!file.isEmpty())
            m_files << file;
    }
}

QString TQnRecentFiles::startFolder() const
{
    if (!m_lastDir.isEmpty() && QFileInfo(m_lastDir).isDir())
        return m_lastDir;
    return QDir::homePath();
}

void TQnRecentFiles::save(const QString& iniPath) const
{
    TQnIniFile ini(iniPath, TIniKind::User);
    // Erasing first drops FILENAME keys that a longer earlier list left beyond the new count.
    ini.EraseSection(kSection);
    ini.WriteString(kSection, QStringLiteral("LAST_DIR"), m_lastDir);
    ini.WriteInteger(kSection, QStringLiteral("COUNT_FILE"), int(m_files.size()));
    for (int i = 0; i < m_files.size(); ++i)
        ini.WriteString(kSection, QStringLiteral("FILENAME_%1").arg(i), m_files.at(i));
    try {
        ini.UpdateFile();
    } catch (const EQnError&) {
        // Tried once: the ini object must not try (and report) again when it goes.
        ini.Rename(QString(), false);
        throw;
    }
}

void TQnRecentFiles::add(const QString& path)
{
    // Example: with [a, B, c], adding "b" gives [b, a, c]. The new path leads, and the old "B" is
    // dropped because it matches ignoring case.
    QStringList files{path};
    for (const QString& file : std::as_const(m_files))
        if (file.compare(path, Qt::CaseInsensitive) != 0 && files.size() < kMaxCount)
            files << file;
    m_files = files;
}

QString TQnRecentFiles::menuCaption(int index, const QString& path)
{
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}

QString TQnRecentFiles::pathOfCaption(const QString& caption)
{
    // Strips an optional '&', the digits and one space, so "&3 /home/a.doc" gives "/home/a.doc". A
    // caption without that prefix comes back whole.
    static const QRegularExpression prefix(QStringLiteral("^&?\\d+ "));
    QString path = caption;
    return path.remove(prefix);
}

QString TQnRecentFiles::programIniPath()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QDir(TQnVeskFile::getKavDir()).filePath(iniNameFor(program));
}
