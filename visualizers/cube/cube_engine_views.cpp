/*
 * Turns the engine's aggregated matrix and its two headers into what a grid or chart shows.
 * TCubeGridCells addresses the data area, where each visible matrix column is split into one
 * sub-column per visible case. TCubeGridHeaders builds header cells and draws group borders by
 * comparing a cell's level digit with its neighbours'. TCubeEngineCells lays headers and data into
 * one table, with row-header columns on the left and column-header rows on top. TCubeChartInfo
 * keeps one point per outermost-level value, filled by prepare, and reads values and grand totals
 * straight from the matrix.
 */
#include "visualizers/cube/cube_engine_views.h"
#include "platform/text/format.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_texts.h"

namespace {

// Digit of one level of a header position: a value ordinal, or one of the
// header's total / empty marks.
int digitAt(const TCubeHeader& h, qint64 position, qint64 level)
{
    // decodeDigits raises an error for a position outside 0 .. size; a level outside the decoded
    // digits reads as the empty mark.
    std::vector<int> digits;
    h.decodeDigits(position, digits);
    return level >= 0 && level < qint64(digits.size()) ? digits[size_t(level)] : TCubeHeader::kEmptyDigit;
}

QString digitText(const TCubeHeader& h, int digit, qint64 level)
{
    // The total mark shows the result caption; the empty mark, under a level that is already a
    // total, shows nothing.
    if (digit == TCubeHeader::kTotalDigit)
        return cubeText(TCubeText::cllResult);
    if (digit < 0)
        return QString();
    return h.column(int(level))->value(digit).text;
}

} // namespace

// ---- TCubeGridCells ----

qint64 TCubeGridCells::caseCount() const
{
    return m_engine.visibleCaseCount();
}

qint64 TCubeGridCells::colCount() const
{
    // Four visible columns with three visible cases give twelve grid columns.
    return caseCount() * m_engine.matrix().visibleColCount();
}

qint64 TCubeGridCells::rowCount() const
{
    return m_engine.matrix().visibleRowCount();
}

void TCubeGridCells::getCell(qint64 col, qint64 row, TCubeCellInfo& info) const
{
    info = TCubeCellInfo();
    info.edges = kAllEdges;
    const qint64 c = caseCount();
    const TCubeEngineMatrix& m = m_engine.matrix();
    // Column 3k + j is case j of visible column k when there are three cases, so column 7 is case
    // 1 of visible column 2. Out-of-range or caseless requests leave a blank cell with all four
    // edges.
    if (c == 0 || col < 0 || col / c >= m.visibleColCount() || row < 0 || row >= m.visibleRowCount())
        return;
    const qint64 rowPos = m.mapRow(row);
    const qint64 colPos = m.mapCol(col / c);
    const int visibleIndex = int(col % c);
    const TCubeCase* theCase = m_engine.visibleCase(visibleIndex);
    // A total on either axis marks the cell as a total, even when no record fell into it.
    if (m_engine.colHeader().isTotal(colPos) || m_engine.rowHeader().isTotal(rowPos))
        info.kind |= ckTotal;
    info.cell = m.getCell(colPos, rowPos);
    // No record fell into this position, so the cell gets no format, value or text.
    if (!info.cell) {
        info.kind |= ckEmpty;
        return;
    }
    info.displayFormat = theCase->shownFormat();
    info.alignment = theCase->alignment;
    // visibleCaseIndex maps the visible case index to the index that caseValue takes.
    info.value = m_engine.caseValue(*info.cell, m_engine.visibleCaseIndex(visibleIndex));
    info.caption = m_engine.caseCaption(*theCase);
    info.text = FormatFloat(info.displayFormat, info.value);
}

// ---- TCubeGridHeaders ----

qint64 TCubeGridHeaders::colCount() const
{
    return m_engine.gridCells().colCount();
}

qint64 TCubeGridHeaders::rowCount() const
{
    return m_engine.gridCells().rowCount();
}

TCubeHeaderExtent TCubeGridHeaders::colHeaderExtent() const
{
    const qint64 lc = m_engine.colHeader().levelCount();
    // An extra bottom row for case captions is added only when more than one case is visible.
    return {lc + (m_engine.visibleCaseCount() > 1 ? 1 : 0), colCount()};
}

TCubeHeaderExtent TCubeGridHeaders::rowHeaderExtent() const
{
    return {rowCount(), m_engine.rowHeader().levelCount()};
}

int TCubeGridHeaders::rowDimWidth(int level) const
{
    const auto& cols = m_engine.rowColumns();
    return level >= 0 && level < int(cols.size()) ? cols[size_t(level)]->width : 0;
}

int TCubeGridHeaders::colDigit(qint64 col, qint64 level) const
{
    const qint64 c = m_engine.visibleCaseCount();
    // All case sub-columns of one visible column yield the same digit, so this comparison never
    // puts a border between them.
    return digitAt(m_engine.colHeader(), m_engine.matrix().mapCol(col / c), level);
}

