#include "viewer/container_factory.h"

#include "viewer/doc_grid.h"

TQnContainer* CreateExtContainer(QWidget* owner, int kind)
{
    switch (kind) {
    case ekGrid:
        return new TQnExtDBGrid(owner);
    default:
        return nullptr;
    }
}
