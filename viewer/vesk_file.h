#pragma once
#include <QObject>
#include <QString>
#include "platform/core/error.h"
#include "platform/text/date_time.h"

// A document archive that is damaged or lacks a required file.
VESK_DECLARE_ERROR(EQnVeskFileCorrupt, EQnError)
// A document the user may not write: it is never saved over ("Файл %s только для чтения").
VESK_DECLARE_ERROR(EVeskFileReadOnly, EQnError)

class TQnCDSSession;
class TQnCDSStorage;
class TQnConnectionList;
class TQnDBChargeList;
class TQnEnvironment;
class TQnLayoutPageControl;
class TQnMetaCoordinator;
class TQnMetaScript;
class TQnMetaSourceList;
class TQnSQLScriptList;
class TSqlSession;
struct TZipLimits;

// What a look through a part file found.
struct TIniPartCheck
{
    bool iniText = false;      // it reads as ini text (TQnVeskFile::isIniPart)
    bool hasSection = false;   // it has a section of the name looked for
    bool hasKey = false;       // that section holds the key looked for
    // The first line inside a section that is no key=value (trimmed, at
    // most 64 characters), and its section; empty when there is none.
    QString noiseLine;
    QString noiseSection;
};

// The document file: the ".vesk" ZIP archive and the private work folder it
// is unpacked into while the document is open ("<per-user folder>/<name>{GUID}"
// with "Data" and "Reports"), and the document's own settings in
// "settings.ini". The archive password lives only in this object's memory.
class TQnVeskFile : public QObject
{
    Q_OBJECT
public:
    // The settings version this program reads and writes.
    static constexpr double kSettingsVersion = 2.2;

    explicit TQnVeskFile(QObject* owner = nullptr);
    // Deletes the work folder.
    ~TQnVeskFile() override;

    // Sets the path; a non-empty one gets a new work folder (made with its
    // "Data" and "Reports") named after the file and a new GUID.
    void setFileName(const QString& path);
    // Deletes the work folder with everything in it, and its guard file. Only a
    // folder of this program's own making is touched: inside the per-user
    // folder, named with a braced GUID at the end; anything else (or an empty
    // path) is left alone.
    void deleteWorkDir();

    // Removes what a stopped save left beside the document ("<document>.~tmp-
    // <host>-<pid>-<random>", beside the file a link leads to, and a put-aside
    // backup) when the process that made it no longer runs on this machine;
    // called by open and save.
    void removeSaveLeftovers() const;
    // How far a document may unpack: section "ARCHIVE", key "UNPACK_LIMIT_MB"
    // of the program's per-user ini (all entries together, in MiB; 0: no
    // limit; 4096 when absent), and no entry past 100 MB, nor all entries
    // together past 100 MB, that expand more than 1000 times their packed size.
    static TZipLimits unpackLimits();

    // Unpacks the archive into the work folder, asking for the archive password
    // ("Введите пароль") as long as an entry cannot be decrypted, then reads
    // "settings.ini" and applies the version rule. False when the user cancelled
    // the password prompt. Throws EQnError for a missing file or a refused
    // version, EQnVeskFileCorrupt for a damaged archive (one that would unpack
    // past unpackLimits() included) or no "settings.ini".
    bool open();
    // Writes "settings.ini" and packs the work folder into the document. The new
    // archive is built beside the document (named "<document>.~tmp-<host>-<pid>-
    // <random>") and checked before the previous file becomes the ".~vesk"
    // backup; on any failure the document and its backup stay as they were and
    // the error is raised. A document opened through a link is written at the
    // link's target (keeping its permissions; the link stays) and its backup
    // is a file of its own. Such temporary files left beside the document by
    // a process of this machine that no longer runs are removed first. A
    // document the user may not write raises EVeskFileReadOnly (checkWritable)
    // before anything is written.
    void save();
    // Raises EVeskFileReadOnly when the document (the file its link leads to)
    // exists and the user may not write it; a missing one may be made.
    void checkWritable() const;
    // The archive-password commands; they take effect on the next save.
    void setPassword();
    void unsetPassword();

    // Create a missing folder; "Не возможно создать рабочую директорию %s" on
    // failure. The work folder's guard file is written before the folder.
    void createWorkDir();
    void createDataDir();
    void createReportsDir();

    // The program's per-user folder ("Quenlor/Kav" under the user's data
    // location), its log folder (with a trailing "/"), and the program's folder.
    static QString getKavDir();
    static QString getLogDir();
    static QString getProgramDir();
    // Makes the per-user folder when missing, readable by its owner only (it
    // holds unpacked, decrypted documents); returns it.
    static QString ensureKavDir();
    // Every work folder has a guard file beside it ("<work folder>.pid") naming
    // the process that uses it (pid, boot, the process's start time, so a
    // reused pid does not count, and the machine). Called once at start-up:
    // removes the work folders, with their guard files, whose guard says their
    // process of this machine no longer runs (left by a program that was
    // killed), and such guard files left alone. A folder without a guard of
    // this form is not a work folder and stays. Returns how many work folders
    // went.
    static int RemoveStaleWorkFolders();
    static QString guardFileOf(const QString& workDir);
    // Replaces the user's data location (tests); empty restores the real one.
    static void setAppDataFolder(const QString& folder);
    static QString appDataFolder();

