// Texts a user reads in the main window, each shown whole and as what it is:
// a colour rule that never matches, the titles of an empty grid with a
// frozen column, marked rows, the status bar's loading message, the cube's drill-down
// window, the variables editor and the visualizer dialog.
#include "container_command.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "operations_document.h"

#include "data/ui/environment_editor.h"
#include "foundation/bill.h"
#include "foundation/colour_codes.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/ui/meta_source_windows.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "viewer/container_editor.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "visualizers/db_weel_grid.h"
#include "visualizers/grid_color_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace colour_codes;
using vesk::test::onNextModal;
using vesk::test::runCommand;

// The cells of a grid whose text its column shows cut, one line each.
QStringList cutCells(QTableView* grid)
{
    QStringList cut;
    QAbstractItemModel* model = grid->model();
    const QFontMetrics metrics = grid->fontMetrics();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data(Qt::DisplayRole).toString();
            // The cell's text sits 2 pixels from the left and 3 from the right edge.
            if (metrics.horizontalAdvance(text) + 5 > grid->columnWidth(column))
                cut << QStringLiteral("%1 in %2 px of column «%3»")
                           .arg(text)
                           .arg(grid->columnWidth(column))
                           .arg(model->headerData(column, Qt::Horizontal).toString());
        }
    }
    return cut;
}

// Counts the paintings of a widget.
struct PaintCount : QObject
{
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

class TextsInWindow : public vesk::test::MainWindowTest
{
protected:
    void openOperations()
    {
        const QString docPath = tmp.filePath("ops.vesk");
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeOperationsDocument(docPath));
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        QTest::qWait(20);
    }
    TQnExtDBGrid* grid(const char* sourceCaption) const { return vesk::test::gridOfSource(window, sourceCaption); }

    void designerMode()
    {
        window->FindAction(QStringLiteral("actEditMode"))->trigger();
        QApplication::processEvents();
        ASSERT_NE(window->DesignerTree(), nullptr);
    }
    void runOnNode(TQnDesignerNode* node, const char* action)
    {
        ASSERT_NE(node, nullptr);
        window->DesignerTree()->SelectNode(node);
        window->FindAction(QString::fromLatin1(action))->trigger();
        QApplication::processEvents();
    }
};

// A rule stored with code 4, after a rule with "<": the editor's sign says the
// rule never matches, not "<"; the other rule shows its own sign again, and
// the stored code stays when the rule's value is edited.
TEST_F(TextsInWindow, TheColourEditorShowsARuleThatNeverMatchesAsSuch)
{
    ASSERT_NO_FATAL_FAILURE(openOperations());
    TQnExtDBGrid* operations = grid("Операции");
    operations->GridColor().AddRule(QStringLiteral("KIND"), QStringLiteral("Расход"), 2, clWhite, clRed);
    operations->GridColor().AddRule(QStringLiteral("KIND"), QStringLiteral("Приход"), 4, clWhite, clRed);

    QString firstSign, secondSign, firstAgain;
    QStringList signsWhileFirst;
    onNextModal(
        [&](QDialog* dialog) {
            auto* editor = qobject_cast<TfrmGridColor*>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->ruleList()->setCurrentRow(0);
            firstSign = editor->signCombo()->currentText();
            editor->ruleList()->setCurrentRow(1);
            secondSign = editor->signCombo()->currentText();
            editor->valueEdit()->setText(QStringLiteral("Приход!"));
            emit editor->valueEdit()->textEdited(QStringLiteral("Приход!"));
            editor->ruleList()->setCurrentRow(0);
            firstAgain = editor->signCombo()->currentText();
            for (int i = 0; i < editor->signCombo()->count(); ++i)
                signsWhileFirst << editor->signCombo()->itemText(i);
        },
        QDialog::Accepted);
    runCommand(operations, "GRID_COLOR");
    EXPECT_EQ(firstSign, QStringLiteral("<"));
    EXPECT_EQ(secondSign, QStringLiteral("Не действует (код 4)"));
    EXPECT_EQ(firstAgain, QStringLiteral("<"));
    EXPECT_EQ(signsWhileFirst, (QStringList{"=", ">", "<", "<>", "Внутри", "Внутри слева", "Внутри справа"}));
    ASSERT_EQ(operations->GridColor().Count(), 2);
    EXPECT_EQ(operations->GridColor().GetRule(1)->Condition, 4);
    EXPECT_EQ(operations->GridColor().GetRule(1)->Value, QStringLiteral("Приход!"));
}

