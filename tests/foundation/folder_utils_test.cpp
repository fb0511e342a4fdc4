/*
 * Tests for the folder helpers on temporary trees. PathHelpers covers path and name helpers and
 * listing by wildcard. DeleteFolder is run on read-only, unreadable and hidden entries, on
 * symbolic links and on trees nested deeper than PATH_MAX. The deep trees are built with
 * descriptor-relative calls, since no full path to them can be opened. DeleteFolderTarget is
 * checked on paths alone, to show which targets are refused within an optional base. Graphics
 * saving picks its format from the file extension.
 */
#include "foundation/folder_utils.h"
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using vesk::test::writeBytes;

TEST(FolderUtils, PathHelpers)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"", "/"}, {"  /tmp/a ", "/tmp/a/"}, {"/tmp/a/", "/tmp/a/"}};
    for (const auto& c : cases) {
        QString s = QString::fromUtf8(c.in);
        IncludeBackslash(s);
        EXPECT_EQ(s, QString::fromUtf8(c.out)) << c.in;
    }
    // Only the part after the last "/" or "\\" is kept, so a Windows path also gives just its file
    // name.
    EXPECT_EQ(ChangeFileFolder(QStringLiteral("/a/b/c.txt"), QStringLiteral("/x/")), QStringLiteral("/x/c.txt"));
    EXPECT_EQ(ChangeFileFolder(QStringLiteral("C:\\d\\Отчёт.frf"), QStringLiteral("/x/")),
              QStringLiteral("/x/Отчёт.frf"));

    QTemporaryDir dir;
    writeBytes(dir.filePath("a.TXT"), "1");
    writeBytes(dir.filePath("b.ini"), "1");
    writeBytes(dir.filePath("sub/c.txt"), "1");
    QStringList names{QStringLiteral("kept")};
    // The pattern matches regardless of case, so "*.txt" finds a.TXT. Results are appended after
    // "kept", and "*.*" lists the folder sub but not what is inside it. False means nothing
    // matched.
    EXPECT_TRUE(ListFolderEntries(dir.filePath("*.txt"), &names));
    EXPECT_EQ(names, (QStringList{"kept", "a.TXT"}));
    names.clear();
    EXPECT_TRUE(ListFolderEntries(dir.filePath("*.*"), &names));
    EXPECT_EQ(names, (QStringList{"a.TXT", "b.ini", "sub"}));
    EXPECT_FALSE(ListFolderEntries(dir.filePath("*.none"), &names));
}

