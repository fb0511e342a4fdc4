/*
 * Tests TQnVeskFile as a whole document: a zip archive unpacked into a work folder of its own
 * under the app-data Kav folder, read from settings.ini on open and written back on save. Saves
 * keep one .~vesk backup, and password prompts go through a ScriptedUiService installed for each
 * whole test. Each work folder has a guard file recording pid, boot, start time and host, which
 * RemoveStaleWorkFolders uses to tell folders of ended processes from live ones. Helpers build
 * archives with makeZip and settings text in code page 1251. Some tests rely on Linux calls for
 * immutable folders, links, forks and file times.
 */
#include "viewer/vesk_file.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include "platform/core/sibling_files.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scripted_ui_service.h"
#include "foundation/folder_utils.h"
#include "platform/zip/zip_archive.h"
#include "viewer/recent_files.h"
#include "support/zip_fixture.h"
#include "support/error_message.h"
#include "support/test_support.h"

using vesk::test::makeZip;
using vesk::test::readBytes;
using vesk::test::writeBytes;
using vesk::test::ZipFixtureEntry;

namespace {

// Builds settings.ini text in code page 1251 with the given VERSION and any extra lines appended.
// Blanks in values are written as <SPACE_0032>, which the reader turns back into spaces.
QByteArray settingsIni(const QString& version, const QString& extra = {})
{
    return toCp1251(QStringLiteral("[MAIN]\r\nVERSION=%1\r\nGENERATOR=VeskViewer 2.3\r\nDATE_MODIFY=05.03.2024\r\n"
                                   "TIME_MODIFY=14:07:09\r\nAUTHOR=Иванов<SPACE_0032>И.<SPACE_0032>И.\r\n"
                                   "COPYRIGHT=ООО<SPACE_0032>Квант\r\nDESCRIPTION=Отчёт\r\nACCESS_MODE=1\r\n"
                                   "ACCESS_PSW=90DAD17FCFF9DC007EECF3757E79146E\r\nWINDOW_STATE=2\r\n%2")
                         .arg(version, extra));
}

// Lists a folder's entries, hidden ones included and sorted by name, so backups and leftovers show
// in the comparisons.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Makes a folder immutable, which stops even root from creating, renaming or
// removing anything in it; undone when the guard goes.
class ImmutableFolder
{
public:
    // m_ok records whether the flag was set, so the destructor clears only a flag this guard set.
    explicit ImmutableFolder(const QString& path) : m_path(path) { m_ok = set(true); }
    // Clearing the flag on destruction lets the temporary directory be removed after the test.
    ~ImmutableFolder()
    {
        if (m_ok)
            set(false);
    }
    bool ok() const { return m_ok; }

private:
    // Opens the folder itself, reads its inode flags, adds or removes the immutable flag and
    // writes the flags back; any failed step returns false.
    bool set(bool on)
    {
        // O_DIRECTORY makes the open fail unless the path is a folder.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The flags are read first, so only the immutable flag changes and the folder's other
        // flags stay.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            // Setting the immutable flag normally needs privilege; a refusal comes back as false
            // so the test can skip.
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString m_path;
    bool m_ok = false;
};

// Each test gets its own temporary app-data folder and a scripted UI that stays installed for the
// whole test.
class VeskFileTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    ScriptedUiService ui;
    // Declared after ui, so the scope is destroyed first and never outlives the service it
    // installed.
    UiServiceScope scope{ui};

    void SetUp() override { TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata"))); }
    void TearDown() override { TQnVeskFile::setAppDataFolder(QString()); }

    // A path inside the test's temporary directory.
    QString path(const QString& name) const { return tmp.filePath(name); }

    // Builds a document archive whose settings.ini is stored as Settings.INI. It holds data
    // folders spelled both data and Data, and a reports folder spelled both REPORTS and Reports,
    // and is encrypted when a password is given.
    QString minimalDocument(const QString& name, const QString& version = QStringLiteral("2,2"),
                            const QByteArray& password = {})
    {
        // The archive is built directly as a zip, not through a document's save.
        const QString file = path(name);
        makeZip(file,
                {{"Settings.INI", settingsIni(version)},  // letter case as a Windows tool may store it
                 {"sources.ini", "[MAIN]\r\nCOUNT=0\r\n"},
                 {"data/Склад/database.xml", "<xml/>"},
                 {"Data/Касса/database.xml", "<kassa/>"},
                 {"REPORTS/r.frf", "report"},
                 {"Reports/", {}, ZipFixtureEntry::Dir}},
                password);
        return file;
    }
};

// Naming a document sets up its work folder; opening fills it from the archive and reads the
// settings.
TEST_F(VeskFileTest, OpenUnpacksIntoPrivateWorkFolderAndReadsSettings)
{
    const QString file = minimalDocument(QStringLiteral("Отчёт.vesk"));
    TQnVeskFile doc;
    doc.setFileName(file);
    // The Kav folder sits under the app-data folder at Quenlor/Kav.
    const QString kav = TQnVeskFile::getKavDir();
    EXPECT_EQ(kav, path(QStringLiteral("appdata/Quenlor/Kav")));
    // The work folder is named after the document's base name plus a braced 36-character GUID in
    // capitals and dashes.
    EXPECT_TRUE(QFileInfo(doc.workDir()).fileName().contains(
        QRegularExpression(QStringLiteral("^Отчёт\\{[0-9A-F-]{36}\\}$"))))
        << doc.workDir().toStdString();
    EXPECT_EQ(QFileInfo(doc.workDir()).absolutePath(), kav);
    // The data and reports folders exist right after setFileName, before anything is opened.
    EXPECT_TRUE(QFileInfo(doc.dataDir()).isDir());
    EXPECT_TRUE(QFileInfo(doc.reportsDir()).isDir());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(kav).constData(), &st), 0);
    // Only the owner may read, enter or change the Kav folder: mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // open unpacks the archive into the work folder made by setFileName.
    ASSERT_TRUE(doc.open());
    // "data" and "Data" entries meet in one folder, reachable by either name.
    EXPECT_EQ(doc.dataDir(), doc.workDir() + QStringLiteral("/data"));
    // Both spellings of the data folder land in one folder, which holds both databases.
    EXPECT_EQ(filesIn(doc.dataDir()), QStringList({QStringLiteral("Касса"), QStringLiteral("Склад")}));
    EXPECT_EQ(readBytes(doc.workDir() + QStringLiteral("/Data/Склад/database.xml")), "<xml/>");
    EXPECT_EQ(readBytes(doc.workDir() + QStringLiteral("/data/Касса/database.xml")), "<kassa/>");
    EXPECT_EQ(readBytes(doc.reportsDir() + QStringLiteral("/r.frf")), "report");
    // VERSION=2,2 is read with a decimal comma as 2.2.
    EXPECT_DOUBLE_EQ(doc.version(), 2.2);
    EXPECT_EQ(doc.generator(), QStringLiteral("VeskViewer 2.3"));
    // The <SPACE_0032> tags come back as blanks.
    EXPECT_EQ(doc.author(), QStringLiteral("Иванов И. И."));
    EXPECT_EQ(doc.copyright(), QStringLiteral("ООО Квант"));
    EXPECT_EQ(doc.description(), QStringLiteral("Отчёт"));
    EXPECT_EQ(doc.accessMode(), 1);
    EXPECT_EQ(doc.accessPassword(), QStringLiteral("90DAD17FCFF9DC007EECF3757E79146E"));
    EXPECT_EQ(doc.windowState(), 2);
    // DATE_MODIFY is read as day.month.year, 05.03.2024 as 5 March 2024.
    EXPECT_DOUBLE_EQ(doc.dateModify(), EncodeDate(2024, 3, 5));
    // The time is compared with a small tolerance because it is a fraction of a day.
    EXPECT_NEAR(doc.timeModify(), EncodeTime(14, 7, 9, 0), 1e-9);

