/*
 * Draws onto Qt charts what their series do not: label formats for value axes that follow the tick
 * step, bottom-axis ticks thinned until their labels fit, boxed text marks, and depth faces that
 * show a chart in volume. Bar geometry comes from chartBarRect, which both the marks (through
 * chartBarTop) and the depth faces use, so they follow the same layout. fitBottomAxisTicks keeps
 * state in dynamic properties on each axis: the tick count first asked for and whether ticks are
 * thinned. Later calls can therefore bring the first count back. drawChartDepth maps values
 * through the chart's axes, so it needs a laid-out chart, and it returns every item it adds as a
 * child of the chart.
 */
#include "visualizers/chart_drawing.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QPen>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

namespace {

// Above the grid and the axes, below every series.
constexpr qreal kDepthZ = 3.5;

// Perceived brightness on the 0–255 scale of the channels, weighted as in the BT.601 luma formula:
// white gives 255, black 0.
double luminance(const QColor& c)
{
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// The fewest decimals (at most six) that write every tick from lo in steps
// of step exactly.
int decimalsFor(double lo, double step)
{
    // Tries n = 0..5 and accepts n once both lo and step, times 10^n, lie within a relative 1e-6
    // of an integer. Example: lo 0 and step 0.25 fail at n=0 (0.25) and n=1 (2.5) and pass at n=2
    // (25), so labels get two decimals.
    for (int n = 0; n < 6; ++n) {
        const double scale = std::pow(10.0, n);
        // The tolerance grows with the magnitude, so float noise in large values still counts as
        // whole.
        auto whole = [scale](double v) { return std::abs(v * scale - std::round(v * scale)) < 1e-6 * std::max(1.0, std::abs(v * scale)); };
        if (whole(lo) && whole(step))
            return n;
    }
    return 6;
}

// A filled polygon, a child of the chart, edged with a slightly darker one-pixel cosmetic pen
// (width 0) and placed on the depth layer.
QGraphicsPolygonItem* face(QChart* chart, const QPolygonF& polygon, const QColor& color)
{
    auto* item = new QGraphicsPolygonItem(polygon, chart);
    item->setBrush(color);
    item->setPen(QPen(color.darker(120), 0));
    item->setZValue(kDepthZ);
    return item;
}

// The top and side faces of a drawn rectangle pushed back by d.
void boxFaces(QChart* chart, const QRectF& r, const QPointF& d, const QColor& color, QList<QGraphicsItem*>& out)
{
    // An empty rectangle, such as a zero-value bar, gets no faces.
    if (r.isEmpty())
        return;
    // Top face: the top edge and its copy shifted by d, shaded less than the side face so the two
    // read apart.
    out << face(chart, QPolygonF({r.topLeft(), r.topRight(), r.topRight() + d, r.topLeft() + d}), color.darker(115));
    out << face(chart, QPolygonF({r.topRight(), r.bottomRight(), r.bottomRight() + d, r.topRight() + d}), color.darker(150));
}

// The band behind a line through points.
void band(QChart* chart, const QList<QPointF>& points, const QPointF& d, const QColor& color, QList<QGraphicsItem*>& out)
{
    // A light face, so the line itself keeps its width in front of it.
    QColor fill = color.lighter(140);
    fill.setAlpha(110);
    // One quad per pair of neighbouring points, so a series of fewer than two points adds nothing.
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        auto* item = face(chart, QPolygonF({points[i], points[i + 1], points[i + 1] + d, points[i] + d}), fill);
        item->setPen(QPen(color.darker(110), 0));
        out << item;
    }
}

// Each point of xy mapped to chart coordinates through the axes attached to series. For an area,
// xy is its upper line and series is the area itself.
QList<QPointF> positions(QChart* chart, QXYSeries* xy, QAbstractSeries* series)
{
    QList<QPointF> out;
    for (int i = 0; i < xy->count(); ++i)
        out << chart->mapToPosition(xy->at(i), series);
    return out;
}

} // namespace

void removeChartAxis(QChart* chart, QAbstractAxis* axis)
{
    // A hidden axis hides what it draws.
    axis->setVisible(false);
    chart->removeAxis(axis);
    // The chart gives up ownership in removeAxis, so the axis is deleted here.
    delete axis;
}

