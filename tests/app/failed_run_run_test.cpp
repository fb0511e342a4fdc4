// Unattended runs that fail save nothing; a command line whose switch lacks
// its value is refused, and what its rules leave unused is said; a save the
// next open would refuse keeps the document as it was.
#include "support/damaged_document.h"
#include "support/gated_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "foundation/ini_file.h"

#include <QDateTime>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::zipEntries;

namespace {

class FailedRun : public vesk::test::ProgramRunTest
{
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(kav));
    }
    void setting(const char* section, const char* key, const char* value)
    {
        TQnIniFile(kav + "/veskviewer.ini").WriteString(section, key, value);
    }
    void clearSettings() { QFile::remove(kav + "/veskviewer.ini"); }

    // The document's bytes and time, and that neither it nor its backup nor a
    // copy was written.
    struct Untouched
    {
        QString path;
        QByteArray bytes;
        QDateTime modified;
    };
    static Untouched untouched(const QString& path)
    {
        return {path, readBytes(path), QFileInfo(path).lastModified()};
    }
    static void expectUntouched(const Untouched& was)
    {
        EXPECT_EQ(readBytes(was.path), was.bytes);
        EXPECT_EQ(QFileInfo(was.path).lastModified(), was.modified);
        const QFileInfo info(was.path);
        EXPECT_FALSE(QFileInfo::exists(info.dir().filePath(info.completeBaseName() + ".~vesk")));
    }

    // The gated document made in a folder of its own, the gate set; its path.
    QString gatedIn(const QString& folder, int gate)
    {
        QDir(tmp.filePath(folder)).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(tmp.filePath(folder)));
        const QString doc = QDir(tmp.filePath(folder)).filePath("gated.vesk");
        vesk::test::makeGatedDocument(doc, gate);
        return doc;
    }
    // The demo copied into a folder of its own; its path.
    QString demoIn(const QString& folder)
    {
        QDir(tmp.filePath(folder)).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(tmp.filePath(folder)));
        EXPECT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.filePath(folder)));
        return QDir(tmp.filePath(folder)).filePath("demo.vesk");
    }
};

// Every road a run fails on: the run ends with an error, says the document
// is not saved and why, and neither /save, /saveas nor the close of
// /autoexit writes anything.
TEST_F(FailedRun, ARunThatFailedSavesNothing)
{
    const struct
    {
        const char* what;
        std::function<QString()> make;    // the document
        QStringList work;                 // switches before the save
        const char* limit;                // TIME_LIMIT, or nullptr
        const char* reason;               // the failure named after "Документ не сохранён: "
    } cases[] = {
        {"a source stopped by the limit",
         [&] { return gatedIn("source", vesk::test::gSourceOpen); },
         {}, "1", "Превышено время чтения источника «Итог»."},
        {"a begin script stopped",
         [&] { return gatedIn("begin", vesk::test::gBeginScript); },
         {}, "1", "Превышено время выполнения запроса"},
        {"a connection that failed",
         [&] {
             const QString doc = demoIn("nobase");
             QFile::remove(tmp.filePath("nobase/demo.sqlite"));
             return doc;
         },
         {}, nullptr, "Не удалось подключиться к базе данных: файл "},
        {"no scripts.ini",
         [&] {
             const QString doc = demoIn("noscripts");
             vesk::test::removeZipEntry(doc, "scripts.ini");
             return doc;
         },
         {}, nullptr, "Не найден скрипт с именем 'CheckSales'."},
        {"a transfer group the document lacks",
         [&] { return demoIn("nogroup"); },
         {"/loaddata", "Нет такой"}, nullptr, "Группа передач Нет такой не найдена"},
        {"a transfer that ran after a script's failure",
         [&] {
             const QString doc = demoIn("changed");
             vesk::test::putZipEntry(doc, "scripts.ini", "[MAIN]\r\nSCRIPT_COUNT=0\r\n");
             return doc;
         },
         {"/loaddata", "Итоги"}, nullptr, "Не найден скрипт с именем 'CheckSales'."},
    };
    for (const auto& c : cases) {
        for (const char* save : {"/save", "/saveas", ""}) {
            SCOPED_TRACE(std::string(c.what) + " " + save);
            clearSettings();
            const QString doc = c.make();
            if (c.limit)
                setting("SCRIPTS", "TIME_LIMIT", c.limit);
            const QString copy = QFileInfo(doc).dir().filePath("copy.vesk");
            QStringList arguments = QStringList{doc} + c.work;
            if (QByteArray(save) == "/saveas")
                arguments << save << copy;
            else if (*save)
                arguments << save;
            const Untouched was = untouched(doc);
            QDir(kav + "/Log").removeRecursively();
            const vesk::test::ProgramRun ran = run(arguments + QStringList{"/autoexit"});
            EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
            expectUntouched(was);
            EXPECT_FALSE(QFileInfo::exists(copy));
            EXPECT_FALSE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
            // Said once, with the first failure, when something was to be saved.
            const bool asked = *save;
            const QString notSaved = QStringLiteral("Документ не сохранён: ") + QString::fromUtf8(c.reason);
            EXPECT_EQ(ran.err.count(notSaved), asked ? 1 : 0) << qPrintable(ran.err);
            EXPECT_EQ(loggedText().count(notSaved), asked ? 1 : 0) << qPrintable(loggedText());
        }
    }
}

