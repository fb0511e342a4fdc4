// The points of a chart: the filter a clicked point selects, their colours,
// the selection and the value marks beside them.

#include "visualizers/db_chart.h"
#include "visualizers/chart_drawing.h"
#include "visualizers/chart_pie_labels.h"

#include "foundation/colour_codes.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QPieLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

namespace {

const QColor kGrey(0x80, 0x80, 0x80);

bool isTextField(const TField* f)
{
    return f && (f->dataType() == TFieldType::ftString || f->dataType() == TFieldType::ftWideString
                 || f->dataType() == TFieldType::ftFixedChar || f->dataType() == TFieldType::ftMemo);
}

} // namespace

QString TQnDBChart::PointFilterText() const
{
    if (m_clickedSeries < 0 || m_clickedSeries >= int(m_series.size()))
        return {};
    const TSeries& s = m_series[size_t(m_clickedSeries)];
    const size_t i = size_t(m_clickedPoint);
    if (i >= s.y.size())
        return {};
    TChartPointFilter p;
    p.gantt = s.kind == TGraphType::gtGantt;
    p.pointChart = m_graphType == TGraphType::gtPoint;
    p.xField = m_plan.xField;
    p.xIsDate = m_xIsDate;
    p.x = s.x[i];
    p.xText = s.xTexts.value(int(i));
    p.yField = s.plan.yField;
    p.y = s.y[i];
    p.labelField = s.plan.labelField;
    p.label = s.labels.value(int(i));
    p.labelIsText = dataSet() && isTextField(dataSet()->findField(p.labelField));
    if (p.gantt) {
        p.startField = m_plan.startField;
        p.start = s.start[i];
        p.end = s.end[i];
    }
    return chartPointFilterText(p);
}

void TQnDBChart::withPointFilter(const std::function<void()>& fn)
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    const QString saved = ds->filter();
    const bool wasFiltered = ds->filtered();
    // The saved filter comes back however fn ends; the chart is built again
    // neither under the point's filter nor when the saved one returns.
    struct Restore
    {
        TDataSet* ds;
        QString filter;
        bool filtered;
        bool& hold;
        bool held;
        ~Restore()
        {
            try {
                ds->setFilter(filter);
                ds->setFiltered(filtered);
            } catch (...) {
            }
            hold = held;
        }
    } restore{ds, saved, wasFiltered, m_holdBuild, m_holdBuild};
    m_holdBuild = true;
    ds->setFilter(chartPointFilterWithSaved(PointFilterText(), saved));
    ds->setFiltered(true);
    fn();
}

QColor TQnDBChart::basePointColor(int series, int point) const
{
    const TSeries& s = m_series[size_t(series)];
    if (s.kind == TGraphType::gtGantt)
        return s.colors.value(point);
    return colour_codes::toColor(s.plan.color);
}

QColor TQnDBChart::pointColor(int series, int point) const
{
    const TSeries& s = m_series[size_t(series)];
    if (s.kind == TGraphType::gtGantt)
        return static_cast<QXYSeries*>(s.series.value(point))->pen().color();
    if (auto* pie = qobject_cast<QPieSeries*>(s.series.value(0)))
        return pie->slices().value(point)->color();
    if (s.barSet)
        return s.barSet->isBarSelected(point) ? s.barSet->selectedColor() : s.barSet->color();
    if (auto* xy = qobject_cast<QXYSeries*>(s.series.value(0))) {
        const auto config = xy->pointConfiguration(point);
        return config.contains(QXYSeries::PointConfiguration::Color)
                   ? config.value(QXYSeries::PointConfiguration::Color).value<QColor>()
                   : xy->color();
    }
    if (auto* area = qobject_cast<QAreaSeries*>(s.series.value(0))) {
        const auto config = area->upperSeries()->pointConfiguration(point);
        return config.value(QXYSeries::PointConfiguration::Color, area->color()).value<QColor>();
    }
    return {};
}

