// The record window of a detail grid in the program's main window: the lines
// of stock documents, each naming a product and an operation by code (shown
// through lookups), with a price in money format and a "done" check box.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/button_list.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "support/typing.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// stock.db beside docPath and the document: documents above, their lines
// below (linked by DOC_ID), both grids offering every command.
void makeStockDocument(const QString& docPath)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("stock.db")),
        {"CREATE TABLE PRODUCTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
         "CREATE TABLE OPERATIONS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
         "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, DOC_NO VARCHAR(10))",
         "CREATE TABLE DOC_LINES (ID INTEGER PRIMARY KEY, DOC_ID INTEGER, PRODUCT_ID INTEGER, "
         "OP_ID INTEGER, PRICE REAL, DONE INTEGER)",
         "INSERT INTO PRODUCTS VALUES (1, 'Чай'), (2, 'Кофе'), (3, 'Сахар')",
         "INSERT INTO OPERATIONS VALUES (1, 'Приход'), (2, 'Расход')",
         "INSERT INTO DOCS VALUES (1, 'Н-1'), (2, 'Н-2')",
         "INSERT INTO DOC_LINES VALUES (1, 1, 1, 1, 1200.5, 1), (2, 1, 3, 2, 80, 0), (3, 2, 2, 1, 450, 0)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("STOCK"), QStringLiteral("stock.db"));
    auto addSource = [&w](const char* caption) {
        return vesk::test::addAdoSource(w, QString::fromUtf8(caption), dtTable, QStringLiteral("STOCK"));
    };
    TQnMetaSource* docs = addSource("Документы");
    docs->Tables().AddTable(QString(), QStringLiteral("DOCS"), QString(), QStringLiteral("ID"), QString());
    docs->Fields().AddField("ID", "Код", "5", "", "KEY;HIDE");
    docs->Fields().AddField("DOC_NO", "Номер", "10", "1", "");

    TQnMetaSource* lines = addSource("Строки документа");
    lines->Tables().AddTable(QString(), QStringLiteral("PRODUCTS"), QStringLiteral("P"), QStringLiteral("ID"), QString());
    lines->Tables().AddTable(QString(), QStringLiteral("OPERATIONS"), QStringLiteral("O"), QStringLiteral("ID"),
                             QString());
    lines->Tables().AddTable(QString(), QStringLiteral("DOC_LINES"), QString(), QStringLiteral("ID"),
                             QStringLiteral("PRODUCT_ID-P; OP_ID-O"));
    lines->Fields().AddField("ID", "Код", "5", "", "KEY;HIDE");
    lines->Fields().AddField("DOC_ID", "Документ", "6", "1", "HIDE");
    lines->Fields().AddField("PRODUCT_ID", "Код товара", "6", "2", "");
    lines->Fields().AddField("P.NAME", "Товар", "20", "2", "SMALLREF");
    lines->Fields().AddField("OP_ID", "Код операции", "6", "3", "");
    lines->Fields().AddField("O.NAME", "Операция", "20", "3", "SMALLREF");
    lines->Fields().AddField("PRICE", "Цена", "12", "4", "CURRENCY");
    lines->Fields().AddField("DONE", "Проведено", "12", "4", "CHECKBOX");

    auto link = std::make_unique<TQnFilterStruct>();
    link->ID = 1;
    link->NAME = QStringLiteral("Строки текущего документа");
    link->SOURCE_NAME = lines->Caption();
    link->FIELD_NAME = QStringLiteral("DOC_ID");
    link->MASTER_SOURCE = docs->Caption();
    link->MASTER_FIELD = QStringLiteral("ID");
    w.Coordinator().Links().Add(std::move(link));

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Документы"));
    for (TQnMetaSource* source : {docs, lines})
        vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
    w.SaveFileAs(docPath);
}

