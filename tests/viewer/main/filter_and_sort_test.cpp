// The grids' user filter and sorting in the program's main window: a detail
// that follows its master shows exactly the master's rows after its filter is
// taken off, and a sorted query keeps what its field descriptions say.
#include "main_window_fixture.h"
#include "operations_document.h"

#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "support/typing.h"

#include "foundation/bill.h"
#include "foundation/button_list.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "meta/meta_source.h"
#include "meta/ui/filter_dialog.h"
#include "meta/ui/script_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "grid_of_source.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QHeaderView>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace {

using vesk::test::command;
using vesk::test::dropChoice;

// The ids a query of the database gives.
QList<qint64> storedIds(const QString& dbPath, const QString& sql)
{
    QList<qint64> ids;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ids_check"));
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next())
                    ids << q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ids_check"));
    return ids;
}

// The ids of the rows a grid shows, in the order shown.
QList<qint64> shownIds(TQnDBGrid* grid)
{
    QList<qint64> ids;
    TDataSet* ds = grid->dataSet();
    for (int row = 0; row < ds->recordCount(); ++row)
        ids << ds->valueAt(row, ds->fieldByName("ID")).toLongLong();
    std::sort(ids.begin(), ids.end());
    return ids;
}

class OperationsWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("ops.vesk");
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeOperationsDocument(docPath));
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        QTest::qWait(20);
        ui.clear();
    }

    TQnExtDBGrid* grid(const char* sourceCaption) const { return vesk::test::gridOfSource(window, sourceCaption); }
    int currentAccount() const { return int(grid("Счета")->dataSet()->fieldByName("ID")->asInteger()); }
    void chooseAccount(int id) const { ASSERT_TRUE(grid("Счета")->dataSet()->locate("ID", id)); }

    // "Установить фильтр" with the kind typed into the form.
    void filterByKind(TQnDBGrid* detail, const QString& kind)
    {
        bool typed = false;
        QStringList seen;
        vesk::test::onNextModal([&](QDialog* dialog) {
            seen << dialog->windowTitle();
            for (TQnFilterCell* cell : dialog->findChildren<TQnFilterCell*>())
                if (seen << cell->label()->text(); true)
                if (cell->label()->text() == QStringLiteral("Вид")) {
                    cell->edit()->dbEdit()->setFocus();
                    vesk::test::typeText(cell->edit()->dbEdit(), kind);
                    typed = true;
                }
        }, QDialog::Accepted);
        QAction* set = command(detail, "SET_USER_FILTER");
        ASSERT_NE(set, nullptr);
        set->trigger();
        ASSERT_TRUE(typed) << qPrintable(seen.join(", ") + " / " + ui.messages().join(", "));
    }
    void unsetFilter(TQnDBGrid* detail)
    {
        QAction* unset = command(detail, "UNSET_USER_FILTER");
        ASSERT_NE(unset, nullptr);
        unset->trigger();
    }
    // The detail shows the operations of the current account (of one kind
    // when given), as the database holds them.
    void expectOperations(TQnDBGrid* detail, const QString& kind, const char* step)
    {
        SCOPED_TRACE(step);
        QString sql = QStringLiteral("SELECT ID FROM OPERATIONS WHERE ACCOUNT_ID = %1").arg(currentAccount());
        if (!kind.isEmpty())
            sql += QStringLiteral(" AND KIND = '%1'").arg(kind);
        const QList<qint64> stored = storedIds(tmp.filePath("ops.db"), sql + QStringLiteral(" ORDER BY ID"));
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(shownIds(detail), stored) << qPrintable(detail->dataSet()->filter());
    }

    QString docPath;
};

