// The cube visualizer over a meta source: switches, commands, settings,
// dialogs' decisions, the dimension bars and the chart, with screenshots.
#include "foundation/ini_file.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube_chart.h"
#include "visualizers/cube_dialogs.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_filter_popup.h"
#include "visualizers/cube_pivot_model.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube.h"
#include "visualizers/db_cube_chart.h"
#include "support/pie_labels.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// Joins the field description lines into one string with QChar(15) between them; the fixture
// passes the result to SetFieldsText, so each entry becomes one field line and the last column
// holds its switches.
QString fieldsText(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* l : lines)
        list << QString::fromUtf8(l);
    return list.join(QChar(15));
}

// Region and Product carry CUBE_DIM, Seller carries no switch and so stays out of the cube, Amount
// carries two aggregation switches, Qty one, and Day splits into year and month.
const QString kFields = fieldsText({" Region | Регион | 10 | 1 | CUBE_DIM |", " Product | Товар | 10 | 1 | CUBE_DIM |",
                                    " Seller | Продавец | 10 | 1 | |", " Amount | Сумма | 10 | 1 | CUBE_SUM; CUBE_MAX |",
                                    " Qty | Количество | 10 | 1 | CUBE_COUNT |", " Day | День | 10 | 1 | CUBE_YEAR; CUBE_MONTH |"});

// Sales by region and product on a window, as the document shows a cube.
struct CubeFixture
{
    // Builds a six-row sales table, binds it to a meta source with the given field lines and shows
    // a cube on a 720 by 420 window; tests pass their own field lines to check cubes without
    // dimensions or facts.
    explicit CubeFixture(const QString& fields = kFields)
    {
        table.fieldDefs().add("Region", ftString, 10);
        table.fieldDefs().add("Product", ftString, 10);
        table.fieldDefs().add("Seller", ftString, 10);
        table.fieldDefs().add("Amount", ftFloat);
        table.fieldDefs().add("Qty", ftFloat);
        table.fieldDefs().add("Day", ftDate);
        table.createDataSet();
        // Every row gets Qty 1.0 and a date on the 10th of its month; Юг/Сыр has two records (5
        // and 7), and Север/Молоко has the one negative amount, -4.
        const struct { const char* r; const char* p; const char* s; double a; int month; } rows[] = {
            {"Север", "Хлеб", "Иванов", 10, 1}, {"Север", "Молоко", "Петров", -4, 2}, {"Юг", "Хлеб", "Иванов", 6, 2},
            {"Юг", "Сыр", "Петров", 5, 3},      {"Юг", "Сыр", "Иванов", 7, 3},        {"Запад", "Хлеб", "Сидоров", 2, 4}};
        for (const auto& r : rows)
            table.appendRecord({QString::fromUtf8(r.r), QString::fromUtf8(r.p), QString::fromUtf8(r.s), r.a, 1.0,
                                EncodeDate(2024, r.month, 10)});
        // The fixture calls SetMetaSource, Build, formButtons and prepare in this order, so every
        // test starts from a built, active cube.
        table.first();
        source.SetCaption(QStringLiteral("Продажи"));
        source.setDataSet(&table);
        source.SetFieldsText(fields);
        window.resize(720, 420);
        // The cube is parented to window, so Qt deletes it together with the fixture's window.
        cube = new TQnDBCube(&window);
        cube->resize(720, 420);
        cube->SetMetaSource(&source);
        cube->Build();
        cube->formButtons();
        cube->prepare();
        window.show();
    }
    TCubeEngine& engine() { return *cube->CubeEngine(); }
    // Compares captions with '&' removed, so "&Фильтр" and "Фильтр" match; returns nullptr when no
    // action has that caption.
    QAction* command(const QString& caption)
    {
        for (QAction* a : cube->actionList())
            if (a->text().remove(QLatin1Char('&')) == caption)
                return a;
        return nullptr;
    }
    // Comma-joined field names of the row dimensions in engine order, for example
    // "Region,Product"; empty when there are none.
    QString rows()
    {
        QStringList out;
        for (int i = 0; i < engine().rows().count(); ++i)
            out << engine().rows().item(i)->fieldName();
        return out.join(QLatin1Char(','));
    }
    // Same as rows() for the column dimensions.
    QString cols()
    {
        QStringList out;
        for (int i = 0; i < engine().cols().count(); ++i)
            out << engine().cols().item(i)->fieldName();
        return out.join(QLatin1Char(','));
    }

