// The pivot view's mouse input: column widths dragged in the column header,
// mouse and key events handed to whoever set them; the search and condition
// dialogs opening as they were left.
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/cube_source.h"
#include "visualizers/cube_dialogs.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube.h"
#include "meta/meta_source.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// Sales by region (rows) and product (columns) in a shown pivot view.
struct PivotFixture
{
    // Builds the pivot in dependency order. The table gets its fields and records, and the source
    // is bound and activated. The engine takes the source and its row, column and case fields
    // before build(). Only then is the grid sized, given the engine and shown. Product has three
    // values, so the column header has several sections for the drag test.
    PivotFixture()
    {
        table.fieldDefs().add("Region", ftString, 10);
        table.fieldDefs().add("Product", ftString, 10);
        table.fieldDefs().add("Amount", ftFloat);
        table.createDataSet();
        const struct { const char* r; const char* p; double a; } rows[] = {
            {"Север", "Хлеб", 10}, {"Север", "Молоко", 4}, {"Юг", "Хлеб", 6}, {"Юг", "Сыр", 5}};
        for (const auto& r : rows)
            table.appendRecord({QString::fromUtf8(r.r), QString::fromUtf8(r.p), r.a});
        // Moves the cursor back to the first record after the appends, before the source is given
        // the table.
        table.first();
        source.setDataSet(&table);
        source.fields().add(QStringLiteral("Region"));
        source.fields().add(QStringLiteral("Product"));
        // Amount alone is added as a case field with its own caption. Region and Product are added
        // plainly and become the row and column dimensions below.
        source.fields().add(QStringLiteral("Amount"), cftCase, QStringLiteral("Сумма"));
        source.setActive(true);
        engine.setCubeSource(&source);
        engine.rows().add(QStringLiteral("Region"));
        engine.cols().add(QStringLiteral("Product"));
        engine.cases().add(QStringLiteral("Amount"));
        // Computes the cube from the rows, columns and cases set just above. The grid is given the
        // engine only after this.
        engine.build();
        grid.resize(640, 360);
        grid.setCubeEngine(&engine);
        grid.show();
        // Lets the show and layout events run, so the column widths and viewport positions the
        // tests read are already in place.
        QApplication::processEvents();
    }
    // Detaches the grid from the engine while both still exist. The members are then destroyed in
    // reverse order, grid first.
    ~PivotFixture() { grid.setCubeEngine(nullptr); }

    // Declaration order is construction order: each member exists before the next one uses it, and
    // teardown runs grid first, table last.
    TMemTable table;
    TCubeSource source;
    TCubeEngine engine;
    TCubeGrid grid;
};

// Sends one synthetic mouse event to w, with the global position mapped from the local one and the
// held-buttons mask set as real input would set it.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // Press and double click hold the given button and release holds nothing. A move holds button
    // unless it is Qt::NoButton, so mouse(w, MouseMove, p, Qt::LeftButton) is a drag and mouse(w,
    // MouseMove, p, Qt::NoButton) is a hover.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? (type == QEvent::MouseMove && button != Qt::NoButton ? Qt::MouseButtons(button)
                                                                                             : Qt::NoButton)
                                      : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    // sendEvent delivers at once, so the widget's reaction can be checked as soon as the call
    // returns.
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

} // namespace

