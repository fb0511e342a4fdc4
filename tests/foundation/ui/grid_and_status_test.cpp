/*
 * Tests TQnCoolDBGrid with its CoolGridChoices helpers, and TQnStatusBarProgress. The grid tests
 * add columns and open the grid to get its TMemTable. They then move, copy and delete lines and
 * drive the choice editor through onNextModal. The status bar tests cover button visibility and
 * sizing. They also check that start blocks clicks, shortcuts and closing on the rest of the
 * window until stop, when a close asked for meanwhile is carried out.
 */
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/status_bar_progress.h"
#include "modal_driver.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Walks the table from first to eof collecting one field's strings, then returns to the saved
// record; a saved record number of 0 or less is not restored.
QStringList column(TMemTable* table, int field)
{
    QStringList values;
    const int rec = table->recNo();
    for (table->first(); !table->eof(); table->next())
        values << table->field(field)->asString();
    if (rec > 0)
        table->setRecNo(rec);
    return values;
}

// addLine appends a record, which is then put into edit, given its first two fields and posted.
void addRow(TQnCoolDBGrid& grid, const QString& a, const QString& b)
{
    grid.addLine();
    grid.dataSet()->edit();
    grid.dataSet()->field(0)->setAsString(a);
    grid.dataSet()->field(1)->setAsString(b);
    grid.dataSet()->post();
}

} // namespace

TEST(CoolGridChoices, PiecesAndAppending)
{
    // dropDown stops at the first empty piece, so "a;;b" gives only "a", while editorChoices keeps
    // every piece, the empty one included.
    EXPECT_EQ(CoolGridChoices::dropDown(QStringLiteral("a;;b")), QStringList{"a"});
    EXPECT_EQ(CoolGridChoices::editorChoices(QStringLiteral("a;;b")), (QStringList{"a", "", "b"}));
    // With kind 3 the choice is appended after the separator; an empty field gives ";y" with a
    // leading separator.
    EXPECT_EQ(CoolGridChoices::apply(3, QStringLiteral("x"), QStringLiteral("y"), QLatin1Char(';')), QStringLiteral("x;y"));
    EXPECT_EQ(CoolGridChoices::apply(3, QString(), QStringLiteral("y"), QLatin1Char(';')), QStringLiteral(";y"));
    // Kind 2 replaces the text with the choice, dropping its "=hint" part.
    EXPECT_EQ(CoolGridChoices::apply(2, QStringLiteral("x"), QStringLiteral("y=hint"), QLatin1Char(';')), QStringLiteral("y"));
}

