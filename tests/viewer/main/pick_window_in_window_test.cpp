// The pick window in the program's main window: the order lines name their
// product by code, and the record window's product field opens the page
// «Товары» as a pick window (the field's switch "WINDOW Товары-ID").
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/button_list.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void makeOrderDocument(const QString& docPath)
{
    // This function returns void, so a failed assertion only ends it; the ASSERT_NO_FATAL_FAILURE
    // in SetUp is what stops the test.
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("orders.db")),
        {"CREATE TABLE PRODUCTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
         "CREATE TABLE LINES (ID INTEGER PRIMARY KEY, PRODUCT_ID INTEGER, QTY INTEGER)",
         "INSERT INTO PRODUCTS VALUES (1, 'Чай'), (2, 'Кофе'), (3, 'Сахар')",
         "INSERT INTO LINES VALUES (1, 1, 5), (2, 2, 7)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("ORDERS"), QStringLiteral("orders.db"));
    TQnMetaSource* products = vesk::test::addAdoSource(w, QStringLiteral("Товары"), dtTable, QStringLiteral("ORDERS"));
    products->Tables().AddTable(QString(), QStringLiteral("PRODUCTS"), QString(), QStringLiteral("ID"), QString());
    products->Fields().AddField("ID", "Код", "5", "", "KEY");
    products->Fields().AddField("NAME", "Название", "20", "1", "");

    TQnMetaSource* lines = vesk::test::addAdoSource(w, QStringLiteral("Строки заказа"), dtTable, QStringLiteral("ORDERS"));
    // PRODUCTS is added first under the alias P, which the last argument of the LINES table names
    // together with PRODUCT_ID; through it the field P.NAME shows each line's product name.
    lines->Tables().AddTable(QString(), QStringLiteral("PRODUCTS"), QStringLiteral("P"), QStringLiteral("ID"), QString());
    lines->Tables().AddTable(QString(), QStringLiteral("LINES"), QString(), QStringLiteral("ID"),
                             QStringLiteral("PRODUCT_ID-P"));
    lines->Fields().AddField("ID", "Код", "5", "", "KEY;HIDE");
    lines->Fields().AddField("PRODUCT_ID", "Код товара", "6", "1", "");
    // The switch "WINDOW Товары-ID" is what gives the record window's field edtPNAME the button
    // that opens the page «Товары» as a pick window.
    lines->Fields().AddField("P.NAME", "Товар", "20", "1", "WINDOW Товары-ID");
    lines->Fields().AddField("QTY", "Количество", "8", "2", "");

    vesk::test::addContainer(w, w.PageControl()->AddPage(QStringLiteral("Заказ")), ekGrid, lines,
                             TQnExtDBGrid::OfferedLines());
    vesk::test::addContainer(w, w.PageControl()->AddPage(QStringLiteral("Товары")), ekGrid, products,
                             TQnExtDBGrid::OfferedLines());
    // Saved to disk, because SetUp opens the document from its file through the main window.
    w.SaveFileAs(docPath);
}

class PickWindowInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("orders.vesk");
        ASSERT_NO_FATAL_FAILURE(makeOrderDocument(docPath));
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        TQnLayoutPageControl* pages = window->PageControl();
        ASSERT_EQ(pages->count(), 2);
        // qobject_cast yields null if the first container of page 0 is not a TQnDBGrid; the
        // assertion below catches that.
        lines = qobject_cast<TQnDBGrid*>(pages->ManagerOf(pages->widget(0))->Containers()->Items(0));
        productsPage = pages->widget(1);
        // Kept so that the tests can compare its parent widget with productsPage while the pick
        // window is shown and after it closes.
        productsManager = pages->ManagerOf(productsPage);
        products = qobject_cast<TQnDBGrid*>(productsManager->Containers()->Items(0));
        ASSERT_TRUE(lines && products && lines->dataSet() && lines->dataSet()->active());
        ui.clear();
    }

    // Reads the stored PRODUCT_ID of a line straight from orders.db over a connection of its own,
    // named "orders_check". It returns -1 when the file does not open or no line has that ID.
    int storedProduct(int line) const
    {
        int product = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "orders_check");
            db.setDatabaseName(tmp.filePath("orders.db"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT PRODUCT_ID FROM LINES WHERE ID = %1").arg(line));
                if (q.next())
                    product = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("orders_check");
        return product;
    }

    // The captions of the grid's commands in their order. They show the command that the pick
    // window adds at the end, and whether that command is gone afterwards.
    QStringList commandCaptions(TQnDBGrid* grid) const
    {
        QStringList captions;
        for (int i = 0; i < grid->bill().count(); ++i)
            captions << grid->bill().getItem(i)->caption;
        return captions;
    }

    // Opens the record window on the current line and, in it, the product's
    // pick window; pick runs in the pick window, the record window is closed
    // with recordResult.
    QString pickInRecordWindow(const std::function<void(QDialog*)>& pick, int pickResult, int recordResult)
    {
        QString shownAfter;
        // The handler for the record window opened by F2 queues a second handler for the pick
        // window before it clicks the button. The pick window runs modally inside that click.
        vesk::test::onNextModal([&](QDialog* record) {
            QApplication::setActiveWindow(record);
            auto* product = record->findChild<TQnDBComboEdit*>(QStringLiteral("edtPNAME"));
            ASSERT_NE(product, nullptr);
            ASSERT_TRUE(product->button() && product->button()->isVisible());
            vesk::test::onNextModal(pick, pickResult);
            product->button()->click();
            // Read once the pick window has closed, but before the record window is closed with
            // recordResult.
            shownAfter = product->dbEdit()->text();
        }, recordResult);
        // The main form is made active again, so that F2 reaches the lines grid.
        QApplication::setActiveWindow(form.get());
        lines->DBGrid()->setFocus();
        QTest::keyClick(lines->DBGrid(), Qt::Key_F2);
        return shownAfter;
    }

    QString docPath;
    TQnDBGrid* lines = nullptr;
    TQnDBGrid* products = nullptr;
    QWidget* productsPage = nullptr;
    TQnLayoutManager* productsManager = nullptr;
};

// The product field's button shows the page «Товары» in a window of its own on
// the line's product; the product double-clicked there («Выбрать») is what the
// record window shows and what the line stores; the page and its grid's
// commands are back as they were.
TEST_F(PickWindowInWindow, TheProductChosenInThePickWindowIsStoredWithTheLine)
{
    const QStringList commandsBefore = commandCaptions(products);
    QStringList seen;
    const QString shown = pickInRecordWindow([&](QDialog* pick) {
        seen << pick->windowTitle();
        // "0" is expected: while the pick window is shown, the products' manager is not parented
        // to its page.
        seen << QString::number(productsManager->parentWidget() == productsPage);
        seen << products->dataSet()->fieldByName("NAME")->asString();
        seen << commandCaptions(products).last();
        vesk::test::saveScreenshot(pick, "pick_window_products");
        // The user double-clicks «Сахар» (the grid's own default would edit it).
        products->dataSet()->last();
        QAbstractItemView* view = products->DBGrid();
        const QRect cell = view->visualRect(view->currentIndex());
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }, QDialog::Rejected, mrOk);

    EXPECT_EQ(seen, (QStringList{"Товары", "0", "Чай", "Выбрать"}));
    EXPECT_EQ(shown, "Сахар");
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedProduct(1), 3);
    EXPECT_EQ(vesk::test::shownCell(lines, "Товар"), "Сахар");
    EXPECT_EQ(productsManager->parentWidget(), productsPage);
    EXPECT_EQ(commandCaptions(products), commandsBefore);
}

// Closed without a choice, the pick window leaves the line's product as it was.
TEST_F(PickWindowInWindow, APickWindowClosedWithoutAChoiceChangesNothing)
{
    // Only the current product moves; nothing is double-clicked, so the rejected pick window
    // chooses nothing.
    const QString shown = pickInRecordWindow([&](QDialog*) { products->dataSet()->last(); }, QDialog::Rejected, mrOk);

    EXPECT_EQ(shown, "Чай");
    EXPECT_EQ(storedProduct(1), 1);
    EXPECT_EQ(vesk::test::shownCell(lines, "Товар"), "Чай");
    EXPECT_EQ(productsManager->parentWidget(), productsPage);
}

} // namespace

