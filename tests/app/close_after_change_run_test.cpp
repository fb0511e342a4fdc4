// Unattended runs that change the data under the views and close the
// document at once: each ends with its exit code, never with a crash of a
// view that was still to show the change.
#include "support/program_run_test.h"
#include "support/shop_document.h"

#include "data/cds_database.h"
#include "foundation/ini_file.h"
#include "meta/meta_script.h"
#include "platform/dataset/mem_table.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// "kiosk.db" (SQLite, sales of two cities) beside the document; the virtual
// database "Касса" with its table TOTALS (one row); the sources "Продажи"
// and "Итоги" over them, each shown on its page by a grid, a cube and a
// chart; the transfer group "Перенос" (sales into TOTALS); the Pascal
// scripts "Loop" (never ends) and "Raise" (writes to the sales). The sales'
// AFTEROPEN script is afterOpen (none when empty).
void makeKioskDocument(const QString& docPath, const QString& afterOpen)
{
    const QString database = QFileInfo(docPath).dir().filePath(QStringLiteral("kiosk.db"));
    QFile::remove(database);
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(database,
        {"CREATE TABLE SALES (ID INTEGER PRIMARY KEY, CITY TEXT, AMOUNT REAL)"},
        "INSERT INTO SALES (ID, CITY, AMOUNT) VALUES (?, ?, ?)",
        {{1, "Тверь", 100.0}, {2, "Тула", 250.0}, {3, "Тверь", 40.0}}));
    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("KIOSK"), QStringLiteral("kiosk.db"));
    TMemTable* totals = w.CDSSession()->AddDatabase(QStringLiteral("Касса"))->AddTable(QStringLiteral("TOTALS"));
    totals->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    totals->fieldDefs().add(QStringLiteral("CITY"), TFieldType::ftString, 40);
    totals->fieldDefs().add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    totals->createDataSet();
    totals->appendRecord({10, QStringLiteral("Орёл"), 5.0});

    TQnMetaSource* sales = vesk::test::addAdoSource(w, QStringLiteral("Продажи"), dtTable, QStringLiteral("KIOSK"));
    sales->Tables().AddTable(QString(), QStringLiteral("SALES"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    TQnMetaSource* sums = w.MetaSourceList().AddNew();
    sums->SetCaption(QStringLiteral("Итоги"));
    sums->SetDataTechnology(dtCDE);
    sums->SetDataType(dtTable);
    sums->SetDataBaseName(QStringLiteral("Касса"));
    sums->Tables().AddTable(QString(), QStringLiteral("TOTALS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    for (TQnMetaSource* source : {sales, sums}) {
        source->Fields().AddField("ID", "Код", "10", "1", "");
        source->Fields().AddField("CITY", "Город", "20", "1", "CUBE_DIM; GRAPH_X; GRAPH_CAPTION");
        source->Fields().AddField("AMOUNT", "Сумма", "12", "1", "CUBE_SUM; GRAPH_Y");
    }

    auto* charge = new TQnDBCharge;
    charge->SetComponentCaption(QStringLiteral("Продажи в итоги"));
    charge->SetDataTechnology(dtCDE);
    charge->SetDBAlias(QStringLiteral("Касса"));
    charge->SetDestTableName(QStringLiteral("TOTALS"));
    charge->SetMetaSource(sales);
    charge->SetYoke(QStringLiteral("Перенос"));
    for (const char* field : {"ID", "CITY", "AMOUNT"})
        charge->Accordance().Add({QString::fromUtf8(field), QString::fromUtf8(field)});
    w.ChargeList().AddCharge(charge);

    w.MetaScript().AddScript(QStringLiteral("Loop"))->Text = QStringLiteral("repeat until false;");
    w.MetaScript().AddScript(QStringLiteral("Raise"))->Text =
        QStringLiteral("begin\n  ExecSQL('KIOSK', 'update SALES set AMOUNT = AMOUNT + 1');\nend.");
    if (!afterOpen.isEmpty())
        sales->SetScriptName(skAfterOpen, afterOpen);

    for (TQnMetaSource* source : {sales, sums}) {
        QWidget* sheet = w.PageControl()->AddPage(source->Caption());
        vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
        vesk::test::addContainer(w, sheet, ekCube, source, TQnExtDBCube::OfferedLines());
        vesk::test::addContainer(w, sheet, ekChart, source);
    }
    w.SaveFileAs(docPath);
}

class CloseAfterChangeRun : public vesk::test::ProgramRunTest
{
protected:
    CloseAfterChangeRun() : ProgramRunTest("kiosk.vesk") {}

    void setTimeLimit(int seconds)
    {
        ASSERT_TRUE(QDir().mkpath(kav));
        TQnIniFile ini(kav + "/veskviewer.ini");
        ini.WriteString("SCRIPTS", "TIME_LIMIT", QString::number(seconds));
    }
};

// An AFTEROPEN script stopped by its time limit, then the document closed:
// the run ends with the failure's exit code and says why.
TEST_F(CloseAfterChangeRun, AScriptStoppedByItsTimeLimitEndsTheRunWithoutACrash)
{
    ASSERT_NO_FATAL_FAILURE(makeKioskDocument(docPath, QStringLiteral("Loop")));
    ASSERT_NO_FATAL_FAILURE(setTimeLimit(3));
    const vesk::test::ProgramRun result = runToItsLimit({docPath, "/autoexit"});
    EXPECT_EQ(result.exitCode, 1) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Ошибка выполнения скрипта 'Loop'")) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("превышено время выполнения скрипта")) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Закрытие файла")) << qPrintable(result.err);
}

// Each kind of change the command line makes, the document closed right
// after it: the run ends well and the saved document holds the change.
TEST_F(CloseAfterChangeRun, EachDataChangeThenAnAtOnceCloseEndsTheRunWell)
{
    const struct
    {
        const char* what;
        const char* afterOpen;
        QStringList switches;
        int totals;   // rows of TOTALS saved
        const char* logged;
    } cases[] = {
        {"a transfer", "", {"/loaddata", "Перенос", "/save"}, 4, "Вставка записей в таблицу TOTALS"},
        {"clearing", "", {"/cleardata", "Касса", "/save"}, 0, "Сохранение файла"},
        {"a Pascal script writing on open", "Raise", {"/save"}, 1, "Сохранение файла"},
        {"a script writing, then a transfer", "Raise", {"/loaddata", "Перенос", "/save"}, 4, "Вставка записей в таблицу TOTALS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(makeKioskDocument(docPath, QString::fromUtf8(c.afterOpen)));
        const vesk::test::ProgramRun result = run(QStringList{docPath} + c.switches + QStringList{"/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.logged))) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains("Закрытие файла")) << qPrintable(result.err);
        EXPECT_EQ(vesk::test::storedRecords(vesk::test::zipEntries(docPath), "Касса", "TOTALS"), c.totals);
    }
}

} // namespace