    // A second window on the same file gets a folder of its own.
    TQnVeskFile other;
    // Naming the same file again makes a new work folder with another GUID.
    other.setFileName(file);
    EXPECT_NE(other.workDir(), doc.workDir());

    // Kept so the first document's folder can be checked after another document deletes its own.
    const QString workDir = doc.workDir();
    {
        TQnVeskFile gone;
        gone.setFileName(file);
        ASSERT_TRUE(gone.open());
        const QString goneDir = gone.workDir();
        EXPECT_TRUE(QFileInfo(goneDir).isDir());
        // deleteWorkDir removes this document's folder only; doc's folder, checked below, stays.
        gone.deleteWorkDir();
        EXPECT_FALSE(QFileInfo::exists(goneDir));
    }
    EXPECT_TRUE(QFileInfo(workDir).isDir());
}

TEST_F(VeskFileTest, VersionRule)
{
    // Versions 2,2 and 2.2 are the program's own. 2,25 and 2,24 are taken as 22.5 and 22.4 and
    // round to 22, and unreadable text falls back to the default. 2,3 is too new and 2,1 too old,
    // each with its own message.
    const struct { const char* version; const char* error; } cases[] = {
        {"2,2", nullptr},
        {"2.2", nullptr},
        {"2,25", nullptr},  // 22.5 rounds to the even 22
        {"2,24", nullptr},
        {"abc", nullptr},   // unreadable: the default 2.2
        {"2,3", "Версия настроеек 2,3 выше версии программы 2,2"},
        {"2,1", "Приложение больше не поддерживает версию настроеек 2,1"},
    };
    // Each case builds a fresh archive with the version under test and opens it in a new document.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = minimalDocument(QStringLiteral("v.vesk"), QString::fromLatin1(c.version));
        TQnVeskFile doc;
        doc.setFileName(file);
        if (!c.error) {
            EXPECT_TRUE(doc.open());
            // Whatever was read, the program's own version is written back.
            doc.save();
            // After the save the settings hold VERSION=2,2, whatever version text the opened file
            // had.
            EXPECT_TRUE(fromCp1251(zipfile::readEntry(file, QStringLiteral("settings.ini")))
                            .contains(QStringLiteral("\r\nVERSION=2,2\r\n")));
            continue;
        }
        try {
            // A version outside the range is refused with the generic error type carrying a
            // version message, not as a damaged document.
            doc.open();
            ADD_FAILURE() << "opened";
        } catch (const EQnError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(VeskFileTest, BrokenArchivesAreCorruptAndNothingLeavesTheWorkFolder)
{
    // Every archive below is written to this one path and must open as damaged.
    const QString file = path(QStringLiteral("bad.vesk"));
    // A settings.ini missing, nested or renamed; an empty archive; and entries whose names climb
    // out of the work folder through "..", an absolute path or backslashes, or a symbolic link to
    // /etc.
    const QList<QList<ZipFixtureEntry>> archives = {
        {{"sources.ini", "[MAIN]"}},                                 // no settings.ini
        {{"sub/settings.ini", settingsIni(QStringLiteral("2,2"))}},  // not at the top
        {{"settings.ini.bak", settingsIni(QStringLiteral("2,2"))}},
        {},                                                          // empty archive
        {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"../x", "evil"}},
        {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"/abs", "evil"}},
        {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"data/../../x", "evil"}},
        {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"a\\..\\..\\x", "evil"}},
        {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"l", "/etc", ZipFixtureEntry::Link}},
    };
    for (const auto& entries : archives) {
        SCOPED_TRACE(entries.isEmpty() ? std::string("empty") : entries.last().name.toStdString());
        // The empty archive is only the 22-byte end-of-central-directory record, its signature
        // followed by 18 zero bytes.
        if (entries.isEmpty())
            writeBytes(file, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        else
            makeZip(file, entries);
        TQnVeskFile doc;
        doc.setFileName(file);
        try {
            doc.open();
            ADD_FAILURE() << "opened";
        } catch (const EQnVeskFileCorrupt& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(file));
        }
        // Nothing named x may appear beside the work folders or beside the document, wherever the
        // climbing names pointed.
        EXPECT_FALSE(QFileInfo::exists(TQnVeskFile::getKavDir() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
    }
    // Bytes that are no zip at all are also a damaged document.
    writeBytes(file, "not an archive");
    TQnVeskFile doc;
    doc.setFileName(file);
    EXPECT_THROW(doc.open(), EQnVeskFileCorrupt);

    // A file that does not exist raises its own not-found message, not the damaged-document one.
    TQnVeskFile missing;
    missing.setFileName(path(QStringLiteral("none.vesk")));
    try {
        missing.open();
        ADD_FAILURE() << "opened";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл %1 не найден").arg(path(QStringLiteral("none.vesk"))));
    }
}

// A number key of the settings that is no number in its range makes the
// document damaged.
TEST_F(VeskFileTest, SettingsNumbersOutOfRangeAreDamaged)
{
    const QString file = path(QStringLiteral("bad.vesk"));
    // Two keys, each given a non-number, a negative value, float notation or a value too large for
    // it.
    for (const char* edited : {"ACCESS_MODE=abc", "ACCESS_MODE=-1", "WINDOW_STATE=1e10", "WINDOW_STATE=256"}) {
        SCOPED_TRACE(edited);
        QByteArray settings = settingsIni(QStringLiteral("2,2"));
        // The key with its "=", for example "ACCESS_MODE=", used to find the line to change.
        const QByteArray key = QByteArray(edited).left(QByteArray(edited).indexOf('=') + 1);
        const qsizetype at = settings.indexOf(key);
        ASSERT_GE(at, 0);
        // Replaces the line from the key up to its CR with the edited text, so "ACCESS_MODE=1"
        // becomes "ACCESS_MODE=-1".
        settings.replace(at, settings.indexOf('\r', at) - at, edited);
        // The archive holds only settings.ini, so the damaged number is what the open reports.
        makeZip(file, {{"settings.ini", settings}});
        TQnVeskFile doc;
        doc.setFileName(file);
        EXPECT_EQ(vesk::test::messageOf([&] { doc.open(); }),
                  QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(file));
    }
}

TEST_F(VeskFileTest, EncryptedDocumentAsksUntilRightPasswordOrCancel)
{
    // One ASCII and one Cyrillic password; the archive is encrypted with the code page 1251 bytes
    // of each.
    for (const QString& right : {QStringLiteral("pw"), QStringLiteral("пароль")}) {
        SCOPED_TRACE(right.toStdString());
        const QString file = minimalDocument(QStringLiteral("enc.vesk"), QStringLiteral("2,2"), toCp1251(right));
        ui.clear();
        // Two answers are queued: a wrong password, then the right one. open asks again after the
        // wrong one.
        ui.answerText(QStringLiteral("wrong"));
        ui.answerText(right);
        TQnVeskFile doc;
        doc.setFileName(file);
        ASSERT_TRUE(doc.open());
        // The password that opened the archive is kept for the next save.
        EXPECT_EQ(doc.archivePassword(), right);
        // Two prompts: one for the wrong answer and one for the right.
        ASSERT_EQ(ui.shown().size(), 2);
        for (const auto& shown : ui.shown()) {
            EXPECT_EQ(shown.kind, ScriptedUiService::Kind::Password);
            EXPECT_EQ(shown.caption, QStringLiteral("Введите пароль"));
        }
        // The settings were read from the decrypted archive.
        EXPECT_EQ(doc.author(), QStringLiteral("Иванов И. И."));

        ui.clear();
        // Cancelling the prompt makes open return false with extraction state 0, not throw.
        ui.answerCancel();
        TQnVeskFile cancelled;
        cancelled.setFileName(file);
        EXPECT_FALSE(cancelled.open());
        EXPECT_EQ(cancelled.extractionState(), 0);
    }
}

TEST_F(VeskFileTest, SaveWritesSettingsAndKeepsExactlyOneBackup)
{
    // The folder holds only this document, so every file a save leaves is seen.
    const QString folder = path(QStringLiteral("docs"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/new.vesk");
    TQnVeskFile doc;
    doc.setFileName(file);
    doc.setAuthor(QStringLiteral("Петров"));
    doc.setAccessMode(2);
    doc.setWindowState(1);
    // Data written into the work folder before any save is what the archive must carry.
    writeBytes(doc.dataDir() + QStringLiteral("/base/t.txt"), "rows");
    // The first save has no earlier document, so no backup appears.
    doc.save();
    const QByteArray first = readBytes(file);
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("new.vesk")}));

    const QString settings = fromCp1251(zipfile::readEntry(file, QStringLiteral("settings.ini")));
    QStringList keys;
    for (const QString& line : settings.split(QStringLiteral("\r\n")))
        if (line.contains(QLatin1Char('=')))
            keys << line.section(QLatin1Char('='), 0, 0);
    // settings.ini holds exactly these ten keys, in this order.
    EXPECT_EQ(keys, QStringList({"VERSION", "GENERATOR", "DATE_MODIFY", "TIME_MODIFY", "AUTHOR", "COPYRIGHT",
                                 "DESCRIPTION", "ACCESS_MODE", "ACCESS_PSW", "WINDOW_STATE"}));
    EXPECT_TRUE(settings.contains(QStringLiteral("VERSION=2,2\r\n")));
    // No saved entry starts with the capital spelling Data.
    for (const TZipEntryInfo& e : zipfile::list(file))
        EXPECT_FALSE(e.name.startsWith(QLatin1String("Data"))) << e.name.toStdString();
    // The save stamped a modification date.
    EXPECT_GT(doc.dateModify(), 40000.0);

    writeBytes(doc.dataDir() + QStringLiteral("/base/t.txt"), "more rows");
    // The second save moves the first document to the .~vesk name and writes a new one.
    doc.save();
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("new.vesk"), QStringLiteral("new.~vesk")}));
    // The backup holds exactly the bytes of the first save.
    EXPECT_EQ(readBytes(folder + QStringLiteral("/new.~vesk")), first);
    const QByteArray second = readBytes(file);
    EXPECT_NE(second, first);

    // A third save replaces the backup with the second document; there is still only one backup.
    doc.save();
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("new.vesk"), QStringLiteral("new.~vesk")}));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/new.~vesk")), second);

    // What was saved opens again, with every value kept.
    TQnVeskFile again;
    again.setFileName(file);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.author(), QStringLiteral("Петров"));
    EXPECT_EQ(again.accessMode(), 2);
    EXPECT_EQ(again.windowState(), 1);
    EXPECT_EQ(readBytes(again.dataDir() + QStringLiteral("/base/t.txt")), "more rows");
}