void TQnDBChart::paintPoint(int series, int point, const QColor& color)
{
    TSeries& s = m_series[size_t(series)];
    if (s.kind == TGraphType::gtGantt) {
        auto* bar = static_cast<QXYSeries*>(s.series.value(point));
        QPen pen = bar->pen();
        pen.setColor(color);
        bar->setPen(pen);
    } else if (auto* pie = qobject_cast<QPieSeries*>(s.series.value(0))) {
        pie->slices().value(point)->setColor(color);
    } else if (s.barSet) {
        s.barSet->setSelectedColor(kGrey);
        if (color == kGrey)
            s.barSet->selectBar(point);
        else
            s.barSet->deselectBar(point);
    } else if (auto* xy = qobject_cast<QXYSeries*>(s.series.value(0))) {
        xy->setPointConfiguration(point, QXYSeries::PointConfiguration::Color, color);
    } else if (auto* area = qobject_cast<QAreaSeries*>(s.series.value(0))) {
        area->upperSeries()->setPointConfiguration(point, QXYSeries::PointConfiguration::Color, color);
    }
}

void TQnDBChart::SelectPoint(int series, int point)
{
    if (series < 0 || series >= int(m_series.size()) || point < 0 || size_t(point) >= m_series[size_t(series)].y.size())
        return;
    if (m_clickedSeries >= 0 && m_clickedSeries < int(m_series.size()))
        paintPoint(m_clickedSeries, m_clickedPoint, m_clickedColor);
    m_clickedColor = pointColor(series, point);
    paintPoint(series, point, kGrey);
    m_clickedSeries = series;
    m_clickedPoint = point;
}

QString TQnDBChart::markText(const TSeries& s, int point, double total) const
{
    const double v = s.y[size_t(point)];
    switch (m_markType) {
    case TMarkType::mtLabel: return s.labels.value(point);
    case TMarkType::mtPercent:
        return total != 0 ? QString::number(v / total * 100, 'f', 0) + QLatin1Char('%') : QString();
    case TMarkType::mtValue: return chartMarkValue(v);
    case TMarkType::mtNone: break;
    }
    return QString();
}

namespace {

double seriesTotal(const std::vector<double>& y)
{
    double total = 0;
    for (double v : y)
        total += v;
    return total;
}

} // namespace

void TQnDBChart::applyMarks()
{
    const bool on = m_markType != TMarkType::mtNone;
    for (TSeries& s : m_series) {
        const double total = seriesTotal(s.y);
        if (auto* pie = qobject_cast<QPieSeries*>(s.series.value(0))) {
            const auto slices = pie->slices();
            for (int i = 0; i < slices.size(); ++i) {
                slices[i]->setLabel(markText(s, i, total));
                slices[i]->setLabelVisible(on);
            }
            // The legend names each slice by its label (its value without
            // one), whatever its mark shows.
            for (QLegendMarker* marker : chart()->legend()->markers(pie)) {
                const auto* slice = static_cast<QPieLegendMarker*>(marker)->slice();
                const int i = int(slices.indexOf(slice));
                const QString name = s.labels.value(i);
                if (i >= 0)
                    marker->setLabel(name.isEmpty() ? chartMarkValue(s.y[size_t(i)]) : name);
            }
        } else if (s.barSet) {
            // Bars get the same marks as the other kinds, above their points.
            static_cast<QAbstractBarSeries*>(s.series.value(0))->setLabelsVisible(false);
        }
    }
    placeMarks();
}

void TQnDBChart::fitPies()
{
    int pieCount = 0;
    for (const TSeries& s : m_series)
        pieCount += qobject_cast<QPieSeries*>(s.series.value(0)) != nullptr;
    if (pieCount == 0)
        return;
    const QRectF area = chart()->plotArea();
    for (const TSeries& s : m_series)
        fitPieLabels(qobject_cast<QPieSeries*>(s.series.value(0)), area.width() / pieCount,
                     std::min(area.width(), area.height()), pieCount > 1 ? 0.9 / pieCount : 0.7);
}

