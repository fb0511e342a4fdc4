/*
 * Checks the grid views built from a cube with columns A by B and rows C by D. It covers header
 * cells with their texts and border flags, data cells, the unified table that puts headers and
 * data in one grid, and the chart summary. A header spanning several cells gets its left edge on
 * the first cell and its right edge on the last. The grand-total header has no bottom edge where
 * the cell below it is blank. The second test adds a counted fact, which doubles each column and
 * adds a header level for case captions.
 */
#include <gtest/gtest.h>
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"

namespace {

// Letters always come in L, R, T, B order, and "-" means no edge.
QString edgeText(int e)
{
    QString s;
    if (e & edLeft) s += QLatin1Char('L');
    if (e & edRight) s += QLatin1Char('R');
    if (e & edTop) s += QLatin1Char('T');
    if (e & edBottom) s += QLatin1Char('B');
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Columns A x B, rows C x D, two values each, every combination present.
struct TwoByTwo
{
    TMemTable table;
    TCubeSource src;
    TCubeEngine engine;

    explicit TwoByTwo(int facts)
    {
        for (const char* n : {"A", "B", "C", "D"})
            table.fieldDefs().add(QString::fromLatin1(n), TFieldType::ftString, 10);
        table.fieldDefs().add(QStringLiteral("F"), TFieldType::ftFloat);
        table.fieldDefs().add(QStringLiteral("G"), TFieldType::ftFloat);
        table.createDataSet();
        // The bits of i choose the values (bit 0 for A, bit 1 for B, bit 2 for C, bit 3 for D), so
        // each of the 16 combinations occurs once. F is i and G is 1.
        for (int i = 0; i < 16; ++i)
            table.appendRecord({QStringLiteral("a%1").arg(i & 1), QStringLiteral("b%1").arg((i >> 1) & 1),
                                QStringLiteral("c%1").arg((i >> 2) & 1), QStringLiteral("d%1").arg((i >> 3) & 1),
                                double(i), 1.0});
        src.setDataSet(&table);
        for (const char* n : {"A", "B", "C", "D"})
            src.fields().add(QString::fromLatin1(n));
        src.fields().add(QStringLiteral("F"), cftCase, QStringLiteral("Сумма F"));
        src.fields().add(QStringLiteral("G"), cftCase, QStringLiteral("Счёт"));
        engine.setCubeSource(&src);
        engine.cols().add(QStringLiteral("A"));
        engine.cols().add(QStringLiteral("B"));
        engine.rows().add(QStringLiteral("C"));
        engine.rows().add(QStringLiteral("D"));
        engine.cases().add(QStringLiteral("F"));
        // The second case counts G, so its grand total equals the number of records.
        if (facts > 1)
            engine.cases().add(QStringLiteral("G"), atCount);
        engine.build();
    }

    // Reads one header level across all columns, writing "_" for blank text followed by the edge
    // letters.
    QStringList colHeaderRow(int level)
    {
        QStringList out;
        for (qint64 c = 0; c < engine.gridHeaders().colCount(); ++c) {
            TCubeHeaderCellInfo h;
            engine.gridHeaders().colHeaderCell(c, level, h);
            out.append((h.text.isEmpty() ? QStringLiteral("_") : h.text) + QLatin1Char(':') + edgeText(h.edges));
        }
        return out;
    }

    QStringList rowHeaderColumn(int level)
    {
        QStringList out;
        for (qint64 r = 0; r < engine.gridHeaders().rowCount(); ++r) {
            TCubeHeaderCellInfo h;
            engine.gridHeaders().rowHeaderCell(level, r, h);
            out.append((h.text.isEmpty() ? QStringLiteral("_") : h.text) + QLatin1Char(':') + edgeText(h.edges));
        }
        return out;
    }
};

QStringList split(const char* s)
{
    return QString::fromUtf8(s).split(QLatin1Char(' '));
}

} // namespace

TEST(CubeViews, EdgesWithOneFact)
{
    TwoByTwo t(1);
    // Each axis holds 2 outer values times (2 inner values plus a subtotal), plus one grand total:
    // 2 × 3 + 1 = 7.
    EXPECT_EQ(t.engine.gridHeaders().colHeaderExtent().rows, 2);
    EXPECT_EQ(t.engine.gridHeaders().colHeaderExtent().cols, 7);
    EXPECT_EQ(t.engine.gridHeaders().rowHeaderExtent().rows, 7);
    EXPECT_EQ(t.engine.gridHeaders().rowHeaderExtent().cols, 2);
    EXPECT_EQ(t.colHeaderRow(0), split("a0:LTB a0:TB a0:RTB a1:LTB a1:TB a1:RTB Итого:LRT"));
    EXPECT_EQ(t.colHeaderRow(1), split("b0:LRTB b1:LRTB Итого:LRT b0:LRTB b1:LRTB Итого:LRT _:LR"));
    EXPECT_EQ(t.rowHeaderColumn(0), split("c0:LRT c0:LR c0:LRB c1:LRT c1:LR c1:LRB Итого:LTB"));
    EXPECT_EQ(t.rowHeaderColumn(1), split("d0:LRTB d1:LRTB Итого:LTB d0:LRTB d1:LRTB Итого:LTB _:TB"));
    // Data: the grand total holds all 16 records; totals are flagged.
    TCubeCellInfo c;
    // (6,6) is the last column and row; F summed over i = 0..15 is 120.
    t.engine.gridCells().getCell(6, 6, c);
    EXPECT_EQ(c.value, 120);
    EXPECT_EQ(c.kind, int(ckTotal));
    EXPECT_EQ(c.edges, kAllEdges);
    EXPECT_EQ(c.caption, QStringLiteral("Сумма F"));
    // (0,0) is a0 b0 c0 d0, and kind 0 marks an ordinary cell.
    t.engine.gridCells().getCell(0, 0, c);
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.value, 0);   // a0 b0 c0 d0: only record 0
    EXPECT_EQ(c.cell->count(), 1);

