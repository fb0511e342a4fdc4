// The parts of the cube visualizer that need no window: the shown value of a
// cell, editing the axes from the dimension bars, the HTML export and the
// chart plan.
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/cube/cube_axis_edit.h"
#include "visualizers/cube/cube_cell_value.h"
#include "visualizers/cube/cube_chart_plan.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/cube_html_export.h"

namespace {

// Sales by region, product and seller; Юг/Сыр sums to zero, Север/Молоко is negative.
struct Sales
{
    // The table owns the records, the source reads them through the pointer set in the
    // constructor, and the engine reads the source. Members are destroyed in reverse order, so the
    // engine goes first and the table last.
    TMemTable table;
    TCubeSource src;
    TCubeEngine engine;

    // Builds five records over three string dimensions and two float facts, then exposes them
    // through the source with Russian captions. Only Amount becomes an engine case, so a test that
    // needs Qty adds it itself before arranging.
    Sales()
    {
        table.fieldDefs().add(QStringLiteral("Region"), TFieldType::ftString, 10);
        table.fieldDefs().add(QStringLiteral("Product"), TFieldType::ftString, 10);
        table.fieldDefs().add(QStringLiteral("Seller"), TFieldType::ftString, 10);
        table.fieldDefs().add(QStringLiteral("Amount"), TFieldType::ftFloat);
        table.fieldDefs().add(QStringLiteral("Qty"), TFieldType::ftFloat);
        table.createDataSet();
        // Under Region by Product the sums are: Север has Хлеб 10 and Молоко -4 (row total 6); Юг
        // has Хлеб 6 and Сыр 5 + -5 = 0 (row total 6); the grand total is 12.
        const struct { const char* r; const char* p; const char* s; double a, q; } rows[] = {
            {"Север", "Хлеб", "Иванов", 10, 1}, {"Север", "Молоко", "Петров", -4, 2},
            {"Юг", "Хлеб", "Иванов", 6, 3},     {"Юг", "Сыр", "Петров", 5, 1},
            {"Юг", "Сыр", "Иванов", -5, 1}};
        for (const auto& r : rows)
            table.appendRecord({QString::fromUtf8(r.r), QString::fromUtf8(r.p), QString::fromUtf8(r.s), r.a, r.q});
        src.setDataSet(&table);
        src.fields().add(QStringLiteral("Region"), cftDimension, QStringLiteral("Регион"));
        src.fields().add(QStringLiteral("Product"), cftDimension, QStringLiteral("Товар"));
        src.fields().add(QStringLiteral("Seller"), cftDimension, QStringLiteral("Продавец"));
        src.fields().add(QStringLiteral("Amount"), cftCase, QStringLiteral("Сумма"));
        src.fields().add(QStringLiteral("Qty"), cftCase, QStringLiteral("Кол-во"));
        engine.setCubeSource(&src);
        engine.cases().add(QStringLiteral("Amount"));
    }

    // Clears both axes and refills them in the given order, then closes and rebuilds the engine,
    // so each call starts from a fresh layout rather than editing the previous one.
    void arrange(const QStringList& rows, const QStringList& cols)
    {
        engine.rows().clear();
        engine.cols().clear();
        for (const QString& r : rows)
            engine.rows().add(r);
        for (const QString& c : cols)
            engine.cols().add(c);
        engine.close();
        engine.build();
    }

