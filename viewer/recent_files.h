#pragma once
#include <QString>
#include <QStringList>

// The list of recently opened documents, newest first, at most five, with the
// folder the file choosers start in. Kept in section "MAIN" of the per-user
// ini file: LAST_DIR, COUNT_FILE and FILENAME_0, FILENAME_1 ...
class TQnRecentFiles
{
public:
    static constexpr int kMaxCount = 5;

    // The ini file's name for a program file: every "exe" replaced by "ini",
    // ignoring case; a name without "exe" gets ".ini" appended, so the list
    // never lands in a file named like the program itself.
    static QString iniNameFor(const QString& programFile);
    // The running program's per-user ini file (the list and the program's
    // other per-user settings).
    static QString programIniPath();

    // Reads LAST_DIR (defaultDir when absent) and COUNT_FILE entries.
    void load(const QString& iniPath, const QString& defaultDir);
    // Erases "MAIN" and writes the list whole.
    void save(const QString& iniPath) const;

    // Puts path first; an older entry equal to it (ignoring case) goes, and
    // the list is cut to kMaxCount.
    void add(const QString& path);

    const QStringList& files() const { return m_files; }
    const QString& lastDir() const { return m_lastDir; }
    void setLastDir(const QString& dir) { m_lastDir = dir; }
    // The folder the file choosers start in and a new document is proposed
    // in: the one last used while it is there, else the user's home folder.
    QString startFolder() const;

    // The caption of the recent-menu item of entry index ("&1 path"), and the
    // path back from such a caption.
    static QString menuCaption(int index, const QString& path);
    static QString pathOfCaption(const QString& caption);

private:
    QStringList m_files;
    QString m_lastDir;
};
