#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

// A size grip that sits in one corner of its parent and resizes the parent
// while dragged with the left button.
class TCubeResizer : public QWidget
{
    Q_OBJECT
public:
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    explicit TCubeResizer(QWidget* parent = nullptr);

    int corner() const { return m_corner; }
    void setCorner(int corner);
    // Whether the control shapes itself to the triangle of its corner.
    bool shaped() const { return m_shaped; }
    void setShaped(bool on);
    // Fired when a drag changed the parent's client size.
    void setOnResize(std::function<void(TCubeResizer*)> fn) { m_onResize = std::move(fn); }

    // Moves the control into its corner of the parent.
    void placeInCorner();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateShape();

    int m_corner = 2;
    bool m_shaped = true;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
    std::function<void(TCubeResizer*)> m_onResize;
};
