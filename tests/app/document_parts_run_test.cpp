// Unattended runs of the real program on documents whose report template or
// database file is not what the document needs.
#include "support/damaged_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"
#include "viewer/vesk_file.h"

#include <QDir>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::removeZipEntry;
using vesk::test::zipEntries;

namespace {

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const QByteArray kPage = " <Page width=\"2100\" height=\"2970\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\"/>\n";
const QByteArray kData = " <Band kind=\"MasterData\" height=\"60\" dataSet=\"ReportDataSet\">\n"
                         "  <Text x=\"0\" y=\"0\" width=\"500\" height=\"50\">[ReportDataSet.\"NAME\"]</Text>\n"
                         " </Band>\n";

QByteArray reportOf(const QByteArray& root, const QByteArray& body)
{
    return kHead + root + "\n" + kPage + body + "</VeskReport>\n";
}

// Elements nested that deep inside the root.
QByteArray deeplyNested(int depth)
{
    QByteArray body;
    for (int i = 0; i < depth; ++i)
        body += "<Group>";
    for (int i = 0; i < depth; ++i)
        body += "</Group>";
    return reportOf("<VeskReport version=\"1\">", kData + body + "\n");
}

using DocumentPartsRun = vesk::test::ProgramRunTest;

// A template the user did not change goes back byte for byte on save; one
// that holds what the program cannot keep makes the document damaged, and
// nothing of it is saved over.
TEST_F(DocumentPartsRun, ReportTemplatesAreKeptByteForByteOrRefusedAsDamaged)
{
    const QString withReport = tmp.filePath("with-report.vesk");
    vesk::test::makeShopDocument(withReport);
    vesk::test::addShopReport(withReport);
    const char* const entry = "Reports/_PAGE_0_CONTAINER_2.frf";
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* logged;   // empty: the template reads
    } cases[] = {
        {"written by hand, with a comment and its own layout",
         kHead + "<!-- kept as it is -->\n<VeskReport   version='1'>\n" + kPage + kData + "\n\n</VeskReport>",
         ""},
        {"a second data band",
         reportOf("<VeskReport version=\"1\">", kData + kData), "вторая полоса вида 'MasterData'"},
        {"a band of an unknown kind",
         reportOf("<VeskReport version=\"1\">", kData + " <Band kind=\"CrossTab\" height=\"60\"/>\n"),
         "неизвестный вид полосы 'CrossTab'"},
        {"an unknown element in a band",
         reportOf("<VeskReport version=\"1\">",
                  " <Band kind=\"MasterData\" height=\"60\">\n  <Barcode x=\"0\" y=\"0\"/>\n </Band>\n"),
         "неизвестный элемент 'Barcode'"},
        {"an element inside a text",
         reportOf("<VeskReport version=\"1\">",
                  " <Band kind=\"MasterData\" height=\"60\">\n  <Text x=\"0\">a<b>b</b></Text>\n </Band>\n"),
         "объект 'Text' содержит не только текст"},
        {"deep nesting", deeplyNested(5000), "неизвестный элемент 'Group'"},
        {"a later version", reportOf("<VeskReport version=\"99\">", kData), "версия шаблона 99 не поддерживается"},
    };
    const QString docPath = tmp.filePath("shop.vesk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(docPath);
        QFile::remove(tmp.filePath("shop.~vesk"));
        ASSERT_TRUE(QFile::copy(withReport, docPath));
        vesk::test::putZipEntry(docPath, entry, c.bytes);
        const QByteArray before = readBytes(docPath);
        const vesk::test::ProgramRun ran = run({docPath, "/save", "/autoexit"});
        if (!*c.logged) {
            EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
            EXPECT_EQ(zipEntries(docPath).value(entry), c.bytes);
            continue;
        }
        EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("Файл " + docPath + " повреждён или имеет неверный формат")) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains(QString::fromUtf8(c.logged))) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(docPath), before);
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("shop.~vesk")));
    }
}