// A detail over a table and one over a query, each filtered by the user
// while following the account: the filter holds while the account changes,
// and once taken off the detail shows exactly the current account's
// operations, after any number of moves and a trip to the designer.
TEST_F(OperationsWindow, AFilterTakenOffADetailLeavesTheCurrentMastersRows)
{
    for (const char* caption : {"Операции", "Операции запросом"}) {
        SCOPED_TRACE(caption);
        TQnExtDBGrid* detail = grid(caption);
        ASSERT_NE(detail, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAccount(1));
        expectOperations(detail, QString(), "opened");

        // Set on one account, taken off on another.
        ASSERT_NO_FATAL_FAILURE(filterByKind(detail, QStringLiteral("Приход")));
        expectOperations(detail, QStringLiteral("Приход"), "filtered");
        ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
        expectOperations(detail, QStringLiteral("Приход"), "filtered, account moved");
        ASSERT_NO_FATAL_FAILURE(unsetFilter(detail));
        expectOperations(detail, QString(), "filter off");
        for (const int account : {1, 2, 3}) {
            ASSERT_NO_FATAL_FAILURE(chooseAccount(account));
            expectOperations(detail, QString(), "filter off, account moved");
        }

        // Set and taken off on one account: it stays off after moves.
        ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
        ASSERT_NO_FATAL_FAILURE(filterByKind(detail, QStringLiteral("Расход")));
        expectOperations(detail, QStringLiteral("Расход"), "filtered again");
        ASSERT_NO_FATAL_FAILURE(unsetFilter(detail));
        expectOperations(detail, QString(), "filter off again");
        ASSERT_NO_FATAL_FAILURE(chooseAccount(1));
        expectOperations(detail, QString(), "filter off again, account moved");
        // Taking off a filter that is not there changes nothing.
        ASSERT_NO_FATAL_FAILURE(unsetFilter(detail));
        expectOperations(detail, QString(), "nothing to take off");

        window->SetEditMode(true);
        window->SetEditMode(false);
        detail = grid(caption);
        ASSERT_NO_FATAL_FAILURE(chooseAccount(2));
        expectOperations(detail, QString(), "after the designer");
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A sort by any column, on a table detail, on a query detail and on the
// master's query, keeps the record the user was on and leaves the document
// unmodified (the order is no stored setting); the detail still follows.
TEST_F(OperationsWindow, ASortKeepsTheCurrentRecordAndLeavesTheDocumentUnmodified)
{
    struct Case { const char* grid; int account; qint64 current; const char* column; };
    const Case cases[] = {
        {"Операции", 2, 6, "Сумма"},          {"Операции", 2, 3, "Вид"},
        {"Операции запросом", 2, 6, "Сумма"}, {"Операции запросом", 1, 2, "Вид"},
        {"Операции запросом", 1, 4, "Без сортировки."},
        {"Счета", 2, 2, "Счёт"},              {"Счета", 3, 3, "Код"},
    };
    // Maximizing the window marked it modified: the document keeps its state.
    window->SaveFile();
    ASSERT_FALSE(window->Modified());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grid) + " by " + c.column);
        TQnExtDBGrid* sorted = grid(c.grid);
        ASSERT_NE(sorted, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAccount(c.account));
        TDataSet* ds = sorted->dataSet();
        ASSERT_TRUE(ds->locate("ID", c.current));
        QAction* choice = dropChoice(sorted, "GRID_SORT", QString::fromUtf8(c.column));
        ASSERT_NE(choice, nullptr);
        choice->trigger();
        QTest::qWait(5);
        EXPECT_EQ(ds->fieldByName("ID")->asInteger(), c.current);
        EXPECT_EQ(sorted->DBGrid()->currentIndex().row(), ds->recNo() - 1);
        EXPECT_FALSE(window->Modified());
        if (window->Modified())
            window->SaveFile();
        expectOperations(grid("Операции"), QString(), "the table detail after the sort");
        expectOperations(grid("Операции запросом"), QString(), "the query detail after the sort");
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// The demo in the main window, its pages' grids at hand.
class DemoWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        createForm(Hooks::Program);
        form->OpenInShell = [](const QString&) { return true; };
        form->show();
    }
    void open()
    {
        ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
        window->PageControl()->setCurrentIndex(0);
        QTest::qWait(20);
        ui.clear();
    }
    TQnExtDBGrid* grid(const char* sourceCaption) const { return vesk::test::gridOfSource(window, sourceCaption); }
    // Rewrites the stored "pages.ini" of the demo copy before it is opened.
    void editPages(const std::function<void(QByteArray&)>& edit)
    {
        QByteArray pages = vesk::test::zipEntries(tmp.filePath("demo.vesk")).value(QStringLiteral("pages.ini"));
        ASSERT_FALSE(pages.isEmpty());
        edit(pages);
        ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(tmp.filePath("demo.vesk"), "pages.ini", pages));
    }

    // What the grid shows of each record: by its id, the text of every cell
    // with the column's title, width and visibility.
    static std::map<qint64, std::string> shownCells(TQnDBGrid* grid)
    {
        std::map<qint64, std::string> out;
        QTableView* view = grid->DBGrid();
        QAbstractItemModel* model = view->model();
        TDataSet* ds = grid->dataSet();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << QStringLiteral("%1 [%2%3]: %4")
                             .arg(model->headerData(c, Qt::Horizontal).toString())
                             .arg(view->columnWidth(c))
                             .arg(view->isColumnHidden(c) ? QStringLiteral(", hidden") : QString())
                             .arg(model->index(r, c).data().toString());
            out[ds->valueAt(r, ds->fieldByName("ID")).toLongLong()] = cells.join(QStringLiteral(" | ")).toStdString();
        }
        return out;
    }
};

