#pragma once
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <functional>

class TQnContainer;

// The snapshot that stands for a container in edit mode: a picture of the
// container under a hatched frame (a thick blue border when active). The
// user selects it, drags it onto another snapshot to exchange the two
// containers, or onto a page tab to move the container there.
class TQnBitmapPanel : public QFrame
{
    Q_OBJECT
public:
    TQnBitmapPanel(TQnContainer* container, QWidget* parent);

    TQnContainer* container() const;
    const QPixmap& memoryPicture() const { return m_memory; }
    bool active() const { return m_active; }
    // Renders the picture again and repaints.
    void setActive(bool value);
    // Renders the container into the picture at the panel's size.
    void render();

    // Handlers the layout manager assigns.
    std::function<void(TQnBitmapPanel*, Qt::MouseButton, Qt::KeyboardModifiers)> onMouseDown;
    std::function<bool(TQnBitmapPanel* target, QObject* source)> onDragOver;
    std::function<void(TQnBitmapPanel* target, QObject* source)> onDragDrop;
    std::function<void(TQnBitmapPanel*)> onResize;
    std::function<void(TQnBitmapPanel*)> onDblClick;
    // After a drag of this snapshot ended: the widget it was dropped on (or
    // null) and the point in that widget's coordinates.
    std::function<void(TQnBitmapPanel*, QObject* target, const QPoint& pos)> onEndDrag;

    // Starts dragging this snapshot (blocks until the drop).
    void startDrag();
    // The mime type a dragged snapshot carries.
    static const char* mimeType();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointer<TQnContainer> m_container;
    QPixmap m_memory;
    bool m_active = false;
    void renderOnce();

    bool m_rendering = false;
    // A resize while rendering asks for one more picture at the new size.
    bool m_renderAgain = false;
};
