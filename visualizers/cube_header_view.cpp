/*
 * Draws the pivot view's header grids as table views whose delegate paints every header cell
 * itself: a button-face fill, a picture, the cell's text and its border lines. The view's
 * paintEvent uses cubeCellsUnder to find the cells under the painted area and hands each one
 * straight to THeaderDelegate. The delegate reads the cell from TCubeHeaderModel and draws its
 * text through a THeaderTexts cache of laid-out lines. In the column header, a left press near a
 * column boundary (found by boundaryAt) starts a drag that resizes that column until the left
 * button is released.
 */
#include "visualizers/cube_header_view.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube_cell_texts.h"
#include "visualizers/cube_pivot_model.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <unordered_map>

namespace {

const QColor kBtnFace(0xF0, 0xF0, 0xF0);

// Header pictures: one per aggregation type, then "dimension continues to the
// left" and "continues upwards".
const QPixmap& headerIcon(int index)
{
    // Built once, on the first call, and shared by every header after that.
    static const std::vector<QPixmap> icons = [] {
        const char16_t* glyphs[] = {u"\u03A3", u"\u2193", u"\u2191", u"\u00F8", u"#", u"\u2190", u"\u2191"};
        std::vector<QPixmap> out;
        for (const char16_t* g : glyphs) {
            QPixmap pm(14, 14);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setPen(QColor(0x00, 0x00, 0x80));
            QFont f = p.font();
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf16(g));
            out.push_back(pm);
        }
        return out;
    }();
    // The index is clamped into the table, so an index past the end gives the last picture and a
    // negative one gives the first.
    return icons[size_t(qBound(0, index, int(icons.size()) - 1))];
}

// lastRow and lastCol move the bottom and right lines one pixel inward. For example, with r from y
// 0 to 19 on the last row, the bottom line lands at y 18.
void drawEdges(QPainter* p, const QRect& r, int edges, bool lastRow, bool lastCol, bool colHeader)
{
    // One-pixel lines as filled strips where the painter allows: the same
    // pixels, without the line stroker.
    const bool strips = p->transform().type() <= QTransform::TxTranslate && !p->testRenderHint(QPainter::Antialiasing);
    // Each strip is the inclusive box between the two points. A top edge from (0,0) to (59,0)
    // fills a 60x1 rectangle.
    auto line = [&](QPoint a, QPoint b) {
        if (strips)
            p->fillRect(QRect(a, b).normalized(), Qt::black);
        else
            p->drawLine(a, b);
    };
    p->setPen(Qt::black);
    if (edges & edTop)
        line(r.topLeft(), r.topRight());
    if (edges & edLeft)
        line(r.topLeft(), r.bottomLeft());
    if (edges & edBottom) {
        const int y = lastRow ? r.bottom() - 1 : r.bottom();
        line(QPoint(r.left(), y), QPoint(r.right(), y));
    }
    if (edges & edRight) {
        const int x = lastCol && colHeader ? r.right() - 1 : r.right();
        line(QPoint(x, r.top()), QPoint(x, r.bottom()));
    }
}

// Header texts laid out once per distinct text.
class THeaderTexts
{
public:
    // Texts are laid out in the view's font and direction: the painter's,
    // equal in what they draw, need not compare equal from one paint to the
    // next (a render() into an image leaves the direction automatic).
    void draw(QPainter* p, const QWidget* view, const QRect& box, const QString& text)
    {
        if (text.isEmpty())
            return;
        const QFont& font = view->font();
        // isCopyOf is the cheap test for the same shared font; the full comparison catches an
        // equal font built separately. Any change of font or direction drops every cached layout,
        // because they were laid out in the old one.
        if (view->layoutDirection() != m_direction || !(m_font.isCopyOf(font) || m_font == font)) {
            m_layouts.clear();
            m_font = font;
            m_direction = view->layoutDirection();
        }
        auto it = m_layouts.find(text);
        if (it == m_layouts.end()) {
            // The cache never grows past 4000 texts: at that size it is emptied whole rather than
            // trimmed.
            if (m_layouts.size() >= 4000)
                m_layouts.clear();
            it = m_layouts.emplace(text, cubeLineLayout(text, m_font, m_direction)).first;
        }
        // If no layout was produced for the text, it is drawn plainly, single-line, from the top
        // left of the box.
        if (it->second)
            cubeDrawLaidOut(p, box, *it->second);
        else
            p->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }

private:
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    std::unordered_map<QString, std::unique_ptr<QTextLayout>> m_layouts;
};