TEST(CoolDBGrid, LinesAndChoiceEditor)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnCoolDBGrid grid;
    // addColumn takes field name, label, width, choice text and kind; the kind 4 column M is
    // created hidden.
    grid.addColumn(QStringLiteral("A"), QStringLiteral("Первый"), 10, QStringLiteral("p;q"), 1);
    grid.addColumn(QStringLiteral("B"), QStringLiteral("Второй"), 10, QStringLiteral("y;z=hint"), 3);
    grid.addColumn(QStringLiteral("M"), QStringLiteral("Memo"), 10, QString(), 4);
    grid.open();
    TMemTable* table = grid.dataSet();
    EXPECT_EQ(table->fieldByName(QStringLiteral("A"))->displayLabel(), QStringLiteral("Первый"));
    EXPECT_FALSE(table->fieldByName(QStringLiteral("M"))->visible());
    addRow(grid, "1", "x");
    addRow(grid, "2", "");
    addRow(grid, "3", "w");
    EXPECT_EQ(column(table, 0), (QStringList{"1", "2", "3"}));

    // Record numbers are 1-based, so 3 is the last of three lines.
    table->setRecNo(3);
    grid.moveLineDown();  // at the last line: nothing
    EXPECT_EQ(column(table, 0), (QStringList{"1", "2", "3"}));
    table->setRecNo(1);
    // Both fields of the current line swap with the next line, and the current record follows the
    // moved line to 2.
    grid.moveLineDown();
    EXPECT_EQ(column(table, 0), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(column(table, 1), (QStringList{"", "x", "w"}));
    EXPECT_EQ(table->recNo(), 2);
    grid.moveLineUp();
    EXPECT_EQ(column(table, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(table->recNo(), 1);
    table->setRecNo(1);
    grid.moveLineUp();  // at the first line: nothing
    EXPECT_EQ(column(table, 0), (QStringList{"1", "2", "3"}));

    // addMaketLine appends a copy of the current record 1 ("1", "x") at the end.
    grid.addMaketLine();
    EXPECT_EQ(column(table, 0), (QStringList{"1", "2", "3", "1"}));
    EXPECT_EQ(column(table, 1), (QStringList{"x", "", "w", "x"}));
    table->setRecNo(2);
    grid.deleteLine();
    EXPECT_EQ(column(table, 0), (QStringList{"1", "3", "1"}));

    // Kind 3 appends the chosen name after the separator, also to an empty field.
    table->setRecNo(1);
    // Column 1 is B, kind 3 with choices "y;z=hint", and holds "x" on this row.
    grid.setCurrentIndex(grid.model()->index(0, 1));
    vesk::test::onNextModal(
        [](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Выберите из списка"));
            auto* tree = d->findChild<QTreeWidget*>();
            // Picking the second item gives "z", which is appended after ';' without its hint, so
            // the field becomes "x;z".
            tree->setCurrentItem(tree->topLevelItem(1));
        },
        mrOk);
    grid.runColumnEditor();
    EXPECT_EQ(table->fieldByName(QStringLiteral("B"))->asString(), QStringLiteral("x;z"));

    // With its own column editor the grid calls it instead.
    int called = 0;
    // The count grows only when the sender passed in is the grid itself.
    grid.setOnColumnEditor([&](QObject* sender) { called += sender == &grid; });
    grid.runColumnEditor();
    EXPECT_EQ(called, 1);

    grid.deleteAll();
    EXPECT_EQ(table->recordCount(), 0);
    // clearColumns followed by open rebuilds the table with only the new column's field.
    grid.clearColumns();
    grid.addColumn(QStringLiteral("C"), QStringLiteral("Новый"), 5, QStringLiteral("r"), 0);
    grid.open();
    EXPECT_EQ(table->fieldCount(), 1);
    EXPECT_EQ(grid.columnPickText(0), QStringLiteral("r"));
}

TEST(StatusBarProgress, ButtonsAndTuning)
{
    QMainWindow window;
    window.resize(600, 300);
    auto* bar = new TQnStatusBarProgress(&window);
    window.setStatusBar(bar);
    // With no pause, stop or run handlers set, tuneStatus leaves all three buttons hidden.
    bar->tuneStatus(&window);
    EXPECT_FALSE(bar->pauseButton()->isVisibleTo(bar));
    EXPECT_FALSE(bar->stopButton()->isVisibleTo(bar));
    EXPECT_FALSE(bar->runButton()->isVisibleTo(bar));
    EXPECT_EQ(bar->stopButton()->toolTip(), QStringLiteral("Остановить"));

    QToolButton* text = bar->addButton(QStringLiteral("Журнал"), QStringLiteral("NO_SUCH_PICTURE"), {});
    EXPECT_EQ(text->text(), QStringLiteral("Журнал"));
    // An unknown picture name leaves a text button whose width is the text's advance plus 5
    // pixels.
    EXPECT_EQ(text->width(), text->fontMetrics().horizontalAdvance(QStringLiteral("Журнал")) + 5);
    EXPECT_EQ(text->toolTip(), QStringLiteral("Журнал"));
    // A known picture gives a 16-pixel button with no text.
    QToolButton* picture = bar->addButton(QStringLiteral("Стоп"), QStringLiteral("PROGRESS_STOP"), {});
    EXPECT_TRUE(picture->text().isEmpty());
    EXPECT_EQ(picture->width(), 16);

    // Setting a stop handler shows the stop button and an empty handler hides it again.
    bar->setOnStop([](QObject*) {});
    EXPECT_FALSE(bar->stopButton()->isHidden());
    bar->setOnStop({});
    EXPECT_TRUE(bar->stopButton()->isHidden());
}

TEST(StatusBarProgress, BlocksInputAndDefersClosing)
{
    QMainWindow window;
    auto* bar = new TQnStatusBarProgress(&window);
    window.setStatusBar(bar);
    auto* other = new QPushButton(QStringLiteral("Другое"), &window);
    window.setCentralWidget(other);
    int otherClicks = 0;
    int stops = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    bar->setOnStop([&](QObject*) { ++stops; });
    int disabled = 0;
    int enabled = 0;
    bar->setOnDisableApplication([&](QObject*) { ++disabled; });
    bar->setOnEnableApplication([&](QObject*) { ++enabled; });
    auto* refresh = new QAction(&window);
    refresh->setShortcut(Qt::Key_F5);
    window.addAction(refresh);
    int refreshes = 0;
    QObject::connect(refresh, &QAction::triggered, [&] { ++refreshes; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // F5 is first shown to work before start, so its silence later can only come from the block.
    QTest::keyClick(other, Qt::Key_F5);
    ASSERT_EQ(refreshes, 1);

    // start calls the disable-application handler once and shows the progress area.
    bar->start();
    EXPECT_EQ(disabled, 1);
    EXPECT_TRUE(bar->progressArea()->isVisible());
    // Position 3 of 10 goes to the progress bar and the caption to its label.
    bar->setProgress(nullptr, 3, 10, QStringLiteral("Перенос"));
    EXPECT_EQ(bar->progressBar()->value(), 3);
    EXPECT_EQ(bar->progressBar()->maximum(), 10);
    EXPECT_EQ(bar->progressCaption()->text(), QStringLiteral("Перенос"));
    QTest::mouseClick(other, Qt::LeftButton);
    QTest::mouseClick(bar->stopButton(), Qt::LeftButton);
    QTest::keyClick(other, Qt::Key_F5);
    EXPECT_EQ(otherClicks, 0);  // input outside the progress area is dropped
    EXPECT_EQ(refreshes, 1);    // and so are shortcuts
    EXPECT_EQ(stops, 1);        // its own buttons work
    // Closing is refused while running, but the request is held, not lost.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());

    bar->stop();
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(bar->progressArea()->isVisible());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1);
    // The deferred close runs from the event loop, so the test waits briefly before checking.
    QTest::qWait(20);
    EXPECT_FALSE(window.isVisible());  // the close asked for meanwhile happens now
}

TEST(Screenshots, StatusBarWhileRunning)
{
    // All three handlers are set so pause, stop and run buttons appear beside the added text
    // button, with progress at 40 of 100 in the screenshot.
    QMainWindow window;
    window.resize(500, 120);
    auto* bar = new TQnStatusBarProgress(&window);
    window.setStatusBar(bar);
    bar->addButton(QStringLiteral("Журнал"), QString(), {});
    bar->setOnPause([](QObject*) {});
    bar->setOnStop([](QObject*) {});
    bar->setOnRun([](QObject*) {});
    window.show();
    bar->tuneStatus(&window);
    bar->start();
    bar->setProgress(nullptr, 40, 100, QStringLiteral("Загрузка"));
    EXPECT_TRUE(vesk::test::saveScreenshot(&window, QStringLiteral("status_bar_progress")));
    bar->stop();
}