    // The part files of the work folder, one loader and one saver per object
    // list, section "MAIN". A loader or saver given no list raises the list's
    // message (the SQL-script and data ones do nothing). A required part file
    // ("environments.ini", "connections.ini", "sources.ini", "coordinator.ini",
    // "pages.ini") that is absent raises EQnVeskFileCorrupt before anything
    // could create it. A part that is there (required or not) and is no ini
    // text, or lacks its section "MAIN", raises EQnVeskFileCorrupt too; the
    // optional ones ("scripts.ini", "sql_scripts.ini", "charges.ini") may be
    // absent, as in documents made before those lists were kept, and then
    // read as empty lists.
    void LoadEnvironment(TQnEnvironment* environment);
    void SaveEnvironment(TQnEnvironment* environment);
    void LoadConnections(TQnConnectionList* connections);
    void SaveConnections(TQnConnectionList* connections);
    void LoadScripts(TQnMetaScript* scripts);
    void SaveScripts(TQnMetaScript* scripts);
    // Each script is read on bdeSession (the window's connection list's session).
    void LoadSQLScripts(TQnSQLScriptList* scripts, TSqlSession* bdeSession);
    void SaveSQLScripts(TQnSQLScriptList* scripts);
    void LoadSources(TQnMetaSourceList* sources);
    void SaveSources(TQnMetaSourceList* sources);
    void LoadCoordinator(TQnMetaCoordinator* coordinator);
    void SaveCoordinator(TQnMetaCoordinator* coordinator);
    void LoadPages(TQnLayoutPageControl* pages);
    void SavePages(TQnLayoutPageControl* pages);
    void LoadCharges(TQnDBChargeList* charges);
    void SaveCharges(TQnDBChargeList* charges);
    // Empties the session and loads one virtual database per database folder
    // of "data" (leftovers of an interrupted save are no databases). The first
    // failure stops the loop; databases loaded before it stay.
    void LoadData(TQnCDSSession* session);
    // Saves every database of the session into "data"; folders of databases
    // the session no longer has are removed once all are written.
    void SaveData(TQnCDSSession* session);
    TQnCDSStorage* storage() const { return m_storage; }
    // The path of a part file in the work folder; the check of a required one.
    QString partFile(const QString& name) const;
    // Whether a part file reads as ini text: no control characters outside
    // tab and line ends, and nothing but blanks and comments before the first
    // section. A part that does not makes the document damaged.
    static bool isIniPart(const QString& path);
    // The same look, noting whether the file holds section (ASCII, matched
    // ignoring letter case, as the ini file matches it). One pass.
    static TIniPartCheck checkIniPart(const QString& path, const QString& section, const QString& key = QString());
    QString requiredPartFile(const QString& name) const;

    // The folder of the document with a trailing "/" (empty without a name).
    QString getFileDir() const;

    QString fileName() const { return m_fileName; }
    QString workDir() const { return m_workDir; }
    // "<work folder>/data", the virtual databases; "Data" beside it is the same
    // folder (a link), and archive entries under either spelling land in it.
    QString dataDir() const { return m_dataDir; }
    QString reportsDir() const { return m_reportsDir; }
    // 2 while unpacking goes on, 0 once the password prompt was cancelled.
    int extractionState() const { return m_extractionState; }

    double version() const { return m_version; }
    TDateTime dateModify() const { return m_dateModify; }
    TDateTime timeModify() const { return m_timeModify; }
    int accessMode() const { return m_accessMode; }
    void setAccessMode(int mode) { m_accessMode = mode; }
    // MD5String of the access password.
    QString accessPassword() const { return m_accessPassword; }
    void setAccessPassword(const QString& digest) { m_accessPassword = digest; }
    QString author() const { return m_author; }
    void setAuthor(const QString& text) { m_author = text; }
    QString generator() const { return m_generator; }
    void setGenerator(const QString& text) { m_generator = text; }
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    QString copyright() const { return m_copyright; }
    void setCopyright(const QString& text) { m_copyright = text; }
    int windowState() const { return m_windowState; }
    void setWindowState(int state) { m_windowState = state; }
    // The archive password; empty when the archive is not encrypted.
    QString archivePassword() const { return m_password; }
    void setArchivePassword(const QString& password) { m_password = password; }

private:
    void readSettings();
    void writeSettings();
    void replaceDocument(const QString& packed, const QString& target);

    TQnCDSStorage* m_storage = nullptr;
    QString m_fileName;
    QString m_workDir;
    QString m_dataDir;
    QString m_reportsDir;
    int m_extractionState = 2;
    double m_version = kSettingsVersion;
    TDateTime m_dateModify = 0;
    TDateTime m_timeModify = 0;
    int m_accessMode = 0;
    QString m_accessPassword;
    QString m_author;
    QString m_generator;
    QString m_description;
    QString m_password;
    QString m_copyright;
    int m_windowState = 0;
};
