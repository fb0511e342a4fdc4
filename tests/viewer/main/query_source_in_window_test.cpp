// Query sources in the program's main window: a money column without a
// width of its own, and a query the database refuses.
#include "main_window_fixture.h"

#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"

#include "foundation/button_list.h"
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Payments over SQLite, shown by a grid of the query sqlText; the amount is
// money with no width given.
void makePaymentsDocument(const QString& docPath, const QString& caption, const QString& sqlText)
{
    // The database file goes beside the document because the connection names it only as
    // "pays.db"; its third payment, 1234567.89, gives the longest text in the column.
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("pays.db")),
        {"CREATE TABLE PAYS (ID INTEGER PRIMARY KEY, PAY REAL)",
         "INSERT INTO PAYS VALUES (1, 284.68), (2, 83.53), (3, 1234567.89)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("PAYS"), QStringLiteral("pays.db"));
    TQnMetaSource* source = vesk::test::addAdoSource(w, caption, dtQuery, QStringLiteral("PAYS"));
    // The query is passed as a list of one line, taken whole from the test's sqlText, so a
    // misspelt query reaches the database unchanged.
    source->SetSQL({sqlText});
    source->Fields().AddField("ID", "Номер", "6", "1", "KEY");
    // The empty third argument gives PAY no width of its own, which is the case the first test
    // checks.
    source->Fields().AddField("PAY", "Платёж", "", "1", "CURRENCY");

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Платежи"));
    vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
    w.SaveFileAs(docPath);
}

class QuerySourceInWindow : public vesk::test::MainWindowTest
{
protected:
    // Each test builds its own document, so the caption and the query text can differ from one
    // test to the next.
    void open(const QString& caption, const QString& sqlText)
    {
        const QString docPath = tmp.filePath("pays.vesk");
        ASSERT_NO_FATAL_FAILURE(makePaymentsDocument(docPath, caption, sqlText));
        // Messages recorded before the form is created are dropped, so a test sees only what
        // opening the document reported.
        ui.clear();
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        // Pending events are handled so that column widths are settled before the tests read them.
        QApplication::processEvents();
    }
    // Returns the first grid among the window's containers, or null when the window has none.
    TQnExtDBGrid* grid() const
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* g = qobject_cast<TQnExtDBGrid*>(window->ContainerList().Items(i)))
                return g;
        return nullptr;
    }
};

TEST_F(QuerySourceInWindow, AMoneyColumnWithoutAWidthShowsItsWholeNumbersAndANarrowCellNeverAnotherNumber)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Платежи"), QStringLiteral("SELECT ID, PAY FROM PAYS ORDER BY ID")));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    TQnExtDBGrid* g = grid();
    ASSERT_NE(g, nullptr);
    TQnDBWeelGrid* view = g->DBGrid();
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);
    // The column is found by its caption rather than by position; it stays at -1 when no header
    // reads "Платёж", and the ASSERT_GE below stops the test.
    int pay = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Платёж"))
            pay = c;
    ASSERT_GE(pay, 0);

    // Opened, the column takes the title and every value whole.
    const QFontMetrics cells(view->font());
    const QFontMetrics titles(view->horizontalHeader()->font());
    EXPECT_GE(view->columnWidth(pay), titles.horizontalAdvance(QStringLiteral("Платёж")));
    // A field with no width of its own is 30 characters wide.
    EXPECT_GE(view->columnWidth(pay), 30 * cells.averageCharWidth());
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, pay);
        const QString text = index.data().toString();
        texts << text;
        // Five pixels beyond the text's advance are the room a cell needs; the narrow-width checks
        // below keep the same margin.
        EXPECT_GE(view->columnWidth(pay), cells.horizontalAdvance(text) + 5) << qPrintable(text);
        EXPECT_EQ(view->shownCellText(index, view->columnWidth(pay)), text);
    }
    // The first row is ID 1, so its shown text must begin with the whole-number part 284.
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("284"))) << qPrintable(texts.join(' '));

    // Made narrow by the user, a cell shows its number whole or no digits at all.
    for (int width : {12, 35, 50, cells.horizontalAdvance(texts.last()) + 4}) {
        view->setColumnWidth(pay, width);
        // The width used for the checks is the one read back from the view, not the one requested.
        width = view->columnWidth(pay);   // the header may keep a least width
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString shown = view->shownCellText(model->index(r, pay), width);
            // Any text that differs from the value must contain no digit, so a cut-down cell never
            // reads as a different number.
            if (shown != texts[r]) {
                EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\d"))))
                    << width << ": " << qPrintable(texts[r]) << " shown as " << qPrintable(shown);
            }
            EXPECT_LE(cells.horizontalAdvance(shown), width - 5) << width << ": " << qPrintable(shown);
        }
    }
    view->setColumnWidth(pay, 35);
    // At 35 pixels the first payment, 284.68, is shown as "###" rather than as part of its digits.
    EXPECT_EQ(view->shownCellText(model->index(0, pay), 35), QStringLiteral("###"));
}

TEST_F(QuerySourceInWindow, AQueryTheDatabaseRefusesIsReportedInTheProgramsWordsWithTheDatabasesText)
{
    // The misspelt SELEC makes SQLite refuse the query; the caption "Книги" differs from the
    // table's name, so the report's first line shows which name it uses.
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("Книги"), QStringLiteral("SELEC ID, PAY FROM PAYS")));
    ASSERT_FALSE(ui.messages().isEmpty());
    // Joining and then splitting reads one message of several lines the same way as several
    // messages; value() returns an empty string for a missing line, so a short report fails the
    // comparison instead of reading out of range.
    const QStringList lines = ui.messages().join('\n').split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("Ошибка в SQL-запросе источника \"Книги\""))
        << qPrintable(ui.messages().join("\n--\n"));
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("syntax error"))) << qPrintable(lines.join('\n'));
}

} // namespace
