#include "foundation/folder_utils.h"
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_EQ(ChangeFileFolder(QStringLiteral("/a/b/c.txt"), QStringLiteral("/x/")), QStringLiteral("/x/c.txt"));
    EXPECT_EQ(ChangeFileFolder(QStringLiteral("C:\\d\\Отчёт.frf"), QStringLiteral("/x/")),
              QStringLiteral("/x/Отчёт.frf"));

    QTemporaryDir dir;
    writeBytes(dir.filePath("a.TXT"), "1");
    writeBytes(dir.filePath("b.ini"), "1");
    writeBytes(dir.filePath("sub/c.txt"), "1");
    QStringList names{QStringLiteral("kept")};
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
    QFile::setPermissions(root + "/ro.txt", QFile::ReadOwner);
    writeBytes(root + "/Data/deep/f.bin", "x");
    QFile::setPermissions(root + "/Data/deep", QFile::ReadOwner | QFile::ExeOwner);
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

TEST(FolderUtils, DeleteFolderRefusesEmptyRootAndOutside)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("base/in/x"), "x");
    writeBytes(dir.filePath("other/x"), "x");
    EXPECT_FALSE(DeleteFolder(QString()));
    EXPECT_FALSE(DeleteFolder(QStringLiteral("  ")));
    EXPECT_FALSE(DeleteFolder(QStringLiteral("/")));
    EXPECT_FALSE(DeleteFolder(QStringLiteral("/tmp/..")));
    const QString base = dir.filePath("base");
    EXPECT_FALSE(DeleteFolder(dir.filePath("other"), base));
    EXPECT_FALSE(DeleteFolder(base + "/in/../../other", base));
    EXPECT_FALSE(DeleteFolder(base, base));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("other/x")));
    EXPECT_TRUE(DeleteFolder(base + "/in", base));
    EXPECT_FALSE(QFileInfo::exists(base + "/in"));
}

TEST(FolderUtils, SaveGraphicPicksFormatByExtension)
{
    QTemporaryDir dir;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);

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
