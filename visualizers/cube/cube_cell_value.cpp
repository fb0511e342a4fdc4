/*
 * Computes the number a data cell of the engine's grid shows: it reads raw aggregates through
 * GridCells and, for the percentage modes, divides by a total cell found on the same grid.
 */
#include "visualizers/cube/cube_cell_value.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"

namespace {

double plainValue(const TCubeGridCells& cells, qint64 col, qint64 row)
{
    TCubeCellInfo info;
    cells.getCell(col, row, info);
    return info.cell ? info.value : 0.0;
}

} // namespace

double CubeCellValue(TCubeEngine& engine, qint64 col, qint64 row, TCubeGridCasesShowMethod showAs)
{
    if (!engine.active())
        return 0;
    const TCubeGridCells& cells = engine.gridCells();
    const qint64 cols = cells.colCount();
    const qint64 rows = cells.rowCount();
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return 0;
    const double value = plainValue(cells, col, row);
    double divisor = 0;
    switch (showAs) {
    case csmValues:
        return value;
    case csmPercentByCol:
        divisor = plainValue(cells, col, rows - 1);
        break;
    case csmPercentByRow: {
        const qint64 c = cells.caseCount();
        if (c <= 0)
            return 0;
        // The row total lies in the last group of caseCount columns. With 10 columns and 3 cases,
        // column 4 (case 1) divides by column 10 - 3 + 1 = 8.
        divisor = plainValue(cells, cols - c + col % c, row);
        break;
    }
    }
    return divisor == 0 ? 0.0 : value / divisor * 100.0;
}
