#pragma once
#include <QtGlobal>
#include "visualizers/cube/cube_common.h"

class TCubeEngine;

// The value a data cell (col, row of the engine's GridCells) shows: the
// aggregate itself, or its percentage of the column total (the same grid
// column in the last row) or of the row total (the same case in the last
// visible column). A zero divisor, an inactive engine or a cell outside the
// grid give 0.
double CubeCellValue(TCubeEngine& engine, qint64 col, qint64 row, TCubeGridCasesShowMethod showAs);
