#include "visualizers/cached_scroll_bar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <vector>

namespace {

// What a kept groove was painted for.
struct GrooveKey
{
    QSize size;
    qreal ratio = 0;
    qint64 palette = 0;
    int state = 0;
    int direction = 0;
    const void* style = nullptr;
    bool operator==(const GrooveKey&) const = default;
};

// The latest grooves painted, newest last.
std::vector<std::pair<GrooveKey, QImage>>& keptGrooves()
{
    static std::vector<std::pair<GrooveKey, QImage>> kept;
    return kept;
}

} // namespace

TCachedScrollBar::TCachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

QImage TCachedScrollBar::groove(const QStyleOptionSlider& option, qreal ratio) const
{
    const GrooveKey key{size(), ratio, option.palette.cacheKey(), int(option.state), int(option.direction), style()};
    auto& kept = keptGrooves();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->first == key) {
            std::rotate(it, it + 1, kept.end());
            return kept.back().second;
        }
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QStyleOptionSlider part(option);
        part.subControls = QStyle::SC_ScrollBarGroove;
        QPainter p(&image);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &part, &p, this);
    }
    constexpr size_t kKept = 16;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.emplace_back(key, image);
    return image;
}

void TCachedScrollBar::paintEvent(QPaintEvent* event)
{
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::paintEvent(event);
        return;
    }
    // What the bar paints with nothing hovered or pressed: the kept groove,
    // then the rest as the style paints it, its edges blending into the groove.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), groove(option, p.device()->devicePixelRatio()));
    option.subControls = QStyle::SubControls(QStyle::SC_All) & ~QStyle::SC_ScrollBarGroove;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
}