// A part that is there but holds no section, or not the one its reader
// starts from, is damaged as a missing one is: read as an empty list, it
// would be saved over the document. Opened alone or with a save, the run
// ends with the damaged-document message and saves nothing.
TEST_F(DocumentPartsRun, APartWithoutItsSectionIsDamagedAndNothingIsSaved)
{
    const QString made = tmp.filePath("made.vesk");
    vesk::test::makeShopDocument(made);
    const struct
    {
        const char* entry;
        QByteArray bytes;
    } cases[] = {
        {"settings.ini", ""},
        {"environments.ini", ""},
        {"connections.ini", ""},
        {"scripts.ini", ""},
        {"sql_scripts.ini", ""},
        {"sources.ini", ""},
        {"coordinator.ini", ""},
        {"pages.ini", ""},
        {"charges.ini", ""},
        {"environments.ini", "[VARIABLES]\r\nFORCE_VARNAME_Lines=0\r\nFORCE_VARVALUE_Lines=0\r\n"},
        {"sources.ini", "; nothing but a comment\r\n\r\n"},
        {"pages.ini", "[PAGE_0]\r\nPAGE_CAPTION=P\r\n"},
        {"settings.ini", "[MAINS]\r\nVERSION=2,2\r\n"},
    };
    const QString docPath = tmp.filePath("shop.vesk");
    const QString backup = tmp.filePath("shop.~vesk");
    for (const auto& c : cases) {
        for (const QStringList& switches : {QStringList{"/save", "/autoexit"}, QStringList{"/autoexit"}}) {
            SCOPED_TRACE(std::string(c.entry) + " \"" + c.bytes.toStdString() + "\" " + switches.join(' ').toStdString());
            QFile::remove(docPath);
            QFile::remove(backup);
            ASSERT_TRUE(QFile::copy(made, docPath));
            vesk::test::putZipEntry(docPath, c.entry, c.bytes);
            const QByteArray before = readBytes(docPath);
            const vesk::test::ProgramRun ran = run(QStringList{docPath} + switches);
            EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains("Файл " + docPath + " повреждён или имеет неверный формат"))
                << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains(QStringLiteral("В файле %1 нет раздела [MAIN]").arg(c.entry)))
                << qPrintable(ran.err);
            EXPECT_FALSE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
            EXPECT_EQ(readBytes(docPath), before);
            EXPECT_FALSE(QFileInfo::exists(backup));
        }
    }
}

// Printable text of about size bytes, lines without "=" (what a part
// holds when something else was written over it).
QByteArray printableNoise(int size)
{
    QByteArray out;
    quint32 seed = 7;
    while (out.size() < size) {
        for (int i = 0; i < 60; ++i) {
            char c;
            do
                c = char(0x21 + ((seed = seed * 1103515245u + 12345u) >> 16) % 94);
            while (c == '=' || c == '[' || c == ';');
            out += c;
        }
        out += "\r\n";
    }
    return out;
}

// A part of the demo that holds its section MAIN and nothing its reader
// needs (no count, or lines that are no key=value) is damaged: the run ends
// with the damaged-document message and the line naming what is missing,
// and saves nothing over the document.
TEST_F(DocumentPartsRun, APartHoldingOnlyItsSectionIsDamagedAndNothingIsSaved)
{
    const QByteArray noise = printableNoise(4096);
    const struct
    {
        const char* entry;
        QByteArray bytes;
        const char* said;
    } cases[] = {
        {"connections.ini", "[MAIN]\r\n", "В файле connections.ini в разделе [MAIN] нет ключа CONNECTION_COUNT"},
        {"sources.ini", "[MAIN]\r\n", "В файле sources.ini в разделе [MAIN] нет ключа COUNT"},
        {"coordinator.ini", "[MAIN]\r\n", "В файле coordinator.ini в разделе [MAIN] нет ключа COUNT_FILTER"},
        {"charges.ini", "[MAIN]\r\n", "В файле charges.ini в разделе [MAIN] нет ключа COUNT"},
        {"pages.ini", "[MAIN]\r\n" + noise, "В файле pages.ini в разделе [MAIN] строка не вида ключ=значение: "},
        {"environments.ini", "[MAIN]\r\n" + noise,
         "В файле environments.ini в разделе [MAIN] строка не вида ключ=значение: "},
    };
    const QString demo = tmp.filePath("demo");
    const QString docPath = QDir(demo).filePath("demo.vesk");
    const QString backup = QDir(demo).filePath("demo.~vesk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QDir(demo).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(demo));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), demo));
        vesk::test::putZipEntry(docPath, c.entry, c.bytes);
        const QByteArray before = readBytes(docPath);
        const vesk::test::ProgramRun ran = run({docPath, "/loaddata", "Итоги", "/save", "/autoexit"});
        EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_NE(ran.exitCode, -1) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("Файл " + docPath + " повреждён или имеет неверный формат"))
            << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains(QString::fromUtf8(c.said))) << qPrintable(ran.err);
        EXPECT_FALSE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(docPath), before);
        EXPECT_FALSE(QFileInfo::exists(backup));
    }
}