    // Records messages and dialogs and hands out scripted answers such as answerText and answer
    // for the commands under test.
    ScriptedUiService ui;
    // Declared after ui, so ui is constructed before the scope installs it and outlives it on
    // destruction.
    UiServiceScope scope{ui};
    TMemTable table;
    TQnMetaSource source;
    QWidget window;
    TQnDBCube* cube;
};

} // namespace

// Seller has no switch and is absent, so five source fields remain.
TEST(DBCube, SwitchesMakeDimensionsFactsAndDates)
{
    CubeFixture f;
    const TCubeSourceFields& fields = f.cube->CubeSource()->fields();
    QStringList kinds;
    for (int i = 0; i < fields.count(); ++i)
        kinds << fields.item(i)->fieldName() + QLatin1Char(':') + QString::number(fields.item(i)->fieldType);
    EXPECT_EQ(kinds, (QStringList{"Region:0", "Product:0", "Amount:2", "Qty:2", "Day:1"}));
    EXPECT_EQ(fields.item(4)->dateSplit, TDateSplit(diYear | diMonth));
    // Only the first dimension opens as a row; Product starts among the unused dimensions, which
    // later tests move with CubeMoveDimension.
    EXPECT_EQ(f.rows(), QStringLiteral("Region"));   // only the first dimension opens as a row
    ASSERT_EQ(f.engine().cases().count(), 2);
    // Amount lists CUBE_SUM then CUBE_MAX and ends up as atMax.
    EXPECT_EQ(f.engine().cases().item(0)->aggregationType, atMax);   // the last switch wins
    EXPECT_EQ(f.engine().cases().item(1)->aggregationType, atCount);
    EXPECT_TRUE(f.cube->Active());
    EXPECT_TRUE(f.engine().active());
    EXPECT_TRUE(f.ui.messages().isEmpty());
}

TEST(DBCube, WithoutDimensionsCommandsDoNothing)
{
    // Neither line has CUBE_DIM, so the cube has a fact but no dimension and IsCubeReady is false.
    CubeFixture f(fieldsText({" Region | Регион | 10 | 1 | |", " Amount | Сумма | 10 | 1 | CUBE_SUM |"}));
    EXPECT_FALSE(f.cube->IsCubeReady());
    bool chartShown = false, detailShown = false;
    f.cube->setChartWindow([&](QWidget*) { chartShown = true; });
    f.cube->setDetailWindow([&](TDataSet*) { detailShown = true; });
    // None of these commands reaches the chart or detail callbacks, and RunPercent leaves the grid
    // showing plain values.
    f.cube->RunFilter();
    f.cube->RunPercent();
    f.cube->RunDrillDown();
    f.cube->RunChart();
    EXPECT_FALSE(chartShown || detailShown);
    EXPECT_EQ(f.cube->CubeGrid()->caseShowAs(), csmValues);

    QWidget parent;
    // A cube without a meta source: prepare reports the missing source through the scripted UI
    // instead of building.
    auto* bare = new TQnDBCube(&parent);
    bare->prepare();
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Не указан источник."));
}