int TCubeGridHeaders::rowDigit(qint64 row, qint64 level) const
{
    return digitAt(m_engine.rowHeader(), m_engine.matrix().mapRow(row), level);
}

void TCubeGridHeaders::colHeaderCell(qint64 col, qint64 level, TCubeHeaderCellInfo& info) const
{
    info = TCubeHeaderCellInfo();
    const TCubeHeader& h = m_engine.colHeader();
    const qint64 lc = h.levelCount();
    const qint64 c = m_engine.visibleCaseCount();
    // level may equal the level count, which is the case-caption row.
    if (level > lc || level < 0 || c == 0 || col < 0 || col >= colCount())
        return;
    if (level == lc) {
        const TCubeCase* theCase = m_engine.visibleCase(int(col % c));
        info.text = m_engine.caseCaption(*theCase);
        info.edges = kAllEdges;
        info.aggregationType = theCase->aggregationType;
        return;
    }
    const qint64 pos = m_engine.matrix().mapCol(col / c);
    if (h.isTotal(pos))
        info.kind |= ckTotal;
    // Neighbours are compared by the value at this level, not by its text.
    const int digit = digitAt(h, pos, level);
    info.text = digitText(h, digit, level);
    // A total stays open below, where the empty levels under it continue its block. A value is
    // closed top and bottom. An empty level belongs to the total above it and is closed only at
    // the outer sides of its case group.
    if (digit == TCubeHeader::kTotalDigit) {
        info.edges |= edTop;
    } else if (digit >= 0) {
        info.edges |= edTop | edBottom;
    } else {
        info.kind |= ckTotal;
        info.edges &= ~(edTop | edBottom);
        if (col % c == 0)
            info.edges |= edLeft;
        if (col % c == c - 1)
            info.edges |= edRight;
    }
    // Neighbour comparison turns runs of equal digits into one merged cell. This step decides the
    // right edge last, so it overrides the right edge set above.
    if (col == 0 || colDigit(col - 1, level) != digit)
        info.edges |= edLeft;
    if (col == colCount() - 1 || colDigit(col + 1, level) != digit)
        info.edges |= edRight;
    else
        info.edges &= ~edRight;
}

void TCubeGridHeaders::rowHeaderCell(qint64 level, qint64 row, TCubeHeaderCellInfo& info) const
{
    info = TCubeHeaderCellInfo();
    const TCubeHeader& h = m_engine.rowHeader();
    if (level < 0 || level >= h.levelCount() || row < 0 || row >= rowCount())
        return;
    const qint64 pos = m_engine.matrix().mapRow(row);
    const int digit = digitAt(h, pos, level);
    info.text = digitText(h, digit, level);
    // A total stays open to the right over the empty levels after it. An empty level gets only top
    // and bottom edges and skips the neighbour merging.
    if (digit == TCubeHeader::kTotalDigit) {
        info.edges |= edLeft;
        info.kind |= ckTotal;
    } else if (digit < 0) {
        info.edges = edTop | edBottom;
        info.kind |= ckTotal;
        return;
    } else {
        info.edges |= edLeft | edRight;
    }
    // Consecutive rows sharing a digit at this level merge vertically.
    if (row == 0 || rowDigit(row - 1, level) != digit)
        info.edges |= edTop;
    if (row == rowCount() - 1 || rowDigit(row + 1, level) != digit)
        info.edges |= edBottom;
}

// ---- TCubeEngineCells ----

qint64 TCubeEngineCells::colCount() const
{
    // With 2 row levels and 12 grid columns, the table is 14 columns wide.
    return m_engine.rowHeader().levelCount() + m_engine.gridCells().colCount();
}

qint64 TCubeEngineCells::rowCount() const
{
    return m_engine.gridHeaders().colHeaderExtent().rows + m_engine.gridCells().rowCount();
}

void TCubeEngineCells::getCell(qint64 col, qint64 row, TCubeCellInfo& info) const
{
    // Unlike the grid views, which return blank cells, this view raises for out-of-range indexes.
    if (col < 0 || col >= colCount())
        raiseCubeError(TCubeText::errIndexOutOfBounds, col);
    if (row < 0 || row >= rowCount())
        raiseCubeError(TCubeText::errIndexOutOfBounds, row);
    info = TCubeCellInfo();
    if (col == 0)
        info.edges |= edLeft;
    if (row == 0)
        info.edges |= edTop;
    const qint64 lr = m_engine.rowHeader().levelCount();
    const qint64 h = m_engine.gridHeaders().colHeaderExtent().rows;
    // With 2 row-header columns and 3 column-header rows, table cell (5, 4) is grid cell (3, 1).
    // The top-left corner stays blank except for its right and bottom borders.
    if (col < lr) {
        info.kind |= ckHeader;
        if (col == lr - 1)
            info.edges |= edRight;
        if (row - h >= 0) {
            TCubeHeaderCellInfo hc;
            m_engine.gridHeaders().rowHeaderCell(col, row - h, hc);
            info.text = hc.text;
            // The header cell's edges and kind replace those set above, including the outer left
            // and top borders.
            info.edges = hc.edges;
            info.kind = hc.kind;
        } else if (row - h == -1) {
            info.edges |= edBottom;
        }
        return;
    }
    if (row < h) {
        info.kind |= ckHeader;
        TCubeHeaderCellInfo hc;
        m_engine.gridHeaders().colHeaderCell(col - lr, row, hc);
        info.text = hc.text;
        info.edges = hc.edges;
        info.kind = hc.kind;
        return;
    }
    TCubeCellInfo data;
    // Only display fields are copied, so the element pointer and caption stay unset; the text is
    // formatted again from the value.
    m_engine.gridCells().getCell(col - lr, row - h, data);
    info.displayFormat = data.displayFormat;
    info.kind = data.kind;
    info.value = data.value;
    info.alignment = data.alignment;
    info.edges = data.edges;
    info.text = FormatFloat(info.displayFormat, info.value);
}