class StockLines : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("stock.vesk");
        ASSERT_NO_FATAL_FAILURE(makeStockDocument(docPath));
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        TQnLayoutPageControl* pages = window->PageControl();
        TQnLayoutManager* manager = pages->ManagerOf(pages->widget(0));
        ASSERT_EQ(manager->Containers()->Count(), 2);
        docs = qobject_cast<TQnDBGrid*>(manager->Containers()->Items(0));
        lines = qobject_cast<TQnDBGrid*>(manager->Containers()->Items(1));
        ASSERT_TRUE(docs && lines && lines->dataSet() && lines->dataSet()->active());
        ASSERT_EQ(lines->dataSet()->recordCount(), 2);
        ui.clear();
    }

    // A line as the database holds it: DOC_ID, PRODUCT_ID, OP_ID, PRICE, DONE.
    QVariantList storedLine(int id) const
    {
        QVariantList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stock_check");
            db.setDatabaseName(tmp.filePath("stock.db"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT DOC_ID, PRODUCT_ID, OP_ID, PRICE, DONE FROM DOC_LINES WHERE ID = %1").arg(id));
                if (q.next())
                    for (int i = 0; i < 5; ++i)
                        values << q.value(i);
            }
        }
        QSqlDatabase::removeDatabase("stock_check");
        return values;
    }

    // The text the lines grid shows in the current row under a caption.
    QString shownCell(const QString& caption) const { return vesk::test::shownCell(lines, caption); }

    // Presses a key in the lines grid, as the user does.
    void pressInLines(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(form.get());
        lines->DBGrid()->setFocus();
        QTest::keyClick(lines->DBGrid(), key, modifiers);
    }

    QString docPath;
    TQnDBGrid* docs = nullptr;
    TQnDBGrid* lines = nullptr;
};

template <class W>
W* editorOf(QDialog* record, const char* field)
{
    auto* cell = record->findChild<QWidget*>(QStringLiteral("edt") + QString::fromUtf8(field));
    if (auto* combo = qobject_cast<TQnDBComboEdit*>(cell))
        return qobject_cast<W*>(combo->dbEdit());
    return qobject_cast<W*>(cell);
}

// "Добавить" on a line: the product and operation lookups show nothing for
// the new record, then what the typed or chosen codes select; the price
// shows in money format out of its edit and as typed in it; the record is
// saved with what the window showed.
TEST_F(StockLines, ANewLineShowsWhatItsCodesSelect)
{
    ASSERT_EQ(shownCell("Товар"), "Чай");
    const QString thousands = QStringLiteral("650") + QChar(0xA0) + QStringLiteral("000,00");
    QStringList seen;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        auto* product = editorOf<QComboBox>(record, "PNAME");
        auto* operation = editorOf<QComboBox>(record, "ONAME");
        auto* productCode = editorOf<TQnDBEdit>(record, "PRODUCT_ID");
        auto* operationCode = editorOf<TQnDBEdit>(record, "OP_ID");
        auto* price = editorOf<TQnDBEdit>(record, "PRICE");
        auto* done = editorOf<QCheckBox>(record, "DONE");
        ASSERT_TRUE(product && operation && productCode && operationCode && price && done);
        seen << "new: " + product->currentText() + "|" + operation->currentText() + "|" + price->text();

        auto* document = editorOf<TQnDBEdit>(record, "DOC_ID");
        ASSERT_NE(document, nullptr);
        seen << "document: " + document->text();
        productCode->setFocus();
        vesk::test::typeText(productCode, "2");
        operationCode->setFocus();   // leaving the code writes it
        seen << "typed 2: " + product->currentText();

        // The operation is chosen in its list; its code follows.
        operation->setFocus();
        QTest::keyClick(operation, Qt::Key_Down);
        QTest::keyClick(operation, Qt::Key_Down);
        seen << "chosen: " + operation->currentText() + " " + operationCode->text();

        price->setFocus();
        vesk::test::typeText(price, "650000");
        done->setFocus();
        seen << "price left: " + price->text();
        price->setFocus();
        seen << "price entered: " + price->text();
        done->setFocus();
        QTest::keyClick(done, Qt::Key_Space);
        vesk::test::saveScreenshot(record, "record_window_new_line");
        // A look at the window on a screen, when asked for.
        if (qEnvironmentVariableIsSet("VESK_SHOW_RECORD_WINDOW"))
            QTest::qWait(qEnvironmentVariableIntValue("VESK_SHOW_RECORD_WINDOW"));
    }, mrOk);
    pressInLines(Qt::Key_F2, Qt::ControlModifier);

    EXPECT_EQ(seen, (QStringList{"new: ||", "document: 1", "typed 2: Кофе", "chosen: Расход 2", "price left: " + thousands,
                                 "price entered: 650000"}));
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedLine(4), (QVariantList{1, 2, 2, 650000.0, 1}));
    ASSERT_EQ(lines->dataSet()->fieldByName("ID")->asInteger(), 4);
    EXPECT_EQ(shownCell("Товар"), "Кофе");
    EXPECT_EQ(shownCell("Цена"), thousands);
}