TEST_F(VeskFileTest, SavingABackupDocumentRotatesNothing)
{
    // The document itself has the backup name .~vesk.
    const QString file = minimalDocument(QStringLiteral("old.~vesk"));
    TQnVeskFile doc;
    doc.setFileName(file);
    ASSERT_TRUE(doc.open());
    doc.setAuthor(QStringLiteral("Новый"));
    // Saving a document that already has the backup name writes it in place and makes no further
    // backup.
    doc.save();
    // The temporary folder holds only the app-data folder and the one document.
    EXPECT_EQ(filesIn(tmp.path()), QStringList({QStringLiteral("appdata"), QStringLiteral("old.~vesk")}));
    TQnVeskFile again;
    again.setFileName(file);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.author(), QStringLiteral("Новый"));
    EXPECT_DOUBLE_EQ(again.version(), 2.2);
}

// A document opened through a link (one kept on the desktop, say) is saved at
// the link's target with that file's permissions; the link stays a link, and
// the backup beside it is a file of its own holding the previous document.
TEST_F(VeskFileTest, SavingThroughALinkWritesTheLinksTarget)
{
    QDir().mkpath(path(QStringLiteral("desk")));
    QDir().mkpath(path(QStringLiteral("store")));
    const QString real = minimalDocument(QStringLiteral("store/real.vesk"));
    // Gives the target permissions other than the default, so a save that made a fresh file would
    // show up in its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = path(QStringLiteral("desk/doc.vesk"));
    // The link is relative, pointing from desk into store.
    ASSERT_EQ(::symlink("../store/real.vesk", QFile::encodeName(link).constData()), 0);
    const QString backup = path(QStringLiteral("desk/doc.~vesk"));

    // The bytes each save should leave in the backup: the document as it was before that save.
    QByteArray previous = readBytes(real);
    // Two rounds, so the second save finds the backup made by the first.
    for (const char* author : {"Первый", "Второй"}) {
        SCOPED_TRACE(author);
        TQnVeskFile doc;
        doc.setFileName(link);
        ASSERT_TRUE(doc.open());
        doc.setAuthor(QString::fromUtf8(author));
        doc.save();

        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
        // lstat does not follow links, so the link itself must still be a link.
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(::lstat(QFile::encodeName(real).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The target keeps mode 0640 after being rewritten.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        ASSERT_EQ(::lstat(QFile::encodeName(backup).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The backup sits beside the link, not beside the target, and is a plain file holding the
        // previous document.
        EXPECT_EQ(readBytes(backup), previous);
        // No backup or temporary file is left beside the target.
        EXPECT_EQ(filesIn(path(QStringLiteral("store"))), QStringList{QStringLiteral("real.vesk")});
        EXPECT_EQ(filesIn(path(QStringLiteral("desk"))), QStringList({"doc.vesk", "doc.~vesk"}));

        TQnVeskFile again;
        again.setFileName(real);
        ASSERT_TRUE(again.open());
        // Opening the target directly shows the author written through the link.
        EXPECT_EQ(again.author(), QString::fromUtf8(author));
        previous = readBytes(real);
    }
}

// A document whose name is as long as the file system allows saves, and
// keeps its backup, like any other.
TEST_F(VeskFileTest, ADocumentNamedAtTheLengthLimitSaves)
{
    // The longest file name in bytes that this file system allows.
    const long limit = ::pathconf(QFile::encodeName(tmp.path()).constData(), _PC_NAME_MAX);
    QString name = QStringLiteral(".~vesk");
    // Adds one Cyrillic letter at a time while the backup name still fits. With a limit of 255 and
    // two bytes per letter, the loop stops at 124 letters: a 254-byte backup name and a 253-byte
    // document name.
    while (QFile::encodeName(QStringLiteral("д") + name).size() <= limit)
        name.prepend(QStringLiteral("д"));
    // The document name is one byte shorter than its backup's, so both names fit.
    name.replace(QStringLiteral(".~vesk"), QStringLiteral(".vesk"));
    const QString file = path(name);
    TQnVeskFile doc;
    doc.setFileName(file);
    // Three saves: the first writes the document, the second makes the backup, the third replaces
    // it.
    doc.save();
    doc.save();
    doc.save();
    QStringList expected = {name, QString(name).replace(QStringLiteral(".vesk"), QStringLiteral(".~vesk"))};
    expected.sort();
    // Only the document and its backup may be left: no temporary or held file survives.
    QStringList found = filesIn(tmp.path());
    found.removeAll(QStringLiteral("appdata"));
    EXPECT_EQ(found, expected);
}

TEST_F(VeskFileTest, FailedSaveLeavesDocumentAndBackupAsTheyWere)
{
    // A folder path that is really a file: nothing can be created there.
    writeBytes(path(QStringLiteral("plain")), "file");
    // The document's folder would be a plain file, so the save cannot create anything.
    TQnVeskFile nowhere;
    nowhere.setFileName(path(QStringLiteral("plain/doc.vesk")));
    EXPECT_THROW(nowhere.save(), EQnError);
    // The plain file that stood in the way is unchanged.
    EXPECT_EQ(readBytes(path(QStringLiteral("plain"))), "file");

    // A folder standing where the document should be is neither replaced nor
    // moved to the backup name.
    writeBytes(path(QStringLiteral("dir.vesk/inner")), "inner");
    // A folder stands where the document file should be.
    TQnVeskFile onFolder;
    onFolder.setFileName(path(QStringLiteral("dir.vesk")));
    EXPECT_THROW(onFolder.save(), EQnError);
    EXPECT_EQ(readBytes(path(QStringLiteral("dir.vesk/inner"))), "inner");
    // The folder was not moved to the backup name.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dir.~vesk"))));

    // An existing document and backup in a folder nobody may change.
    const QString folder = path(QStringLiteral("locked"));
    // Two saves give this folder a document and a backup before it is locked.
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/doc.vesk");
    TQnVeskFile doc;
    doc.setFileName(file);
    doc.save();
    doc.save();
    const QByteArray document = readBytes(file);
    const QByteArray backup = readBytes(folder + QStringLiteral("/doc.~vesk"));
    {
        // While the folder is immutable no save can create, rename or remove a file in it.
        ImmutableFolder lock(folder);
        if (!lock.ok())
            GTEST_SKIP() << "cannot make a folder immutable here";
        // The failed save must raise an error.
        EXPECT_THROW(doc.save(), EQnError);
    }
    // After the lock is gone, the document and the backup still hold their bytes from before the
    // failed save.
    EXPECT_EQ(readBytes(file), document);
    EXPECT_EQ(readBytes(folder + QStringLiteral("/doc.~vesk")), backup);
    // No temporary or held file was left in the folder.
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("doc.vesk"), QStringLiteral("doc.~vesk")}));

}

TEST_F(VeskFileTest, PasswordCommandsAndEncryptedSave)
{
    TQnVeskFile doc;
    doc.setFileName(path(QStringLiteral("p.vesk")));
    // True when the last dialog shown is a message box captioned "Сообщение" saying the password
    // is wrong.
    const auto refused = [&] {
        return !ui.shown().isEmpty() && ui.shown().last().kind == ScriptedUiService::Kind::Message
            && ui.shown().last().caption == QStringLiteral("Сообщение")
            && ui.shown().last().text == QStringLiteral("Пароль неверный");
    };

    ui.answerText(QStringLiteral("секрет"));  // no password yet: straight to the new one
    // With no password set, setPassword asks only for the new one.
    doc.setPassword();
    EXPECT_EQ(doc.archivePassword(), QStringLiteral("секрет"));
    EXPECT_EQ(ui.shown().last().kind, ScriptedUiService::Kind::NewPassword);
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("Установить пароль"));

    // Now a password exists, so setPassword first asks for the current one; a wrong answer is
    // refused and the password stays.
    ui.answerText(QStringLiteral("не тот"));
    doc.setPassword();
    EXPECT_TRUE(refused());
    EXPECT_EQ(doc.archivePassword(), QStringLiteral("секрет"));

    // Cancelling the unset prompt leaves the password in place.
    ui.answerCancel();
    doc.unsetPassword();
    EXPECT_TRUE(refused());
    EXPECT_EQ(doc.archivePassword(), QStringLiteral("секрет"));

    // Saving with a password encrypts every entry except folders.
    doc.save();
    for (const TZipEntryInfo& e : zipfile::list(doc.fileName()))
        EXPECT_TRUE(e.encrypted || e.isDir) << e.name.toStdString();
    // The password is nowhere on disk in clear.
    QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories);
    // Every file under the temporary folder, work folders included, is searched for the password.
    while (it.hasNext()) {
        const QByteArray bytes = readBytes(it.next());
        EXPECT_FALSE(bytes.contains(toCp1251(QStringLiteral("секрет")))) << it.filePath().toStdString();
        // Searched in both code page 1251 and UTF-8 bytes.
        EXPECT_FALSE(bytes.contains(QStringLiteral("секрет").toUtf8())) << it.filePath().toStdString();
    }

    // The right current password removes it.
    ui.answerText(QStringLiteral("секрет"));
    doc.unsetPassword();
    EXPECT_TRUE(doc.archivePassword().isEmpty());
    doc.unsetPassword();  // nothing to remove: no prompt
    // The second unset asked for nothing, so its queued answer count stays at zero.
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // No password now, so one answer sets "pw".
    ui.answerText(QStringLiteral("pw"));
    doc.setPassword();
    // The first answer confirms the current password.
    ui.answerText(QStringLiteral("pw"));
    ui.answerText(QString());  // two empty fields remove the password
    doc.setPassword();
    EXPECT_TRUE(doc.archivePassword().isEmpty());
    // Without a password the next save leaves every entry unencrypted.
    doc.save();
    for (const TZipEntryInfo& e : zipfile::list(doc.fileName()))
        EXPECT_FALSE(e.encrypted) << e.name.toStdString();
}

