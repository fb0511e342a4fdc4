// A table source big enough that its reading outlasts a moment, in the main
// window: while the rows come the window takes events (the stop button, Esc),
// and its grid, asking its data set for rows meanwhile, finds none until all
// are read, then shows them in the table's key order.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "support/document_parts.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kRows = 400000;

class BigTableInWindow : public vesk::test::MainWindowTest
{
};

TEST_F(BigTableInWindow, ItsGridShowsEveryRowInKeyOrderOnceReadThroughTheWindowsEvents)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        tmp.filePath("big.db"),
        {"CREATE TABLE BIG (ID INTEGER, NAME VARCHAR(20), AMOUNT INTEGER)",
         QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                        "INSERT INTO BIG SELECT %1 + 1 - I, 'Запись ' || I, I FROM N")
             .arg(kRows)}));
    {
        TVeskViewForm w;
        vesk::test::addSqliteConnection(w, QStringLiteral("BIG"), QStringLiteral("big.db"));
        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Данные"));
        TQnMetaSource* source = vesk::test::addAdoSource(w, QStringLiteral("Много"), dtTable, QStringLiteral("BIG"));
        // Stored from the last key to the first, read in the order of the key.
        source->Tables().AddTable(QString(), QStringLiteral("BIG"), QStringLiteral("T"), QStringLiteral("ID"), QString());
        source->Fields().AddField("ID", "ID", "8", "1", "KEY");
        source->Fields().AddField("NAME", "NAME", "20", "1", "");
        source->Fields().AddField("AMOUNT", "AMOUNT", "10", "1", "");
        vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
        w.SaveFileAs(tmp.filePath("big.vesk"));
    }
    vesk::test::keepForHand(tmp.path(), {QStringLiteral("big.vesk"), QStringLiteral("big.db")});

    ASSERT_NO_FATAL_FAILURE(openActive(tmp.filePath("big.vesk")));
    TQnExtDBGrid* grid = vesk::test::gridOfSource(window, "Много");
    ASSERT_NE(grid, nullptr);
    const auto expectAllRowsInKeyOrder = [grid] {
        ASSERT_TRUE(grid->dataSet()->active());
        EXPECT_EQ(grid->dataSet()->recordCount(), kRows);
        DataSetModel* model = grid->DBGrid()->dataModel();
        ASSERT_GT(model->rowCount(), 1);
        const auto cell = [model](int row, int column) { return model->data(model->index(row, column)).toString(); };
        EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
        EXPECT_EQ(cell(0, 1), QStringLiteral("Запись %1").arg(kRows));
        EXPECT_EQ(cell(1, 0), QStringLiteral("2"));
    };
    expectAllRowsInKeyOrder();
    // Read again while the grid stands shown, as «Обновить» (F11) does.
    form->activateWindow();
    grid->DBGrid()->setFocus();
    QTest::keyClick(grid->DBGrid(), Qt::Key_F11);
    expectAllRowsInKeyOrder();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(' ').toStdString();
}

} // namespace