TEST(DBCube, PivotViewPercentAndDrillDown)
{
    CubeFixture f;
    TCubeGrid* grid = f.cube->CubeGrid();
    grid->dataView()->setFocus();
    // Transposing moves Region from rows to columns and marks the cube modified; the second call
    // puts it back before Product is placed.
    f.cube->RunTranspose();
    EXPECT_EQ(f.cols(), QStringLiteral("Region"));
    EXPECT_TRUE(f.cube->modified());
    f.cube->RunTranspose();
    // Moves unused dimension 0, Product, to column position 0.
    EXPECT_TRUE(CubeMoveDimension(f.engine(), cdtUnused, 0, cdtCols, 0));   // Product
    EXPECT_EQ(f.cols(), QStringLiteral("Product"));
    TCubePivotModel* model = grid->pivotModel();
    // Columns (two facts each): Молоко, Сыр, Хлеб, Итого; rows Запад, Север, Юг, Итого.
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 8);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("-4,00"));
    EXPECT_EQ(grid->colHeaderView()->model()->rowCount(), 2);   // products and fact captions
    QCoreApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&f.window, QStringLiteral("cube_pivot_view")));

    // Each RunPercent steps through percent by row, percent by column and back to values.
    const TCubeGridCasesShowMethod cycle[] = {csmPercentByRow, csmPercentByCol, csmValues};
    for (TCubeGridCasesShowMethod expected : cycle) {
        f.cube->RunPercent();
        EXPECT_EQ(grid->caseShowAs(), expected);
    }

    // A row past the end is clamped to the last row, index 3, the total.
    grid->SetCurrentRow(99);
    EXPECT_EQ(grid->CurrentRow(), 3);
    // Юг / Сыр: two records.
    grid->dataView()->setCurrentIndex(model->index(2, 2));
    int records = -1;
    QStringList labels;
    // The detail set holds only the records behind the current cell, with source captions as
    // labels; Seller is left out because it is not a cube field.
    f.cube->setDetailWindow([&](TDataSet* detail) {
        records = detail->recordCount();
        for (TField* field : detail->fields())
            labels << field->displayLabel();
        EXPECT_EQ(detail->objectName(), QStringLiteral("Cell_Detail"));
        ASSERT_TRUE(detail->findField(QStringLiteral("Product")));
        EXPECT_EQ(detail->findField(QStringLiteral("Product"))->asString(), QStringLiteral("Сыр"));
        EXPECT_FALSE(detail->findField(QStringLiteral("Seller")));   // not a dimension of the cube
    });
    QList<int> progress;
    // Two detail records give the progress steps 50 and 100.
    grid->OnPercentCellDetail = [&](int percent, const QString& text) {
        progress << percent;
        EXPECT_EQ(text, QStringLiteral("Детализация ячейки"));
    };
    f.cube->RunDrillDown();
    EXPECT_EQ(records, 2);
    EXPECT_EQ(progress, (QList<int>{50, 100}));
    EXPECT_TRUE(labels.contains(QStringLiteral("Регион")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Сумма")));
    // After the detail window callback returns, DetailDataSet is empty again.
    EXPECT_EQ(grid->DetailDataSet()->recordCount(), 0);   // emptied after the window
}

TEST(DBCube, SettingsRestoreArrangementInSourceOrder)
{
    CubeFixture f;
    // Rows become Product,Region and the second fact is hidden before the settings are written.
    CubeMoveDimension(f.engine(), cdtUnused, 0, cdtRows, 0);   // Product before Region
    f.engine().cases().item(1)->visible = false;
    f.cube->ExportDir = QStringLiteral("/tmp/exports/");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cube.ini"));
    {
        TQnIniFile ini(path);
        f.cube->WriteSettings(&ini, QStringLiteral("CUBE"));
        ini.UpdateFile();
    }
    // A fresh fixture starts with only Region as a row; ReadSettings followed by close and build
    // brings back both rows, but as Region,Product in source order rather than the saved
    // Product,Region.
    CubeFixture g;
    TQnIniFile ini(path);
    g.cube->ReadSettings(&ini, QStringLiteral("CUBE"));
    g.engine().close();
    g.engine().build();
    EXPECT_EQ(g.rows(), QStringLiteral("Region,Product"));
    EXPECT_FALSE(g.engine().cases().item(1)->visible);
    EXPECT_TRUE(g.engine().cases().item(0)->visible);
    EXPECT_EQ(g.cube->ExportDir, QStringLiteral("/tmp/exports/"));
}

TEST(DBCube, ArrangementsFindAndExport)
{
    CubeFixture f;
    f.cube->buildButtons();
    // The prompt adds one arrangement named "По товарам" and picks index 0, so RunPreferTune
    // stores the current rows under that name.
    f.cube->setPreferPrompt([](QStringList& lines, int& index) {
        lines << QStringLiteral("По товарам=");
        index = 0;
        return true;
    });
    CubeMoveDimension(f.engine(), cdtUnused, 0, cdtRows, 1);   // rows Region, Product
    f.cube->RunPreferTune();
    ASSERT_EQ(f.cube->PreferList().items.size(), 1u);
    EXPECT_EQ(f.cube->PreferList().items[0]->Rows, (QStringList{"Region", "Product"}));
    // Product goes back to unused so that ChoosePrefer visibly restores the stored rows.
    CubeMoveDimension(f.engine(), cdtRows, 1, cdtUnused, 0);
    f.cube->ChoosePrefer(QStringLiteral("По товарам"));
    EXPECT_EQ(f.rows(), QStringLiteral("Region,Product"));

    // The prompt receives the dimension captions and asks for "сыр" in Товар with caseMode 1;
    // RunFind then moves the current row to the Сыр header.
    f.cube->setSearchPrompt([](const QStringList& fields, TSearchRequest& r) {
        EXPECT_EQ(fields, (QStringList{"Регион", "Товар"}));
        r.fieldLabel = QStringLiteral("Товар");
        r.text = QStringLiteral("сыр");
        r.caseMode = 1;
        return true;
    });
    f.cube->RunFind();
    TCubeHeaderCellInfo cell;
    f.engine().gridHeaders().rowHeaderCell(1, f.cube->CubeGrid()->CurrentRow(), cell);
    EXPECT_EQ(cell.text, QStringLiteral("Сыр"));
    // Under Region,Product, Сыр appears only under Юг, so searching again finds nothing and
    // reports the field caption.
    f.cube->RunFindAgain();
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Не найдено: Товар"));

    QTemporaryDir dir;
    // The scripted answers give the save path first and then mrCancel for the "Открыть файл?"
    // question, so the exported file is not opened.
    f.ui.answerText(dir.filePath(QStringLiteral("cube.xls")));
    f.ui.answer(mrCancel);
    f.cube->Title = QStringLiteral("Продажи <2024>");
    f.cube->RunExportExcel();
    // The second-to-last shown dialog is the save dialog with the Excel filter; ExportDir is then
    // set to the chosen folder with a trailing slash.
    EXPECT_EQ(f.ui.shown()[f.ui.shown().size() - 2].filter, QStringLiteral("Книга Excel (*.xls)|*.xls|Все файлы (*)|*"));
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Открыть файл?"));
    EXPECT_EQ(f.cube->ExportDir, dir.path() + QLatin1Char('/'));
    QFile page(dir.filePath(QStringLiteral("cube.xls")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The title is written HTML-escaped, so "<2024>" becomes "&lt;2024&gt;" inside the page title.
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<title>Продажи &lt;2024&gt;</title>")));
}

TEST(CubeDialogs, ConditionTable)
{
    // Each case lists which of "ABC", "abd", "cab" match; empty text with ccEndsWith matches all
    // three, and ccNothing matches none.
    const struct { TCubeConditionKind kind; bool caseSensitive; const char* text; const char* matches; } cases[] = {
        {ccStartsWith, false, "ab", "ABC abd"},
        {ccStartsWith, true, "ab", "abd"},
        {ccNotStartsWith, false, "ab", "cab"},
        {ccContains, false, "B", "ABC abd cab"},
        {ccNotContains, true, "b", "ABC"},
        {ccEqual, false, "abc", "ABC"},
        {ccNotEqual, true, "abd", "ABC cab"},
        {ccEndsWith, false, "", "ABC abd cab"},
        {ccNotEndsWith, false, "d", "ABC cab"},
        {ccNothing, false, "ab", ""},
    };
    const QStringList values = {"ABC", "abd", "cab"};
    for (const auto& c : cases) {
        QStringList matched;
        for (const QString& v : values)
            if (CubeConditionMatches(v, QString::fromUtf8(c.text), c.kind, c.caseSensitive))
                matched << v;
        EXPECT_EQ(matched.join(QLatin1Char(' ')), QString::fromUtf8(c.matches)) << c.kind << " " << c.text;
    }
    // Trace with checks {true,false,true}: case-sensitive "ab" start matches only "abd", so
    // cmSelect gives {false,true,false} and cmAdd gives {true,true,true}; "c" start matches only
    // "cab", so cmRemove clears its mark, giving {true,false,false}.
    const std::vector<bool> checks = {true, false, true};
    EXPECT_EQ(CubeApplyCondition(values, checks, "ab", ccStartsWith, cmSelect, true), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(CubeApplyCondition(values, checks, "ab", ccStartsWith, cmAdd, true), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(CubeApplyCondition(values, checks, "c", ccStartsWith, cmRemove, true), (std::vector<bool>{true, false, false}));
    // Puts the used text first without keeping a duplicate: {"a","b"} with "b" becomes {"b","a"}.
    EXPECT_EQ(CubeConditionHistory({"a", "b"}, "b"), (QStringList{"b", "a"}));
}

TEST(CubeDialogs, SelectorValidatesBeforeApplying)
{
    CubeFixture f;
    // Dimension values come sorted, so checked[0] of Регион is Запад.
    TCubeSelectorState s = CubeSelectorRead(f.engine());
    ASSERT_GE(s.dims.size(), 2u);
    EXPECT_EQ(s.dims[0].caption, QStringLiteral("Регион"));
    s.dims[0].checked[0] = false;   // Запад
    s.maxText = QStringLiteral("много");
    QString error;
    // A bad maximum rejects the whole apply: no filter is added even though Запад was unchecked.
    EXPECT_FALSE(CubeSelectorApply(f.engine(), s, &error));
    EXPECT_EQ(error, QStringLiteral("'много' не является корректным числом с плавающей точкой"));
    EXPECT_EQ(f.engine().filters().count(), 0);
    EXPECT_FALSE(f.engine().filtered());

    // A decimal comma is accepted, so "1,5" sets the fact filter maximum to 1.5 and the region
    // filter keeps Север and Юг.
    s.maxText = QStringLiteral("1,5");
    ASSERT_TRUE(CubeSelectorApply(f.engine(), s, &error));
    ASSERT_EQ(f.engine().filters().count(), 1);
    EXPECT_EQ(f.engine().filters().item(0)->acceptValues(), (QStringList{"Север", "Юг"}));
    EXPECT_TRUE(f.engine().filtered());
    EXPECT_EQ(f.engine().caseFilter().max, 1.5);

    // The form stays open on a bad bound and says why.
    f.window.hide();
    TfrmCubeSelector form(f.engine(), &f.window);
    form.maxEdit()->setText(QStringLiteral("x"));
    // Accepting with a bad bound leaves the dialog visible and shows the parse error; the
    // handler's Rejected result ends the modal run.
    vesk::test::onNextModal([&](QDialog* d) {
        EXPECT_TRUE(vesk::test::saveScreenshot(d, QStringLiteral("cube_selector")));
        d->accept();
        EXPECT_TRUE(d->isVisible());
    }, QDialog::Rejected);
    form.exec();
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("'x' не является корректным числом с плавающей точкой"));
}

TEST(CubeDialogs, FactsKeepOneVisible)
{
    CubeFixture f;
    std::vector<TCubeFactItem> items = CubeFactsRead(f.engine());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].caption, QStringLiteral("Сумма"));
    // With every fact hidden, applying keeps the first fact visible while the second stays hidden
    // and takes atAvg.
    for (auto& i : items)
        i.visible = false;
    items[1].aggregation = atAvg;
    EXPECT_TRUE(CubeFactsApply(f.engine(), items));
    EXPECT_TRUE(f.engine().cases().item(0)->visible);
    EXPECT_FALSE(f.engine().cases().item(1)->visible);
    EXPECT_EQ(f.engine().cases().item(1)->aggregationType, atAvg);
    // Applying exactly what was just read returns false.
    EXPECT_FALSE(CubeFactsApply(f.engine(), CubeFactsRead(f.engine())));

    // A cube whose only field is a dimension has no fact, so the fact dialog refuses to run and
    // shows its message.
    CubeFixture none(fieldsText({" Region | Регион | 10 | 1 | CUBE_DIM |"}));
    TCubeAggDialog dialog;
    dialog.cubeEngine = none.cube->CubeEngine();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(none.ui.lastMessage(), QStringLiteral("Нет не одного факта для отображения"));
}

TEST(CubeDimensionBar, FilterPopupAndHint)
{
    CubeFixture f;
    TCubeDimensionBar* bar = f.cube->CubeGrid()->rowBar();
    ASSERT_EQ(bar->sectionCount(), 1);
    // The hint shows the caption with checked and total value counts.
    EXPECT_EQ(bar->hintFor(0), QStringLiteral("Регион (3 из 3)"));
    int changed = 0;
    f.cube->setOnArrangementChanged([&] { ++changed; });
    bar->openPopup(0);
    TCubeFilterPopup* popup = bar->popup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->list()->count(), 3);
    EXPECT_TRUE(vesk::test::saveScreenshot(popup, QStringLiteral("cube_filter_popup")));
    // Unchecking Запад and applying leaves 2 of 3 regions, so the pivot shows Север, Юг and the
    // total.
    popup->list()->item(0)->setCheckState(Qt::Unchecked);
    popup->finish(true);
    EXPECT_TRUE(bar->isFiltered(0));
    EXPECT_EQ(bar->hintFor(0), QStringLiteral("Регион (2 из 3)"));
    EXPECT_EQ(f.cube->CubeGrid()->pivotModel()->rowCount(), 3);   // two regions and the total
    EXPECT_EQ(changed, 1);

    // Checking all removes the filter and counts as a second change; a cancelled popup changes
    // neither the filter nor the counter.
    bar->openPopup(0);
    bar->popup()->checkAll();
    bar->popup()->finish(true);
    EXPECT_FALSE(bar->isFiltered(0));
    bar->openPopup(0);
    bar->popup()->uncheckAll();
    bar->popup()->finish(false);   // cancelled: nothing changes
    EXPECT_FALSE(bar->isFiltered(0));
    EXPECT_EQ(changed, 2);

    // A drop on the middle of a section swaps; on its left third inserts before it.
    TCubeDimensionBar* unused = f.cube->CubeGrid()->unusedBar();
    // A drop on the centre swaps Product in for Region, which goes to unused index 0; a drop at x
    // = 1 inserts that Region before Product.
    const QRect target = bar->sectionRect(0);
    ASSERT_TRUE(bar->dropFrom(unused, 0, QPoint(target.center().x(), 5)));
    EXPECT_EQ(f.rows(), QStringLiteral("Product"));
    ASSERT_TRUE(bar->dropFrom(unused, 0, QPoint(1, 5)));
    EXPECT_EQ(f.rows(), QStringLiteral("Region,Product"));
}

TEST(CubeDialogs, FilterPopupAndSelectorShowEveryCommandAndColumn)
{
    CubeFixture f;
    // The popup at its narrowest: the three marking commands and both
    // buttons show whole ("Применить " was cut, the marks hidden behind "››").
    TCubeDimensionBar* bar = f.cube->CubeGrid()->rowBar();
    bar->openPopup(0);
    TCubeFilterPopup* popup = bar->popup();
    ASSERT_TRUE(popup);
    // At minimum size the apply and cancel buttons and the three mark buttons must be visible, lie
    // inside the popup and be at least as wide as their text.
    popup->resize(popup->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_GE(popup->minimumWidth(), 150);
    const QRect inside = popup->rect();
    QList<QAbstractButton*> buttons{popup->applyButton(), popup->cancelButton()};
    for (QToolButton* mark : popup->markButtons())
        buttons << mark;
    ASSERT_EQ(buttons.size(), 5);
    for (QAbstractButton* button : buttons) {
        EXPECT_TRUE(button->isVisible()) << qPrintable(button->toolTip());
        EXPECT_TRUE(inside.contains(QRect(button->mapTo(popup, QPoint(0, 0)), button->size()))) << qPrintable(button->text());
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << qPrintable(button->text());
    }
    EXPECT_TRUE(vesk::test::saveScreenshot(popup, QStringLiteral("cube_filter_popup_narrowest")));
    popup->finish(false);

    // The selector's counts stay in view beside the captions.
    TfrmCubeSelector selector(f.engine());
    selector.show();
    QCoreApplication::processEvents();
    QTreeWidget* items = selector.itemList();
    // Column 2 of the selector's list must end within the viewport and be wide enough for "Всего".
    const int right = items->header()->sectionViewportPosition(2) + items->header()->sectionSize(2);
    EXPECT_LE(right, items->viewport()->width());
    EXPECT_GE(items->header()->sectionSize(2), items->header()->fontMetrics().horizontalAdvance(QStringLiteral("Всего")));
    EXPECT_TRUE(vesk::test::saveScreenshot(&selector, QStringLiteral("cube_selector")));
}

TEST(CubeChart, ContainerCommandsAndTrend)
{
    CubeFixture f;
    // With Product as columns the chart plans three series, one per product, drawn as one bar
    // series.
    CubeMoveDimension(f.engine(), cdtUnused, 0, cdtCols, 0);   // Product as columns
    TQnDBCubeChart* shown = nullptr;
    // ASSERT_TRUE inside the callback leaves only the callback; shown is set before it, so the
    // outer EXPECT still fails when no chart is found.
    f.cube->setChartWindow([&](QWidget* window) {
        window->show();
        shown = window->findChild<TQnDBCubeChart*>();
        ASSERT_TRUE(shown);
        TCubeChart* chart = shown->chart();
        EXPECT_EQ(chart->chart()->series().size(), 1);   // bars: one bar series
        EXPECT_EQ(chart->plan().series.size(), 3u);
        EXPECT_EQ(chart->leftAxisTitle(), QStringLiteral("Сумма"));
        chart->setTrendOrder(1);
        chart->setTrendLevel(1);
        chart->setShowTrend(true);
        ASSERT_TRUE(chart->trendSeries());
        EXPECT_EQ(chart->trendSeries()->name(), QStringLiteral("Тренд"));
        // A trend order of 11 removes the trend series; the order goes back to 1 before the pie
        // checks.
        chart->setTrendOrder(11);   // no such filter: the trend goes
        EXPECT_FALSE(chart->trendSeries());
        chart->setTrendOrder(1);
        shown->ChooseLegend(QStringLiteral("Внизу"));
        EXPECT_TRUE(chart->chart()->legend()->isVisible());
        window->resize(800, 500);
        QCoreApplication::processEvents();
        EXPECT_TRUE(vesk::test::saveScreenshot(window, QStringLiteral("cube_chart")));
        // The pie plan has a single series and no trend; cutPieLabels lists pie labels shown cut,
        // and an empty list means every value mark fits.
        shown->ChooseType(QStringLiteral("Пирог"));
        EXPECT_EQ(chart->chartType(), ctPie);
        ASSERT_EQ(chart->plan().series.size(), 1u);
        // The pie leaves its value marks room to show whole.
        shown->ChooseMarks(QStringLiteral("Значение"));
        QCoreApplication::processEvents();
        EXPECT_EQ(vesk::test::cutPieLabels(chart->chart()), QStringList());
        EXPECT_FALSE(chart->trendSeries());
        // There are two facts, so index 7 is clamped to 1.
        chart->setCaseIndex(7);
        EXPECT_EQ(chart->caseIndex(), 1);
        shown->RunWhite();
        EXPECT_TRUE(shown->whiteBackground());
    });
    f.cube->RunChart();
    EXPECT_TRUE(shown);
}
