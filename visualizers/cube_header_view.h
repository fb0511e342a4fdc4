#pragma once
#include <QTableView>

class QMouseEvent;
class TCubeHeaderModel;

// A header grid of the pivot view: no focus, no selection, scrolled by the
// data grid.
class TCubeHeaderView : public QTableView
{
    Q_OBJECT
public:
    TCubeHeaderView(Qt::Orientation layout, QWidget* parent = nullptr);
    TCubeHeaderModel* headerModel() const { return m_model; }

    // Scroll range brought up to date with the cell sizes now, not when the
    // view next gets round to it.
    void syncGeometry() { updateGeometries(); }
    // The column whose right boundary lies under x (viewport coordinates),
    // -1 when none: the column header's boundaries can be dragged.
    int boundaryAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TCubeHeaderModel* m_model;
    int m_sizing = -1;        // column being resized by the mouse
    int m_sizingLeft = 0;     // its left edge when the drag started
};

// The cells of a table view under a painted area; false when there are none.
bool cubeCellsUnder(const QTableView* v, const QRect& area, int& firstRow, int& lastRow, int& firstCol, int& lastCol);
// A grid of the pivot view: no headers, no grid lines, no editing, scrolled
// by pixels, cells of the cube's default sizes.
void setupCubeTable(QTableView* v);