// Paints header cells, merged groups written once from their first cell.
class THeaderDelegate : public QStyledItemDelegate
{
public:
    THeaderDelegate(TCubeHeaderModel* model, QTableView* view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TCubeHeaderCellInfo info;
        const int row = index.row(), col = index.column();
        // A position the model has no cell for is left unpainted.
        if (!m_model->cell(row, col, info))
            return;
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, kBtnFace);
        p->setPen(Qt::black);
        int icon = info.aggregationType;
        const bool horizontal = m_model->layout() == Qt::Horizontal;
        const bool lastCol = col == m_model->columnCount() - 1;
        const bool lastRow = row == m_model->rowCount() - 1;
        if (horizontal) {
            // A partly scrolled-out first column still gets a left line. When it has no
            // aggregation picture, it gets picture 5 to show that the dimension continues to the
            // left.
            const int firstVisible = qMax(0, m_view->columnAt(0));
            if (col == firstVisible && !(info.edges & edLeft)) {
                if (icon < 0)
                    icon = 5;
                info.edges |= edLeft;
            }
            if (lastCol)
                info.edges |= edRight;
            // This walks left to the cell with a left edge, which starts the merged group, but
            // stops at the first visible column.
            int start = col;
            while (start > firstVisible) {
                TCubeHeaderCellInfo c;
                m_model->cell(row, start, c);
                if (c.edges & edLeft)
                    break;
                --start;
            }
            // Every cell of a group lays the text out from the group's start and clips it to its
            // own rectangle, so the text runs across the group in slices. For example, with the
            // group starting at x 180 and this cell at x 300, the text begins at x 196 and only
            // the part over x 300 onward is drawn here.
            const QRect box(m_view->visualRect(m_model->index(row, start)).topLeft(), r.bottomRight());
            p->setClipRect(r);
            // The text sits 16 pixels in, after the picture, and 4 pixels down.
            m_texts.draw(p, m_view->viewport(), QRect(box.left() + 16, box.top() + 4, box.width() - 16, box.height() - 4), info.text);
        } else {
            const int firstVisible = qMax(0, m_view->rowAt(0));
            if (row == firstVisible && !(info.edges & edTop)) {
                // The first visible row always gets picture 6, replacing any aggregation picture,
                // and a top line.
                icon = 6;
                info.edges |= edTop;
            }
            // Only a group's first row (the one with a top edge) writes the text, so a vertical
            // group shows it once.
            if (info.edges & edTop)
                m_texts.draw(p, m_view->viewport(), r.adjusted(16, 2, 0, 0), info.text);
        }
        p->setClipping(false);
        // In the row header, only cells with a top edge show a picture.
        if (icon >= 0 && (horizontal || (info.edges & edTop)))
            p->drawPixmap(r.left() + 1, r.top() + 2, headerIcon(icon));
        drawEdges(p, r, info.edges, lastRow, lastCol, horizontal);
        p->restore();
    }

private:
    TCubeHeaderModel* m_model;
    QTableView* m_view;
    mutable THeaderTexts m_texts;
};

} // namespace

// A row or column end that misses the table is set to the table's end on that side. The final swap
// leaves firstCol at or below lastCol whatever the direction.
bool cubeCellsUnder(const QTableView* v, const QRect& area, int& firstRow, int& lastRow, int& firstCol, int& lastCol)
{
    const int rows = v->model() ? v->model()->rowCount() : 0;
    const int cols = v->model() ? v->model()->columnCount() : 0;
    firstRow = v->rowAt(area.top());
    firstCol = v->columnAt(area.left());
    lastCol = v->columnAt(area.right());
    const bool rtl = v->isRightToLeft();
    if (rtl)
        std::swap(firstCol, lastCol);
    // The call fails with no model or an empty one, with a top beyond the last row, or when both
    // column ends miss.
    if (rows <= 0 || cols <= 0 || firstRow < 0 || (firstCol < 0 && lastCol < 0))
        return false;
    lastRow = v->rowAt(area.bottom());
    if (lastRow < 0)
        lastRow = rows - 1;
    if (firstCol < 0)
        firstCol = rtl ? cols - 1 : 0;
    if (lastCol < 0)
        lastCol = rtl ? 0 : cols - 1;
    if (firstCol > lastCol)
        std::swap(firstCol, lastCol);
    return true;
}