// What a document made before some lists were kept may lack: "scripts.ini",
// "sql_scripts.ini", "charges.ini", and the local variables' section of
// "environments.ini". It opens without a message and saves with its
// sources and grids as they were.
TEST_F(DocumentPartsRun, PartsAnOlderDocumentMayLackAreNotMissed)
{
    const QString docPath = tmp.filePath("shop.vesk");
    vesk::test::makeShopDocument(docPath);
    for (const char* entry : {"scripts.ini", "sql_scripts.ini", "charges.ini"})
        vesk::test::removeZipEntry(docPath, entry);
    QByteArray environment = zipEntries(docPath).value(QStringLiteral("environments.ini"));
    const qsizetype variables = environment.indexOf("[VARIABLES]");
    ASSERT_GE(variables, 0);
    environment.truncate(variables);
    vesk::test::putZipEntry(docPath, "environments.ini", environment);
    const auto before = vesk::test::archiveMap(docPath);

    const vesk::test::ProgramRun ran = run({docPath, "/save", "/autoexit"});
    EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
    EXPECT_TRUE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
    const auto after = vesk::test::archiveMap(docPath);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!it.key().startsWith(QStringLiteral("settings.ini/"))) {
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
        }
    }
    EXPECT_EQ(after.value(QStringLiteral("scripts.ini/[MAIN]SCRIPT_COUNT")), "0");
    EXPECT_EQ(after.value(QStringLiteral("charges.ini/[MAIN]COUNT")), "0");
    EXPECT_EQ(after.value(QStringLiteral("sql_scripts.ini/[MAIN]COUNT_SQL")), "0");
}

// The demo without its database file: the run ends with a message naming the
// missing file, said once on stderr and in the log however many sources ask
// for the connection, and no empty database is left in its place.
TEST_F(DocumentPartsRun, AMissingDatabaseFileIsNamedAndNotCreated)
{
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString doc = tmp.filePath("demo.vesk");
    const QString database = tmp.filePath("demo.sqlite");
    ASSERT_TRUE(QFile::remove(database));
    const QByteArray before = readBytes(doc);
    QDir(kav + "/Log").removeRecursively();
    const vesk::test::ProgramRun ran = run({doc, "/autoexit"});
    EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
    const QString missing = "Не удалось подключиться к базе данных: файл " + database + " не найден";
    EXPECT_EQ(ran.err.count(missing), 1) << qPrintable(ran.err);
    QString logged;
    for (const QFileInfo& file : QDir(kav + "/Log").entryInfoList({"*.log"}, QDir::Files))
        logged += fromCp1251(readBytes(file.filePath()));
    EXPECT_EQ(logged.count(missing), 1) << qPrintable(logged);
    // The views over it say so where their figures would be, not in messages of their own.
    EXPECT_FALSE(ran.err.contains("не открыт")) << qPrintable(ran.err);
    EXPECT_FALSE(ran.err.contains("no such table")) << qPrintable(ran.err);
    EXPECT_FALSE(QFileInfo::exists(database));
    EXPECT_EQ(readBytes(doc), before);
}

// A grid reading its table through an alias of the user's connection list,
// the alias's SQLite file missing: the same message, and no file made.
TEST_F(DocumentPartsRun, AMissingAliasDatabaseFileIsNamedAndNotCreated)
{
    const QString database = tmp.filePath("gone.db");
    vesk::test::writeBytes(kav + "/aliases.ini",
                           "[SHOPBASE]\r\nTYPE=SQLITE\r\nDATABASE NAME=" + database.toUtf8() + "\r\n");
    const QString doc = tmp.filePath("alias.vesk");
    {
        TVeskViewForm w;
        TQnMetaSource* goods = vesk::test::addShopSource(w, "Товары", dtBDE, "SHOPBASE", "GOODS", {"ID", "NAME"});
        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
        TQnContainer* grid = CreateExtContainer(&w, ekGrid);
        GetExtContainer(grid)->SetMetaSource(goods);
        w.PageControl()->ManagerOf(sheet)->AddContainer(grid);
        w.ContainerList().Add(grid);
        w.SaveFileAs(doc);
    }
    const QByteArray before = readBytes(doc);
    const vesk::test::ProgramRun ran = run({doc, "/autoexit"});
    EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
    EXPECT_TRUE(ran.err.contains("Не удалось подключиться к базе данных: файл " + database + " не найден"))
        << qPrintable(ran.err);
    EXPECT_FALSE(QFileInfo::exists(database));
    EXPECT_EQ(readBytes(doc), before);
}

} // namespace
