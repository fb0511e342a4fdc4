/*
 * Implements a corner size grip. The grip takes the style's scroll-bar extent as its size and sits
 * in one of its parent's four corners, numbered 0 to 3 clockwise from the top left. While the left
 * button is held, it resizes the parent by moving the two edges that meet at that corner. A filter
 * on the parent puts the grip back in its corner after every parent resize.
 */
#include "visualizers/cube_resizer.h"
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QStyle>

// The filter on the parent lets the grip follow parent resizes. setCorner(2) then sets the cursor,
// the mask and the position, and it needs the fixed size set first.
TCubeResizer::TCubeResizer(QWidget* parent) : QWidget(parent)
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setFixedSize(extent, extent);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    if (parent)
        parent->installEventFilter(this);
    setCorner(2);
}

void TCubeResizer::setCorner(int corner)
{
    // An out-of-range corner is clamped, so 7 becomes 3. Corners 0 and 2 lie on the falling
    // diagonal and get its cursor.
    m_corner = qBound(0, corner, 3);
    setCursor(m_corner == 0 || m_corner == 2 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    updateShape();
    placeInCorner();
    update();
}

void TCubeResizer::setShaped(bool on)
{
    m_shaped = on;
    updateShape();
    update();
}

void TCubeResizer::updateShape()
{
    if (!m_shaped) {
        clearMask();
        return;
    }
    const int w = width(), h = height();
    QPolygon tri;
    switch (m_corner) {
    // Each triangle has its right angle at the chosen corner. For corner 2 on a 17-pixel grip, the
    // points are (17,0), (17,17) and (0,17).
    case 0: tri << QPoint(0, 0) << QPoint(w, 0) << QPoint(0, h); break;
    case 1: tri << QPoint(0, 0) << QPoint(w, 0) << QPoint(w, h); break;
    case 2: tri << QPoint(w, 0) << QPoint(w, h) << QPoint(0, h); break;
    default: tri << QPoint(0, 0) << QPoint(w, h) << QPoint(0, h); break;
    }
    setMask(QRegion(tri));
}

void TCubeResizer::placeInCorner()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QRect r = p->rect();
    // Because right() is width minus one, x is the parent's width less the grip's width. A
    // 200-pixel parent with a 17-pixel grip gives 183.
    const int x = (m_corner == 1 || m_corner == 2) ? r.right() - width() + 1 : 0;
    const int y = (m_corner >= 2) ? r.bottom() - height() + 1 : 0;
    move(x, y);
    raise();
}

void TCubeResizer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().button());
    const QColor colours[3] = {palette().light().color(), palette().dark().color(),
                               palette().button().color()};
    // Ridges across the corner, one every four pixels.
    for (int d = 2, i = 0; d < w + h; d += 4, ++i) {
        p.setPen(colours[i % 3]);
        for (int k = 0; k < 2; ++k) {
            const int s = d + k;
            switch (m_corner) {
            case 0: p.drawLine(w - s, 0, 0, h - s); break;   // toward the top-left
            case 1: p.drawLine(s, 0, w, h - s); break;
            case 2: p.drawLine(w, s, s, h); break;
            default: p.drawLine(0, s, w - s, h); break;
            }
        }
    }
}

void TCubeResizer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !parentWidget())
        return;
    // The geometry is taken once, at the press. Each move applies the whole offset from the press
    // point to it, so moves do not add up.
    m_dragging = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_startGeometry = parentWidget()->geometry();
}

void TCubeResizer::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* p = parentWidget();
    if (!m_dragging || !p)
        return;
    const QPoint d = event->globalPosition().toPoint() - m_pressGlobal;
    QRect g = m_startGeometry;
    const QSize before = p->size();
    // Each moved edge is clamped to keep the parent at least as large as the grip. With left 100,
    // right 399 and a 17-pixel grip, dragging corner 0 right by 400 stops left at 382.
    if (m_corner == 0 || m_corner == 3)
        g.setLeft(qMin(g.left() + d.x(), g.right() - width()));
    else
        g.setRight(qMax(g.right() + d.x(), g.left() + width()));
    if (m_corner <= 1)
        g.setTop(qMin(g.top() + d.y(), g.bottom() - height()));
    else
        g.setBottom(qMax(g.bottom() + d.y(), g.top() + height()));
    p->setGeometry(g);
    placeInCorner();
    if (p->size() != before && m_onResize)
        m_onResize(this);
}

void TCubeResizer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

bool TCubeResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInCorner();
    return QWidget::eventFilter(watched, event);
}