// A query grid sorted by any column, refreshed, unsorted and opened anew
// shows its cells as its field descriptions say: money with two decimals.
TEST_F(DemoWindow, ASortedQueryKeepsItsColumnsFormats)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TQnExtDBGrid* lines = grid("Строки продажи");
    ASSERT_NE(lines, nullptr);
    const std::map<qint64, std::string> before = shownCells(lines);
    ASSERT_FALSE(before.empty());
    const QRegularExpression money(QStringLiteral("Цена \\[\\d+\\]: [0-9\\x{00A0}]+,[0-9]{2} \\|"));
    ASSERT_TRUE(money.match(QString::fromStdString(before.begin()->second)).hasMatch()) << before.begin()->second;

    struct Step { const char* name; std::function<void()> act; };
    const Step steps[] = {
        {"sorted by quantity", [&] { dropChoice(lines, "GRID_SORT", QStringLiteral("Количество"))->trigger(); }},
        {"refreshed", [&] { command(lines, "GRID_REFRESH")->trigger(); }},
        {"sorted by price", [&] { dropChoice(lines, "GRID_SORT", QStringLiteral("Цена"))->trigger(); }},
        {"unsorted", [&] { dropChoice(lines, "GRID_SORT", QStringLiteral("Без сортировки."))->trigger(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(dropChoice(lines, "GRID_SORT", QStringLiteral("Количество")));
        step.act();
        EXPECT_EQ(shownCells(lines), before);
    }
    // The sales sorted too keep their sums' format, and the lines that follow
    // them keep theirs.
    TQnExtDBGrid* sales = grid("Продажи");
    const std::map<qint64, std::string> salesBefore = shownCells(sales);
    dropChoice(sales, "GRID_SORT", QStringLiteral("Менеджер"))->trigger();
    EXPECT_EQ(shownCells(sales), salesBefore);
    ASSERT_TRUE(sales->dataSet()->locate("ID", 10));
    const std::map<qint64, std::string> followed = shownCells(lines);
    ASSERT_FALSE(followed.empty());
    for (const auto& [id, cells] : followed)
        EXPECT_TRUE(money.match(QString::fromStdString(cells)).hasMatch()) << cells;
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A filter the database refuses (the sale's number is ambiguous in the sales'
// query over a join): the user is told, and after "Снять фильтр" the grid
// shows its rows with their columns' titles, widths and formats as before; a
// document saved while the filter is refused keeps them too.
TEST_F(DemoWindow, ARefusedFilterLeavesTheColumnsAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The designer has given the sales' grid every command a grid offers.
    IQnExtContainer* face = GetExtContainer(grid("Продажи"));
    for (const QString& line : TQnExtDBGrid::OfferedLines())
        face->GetEnabledButtons()->add(line);
    face->FormEnabledButtons();
    face->BuildButtons();
    // The user has widened the customers' column.
    TQnExtDBGrid* sales = grid("Продажи");
    sales->DBGrid()->horizontalHeader()->resizeSection(2, 333);
    window->SaveFile();
    const std::map<qint64, std::string> before = shownCells(sales);
    ASSERT_NE(before.begin()->second.find("[333]"), std::string::npos) << before.begin()->second;
    const auto refusedFilter = [&] {
        ui.clear();
        bool typed = false;
        vesk::test::onNextModal([&](QDialog* dialog) {
            for (TQnFilterCell* cell : dialog->findChildren<TQnFilterCell*>())
                if (cell->label()->text() == QStringLiteral("Номер")) {
                    cell->edit()->dbEdit()->setFocus();
                    vesk::test::typeText(cell->edit()->dbEdit(), QStringLiteral("10"));
                    typed = true;
                }
        }, QDialog::Accepted);
        command(sales, "SET_USER_FILTER")->trigger();
        ASSERT_TRUE(typed);
        ASSERT_EQ(ui.messages().size(), 1) << qPrintable(ui.messages().join('\n'));
        EXPECT_TRUE(ui.messages().first().startsWith(QStringLiteral("Ошибка выполнения запроса")))
            << qPrintable(ui.messages().first());
        ui.clear();
    };

    ASSERT_NO_FATAL_FAILURE(refusedFilter());
    command(sales, "UNSET_USER_FILTER")->trigger();
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(shownCells(sales), before);

    ASSERT_NO_FATAL_FAILURE(refusedFilter());
    window->SaveFile();
    form->mdiArea()->closeAllSubWindows();
    QTest::qWait(10);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(shownCells(grid("Продажи")), before);
    EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A grid whose colour settings put the focus on its second column opens with
// that column selected.
TEST_F(DemoWindow, AGridOpensOnItsFocusColumn)
{
    ASSERT_NO_FATAL_FAILURE(editPages([](QByteArray& pages) {
        pages.replace("[PAGE_0_CONTAINER_0_USERSETTINGS]\r\n",
                      "[PAGE_0_CONTAINER_0_USERSETTINGS]\r\nGRID_COLOR_FOCUSCOULMN=1\r\n");
    }));
    ASSERT_NO_FATAL_FAILURE(open());
    TQnExtDBGrid* sales = grid("Продажи");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->DBGrid()->currentIndex().column(), 1);
    EXPECT_EQ(sales->DBGrid()->currentIndex().row(), 0);
    window->SetEditMode(true);
    window->SetEditMode(false);
    sales = grid("Продажи");
    EXPECT_EQ(sales->DBGrid()->currentIndex().column(), 1);
}

// The record commands of a grid over a query alone say why they cannot work.
TEST_F(DemoWindow, RecordCommandsOfAQueryGridSayTheSourceIsMissing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TQnExtDBGrid* sales = grid("Продажи");
    ASSERT_NE(sales, nullptr);
    IQnExtContainer* face = GetExtContainer(sales);
    for (int line : {0, 2})
        face->GetEnabledButtons()->add(TQnExtDBGrid::OfferedLines().at(line));
    face->FormEnabledButtons();
    face->BuildButtons();
    for (const char* picture : {"GRID_EDIT", "GRID_ADD"}) {
        SCOPED_TRACE(picture);
        ui.clear();
        QAction* action = command(sales, picture);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Не указан источник")});
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    // F2 as the user presses it.
    ui.clear();
    form->activateWindow();
    sales->DBGrid()->setFocus();
    QTest::keyClick(sales->DBGrid(), Qt::Key_F2);
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Не указан источник")});
}

// A script run from the designer's script editor that needs a source it does
// not have fails with one message, which says why.
TEST_F(DemoWindow, AScriptWithoutItsSourceFailsWithOneMessage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    window->SetEditMode(true);
    TfrmMetaScriptEditor scripts(&window->MetaScript(), false, QString(), QStringLiteral("CheckSales"), form.get());
    QAction* run = nullptr;
    for (QAction* action : scripts.scriptEditor()->actionList())
        if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Выполнить"))
            run = action;
    ASSERT_NE(run, nullptr);
    ui.clear();
    run->trigger();
    ASSERT_EQ(ui.messages().size(), 1) << qPrintable(ui.messages().join("\n----\n"));
    EXPECT_TRUE(ui.messages().first().startsWith(QStringLiteral("Ошибка выполнения скрипта 'CheckSales'")));
    EXPECT_TRUE(ui.messages().first().contains(QStringLiteral("Не указан источник.")));
}

} // namespace