TEST(CubeGridInput, ColumnHeaderBoundaryDragsSetTheWidthOfHeaderAndData)
{
    // Each case grabs at the boundary plus grabOffset and releases at the boundary plus dx. With
    // an 80-pixel column, "past the left edge" asks for 80 - 100 = -20, which the expected width
    // clamps to 4.
    const struct { const char* name; int grabOffset; int dx; bool resizes; } cases[] = {
        {"on the boundary", 0, 25, true},
        {"two pixels inside", -2, 10, true},      // the width follows the pointer, not the grab point
        {"narrower", 0, -30, true},
        {"past the left edge", 0, -100, true},    // never narrower than the smallest section
        {"middle of the column", -30, 25, false}, // not a boundary: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so no width left by one case changes the next.
        PivotFixture f;
        TCubeHeaderView* header = f.grid.colHeaderView();
        ASSERT_GE(header->model()->columnCount(), 2);
        // At least the default width, wider where the caption needs it.
        const int start = header->columnWidth(0);
        const int next = header->columnWidth(1);
        // At least 60 pixels keeps a grab 30 pixels left of the boundary inside column 0, and
        // keeps a 30-pixel narrowing above the 4-pixel floor.
        ASSERT_GE(start, 60);
        // Resizing cases expect start + dx, clamped to at least 4. The non-resizing case expects
        // the width unchanged.
        const int expected = c.resizes ? qMax(4, start + c.dx) : start;
        // The right edge of column 0 in viewport coordinates, including any scroll offset.
        const int boundary = header->columnViewportPosition(0) + start;
        const QPoint grab(boundary + c.grabOffset, 5);
        mouse(header->viewport(), QEvent::MouseButtonPress, grab);
        mouse(header->viewport(), QEvent::MouseMove, QPoint(boundary + c.dx, 5), Qt::LeftButton);
        mouse(header->viewport(), QEvent::MouseButtonRelease, QPoint(boundary + c.dx, 5));
        EXPECT_EQ(header->columnWidth(0), expected);
        // The data view's column follows the header's width.
        EXPECT_EQ(f.grid.dataView()->columnWidth(0), expected);
        EXPECT_EQ(header->columnWidth(1), next);
        // After the release, moving the mouse resizes nothing.
        mouse(header->viewport(), QEvent::MouseMove, QPoint(boundary + 40, 5), Qt::NoButton);
        EXPECT_EQ(header->columnWidth(0), expected);
    }
}

