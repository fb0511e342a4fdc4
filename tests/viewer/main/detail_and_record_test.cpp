#include "main_window_fixture.h"

#include "foundation/ui/db_combo_edit.h"
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/ui/scripted_ui_service.h"
#include "meta/coordinator.h"
#include "viewer/designer_tree.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"
#include "visualizers/db_chart.h"
#include "visualizers/db_grid.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <functional>
#include <QtCharts/QPieSeries>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWindow>
#include <QTest>
#include <QMouseEvent>
#include <QtCharts/QChartView>
#include "foundation/ui/modal_driver.h"
#include "support/pie_labels.h"
#include "support/typing.h"
#include "support/test_support.h"
#include <gtest/gtest.h>

namespace {

// The demo opened in the main window; its first page holds the sales and,
// below, the lines of the current sale.
class DemoSalesPage : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        createForm(Hooks::None);
        form->OpenInShell = [](const QString&) { return true; };
        ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk"), Shown::AsOpened));
        TQnLayoutPageControl* pages = window->PageControl();
        pages->setCurrentIndex(0);
        QTest::qWait(20);
        TQnLayoutManager* sales = pages->ManagerOf(pages->widget(0));
        ASSERT_EQ(sales->Containers()->Count(), 2);
        master = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(0));
        detail = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(1));
        ASSERT_TRUE(master && detail && master->dataSet() && detail->dataSet());
        ASSERT_EQ(master->metaSource()->Caption(), "Продажи");
        ASSERT_EQ(detail->metaSource()->Caption(), "Строки продажи");
    }

    int currentSale() const { return int(master->dataSet()->fieldByName("ID")->asInteger()); }

    // The line ids of a sale as the database holds them.
    QList<qint64> storedLines(int sale) const { return storedLineIds(QStringLiteral("WHERE SALE_ID = %1").arg(sale)); }

    // The ids of the lines the condition selects, as the database holds them.
    QList<qint64> storedLineIds(const QString& where) const
    {
        QList<qint64> ids;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo_lines");
            db.setDatabaseName(tmp.filePath("demo.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT ID FROM SALE_LINES %1 ORDER BY ID").arg(where));
                while (q.next())
                    ids << q.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase("demo_lines");
        return ids;
    }

    // The line ids the detail grid shows; every line must be of the sale.
    QList<qint64> shownLines(int sale) const
    {
        QList<qint64> ids;
        TDataSet* lines = detail->dataSet();
        for (int row = 0; row < lines->recordCount(); ++row) {
            EXPECT_EQ(lines->valueAt(row, lines->fieldByName("SALE_ID")).toInt(), sale) << "row " << row;
            ids << lines->valueAt(row, lines->fieldByName("ID")).toLongLong();
        }
        return ids;
    }

    void expectLinesOf(int sale, const char* step) const
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(detail->dataSet()->filter().toStdString(), QStringLiteral("(SALE_ID = %1)").arg(sale).toStdString());
        const QList<qint64> stored = storedLines(sale);
        EXPECT_FALSE(stored.isEmpty());
        EXPECT_EQ(shownLines(sale), stored);
    }

    // Designer mode on and off from the menu, as the user turns it; master
    // and detail are the sales page's grids made anew.
    void designerOnAndOff(const std::function<void()>& inDesigner = {})
    {
        form->command(QStringLiteral("miEditMode"))->trigger();
        ASSERT_TRUE(window->EditMode());
        if (inDesigner) {
            inDesigner();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        form->command(QStringLiteral("miEditMode"))->trigger();
        ASSERT_FALSE(window->EditMode());
        QTest::qWait(10);
        TQnLayoutManager* sales = window->PageControl()->ManagerOf(window->PageControl()->widget(0));
        master = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(0));
        detail = qobject_cast<TQnDBGrid*>(sales->Containers()->Items(1));
        ASSERT_TRUE(master && detail);
    }

    // The grid of the managers' plans, its page shown, with the record windows
    // as the program installs them.
    TQnDBGrid* showPlans()
    {
        InstallProgramHooks([this]() -> QWidget* { return form.get(); });
        TQnLayoutPageControl* pages = window->PageControl();
        pages->setCurrentIndex(2);
        QTest::qWait(50);
        TQnLayoutManager* lists = pages->ManagerOf(pages->widget(2));
        TQnDBGrid* plans = nullptr;
        for (int i = 0; i < lists->Containers()->Count(); ++i)
            if (auto* grid = qobject_cast<TQnDBGrid*>(lists->Containers()->Items(i));
                grid && grid->metaSource() && grid->metaSource()->Caption() == "Планы менеджеров")
                plans = grid;
        return plans;
    }

    TQnDBGrid* master = nullptr;
    TQnDBGrid* detail = nullptr;
};