void useProgramNumbers(QChart* chart)
{
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Without this, the chart's locale would not reach the axis labels.
    chart->setLocalizeNumbers(true);
}

void groupValueAxisLabels(QValueAxis* axis)
{
    auto apply = [axis] {
        // The step the labels actually use is the interval for dynamic ticks, else the range split
        // into tickCount-1 gaps (at least one). Example: range 0..1 with 5 ticks gives step 0.25
        // and format %.2f.
        const double step = axis->tickType() == QValueAxis::TicksDynamic
                                ? axis->tickInterval()
                                : (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
        const double lo = axis->tickType() == QValueAxis::TicksDynamic ? axis->tickAnchor() : axis->min();
        const QString format = QStringLiteral("%.%1f").arg(decimalsFor(lo, step));
        // Set only when it differs, so repeated signals leave an unchanged format alone.
        if (axis->labelFormat() != format)
            axis->setLabelFormat(format);
    };
    apply();
    // The axis is the connections' context, so they end when the axis is deleted.
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, apply);
    QObject::connect(axis, &QValueAxis::tickCountChanged, axis, apply);
    QObject::connect(axis, &QValueAxis::tickIntervalChanged, axis, apply);
    QObject::connect(axis, &QValueAxis::tickTypeChanged, axis, apply);
}

// Each category is centred on its index and spans barWidth in category units, split evenly among
// the sets. Example: barWidth 0.5, two sets, category 3: set 0 spans 2.75..3.0 and set 1 spans
// 3.0..3.25. The bar runs from the value to zero along the value axis.
QRectF chartBarRect(QChart* chart, QAbstractBarSeries* series, int set, int category, double value)
{
    // At least one set, so an empty series does not divide by zero.
    const int sets = std::max(1, int(series->count()));
    const qreal width = series->barWidth();
    const qreal from = category - width / 2 + width * set / sets;
    const qreal to = category - width / 2 + width * (set + 1) / sets;
    // A horizontal series swaps roles: categories run along y and values along x. normalized()
    // keeps the size positive for negative values.
    if (qobject_cast<QHorizontalBarSeries*>(series))
        return QRectF(chart->mapToPosition(QPointF(0, from), series), chart->mapToPosition(QPointF(value, to), series))
            .normalized();
    return QRectF(chart->mapToPosition(QPointF(from, value), series), chart->mapToPosition(QPointF(to, 0), series))
        .normalized();
}

// The outer end is the one away from zero: right or top for positive values, left or bottom for
// negative ones.
QPointF chartBarTop(QChart* chart, QAbstractBarSeries* series, int set, int category, double value)
{
    const QRectF r = chartBarRect(chart, series, set, category, value);
    if (qobject_cast<QHorizontalBarSeries*>(series))
        return value < 0 ? QPointF(r.left(), r.center().y()) : QPointF(r.right(), r.center().y());
    return value < 0 ? QPointF(r.center().x(), r.bottom()) : QPointF(r.center().x(), r.top());
}