// A grid with a frozen first column over an account without operations: the
// frozen column's title stands exactly over the grid's first title, the same
// title at the same width, so no two titles are drawn over each other; a
// column the user moves to the front becomes the frozen one.
TEST_F(TextsInWindow, AnEmptyGridWithAFrozenColumnDrawsEachTitleOnce)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("texts_ops"));
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeOperationsDocument(tmp.filePath("ops.vesk")));
        db.setDatabaseName(tmp.filePath("ops.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("INSERT INTO ACCOUNTS VALUES (4, 'Резерв')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("texts_ops"));
    createForm(Hooks::Program);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("ops.vesk")));
    QTest::qWait(20);
    TQnExtDBGrid* operations = grid("Операции");
    operations->GridColor().FixedCols = 1;
    runCommand(operations, "GRID_REFRESH");
    TQnDBWeelGrid* cells = operations->DBGrid();
    ASSERT_NE(cells->frozenView(), nullptr);

    // The titles the frozen view shows, with their widths, and the grid's
    // first title with its width.
    auto frozenTitles = [cells] {
        QHeaderView* header = cells->frozenView()->horizontalHeader();
        QStringList shown;
        for (int visual = 0; visual < header->count(); ++visual)
            if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
                shown << cells->model()->headerData(logical, Qt::Horizontal).toString() + QStringLiteral(" ") +
                             QString::number(header->sectionSize(logical));
        return shown.join(QStringLiteral(", "));
    };
    auto firstTitle = [cells] {
        const int logical = cells->horizontalHeader()->logicalIndex(0);
        return cells->model()->headerData(logical, Qt::Horizontal).toString() + QStringLiteral(" ") +
               QString::number(cells->columnWidth(logical));
    };
    auto titleLeft = [cells](QHeaderView* header) {
        return header->viewport()->mapTo(cells, QPoint(header->sectionViewportPosition(0), 0)).x();
    };
    for (int account : {1, 4, 2}) {
        ASSERT_TRUE(grid("Счета")->dataSet()->locate("ID", account));
        QTest::qWait(20);
        EXPECT_EQ(cells->model()->rowCount() == 0, account == 4) << account;
        EXPECT_EQ(titleLeft(cells->frozenView()->horizontalHeader()), titleLeft(cells->horizontalHeader()))
            << "account " << account << ", " << cells->model()->rowCount() << " rows";
        EXPECT_EQ(frozenTitles(), firstTitle()) << "account " << account;
    }

    // The user moves «Вид» to the front: the frozen column follows.
    cells->horizontalHeader()->moveSection(cells->horizontalHeader()->visualIndex(2), 0);
    QTest::qWait(20);
    EXPECT_TRUE(firstTitle().startsWith(QStringLiteral("Вид "))) << qPrintable(firstTitle());
    EXPECT_EQ(frozenTitles(), firstTitle());
}

