// Grids and a cube of a sales document in the program's main window: the
// keys of their commands, their sort choices and marks, their column widths.
#include "main_window_fixture.h"

#include "support/shop_document.h"
#include "support/sqlite_file.h"

#include "foundation/bill.h"
#include "foundation/button_list.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "viewer/container_factory.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "grid_of_source.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/grid_color_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Qt's warnings while the test runs (an ambiguous shortcut is reported so).
struct QtWarnings
{
    // The list is a function-local static because the handler below must be a capture-free lambda
    // to convert to QtMessageHandler, so it can reach no member; every QtWarnings instance
    // therefore shares one list.
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }
    // Construction empties the shared list and installs the collecting handler, keeping whatever
    // handler was installed before so the destructor can put it back.
    QtWarnings()
    {
        lines().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Debug and info output are dropped; warnings, critical and fatal messages are kept,
            // which is where Qt reports an ambiguous shortcut.
            if (type != QtDebugMsg && type != QtInfoMsg)
                lines() << text;
        });
    }
    // The handler is process-wide, so it is restored when the instance leaves scope; nesting two
    // instances would make the inner one clear the outer one's lines.
    ~QtWarnings() { qInstallMessageHandler(previous); }
    // Copying is forbidden so the saved handler is restored only once.
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    QtMessageHandler previous;
};

// Clients and their orders over SQLite: the clients' grid, the orders' grid
// (a table of a connection) and a cube of the orders by payment, on one page.
void makeOrdersDocument(const QString& docPath)
{
    // The database file is made in the document's own folder, since the connection below names it
    // only as "orders.db". The four amounts 1200.5, 870, 45000 and 10 give the order 4, 2, 1, 3
    // that the sort test expects.
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("orders.db")),
        {"CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(60))",
         "CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CLIENT_ID INTEGER, PAYMENT VARCHAR(30), AMOUNT REAL)",
         "INSERT INTO CLIENTS VALUES (1, 'ООО \"Ромашка и партнёры\"'), (2, 'ИП Васильков')",
         "INSERT INTO ORDERS VALUES (1, 1, 'Наличные', 1200.5), (2, 2, 'Безналичный расчёт', 870), "
         "(3, 1, 'Безналичный расчёт', 45000), (4, 2, 'Бартер', 10)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("ORDERS"), QStringLiteral("orders.db"));
    // Each field is given as four strings: the field's name, its caption, a size and a kind such
    // as KEY or CURRENCY, with "1" passed between size and kind. Each source reads one table under
    // the alias "T", keyed by ID.
    auto addSource = [&w](const char* caption, const char* table,
                          std::initializer_list<std::array<const char*, 4>> fields) {
        TQnMetaSource* source =
            vesk::test::addAdoSource(w, QString::fromUtf8(caption), dtTable, QStringLiteral("ORDERS"));
        source->Tables().AddTable(QString(), QString::fromUtf8(table), QStringLiteral("T"), QStringLiteral("ID"),
                                  QString());
        for (const auto& f : fields)
            source->Fields().AddField(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
                                      QStringLiteral("1"), QString::fromUtf8(f[3]));
        return source;
    };
    TQnMetaSource* clients = addSource("Клиенты", "CLIENTS", {{"ID", "Код", "6", "KEY"}, {"NAME", "Клиент", "30", ""}});
    TQnMetaSource* orders = addSource("Заказы", "ORDERS",
                                      {{"ID", "Номер", "6", "KEY"},
                                       {"CLIENT_ID", "Код клиента", "6", ""},
                                       {"PAYMENT", "Оплата", "20", ""},
                                       {"AMOUNT", "Сумма", "12", "CURRENCY"}});
    // The cube's source reads the same ORDERS table, with PAYMENT as its dimension and AMOUNT as
    // its summed measure.
    TQnMetaSource* byPayment = addSource("Заказы по оплате", "ORDERS",
                                         {{"PAYMENT", "Оплата", "20", "CUBE_DIM"}, {"AMOUNT", "Сумма", "12", "CUBE_SUM"}});

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Продажи"));
    // Each container is given every line its kind offers, so the grid has its colour dialog and
    // sort menu and the cube its facts command, which the key test needs.
    vesk::test::addContainer(w, sheet, ekGrid, clients, TQnExtDBGrid::OfferedLines());
    vesk::test::addContainer(w, sheet, ekGrid, orders, TQnExtDBGrid::OfferedLines());
    vesk::test::addContainer(w, sheet, ekCube, byPayment, TQnExtDBCube::OfferedLines());
    w.SaveFileAs(docPath);
}

class GridInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("orders.vesk");
        ASSERT_NO_FATAL_FAILURE(makeOrdersDocument(docPath));
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        ui.clear();
    }

    TQnExtDBGrid* grid(const char* sourceCaption) const { return vesk::test::gridOfSource(window, sourceCaption); }
    // Returns the first cube in the window's container list, or nullptr; this document holds
    // exactly one.
    TQnExtDBCube* cube() const
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* c = qobject_cast<TQnExtDBCube*>(window->ContainerList().Items(i)))
                return c;
        return nullptr;
    }
    // Presses a key in a widget as the user does, with the focus put there first.
    void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // A dialog closed just before gives the activation back a little later.
        ASSERT_NO_FATAL_FAILURE(activateForm());
        // Which command a shortcut runs depends on the widget holding the focus, so the key is
        // sent only once focus is confirmed; otherwise the window's command would run and the test
        // would prove nothing.
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(widget->hasFocus()) << qPrintable(widget->metaObject()->className());
        QTest::keyClick(widget, key, modifiers);
    }
    // The scripted UI service records each dialog it answers; an open or save file chooser means
    // the window's Open or Save ran.
    bool fileChooserShown() const
    {
        for (const auto& shown : ui.shown())
            if (shown.kind == ScriptedUiService::Kind::OpenFile || shown.kind == ScriptedUiService::Kind::SaveFile)
                return true;
        return false;
    }
    // Display texts of one field for every record, in the data set's current order, so a sort
    // shows directly in the list.
    QStringList column(TDataSet* ds, const char* field) const
    {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->displayTextAt(r, ds->fieldByName(QString::fromLatin1(field)));
        return out;
    }

    QString docPath;
};

TEST_F(GridInWindow, AKeyRunsTheCommandOfTheVisualizerWithTheFocusAndTheWindowsCommandElsewhere)
{
    // Installed for the whole test, so a Ctrl+O or Ctrl+S bound both in a visualizer and in the
    // window is caught as Qt's ambiguity warning.
    QtWarnings warnings;
    TQnExtDBGrid* orders = grid("Заказы");
    TQnExtDBCube* facts = cube();
    ASSERT_TRUE(orders && facts);
    // The document is marked modified first, so that a Ctrl+S taken by the cube can be told apart
    // from one that saves.
    window->SetModified();
    ASSERT_TRUE(form->command("actSave")->isEnabled());

    // In the grid Ctrl+O is its colours, not the window's Open.
    QString dialogTitle;
    bool toolBarFits = false;
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            dialogTitle = dialog->windowTitle();
            QTest::qWait(10);
            auto* bar = dialog->findChild<QToolBar*>();
            auto* more = bar ? bar->findChild<QToolButton*>("qt_toolbar_ext_button") : nullptr;
            // Qt shows the tool bar's extension button named "qt_toolbar_ext_button" only when
            // some actions do not fit, so a hidden or absent button means every command is in
            // view.
            toolBarFits = bar && !(more && more->isVisible());
        },
        QDialog::Rejected);
    ASSERT_NO_FATAL_FAILURE(press(orders->DBGrid(), Qt::Key_O));
    EXPECT_EQ(dialogTitle, "Настройка цветов");
    EXPECT_TRUE(toolBarFits) << "the colour dialog's commands overflow its tool bar";
    EXPECT_FALSE(fileChooserShown());

    // In the cube Ctrl+S shows its facts; the document is not saved.
    dialogTitle.clear();
    vesk::test::onNextModal([&](QDialog* dialog) { dialogTitle = dialog->windowTitle(); }, QDialog::Rejected);
    ASSERT_NO_FATAL_FAILURE(press(facts->CubeGrid()->dataView(), Qt::Key_S));
    EXPECT_EQ(dialogTitle, "Рассчитанные факты");
    // Still modified: the cube's Ctrl+S showed its facts and the window's Save did not run.
    EXPECT_TRUE(window->Modified());

    // Ctrl+S in the grid, which has no such command, saves the document.
    ASSERT_NO_FATAL_FAILURE(press(orders->DBGrid(), Qt::Key_S));
    // No longer modified: with no Ctrl+S of its own in the grid, the key reached the window's
    // Save.
    EXPECT_FALSE(window->Modified());
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Outside the visualizers Ctrl+O is the window's Open again.
    ASSERT_NO_FATAL_FAILURE(press(form->mdiArea(), Qt::Key_O));
    EXPECT_TRUE(fileChooserShown());
    EXPECT_TRUE(warnings.lines().filter("Ambiguous shortcut").isEmpty()) << qPrintable(warnings.lines().join('\n'));
}