namespace {

// Names under the plot at their places (x in the chart's coordinates, left
// to right): every n-th name, n the least that lets the widest name (the
// line's height, upright) stand between its neighbours with a gap, so no two
// touch and none is cut; names of places out of sight are left out.
QList<QGraphicsItem*> drawThinnedNames(QChart* c, const QStringList& names, const QList<double>& xs,
                                       const QFont& font, bool upright = false)
{
    QList<QGraphicsItem*> items;
    const QRectF plot = c->plotArea();
    const QFontMetricsF metrics(font);
    double widest = 0, nearest = 0;
    for (int i = 0; i < names.size(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(names[i]));
        if (i > 0) {
            const double d = xs[i] - xs[i - 1];
            nearest = i == 1 ? d : std::min(nearest, d);
        }
    }
    const double across = upright ? metrics.height() : widest;
    const int step = nearest > 0 ? std::max(1, int(std::ceil((across + 8) / nearest))) : 1;
    const QAbstractAxis* values = c->axes(Qt::Vertical).value(0);
    const QBrush ink = values ? values->labelsBrush() : QBrush(Qt::black);
    for (int i = 0; i < names.size(); i += step) {
        const double x = xs[i];
        if (x < plot.left() - 0.5 || x > plot.right() + 0.5)
            continue;
        auto* item = new QGraphicsSimpleTextItem(names[i], c);
        item->setFont(font);
        item->setBrush(ink);
        const double length = metrics.horizontalAdvance(names[i]);
        if (upright) {
            // Read from below, its end under the plot.
            item->setRotation(-90);
            item->setPos(x - metrics.height() / 2, plot.bottom() + 6 + length);
        } else {
            item->setPos(x - length / 2, plot.bottom() + 6);
        }
        item->setZValue(10);
        items << item;
    }
    return items;
}

// The names of a naming axis under their points, upright when the axis'
// labels are turned. The axis' own labels keep their room but are not
// drawn: it would cut each name to the room between two points.
QList<QGraphicsItem*> drawAxisNames(QChart* c, bool upright)
{
    auto* axis = qobject_cast<QCategoryAxis*>(c->axes(Qt::Horizontal).value(0));
    const QRectF plot = c->plotArea();
    if (!axis || axis->count() == 0 || !axis->isVisible() || plot.width() <= 0 || axis->max() <= axis->min())
        return {};
    const QStringList names = axis->categoriesLabels();
    const double perUnit = plot.width() / (axis->max() - axis->min());
    QList<double> xs;
    for (const QString& name : names)
        xs << plot.left() + (axis->endValue(name) - axis->min()) * perUnit;
    return drawThinnedNames(c, names, xs, axis->labelsFont(), upright);
}

// The names of the bands of vertical bars, level under their bands: the
// axis' own labels, cut to the band's width when they do not fit, are not
// drawn.
QList<QGraphicsItem*> drawBandNames(QChart* c, QBarCategoryAxis* bands)
{
    QAbstractSeries* bars = nullptr;
    for (QAbstractSeries* series : c->series())
        if (series->attachedAxes().contains(bands))
            bars = series;
    if (!bars || bands->count() == 0 || !bands->isVisible() || c->plotArea().width() <= 0)
        return {};
    QStringList names;
    QList<double> xs;
    for (int i = 0; i < bands->count(); ++i) {
        // An invisible mark tells apart a name met again; it is not shown.
        names << QString(bands->at(i)).remove(QChar(0x200B));
        xs << c->mapToPosition(QPointF(i, 0), bars).x();
    }
    return drawThinnedNames(c, names, xs, bands->labelsFont());
}

} // namespace

