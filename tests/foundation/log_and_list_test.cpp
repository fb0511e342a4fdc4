/*
 * Tests three foundation pieces through their public calls: the log manager, which buffers stamped
 * lines and writes them in code page 1251 to a file named by the day; the Kav folder lookup, which
 * can be redirected and reset; and the component list, which either owns or only holds QObject
 * pointers. Each log test builds its manager over a fresh temporary folder, adds lines and reads
 * the file back to check batching, CR LF line ends and the date and time stamp. The list tests
 * record removals through the extract callback and watch lifetimes with QPointer, which turns null
 * once its object is destroyed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/component_list.h"
#include "foundation/log_manager.h"
#include "foundation/user_folders.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/ui/ui_service.h"
#include "support/test_support.h"

using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {
// Reads the literal as UTF-8, so the Cyrillic text in these tests becomes real characters and not
// Latin-1 bytes.
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(LogManager, BuffersTwentyLinesAndWritesOnTheTwentyFirst)
{
    QTemporaryDir dir;
    TQnLogManager log(dir.path());
    // The file name is the folder, a slash, today's date as two-digit day, two-digit month and
    // four-digit year with no separators, and the .log extension.
    const QString expectedName =
        dir.path() + u("/") + FormatDateTime(u("ddmmyyyy"), Date()) + u(".log");
    EXPECT_EQ(log.fileName(), expectedName);
    for (int i = 1; i <= 20; ++i)
        log.Add(u("строка %1").arg(i));
    // Twenty lines are only held in memory, so no file exists yet and count reports the twenty
    // buffered lines.
    EXPECT_FALSE(QFile::exists(log.fileName()));
    EXPECT_EQ(log.count(), 20);
    log.Add(u("строка 21"));
    // The twenty-first line triggers the write, which sends all twenty-one lines and empties the
    // buffer.
    EXPECT_EQ(log.count(), 0);

    // The file is decoded from code page 1251 and split on CR LF, because every record ends with
    // its own CR LF.
    const QStringList lines = fromCp1251(readBytes(log.fileName())).split(u("\r\n"));
    ASSERT_EQ(lines.size(), 22);   // 21 lines and the empty text after the last CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    // A record is the date with dots, a tab, the hour in one or two digits with minutes and
    // seconds, a tab, then the text; the capture holds the line's number so the order can be
    // checked.
    const QRegularExpression shape(u("^\\d\\d\\.\\d\\d\\.\\d{4}\\t\\d{1,2}:\\d\\d:\\d\\d\\tстрока (\\d+)$"));
    for (int i = 0; i < 21; ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 1);
    }
}

// An error line does not wait for its batch: the lines before it go with
// it. A text of several lines gives each its date and time.
TEST(LogManager, AnErrorLineIsWrittenAtOnceEachLineStamped)
{
    QTemporaryDir dir;
    TQnLogManager log(dir.path());
    log.Add(u("Открытие файла a.vesk"));
    EXPECT_FALSE(QFile::exists(log.fileName()));
    // This is an error line, so it and the buffered line before it are written at once; its LF
    // break and its CR LF break give three stamped records.
    log.Add(u("Ошибка: Источник \"Товары\" не принял фильтр: X = 1\nПоле 'X' не найдено\r\nконец"));
    EXPECT_EQ(log.count(), 0);

    const QStringList lines = fromCp1251(readBytes(log.fileName())).split(u("\r\n"));
    const QRegularExpression stamp(u("^\\d\\d\\.\\d\\d\\.\\d{4}\\t\\d{1,2}:\\d\\d:\\d\\d\\t"));
    QStringList texts;
    // The last piece of the split is the empty text after the final CR LF, so it is left out of
    // the stamp check.
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        const auto m = stamp.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // capturedLength is the length of the whole stamp, so mid keeps only the logged text.
        texts << line.mid(m.capturedLength());
    }
    EXPECT_EQ(texts, (QStringList{u("Открытие файла a.vesk"), u("Ошибка: Источник \"Товары\" не принял фильтр: X = 1"),
                                  u("Поле 'X' не найдено"), u("конец")}));
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST(LogManager, FileAndFolderRules)
{
    QTemporaryDir dir;
    const QString clean = dir.path() + u("/");
    // Blanks around the folder are trimmed and a trailing slash adds nothing, so both managers
    // name the same file.
    EXPECT_EQ(TQnLogManager(u("  ") + dir.path() + u("  ")).fileName(), TQnLogManager(clean).fileName());

    // Freed without lines: an empty file of the day, or the old file untouched.
    const QString name = TQnLogManager(clean).fileName();
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_EQ(readBytes(name), QByteArray());
    // Gives the day's file some content, so the next steps can show whether it is kept or
    // overwritten.
    writeBytes(name, QByteArray("old\r\n"));
    { TQnLogManager log(clean); }
    EXPECT_EQ(readBytes(name), QByteArray("old\r\n"));
    {
        TQnLogManager log(clean);
        log.Add(u("новая"));
    }
    // Lines flushed when the manager is destroyed are appended after the existing content.
    EXPECT_TRUE(readBytes(name).startsWith("old\r\n"));
    EXPECT_TRUE(readBytes(name).endsWith(toCp1251(u("\tновая\r\n"))));
}

TEST(LogManager, MissingFolderFailsToTheCaller)
{
    QTemporaryDir dir;
    // The folder does not exist, so the first write has nowhere to go.
    auto log = std::make_unique<TQnLogManager>(dir.filePath(u("missing")));
    for (int i = 0; i < 20; ++i)
        log->Add(u("x"));
    // The failed write raises EQnError to whoever called Add, and Flush raises the same way.
    EXPECT_THROW(log->Add(u("x")), EQnError);
    EXPECT_THROW(log->Flush(), EQnError);
    // Destroying the manager after those failures does not throw.
    EXPECT_NO_THROW(log.reset());

    TQnLogManager sink(dir.path());
    // Once installed as the UI log sink, text sent through uiLog reaches this manager's buffer,
    // counted as one line.
    sink.installAsUiLogSink();
    uiLog(u("через сервис"));
    EXPECT_EQ(sink.count(), 1);
}

TEST(UserFolders, KavFolderCanBeRedirected)
{
    EXPECT_TRUE(kavFolder().endsWith(u("/Quenlor/Kav/")));
    // setKavFolder adds the trailing slash, and the log folder is the Log subfolder of whichever
    // Kav folder is set.
    setKavFolder(u("/tmp/kav-test"));
    EXPECT_EQ(kavFolder(), u("/tmp/kav-test/"));
    EXPECT_EQ(kavLogFolder(), u("/tmp/kav-test/Log/"));
    // An empty string restores the default, so later tests see the global setting as before.
    setKavFolder(QString());
    EXPECT_TRUE(kavFolder().endsWith(u("/Quenlor/Kav/")));
}

TEST(ComponentList, OwningListDropsComponentsDestroyedElsewhere)
{
    TQnComponentList list;
    QList<int> extracted;
    // The callback gets the list and the position the item held when it left.
    list.setOnExtract([&](TQnComponentList* sender, int position) {
        EXPECT_EQ(sender, &list);
        extracted << position;
    });
    QPointer<QObject> a = new QObject, b = new QObject, c = new QObject;
    list.add(a);
    list.add(b);
    list.add(c);

    // b sat at position 1, so that position is reported and c moves up into it.
    delete b.data();                 // destroyed elsewhere
    EXPECT_EQ(extracted, QList<int>{1});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[1], c.data());

    list.deleteItem(0);              // deleted through the list: freed, not reported
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(extracted, QList<int>{1});

    // extract returns the object and reports position 0, since c was the only item left.
    EXPECT_EQ(list.extract(c), c.data());   // extracted: reported, still alive
    EXPECT_EQ(extracted, (QList<int>{1, 0}));
    EXPECT_FALSE(c.isNull());
    // An extracted object is no longer tracked, so deleting it reports nothing more.
    delete c.data();
    EXPECT_EQ(extracted, (QList<int>{1, 0}));
    // An empty list raises EListError for any index.
    EXPECT_THROW(list.items(0), EListError);
}

// Clearing an owning list frees each component once: one held twice when its
// last entry goes, and one freed with another (its child) leaves the list as
// destroyed elsewhere.
TEST(ComponentList, ClearFreesEachComponentOnce)
{
    TQnComponentList list;
    QList<int> extracted;
    list.setOnExtract([&](TQnComponentList*, int position) { extracted << position; });
    QPointer<QObject> parent = new QObject, twice = new QObject, alone = new QObject;
    QPointer<QObject> child = new QObject(parent);
    // twice is held at positions 1 and 4, and child is freed together with parent.
    for (QObject* item : {child.data(), twice.data(), parent.data(), alone.data(), twice.data()})
        list.add(item);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    for (const QPointer<QObject>& item : {parent, twice, alone, child})
        EXPECT_TRUE(item.isNull());
    // The only report is position 0, for child, which its parent's destruction took out of the
    // list; objects freed by clear itself are not reported.
    EXPECT_EQ(extracted, QList<int>{0});
}

TEST(ComponentList, NonOwningListLeavesItemsAlive)
{
    QObject a, b;
    QPointer<QObject> owned = new QObject;
    {
        // false makes a non-owning list, which matters here because a and b live on the stack and
        // must not be freed by the list.
        TQnComponentList list(false);
        list.add(&a);
        // Inserting b at 0 pushes a to index 1.
        list.insert(0, &b);
        EXPECT_EQ(list.indexOf(&a), 1);
        list.exchange(0, 1);
        EXPECT_EQ(list.first(), &a);
        // move takes the item at 0 and puts it at 1, so a is last again.
        list.move(0, 1);
        EXPECT_EQ(list.last(), &a);
        // remove returns the index the item held, here 1.
        EXPECT_EQ(list.remove(&a), 1);
        list.clear();
        EXPECT_TRUE(list.isEmpty());
        list.add(owned);
        list.setOwnsObjects(true);
    }
    EXPECT_TRUE(owned.isNull());   // freed with the list once it owns its items
}
