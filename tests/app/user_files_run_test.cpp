// Runs of the real program over files of the user's: a document or a settings
// file the user may not write, a settings file from another editor, and the
// user's own folders, which the program never makes.
#include "support/ordinary_user.h"
#include "support/program_run.h"
#include "support/shop_document.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"

#include "foundation/command_line.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/vesk_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

class UserFilesRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQnVeskFile::setAppDataFolder(tmp.filePath("fixture-appdata"));
        TQnCommandLine::setProcessCommandLine("veskviewer");
        docPath = tmp.filePath("docs/shop.vesk");
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("docs")));
        vesk::test::makeShopDocument(docPath);
        ASSERT_TRUE(QFile::copy(docPath, pristine));
        ASSERT_TRUE(QDir().mkpath(kav));
    }
    void TearDown() override
    {
        TQnCommandLine::resetProcessCommandLine();
        TQnVeskFile::setAppDataFolder(QString());
    }

    // A run with its own home folder (where the user's folders would be).
    vesk::test::ProgramRun run(const QStringList& arguments, const QStringList& launcher = {})
    {
        vesk::test::RunSetup setup;
        setup.launcher = launcher;
        setup.environment = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"},
                             {"XDG_CACHE_HOME", home + "/.cache"}};
        return vesk::test::runToEnd(QStringLiteral(VESK_VIEWER_EXE), arguments, home, 120000, setup);
    }

    // The run as an ordinary user, who is given the test's files first.
    vesk::test::ProgramRun runAsUser(const vesk::test::OrdinaryUser& user, const QStringList& arguments)
    {
        vesk::test::giveTo(user, tmp.path());
        return run(arguments, user.launcher);
    }

    QTemporaryDir tmp;
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    QString docPath;
    const QString pristine = tmp.filePath("pristine.vesk");
    const QString home = tmp.filePath("home");
    const QString kav = home + "/Quenlor/Kav";
    const QString ini = kav + "/veskviewer.ini";
};

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

#define ORDINARY_USER_OR_SKIP(user)                                                            \
    QString why;                                                                               \
    const std::optional<vesk::test::OrdinaryUser> user =                                       \
        vesk::test::ordinaryUser(QStringLiteral(VESK_VIEWER_EXE), &why);                       \
    if (!user)                                                                                 \
        GTEST_SKIP() << qPrintable(why);

// A document the user may not write is not saved over, though its folder
// would let it be replaced: the run says so and fails; one the user may write
// is saved as before.
TEST_F(UserFilesRun, ADocumentTheUserMayNotWriteIsNotSavedOver)
{
    ORDINARY_USER_OR_SKIP(user);
    const struct
    {
        mode_t mode;
        bool saved;
    } cases[] = {{0444, false}, {0644, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(docPath);
        QFile::remove(tmp.filePath("docs/shop.~vesk"));
        ASSERT_TRUE(QFile::copy(pristine, docPath));
        const QByteArray before = readBytes(docPath);
        ASSERT_TRUE(setMode(docPath, c.mode));
        const vesk::test::ProgramRun result = runAsUser(*user, {docPath, "/loaddata", "Загрузка", "/save", "/autoexit"});
        if (c.saved) {
            EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
            EXPECT_NE(readBytes(docPath), before);
            EXPECT_EQ(entriesOf(tmp.filePath("docs")), (QStringList{"shop.db", "shop.vesk", "shop.~vesk"}));
        } else {
            EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
            EXPECT_TRUE(result.err.contains(QStringLiteral("Файл %1 только для чтения").arg(docPath)))
                << qPrintable(result.err);
            EXPECT_EQ(readBytes(docPath), before);
            EXPECT_EQ(entriesOf(tmp.filePath("docs")), (QStringList{"shop.db", "shop.vesk"}));
        }
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(docPath).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A settings file the user may not write costs the run only its recent-files
// list: a warning, and the exit code of the work done.
TEST_F(UserFilesRun, ReadOnlySettingsLeaveTheRunItsResult)
{
    ORDINARY_USER_OR_SKIP(user);
    const QByteArray settings = "[MAIN]\r\nCOUNT_FILE=0\r\n";
    writeBytes(ini, settings);
    ASSERT_TRUE(setMode(ini, 0444));
    const QByteArray before = readBytes(docPath);
    const vesk::test::ProgramRun result = runAsUser(*user, {docPath, "/loaddata", "Загрузка", "/save", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Предупреждение: Не удалось записать файл \"%1\"").arg(ini)))
        << qPrintable(result.err);
    EXPECT_NE(readBytes(docPath), before);
    EXPECT_EQ(readBytes(ini), settings);
}

// A settings file that an editor began with a byte-order mark: its first
// section counts (the unpack limit refuses a document that unpacks past it),
// and the next write keeps every line of it, comments and all.
TEST_F(UserFilesRun, SettingsWithAByteOrderMarkKeepTheirFirstSection)
{
    const QByteArray user = "; \xEC\xEE\xE8 \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[ARCHIVE]\r\nUNPACK_LIMIT_MB=1\r\n"
                            "; \xEB\xE8\xEC\xE8\xF2\r\n\r\n[TOOLS]\r\nDBEXPLORER=sqlitebrowser\r\n";
    writeBytes(ini, "\xEF\xBB\xBF" + user);
    const QString big = tmp.filePath("docs/big.vesk");
    vesk::test::makeZip(big, {{"settings.ini", "[MAIN]\r\nVERSION=2,2\r\n"}, {"data/t.bin", QByteArray(2 << 20, '\0')}});

    const vesk::test::ProgramRun refused = run({big, "/autoexit"});
    EXPECT_NE(refused.exitCode, 0) << qPrintable(refused.err);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(big)))
        << qPrintable(refused.err);

    const vesk::test::ProgramRun opened = run({docPath, "/autoexit"});
    EXPECT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    const QByteArray written = readBytes(ini);
    EXPECT_TRUE(written.startsWith(user)) << qPrintable(fromCp1251(written));
    EXPECT_TRUE(written.contains("\r\nFILENAME_0=" + toCp1251(docPath) + "\r\n")) << qPrintable(fromCp1251(written));
}

// The program makes its own per-user folder, and no folder of the user's.
TEST_F(UserFilesRun, TheStartMakesNoFolderOfTheUsers)
{
    for (const QStringList& arguments : {QStringList{docPath, "/autoexit"}, QStringList{"/autoexit"}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        const vesk::test::ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_TRUE(QFileInfo(kav).isDir());
        EXPECT_FALSE(QFileInfo::exists(home + "/Documents"));
        EXPECT_FALSE(QFileInfo::exists(home + "/Desktop"));
    }
}

} // namespace