TEST_F(VeskFileTest, InfoZipOpensAnEncryptedDocument)
{
    TQnVeskFile doc;
    doc.setFileName(path(QStringLiteral("z.vesk")));
    // The password is set directly, without prompts.
    doc.setArchivePassword(QStringLiteral("pw"));
    // The report file goes into the reports folder, which the archive stores under Reports/.
    writeBytes(doc.reportsDir() + QStringLiteral("/r.frf"), "report");
    doc.save();
    QProcess unzip;
    // The external unzip tool gets the password with -P and prints the entry to standard output
    // with -p.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("-p"),
                                         doc.fileName(), QStringLiteral("Reports/r.frf")});
    // Waits up to 30 seconds for unzip to end.
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_EQ(unzip.readAllStandardOutput(), "report");
}

TEST_F(VeskFileTest, WorkFolderDeletionIsGuarded)
{
    // No name: nothing to delete, and the current folder is never touched.
    const QString keep = QDir::current().filePath(QStringLiteral("vesk_keep_%1").arg(::getpid()));
    writeBytes(keep, "x");
    { TQnVeskFile empty; empty.deleteWorkDir(); }
    // A document with no file name deletes nothing.
    EXPECT_TRUE(QFileInfo::exists(keep));
    QFile::remove(keep);

    // A folder outside the per-user folder is left alone.
    TQnVeskFile doc;
    doc.setFileName(path(QStringLiteral("d.vesk")));
    const QString workDir = doc.workDir();
    // Pointing the app-data folder elsewhere puts the existing work folder outside the per-user
    // folder, so deleting it is refused.
    TQnVeskFile::setAppDataFolder(path(QStringLiteral("elsewhere")));
    doc.deleteWorkDir();
    EXPECT_TRUE(QFileInfo(workDir).isDir());
    // Back to the test's app-data folder, so the same work folder may be deleted again.
    TQnVeskFile::setAppDataFolder(path(QStringLiteral("appdata")));

    // Links inside go, their targets stay.
    writeBytes(path(QStringLiteral("precious/file")), "keep");
    // A link inside the data folder points to a folder outside the work folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("precious")), doc.dataDir() + QStringLiteral("/link")));
    writeBytes(doc.dataDir() + QStringLiteral("/t/x.txt"), "x");
    // Deleting the work folder removes the link and the files, but the folder the link pointed to
    // keeps its file.
    doc.deleteWorkDir();
    EXPECT_FALSE(QFileInfo::exists(workDir));
    EXPECT_EQ(readBytes(path(QStringLiteral("precious/file"))), "keep");
}