// "Редактировать" shows the price as the grid does; a price typed in place
// of it is saved, and the box over the number field stores 1 and 0.
TEST_F(StockLines, EditingShowsThePriceAsTheGridDoes)
{
    const QString gridPrice = shownCell("Цена");
    ASSERT_EQ(gridPrice, QStringLiteral("1") + QChar(0xA0) + QStringLiteral("200,50"));
    QStringList seen;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        auto* price = editorOf<TQnDBEdit>(record, "PRICE");
        auto* done = editorOf<QCheckBox>(record, "DONE");
        auto* product = editorOf<QComboBox>(record, "PNAME");
        ASSERT_TRUE(price && done && product);
        seen << price->text() << product->currentText() << (done->isChecked() ? "done" : "not done");
        price->setFocus();
        seen << price->text();
        price->selectAll();
        vesk::test::typeText(price, "99,5");
        done->setFocus();
        seen << price->text();
        QTest::keyClick(done, Qt::Key_Space);
    }, mrOk);
    pressInLines(Qt::Key_F2);

    EXPECT_EQ(seen, (QStringList{gridPrice, "Чай", "done", "1200,5", "99,50"}));
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(storedLine(1), (QVariantList{1, 1, 1, 99.5, 0}));
    EXPECT_EQ(shownCell("Цена"), "99,50");
}

// A line added on the second document belongs to that document: the window shows its number before
// anything is typed, the line is stored with it and the lines grid shows it.
TEST_F(StockLines, ANewLineBelongsToTheCurrentDocument)
{
    ASSERT_TRUE(docs->dataSet()->locate("ID", 2));
    ASSERT_EQ(lines->dataSet()->recordCount(), 1);
    struct Case { const char* command; int productCode; qint64 id; };
    for (const Case& c : {Case{"GRID_ADD", 3, 4}}) {
        SCOPED_TRACE(c.command);
        QString shownDocument;
        vesk::test::onNextModal([&](QDialog* record) {
            QApplication::setActiveWindow(record);
            auto* document = editorOf<TQnDBEdit>(record, "DOC_ID");
            auto* productCode = editorOf<TQnDBEdit>(record, "PRODUCT_ID");
            ASSERT_TRUE(document && productCode);
            shownDocument = document->text();
            productCode->setFocus();
            productCode->selectAll();
            vesk::test::typeText(productCode, QString::number(c.productCode));
            editorOf<TQnDBEdit>(record, "PRICE")->setFocus();
        }, mrOk);
        QAction* add = nullptr;
        for (int i = 0; i < lines->bill().count(); ++i)
            if (lines->bill().getItem(i)->pictureName == QLatin1String(c.command))
                add = lines->bill().getItem(i)->action;
        ASSERT_NE(add, nullptr);
        add->trigger();
        EXPECT_EQ(shownDocument, "2");
        EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
        ASSERT_EQ(storedLine(int(c.id)).value(0), 2);
        EXPECT_EQ(storedLine(int(c.id)).value(1), c.productCode);
        EXPECT_EQ(lines->dataSet()->fieldByName("ID")->asInteger(), c.id);
        EXPECT_EQ(lines->dataSet()->recordCount(), int(c.id) - 2);
    }
    // A line begun on the first document and cancelled leaves nothing behind.
    ASSERT_TRUE(docs->dataSet()->locate("ID", 1));
    vesk::test::onNextModal([](QDialog*) {}, mrCancel);
    pressInLines(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(storedLine(5).isEmpty());
    EXPECT_EQ(lines->dataSet()->recordCount(), 2);
}

} // namespace