void setupCubeTable(QTableView* v)
{
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->setShowGrid(false);
    v->setFrameStyle(QFrame::NoFrame);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->horizontalHeader()->setMinimumSectionSize(4);
    v->verticalHeader()->setMinimumSectionSize(1);
    v->horizontalHeader()->setDefaultSectionSize(60);
    v->verticalHeader()->setDefaultSectionSize(20);
    // Row heights are fixed; only columns can change size.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->setWordWrap(false);
}

TCubeHeaderView::TCubeHeaderView(Qt::Orientation layout, QWidget* parent) : QTableView(parent)
{
    m_model = new TCubeHeaderModel(layout, this);
    setModel(m_model);
    setupCubeTable(this);
    // The delegate is parented to the view and goes with it.
    setItemDelegate(new THeaderDelegate(m_model, this));
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);   // the boundary cursor and hints follow the mouse
}

void TCubeHeaderView::paintEvent(QPaintEvent* event)
{
    // Each cell in the area straight to the delegate: headers need nothing
    // else a table view paints.
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    if (!cubeCellsUnder(this, event->rect(), firstRow, lastRow, firstCol, lastCol))
        return;
    QPainter p(viewport());
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    QAbstractItemDelegate* delegate = itemDelegate();
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row), h = rowHeight(row);
        for (int col = firstCol; col <= lastCol; ++col) {
            option.rect = QRect(columnViewportPosition(col), y, columnWidth(col), h);
            // Zero-width or zero-height cells are skipped, so hidden columns cost no delegate
            // call.
            if (!option.rect.isEmpty())
                delegate->paint(&p, option, m_model->index(row, col));
        }
    }
}

int TCubeHeaderView::boundaryAt(int x) const
{
    if (m_model->layout() != Qt::Horizontal || m_model->columnCount() == 0)
        return -1;
    // A boundary can be gripped up to 3 pixels on either side.
    constexpr int kGrip = 3;
    const int col = columnAt(x);
    // Past the last column, only the table's right end can be gripped.
    if (col < 0) {
        const int last = m_model->columnCount() - 1;
        const int right = columnViewportPosition(last) + columnWidth(last);
        return qAbs(x - right) <= kGrip ? last : -1;
    }
    const int left = columnViewportPosition(col);
    // For example, with column 2 at x 120 and 60 wide, x 178 grips column 2. x 122 is near column
    // 2's left edge and grips column 1.
    if (qAbs(x - (left + columnWidth(col))) <= kGrip)
        return col;
    if (col > 0 && qAbs(x - left) <= kGrip)
        return col - 1;
    return -1;
}

void TCubeHeaderView::mousePressEvent(QMouseEvent* event)
{
    // Headers take neither the focus nor a selection; a press on a column
    // boundary of the column header starts resizing that column.
    event->accept();
    // Events are accepted, so none of them reaches the parent widget.
    const int x = event->position().toPoint().x();
    const int col = event->button() == Qt::LeftButton ? boundaryAt(x) : -1;
    if (col >= 0) {
        // m_sizing stays -1 unless the press was with the left button on a boundary.
        m_sizing = col;
        m_sizingLeft = columnViewportPosition(col);
    }
}

void TCubeHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const int x = event->position().toPoint().x();
    if (m_sizing >= 0) {
        // The width is measured from the left edge recorded at the press and never drops below the
        // minimum section size. For example, with the left edge at 120 and x at 200, the width is
        // 80.
        const int width = qMax(horizontalHeader()->minimumSectionSize(), x - m_sizingLeft);
        if (width != columnWidth(m_sizing))
            setColumnWidth(m_sizing, width);   // the data grid follows
        return;
    }
    // While not dragging, the cursor shows whether a boundary is under the mouse.
    if (boundaryAt(x) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
}

void TCubeHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_sizing >= 0 && event->button() == Qt::LeftButton) {
        m_sizing = -1;
        viewport()->unsetCursor();
    }
}

void TCubeHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click is swallowed so that the table view's own double-click handling does not
    // run.
    event->accept();
}