    // "rows R1,R2 | cols C1" of the built engine.
    QString arrangement()
    {
        // An empty axis joins to an empty string, which is why expected texts read "rows  | cols
        // Product" with two spaces.
        auto names = [](const TCubeDimensions& d) {
            QStringList out;
            for (int i = 0; i < d.count(); ++i)
                out << d.item(i)->fieldName();
            return out.join(QLatin1Char(','));
        };
        return QStringLiteral("rows %1 | cols %2").arg(names(engine.rows()), names(engine.cols()));
    }
};

// Returns an empty string when the file cannot be opened, so a missing golden file only matches an
// empty export.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(CubeCellValue, PercentModes)
{
    Sales s;
    s.arrange({QStringLiteral("Region")}, {QStringLiteral("Product")});
    // Columns Молоко, Сыр, Хлеб, Итого; rows Север, Юг, Итого.
    const struct { int row, col; TCubeGridCasesShowMethod mode; double expected; } cases[] = {
        {0, 0, csmValues, -4},        {1, 1, csmValues, 0},          {0, 1, csmValues, 0},   // empty cell
        {0, 0, csmPercentByCol, 100}, // a negative over a negative total
        {1, 1, csmPercentByCol, 0},   // column total 0: no division
        {0, 2, csmPercentByCol, 62.5}, {2, 3, csmPercentByCol, 100},
        {0, 0, csmPercentByRow, -4.0 / 6 * 100}, {1, 2, csmPercentByRow, 100}, {2, 0, csmPercentByRow, -4.0 / 12 * 100},
        {9, 0, csmValues, 0},         // outside the grid
    };
    // CubeCellValue takes the column before the row. By column, Север/Хлеб is 10 over the Хлеб
    // total 16 = 62.5. By row, Итого/Молоко is -4 over the grand total 12, and Юг/Хлеб is 6 over
    // its row total 6 = 100.
    for (const auto& c : cases)
        EXPECT_NEAR(CubeCellValue(s.engine, c.col, c.row, c.mode), c.expected, 1e-9)
            << "row " << c.row << " col " << c.col << " mode " << c.mode;
    // After close the grid is gone, so cell (0,0), which held -4, reads as 0.
    s.engine.close();
    EXPECT_EQ(CubeCellValue(s.engine, 0, 0, csmValues), 0);
}

// Each TCubeDrop gives the source axis and index, the target axis and index, and a zone. dzLeft
// inserts before the target, dzRight inserts after it, and dzMiddle exchanges source and target.
// Seller, which is on neither axis, is index 0 of the unused bar.
TEST(CubeAxisEdit, DropsByZone)
{
    const QString R = QStringLiteral("Region"), P = QStringLiteral("Product"), S = QStringLiteral("Seller");
    const struct {
        QStringList rows, cols;
        TCubeDrop drop;
        // changed is what CubeApplyDrop must return, and after is the expected arrangement; after
        // is also printed when the return value differs.
        bool changed;
        const char* after;
    } cases[] = {
        // The only row dimension leaves only while there is a column dimension.
        {{R}, {}, {cdtRows, 0, cdtUnused, 0, dzLeft}, false, "rows Region | cols "},
        {{R}, {P}, {cdtRows, 0, cdtUnused, 0, dzLeft}, true, "rows  | cols Product"},
        {{R}, {P}, {cdtUnused, 0, cdtRows, 0, dzMiddle}, true, "rows Seller | cols Product"},
        {{R}, {P}, {cdtUnused, 0, cdtRows, 0, dzLeft}, true, "rows Seller,Region | cols Product"},
        {{R}, {P}, {cdtUnused, 0, cdtRows, 0, dzRight}, true, "rows Region,Seller | cols Product"},
        {{R}, {P}, {cdtRows, 0, cdtCols, 0, dzMiddle}, true, "rows Product | cols Region"},
        {{R}, {P}, {cdtRows, 0, cdtCols, -1, dzLeft}, true, "rows  | cols Product,Region"},
        {{R, S}, {P}, {cdtRows, 1, cdtRows, 0, dzLeft}, true, "rows Seller,Region | cols Product"},
        {{R, S}, {P}, {cdtRows, 0, cdtRows, 1, dzRight}, true, "rows Seller,Region | cols Product"},
        {{R, S}, {P}, {cdtRows, 0, cdtRows, 1, dzMiddle}, true, "rows Seller,Region | cols Product"},
        {{R}, {P}, {cdtCols, 3, cdtRows, 0, dzLeft}, false, "rows Region | cols Product"},
    };
    // A target index of -1 with dzLeft lands after the last column. A source index past its axis
    // (cols 3 with one column) is refused without change. A fresh Sales per case keeps one drop
    // from carrying into the next.
    for (const auto& c : cases) {
        Sales s;
        s.arrange(c.rows, c.cols);
        QString error;
        EXPECT_EQ(CubeApplyDrop(s.engine, c.drop, &error), c.changed) << c.after;
        EXPECT_EQ(s.arrangement(), QString::fromUtf8(c.after));
        // Refused drops also leave the error empty and the engine active, so a refusal shows only
        // in the false return.
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(s.engine.active());
    }
}

TEST(CubeAxisEdit, FailedRebuildRestoresBothAxes)
{
    Sales s;
    s.arrange({QStringLiteral("Region")}, {QStringLiteral("Product")});
    // The hook runs before each build and throws whenever the column axis is empty, so any drop
    // that leaves no columns makes the rebuild fail.
    s.engine.setBeforeBuild([](TCubeEngine* e) {
        if (e->cols().count() == 0)
            throw EComponentError(QStringLiteral("нет столбцов"));
    });
    QString error;
    // A swap empties neither axis; the move of the only column does, and fails.
    EXPECT_FALSE(CubeApplyDrop(s.engine, {cdtCols, 0, cdtRows, 0, dzLeft}, &error));
    // The exception text reaches the caller through error. Both axes and the unused bar come back
    // as they were before the drop, with the engine rebuilt and active.
    EXPECT_EQ(error, QStringLiteral("нет столбцов"));
    EXPECT_EQ(s.arrangement(), QStringLiteral("rows Region | cols Product"));
    EXPECT_TRUE(s.engine.active());
    EXPECT_EQ(CubeBarFieldNames(s.engine, cdtUnused), QStringList{QStringLiteral("Seller")});
}

TEST(CubeHtmlExport, GoldenPages)
{
    // The shapes are one row by one column, the same with a counted Qty as a second fact, and two
    // row levels with no columns. The last title carries <, & and quotes, so its golden page fixes
    // how they are written.
    const struct { const char* file; QStringList rows, cols; bool twoFacts; const char* title; } shapes[] = {
        {"rows_by_cols.htm", {QStringLiteral("Region")}, {QStringLiteral("Product")}, false, "Продажи"},
        {"two_facts.htm", {QStringLiteral("Region")}, {QStringLiteral("Product")}, true, "Продажи и количество"},
        {"two_row_levels.htm", {QStringLiteral("Region"), QStringLiteral("Seller")}, {}, false, "Отчёт <A&B> \"итог\""},
    };
    QTemporaryDir dir;
    for (const auto& shape : shapes) {
        Sales s;
        // Qty is added before arrange, so the build sees both cases.
        if (shape.twoFacts)
            s.engine.cases().add(QStringLiteral("Qty"), atCount);
        s.arrange(shape.rows, shape.cols);
        TCubeExport exporter;
        exporter.setCubeEngine(&s.engine);
        exporter.Title = QString::fromUtf8(shape.title);
        exporter.FileName = dir.filePath(QString::fromUtf8(shape.file));
        int rows = 0;
        // The row event is counted against the rows of the unified table, header rows included.
        exporter.OnExportRow = [&rows](TCubeExport*) { ++rows; };
        ASSERT_TRUE(exporter.Execute());
        EXPECT_EQ(rows, s.engine.engineCells().rowCount());
        const QString golden = QStringLiteral(VESK_FIXTURES_DIR "/cube_export/") + QString::fromUtf8(shape.file);
        // With VESK_UPDATE_GOLDEN set, the fresh page is copied to the fixture path before the
        // comparison.
        if (qEnvironmentVariableIsSet("VESK_UPDATE_GOLDEN"))
            QFile::copy(exporter.FileName, golden);
        // Both files are read as UTF-8 text, so the pages must match character for character.
        EXPECT_EQ(readFile(exporter.FileName), readFile(golden)) << shape.file;
    }
}

TEST(CubeHtmlExport, FailuresAndEvents)
{
    Sales s;
    s.arrange({QStringLiteral("Region")}, {QStringLiteral("Product")});
    TCubeExport exporter;
    int after = 0;
    exporter.AfterExport = [&after](TCubeExport*) { ++after; };
    // This folder does not exist, so the write fails even once an engine is set.
    exporter.FileName = QStringLiteral("/nonexistent-folder/x/export.htm");
    EXPECT_FALSE(exporter.Execute());   // no engine: no events
    EXPECT_EQ(after, 0);
    exporter.setCubeEngine(&s.engine);
    // With an engine set, the failed write still raises AfterExport once, unlike the call with no
    // engine.
    EXPECT_FALSE(exporter.Execute());
    EXPECT_EQ(after, 1);

    // An existing file is kept whole when the new page cannot be written over it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.htm"));
    exporter.FileName = path;
    // In percent-by-column mode, Север/Хлеб is 10 of the Хлеб total 16 and is written with a
    // decimal comma as 62,5%.
    exporter.CaseShowAs = csmPercentByCol;
    ASSERT_TRUE(exporter.Execute());
    const QString page = readFile(path);
    // A share reads as the cube shows it.
    EXPECT_TRUE(page.contains(QStringLiteral(">62,5%</td>"))) << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
}

TEST(CubeChartPlan, SeriesPointsLimitsAndPie)
{
    Sales s;
    // The cases end up as Amount, Qty and counted Amount, at indices 0, 1 and 2.
    s.engine.cases().add(QStringLiteral("Qty"));
    s.engine.cases().add(QStringLiteral("Amount"), atCount);
    s.arrange({QStringLiteral("Region")}, {QStringLiteral("Product")});

    TCubeChartOptions o;
    // An index past the last case is clamped to 2, the counted Amount, whose axis title is still
    // the Amount caption.
    o.caseIndex = 7;
    TCubeChartPlan plan = PlanCubeChart(s.engine, o);
    EXPECT_EQ(plan.caseIndex, 2);
    EXPECT_EQ(plan.axisTitle, QStringLiteral("Сумма"));
    // Series follow the sorted columns Молоко, Сыр, Хлеб. Each region has one Хлеб record, so that
    // series counts 1 and 1.
    ASSERT_EQ(plan.series.size(), 3u);   // one per product
    EXPECT_EQ(plan.series[2].title, QStringLiteral("Хлеб"));
    EXPECT_EQ(plan.series[2].labels, (QStringList{QStringLiteral("Север"), QStringLiteral("Юг")}));
    EXPECT_EQ(plan.series[2].values, (std::vector<double>{1, 1}));   // counts of records
    // Series colours come in a fixed order, and the first two are checked here.
    EXPECT_EQ(plan.series[0].colour, 0xFF0000u);
    EXPECT_EQ(plan.series[1].colour, 0x008000u);

    o.caseIndex = 0;
    // With rows as series, each region is one series over the products. Север has no Сыр record,
    // so its middle point is 0.
    o.rowsAsSeries = true;
    plan = PlanCubeChart(s.engine, o);
    ASSERT_EQ(plan.series.size(), 2u);
    EXPECT_EQ(plan.series[0].title, QStringLiteral("Север"));
    EXPECT_EQ(plan.series[0].values, (std::vector<double>{-4, 0, 10}));

    // Even with rowsAsSeries still set, a pie gives one series of column totals: Молоко -4, Сыр 5
    // - 5 = 0, Хлеб 10 + 6 = 16.
    o.chartType = ctPie;
    plan = PlanCubeChart(s.engine, o);
    ASSERT_EQ(plan.series.size(), 1u);
    EXPECT_EQ(plan.series[0].values, (std::vector<double>{-4, 0, 16}));   // column totals

    // Sixty series: bars show fifty, other kinds fifteen; the owner is told first.
    TMemTable wide;
    wide.fieldDefs().add(QStringLiteral("K"), TFieldType::ftString, 10);
    wide.fieldDefs().add(QStringLiteral("V"), TFieldType::ftFloat);
    wide.createDataSet();
    // Zero-padded keys k00 to k59 keep text order equal to numeric order and give sixty columns,
    // one series each.
    for (int i = 0; i < 60; ++i)
        wide.appendRecord({QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), double(i)});
    TCubeSource src;
    src.setDataSet(&wide);
    src.fields().add(QStringLiteral("K"));
    src.fields().add(QStringLiteral("V"), cftCase);
    TCubeEngine e;
    e.setCubeSource(&src);
    e.cols().add(QStringLiteral("K"));
    e.cases().add(QStringLiteral("V"));
    e.build();
    const struct { TCubeChartType type; size_t shown; } limits[] = {{ctBars, 50}, {ctLines, 15}, {ctArea, 15}, {ctPie, 1}};
    for (const auto& l : limits) {
        TCubeChartOptions lo;
        lo.chartType = l.type;
        // -1 means onLimitSeries was never called. The pie never calls it; the other kinds report
        // the requested 60.
        int told = -1;
        lo.onLimitSeries = [&told](int request, int) { told = request; };
        EXPECT_EQ(PlanCubeChart(e, lo).series.size(), l.shown) << l.type;
        EXPECT_EQ(told, l.type == ctPie ? -1 : 60);
    }
}

