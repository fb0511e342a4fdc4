// Runs of the real program over its per-user folder: what a start removes
// there, and how the per-user settings file is written.
#include "support/program_run_test.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

class PerUserFilesRun : public vesk::test::ShopDocumentRunTest
{
protected:
    void SetUp() override
    {
        ShopDocumentRunTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(kav));
    }

    const QString ini = kav + "/veskviewer.ini";
};

bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A start removes the work folder of a program that was killed, and nothing
// of the user's that only looks like one.
TEST_F(PerUserFilesRun, TheStartRemovesOnlyWorkFoldersOfGoneProcesses)
{
    const QByteArray boot = readBytes("/proc/sys/kernel/random/boot_id").trimmed();
    ASSERT_FALSE(boot.isEmpty());
    const QString leftover = kav + "/shop{0A1B2C3D-0000-4000-8000-000000000001}";
    writeBytes(leftover + "/data/Склад/database.xml", "decrypted");
    writeBytes(leftover + ".pid", "pid=" + QByteArray::number(vesk::test::finishedProcessId()) + "\nboot=" + boot
                                      + "\nstart=12345\nhost=" + vesk::test::hostTag().toLatin1() + "\n");
    const QString users = kav + "/Мои отчёты{12345678-1234-1234-1234-123456789ABC}";
    writeBytes(users + "/январь.txt", "the user's report");

    const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(leftover + ".pid"));
    EXPECT_EQ(readBytes(users + "/январь.txt"), "the user's report");
    // The program's own work folder went with its window.
    QStringList left = QDir(kav).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.removeAll("Log");
    EXPECT_EQ(left, QStringList{QFileInfo(users).fileName()});
}

// The temporary file of a stopped save of the settings goes at start when its
// process is gone; files a user keeps beside the settings stay whatever their names.
TEST_F(PerUserFilesRun, TheStartKeepsTheUsersCopiesOfTheSettings)
{
    writeBytes(ini, "[MAIN]\r\nCOUNT_FILE=0\r\n");
    const QString gone = vesk::test::leftoverName(ini, "~tmp", vesk::test::finishedProcessId());
    const QStringList kept = {ini + ".backup", ini + ".mysave", ini + ".Xq3vZ9",
                              vesk::test::leftoverName(ini, "~tmp", ::getpid())};
    for (const QString& name : kept + QStringList{gone})
        writeBytes(name, "[MAIN]\r\nLAST_DIR=mine\r\n");

    const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_FALSE(QFileInfo::exists(gone));
    for (const QString& name : kept)
        EXPECT_EQ(readBytes(name), "[MAIN]\r\nLAST_DIR=mine\r\n") << qPrintable(name);
}

// A settings file kept as a link elsewhere is written there; the link stays.
TEST_F(PerUserFilesRun, ALinkedSettingsFileIsWrittenAtItsTarget)
{
    const QString real = tmp.filePath("dotfiles/veskviewer.ini");
    writeBytes(real, "[MAIN]\r\nCOUNT_FILE=0\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(ini).constData()), 0);

    const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(isLink(ini));
    const QString written = fromCp1251(readBytes(real));
    EXPECT_TRUE(written.contains("COUNT_FILE=1\r\n")) << qPrintable(written);
    EXPECT_TRUE(written.contains("FILENAME_0=" + docPath)) << qPrintable(written);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(tmp.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"veskviewer.ini"});
}

// A settings file that cannot be kept (a folder stands in its place) is said
// once, however often the run writes the list; only the recent-files list is
// lost, so the run ends as its work did. The folder stays as it was.
TEST_F(PerUserFilesRun, SettingsThatCannotBeWrittenAreSaidOnceAndLeaveTheRunItsResult)
{
    writeBytes(ini + "/inside.txt", "the user's");
    // Opening writes the list, and so does the save of the changed document at the end.
    const vesk::test::ProgramRun result = run({docPath, "/loaddata", "Загрузка", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_EQ(result.err.count(QStringLiteral("veskviewer.ini")), 1) << qPrintable(result.err);
    EXPECT_EQ(readBytes(ini + "/inside.txt"), "the user's");
    EXPECT_EQ(QDir(ini).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"inside.txt"});
}

} // namespace