// A pid that no process has any more: a child that has ended and been reaped.
qint64 endedPid()
{
    // The child exits at once; the parent waits for it, so the pid names no process until the
    // system hands it out again.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The guard file with one of its lines changed.
QByteArray guardWith(const QByteArray& guard, const QByteArray& key, const QByteArray& value)
{
    // Splits on LF only, replaces every line that starts with "key=", and joins the lines back
    // with LF.
    QList<QByteArray> lines = guard.split('\n');
    for (QByteArray& line : lines)
        if (line.startsWith(key + '='))
            line = key + '=' + value;
    return lines.join('\n');
}

// The guard file with one line left out.
QByteArray guardWithout(const QByteArray& guard, const QByteArray& key)
{
    // Same split as guardWith, but drops the key's line instead of changing it.
    QList<QByteArray> lines = guard.split('\n');
    lines.removeIf([&](const QByteArray& line) { return line.startsWith(key + '='); });
    return lines.join('\n');
}

// RemoveStaleWorkFolders removes only work folders whose guard proves this machine's process
// behind them has ended, along with those guards. Everything else in the Kav folder stays.
TEST_F(VeskFileTest, StaleWorkFoldersAreRemovedAtStartAndLiveOnesKept)
{
    TQnVeskFile live;
    live.setFileName(path(QStringLiteral("live.vesk")));
    // The guard of a live document, used as the model for every changed guard below.
    const QByteArray guard = readBytes(TQnVeskFile::guardFileOf(live.workDir()));
    // The guard starts with this process's pid, followed by the boot line.
    EXPECT_TRUE(guard.startsWith("pid=" + QByteArray::number(::getpid()) + "\nboot=")) << guard.toStdString();
    // Boot and start are never written empty.
    EXPECT_FALSE(guard.contains("boot=\n"));
    EXPECT_FALSE(guard.contains("start=\n"));
    // The host line holds the tag of this machine.
    EXPECT_TRUE(guard.contains("\nhost=" + vesk::test::hostTag().toLatin1() + "\n")) << guard.toStdString();
    const QString kav = TQnVeskFile::getKavDir();

    // Folders named like work folders, each with unpacked content, and a
    // guard file of one kind or another (null: none).
    const qint64 ended = endedPid();
    // A guard like the live one, but naming a process that has ended.
    const QByteArray deadGuard = guardWith(guard, "pid", QByteArray::number(ended));
    // Each case pairs a work folder with its guard and whether the start-up clean-up must remove
    // it.
    const struct
    {
        const char* name;
        QByteArray guard;
        bool stale;  // a work folder of this machine whose process is gone
    } cases[] = {
        {"ended", deadGuard, true},
        {"reused", guardWith(guard, "start", "1"), true},  // this pid, but started at another time
        {"rebooted", guardWith(guard, "boot", "00000000-0000-0000-0000-000000000000"), true},
        // Written before guards named their machine: this boot's, so this machine's.
        {"unnamed machine", guardWithout(deadGuard, "host"), true},
        // Another machine with the same home folder: its pids and boots mean nothing here.
        {"other machine", guardWith(deadGuard, "host", "0123456789abcdef"), false},
        {"other machine's boot", guardWithout(guardWith(deadGuard, "boot", "00000000-0000-0000-0000-0000000000"), "host"),
         false},
        {"garbled", "not a guard", false},
        {"a guard with more", deadGuard + "note=mine\n", false},
        {"unguarded", QByteArray(), false},
    };
    // Folders that must go, and folders that must stay.
    QStringList staleDirs, keptDirs;
    // Documents are kept to the end of the test rather than destroyed at the end of each loop
    // turn.
    std::vector<std::unique_ptr<TQnVeskFile>> docs;
    for (const auto& c : cases) {
        auto doc = std::make_unique<TQnVeskFile>();
        doc->setFileName(path(QString::fromLatin1(c.name) + QStringLiteral(".vesk")));
        // Unpacked-looking content, so a kept folder can be checked by reading it back.
        writeBytes(doc->dataDir() + QStringLiteral("/base/rows.xml"), "decrypted rows");
        // A null guard means the case has no guard file at all.
        if (c.guard.isNull())
            QFile::remove(TQnVeskFile::guardFileOf(doc->workDir()));
        else
            writeBytes(TQnVeskFile::guardFileOf(doc->workDir()), c.guard);
        (c.stale ? staleDirs : keptDirs) << doc->workDir();
        docs.push_back(std::move(doc));
    }
    // The user's own folder, named like a work folder, and other things that
    // are no work folders or guards of their own.
    const QString users = kav + QStringLiteral("/Мои отчёты{12345678-1234-1234-1234-123456789ABC}");
    writeBytes(users + QStringLiteral("/отчёт.txt"), "the user's report");
    writeBytes(kav + QStringLiteral("/Log/01.01.2024.log"), "log");
    writeBytes(kav + QStringLiteral("/aliases.ini"), "[A]");
    writeBytes(kav + QStringLiteral("/keep{1234}/f"), "f");
    writeBytes(kav + QStringLiteral("/file{A0A0A0A0-0000-0000-0000-000000000000}"), "a file, not a folder");
    // Guard-file names with no folder: one naming a dead process must go, one naming this live
    // process stays, and one with unexpected content stays.
    const QString orphanDead = kav + QStringLiteral("/gone{B0A0A0A0-0000-0000-0000-000000000000}.pid");
    const QString orphanLive = kav + QStringLiteral("/busy{C0A0A0A0-0000-0000-0000-000000000000}.pid");
    const QString usersNote = kav + QStringLiteral("/note{D0A0A0A0-0000-0000-0000-000000000000}.pid");
    writeBytes(orphanDead, deadGuard);
    writeBytes(orphanLive, guard);
    writeBytes(usersNote, "pid=1\n");

    // The count is of folders removed: ended, reused, rebooted and unnamed machine, so 4. Orphan
    // guards are not counted.
    EXPECT_EQ(TQnVeskFile::RemoveStaleWorkFolders(), staleDirs.size());
    for (const QString& dir : staleDirs) {
        EXPECT_FALSE(QFileInfo::exists(dir)) << dir.toStdString();
        EXPECT_FALSE(QFileInfo::exists(TQnVeskFile::guardFileOf(dir))) << dir.toStdString();
    }
    // Kept folders still hold their content.
    for (const QString& dir : keptDirs)
        EXPECT_EQ(readBytes(dir + QStringLiteral("/data/base/rows.xml")), "decrypted rows") << dir.toStdString();
    EXPECT_EQ(readBytes(users + QStringLiteral("/отчёт.txt")), "the user's report");
    EXPECT_FALSE(QFileInfo::exists(orphanDead));
    EXPECT_TRUE(QFileInfo::exists(orphanLive));
    EXPECT_TRUE(QFileInfo::exists(usersNote));
    // The live document's folder and guard are untouched.
    EXPECT_TRUE(QFileInfo(live.dataDir()).isDir());
    EXPECT_EQ(readBytes(TQnVeskFile::guardFileOf(live.workDir())), guard);
    for (const char* kept : {"Log/01.01.2024.log", "aliases.ini", "keep{1234}/f",
                             "file{A0A0A0A0-0000-0000-0000-000000000000}"})
        EXPECT_TRUE(QFileInfo::exists(kav + QLatin1Char('/') + QLatin1String(kept))) << kept;
    // A second run finds nothing left to remove.
    EXPECT_EQ(TQnVeskFile::RemoveStaleWorkFolders(), 0);

    // The guard goes with its folder.
    const QString liveDir = live.workDir();
    // Deleting a work folder also deletes its guard.
    live.deleteWorkDir();
    EXPECT_FALSE(QFileInfo::exists(TQnVeskFile::guardFileOf(liveDir)));
}

// Two machines share the home folder and a host name: the second judges the
// first one's work folder by its own boot and processes only when it is its
// own; the first, after a restart, removes it.
TEST_F(VeskFileTest, AWorkFolderOfAnotherMachineNamedAlikeIsKept)
{
    // Two machine ids of equal length, standing for the two machines.
    const QByteArray first = "11111111111111111111111111111111", second = "22222222222222222222222222222222";
    // Replaces the source of the machine id with one that returns the given id.
    const auto asMachine = [](const QByteArray& id) { SetMachineIdSource([id] { return id; }); };
    // Resets the machine-id source when the test ends, even when an assertion ends it early.
    const struct Reset
    {
        ~Reset() { SetMachineIdSource(nullptr); }
    } reset;
    asMachine(first);
    TQnVeskFile open;
    open.setFileName(path(QStringLiteral("open.vesk")));
    writeBytes(open.dataDir() + QStringLiteral("/base/rows.xml"), "decrypted rows");
    const QString guard = TQnVeskFile::guardFileOf(open.workDir());
    // The guard's host tag is built from the first machine's id.
    EXPECT_TRUE(readBytes(guard).contains("\nhost=" + vesk::test::hostTag(first).toLatin1() + "\n"));
    // Seen from the other machine the process runs under another boot.
    writeBytes(guard, guardWith(readBytes(guard), "boot", "00000000-0000-0000-0000-000000000000"));

    // The second machine sees a host tag that is not its own and keeps the folder, whatever pid or
    // boot the guard names.
    asMachine(second);
    EXPECT_EQ(TQnVeskFile::RemoveStaleWorkFolders(), 0);
    EXPECT_EQ(readBytes(open.dataDir() + QStringLiteral("/base/rows.xml")), "decrypted rows");
    EXPECT_TRUE(QFileInfo::exists(guard));

    // Back on the first machine, the boot in the guard is not the current one, so the folder
    // counts as stale.
    asMachine(first);
    EXPECT_EQ(TQnVeskFile::RemoveStaleWorkFolders(), 1);
    // The folder goes with its decrypted rows.
    EXPECT_FALSE(QFileInfo::exists(open.workDir()));
}

// Run only as the child of the next test: saves a document over and over
// until it is killed.
TEST(VeskFileChild, DISABLED_SaveUntilKilled)
{
    // Both values come from the parent test's environment; run on its own, the child skips.
    const QString appData = qEnvironmentVariable("VESK_CHILD_APPDATA");
    const QString file = qEnvironmentVariable("VESK_CHILD_DOCUMENT");
    if (appData.isEmpty() || file.isEmpty())
        GTEST_SKIP() << "run by KilledSaveLeavesNothingBehindForLong";
    // Shares the parent's app-data folder, so the parent can see and clean up the child's work
    // folders.
    TQnVeskFile::setAppDataFolder(appData);
    TQnVeskFile doc;
    doc.setFileName(file);
    // 6 MiB of random bytes that compress poorly, so each archive takes long enough to write for
    // the parent to catch one part-way.
    QByteArray noise(6 << 20, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeBytes(doc.dataDir() + QStringLiteral("/base/noise.bin"), noise);
    // Saves without end; only the parent's kill stops it.
    for (;;)
        doc.save();
}

TEST_F(VeskFileTest, KilledSaveLeavesNothingBehindForLong)
{
    const QString folder = path(QStringLiteral("docs"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/doc.vesk");
    // ensureKavDir makes the Kav folder if it is missing.
    const QString kav = TQnVeskFile::ensureKavDir();

    // A process saving the document is killed while its new archive is being written.
    QStringList leftovers;
    // Up to 5 tries, stopping as soon as a kill leaves a temporary archive behind.
    for (int attempt = 0; attempt < 5 && leftovers.isEmpty(); ++attempt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_CHILD_APPDATA"), TQnVeskFile::appDataFolder());
        env.insert(QStringLiteral("VESK_CHILD_DOCUMENT"), file);
        child.setProcessEnvironment(env);
        // Runs this same test program, limited to the disabled child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=VeskFileChild.DISABLED_SaveUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Polls every 0.5 ms for up to 60 seconds until a ".~tmp-" name appears beside the
        // document, or the child ends.
        while (clock.elapsed() < 60000 && child.state() == QProcess::Running
               && !filesIn(folder).join(QLatin1Char('|')).contains(QStringLiteral(".~tmp-")))
            ::usleep(500);
        // A hard kill, so the child cannot remove its temporary archive.
        child.kill();
        child.waitForFinished();
        for (const QString& name : filesIn(folder))
            if (name.contains(QStringLiteral(".~tmp-")))
                leftovers << name;
    }
    ASSERT_FALSE(leftovers.isEmpty()) << "the child never got to write its archive";
    SCOPED_TRACE(leftovers.join(QLatin1Char(' ')).toStdString());
    // Each leftover starts with the document's full name followed by ".~tmp-".
    for (const QString& name : leftovers)
        EXPECT_TRUE(name.startsWith(QStringLiteral("doc.vesk.~tmp-"))) << name.toStdString();
    // The dead child's work folders are still in the Kav folder.
    QStringList childDirs = QDir(kav).entryList({QStringLiteral("doc{*}")}, QDir::Dirs);
    EXPECT_FALSE(childDirs.isEmpty());

    // The next start removes the dead process's work folders...
    EXPECT_EQ(TQnVeskFile::RemoveStaleWorkFolders(), childDirs.size());
    // No folder of the child's document remains after the clean-up.
    EXPECT_TRUE(QDir(kav).entryList({QStringLiteral("doc{*}")}, QDir::Dirs).isEmpty());

    // ...and the next save of the document its temporary archive (and a held
    // backup), but nothing that only looks alike or belongs to a running process.
    const QString aside = leftovers.first();
    // Splitting on dashes must give exactly the four fields.
    QStringList parts = aside.split(QLatin1Char('-'));  // "doc.vesk.~tmp", host, pid, random
    ASSERT_EQ(parts.size(), 4) << aside.toStdString();
    // Swapping in this running process's pid makes a leftover that must be kept.
    parts[2] = QString::number(::getpid());
    // Names that look like leftovers but must stay: a wrong suffix, another extension, the same
    // tail after another document's name, a live pid, and a foreign host field.
    const QStringList lookalikes = {
        QStringLiteral("doc.vesk.~tmp-notes"),
        QStringLiteral("doc.vesk.bak"),
        QStringLiteral("other.vesk") + aside.mid(8),
        parts.join(QLatin1Char('-')),
        QString(aside).replace(QStringLiteral(".~tmp-"), QStringLiteral(".~tmp-elsewhere_")),
    };
    for (const QString& name : lookalikes)
        writeBytes(folder + QLatin1Char('/') + name, "keep");
    // A held backup is renamed, never written by the archive library: its
    // name has no ".XXXXXX" of that library's.
    const QString heldBackup = QString(aside).replace(QStringLiteral("doc.vesk.~tmp-"), QStringLiteral("doc.~vesk.~old-"))
                                   .section(QLatin1Char('.'), 0, 2);
    // The held backup is the leftover's name under the backup prefix, cut before its third dot.
    // For example "doc.vesk.~tmp-h-12-r.AbCdEf" becomes "doc.~vesk.~old-h-12-r".
    writeBytes(folder + QLatin1Char('/') + heldBackup, "held backup");
    // The child may have been killed before its first save finished, so there may be no document
    // and hence no backup.
    const bool hadDocument = QFileInfo::exists(file);
    TQnVeskFile doc;
    doc.setFileName(file);
    // This save must remove the dead process's temporary archive and held backup.
    doc.save();
    QStringList expected = lookalikes;
    expected << QStringLiteral("doc.vesk");
    if (hadDocument)
        expected << QStringLiteral("doc.~vesk");
    expected.sort();
    // The folder holds the lookalikes, the document and, if one existed before, the backup.
    EXPECT_EQ(filesIn(folder), expected);
}

class FreeSpaceScope
{
public:
    // Every free-space query returns the given number of bytes, whatever the path.
    explicit FreeSpaceScope(qint64 bytes) { zipfile::setFreeSpaceQuery([bytes](const QString&) { return bytes; }); }
    // Restores the default query, so later tests see the real disk.
    ~FreeSpaceScope() { zipfile::setFreeSpaceQuery({}); }
};

TEST_F(VeskFileTest, DocumentThatWouldNotFitTheDiskIsRefused)
{
    const QString file = path(QStringLiteral("big.vesk"));
    // Settings plus a 2 MiB zero-filled entry.
    makeZip(file, {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"data/t.bin", QByteArray(2 << 20, '\0')}});
    // The disk reports only 1 MiB free.
    FreeSpaceScope space(1 << 20);
    TQnVeskFile doc;
    doc.setFileName(file);
    try {
        doc.open();
        ADD_FAILURE() << "opened";
    } catch (const EZipNoSpace& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Недостаточно места на диске для распаковки архива %1: "
                                              "нужно 3 МБ, свободно 1 МБ").arg(file));
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
    // The refusal comes before anything is unpacked: no settings.ini and no data.
    EXPECT_FALSE(QFileInfo::exists(doc.workDir() + QStringLiteral("/settings.ini")));
    EXPECT_TRUE(filesIn(doc.dataDir()).isEmpty());
}

TEST_F(VeskFileTest, DocumentPastTheUnpackLimitIsDamaged)
{
    // The default total unpack limit is 4 GiB.
    EXPECT_EQ(TQnVeskFile::unpackLimits().totalBytes, qint64(4) << 30);
    const QString file = path(QStringLiteral("zeros.vesk"));
    makeZip(file, {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {"data/t.bin", QByteArray(2 << 20, '\0')}});
    // The unpack limit is read from the program's ini file, in section ARCHIVE.
    const QString programIni = TQnRecentFiles::programIniPath();
    for (const char* limit : {"1", "0"}) {
        SCOPED_TRACE(limit);
        // A limit of 1 MB is below the 2 MiB entry; 0 lifts the limit and the document opens.
        writeBytes(programIni, QByteArray("[ARCHIVE]\r\nUNPACK_LIMIT_MB=") + limit + "\r\n");
        TQnVeskFile doc;
        doc.setFileName(file);
        if (limit == QByteArray("0")) {
            EXPECT_TRUE(doc.open());
            continue;
        }
        try {
            doc.open();
            ADD_FAILURE() << "opened";
        } catch (const EQnVeskFileCorrupt& e) {
            // Going past the limit counts as a damaged document, not as a lack of space.
            EXPECT_EQ(e.message(), QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(file));
        }
        // Nothing reaches the data folder when the limit stops the open.
        EXPECT_TRUE(filesIn(doc.dataDir()).isEmpty());
    }
}

// What a killed save left beside a document goes when the document opens,
// unless the process named in it may still be writing it.
TEST_F(VeskFileTest, LeftoversOfAKilledSaveGoWhenTheDocumentOpens)
{
    // A process id that names no process any more.
    const qint64 deadPid = vesk::test::finishedProcessId();
    // Splits the prefix at its last dot, for example "doc.vesk.~tmp" into "doc.vesk" and "~tmp",
    // and builds a leftover name carrying the given pid.
    const auto leftover = [&](const char* prefix, qint64 pid) {
        const QString name = QString::fromLatin1(prefix);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return vesk::test::leftoverName(name.left(dot), name.mid(dot + 1), pid);
    };

    const QString file = minimalDocument(QStringLiteral("doc.vesk"));
    // This process's pid with a library-style suffix, given an old file time below.
    const QString reusedPid = leftover("doc.vesk.~tmp", ::getpid()) + QStringLiteral(".Ab12Cd");
    // These must go on open: the dead process's temporary archive and held backup, and the old
    // file whose pid now belongs to this process.
    const QStringList gone = {leftover("doc.vesk.~tmp", deadPid), leftover("doc.~vesk.~old", deadPid), reusedPid};
    // These must stay: a leftover of this running process, and a leftover of another document.
    const QStringList kept = {leftover("doc.vesk.~tmp", ::getpid()), leftover("other.vesk.~tmp", deadPid)};
    for (const QString& name : gone + kept)
        writeBytes(path(name), "partial");
    // Written long before this process started: its pid was another process's.
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
    // Sets both access and modification times of the file to a fixed moment long before this
    // process started.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(reusedPid)).constData(), old, 0), 0);

    TQnVeskFile doc;
    doc.setFileName(file);
    // Opening the document removes its own leftovers.
    ASSERT_TRUE(doc.open());
    for (const QString& name : gone)
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(path(name))) << name.toStdString();
}

TEST_F(VeskFileTest, WorkFolderNestedBeyondTheLongestPathIsDeleted)
{
    // An archive entry 2,100 folders deep: its path is far longer than any
    // path the system accepts.
    QByteArray deep;
    // 2100 levels of "a/" make 4200 bytes of folder names, longer than the 4096 bytes of Linux's
    // PATH_MAX.
    for (int i = 0; i < 2100; ++i)
        deep += "a/";
    const QString file = path(QStringLiteral("deep.vesk"));
    makeZip(file, {{"settings.ini", settingsIni(QStringLiteral("2,2"))}, {deep + "x", "decrypted"}});
    TQnVeskFile doc;
    doc.setFileName(file);
    // Unpacking this deep entry succeeds.
    ASSERT_TRUE(doc.open());
    // The full path of the unpacked file is longer than any path the system accepts in a single
    // call.
    EXPECT_GT(doc.workDir().size() + deep.size(), PATH_MAX);
    const QString workDir = doc.workDir();
    // Deleting the work folder must still remove everything inside it.
    doc.deleteWorkDir();
    EXPECT_FALSE(QFileInfo::exists(workDir));
    // The deletion shows no message.
    EXPECT_TRUE(ui.messages().isEmpty());
}

} // namespace
