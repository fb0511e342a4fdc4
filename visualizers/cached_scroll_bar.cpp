#include "visualizers/cached_scroll_bar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <vector>

namespace {

// What a kept picture was painted for: the groove's part of it, and for a
// whole bar the slider's range and place too.
struct PaintKey
{
    QSize size;
    qreal ratio = 0;
    qint64 palette = 0;
    int state = 0;
    int direction = 0;
    const void* style = nullptr;
    int orientation = 0;
    bool whole = false;
    int minimum = 0, maximum = 0, position = 0, pageStep = 0, singleStep = 0;
    bool upsideDown = false;
    bool operator==(const PaintKey&) const = default;
};

// The latest pictures painted, newest last.
class TKeptPictures
{
public:
    const QImage* find(const PaintKey& key)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->first == key) {
                std::rotate(it, it + 1, m_kept.end());
                return &m_kept.back().second;
            }
        return nullptr;
    }
    const QImage& keep(const PaintKey& key, QImage image)
    {
        constexpr size_t kKept = 32;
        if (m_kept.size() >= kKept)
            m_kept.erase(m_kept.begin());
        m_kept.emplace_back(key, std::move(image));
        return m_kept.back().second;
    }

private:
    std::vector<std::pair<PaintKey, QImage>> m_kept;
};

TKeptPictures& keptPictures()
{
    static TKeptPictures kept;
    return kept;
}

} // namespace

TCachedScrollBar::TCachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void TCachedScrollBar::paintEvent(QPaintEvent* event)
{
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::paintEvent(event);
        return;
    }
    // What the bar paints with nothing hovered or pressed.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter p(this);
    const qreal ratio = p.device()->devicePixelRatio();
    PaintKey key{size(), ratio, option.palette.cacheKey(), int(option.state), int(option.direction), style(),
                 int(option.orientation)};
    const PaintKey grooveKey = key;
    key.whole = true;
    key.minimum = option.minimum;
    key.maximum = option.maximum;
    key.position = option.sliderPosition;
    key.pageStep = option.pageStep;
    key.singleStep = option.singleStep;
    key.upsideDown = option.upsideDown;
    TKeptPictures& kept = keptPictures();
    if (const QImage* whole = kept.find(key)) {
        p.drawImage(QPoint(0, 0), *whole);
        return;
    }
    auto blank = [&] {
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    // The groove (a gradient the length of the bar) is the costly part:
    // kept apart, for the bar's other places. The rest is painted on it as
    // the style paints it, its edges blending into the groove.
    const QImage* groove = kept.find(grooveKey);
    if (!groove) {
        QImage image = blank();
        QStyleOptionSlider part(option);
        part.subControls = QStyle::SC_ScrollBarGroove;
        QPainter gp(&image);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &part, &gp, this);
        gp.end();
        groove = &kept.keep(grooveKey, std::move(image));
    }
    QImage whole = *groove;
    whole.detach();
    {
        QStyleOptionSlider rest(option);
        rest.subControls = QStyle::SubControls(QStyle::SC_All) & ~QStyle::SC_ScrollBarGroove;
        QPainter wp(&whole);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &rest, &wp, this);
    }
    p.drawImage(QPoint(0, 0), kept.keep(key, std::move(whole)));
}
