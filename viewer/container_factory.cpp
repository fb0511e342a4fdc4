#include "viewer/container_factory.h"

#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"

TQnContainer* CreateExtContainer(QWidget* owner, int kind)
{
    switch (kind) {
    case ekGrid:
        return new TQnExtDBGrid(owner);
    case ekChart:
        return new TQnExtDBChart(owner);
    case ekCube:
        return new TQnExtDBCube(owner);
    default:
        return nullptr;
    }
}
