// The sales cube in the main window as a user meets it: scrolling to the
// ends keeps the row and column labels beside their figures, a dimension
// dragged off an axis can be dragged back, captions fit their texts, the
// drill-down shows the figures as the cube does.
#include "main_form_fixture.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "visualizers/cube_dialogs.h"
#include "visualizers/chart_drawing.h"
#include "visualizers/chart_pie_labels.h"
#include "visualizers/cube_chart.h"
#include "visualizers/db_cube_chart.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>

#include <QFontMetrics>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

namespace {

// Fixture over MainForm. openGrid stores the cube of the document it opened in the field `cube`,
// so each test calls openGrid first and then reaches both the pivot grid and its container's
// commands (RunChart, RunFilter, RunFacts, CubeEngine) through that field.
class CubeInWindow : public MainForm
{
protected:
    // The sales document with ten years of thirty "months" each (large
    // amounts, wider than a column of 60 pixels): more rows and columns
    // than the window shows.
    QString makeLargeSales()
    {
        // makeSalesCubeDocument must run before the inserts below. They add rows to the SALES
        // table of "sales.db" in the same temporary folder, and each failed insert is reported by
        // EXPECT_TRUE.
        const QString path = tmp.filePath("sales.vesk");
        makeSalesCubeDocument(path);
        {
            // A connection name of its own keeps the default and other connections untouched. The
            // inner block ends before removeDatabase because Qt warns when a QSqlDatabase still
            // refers to a connection being removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sales_more"));
            db.setDatabaseName(tmp.filePath("sales.db"));
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // One transaction for all rows: years 2015 to 2022 with months 1 to 30 give 8 × 30 =
            // 240 rows, committed together instead of one by one.
            db.transaction();
            for (int year = 2015; year <= 2022; ++year)
                for (int month = 1; month <= 30; ++month) {
                    q.prepare("INSERT INTO SALES (YEAR, MONTH_NO, AMOUNT, QTY) VALUES (?, ?, ?, ?)");
                    q.addBindValue(year);
                    q.addBindValue(month);
                    // Amounts run into the millions. For example, 2015 month 1 gives 1234567.89 ×
                    // 1 + 1 = 1234568.89, and 2022 month 30 gives 9876543.12 + 30 = 9876573.12.
                    // Figures this wide need columns wider than the default, which
                    // AFactTakenAwayLeavesNoWideColumnsBehind relies on.
                    q.addBindValue(1234567.89 * (year - 2014) + month);
                    // QTY is the month number, 1 to 30, so quantity columns need little width next
                    // to the amounts.
                    q.addBindValue(month);
                    EXPECT_TRUE(q.exec());
                }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sales_more"));
        return path;
    }

    // The document in a maximized window of a new main form; its pivot view.
    TCubeGrid* openGrid(const QString& path)
    {
        // openInNewForm returns null when the document does not open. The callers then stop at
        // their ASSERT_NE on the returned grid.
        TVeskViewForm* window = openInNewForm(path);
        if (!window)
            return nullptr;
        // Kept in the field so the test can run the container's commands after the grid is
        // returned.
        cube = cubeOf(window);
        EXPECT_NE(cube, nullptr);
        return cube ? cube->CubeGrid() : nullptr;
    }

    // Set by openGrid; null until a document has been opened in the test.
    TQnExtDBCube* cube = nullptr;
};

// Screen y of a row's top. The row header and the figures are separate views whose viewports sit
// at different places, so rows can only be compared in global coordinates.
int globalY(QTableView* v, int row)
{
    return v->viewport()->mapToGlobal(QPoint(0, v->rowViewportPosition(row))).y();
}

// Screen x of a column's left edge, for the same comparison between the column header and the
// figures.
int globalX(QTableView* v, int col)
{
    return v->viewport()->mapToGlobal(QPoint(v->columnViewportPosition(col), 0)).x();
}

// Row and column labels stand beside their figures: the headers scroll over
// the data's ranges, to the data's positions, and end where its viewport ends.
void expectInStep(TCubeGrid* grid, const char* when)
{
    // Each failure below is labelled with the moment named by `when`.
    SCOPED_TRACE(when);
    QTableView* data = grid->dataView();
    QTableView* rows = grid->rowHeaderView();
    QTableView* cols = grid->colHeaderView();
    // The header views scroll on their own, so their ranges and positions must equal those of the
    // figures, or the labels drift from their rows and columns.
    EXPECT_EQ(rows->verticalScrollBar()->maximum(), data->verticalScrollBar()->maximum());
    EXPECT_EQ(rows->verticalScrollBar()->value(), data->verticalScrollBar()->value());
    EXPECT_EQ(cols->horizontalScrollBar()->maximum(), data->horizontalScrollBar()->maximum());
    EXPECT_EQ(cols->horizontalScrollBar()->value(), data->horizontalScrollBar()->value());
    // The row labels must end at the same screen y as the figures' viewport, and the column labels
    // at the same screen x (next check).
    EXPECT_EQ(rows->viewport()->mapToGlobal(QPoint(0, rows->viewport()->height())).y(),
              data->viewport()->mapToGlobal(QPoint(0, data->viewport()->height())).y());
    EXPECT_EQ(cols->viewport()->mapToGlobal(QPoint(cols->viewport()->width(), 0)).x(),
              data->viewport()->mapToGlobal(QPoint(data->viewport()->width(), 0)).x());
    // rowAt(0) is -1 when no row lies at the top pixel, hence qMax. The loop checks each row up to
    // and including the first one whose top lies below the viewport, then stops.
    for (int row = qMax(0, data->rowAt(0)); row < data->model()->rowCount(); ++row) {
        EXPECT_EQ(globalY(rows, row), globalY(data, row)) << "row " << row;
        if (data->rowViewportPosition(row) > data->viewport()->height())
            break;
    }
    for (int col = qMax(0, data->columnAt(0)); col < data->model()->columnCount(); ++col) {
        EXPECT_EQ(globalX(cols, col), globalX(data, col)) << "column " << col;
        // Equal widths as well as equal left edges: otherwise a later column's label would slide
        // off its figures.
        EXPECT_EQ(cols->columnWidth(col), data->columnWidth(col)) << "column " << col;
        if (data->columnViewportPosition(col) > data->viewport()->width())
            break;
    }
}

// Every value in view fits its column.
void expectValuesInViewFit(QTableView* data)
{
    // Text is measured in the data view's own font, the one the figures are drawn in.
    const QFontMetrics metrics(data->font());
    const int rowCount = data->model()->rowCount();
    for (int col = qMax(0, data->columnAt(0)); col < data->model()->columnCount(); ++col) {
        // The test uses >= here, so a column starting exactly at the viewport's edge counts as out
        // of view and is not checked.
        if (data->columnViewportPosition(col) >= data->viewport()->width())
            break;
        for (int row = qMax(0, data->rowAt(0)); row < rowCount; ++row) {
            if (data->rowViewportPosition(row) >= data->viewport()->height())
                break;
            const QString text = data->model()->index(row, col).data().toString();
            // Each column needs at least 4 pixels beyond its text; a value 100 pixels wide needs a
            // column of at least 104.
            EXPECT_GE(data->columnWidth(col), metrics.horizontalAdvance(text) + 4)
                << qPrintable(text) << " in column " << col;
        }
    }
}

// Sends `times` wheel notches to the middle of the viewport. A zero or negative count sends none,
// but pending events are still processed.
void wheel(QWidget* viewport, int times)
{
    const QPoint at(viewport->width() / 2, viewport->height() / 2);
    for (int i = 0; i < times; ++i) {
        // An angle delta of (0, -120) is one standard notch scrolling down; the pixel delta is
        // left empty.
        QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // sendEvent delivers at once. The processEvents afterwards lets any queued updates, such
        // as header views following the figures, take effect.
        QApplication::sendEvent(viewport, &e);
    }
    QApplication::processEvents();
}

} // namespace

TEST_F(CubeInWindow, HeadersStayBesideTheFiguresAtEveryScrollPosition)
{
    TCubeGrid* grid = openGrid(makeLargeSales());
    ASSERT_NE(grid, nullptr);
    QTableView* data = grid->dataView();
    // Both bars must have room to move, or the checks below would pass trivially.
    ASSERT_GT(data->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(data->horizontalScrollBar()->maximum(), 0);
    expectInStep(grid, "opened");

    // The wheel over the figures, then over the row labels, to the bottom.
    wheel(data->viewport(), 60);
    EXPECT_EQ(data->verticalScrollBar()->value(), data->verticalScrollBar()->maximum());
    expectInStep(grid, "wheel over the figures to the bottom");
    // With -1 no wheel event is sent; the call only flushes pending events before the bar is put
    // back to the top for the second run.
    wheel(grid->rowHeaderView()->viewport(), -1);
    // The position is set through the figures' bar. The row labels must follow it, which
    // expectInStep checks after the next wheel run.
    data->verticalScrollBar()->setValue(0);
    wheel(grid->rowHeaderView()->viewport(), 60);
    EXPECT_EQ(data->verticalScrollBar()->value(), data->verticalScrollBar()->maximum());
    expectInStep(grid, "wheel over the row labels to the bottom");

    // Bars put at their maxima stay there.
    for (QScrollBar* bar : {data->verticalScrollBar(), data->horizontalScrollBar()}) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    expectInStep(grid, "bars at their maxima");
    expectValuesInViewFit(data);

    // The last row and column (Ctrl+End) are in view, fitted, labels in step.
    data->horizontalScrollBar()->setValue(0);
    data->verticalScrollBar()->setValue(0);
    data->setFocus();
    // In a QTableView, Ctrl+End makes the last row's last column current and scrolls to it.
    QTest::keyClick(data, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    // The expected index is the model's last row and last column.
    const QModelIndex last = data->model()->index(data->model()->rowCount() - 1, data->model()->columnCount() - 1);
    EXPECT_EQ(data->currentIndex(), last);
    // visualRect is in viewport coordinates, so `contains` demands the whole cell be visible, not
    // only a part of it.
    const QRect cell = data->visualRect(last);
    EXPECT_TRUE(data->viewport()->rect().contains(cell))
        << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in "
        << data->viewport()->width() << "x" << data->viewport()->height();
    expectValuesInViewFit(data);
    expectInStep(grid, "after Ctrl+End");
    EXPECT_TRUE(vesk::test::saveScreenshot(grid, QStringLiteral("cube_scrolled_to_the_end")));
    // The fixture's ui collects messages shown to the user; none should appear while scrolling.
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(CubeInWindow, TheOnlyRowDimensionDraggedAwayCanBeDraggedBack)
{
    makeSalesCubeDocument(tmp.filePath("sales.vesk"));
    TCubeGrid* grid = openGrid(tmp.filePath("sales.vesk"));
    ASSERT_NE(grid, nullptr);
    TCubeDimensionBar* rows = grid->rowBar();
    TCubeDimensionBar* cols = grid->colBar();
    // The arrangement at the start: Месяц on the rows and Год on the columns, giving 3 value
    // columns.
    ASSERT_EQ(shownArrangement(cube), "rows Месяц; cols Год; unused ; facts AMOUNT; value columns 3");

    // Onto the right third of the column bar's "Год".
    const QRect year = cols->sectionRect(0);
    ASSERT_TRUE(cols->dropFrom(rows, 0, QPoint(year.right() - 2, year.center().y())));
    QApplication::processEvents();
    EXPECT_EQ(shownArrangement(cube), "rows ; cols Год,Месяц; unused ; facts AMOUNT; value columns 8");
    // The empty row bar is still there to drop on, as large as a section.
    EXPECT_TRUE(rows->isVisible());
    // visibleRegion gives the part of the bar that is not clipped. An empty bar must still keep at
    // least 40 × 20 pixels to drop on.
    const QRect shown = rows->visibleRegion().boundingRect();
    EXPECT_GE(shown.height(), 20);
    EXPECT_GE(shown.width(), 40);
    EXPECT_TRUE(vesk::test::saveScreenshot(grid, QStringLiteral("cube_without_row_dimensions")));

    // After the move, Месяц is section 1 of the column bar; it is dropped in the middle of the
    // empty row bar.
    ASSERT_EQ(cols->sectionText(1), "Месяц");
    ASSERT_TRUE(rows->dropFrom(cols, 1, shown.center()));
    QApplication::processEvents();
    EXPECT_EQ(shownArrangement(cube), "rows Месяц; cols Год; unused ; facts AMOUNT; value columns 3");

    // The same with the column bar emptied: it stays a target too.
    ASSERT_TRUE(rows->dropFrom(cols, 0, QPoint(rows->sectionRect(0).right() - 2, 5)));
    QApplication::processEvents();
    EXPECT_EQ(shownArrangement(cube), "rows Месяц,Год; cols ; unused ; facts AMOUNT; value columns 1");
    EXPECT_TRUE(cols->isVisible());
    EXPECT_GE(cols->visibleRegion().boundingRect().height(), 20);
    EXPECT_GE(cols->visibleRegion().boundingRect().width(), 40);
    // Section 1 of the rows, Год, is dropped at a corner point of the emptied column bar,
    // restoring the first arrangement.
    ASSERT_TRUE(cols->dropFrom(rows, 1, QPoint(5, 5)));
    QApplication::processEvents();
    EXPECT_EQ(shownArrangement(cube), "rows Месяц; cols Год; unused ; facts AMOUNT; value columns 3");
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(CubeInWindow, CaptionsFitTheirTexts)
{
    makeSalesCubeDocument(tmp.filePath("sales.vesk"));
    TCubeGrid* grid = openGrid(tmp.filePath("sales.vesk"));
    ASSERT_NE(grid, nullptr);
    // Both facts shown: their captions head each year's two columns.
    TCubeEngine* engine = cube->CubeEngine();
    // Every case is made visible and the engine rebuilt, so two facts head each year's columns
    // (checked just below).
    for (int i = 0; i < engine->cases().count(); ++i)
        engine->cases().item(i)->visible = true;
    engine->refreshCases();
    QApplication::processEvents();
    ASSERT_EQ(engine->visibleCases().size(), 2);

    // Bar captions in their bold font, beside the filter button.
    for (TCubeDimensionBar* bar : {grid->rowBar(), grid->colBar()}) {
        // Each section needs 2 pixels, its caption in the bold dimension font, and 21 pixels more.
        // The 21 matches the filter button's offset from the section's right edge used in
        // TheSelectorsFilterMarksTheDimensionsButton. A caption 50 pixels wide needs at least 73.
        const QFontMetrics bold(bar->dimensionFont());
        for (int i = 0; i < bar->sectionCount(); ++i)
            EXPECT_GE(bar->sectionWidth(i), 2 + bold.horizontalAdvance(bar->sectionText(i)) + 21)
                << qPrintable(bar->sectionText(i));
    }
    // Fact captions written after their picture, each over its column.
    TCubeHeaderView* header = grid->colHeaderView();
    const QFontMetrics plain(header->font());
    // The last row of the column header's model holds the fact captions.
    const int captions = header->model()->rowCount() - 1;
    QStringList seen;
    for (int col = 0; col < header->model()->columnCount(); ++col) {
        const QString text = header->model()->index(captions, col).data().toString();
        seen << text;
        // A caption needs 16 pixels beyond its text in the header's plain font. The data column
        // must be exactly as wide as its header column.
        EXPECT_GE(header->columnWidth(col), 16 + plain.horizontalAdvance(text)) << qPrintable(text);
        EXPECT_EQ(grid->dataView()->columnWidth(col), header->columnWidth(col));
    }
    // The second fact's caption must appear, proving both facts are shown.
    EXPECT_TRUE(seen.contains("Количество")) << qPrintable(seen.join(','));
    EXPECT_TRUE(vesk::test::saveScreenshot(grid, QStringLiteral("cube_with_two_facts")));
}

TEST_F(CubeInWindow, DrillDownShowsFiguresAsTheCubeDoes)
{
    makeSalesCubeDocument(tmp.filePath("sales.vesk"));
    TCubeGrid* grid = openGrid(tmp.filePath("sales.vesk"));
    ASSERT_NE(grid, nullptr);
    // Month 1 of 2023: one record of 50000,25.
    QTableView* data = grid->dataView();
    // The first cell is made current before RunDrillDown runs.
    data->setCurrentIndex(data->model()->index(0, 0));
    const QString shown = data->model()->index(0, 0).data().toString();
    // Only the start and end are checked, so any thousands separator between them passes.
    ASSERT_TRUE(shown.startsWith("50") && shown.endsWith("000,25")) << qPrintable(shown);
    QString detailText;
    int records = 0;
    // The callback replaces the detail window and records the detail dataset's record count and
    // its «Сумма» text. The checks after RunDrillDown assume it is called before RunDrillDown
    // returns.
    cube->setDetailWindow([&](TDataSet* detail) {
        records = detail->recordCount();
        for (TField* field : detail->fields())
            if (field->displayLabel() == QStringLiteral("Сумма"))
                detailText = field->displayText();
    });
    cube->RunDrillDown();
    EXPECT_EQ(records, 1);
    // The drill-down's text must match the cell's text exactly, format included.
    EXPECT_EQ(detailText, shown);
}

TEST_F(CubeInWindow, AFactTakenAwayLeavesNoWideColumnsBehind)
{
    TCubeGrid* grid = openGrid(makeLargeSales());
    ASSERT_NE(grid, nullptr);
    // Both facts through "Рассчитанные факты", then the wide amounts taken away.
    auto facts = [&](Qt::CheckState amount, Qt::CheckState quantity) {
        vesk::test::onNextModal([&](QDialog* d) {
            auto* form = qobject_cast<TfrmCubeAggType*>(d);
            ASSERT_NE(form, nullptr);
            form->list()->item(0)->setCheckState(amount);
            form->list()->item(1)->setCheckState(quantity);
            form->accept();
        }, QDialog::Accepted);
        cube->RunFacts();
        QApplication::processEvents();
    };
    facts(Qt::Checked, Qt::Checked);
    ASSERT_EQ(cube->CubeEngine()->visibleCases().size(), 2);
    QTableView* data = grid->dataView();
    // Column 0 while the million-sized amounts are shown; it must exceed the default width for the
    // later comparison to mean anything.
    const int wide = data->columnWidth(0);
    ASSERT_GT(wide, grid->defaultColWidth()) << "the amounts of millions";

    facts(Qt::Unchecked, Qt::Checked);
    ASSERT_EQ(cube->CubeEngine()->visibleCases().size(), 1);
    // Each quantity column as wide as its caption or its numbers need, no wider.
    const QFontMetrics metrics(data->font());
    // The width the caption «Количество» needs: 16 pixels, its text, and 4 more.
    const int caption = 16 + QFontMetrics(grid->colHeaderView()->font()).horizontalAdvance("Количество") + 4;
    // Only columns starting inside the viewport are checked.
    for (int col = 0; col < data->model()->columnCount() && data->columnViewportPosition(col) < data->viewport()->width(); ++col) {
        // A column may be as wide as the largest of the default width, the caption, and each value
        // plus 8. With a default of 60, a caption of 90 and values of 30, the limit is 90.
        int need = qMax(grid->defaultColWidth(), caption);
        for (int row = 0; row < data->model()->rowCount(); ++row)
            need = qMax(need, metrics.horizontalAdvance(data->model()->index(row, col).data().toString()) + 8);
        EXPECT_LE(data->columnWidth(col), need) << "column " << col;
        // Strictly narrower than the amount column was, so no width survives from the removed
        // fact.
        EXPECT_LT(data->columnWidth(col), wide) << "column " << col;
    }
    expectInStep(grid, "after the amounts went");
    EXPECT_TRUE(vesk::test::saveScreenshot(grid, QStringLiteral("cube_quantities_after_amounts")));
}

TEST_F(CubeInWindow, TheSelectorsFilterMarksTheDimensionsButton)
{
    makeSalesCubeDocument(tmp.filePath("sales.vesk"));
    TCubeGrid* grid = openGrid(tmp.filePath("sales.vesk"));
    ASSERT_NE(grid, nullptr);
    TCubeDimensionBar* cols = grid->colBar();
    ASSERT_EQ(cols->sectionText(0), "Год");
    ASSERT_FALSE(cols->isFiltered(0));
    // The bar's picture before filtering, compared later on the button's pixels only.
    const QImage plain = cols->grab().toImage();

    // 2024 unchecked in "Селектор" ("Фильтровать").
    vesk::test::onNextModal([](QDialog* d) {
        auto* form = qobject_cast<TfrmCubeSelector*>(d);
        ASSERT_NE(form, nullptr);
        // The selector's item list has one top-level item before the dimensions, so dimension
        // `dim` is topLevelItem(dim + 1) and its values are in checkList(dim).
        for (int dim = 0; dim < form->itemList()->topLevelItemCount() - 1; ++dim)
            if (form->itemList()->topLevelItem(dim + 1)->text(0) == "Год")
                for (int i = 0; i < form->checkList(dim)->count(); ++i)
                    if (form->checkList(dim)->item(i)->text() == "2024")
                        form->checkList(dim)->item(i)->setCheckState(Qt::Unchecked);
        form->accept();
    }, QDialog::Accepted);
    cube->RunFilter();
    QApplication::processEvents();
    // With 2024 unchecked, the value columns drop from 3 to 2.
    EXPECT_EQ(shownArrangement(cube), "rows Месяц; cols Год; unused ; facts AMOUNT; value columns 2");
    EXPECT_TRUE(cols->isFiltered(0));
    // The button shows the filtered picture.
    const QRect button(cols->sectionRect(0).right() - 21, 1, 13, cols->height() - 2);
    EXPECT_NE(cols->grab().toImage().copy(button), plain.copy(button));
    EXPECT_TRUE(vesk::test::saveScreenshot(grid, QStringLiteral("cube_filtered_by_selector")));

    // Every year back, the months kept by the filter of values by a fact:
    // the month's button is marked, the year's no longer.
    TCubeDimensionBar* rows = grid->rowBar();
    ASSERT_EQ(rows->sectionText(0), "Месяц");
    const QRect monthButton(rows->sectionRect(0).right() - 21, 1, 13, rows->height() - 2);
    const QImage months = rows->grab().toImage().copy(monthButton);
    vesk::test::onNextModal([](QDialog* d) {
        auto* form = qobject_cast<TfrmCubeSelector*>(d);
        ASSERT_NE(form, nullptr);
        // Every value of every dimension is checked again, so only the filter by a fact's range on
        // Месяц remains.
        for (int dim = 0; dim < form->itemList()->topLevelItemCount() - 1; ++dim)
            for (int i = 0; i < form->checkList(dim)->count(); ++i)
                form->checkList(dim)->item(i)->setCheckState(Qt::Checked);
        form->dimensionBox()->setCurrentIndex(form->dimensionBox()->findText("Месяц"));
        form->minEdit()->setText("1000");
        form->maxEdit()->setText("1000000");
        form->accept();
    }, QDialog::Accepted);
    cube->RunFilter();
    QApplication::processEvents();
    // The year's button loses its mark once all years are back, while the month's button gains
    // one.
    EXPECT_FALSE(cols->isFiltered(0));
    EXPECT_TRUE(rows->isFiltered(0));
    EXPECT_NE(rows->grab().toImage().copy(monthButton), months);
}

TEST_F(CubeInWindow, EverySeriesOfTheChartShowsOnItsBackground)
{
    TCubeGrid* grid = openGrid(makeLargeSales());
    ASSERT_NE(grid, nullptr);
    bool seen = false;
    // The callback gets the chart window in place of showing it normally. `seen` shows after
    // RunChart that it was called.
    cube->setChartWindow([&](QWidget* window) {
        seen = true;
        window->show();
        QApplication::processEvents();
        auto* container = window->findChild<TQnDBCubeChart*>();
        ASSERT_NE(container, nullptr);
        QChart* chart = container->chart()->chart();
        const QColor background = chartBackground(chart);
        // The difference in brightness from the background, weighted 0.299, 0.587 and 0.114 for
        // red, green and blue. A colour must differ by at least 60 of 255 to count as visible.
        auto contrast = [&](const QColor& c) {
            return qAbs(0.299 * (c.red() - background.red()) + 0.587 * (c.green() - background.green()) +
                        0.114 * (c.blue() - background.blue()));
        };
        // Bars: each set outlined so it shows even in the background's own colour.
        ASSERT_EQ(chart->series().size(), 1);
        auto* bars = qobject_cast<QBarSeries*>(chart->series().front());
        ASSERT_NE(bars, nullptr);
        ASSERT_GE(bars->count(), 5);
        // The border colour is checked, not the fill, so each set stands out even when its fill is
        // the background colour.
        for (QBarSet* set : bars->barSets())
            EXPECT_GE(contrast(set->borderColor()), 60) << qPrintable(set->label() + " " + set->color().name());
        // Marks grouped as the cube's cells are.
        container->ChooseMarks(QStringLiteral("Значение"));
        QApplication::processEvents();
        QStringList marks;
        // The visible simple text items of the scene are taken as the chart's marks.
        for (QGraphicsItem* item : chart->scene()->items())
            if (auto* mark = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item); mark && mark->isVisible()) {
                marks << mark->text();
            }
        const QBarSet* first = bars->barSets().front();
        // The first bar's first value, formatted by chartMarkValue, must be among the marks.
        EXPECT_TRUE(marks.contains(chartMarkValue(first->at(0)))) << qPrintable(marks.join(" | "));
        for (const QString& mark : marks)
            EXPECT_FALSE(mark.contains('.')) << qPrintable(mark);
        EXPECT_TRUE(vesk::test::saveScreenshot(window, QStringLiteral("cube_chart_many_series")));
        // Lines and points: none drawn in the background's colour.
        for (const char* kind : {"Полоса", "Точка"}) {
            container->ChooseType(QString::fromUtf8(kind));
            QApplication::processEvents();
            ASSERT_GE(chart->series().size(), 5);
            for (QAbstractSeries* s : chart->series()) {
                if (auto* xy = qobject_cast<QXYSeries*>(s)) {
                    EXPECT_GE(contrast(xy->color()), 60) << kind << " " << qPrintable(s->name());
                }
            }
        }
        EXPECT_TRUE(vesk::test::saveScreenshot(window, QStringLiteral("cube_chart_many_series_points")));
    });
    cube->RunChart();
    EXPECT_TRUE(seen);
}

// «Белый фон» by its key: the chart turns white and the command shows its
// mark on its button and menu item; again, the chart takes back the colour
// it had, unmarked.
TEST_F(CubeInWindow, WhiteBackgroundSwitchesTheChartAndShowsItsMark)
{
    const QString path = tmp.filePath("sales.vesk");
    makeSalesCubeDocument(path);
    ASSERT_NE(openGrid(path), nullptr);
    bool seen = false;
    cube->setChartWindow([&](QWidget* window) {
        seen = true;
        window->show();
        window->activateWindow();
        // The window must be active, or the Ctrl+P below could reach another window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* container = window->findChild<TQnDBCubeChart*>();
        ASSERT_NE(container, nullptr);
        TCubeChart* view = container->chart();
        // Focus on the chart view, where the key click is sent.
        view->setFocus();
        QApplication::processEvents();
        TQnBillItem* white = nullptr;
        // The command is found by its picture name; if several items share it, the last one wins.
        // Its tool button and menu item are both checked below.
        for (int i = 0; i < container->bill().count(); ++i)
            if (container->bill().getItem(i)->pictureName == QStringLiteral("CHART_WHITE"))
                white = container->bill().getItem(i);
        ASSERT_TRUE(white && white->toolButton && white->menuItem);
        // Just above the middle of the plot, where only the chart's background is drawn.
        auto corner = [&] {
            // A point 8 pixels above the plot area's top, at its middle, mapped from chart to
            // scene to view coordinates. Its colour is read from a grab of the view.
            const QRectF plot = view->chart()->plotArea();
            const QPoint at = view->mapFromScene(view->chart()->mapToScene(QPointF(plot.center().x(), plot.top() - 8)));
            return view->grab().toImage().pixelColor(at);
        };
        const QColor first = corner();
        // If the starting colour were already white, the first step could not show the switch.
        EXPECT_NE(first, QColor(Qt::white)) << qPrintable(first.name());
        struct Step
        {
            QColor colour;
            bool marked;
        };
        // The first Ctrl+P turns the chart white and marks the command. The second brings back the
        // colour read before and clears the mark on the container, button and menu item.
        for (const Step& step : {Step{Qt::white, true}, Step{first, false}}) {
            QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_EQ(corner(), step.colour) << qPrintable(corner().name());
            EXPECT_EQ(container->whiteBackground(), step.marked);
            EXPECT_EQ(white->toolButton->isChecked(), step.marked);
            EXPECT_EQ(white->menuItem->isChecked(), step.marked);
            if (step.marked) {
                EXPECT_TRUE(vesk::test::saveScreenshot(window, QStringLiteral("cube_chart_white")));
            }
        }
    });
    cube->RunChart();
    EXPECT_TRUE(seen);
}