TEST(FolderUtils, DeleteFolderRemovesTreeButNeverFollowsLinks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("work");
    const QString outside = dir.filePath("outside");
    writeBytes(outside + "/keep.txt", "keep");
    writeBytes(root + "/ro.txt", "x");
    // A read-only file, a folder that cannot be written to and one with no permissions at all
    // check that deletion works past permission bits. The hidden file checks that dot entries are
    // found. The two links check that nothing outside root is touched.
    QFile::setPermissions(root + "/ro.txt", QFile::ReadOwner);
    writeBytes(root + "/Data/deep/f.bin", "x");
    QFile::setPermissions(root + "/Data/deep", QFile::ReadOwner | QFile::ExeOwner);
    writeBytes(root + "/Data/closed/g.bin", "x");
    QFile::setPermissions(root + "/Data/closed", {});
    writeBytes(root + "/.hidden", "x");
    ASSERT_TRUE(QFile::link(outside, root + "/Data/linkdir"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", root + "/linkfile"));

    ScriptedUiService ui;
    UiServiceScope scope(ui);
    EXPECT_TRUE(DeleteFolder(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(vesk::test::readBytes(outside + "/keep.txt"), QByteArray("keep"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();

    // A link given as the folder goes itself; its target stays.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("alias")));
    EXPECT_TRUE(DeleteFolder(dir.filePath("alias")));
    EXPECT_FALSE(QFileInfo(dir.filePath("alias")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

TEST(FolderUtils, DeletionTargetRefusesEmptyRootAndOutside)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("base/in/x"), "x");
    writeBytes(dir.filePath("other/x"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("other"), dir.filePath("base/alias")));
    const QString base = dir.filePath("base");
    // The temporary folder may lie under a link, so accepted paths are compared in canonical form.
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    // Checked as paths only: none of these is ever handed to a real deletion.
    const struct
    {
        QString path;
        QString within;
        QString expected;  // empty: refused
    } cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("  "), QString(), QString()},
        {QStringLiteral("/"), QString(), QString()},
        {QStringLiteral("//"), QString(), QString()},
        {QStringLiteral("/tmp/.."), QString(), QString()},
        {QStringLiteral("/./."), QString(), QString()},
        {dir.filePath("other"), base, QString()},
        {base + "/in/../../other", base, QString()},
        {base, base, QString()},
        {base + "/", base, QString()},
        {base + "/alias/x", base, QString()},  // through a link to outside
        {dir.filePath("basement"), base, QString()},
        {base + "/in", base, real + "/base/in"},
        {base + "/alias", base, real + "/base/alias"},  // the link itself is inside
        {base + "/in/./", QString(), real + "/base/in"},
        {base + "/none/deeper", base, base + "/none/deeper"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteFolderTarget(c.path, c.within), c.expected)
            << c.path.toStdString() << " within " << c.within.toStdString();
}

TEST(FolderUtils, DeleteFolderTouchesNothingItRefuses)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("base/in/x"), "x");
    writeBytes(dir.filePath("other/x"), "x");
    const QString base = dir.filePath("base");
    // Each refused call returns false and deletes nothing, and the base itself survives the
    // deletion inside it.
    EXPECT_FALSE(DeleteFolder(dir.filePath("other"), base));
    EXPECT_FALSE(DeleteFolder(base + "/in/../../other", base));
    EXPECT_FALSE(DeleteFolder(base, base));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("other/x")));
    EXPECT_TRUE(QFileInfo::exists(base + "/in/x"));
    EXPECT_TRUE(DeleteFolder(base + "/in", base));
    EXPECT_FALSE(QFileInfo::exists(base + "/in"));
    EXPECT_TRUE(QFileInfo(base).isDir());
}

namespace {

// Makes `depth` nested folders named `name` below root (with a file "f" in
// every tenth), reaching far beyond the longest path the system accepts;
// returns the deepest folder open, or -1.
int makeDeepTree(const QString& root, int depth, const char* name)
{
    // Each level is entered with openat relative to the folder above, so no full path ever exceeds
    // PATH_MAX. O_NOFOLLOW keeps a link named like the folder from being entered. mkdirat errors
    // are ignored, and a failed openat ends the loop with -1.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        ::mkdirat(fd, name, 0700);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        // i runs from 0, so root/a/f, then the folders at depths 11, 21 and on, get a file.
        if (fd >= 0 && i % 10 == 0)
            ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    return fd;
}

// Sets or clears the immutable flag, which stops even root from deleting.
bool setImmutable(int fd, bool on)
{
    int flags = 0;
    // The flags are read first so that only the immutable bit changes.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

} // namespace

TEST(FolderUtils, DeleteFolderRemovesTreesDeeperThanTheLongestPath)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("work");
    QDir().mkpath(root);
    writeBytes(dir.filePath("outside/keep.txt"), "keep");
    // 2100 levels of "/a" add 4200 characters, beyond PATH_MAX as checked below. The file with
    // mode 0400 and the link to outside go at the bottom of the tree.
    const int deepest = makeDeepTree(root, 2100, "a");
    ASSERT_GE(deepest, 0);
    ASSERT_EQ(::close(::openat(deepest, "x", O_WRONLY | O_CREAT | O_CLOEXEC, 0400)), 0);
    ASSERT_EQ(::symlinkat(QFile::encodeName(dir.filePath("outside")).constData(), deepest, "link"), 0);
    ::close(deepest);

    ScriptedUiService ui;
    UiServiceScope scope(ui);
    EXPECT_TRUE(DeleteFolder(root, dir.path()));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().left(200).toStdString();
    EXPECT_EQ(vesk::test::readBytes(dir.filePath("outside/keep.txt")), QByteArray("keep"));
}

TEST(FolderUtils, DeleteFolderReportsEachEntryItCannotDeleteAndGoesOn)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("work");
    writeBytes(root + "/near/stuck.txt", "x");
    writeBytes(root + "/near/gone.txt", "x");
    writeBytes(root + "/other.txt", "x");
    const int deepest = makeDeepTree(root, 2100, "a");
    ASSERT_GE(deepest, 0);
    ASSERT_EQ(::close(::openat(deepest, "stuck.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
    const int deepFile = ::openat(deepest, "stuck.txt", O_RDONLY | O_CLOEXEC);
    const int nearFile = ::open(QFile::encodeName(root + "/near/stuck.txt").constData(), O_RDONLY | O_CLOEXEC);
    // Setting the flag needs privilege and filesystem support. Without them the test is skipped,
    // after clearing any flag already set on the deep file.
    if (!setImmutable(deepFile, true) || !setImmutable(nearFile, true)) {
        setImmutable(deepFile, false);
        ::close(deepFile);
        ::close(nearFile);
        ::close(deepest);
        GTEST_SKIP() << "cannot make a file immutable here";
    }

    ScriptedUiService ui;
    {
        // The scope ends right after the call, so checking the messages later needs no scope.
        UiServiceScope scope(ui);
        // DeleteFolder returns true here even though the two immutable files, and the folders
        // holding them, remain.
        EXPECT_TRUE(DeleteFolder(root));
    }
    QString deepPath = root;
    for (int i = 0; i < 2100; ++i)
        deepPath += "/a";
    // The reported path is longer than PATH_MAX, so messages carry a full path that no single path
    // call could open.
    EXPECT_GT(deepPath.size(), PATH_MAX);
    QStringList reported = ui.messages();
    // Sorted because the order of the two reports is not fixed.
    reported.sort();
    EXPECT_EQ(reported, (QStringList{"Не могу удалить файл " + deepPath + "/stuck.txt",
                                     "Не могу удалить файл " + root + "/near/stuck.txt"}));
    // Everything else went; only the folders holding the stuck files stay.
    EXPECT_FALSE(QFileInfo::exists(root + "/near/gone.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/other.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a/f"));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"a", "near"}));

    // The flags are cleared so the second call, and the temporary folder's own cleanup, can remove
    // everything.
    setImmutable(deepFile, false);
    setImmutable(nearFile, false);
    ::close(deepFile);
    ::close(nearFile);
    ::close(deepest);
    ui.clear();
    {
        UiServiceScope scope(ui);
        EXPECT_TRUE(DeleteFolder(root));
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST(FolderUtils, SaveGraphicPicksFormatByExtension)
{
    QTemporaryDir dir;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);

    // The extension is matched regardless of case: "a.BMP" gives a file starting with "BM", and
    // both "Jpg" and "jpeg" decode back to the picture's size. PNG, no extension and "f.jpg.txt",
    // where only the last extension counts, throw EQnError and leave no file.
    SaveGraphicToFile(dir.filePath("a.BMP"), picture, 70);
    EXPECT_TRUE(vesk::test::readBytes(dir.filePath("a.BMP")).startsWith("BM"));
    for (const char* name : {"b.Jpg", "c.jpeg"}) {
        SaveGraphicToFile(dir.filePath(name), picture, 90);
        const QImage back = decodeJpeg(vesk::test::readBytes(dir.filePath(name)));
        EXPECT_EQ(back.size(), picture.size()) << name;
    }
    for (const char* name : {"d.png", "e", "f.jpg.txt"}) {
        EXPECT_THROW(SaveGraphicToFile(dir.filePath(name), picture, 90), EQnError) << name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name;
    }
}