    // Unified table: row-header columns first, column-header rows on top.
    TCubeEngineCells& u = t.engine.engineCells();
    EXPECT_EQ(u.colCount(), 2 + 7);
    EXPECT_EQ(u.rowCount(), 2 + 7);
    // The first two columns and rows form the header corner, drawn as one block: LT at its top
    // left and RB at its bottom right. getCell takes the column first, so (2,0) is the first
    // column header and (0,2) the first row header.
    u.getCell(0, 0, c);
    EXPECT_EQ(c.kind, int(ckHeader));
    EXPECT_EQ(edgeText(c.edges), QStringLiteral("LT"));
    u.getCell(1, 1, c);
    EXPECT_EQ(edgeText(c.edges), QStringLiteral("RB"));
    u.getCell(2, 0, c);
    EXPECT_EQ(c.text, QStringLiteral("a0"));
    u.getCell(0, 2, c);
    EXPECT_EQ(c.text, QStringLiteral("c0"));
    // (8,8) is the grand total shifted by the two header columns and two header rows.
    u.getCell(8, 8, c);
    EXPECT_EQ(c.value, 120);
    EXPECT_FALSE(c.text.isEmpty());
    try {
        // rowCount is 9, one past the last row, and the error names that index.
        u.getCell(0, u.rowCount(), c);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Индекс 9 вне диапазона"));
    }

    // Chart: one point per outer value at its subtotal.
    TCubeChartInfo& ch = t.engine.chartInfo();
    ASSERT_EQ(ch.rowPointCount(), 2);
    ASSERT_EQ(ch.colPointCount(), 2);
    EXPECT_EQ(ch.rowLabel(1), QStringLiteral("c1"));
    EXPECT_EQ(ch.colLabel(0), QStringLiteral("a0"));
    // C is c1 for i with bit 2 set (4 to 7 and 12 to 15), summing to 76. a0 collects the even i,
    // summing to 56.
    EXPECT_EQ(ch.rowTotal(1, 0), 4 + 5 + 6 + 7 + 12 + 13 + 14 + 15);
    EXPECT_EQ(ch.colTotal(0, 0), 0 + 2 + 4 + 6 + 8 + 10 + 12 + 14);
    // value(0,0) is a0 with c0: the even i with bit 2 clear are 0, 2, 8 and 10.
    EXPECT_EQ(ch.value(0, 0, 5), 0 + 2 + 8 + 10);   // case clamped to the last
    EXPECT_EQ(ch.value(0, 0, -1), 0);
    // The caption lookup also clamps, giving the only case's label for index 7.
    EXPECT_EQ(ch.caseCaption(7), QStringLiteral("Сумма F"));
}

TEST(CubeViews, EdgesWithTwoFacts)
{
    TwoByTwo t(2);
    // Each leaf column splits into one column per case, 7 × 2 = 14, and the case captions add a
    // third header row.
    EXPECT_EQ(t.engine.gridHeaders().colHeaderExtent().rows, 3);
    EXPECT_EQ(t.engine.gridHeaders().colHeaderExtent().cols, 14);
    EXPECT_EQ(t.colHeaderRow(0),
              split("a0:LTB a0:TB a0:TB a0:TB a0:TB a0:RTB a1:LTB a1:TB a1:TB a1:TB a1:TB a1:RTB Итого:LT Итого:RT"));
    EXPECT_EQ(t.colHeaderRow(1),
              split("b0:LTB b0:RTB b1:LTB b1:RTB Итого:LT Итого:RT b0:LTB b0:RTB b1:LTB b1:RTB Итого:LT Итого:RT _:L _:R"));
    TCubeHeaderCellInfo h;
    // Column 3 is a0 b1 with the counted G. Only the caption level carries an aggregation type;
    // the other levels give -1.
    t.engine.gridHeaders().colHeaderCell(3, 2, h);
    EXPECT_EQ(h.text, QStringLiteral("Счёт"));
    EXPECT_EQ(h.edges, kAllEdges);
    EXPECT_EQ(h.aggregationType, int(atCount));
    t.engine.gridHeaders().colHeaderCell(3, 1, h);
    EXPECT_EQ(h.aggregationType, -1);

    TCubeCellInfo c;
    // Column 13 is the last, so this cell is the grand-total count of all 16 records.
    t.engine.gridCells().getCell(13, 6, c);   // grand total, second case: the count
    EXPECT_EQ(c.value, 16);

    // Without visible cases nothing shows.
    t.engine.cases().item(0)->visible = false;
    t.engine.cases().item(1)->visible = false;
    // refreshCases applies the visibility flags. With no case visible the header has no columns,
    // yet cell (0,0) still answers as an ordinary cell with all edges.
    t.engine.refreshCases();
    EXPECT_EQ(t.engine.gridHeaders().colHeaderExtent().cols, 0);
    t.engine.gridCells().getCell(0, 0, c);
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.edges, kAllEdges);
}