// ---- TCubeChartInfo ----

void TCubeChartInfo::clear()
{
    m_rowPositions.clear();
    m_colPositions.clear();
}

void TCubeChartInfo::prepare()
{
    const TCubeEngineMatrix& m = m_engine.matrix();
    // One point per value of the outermost level, placed at its subtotal position.
    auto points = [&m](const TCubeHeader& h, bool hide, bool isRow, std::vector<qint64>& out) {
        out.clear();
        // A header with no levels has only its grand total, at position size.
        if (h.levelCount() == 0) {
            out.push_back(h.size());
            return;
        }
        const qint64 n = h.valueCount(0);
        const qint64 w = h.weights()[0];
        for (qint64 v = 0; v < n; ++v) {
            // With weight w, value v's block spans v*w .. (v+1)*w - 1, and its last slot is the
            // subtotal: for w = 3, values 0 and 1 give positions 2 and 5. With one level, w is 1
            // and the point is the value itself.
            const qint64 pos = (v + 1) * w - 1;
            const bool empty = isRow ? m.rowIsEmpty(pos) : m.colIsEmpty(pos);
            if (!hide || !empty)
                out.push_back(pos);
        }
    };
    points(m_engine.rowHeader(), m.hideEmptyRows(), true, m_rowPositions);
    points(m_engine.colHeader(), m.hideEmptyCols(), false, m_colPositions);
}

int TCubeChartInfo::caseCount() const
{
    return m_engine.visibleCaseCount();
}

QString TCubeChartInfo::caseCaption(int caseIndex) const
{
    const int c = caseCount();
    // An index past the end clamps to the last case; with no cases, c - 1 is negative and an empty
    // string comes back.
    if (caseIndex >= c)
        caseIndex = c - 1;
    if (caseIndex < 0)
        return QString();
    return m_engine.caseCaption(*m_engine.visibleCase(caseIndex));
}

QString TCubeChartInfo::rowLabel(int i) const
{
    const TCubeHeader& h = m_engine.rowHeader();
    if (i < 0 || i >= rowPointCount() || h.levelCount() == 0)
        return QString();
    return h.levelText(m_rowPositions[size_t(i)], 0);
}

QString TCubeChartInfo::colLabel(int i) const
{
    const TCubeHeader& h = m_engine.colHeader();
    if (i < 0 || i >= colPointCount() || h.levelCount() == 0)
        return QString();
    return h.levelText(m_colPositions[size_t(i)], 0);
}

double TCubeChartInfo::valueAt(qint64 colPos, qint64 rowPos, int caseIndex) const
{
    const int c = caseCount();
    if (caseIndex >= c)
        caseIndex = c - 1;
    if (caseIndex < 0 || c == 0)
        return 0;
    // A position with no records reads as 0.
    const TCubeEngineMatrixElement* cell = m_engine.matrix().getCell(colPos, rowPos);
    if (!cell)
        return 0;
    return m_engine.caseValue(*cell, m_engine.visibleCaseIndex(caseIndex));
}

double TCubeChartInfo::value(int rowPoint, int colPoint, int caseIndex) const
{
    if (rowPoint < 0 || rowPoint >= rowPointCount() || colPoint < 0 || colPoint >= colPointCount())
        return 0;
    return valueAt(m_colPositions[size_t(colPoint)], m_rowPositions[size_t(rowPoint)], caseIndex);
}

double TCubeChartInfo::colTotal(int colPoint, int caseIndex) const
{
    if (colPoint < 0 || colPoint >= colPointCount())
        return 0;
    // The row header's size is its grand-total position, so this value covers the column point
    // over all rows.
    return valueAt(m_colPositions[size_t(colPoint)], m_engine.rowHeader().size(), caseIndex);
}

double TCubeChartInfo::rowTotal(int rowPoint, int caseIndex) const
{
    if (rowPoint < 0 || rowPoint >= rowPointCount())
        return 0;
    // The column header's size selects the grand total over all columns.
    return valueAt(m_engine.colHeader().size(), m_rowPositions[size_t(rowPoint)], caseIndex);
}