// What a run is told to do needs its values: a switch without one, or an
// empty document name, refuses the whole line before anything is done;
// what the line's rules leave unused is said, and the rest goes on.
TEST_F(FailedRun, ASwitchWithoutItsValueIsRefusedAndWhatIsLeftUnusedIsSaid)
{
    const QString shop = tmp.filePath("shop.vesk");
    const QString a = tmp.filePath("a.vesk");
    const QString b = tmp.filePath("b.vesk");
    const struct
    {
        QStringList arguments;   // "@" stands for the document
        QString said;
        bool refused;
        const char* written;     // the file saved ("" none); the document with "@"
    } cases[] = {
        {{"@", "/saveas", ""}, "Ключ /saveas указан без значения: нужно имя файла", true, ""},
        {{"@", "/saveas"}, "Ключ /saveas указан без значения: нужно имя файла", true, ""},
        {{"@", "/loaddata", "", "/save"}, "Ключ /loaddata указан без значения: нужно имя группы передач", true, ""},
        {{"@", "/loaddata", "/save"}, "Ключ /loaddata указан без значения: нужно имя группы передач", true, ""},
        {{"@", "/save", "/loaddata"}, "Ключ /loaddata указан без значения: нужно имя группы передач", true, ""},
        {{"@", "/cleardata", "", "/save"}, "Ключ /cleardata указан без значения: нужно имя виртуальной БД", true, ""},
        {{"", "/save"}, "Пустое имя документа в командной строке", true, ""},
        {{"@", "second.vesk", "/save"}, "Аргумент \"second.vesk\" не учтён: документ уже назван", false, "@"},
        {{"@", "/saveas", a, "/saveas", b},
         "Ключ /saveas \"" + b + "\" не учтён: действует первый ключ /saveas (\"" + a + "\")",
         false, "a.vesk"},
        {{"@", "/saveas", a, b}, "Аргумент \"" + b + "\" не учтён: ключ /saveas берёт одно значение", false,
         "a.vesk"},
        {{"@", "/loaddata", "Загрузка", "/loaddata", "Другая", "/save"},
         "Ключ /loaddata \"Другая\" не учтён: действует первый ключ /loaddata (\"Загрузка\")", false, "@"},
        {{"@", "/save", "now"}, "Аргумент \"now\" не учтён: ключ /save не принимает значений", false, "@"},
        {{"@", "/svae"}, "Неизвестный ключ /svae не учтён", false, ""},
        {{"/save"}, "Ключ /save не учтён: документ не назван", false, ""},
    };
    for (const auto& c : cases) {
        QStringList arguments;
        for (const QString& argument : c.arguments)
            arguments << (argument == "@" ? shop : argument);
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        vesk::test::makeShopDocument(shop);
        QFile::remove(tmp.filePath("shop.~vesk"));
        QFile::remove(a);
        QFile::remove(b);
        const Untouched was = untouched(shop);
        QDir(kav + "/Log").removeRecursively();
        const vesk::test::ProgramRun ran = run(arguments + QStringList{"/autoexit"});
        EXPECT_EQ(ran.err.count(c.said), 1) << qPrintable(ran.err);
        EXPECT_TRUE(loggedText().contains(c.said)) << qPrintable(loggedText());
        if (c.refused) {
            EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
            EXPECT_FALSE(ran.err.contains("Открытие файла")) << qPrintable(ran.err);
        } else {
            EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
        }
        const QString written = QString::fromUtf8(c.written);
        if (written == "@") {
            EXPECT_NE(readBytes(shop), was.bytes);
        } else {
            expectUntouched(was);
        }
        EXPECT_EQ(QFileInfo::exists(a), written == "a.vesk");
        EXPECT_FALSE(QFileInfo::exists(b));
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("home/.vesk")));
    }
}

// A save that would make the document unpack past the open's limit (the
// per-user UNPACK_LIMIT_MB, lowered here) fails and keeps the document as
// it was, which the next run opens.
TEST_F(FailedRun, ASaveTheNextOpenWouldRefuseKeepsTheDocument)
{
    setting("ARCHIVE", "UNPACK_LIMIT_MB", "1");
    const QString shop = tmp.filePath("shop.vesk");
    vesk::test::makeShopDocument(shop);
    // Goods enough that their copy in the virtual database passes a megabyte.
    QStringList goods;
    for (int i = 0; i < 20000; ++i)
        goods << QStringLiteral("Товар с длинным названием номер %1").arg(i);
    vesk::test::makeShopDatabase(tmp.filePath("shop.db"), goods);
    vesk::test::keepForHand(tmp.path(), {"shop.vesk", "shop.db"});
    const Untouched was = untouched(shop);

    for (const char* save : {"/save", "/saveas"}) {
        SCOPED_TRACE(save);
        const QString copy = tmp.filePath("copy.vesk");
        QStringList arguments{shop, "/loaddata", "Загрузка", save};
        if (QByteArray(save) == "/saveas")
            arguments << copy;
        const vesk::test::ProgramRun ran = run(arguments + QStringList{"/autoexit"});
        EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
        const QString target = QByteArray(save) == "/saveas" ? copy : shop;
        EXPECT_TRUE(ran.err.contains(QStringLiteral("Не удалось сохранить файл %1: документ распаковывался бы в ")
                                         .arg(target)))
            << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("больше предела 1048576 байт, и не открылся бы")) << qPrintable(ran.err);
        expectUntouched(was);
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(QDir(tmp.path()).entryList({"*~tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    const vesk::test::ProgramRun opened = run({shop, "/autoexit"});
    EXPECT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
}

} // namespace