TEST(CubeGridInput, MouseAndKeyEventsReachTheirHooksFromTheirParts)
{
    PivotFixture f;
    QStringList log;
    // Names the widget a hook was called with. Any other widget logs as "?", so an unexpected
    // sender shows up in the mismatch.
    auto name = [&f](QWidget* w) -> QString {
        if (w == f.grid.dataView())
            return QStringLiteral("data");
        if (w == f.grid.colHeaderView())
            return QStringLiteral("colHeader");
        if (w == f.grid.rowHeaderView())
            return QStringLiteral("rowHeader");
        if (w == f.grid.rowBar())
            return QStringLiteral("rowBar");
        if (w == &f.grid)
            return QStringLiteral("grid");
        return QStringLiteral("?");
    };
    // Every hook appends to log in call order. Each step clears the log and compares it whole, so
    // a missing, extra or reordered hook fails that step.
    f.grid.OnClick = [&](QWidget* w) { log << "click " + name(w); };
    f.grid.OnDblClick = [&](QWidget* w) { log << "dblclick " + name(w); };
    f.grid.OnMouseDown = [&](QWidget* w, QMouseEvent*) { log << "down " + name(w); };
    f.grid.OnMouseUp = [&](QWidget* w, QMouseEvent*) { log << "up " + name(w); };
    f.grid.OnMouseMove = [&](QWidget* w, QMouseEvent*) { log << "move " + name(w); };
    f.grid.OnKeyDown = [&](QWidget* w, QKeyEvent*) { log << "keydown " + name(w); };
    f.grid.OnKeyPress = [&](QWidget* w, QKeyEvent*) { log << "keypress " + name(w); };

    // Mouse events go to the table's viewport rather than the view itself, as real input does.
    QWidget* data = f.grid.dataView()->viewport();
    const QPoint cell = f.grid.dataView()->visualRect(f.grid.dataView()->model()->index(0, 0)).center();
    // Two pixels in from the viewport's bottom-right corner. The assert checks that no cell
    // reaches there.
    const QPoint outside(data->width() - 2, data->height() - 2);   // below and right of every cell
    ASSERT_FALSE(f.grid.dataView()->indexAt(outside).isValid());

    // expected is the exact log, in order, that the step's action must leave. An empty list means
    // no hook fires.
    struct Step { const char* name; std::function<void()> act; QStringList expected; };
    const Step steps[] = {
        {"click on a data cell", [&] { click(data, cell); }, {"click data"}},
        {"click on a header", [&] { click(f.grid.colHeaderView()->viewport(), QPoint(10, 5)); }, {"click colHeader"}},
        {"click on a bar", [&] { click(f.grid.rowBar(), QPoint(3, 3)); }, {"click rowBar"}},
        {"press and release elsewhere", [&] {
             // Pressed on the header but released on the data cells. The parts differ, so no click
             // is reported and the log stays empty.
             mouse(f.grid.colHeaderView()->viewport(), QEvent::MouseButtonPress, QPoint(10, 5));
             mouse(data, QEvent::MouseButtonRelease, cell);
         }, {}},
        {"double click on data", [&] { mouse(data, QEvent::MouseButtonDblClick, cell); }, {"dblclick data"}},
        {"double click on a header", [&] { mouse(f.grid.rowHeaderView()->viewport(), QEvent::MouseButtonDblClick, QPoint(5, 5)); }, {}},
        {"move over data without autoHint", [&] { mouse(data, QEvent::MouseMove, cell, Qt::NoButton); }, {}},
        {"move over a header", [&] { mouse(f.grid.rowHeaderView()->viewport(), QEvent::MouseMove, QPoint(5, 5), Qt::NoButton); }, {"move rowHeader"}},
        {"move over data with autoHint", [&] {
             // autoHint is on only for this step and is switched off after it, so the other hover
             // steps see it off.
             f.grid.setAutoHint(true);
             mouse(data, QEvent::MouseMove, cell, Qt::NoButton);
             // The second move, onto no cell, adds nothing: the step expects a single "move data".
             mouse(data, QEvent::MouseMove, outside, Qt::NoButton);
             f.grid.setAutoHint(false);
         }, {"move data"}},
        {"press and release on the grid's own panel", [&] {
             // The empty panel above the row bar leaves its events to the grid.
             QWidget* panel = f.grid.rowBar()->parentWidget();
             // Only this panel's press and release report down and up. The clicks on the data,
             // header and bar above report the click alone.
             mouse(panel, QEvent::MouseButtonPress, QPoint(2, 2));
             mouse(panel, QEvent::MouseButtonRelease, QPoint(2, 2));
         }, {"down grid", "up grid", "click grid"}},
        {"a key on the data cells", [&] {
             // A key that carries text reports both keydown and keypress, in that order.
             QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QApplication::sendEvent(f.grid.dataView(), &e);
         }, {"keydown data", "keypress data"}},
        {"a key without text on a header", [&] {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
             QApplication::sendEvent(f.grid.colHeaderView(), &e);
         }, {"keydown colHeader"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        log.clear();
        s.act();
        // Both sides are joined into one string, so a failure prints the whole log next to the
        // expected one.
        EXPECT_EQ(log.join(QStringLiteral(", ")).toStdString(), s.expected.join(QStringLiteral(", ")).toStdString());
    }
}

TEST(CubeGridInput, ConditionFormOpensAsItWasLeft)
{
    // Three items, all unchecked; which ones end up checked shows what the condition matched.
    QListWidget list;
    for (const char* v : {"ABC", "abd", "cab"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(v), &list);
        item->setCheckState(Qt::Unchecked);
    }
    {
        // Each form lives in its own block. What the next form shows proves that state is kept
        // between instances.
        TfrmCubeSelectorDim form(QStringLiteral("Товар"), &list);
        form.conditionBox()->setCurrentIndex(ccStartsWith);
        form.setCaseSensitive(true);
        form.setMode(cmAdd);
        form.textBox()->setCurrentText(QStringLiteral("ab"));
        // Accepting applies the condition. Case-sensitive starts-with "ab" matches "abd" only:
        // "ABC" differs in case and "cab" starts with c.
        form.accept();
    }
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    {
        TfrmCubeSelectorDim form(QStringLiteral("Товар"), &list);
        // A new form reopens with the condition and text the previous one was accepted with.
        EXPECT_EQ(form.conditionBox()->currentIndex(), int(ccStartsWith));
        EXPECT_EQ(form.textBox()->currentText(), QStringLiteral("ab"));
        form.textBox()->setCurrentText(QStringLiteral("c"));
        form.accept();
    }
    {
        // A cancelled form keeps its controls but adds nothing to the history.
        TfrmCubeSelectorDim form(QStringLiteral("Товар"), &list);
        QStringList history;
        for (int i = 0; i < form.textBox()->count(); ++i)
            history << form.textBox()->itemText(i);
        // The history holds the accepted texts, newest first.
        EXPECT_EQ(history, (QStringList{"c", "ab"}));
        form.textBox()->setCurrentText(QStringLiteral("zz"));
        form.reject();
    }
    TfrmCubeSelectorDim form(QStringLiteral("Товар"), &list);
    // The typed text survives the rejection, but the history still holds only the two accepted
    // entries.
    EXPECT_EQ(form.textBox()->currentText(), QStringLiteral("zz"));
    EXPECT_EQ(form.textBox()->count(), 2);
    // Put the form back as a first opening shows it, for other tests.
    form.conditionBox()->setCurrentIndex(0);
    form.textBox()->clear();
    form.setMode(cmSelect);
    form.setCaseSensitive(false);
    // Rejected, so the reset itself adds no history entry.
    form.reject();
}

TEST(CubeGridInput, SearchDialogOpensAsItWasLeftAndFindAgainUsesItsText)
{
    // The scripted service is installed for this scope and records the messages the cube shows;
    // the last one is checked at the end.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable table;
    table.fieldDefs().add("Region", ftString, 10);
    table.fieldDefs().add("Amount", ftFloat);
    table.createDataSet();
    for (const char* r : {"Север", "Северо-запад", "Юг"})
        table.appendRecord({QString::fromUtf8(r), 1.0});
    table.first();
    TQnMetaSource meta;
    meta.setDataSet(&table);
    // Region becomes the cube's dimension, captioned Регион, and Amount its summed value. The two
    // lines are joined by the same separator the other field texts use.
    meta.SetFieldsText(QStringLiteral(" Region | Регион | 10 | 1 | CUBE_DIM |") + QChar(15) +
                       QStringLiteral(" Amount | Сумма | 10 | 1 | CUBE_SUM |"));
    QWidget window;
    auto* cube = new TQnDBCube(&window);
    cube->SetMetaSource(&meta);
    // Build, then the buttons, then prepare, all before any search runs.
    cube->Build();
    cube->formButtons();
    cube->prepare();

    // Each request exactly as the prompt received it, before the test's answer overwrote it.
    QList<TSearchRequest> offered;
    struct Answer { const char* text; int condition; int caseMode; bool ok; };
    // The first answer cancels; the second confirms with the same text, condition and case.
    QList<Answer> answers{{"север", 1, 1, false}, {"север", 1, 1, true}};
    // Replaces the search dialog: it records the offered request, fills it from the next answer
    // and returns whether to search.
    cube->setSearchPrompt([&](const QStringList&, TSearchRequest& r) {
        offered << r;
        const Answer a = answers.takeFirst();
        r.text = QString::fromUtf8(a.text);
        r.condition = a.condition;
        r.caseMode = a.caseMode;
        return a.ok;
    });
    cube->RunFind();   // cancelled: nothing searched, the dialog's state kept
    EXPECT_EQ(cube->CubeGrid()->CurrentRow(), 0);
    cube->RunFind();
    ASSERT_EQ(offered.size(), 2);
    // The second prompt was offered the cancelled first answer, so the dialog keeps its state even
    // on cancel.
    EXPECT_EQ(offered[1].text, QStringLiteral("север"));
    EXPECT_EQ(offered[1].condition, 1);
    EXPECT_EQ(offered[1].caseMode, 1);
    // The field to search is named by its caption.
    EXPECT_EQ(offered[1].fieldLabel, QStringLiteral("Регион"));
    EXPECT_EQ(cube->CubeGrid()->CurrentRow(), 0);   // "Север"
    cube->RunFindAgain();                            // without the dialog
    EXPECT_EQ(offered.size(), 2);
    // Find again starts after the current row, so it moves on to row 1, the next region that
    // matches.
    EXPECT_EQ(cube->CubeGrid()->CurrentRow(), 1);   // "Северо-запад"
    cube->RunFindAgain();
    // No later row matches, so the service shows the not-found message with the field's caption.
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Не найдено: Регион"));
}