void TQnDBChart::placeMarks()
{
    for (QGraphicsItem* item : std::as_const(m_marks))
        delete item;
    m_marks.clear();
    fitPies();
    QChart* c = chart();
    // The range the marks beside horizontal bars need comes first: the
    // labels of the value axis are fitted to the range they will show.
    if (m_markType != TMarkType::mtNone)
        makeRoomBesideBars();
    fitBottomAxisTicks(c);
    if (m_3d)
        m_marks << drawChartDepth(c);
    m_marks << drawAxisNames(c, m_vertical);
    if (auto* bands = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal).value(0)); bands && !m_vertical)
        m_marks << drawBandNames(c, bands);
    if (m_markType == TMarkType::mtNone)
        return;
    // Marks stay across the plot (Gantt marks and those of horizontal bars
    // inside it); one that would touch a mark drawn before is left out.
    const QRectF plot = c->plotArea();
    const QRectF across(plot.left(), c->rect().top(), plot.width(), c->rect().height());
    QList<QRectF> taken;
    for (TSeries& s : m_series) {
        if (qobject_cast<QPieSeries*>(s.series.value(0)))
            continue;
        const double total = seriesTotal(s.y);
        auto* bars = s.barSet ? qobject_cast<QAbstractBarSeries*>(s.series.value(0)) : nullptr;
        const int set = bars ? int(bars->barSets().indexOf(s.barSet)) : -1;
        const bool lying = s.kind == TGraphType::gtHorizBar && bars;
        const bool gantt = s.kind == TGraphType::gtGantt;
        for (size_t i = 0; i < s.y.size(); ++i) {
            const QString text = markText(s, int(i), total);
            if (text.isEmpty())
                continue;
            QAbstractSeries* series = gantt ? s.series.value(int(i)) : s.series.value(0);
            QPointF at;
            if (bars)
                at = chartBarTop(c, bars, set, int(i), s.y[i]);
            else if (auto* area = qobject_cast<QAreaSeries*>(series))
                at = c->mapToPosition(area->upperSeries()->at(int(i)), series);
            else if (auto* xy = qobject_cast<QXYSeries*>(series); xy && gantt)
                at = (c->mapToPosition(xy->at(0), series) + c->mapToPosition(xy->at(1), series)) / 2;
            else if (auto* xy = qobject_cast<QXYSeries*>(series))
                at = c->mapToPosition(xy->at(int(i)), series);
            // Marks sit just above their point (Gantt marks above the
            // middle of their bar, further up); a horizontal bar's mark
            // beside its end.
            const TChartMarkSide side = !lying ? TChartMarkSide::Above
                                        : s.y[i] < 0 ? TChartMarkSide::Left
                                                     : TChartMarkSide::Right;
            if (QGraphicsItem* mark = addChartMark(c, text, at, side, gantt ? 20 : lying ? 4 : 6,
                                                   gantt || lying ? plot : across, &taken))
                m_marks << mark;
        }
    }
}

void TQnDBChart::makeRoomBesideBars()
{
    // The value axis of horizontal bars reaches, in four round steps, far
    // enough for the widest mark to stand beside the longest bar inside the
    // plot; worked out from the values and the plot's width each time, so it
    // shrinks again as the plot widens.
    QChart* c = chart();
    const qreal width = c->plotArea().width();
    const QFontMetricsF metrics(QGraphicsSimpleTextItem().font());
    for (const TSeries& s : m_series) {
        if (s.kind != TGraphType::gtHorizBar || !s.barSet || s.y.empty())
            continue;
        QValueAxis* axis = nullptr;
        for (QAbstractAxis* a : s.series.value(0)->attachedAxes())
            if (a->orientation() == Qt::Horizontal)
                axis = qobject_cast<QValueAxis*>(a);
        if (!axis || width <= 0 || m_uniformX)
            return;
        const double total = seriesTotal(s.y);
        qreal widest = 0;
        double longest = 0, lo = 0;
        for (const TSeries& other : m_series)
            if (other.kind == TGraphType::gtHorizBar)
                for (double v : other.y)
                    longest = std::max(longest, v), lo = std::min(lo, v);
        if (m_markType != TMarkType::mtNone)
            for (size_t i = 0; i < s.y.size(); ++i)
                widest = std::max(widest, metrics.horizontalAdvance(markText(s, int(i), total)));
        // The mark, its gap and its frame beside the bar's end.
        const qreal room = widest > 0 ? widest + 12 : 0;
        if (!(longest > lo) || width - room < width / 3)
            return;
        const double needed = lo + (longest - lo) * width / (width - room);
        const double hi = lo + 4 * chartRoundStep((needed - lo) / 4);
        if (std::abs(axis->max() - hi) > 1e-9 * std::abs(hi) || axis->min() != lo) {
            axis->setRange(lo, hi);
            axis->setTickCount(5);
        }
        return;
    }
}
