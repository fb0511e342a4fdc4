#pragma once
// The user's mouse on a grid's column titles: a title dragged to another
// place, the edge of a title dragged to widen or narrow its column.
#include "visualizers/db_grid.h"

#include <QHeaderView>
#include <QTest>

namespace vesk::test {

// The title of the column shown at place from dragged to the left half of
// the column shown at place to.
inline void dragTitle(TQnDBGrid* grid, int from, int to)
{
    QHeaderView* header = grid->DBGrid()->horizontalHeader();
    QWidget* titles = header->viewport();
    const int y = header->height() / 2;
    const int fromLogical = header->logicalIndex(from);
    const QPoint start(header->sectionViewportPosition(fromLogical) + header->sectionSize(fromLogical) / 2, y);
    const QPoint end(header->sectionViewportPosition(header->logicalIndex(to)) + 4, y);
    QTest::mousePress(titles, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(titles, start + (end - start) * step / 8);
    QTest::mouseRelease(titles, Qt::LeftButton, Qt::NoModifier, end);
    QTest::qWait(20);
}

// The right edge of the title of the column shown at place column dragged
// by dx pixels.
inline void dragEdge(TQnDBGrid* grid, int column, int dx)
{
    QHeaderView* header = grid->DBGrid()->horizontalHeader();
    QWidget* titles = header->viewport();
    const int logical = header->logicalIndex(column);
    const QPoint start(header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1, header->height() / 2);
    QTest::mousePress(titles, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(titles, start + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(titles, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    QTest::qWait(20);
}

} // namespace vesk::test
