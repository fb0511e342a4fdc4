#include "support/damaged_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "foundation/ini_file.h"
#include "foundation/program_files.h"
#include "platform/text/cp1251.h"
#include "viewer/about_module.h"

#include <QDir>
#include <QProcess>
#include <unistd.h>
#include <QRegularExpression>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::storedRecords;
using vesk::test::zipEntries;

namespace {

// The real program on the offscreen platform, with its own per-user folder.
using BatchRun = vesk::test::ShopDocumentRunTest;

TEST_F(BatchRun, SwitchesActAndTheProgramEnds)
{
    const QString saveAs = tmp.filePath("out/копия.vesk");
    QDir().mkpath(tmp.filePath("out"));
    const struct
    {
        const char* what;
        QStringList switches;
        const char* file;   // the archive to check afterwards
        int restRows;
        int copyRows;       // -1: no COPY table
        const char* logged;  // a line the run printed
    } cases[] = {
        {"cleardata + save", {"/cleardata", "Склад", "/save"}, "shop.vesk", 0, -1, "Сохранение файла"},
        {"loaddata + save", {"/loaddata", "Загрузка", "/save"}, "shop.vesk", 2, 3, "Вставка записей в таблицу COPY"},
        {"saveas to an absolute path", {"/saveas", saveAs}, "out/копия.vesk", 2, -1, "Сохранение файла"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::test::makeShopDocument(docPath);
        QFile::remove(tmp.filePath("shop.~vesk"));
        const QByteArray before = readBytes(docPath);
        const vesk::test::ProgramRun result = run(QStringList{docPath} + c.switches + QStringList{"/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains("Открытие файла shop.vesk")) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.logged))) << qPrintable(result.err);
        const QString file = tmp.filePath(QString::fromUtf8(c.file));
        const QMap<QString, QByteArray> entries = zipEntries(file);
        EXPECT_EQ(storedRecords(entries, "Склад", "REST"), c.restRows);
        EXPECT_EQ(storedRecords(entries, "Склад", "COPY"), c.copyRows);
        if (file != docPath) {
            EXPECT_EQ(readBytes(docPath), before);
        } else {
            EXPECT_EQ(readBytes(tmp.filePath("shop.~vesk")), before);
        }
    }
}

// A save writes a value the data gave a link, form feed and all, so that
// the next run opens the document.
TEST_F(BatchRun, AControlCharacterALinkTookFromTheDataIsSavedSoTheDocumentOpensAgain)
{
    vesk::test::addGoodsFollowingByName(docPath, QStringLiteral("Чай\fзелёный"));
    const vesk::test::ProgramRun saved = run({docPath, "/save", "/autoexit"});
    EXPECT_EQ(saved.exitCode, 0) << qPrintable(saved.err);
    const QByteArray coordinator = zipEntries(docPath).value("coordinator.ini");
    EXPECT_TRUE(coordinator.contains("FILTER_0_VALUE=<QUOTE_0027>" + toCp1251(QStringLiteral("Чай")) + "<CHAR_000C>"))
        << coordinator.constData();
    const vesk::test::ProgramRun opened = run({docPath, "/autoexit"});
    EXPECT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    EXPECT_FALSE(opened.err.contains("повреждён")) << qPrintable(opened.err);
}

TEST_F(BatchRun, AFailedLoadWritesNothingAndEndsWithAnError)
{
    // The document lacks a part file it needs.
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(docPath).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_delete(z, zip_uint64_t(zip_name_locate(z, "sources.ini", 0))), 0);
    ASSERT_EQ(zip_close(z), 0);
    const QByteArray damaged = readBytes(docPath);

    const vesk::test::ProgramRun result = run({docPath, "/cleardata", "Склад", "/save", "/autoexit"});
    EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Файл " + docPath + " повреждён")) << qPrintable(result.err);
    EXPECT_EQ(readBytes(docPath), damaged);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("shop.~vesk")));

    // A missing document ends the same way.
    const vesk::test::ProgramRun missing = run({tmp.filePath("none.vesk"), "/autoexit"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains("Файл " + tmp.filePath("none.vesk") + " не найден")) << qPrintable(missing.err);
}

TEST_F(BatchRun, AMessageOfAFailedStepEndsTheRunWithAnError)
{
    // The goods' source names an AFTEROPEN script the document does not hold.
    QByteArray sources = zipEntries(docPath).value("sources.ini");
    const QByteArray caption = QByteArray("SOURCECAPTION=") + toCp1251(QStringLiteral("Товары")) + "\r\n";
    ASSERT_TRUE(sources.contains(caption));
    sources.replace(caption, caption + "AFTEROPEN_SCRIPT=NoSuchScript\r\n");
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(docPath).constData(), 0, &code);
    ASSERT_NE(z, nullptr);
    zip_source_t* data = zip_source_buffer(z, sources.constData(), zip_uint64_t(sources.size()), 0);
    ASSERT_GE(zip_file_add(z, "sources.ini", data, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);

    const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
    EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Не найден скрипт с именем 'NoSuchScript'.")) << qPrintable(result.err);
}

TEST_F(BatchRun, TheDemoDocumentRunsItsTransferGroup)
{
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString out = tmp.filePath("demo-out.vesk");
    const vesk::test::ProgramRun result = run({tmp.filePath("demo.vesk"), "/loaddata", "Итоги", "/saveas", out, "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_EQ(storedRecords(zipEntries(out), "Итоги", "CITY_TOTALS"), 5) << qPrintable(result.err);
    // The README's command prints the program's own lines only (they are Russian),
    // also where no runtime folder is set, as for root on a fresh machine.
    for (const QString& line : result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << qPrintable(line);
    // The layout nobody changed is stored as it was read.
    const QMap<QString, QByteArray> before = vesk::test::archiveMap(tmp.filePath("demo.vesk"));
    const QMap<QString, QByteArray> after = vesk::test::archiveMap(out);
    for (const char* key : {"pages.ini/[PAGE_0]RAW_0_HEIGHT", "pages.ini/[PAGE_1]CONTAINER_0_0_WIDTH",
                            "pages.ini/[PAGE_2]RAW_0_HEIGHT", "pages.ini/[PAGE_2]CONTAINER_1_0_WIDTH"}) {
        EXPECT_FALSE(before.value(QString::fromLatin1(key)).isEmpty()) << key;
        EXPECT_EQ(after.value(QString::fromLatin1(key)), before.value(QString::fromLatin1(key))) << key;
    }
}

// `cmake --install` into a prefix of its own: the installed program runs the
// demo's batch job with its pictures, and finds its about module and templates.
TEST_F(BatchRun, TheInstalledProgramFindsItsFiles)
{
    const QString prefix = tmp.filePath("prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VESK_CMAKE_COMMAND), {"--install", QStringLiteral(VESK_BUILD_DIR), "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString bin = prefix + "/bin";
    const QString program = bin + "/veskviewer";
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString out = tmp.filePath("demo-out.vesk");
    const vesk::test::ProgramRun result = run({tmp.filePath("demo.vesk"), "/loaddata", "Итоги", "/saveas", out, "/autoexit"}, program);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_FALSE(result.err.contains("bitmap.bin")) << qPrintable(result.err);
    // Only the program's own lines: the offscreen platform's warnings stay out.
    EXPECT_FALSE(result.err.contains("propagateSizeHints")) << qPrintable(result.err);
    EXPECT_EQ(storedRecords(zipEntries(out), "Итоги", "CITY_TOTALS"), 5) << qPrintable(result.err);

    // The program's own lookup from its installed folder.
    for (const QString& file : {ProgramDataFile("bitmap.bin", bin), ProgramDataFile("connection_templates.ini", bin),
                                ProgramDataFile("Help/VeskViewer.html", bin), TAboutModule::pathFor(bin)}) {
        EXPECT_TRUE(file.startsWith(prefix + "/") && !file.startsWith(bin + "/")) << qPrintable(file);
        EXPECT_TRUE(QFileInfo(file).isFile()) << qPrintable(file);
    }
    EXPECT_TRUE(TAboutModule::pathFor(bin).endsWith("/veskviewer/libabout.so"));
    EXPECT_NE(TAboutModule::load(TAboutModule::pathFor(bin)).AboutApplication, nullptr);
}

} // namespace

namespace {

// An endless script of an opening source ends at the time limit of the
// per-user ini file, and the unattended run ends with an error.
TEST_F(BatchRun, AScriptPastItsTimeLimitEndsTheRunWithAnError)
{
    {
        TVeskViewForm w;
        w.OpenFile(docPath);
        w.MetaScript().AddScript("Loop")->Text = "repeat until false;";
        w.MetaSourceList().FindByCaption("Товары")->SetScriptName(skAfterOpen, "Loop");
        w.SaveFile();
    }
    ASSERT_TRUE(QDir().mkpath(kav));
    {
        TQnIniFile ini(kav + "/veskviewer.ini");
        ini.WriteString("SCRIPTS", "TIME_LIMIT", "1");
    }
    const vesk::test::ProgramRun result = runToItsLimit({docPath, "/autoexit"});
    EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Ошибка выполнения скрипта 'Loop'")) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("превышено время выполнения скрипта")) << qPrintable(result.err);
}

} // namespace

namespace {

// A damaged document ends an unattended run with an error and the
// damaged-document message, and nothing is saved over it, even after a
// transfer group ran that would have changed it.
TEST_F(BatchRun, DamagedDocumentsEndTheRunWithAnErrorAndKeepTheirBytes)
{
    const QString backup = tmp.filePath("shop.~vesk");
    for (const vesk::test::DamagedDocument& c : vesk::test::damagedDocuments()) {
        SCOPED_TRACE(c.what);
        vesk::test::makeShopDocument(docPath);
        c.damage(docPath);
        QFile::remove(backup);
        const QByteArray damaged = readBytes(docPath);
        const vesk::test::ProgramRun result = run({docPath, "/loaddata", "Загрузка", "/autoexit"});
        EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains("Файл " + docPath + " повреждён или имеет неверный формат"))
            << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.logged))) << qPrintable(result.err);
        EXPECT_EQ(readBytes(docPath), damaged);
        EXPECT_FALSE(QFileInfo::exists(backup));
    }
}

// A recent-file count past its keys does not hold up the start, and the
// temporary file of a stopped save of the per-user settings is gone after it.
TEST_F(BatchRun, DamagedPerUserSettingsDoNotStopTheStartAndLeftoversGo)
{
    ASSERT_TRUE(QDir().mkpath(kav));
    const QString ini = kav + "/veskviewer.ini";
    vesk::test::writeBytes(ini, "[MAIN]\r\nCOUNT_FILE=2000000000\r\n");

    const QStringList gone = {vesk::test::leftoverName(ini, "~tmp", vesk::test::finishedProcessId())};
    const QString live = vesk::test::leftoverName(ini, "~tmp", ::getpid());
    for (const QString& name : gone + QStringList{live})
        vesk::test::writeBytes(name, "[MAIN]\r\nLAST_");

    const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    // Said in the program's log: the start reads the list before it echoes lines.
    QString logged;
    for (const QFileInfo& file : QDir(kav + "/Log").entryInfoList(QDir::Files))
        logged += fromCp1251(readBytes(file.filePath()));
    EXPECT_TRUE(logged.contains("COUNT_FILE=2000000000")) << qPrintable(logged);
    for (const QString& name : gone)
        EXPECT_FALSE(QFileInfo::exists(name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(live));
    // The list written back names the document just opened.
    const QByteArray written = readBytes(ini);
    EXPECT_TRUE(written.contains("COUNT_FILE=1\r\n")) << written.constData();
}

} // namespace