// The lines follow the sale the master grid stands on, whether it moves by
// the keyboard or is chosen, and a refresh of the lines keeps them.
TEST_F(DemoSalesPage, TheLinesFollowTheCurrentSale)
{
    expectLinesOf(currentSale(), "opened");

    const int first = currentSale();
    master->DBGrid()->setFocus();
    QTest::keyClick(master->DBGrid(), Qt::Key_Down);
    ASSERT_NE(currentSale(), first);
    expectLinesOf(currentSale(), "Down");

    for (const int sale : {10, 54}) {
        ASSERT_TRUE(master->dataSet()->locate("ID", sale));
        ASSERT_EQ(currentSale(), sale);
        expectLinesOf(sale, "chosen");
    }
    detail->RunRefresh();
    expectLinesOf(54, "lines refreshed");
    master->RunRefresh();
    expectLinesOf(54, "sales refreshed");
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    // Browsing changes nothing of the document.
    EXPECT_FALSE(window->Modified());
}

// Designer mode switched on and off from the menu, on any page: the lines
// still show the current sale's, and follow the sales after.
TEST_F(DemoSalesPage, TheLinesFollowTheSaleAfterTheDesigner)
{
    ASSERT_TRUE(master->dataSet()->locate("ID", 49));
    for (const int page : {0, 1, 0}) {
        SCOPED_TRACE(page);
        window->PageControl()->setCurrentIndex(page);
        ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
        expectLinesOf(currentSale(), "after the designer");
        ASSERT_TRUE(master->dataSet()->locate("ID", 10));
        expectLinesOf(10, "moved after the designer");
        ASSERT_TRUE(master->dataSet()->locate("ID", 49));
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The link of the lines switched off from the designer tree: out of designer
// mode the lines grid shows every line of every sale, whichever sale is
// current; switched on again, the lines follow the sale once more.
TEST_F(DemoSalesPage, TheLinkSwitchedOffInTheTreeShowsEveryLineTillSwitchedOn)
{
    ASSERT_TRUE(master->dataSet()->locate("ID", 10));
    const auto switchTheLink = [this] {
        designerOnAndOff([this] {
            TQnDesignerTree* tree = window->DesignerTree();
            TQnDesignerNode* link =
                tree->FindChildByText(tree->Root(TQnDesignerTree::rtLinks), QStringLiteral("Строки текущей продажи"));
            ASSERT_NE(link, nullptr);
            tree->SelectNode(link);
            window->UpdateTreeActions();
            QAction* toggle = window->FindAction(QStringLiteral("actSetActive"));
            ASSERT_TRUE(toggle->isEnabled() && toggle->isVisible());
            toggle->trigger();
        });
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(detail->dataSet()->active());
    };
    // The grid shows every line the database holds.
    const auto everyLine = [this] {
        const QList<qint64> stored = storedLineIds(QString());
        QList<qint64> shown;
        TDataSet* lines = detail->dataSet();
        for (int row = 0; row < lines->recordCount(); ++row)
            shown << lines->valueAt(row, lines->fieldByName("ID")).toLongLong();
        std::sort(shown.begin(), shown.end());
        EXPECT_GT(stored.size(), storedLines(10).size());
        EXPECT_EQ(shown, stored);
    };

    ASSERT_NO_FATAL_FAILURE(switchTheLink());
    EXPECT_FALSE(window->Coordinator().Links().GetItem(0)->ACTIVE);
    EXPECT_EQ(currentSale(), 10);
    EXPECT_TRUE(detail->dataSet()->filter().isEmpty()) << qPrintable(detail->dataSet()->filter());
    everyLine();
    ASSERT_TRUE(master->dataSet()->locate("ID", 54));
    everyLine();

    ASSERT_NO_FATAL_FAILURE(switchTheLink());
    EXPECT_TRUE(window->Coordinator().Links().GetItem(0)->ACTIVE);
    expectLinesOf(currentSale(), "switched on again");
    ASSERT_TRUE(master->dataSet()->locate("ID", 10));
    expectLinesOf(10, "moved after the link is on again");
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The user stands on the third sale; designer mode on and off lets go of the
// data and opens it anew, and the sales grid comes back to that same sale,
// with its lines as the database holds them.
TEST_F(DemoSalesPage, TheDesignerKeepsTheMastersRecord)
{
    master->dataSet()->setRecNo(3);
    const int third = currentSale();
    ASSERT_NE(third, int(master->dataSet()->valueAt(0, master->dataSet()->fieldByName("ID")).toInt()));
    expectLinesOf(third, "on the third sale");
    ASSERT_NO_FATAL_FAILURE(designerOnAndOff());
    EXPECT_EQ(master->dataSet()->recNo(), 3);
    EXPECT_EQ(currentSale(), third);
    expectLinesOf(third, "after the designer");
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The monthly pie beside the cube is labelled by month, and its marks list
// says so; the amounts, as the user chooses "Значение" in "Метки", show
// grouped and whole: no label is cut at the chart's edge.
TEST_F(DemoSalesPage, TheMonthlyPieShowsWholeLabels)
{
    TQnLayoutPageControl* pages = window->PageControl();
    pages->setCurrentIndex(1);
    QTest::qWait(50);
    TQnLayoutManager* analysis = pages->ManagerOf(pages->widget(1));
    TQnDBChart* chart = nullptr;
    for (int i = 0; i < analysis->Containers()->Count() && !chart; ++i)
        chart = qobject_cast<TQnDBChart*>(analysis->Containers()->Items(i));
    ASSERT_NE(chart, nullptr);
    auto* pie = qobject_cast<QPieSeries*>(chart->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 6);
    EXPECT_EQ(chart->MarkType(), TMarkType::mtLabel);
    EXPECT_EQ(pie->slices().first()->label(), QStringLiteral("2024-01"));
    // The marks list (on the tool bar and in the menu) shows the marks in force;
    // its separator shows no text.
    const auto choices = [chart](const QString& caption) {
        QList<QAction*> found;
        for (QAction* action : chart->findChildren<QAction*>())
            if (action->text().remove(QLatin1Char('&')) == caption)
                found << action;
        return found;
    };
    EXPECT_TRUE(choices(QStringLiteral("-")).isEmpty());
    const QList<QAction*> labels = choices(QStringLiteral("Подпись"));
    const QList<QAction*> values = choices(QStringLiteral("Значение"));
    ASSERT_EQ(labels.size(), 2);
    ASSERT_EQ(values.size(), 2);
    for (QAction* action : labels)
        EXPECT_TRUE(action->isChecked());
    values.first()->trigger();
    EXPECT_EQ(chart->MarkType(), TMarkType::mtValue);
    for (QAction* action : values)
        EXPECT_TRUE(action->isChecked());
    // January's 569 217,50, as the cube totals it.
    EXPECT_EQ(pie->slices().first()->label(), QStringLiteral("569") + QChar(0xA0) + QStringLiteral("217,5"));
    for (const QSize size : {QSize(1000, 700), QSize(700, 500)}) {
        window->resize(size);
        QTest::qWait(50);
        EXPECT_EQ(vesk::test::cutPieLabels(chart->chart()), QStringList()) << size.width();
    }
    // The slice under the mouse gives the chart its label whole as the tooltip.
    QChartView* view = chart->DBChart();
    const QPoint inside = view->mapFromScene(chart->chart()->mapToScene(chart->chart()->plotArea().center() + QPointF(3, 8)));
    QMouseEvent move(QEvent::MouseMove, inside, view->viewport()->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QStringList sliceLabels;
    for (const QPieSlice* slice : pie->slices())
        sliceLabels << slice->label();
    EXPECT_TRUE(sliceLabels.contains(view->toolTip())) << qPrintable(view->toolTip());
}

// The designer's "Просмотр" of the monthly sales the pie draws shows their
// amounts as money, as every amount of the demo is shown.
TEST_F(DemoSalesPage, TheMonthlySalesShowTheirAmountsAsMoney)
{
    InstallProgramHooks([this]() -> QWidget* { return form.get(); });
    window->SetEditMode(true);
    TQnDesignerTree* tree = window->DesignerTree();
    TQnDesignerNode* node =
        tree->FindChildByText(tree->Root(TQnDesignerTree::rtSources), QStringLiteral("Продажи по месяцам"));
    ASSERT_NE(node, nullptr);
    tree->SelectNode(node);
    QStringList amounts;
    vesk::test::onNextModal([&amounts](QDialog* dialog) {
        auto* grid = dialog->findChild<TQnDBGrid*>();
        ASSERT_NE(grid, nullptr);
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Сумма"))
                for (int row = 0; row < model->rowCount(); ++row)
                    amounts << model->data(model->index(row, c)).toString();
    }, QDialog::Accepted);
    QAction* preview = window->FindAction(QStringLiteral("actPreviewNode"));
    ASSERT_TRUE(preview->isEnabled());
    preview->trigger();
    ASSERT_EQ(amounts.size(), 6);
    EXPECT_EQ(amounts.first(), QStringLiteral("569") + QChar(0xA0) + QStringLiteral("217,50"));
    EXPECT_EQ(amounts.at(2), QStringLiteral("66") + QChar(0xA0) + QStringLiteral("440,00"));
    window->SetEditMode(false);
}

// The managers' plans are kept in the record window: it has a cell for each
// field, and a plan typed there is added to the table.
TEST_F(DemoSalesPage, APlanIsAddedInTheRecordWindow)
{
    TQnDBGrid* plans = showPlans();
    ASSERT_NE(plans, nullptr);
    ASSERT_TRUE(plans->dataSet() && plans->dataSet()->active());
    const int before = plans->dataSet()->recordCount();
    QAction* add = nullptr;
    for (int i = 0; i < plans->bill().count(); ++i)
        if (plans->bill().getItem(i)->pictureName == "GRID_ADD")
            add = plans->bill().getItem(i)->action;
    ASSERT_NE(add, nullptr);

    QStringList fields;
    vesk::test::onNextModal([&](QDialog* record) {
        QApplication::setActiveWindow(record);
        const QString values[] = {"Орлова", "650000"};
        for (TQnDBEdit* edit : record->findChildren<TQnDBEdit*>()) {
            fields << edit->dataField();
            edit->setFocus();
            edit->selectAll();
            vesk::test::typeText(edit, values[edit->dataField() == "PLAN"]);
        }
    }, mrOk);
    add->trigger();
    EXPECT_EQ(fields, (QStringList{"MANAGER", "PLAN"}));
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    TDataSet* ds = plans->dataSet();
    ASSERT_EQ(ds->recordCount(), before + 1);
    ASSERT_TRUE(ds->locate("MANAGER", QStringLiteral("Орлова")));
    EXPECT_DOUBLE_EQ(ds->fieldByName("PLAN")->asFloat(), 650000);
}

// A plan begun with Ctrl+F2, even with a name typed, and cancelled leaves the
// table and the document as they were.
TEST_F(DemoSalesPage, ACancelledPlanLeavesTheDocumentUnmodified)
{
    TQnDBGrid* plans = showPlans();
    ASSERT_NE(plans, nullptr);
    ASSERT_FALSE(window->Modified());
    const int before = plans->dataSet()->recordCount();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "untouched");
        vesk::test::onNextModal([&](QDialog* record) {
            QApplication::setActiveWindow(record);
            if (!typed)
                return;
            TQnDBEdit* edit = record->findChildren<TQnDBEdit*>().value(0);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            vesk::test::typeText(edit, "Орлова");
        }, mrCancel);
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        plans->DBGrid()->setFocus();
        QTest::keyClick(plans->DBGrid(), Qt::Key_F2, Qt::ControlModifier);
        QTest::qWait(5);
        EXPECT_EQ(plans->dataSet()->recordCount(), before);
        EXPECT_FALSE(window->Modified());
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// Going through every page, there and back, changes nothing of the document:
// it stays unmodified and "Сохранить" stays off.
TEST_F(DemoSalesPage, SwitchingPagesLeavesTheDocumentUnmodified)
{
    TQnLayoutPageControl* pages = window->PageControl();
    ASSERT_GE(pages->count(), 3);
    EXPECT_FALSE(window->Modified());
    EXPECT_FALSE(form->command("actSave")->isEnabled());
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < pages->count(); ++i) {
            SCOPED_TRACE(pages->tabText(i).toStdString());
            pages->setCurrentIndex(i);
            QTest::qWait(50);
            EXPECT_FALSE(window->Modified());
            EXPECT_FALSE(form->command("actSave")->isEnabled());
        }
    pages->setCurrentIndex(0);
    QTest::qWait(20);
    EXPECT_FALSE(window->Modified());
}

// A column the user moves is kept with the page, so it marks the document.
TEST_F(DemoSalesPage, MovingAColumnMarksTheDocument)
{
    ASSERT_FALSE(window->Modified());
    QHeaderView* header = master->DBGrid()->horizontalHeader();
    header->moveSection(1, 0);
    QTest::qWait(20);
    EXPECT_TRUE(window->Modified());
    EXPECT_TRUE(form->command("actSave")->isEnabled());

    // So does every move after a save, and after designer mode came and went.
    form->command("actSave")->trigger();
    ASSERT_FALSE(window->Modified());
    window->SetEditMode(true);
    window->SetEditMode(false);
    QTest::qWait(20);
    ASSERT_FALSE(window->Modified());
    TQnDBGrid* grid = qobject_cast<TQnDBGrid*>(window->ContainerList().Items(0));
    ASSERT_NE(grid, nullptr);
    grid->DBGrid()->horizontalHeader()->moveSection(2, 0);
    QTest::qWait(20);
    EXPECT_TRUE(window->Modified());
}

// A letter or digit typed into a grid, Cyrillic as well as Latin, opens
// "Поиск записи" with that character to search for; an OK finds the record.
TEST_F(DemoSalesPage, TypingALetterOpensTheSearch)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Typed
    {
        int key;
        const char* text;
    };
    // Keyboards give a Cyrillic letter the code of its capital.
    for (const Typed typed : {Typed{0x041F, "п"}, Typed{0x0416, "Ж"}, Typed{Qt::Key_unknown, "я"},
                              Typed{Qt::Key_K, "k"}, Typed{Qt::Key_7, "7"}}) {
        const QString text = QString::fromUtf8(typed.text);
        QString caption = QStringLiteral("<none>");
        QString searched;
        vesk::test::onNextModal([&](QDialog* search) {
            caption = search->windowTitle();
            if (auto* edit = search->findChild<QLineEdit*>())
                searched = edit->text();
        }, mrCancel);
        master->DBGrid()->setFocus();
        // Through the window, as the display server's keys come: the
        // application's shortcuts see the key before the focused grid does.
        QWindow* window = master->DBGrid()->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key(typed.key), text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key(typed.key), text, Qt::NoModifier);
        QTest::qWait(20);
        EXPECT_EQ(caption, "Поиск записи") << typed.text;
        EXPECT_EQ(searched, text) << typed.text;
    }
    // A customer's first letters find the customer's first sale.
    const QString customer = master->dataSet()->fieldByName("CUSTOMER")->asString();
    master->dataSet()->last();
    vesk::test::onNextModal([&](QDialog* search) {
        auto* edit = search->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        auto* field = search->findChild<QComboBox*>();
        ASSERT_NE(field, nullptr);
        field->setCurrentIndex(field->findText("Покупатель"));
        edit->setFocus();
        vesk::test::typeText(edit, customer.mid(1, 3));
    }, mrOk);
    master->DBGrid()->setFocus();
    vesk::test::typeText(master->DBGrid(), customer.left(1));
    QTest::qWait(20);
    EXPECT_EQ(master->dataSet()->fieldByName("CUSTOMER")->asString(), customer);
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// Ctrl+R and Ctrl+Q open the lists of the sales grid's Pascal and SQL
// scripts under their buttons; Enter runs the script chosen there.
TEST_F(DemoSalesPage, TheScriptKeysOfferTheScripts)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto offered = [this](Qt::Key key) -> QMenu* {
        master->DBGrid()->setFocus();
        QTest::keyClick(master->DBGrid(), key, Qt::ControlModifier);
        QTest::qWait(20);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions())
            list << a->text();
        return list;
    };
    const QString customer = master->dataSet()->fieldByName("CUSTOMER")->asString();
    QMenu* pascal = offered(Qt::Key_R);
    ASSERT_NE(pascal, nullptr);
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(texts(pascal), QStringList{"SaleInfo"});
    QTest::keyClick(pascal, Qt::Key_Return);
    QTest::qWait(20);
    ASSERT_EQ(ui.messages().size(), 1) << qPrintable(ui.messages().join('\n'));
    EXPECT_TRUE(ui.messages().first().startsWith("Покупатель: " + customer)) << qPrintable(ui.messages().first());
    ui.clear();

    // A line's amount gone wrong in the database; the SQL script puts it right.
    const int sale = currentSale();
    const qint64 line = storedLines(sale).first();
    // The line's stored amount and what its quantity and price make;
    // spoil puts 1 in place of the amount first.
    auto amounts = [this](qint64 id, bool spoil) {
        QVariantList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo_amount");
            db.setDatabaseName(tmp.filePath("demo.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                if (spoil)
                    q.exec(QStringLiteral("UPDATE SALE_LINES SET AMOUNT = 1 WHERE ID = %1").arg(id));
                q.exec(QStringLiteral("SELECT AMOUNT, QTY * PRICE FROM SALE_LINES WHERE ID = %1").arg(id));
                if (q.next())
                    values = {q.value(0).toDouble(), q.value(1).toDouble()};
            }
        }
        QSqlDatabase::removeDatabase("demo_amount");
        return values;
    };
    ASSERT_EQ(amounts(line, true).value(0).toDouble(), 1.0);
    QMenu* sql = offered(Qt::Key_Q);
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(texts(sql), (QStringList{"Пересчитать суммы строк", "Поднять цены строк на 5 процентов"}));
    QTest::keyClick(sql, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    const QVariantList after = amounts(line, false);
    ASSERT_EQ(after.size(), 2);
    EXPECT_DOUBLE_EQ(after[0].toDouble(), after[1].toDouble());
    EXPECT_NE(after[0].toDouble(), 1.0);
}

} // namespace