double chartRoundStep(double step)
{
    // Takes the power of ten at or below step and returns the first of 1, 2, 5 and 10 times it
    // that reaches step, allowing for rounding. Example: 0.37 gives power 0.1 and returns 0.5, and
    // 20 returns 20. step must be positive, since log10 of zero or less is not finite.
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= step * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

QGraphicsItem* addChartMark(QChart* chart, const QString& text, const QPointF& at, qreal gap)
{
    // Across the chart's width; up and down as far as it goes.
    const QRectF room = chart->rect().adjusted(0, -1e6, 0, 1e6);
    return addChartMark(chart, text, at, TChartMarkSide::Above, gap, room);
}

QGraphicsItem* addChartMark(QChart* chart, const QString& text, const QPointF& at, TChartMarkSide side, qreal gap,
                            const QRectF& room, QList<QRectF>* taken)
{
    auto* label = new QGraphicsSimpleTextItem(text, chart);
    // The label is made first because its bounding rectangle gives the text size the placement
    // needs.
    const QRectF box = label->boundingRect();
    QPointF pos;
    switch (side) {
    case TChartMarkSide::Above: pos = QPointF(at.x() - box.width() / 2, at.y() - box.height() - gap); break;
    case TChartMarkSide::Right: pos = QPointF(at.x() + gap, at.y() - box.height() / 2); break;
    case TChartMarkSide::Left: pos = QPointF(at.x() - gap - box.width(), at.y() - box.height() / 2); break;
    }
    // A mark near the room's edge moves in rather than losing its ends.
    pos.setX(std::max(std::min(pos.x(), room.right() - box.width() - 3), room.left() + 3));
    if (side != TChartMarkSide::Above)
        pos.setY(std::min(pos.y(), room.bottom() - box.height() - 1));
    pos.setY(std::max(pos.y(), room.top() + 1));
    // The outline is the label plus the 2×1 px margin of its background, and overlaps are tested
    // against it.
    const QRectF outline = QRectF(pos, box.size()).adjusted(-2, -1, 2, 1);
    // The first mark to claim a place wins. A later overlapping mark is deleted, so callers get
    // null and must handle it.
    if (taken) {
        for (const QRectF& other : std::as_const(*taken))
            if (other.intersects(outline)) {
                delete label;
                return nullptr;
            }
        taken->append(outline);
    }
    label->setPos(pos);
    // The background is a child of the label in the label's coordinates, painted behind it by
    // ItemStacksBehindParent.
    auto* background = new QGraphicsRectItem(box.adjusted(-2, -1, 2, 1), label);
    background->setBrush(Qt::white);
    background->setPen(QPen(Qt::gray));
    background->setFlag(QGraphicsItem::ItemStacksBehindParent);
    // Z 10 lifts the mark above the series and the depth faces.
    label->setZValue(10);
    return label;
}

namespace {

// The widest label of ticks from first in steps of step up to hi.
qreal widestLabel(const QFontMetricsF& metrics, const QLocale& locale, double first, double step, double hi,
                  int decimals)
{
    qreal widest = 0;
    int n = 0;
    // Steps from first to hi with a small allowance for float drift, measuring at most 50 labels
    // so that a tiny step cannot run long.
    for (double v = first; v <= hi + step * 1e-9 && n < 50; v += step, ++n)
        widest = std::max(widest, metrics.horizontalAdvance(locale.toString(std::abs(v) < step * 1e-9 ? 0.0 : v, 'f', decimals)));
    return widest;
}

constexpr qreal kLabelGap = 12;

void fitValueTicks(QChart* chart, QValueAxis* axis)
{
    const qreal width = chart->plotArea().width();
    const double lo = axis->min(), hi = axis->max();
    // Nothing to fit before the plot has a width, or when the range is empty or inverted.
    if (width <= 0 || !(hi > lo))
        return;
    const QFontMetricsF metrics(axis->labelsFont());
    // Labels are measured in the locale the axis writes them in.
    const QLocale locale = chart->localizeNumbers() ? chart->locale() : QLocale::c();
    const double span = hi - lo;
    // A step fits when its width on screen (step/span of the plot width) reaches the widest label
    // at that step's decimals plus the gap. Example: span 100 over 400 px and step 10 give 40 px,
    // and labels 25 px wide plus 12 fit.
    auto fits = [&](double first, double step) {
        return step / span * width >= widestLabel(metrics, locale, first, step, hi, decimalsFor(first, step)) + kLabelGap;
    };
    // An axis with ticks of its own step (uniform scaling) keeps at least
    // that step; one with a count of ticks gets that count back once its
    // labels fit again, else round steps that fit.
    const bool thinned = axis->property("veskThinned").toBool();
    if (axis->tickType() == QValueAxis::TicksDynamic && !thinned) {
        const double step = axis->tickInterval();
        // The first tick at or above lo on the grid of the axis's own anchor.
        const double first = axis->tickAnchor() + std::ceil((lo - axis->tickAnchor()) / step - 1e-9) * step;
        if (step > 0 && !fits(first, step))
            for (double next = chartRoundStep(step * 1.0001), n = 0; n < 40; next = chartRoundStep(next * 1.0001), ++n)
                if (fits(std::ceil(lo / next - 1e-9) * next, next) || next > span) {
                    axis->setTickInterval(next);
                    return;
                }
        // A step of the axis's own that already fits is left unchanged.
        return;
    }
    // The count is recorded only while the axis is not thinned, so the count first asked for
    // survives the dynamic ticks used while thinned.
    if (!thinned)
        axis->setProperty("veskTickCount", axis->tickCount());
    // At least two ticks, so the division by count - 1 below is never by zero.
    const int count = std::max(2, axis->property("veskTickCount").toInt());
    // The count's own steps are kept only where they are round numbers from
    // a round start: "1,00 3,75 6,50" is no scale to read a value off.
    const double even = span / (count - 1);
    // Example: 0..10 with 5 ticks gives even 2.5, and chartRoundStep(2.5) is 5, so the step is not
    // round; 0..8 with 5 ticks gives 2 from a start of 0, which is round.
    const bool round = std::abs(chartRoundStep(even) - even) <= even * 1e-9
                       && std::abs(lo / even - std::round(lo / even)) <= 1e-9 * std::max(1.0, std::abs(lo / even));
    if (round && fits(lo, even)) {
        // A thinned axis whose first count fits again goes back to fixed ticks with that count.
        if (thinned) {
            axis->setProperty("veskThinned", false);
            axis->setTickType(QValueAxis::TicksFixed);
            axis->setTickCount(count);
        }
        return;
    }
    // Round steps, from about the count asked for (a little finer when the
    // count's steps are not round), each the next larger, until the labels
    // stand apart.
    for (double next = chartRoundStep(round ? even : span / (count + 1)), n = 0; n < 40;
         next = chartRoundStep(next * 1.0001), ++n) {
        // The first multiple of the step at or above lo, so the ticks fall on round values.
        const double anchor = std::ceil(lo / next - 1e-9) * next;
        if (fits(anchor, next) || next > span) {
            axis->setProperty("veskThinned", true);
            axis->setTickType(QValueAxis::TicksDynamic);
            axis->setTickAnchor(anchor);
            axis->setTickInterval(next);
            return;
        }
    }
}

void fitDateTicks(QChart* chart, QDateTimeAxis* axis)
{
    const qreal width = chart->plotArea().width();
    if (width <= 0)
        return;
    // As many ticks as were asked for, where their labels stand apart.
    bool known = false;
    // toInt reports false only when the property is missing, so the count is recorded on the first
    // call alone and later calls compare against it, not against a count they set.
    int wanted = axis->property("veskTickCount").toInt(&known);
    if (!known) {
        wanted = axis->tickCount();
        axis->setProperty("veskTickCount", wanted);
    }
    const QFontMetricsF metrics(axis->labelsFont());
    // The width of the label for the axis maximum, in the axis's format, stands for every label.
    const qreal label = metrics.horizontalAdvance(chart->locale().toString(axis->max(), axis->format()));
    // The axis gives a date label about the room between two ticks and cuts
    // it short well before the labels touch.
    const int fit = std::max(2, int(width / (label * 1.5 + kLabelGap)) + 1);
    // Never more ticks than were asked for; never fewer than two unless fewer were asked for.
    const int count = std::min(wanted, fit);
    if (axis->tickCount() != count)
        axis->setTickCount(count);
}

} // namespace

void fitBottomAxisTicks(QChart* chart)
{
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
        // Category axes and axes that show no labels are skipped; axes other than value and date
        // axes are left as they are.
        if (!axis->isVisible() || !axis->labelsVisible() || qobject_cast<QCategoryAxis*>(axis))
            continue;
        if (auto* values = qobject_cast<QValueAxis*>(axis))
            fitValueTicks(chart, values);
        else if (auto* dates = qobject_cast<QDateTimeAxis*>(axis))
            fitDateTicks(chart, dates);
    }
}

