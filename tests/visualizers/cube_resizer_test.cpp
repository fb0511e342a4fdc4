/*
 * Drags a TCubeResizer grip with synthetic press, move and release events, then checks the parent
 * panel's new geometry, where the grip sits afterwards and that its callback fired once.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include "visualizers/cube_resizer.h"

namespace {

// The local position is mapped from the global one when each event is sent, so after the panel
// moves the grip still sees the pointer where it really is.
void send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(CubeResizer, DragResizesParentAndStaysInCorner)
{
    // The drag is 30 by 20 on a 200 by 100 panel at (50, 40). Corner 2 grows the panel in place to
    // 230 by 120. Corner 0 moves it to (80, 60) and shrinks it to 170 by 80.
    for (int corner : {2, 0}) {
        SCOPED_TRACE(corner);
        QWidget host;
        host.resize(400, 300);
        QWidget panel(&host);
        panel.setGeometry(50, 40, 200, 100);
        TCubeResizer grip(&panel);
        grip.setCorner(corner);
        int fired = 0;
        grip.setOnResize([&](TCubeResizer*) { ++fired; });
        const QPoint start = grip.mapToGlobal(QPoint(grip.width() / 2, grip.height() / 2));
        send(&grip, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(&grip, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        send(&grip, QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
        if (corner == 2) {
            EXPECT_EQ(panel.geometry(), QRect(50, 40, 230, 120));
            EXPECT_EQ(grip.geometry().bottomRight(), panel.rect().bottomRight());
        } else {
            // The top-left corner moves the panel's left and top.
            EXPECT_EQ(panel.geometry(), QRect(80, 60, 170, 80));
            EXPECT_EQ(grip.pos(), QPoint(0, 0));
        }
        EXPECT_EQ(fired, 1);
    }
}