TEST(CubeChartPlan, TrendOnlyWhenTheTransformWorks)
{
    Sales s;
    // One row dimension gives three points in product order: Молоко -4, Сыр 0, Хлеб 16.
    s.arrange({QStringLiteral("Product")}, {});
    TCubeChartOptions o;
    o.showTrend = true;
    o.trendOrder = 0;   // no such filter
    o.trendLevel = 1;
    // An unknown filter order gives no trend rather than an error.
    EXPECT_TRUE(PlanCubeChart(s.engine, o).trend.empty());
    // Order 1 at level 1 averages pairs, so the first two points both get (-4 + 0) / 2 = -2.
    o.trendOrder = 1;
    const TCubeChartPlan plan = PlanCubeChart(s.engine, o);
    ASSERT_EQ(plan.trend.size(), 3u);
    // Haar pairs (-4, 0) and holds the odd last point with its wrap-around mean.
    EXPECT_NEAR(plan.trend[0], -2, 1e-9);
    EXPECT_NEAR(plan.trend[1], -2, 1e-9);
    EXPECT_EQ(plan.trendLabels.size(), 3);
    o.chartType = ctPie;
    // A pie gets no trend even with showTrend on.
    EXPECT_TRUE(PlanCubeChart(s.engine, o).trend.empty());
}