QList<QGraphicsItem*> drawChartDepth(QChart* chart, qreal depth)
{
    QList<QGraphicsItem*> out;
    // d points right and up, since y grows downward in the scene.
    const QPointF d(depth, -depth);
    for (QAbstractSeries* series : chart->series()) {
        if (!series->isVisible())
            continue;
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            const auto sets = bars->barSets();
            for (int k = 0; k < sets.size(); ++k)
                for (int i = 0; i < sets[k]->count(); ++i) {
                    // Narrow bars get a shallow depth: it never hides the next bar.
                    const QRectF r = chartBarRect(chart, bars, k, i, sets[k]->at(i));
                    const bool horizontal = qobject_cast<QHorizontalBarSeries*>(bars) != nullptr;
                    // Half the bar's size across caps the depth: a 10 px wide bar with depth 8
                    // gets 5.
                    const qreal room = (horizontal ? r.height() : r.width()) / 2;
                    boxFaces(chart, r, d * std::min<qreal>(1, room / depth), sets[k]->color(), out);
                }
        } else if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            // An area gets a band along its upper line only.
            band(chart, positions(chart, area->upperSeries(), series), d, area->color(), out);
        } else if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            const qreal r = scatter->markerSize() / 2;
            for (const QPointF& p : positions(chart, scatter, series)) {
                // Each point gets a disc the marker's size, shifted half the depth up and right,
                // on the depth layer under the markers.
                auto* shadow = new QGraphicsEllipseItem(QRectF(p + d / 2 - QPointF(r, r), QSizeF(2 * r, 2 * r)), chart);
                shadow->setBrush(scatter->color().darker(150));
                shadow->setPen(Qt::NoPen);
                shadow->setZValue(kDepthZ);
                out << shadow;
            }
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            const QList<QPointF> points = positions(chart, line, series);
            const qreal thick = line->pen().widthF();
            // A two-point line thicker than 4 px is drawn as a bar: a rectangle spanning the
            // points, widened by the pen's thickness up and down.
            if (thick > 4 && points.size() == 2) {
                // A thick segment is a bar lying along it.
                const QRectF r = QRectF(points[0], points[1]).normalized().adjusted(0, -thick / 2, 0, thick / 2);
                boxFaces(chart, r, d, line->pen().color(), out);
            } else {
                band(chart, points, d, line->pen().color(), out);
            }
        } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            // A pie of no records (or of nothing but zeros) draws no slice,
            // so it has no rim either.
            if (pie->sum() <= 0)
                continue;
            const QRectF plot = chart->plotArea();
            // Radius and centre are computed from pieSize and the position fractions of the plot
            // area.
            const qreal radius = pie->pieSize() * std::min(plot.width(), plot.height()) / 2;
            const QPointF centre(plot.left() + plot.width() * pie->horizontalPosition(),
                                 plot.top() + plot.height() * pie->verticalPosition());
            // The rim is the pie's disc moved down by depth on the layer under the slices, so only
            // its lower edge shows.
            auto* rim = new QGraphicsEllipseItem(QRectF(centre - QPointF(radius, radius) + QPointF(0, depth),
                                                        QSizeF(2 * radius, 2 * radius)), chart);
            // A positive sum implies at least one slice, so first() has an element.
            rim->setBrush(pie->slices().first()->color().darker(170));
            rim->setPen(Qt::NoPen);
            rim->setZValue(kDepthZ);
            out << rim;
        }
    }
    return out;
}

QColor chartBackground(QChart* chart)
{
    const QBrush brush = chart->backgroundBrush();
    // A gradient with stops gives its first stop's colour; otherwise the brush's plain colour.
    if (const QGradient* gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().first().second;
    return brush.color();
}

QColor visibleOn(const QColor& color, const QColor& background)
{
    QColor c = color;
    // Up to 8 steps, each darkening by 25% on a light background (luminance over 128) or
    // lightening by 50% on a dark one, until the luminances differ by at least 60. Example: yellow
    // 255,255,0 (about 226) on white (255) is 29 apart, and one darkening gives 204,204,0 (about
    // 181), 74 apart, so the loop stops.
    for (int i = 0; i < 8 && std::abs(luminance(c) - luminance(background)) < 60; ++i)
        c = luminance(background) > 128 ? c.darker(125) : c.lighter(150);
    return c;
}

QColor outlineOf(const QColor& color)
{
    // Colours of HSL lightness over 150 get a fixed dark grey; others a shade 160% darker.
    return color.lightness() > 150 ? QColor(0x60, 0x60, 0x60) : color.darker(160);
}

QColor seeThrough(const QColor& color)
{
    QColor c = color;
    // 170 of 255 opaque.
    c.setAlpha(170);
    return c;
}
