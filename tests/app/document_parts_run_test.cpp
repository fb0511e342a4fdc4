// Unattended runs of the real program on documents whose report template or
// database file is not what the document needs.
#include "support/damaged_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "viewer/vesk_file.h"

#include <QDir>
#include <gtest/gtest.h>

using vesk::test::readBytes;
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

// The demo without its database file: the run ends with a message naming the
// missing file, and no empty database is left in its place.
TEST_F(DocumentPartsRun, AMissingDatabaseFileIsNamedAndNotCreated)
{
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString doc = tmp.filePath("demo.vesk");
    const QString database = tmp.filePath("demo.sqlite");
    ASSERT_TRUE(QFile::remove(database));
    const QByteArray before = readBytes(doc);
    const vesk::test::ProgramRun ran = run({doc, "/autoexit"});
    EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
    EXPECT_TRUE(ran.err.contains("Не удалось подключиться к базе данных: файл " + database + " не найден"))
        << qPrintable(ran.err);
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
