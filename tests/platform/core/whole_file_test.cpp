#include "platform/core/sibling_files.h"
#include "platform/core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void setModified(const QString& path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0);
}

} // namespace

// A settings file kept as a link (dotfile managers keep them so) is written at
// the end of its links, with that file's permissions; every link stays a link.
TEST(WholeFile, WritesThroughLinksToTheirTarget)
{
    QTemporaryDir tmp;
    const QString real = tmp.filePath("dotfiles/kav/settings.ini");
    writeBytes(real, "old");
    ASSERT_EQ(::chmod(native(real).constData(), 0640), 0);
    QDir().mkpath(tmp.filePath("config"));
    const QString inner = tmp.filePath("config/veskviewer.ini");
    const QString outer = tmp.filePath("veskviewer.ini");
    ASSERT_EQ(::symlink("../dotfiles/kav/settings.ini", native(inner).constData()), 0);
    ASSERT_EQ(::symlink("config/veskviewer.ini", native(outer).constData()), 0);

    QString error;
    ASSERT_TRUE(WriteWholeFile(outer, "new", &error)) << qPrintable(error);
    EXPECT_TRUE(isLink(outer));
    EXPECT_TRUE(isLink(inner));
    EXPECT_EQ(readBytes(real), "new");
    EXPECT_EQ(modeOf(real), mode_t(0640));
    EXPECT_EQ(filesIn(tmp.filePath("dotfiles/kav")), QStringList{"settings.ini"});
    EXPECT_EQ(filesIn(tmp.filePath("config")), QStringList{"veskviewer.ini"});

    // A link whose file is not there yet makes it.
    const QString dangling = tmp.filePath("dangling.ini");
    ASSERT_EQ(::symlink("dotfiles/kav/later.ini", native(dangling).constData()), 0);
    ASSERT_TRUE(WriteWholeFile(dangling, "made", &error)) << qPrintable(error);
    EXPECT_TRUE(isLink(dangling));
    EXPECT_EQ(readBytes(tmp.filePath("dotfiles/kav/later.ini")), "made");

    // A loop of links ends nowhere: nothing is written.
    const QString loop = tmp.filePath("loop.ini");
    ASSERT_EQ(::symlink("loop.ini", native(loop).constData()), 0);
    EXPECT_FALSE(WriteWholeFile(loop, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(isLink(loop));
}

// Any name the file system takes can be written: the temporary name is
// shortened to fit, never in the middle of a character.
TEST(WholeFile, ANameAtTheLengthLimitIsWritten)
{
    QTemporaryDir tmp;
    const long limit = ::pathconf(native(tmp.path()).constData(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    for (const QString& unit : {QStringLiteral("a"), QStringLiteral("д")}) {
        SCOPED_TRACE(unit.toStdString());
        QString name;
        while (native(name + unit).size() + 4 <= limit)
            name += unit;
        name += QStringLiteral(".ini");
        while (native(name).size() < limit)
            name.prepend(QLatin1Char('x'));
        ASSERT_EQ(native(name).size(), limit);
        const QString file = tmp.filePath(name);
        QString error;
        ASSERT_TRUE(WriteWholeFile(file, "first", &error)) << qPrintable(error);
        ASSERT_TRUE(WriteWholeFile(file, "second", &error)) << qPrintable(error);
        EXPECT_EQ(readBytes(file), "second");
        EXPECT_EQ(filesIn(tmp.path()), QStringList{name});

        const QString temporary = QFileInfo(UnusedSibling(file, QStringLiteral("~tmp"))).fileName();
        EXPECT_LE(native(temporary).size() + 7, limit) << qPrintable(temporary);  // room for ".XXXXXX"
        EXPECT_EQ(QFile::decodeName(native(temporary)), temporary);
        EXPECT_TRUE(name.startsWith(temporary.section(QStringLiteral(".~tmp-"), 0, 0))) << qPrintable(temporary);
        ASSERT_TRUE(QFile::remove(file));
    }
}

TEST(WholeFile, WhatIsNoRegularFileIsNotReplaced)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("veskviewer.ini");
    writeBytes(folder + "/inside", "kept");
    QString error;
    EXPECT_FALSE(WriteWholeFile(folder, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(folder + "/inside"), "kept");
    EXPECT_EQ(filesIn(tmp.path()), QStringList{"veskviewer.ini"});
}

// A write that is dropped, or never committed, leaves the file as it was and
// no temporary file.
TEST(WholeFile, AnUncommittedWriteLeavesNothing)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("report.frf");
    writeBytes(file, "old");
    {
        TWholeFile out(file);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("half"));
        out.cancelWriting();
        EXPECT_FALSE(out.commit());
    }
    {
        TWholeFile out(file);
        ASSERT_TRUE(out.open());
        out.device().write("half");
    }
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(tmp.path()), QStringList{"report.frf"});
}

// Only a leftover the program can have made goes: its own name for that file,
// this machine's tag, and a process that is gone (or a pid now used by a
// process that started more than a day after the leftover was written; the
// file's time may come from a file server's clock).
TEST(LeftoverSiblings, OnlyLeftoversOfGoneProcessesOfThisMachineGo)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("veskviewer.ini");
    writeBytes(ini, "[MAIN]\r\n");
    const qint64 gone = vesk::test::finishedProcessId();
    const qint64 self = ::getpid();
    const time_t now = ::time(nullptr);
    const struct
    {
        QString name;
        time_t modified;  // 0: now
        bool removed;
    } cases[] = {
        {vesk::test::leftoverName(ini, "~tmp", gone), 0, true},
        {vesk::test::leftoverName(ini, "~tmp", self), 0, false},
        // This process started within a day after the write, by the server's clock: still its own.
        {vesk::test::leftoverName(ini, "~tmp", self).replace("0badf00d", "0badf00e"), now - 2 * 3600, false},
        {vesk::test::leftoverName(ini, "~tmp", self).replace("0badf00d", "0badf00f"), now - 30 * 24 * 3600, true},
        {QString(vesk::test::leftoverName(ini, "~tmp", gone)).replace(vesk::test::hostTag(), "0123456789abcdef"), 0,
         false},
        {vesk::test::leftoverName(ini, "~tmp", gone) + ".Ab12Cd", 0, false},  // only an archive's writer adds that
        {vesk::test::leftoverName(tmp.filePath("aliases.ini"), "~tmp", gone), 0, false},
        {ini + ".backup", 0, false},
        {ini + ".mysave", 0, false},
        {ini + ".Xq3vZ9", 0, false},
        {ini + ".~tmp-notes", 0, false},
    };
    for (const auto& c : cases) {
        writeBytes(c.name, "[MAIN]\r\nLAST_");
        if (c.modified)
            setModified(c.name, c.modified);
    }
    RemoveLeftoverSiblings(ini, QStringLiteral("~tmp"));
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.name), !c.removed) << qPrintable(c.name);

    // The temporary file of an archive library, under the name of a gone process.
    const QString archive = tmp.filePath("doc.vesk");
    const QString library = vesk::test::leftoverName(archive, "~tmp", gone) + ".Ab12Cd";
    writeBytes(library, "PK");
    RemoveLeftoverSiblings(archive, QStringLiteral("~tmp"), true);
    EXPECT_FALSE(QFileInfo::exists(library));
}
