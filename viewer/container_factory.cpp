/*
 * Maps a kind value to a new grid, chart, cube or report visualizer created with the given owner,
 * and returns nullptr for any other value.
 */
#include "viewer/container_factory.h"

#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"

TQnContainer* CreateExtContainer(QWidget* owner, int kind)
{
    switch (kind) {
    case ekGrid:
        return new TQnExtDBGrid(owner);
    case ekChart:
        return new TQnExtDBChart(owner);
    case ekCube:
        return new TQnExtDBCube(owner);
    case ekReport:
        return new TQnExtDBReport(owner);
    default:
        return nullptr;
    }
}