// The operations with a frozen «Номер» column and every Расход red: a
// marked row shows the marking colours across the row, the frozen column
// included, after «Выделить» and after «Выбрать все».
TEST_F(TextsInWindow, AMarkedRowShowsTheMarkingColoursInItsFrozenColumnToo)
{
    ASSERT_NO_FATAL_FAILURE(openOperations());
    TQnExtDBGrid* operations = grid("Операции");
    operations->GridColor().AddRule(QStringLiteral("KIND"), QStringLiteral("Расход"), 0, clWhite, clRed)->WholeRow = true;
    operations->GridColor().FixedCols = 1;
    runCommand(operations, "GRID_REFRESH");
    TQnDBWeelGrid* cells = operations->DBGrid();
    QTableView* frozen = cells->frozenView();
    ASSERT_NE(frozen, nullptr);
    TDataSet* ds = operations->dataSet();
    ASSERT_TRUE(ds->locate("ID", 2));   // Касса's Расход, the second row
    const int row = 1;
    ASSERT_EQ(ds->fieldByName(QStringLiteral("KIND"))->asString(), QStringLiteral("Расход"));
    ASSERT_TRUE(ds->locate("ID", 1));   // the current cell, never coloured by rules, elsewhere

    // The frozen column paints again after each command (the cells beside
    // it are a view of their own and paint by themselves), and then shows
    // red text or the silver of marks.
    PaintCount painted(frozen->viewport());
    auto look = [&](int* red, int* silver) {
        QTest::qWait(20);
        const QRect cell = frozen->visualRect(frozen->model()->index(row, 0));
        const QImage image = frozen->viewport()->grab(cell).toImage();
        *red = *silver = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                *red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
                *silver += c == QColor(0xC0, 0xC0, 0xC0);
            }
    };
    int red = 0, silver = 0;
    look(&red, &silver);
    ASSERT_GT(red, 0) << "the rule paints no red text in the frozen column";
    EXPECT_EQ(silver, 0);

    auto runCaption = [operations](const char* caption) {
        for (int i = 0; i < operations->bill().count(); ++i)
            if (const TQnBillItem* item = operations->bill().getItem(i); item->caption == QString::fromUtf8(caption)) {
                item->action->trigger();
                return;
            }
        ADD_FAILURE() << "no command " << caption;
    };
    ASSERT_TRUE(ds->locate("ID", 2));
    runCaption("Выделить");
    ASSERT_TRUE(ds->locate("ID", 1));   // the current cell elsewhere
    look(&red, &silver);
    EXPECT_EQ(red, 0) << "a marked row keeps the rule's red text in the frozen column";
    EXPECT_GT(silver, 0);

    for (const char* caption : {"Снять отметки", "Выбрать все"}) {
        QTest::qWait(20);
        painted.count = 0;
        runCaption(caption);
        QTest::qWait(20);
        EXPECT_GT(painted.count, 0) << caption << ": the frozen column keeps its old colours";
        look(&red, &silver);
        EXPECT_EQ(red > 0, std::string(caption) == "Снять отметки") << caption;
        EXPECT_EQ(silver > 0, std::string(caption) == "Выбрать все") << caption;
    }
}

// A table's loading message in the main window's status bar shows whole, as
// long as the bar keeps room; a longer one is cut with the whole text as its hint.
TEST_F(TextsInWindow, TheStatusBarShowsTheWholeLoadingMessage)
{
    ASSERT_NO_FATAL_FAILURE(openOperations());
    TQnStatusBarProgress* bar = form->progressBar();
    const QString message = QStringLiteral("Загрузка таблицы TOTALS_BY_CITY");
    bar->start();
    bar->setProgress(nullptr, 1, 10, message);
    QLabel* caption = bar->progressCaption();
    EXPECT_EQ(caption->text(), message);
    EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(message));
    EXPECT_TRUE(bar->progressBar()->isVisible());
    EXPECT_GT(bar->progressBar()->width(), 40);

    const QString endless = message + QString(200, QLatin1Char('X'));
    bar->setProgress(nullptr, 2, 10, endless);
    EXPECT_TRUE(caption->text().endsWith(QChar(0x2026))) << qPrintable(caption->text());
    EXPECT_EQ(caption->toolTip(), endless);
    EXPECT_LE(caption->geometry().right(), bar->progressArea()->width());
    bar->stop();
}

