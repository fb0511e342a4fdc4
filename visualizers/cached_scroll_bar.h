#pragma once
#include <QImage>
#include <QScrollBar>
#include <QStyle>

class QStyleOptionSlider;

// A scroll bar that keeps what the style painted, shared by every such bar:
// a bar painted before in the same size, state, palette, style, range and
// place is copied, and its groove (a gradient the length of the bar, the
// costly part) is kept for its other places. Hovered or pressed bars are
// painted by the style as they change.
class TCachedScrollBar : public QScrollBar
{
public:
    explicit TCachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