TEST_F(GridInWindow, ATableOfAConnectionSortsByAnyDataFieldAndItsMarkFollowsTheOrder)
{
    TQnExtDBGrid* orders = grid("Заказы");
    ASSERT_NE(orders, nullptr);
    TDataSet* ds = orders->dataSet();
    ASSERT_TRUE(ds && ds->active());
    // The captions come as one semicolon-separated string; empty parts are skipped so a trailing
    // separator adds no item.
    const QStringList items = orders->GetSortCaptions().split(';', Qt::SkipEmptyParts);
    EXPECT_EQ(items, (QStringList{"Номер", "Код клиента", "Оплата", "Сумма"}));

    orders->SortByCaption("Оплата");
    // Texts sort letter by letter: "Бартер" comes before "Безналичный" since "а" precedes "е", and
    // both precede "Наличные".
    EXPECT_EQ(column(ds, "PAYMENT"),
              (QStringList{"Бартер", "Безналичный расчёт", "Безналичный расчёт", "Наличные"}));
    EXPECT_EQ(orders->boldTitleField(), "PAYMENT");

    // The designer opens the data anew: it is sorted again as the user chose.
    window->SetEditMode(true);
    window->SetEditMode(false);
    // Leaving the designer opens the data again, so the data set is fetched anew instead of
    // reusing the earlier pointer.
    ds = orders->dataSet();
    ASSERT_TRUE(ds && ds->active());
    EXPECT_EQ(column(ds, "PAYMENT"),
              (QStringList{"Бартер", "Безналичный расчёт", "Безналичный расчёт", "Наличные"}));
    EXPECT_EQ(orders->boldTitleField(), "PAYMENT");
    EXPECT_EQ(orders->IndexFiledName(), "PAYMENT");

    // Opened anew in its own order, the data loses the mark with the order.
    ds->setIndexFieldNames(QString());
    orders->Refresh();
    EXPECT_EQ(column(ds, "ID"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(orders->boldTitleField().isEmpty()) << qPrintable(orders->boldTitleField());
    EXPECT_TRUE(orders->IndexFiledName().isEmpty());
    for (int i = 0; i < orders->bill().count(); ++i)
        if (const TQnBillItem* item = orders->bill().getItem(i); item->dropMenu && item->pictureName == "GRID_SORT") {
            EXPECT_TRUE(item->dropMenu->actions().value(0)->isChecked());
        }

    // Sorted again, the mark and the order agree again.
    orders->SortByCaption("Сумма");
    // Ascending by amount: 10 (id 4), 870 (id 2), 1200.5 (id 1), 45000 (id 3).
    EXPECT_EQ(column(ds, "ID"), (QStringList{"4", "2", "1", "3"}));
    EXPECT_EQ(orders->boldTitleField(), "AMOUNT");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(GridInWindow, ColumnsOpenWideEnoughForTheirFieldsValuesAndTitles)
{
    for (const char* caption : {"Клиенты", "Заказы"}) {
        TQnExtDBGrid* g = grid(caption);
        ASSERT_NE(g, nullptr) << caption;
        QTableView* view = g->DBGrid();
        // Cells and titles are measured with their own fonts, since the header may draw in a
        // different font from the cells.
        const QFontMetrics cells(view->font());
        const QFontMetrics titles(view->horizontalHeader()->font());
        QAbstractItemModel* model = view->model();
        ASSERT_GT(model->rowCount(), 0);
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            // A title only has to fit its text; cell texts below also need the 5 pixels of margin.
            EXPECT_GE(view->columnWidth(c), titles.horizontalAdvance(title)) << qPrintable(title);
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString text = model->index(r, c).data().toString();
                // The text is drawn 2 pixels from the left and 3 from the right edge.
                EXPECT_GE(view->columnWidth(c), cells.horizontalAdvance(text) + 5)
                    << qPrintable(title) << ": " << qPrintable(text);
            }
        }
    }
}

} // namespace
