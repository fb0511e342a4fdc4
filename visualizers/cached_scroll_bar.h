#pragma once
#include <QImage>
#include <QScrollBar>
#include <QStyle>

class QStyleOptionSlider;

// A scroll bar that keeps what the style painted of its groove, shared by
// every such bar: the groove (a gradient the length of the bar, the costly
// part) is redrawn only when the size, the state, the palette or the style
// changes. The slider and the buttons are painted on it as they are; hovered
// or pressed bars are painted whole by the style.
class TCachedScrollBar : public QScrollBar
{
public:
    explicit TCachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage groove(const QStyleOptionSlider& option, qreal ratio) const;
};