// «Содержимое» of a cube cell opens the source's data window over the cell's
// records, every city and amount whole.
TEST_F(TextsInWindow, TheCubesDrillDownWindowShowsWholeTexts)
{
    ASSERT_NO_FATAL_FAILURE(openDemo(Hooks::Program));
    TQnExtDBCube* cube = nullptr;
    for (int i = 0; i < window->ContainerList().Count() && !cube; ++i)
        cube = qobject_cast<TQnExtDBCube*>(window->ContainerList().Items(i));
    ASSERT_NE(cube, nullptr);
    window->PageControl()->setCurrentIndex(1);
    QTest::qWait(20);
    QString kind;
    QStringList cut;
    int rows = 0;
    onNextModal(
        [&](QDialog* dialog) {
            kind = QString::fromLatin1(dialog->metaObject()->className());
            auto* grid = dialog->findChild<QTableView*>();
            ASSERT_NE(grid, nullptr);
            rows = grid->model()->rowCount();
            cut = cutCells(grid);
        },
        QDialog::Accepted);
    runCommand(cube, "CUBE_DRILLDOWN");
    EXPECT_EQ(kind, QStringLiteral("TQnMetaSourceWindow"));
    EXPECT_GT(rows, 5);
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join('\n'));
}

// The variables editor of the hotel: every variable's name, action, value and
// default shows whole.
TEST_F(TextsInWindow, TheVariablesEditorShowsWholeValues)
{
    ASSERT_NO_FATAL_FAILURE(openHandwritten("hotel"));
    ASSERT_NO_FATAL_FAILURE(designerMode());
    QStringList cut;
    int rows = 0;
    onNextModal(
        [&](QDialog* dialog) {
            ASSERT_NE(qobject_cast<TfrmQnEnvironmentEdit*>(dialog), nullptr);
            for (TQnCoolDBGrid* grid : dialog->findChildren<TQnCoolDBGrid*>()) {
                rows += grid->model()->rowCount();
                cut << cutCells(grid);
            }
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->Root(TQnDesignerTree::rtVariables), "actEditNode");
    EXPECT_GT(rows, 2);
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join('\n'));
}

// The visualizer dialog of the designer: each kind's button has the height
// its text needs and stands clear of the next, «Отчёт» with its dots.
TEST_F(TextsInWindow, TheVisualizerDialogShowsEachKindWhole)
{
    ASSERT_NO_FATAL_FAILURE(openOperations());
    ASSERT_NO_FATAL_FAILURE(designerMode());
    QStringList kinds, squeezed;
    onNextModal(
        [&](QDialog* dialog) {
            ASSERT_NE(qobject_cast<TfrmContainerEditor*>(dialog), nullptr);
            const QList<QRadioButton*> buttons = dialog->findChildren<QRadioButton*>();
            for (int i = 0; i < buttons.size(); ++i) {
                QRadioButton* b = buttons[i];
                kinds << b->text();
                if (b->height() < b->sizeHint().height())
                    squeezed << QStringLiteral("%1: %2 of %3 px").arg(b->text()).arg(b->height()).arg(b->sizeHint().height());
                if (i > 0 && buttons[i - 1]->geometry().intersects(b->geometry()))
                    squeezed << QStringLiteral("%1 over %2").arg(b->text(), buttons[i - 1]->text());
            }
        },
        QDialog::Rejected);
    runOnNode(window->DesignerTree()->FindNode(window->DesignerTree()->Root(TQnDesignerTree::rtPages),
                                               window->PageControl()->currentWidget()),
              "actAddInnerNode");
    EXPECT_EQ(kinds, (QStringList{"Таблица", "График", "Куб", "Отчёт"}));
    EXPECT_TRUE(squeezed.isEmpty()) << qPrintable(squeezed.join('\n'));
}

} // namespace
