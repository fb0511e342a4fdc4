/*
 * Shows a container as a picture. The container is resized to the panel and grabbed, and the
 * result is cached in m_memory with a frame and hatch on top. Painting only copies m_memory, so
 * resize, focus and setActive all go through render. Mouse, double-click and drag-and-drop events
 * are handed to the optional callbacks. A drag carries an empty payload of the panel's own mime
 * type, and onEndDrag reports the drop target with the point in its coordinates.
 */
#include "viewer/bitmap_panel.h"

#include "foundation/ui/container.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

TQnBitmapPanel::TQnBitmapPanel(TQnContainer* container, QWidget* parent) : QFrame(parent), m_container(container)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::NoFrame);
    setAcceptDrops(true);
    setAutoFillBackground(false);
}

const char* TQnBitmapPanel::mimeType()
{
    return "application/x-vesk-container-snapshot";
}

void TQnBitmapPanel::setActive(bool value)
{
    m_active = value;
    render();
}

void TQnBitmapPanel::render()
{
    // A nested call, such as one from a resize during renderOnce, only flags that another pass is
    // needed.
    if (m_rendering) {
        m_renderAgain = true;
        return;
    }
    m_rendering = true;
    // Bounded: a layout that kept resizing the panel would not end otherwise.
    for (int pass = 0; pass < 3; ++pass) {
        m_renderAgain = false;
        renderOnce();
        if (!m_renderAgain)
            break;
    }
    m_rendering = false;
    update();
}

void TQnBitmapPanel::renderOnce()
{
    // Clamped to at least 1 x 1 so the pixmap is never empty; the container is resized only when
    // both sides exceed one pixel.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    QPixmap shot;
    // A container with no parent widget is not grabbed; the panel then shows only its window
    // colour under the frame.
    if (m_container && m_container->parentWidget()) {
        if (size.width() > 1 && size.height() > 1)
            m_container->resize(size);
        // The first picture lays the container out at its size; what that
        // posts (a chart's new plot, its bars and marks placed there) is
        // carried out before the picture is taken again.
        m_container->grab();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(m_container, 0);
        }
        shot = m_container->grab();
    }
    m_memory = QPixmap(size);
    m_memory.fill(palette().color(QPalette::Window));
    QPainter painter(&m_memory);
    if (!shot.isNull())
        painter.drawPixmap(0, 0, shot);
    // The frame and hatch darken the picture beneath, as an AND of colours would.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // A focused panel gets a 5 px blue frame, the others 1 px grey. The rectangle is inset by half
    // the pen so the stroke stays inside: a 100 x 50 panel with pen 5 draws at (2.5, 2.5), 95 x
    // 45.
    const int penWidth = m_active ? 5 : 1;
    painter.setPen(QPen(m_active ? QColor(0, 0, 255) : QColor(0x80, 0x80, 0x80), penWidth));
    painter.setBrush(QBrush(QColor(0x80, 0x80, 0x80), Qt::BDiagPattern));
    const qreal half = penWidth / 2.0;
    painter.drawRect(QRectF(half, half, size.width() - penWidth, size.height() - penWidth));
    painter.end();
}

void TQnBitmapPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_memory);
}

void TQnBitmapPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (onResize)
        onResize(this);
    else
        render();
}

void TQnBitmapPanel::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    setActive(true);
}

void TQnBitmapPanel::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    setActive(false);
}

void TQnBitmapPanel::mousePressEvent(QMouseEvent* event)
{
    if (onMouseDown)
        onMouseDown(this, event->button(), event->modifiers());
}

void TQnBitmapPanel::mouseDoubleClickEvent(QMouseEvent*)
{
    if (onDblClick)
        onDblClick(this);
}

void TQnBitmapPanel::startDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mimeType()), QByteArray());
    drag->setMimeData(mime);
    drag->setPixmap(m_memory.scaled(m_memory.size().boundedTo(QSize(160, 120)), Qt::KeepAspectRatio));
    // exec runs a nested event loop in which the panel may be deleted; the guard keeps the
    // callback from touching it then.
    const QPointer<TQnBitmapPanel> self(this);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    QWidget* target = qobject_cast<QWidget*>(drag->target());
    // The cursor position after the drop, in the target's coordinates; with no target it is (0,
    // 0).
    const QPoint pos = target ? target->mapFromGlobal(QCursor::pos()) : QPoint();
    if (onEndDrag)
        onEndDrag(this, target, pos);
}

void TQnBitmapPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (onDragOver && onDragOver(this, event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQnBitmapPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (onDragOver && onDragOver(this, event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQnBitmapPanel::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    if (onDragDrop)
        onDragDrop(this, event->source());
}

TQnContainer* TQnBitmapPanel::container() const
{
    return m_container;
}
