#pragma once
#include <QString>
#include <QStringList>
#include "visualizers/cube/cube_common.h"

class TCubeEngine;

// Which third of a dimension section a drop lands on.
enum TCubeDropZone { dzLeft, dzMiddle, dzRight };

// A dimension dragged from section `from` of one bar and dropped on section
// `at` of another (or the same) bar; `at` is -1 when the drop is outside
// every section.
struct TCubeDrop
{
    TCubeDimensionTypes source = cdtUnused;
    int from = 0;
    TCubeDimensionTypes target = cdtUnused;
    int at = -1;
    TCubeDropZone zone = dzLeft;
};

// Edits of the engine's row and column axes made by the dimension bars. Each
// closes and rebuilds the engine; when the rebuild fails, both axes are put
// back as they were, the engine is rebuilt with them, and the failure text is
// returned in *error (the function then returns false). True when the axes
// changed and the cube was rebuilt; false also when the edit is refused.
bool CubeApplyDrop(TCubeEngine& engine, const TCubeDrop& drop, QString* error = nullptr);
bool CubeMoveDimension(TCubeEngine& engine, TCubeDimensionTypes source, int from, TCubeDimensionTypes target,
                       int at, QString* error = nullptr);
bool CubeSwapDimensions(TCubeEngine& engine, TCubeDimensionTypes source, int from, TCubeDimensionTypes target,
                        int at, QString* error = nullptr);
// Puts an axis in a new order given by field names.
bool CubeReorderAxis(TCubeEngine& engine, TCubeDimensionTypes axis, const QStringList& fieldNames,
                     QString* error = nullptr);
// The field names a bar shows (from the last build).
QStringList CubeBarFieldNames(TCubeEngine& engine, TCubeDimensionTypes bar);
