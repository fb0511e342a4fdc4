/*
 * Shows a pivot engine's data as a Qt chart. Link passes engine refreshes on to UpdateChart when
 * AutoUpdate is set. UpdateChart discards every series, axis and drawn item, asks PlanCubeChart
 * for a plan built from the current options, and rebuilds axes and series of the chosen type from
 * it. m_drawnSeries is kept parallel to m_plan.series, so placeMarks can pair each plan series
 * with what draws it; placeMarks redraws marks and depth items whenever the plot area or value
 * range changes. DrawTrend replaces only the trend line, replanning to get its values, and setters
 * rebuild only the part their option affects, once an engine is set.
 */
#include "visualizers/cube_chart.h"
#include "visualizers/chart_drawing.h"
#include "visualizers/chart_pie_labels.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_texts.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QPieSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>

class TCubeChart::Link : public TCubeDataLink
{
public:
    explicit Link(TCubeChart* chart) : TCubeDataLink(chart), m_chart(chart) {}
    // Rebuilds only when AutoUpdate is on and the engine exists and is active.
    void refresh() override
    {
        if (m_chart->AutoUpdate && engine() && engine()->active())
            m_chart->UpdateChart();
    }

private:
    TCubeChart* m_chart;
};

namespace {

QColor rgb(quint32 v)
{
    // Unpacks a 0xRRGGBB value; for example, 0x336699 gives red 51, green 102, blue 153.
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

} // namespace

TCubeChart::TCubeChart(QWidget* parent) : QChartView(parent), m_link(std::make_unique<Link>(this))
{
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setVisible(true);
    useProgramNumbers(chart());
    // Queued: the plot area changes while the chart lays itself out, even
    // in the middle of drawing, when its items must stay where they are.
    connect(chart(), &QChart::plotAreaChanged, this, [this] { placeMarks(); }, Qt::QueuedConnection);
}

TCubeChart::~TCubeChart()
{
    // Clears the link's engine while the chart is still whole.
    m_link->setEngine(nullptr);
}

void TCubeChart::setView3D(bool on)
{
    m_view3D = on;
    placeMarks();
}

void TCubeChart::setCubeEngine(TCubeEngine* engine)
{
    m_engine = engine;
    m_link->setEngine(engine);
}

void TCubeChart::setCaseIndex(int index)
{
    // Ignored without an engine or when unchanged. Otherwise the index is clamped to the visible
    // cases: 7 with 3 cases becomes 2, and it becomes 0 when there are none.
    if (index == m_options.caseIndex || !m_engine)
        return;
    const int cases = m_engine->visibleCaseCount();
    m_options.caseIndex = qBound(0, index, qMax(0, cases - 1));
    UpdateChart();
}

void TCubeChart::setRowsAsSeries(bool on)
{
    m_options.rowsAsSeries = on;
    if (m_engine)
        UpdateChart();
}

void TCubeChart::setChartType(TCubeChartType type)
{
    m_options.chartType = type;
    if (m_engine)
        UpdateChart();
}

void TCubeChart::setShowTrend(bool on)
{
    // Trend settings redraw only the trend line, not the whole chart.
    if (on == m_options.showTrend)
        return;
    m_options.showTrend = on;
    if (m_engine)
        DrawTrend();
}

void TCubeChart::setTrendOrder(int order)
{
    if (order == m_options.trendOrder)
        return;
    m_options.trendOrder = order;
    if (m_engine && m_options.showTrend)
        DrawTrend();
}

void TCubeChart::setTrendLevel(int level)
{
    if (level == m_options.trendLevel)
        return;
    m_options.trendLevel = level;
    if (m_engine && m_options.showTrend)
        DrawTrend();
}

void TCubeChart::setTrendColor(const QColor& c)
{
    if (c == m_trendColor)
        return;
    m_trendColor = c;
    if (m_engine && m_options.showTrend)
        DrawTrend();
}

void TCubeChart::setAxisVisible(bool on)
{
    m_axisVisible = on;
    if (m_axisX)
        m_axisX->setVisible(on);
    if (m_axisY)
        m_axisY->setVisible(on);
}

void TCubeChart::setBottomLabelAngle(int angle)
{
    m_labelAngle = angle;
    // Angles are stored as given and applied negated, both here and in UpdateChart.
    if (m_axisX)
        m_axisX->setLabelsAngle(-angle);
}

void TCubeChart::setMarks(TCubeChartMarks marks)
{
    m_marks = marks;
    applyMarks();
}

QString TCubeChart::leftAxisTitle() const
{
    return m_axisY ? m_axisY->titleText() : QString();
}

TCubeChartOptions TCubeChart::options() const
{
    // The limits and callbacks are read from the chart's public fields on each call. The callbacks
    // capture this, so the returned options must not outlive the chart.
    TCubeChartOptions o = m_options;
    o.maxPoints = MaxPoints;
    o.maxSeries2D = MaxSeries2D;
    o.maxSeries3D = MaxSeries3D;
    if (OnLimitSeries)
        o.onLimitSeries = [this](int r, int l) { OnLimitSeries(const_cast<TCubeChart*>(this), r, l); };
    if (OnLimitPoints)
        o.onLimitPoints = [this](int r, int l) { OnLimitPoints(const_cast<TCubeChart*>(this), r, l); };
    return o;
}

void TCubeChart::attach(QAbstractSeries* series)
{
    chart()->addSeries(series);
    // Pie series take no axes. Other series need both axes, which exist for every type except
    // ctPie.
    if (m_axisX && series->type() != QAbstractSeries::SeriesTypePie) {
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
}

void TCubeChart::UpdateChart()
{
    // Drawn items and series are removed before the axes, and all of it happens before a missing
    // engine returns. That case leaves an empty chart with no AfterUpdate call.
    if (BeforeUpdate)
        BeforeUpdate(this);
    QChart* c = chart();
    for (QGraphicsItem* item : std::as_const(m_drawn))
        delete item;
    m_drawn.clear();
    m_drawnSeries.clear();
    c->removeAllSeries();
    m_trend = nullptr;
    for (QAbstractAxis* axis : c->axes())
        removeChartAxis(c, axis);
    m_axisX = nullptr;
    m_axisY = nullptr;
    if (!m_engine)
        return;
    m_plan = PlanCubeChart(*m_engine, options());
    // The plan may clamp the case index, and the clamped value is kept.
    m_options.caseIndex = m_plan.caseIndex;
    const TCubeChartType type = m_options.chartType;
    if (type != ctPie) {
        m_axisX = new QBarCategoryAxis(c);
        if (!m_plan.series.empty())
            m_axisX->append(m_plan.series.front().labels);
        m_axisX->setLabelsAngle(-m_labelAngle);
        m_axisY = new QValueAxis(c);
        m_axisY->setTitleText(m_plan.axisTitle);
        // The range always includes 0 and covers every series value and the plan's trend. For
        // values 3, -2 and 5 it runs from -2 to 5; an all-zero chart gets 0 to 1, so the range is
        // never empty.
        double lo = 0, hi = 0;
        for (const auto& s : m_plan.series)
            for (double v : s.values)
                lo = std::min(lo, v), hi = std::max(hi, v);
        for (double v : m_plan.trend)
            lo = std::min(lo, v), hi = std::max(hi, v);
        m_axisY->setRange(lo, hi > lo ? hi : lo + 1);
        m_axisY->applyNiceNumbers();
        groupValueAxisLabels(m_axisY);
        // Queued: the chart maps points with the new range only after it took it.
        connect(m_axisY, &QValueAxis::rangeChanged, this, [this] { placeMarks(); }, Qt::QueuedConnection);
        c->addAxis(m_axisX, Qt::AlignBottom);
        c->addAxis(m_axisY, Qt::AlignLeft);
        m_axisX->setVisible(m_axisVisible);
        m_axisY->setVisible(m_axisVisible);
    }
    // Every series stays visible on the background: filled shapes get a
    // dark outline, lines and points too close to it a darker colour.
    const QColor background = chartBackground(c);
    if (type == ctBars) {
        auto* bars = new QBarSeries(c);
        for (const auto& s : m_plan.series) {
            auto* set = new QBarSet(s.title, bars);
            set->setColor(rgb(s.colour));
            set->setBorderColor(outlineOf(rgb(s.colour)));
            for (double v : s.values)
                *set << v;
            bars->append(set);
            // All sets share one QBarSeries, which is pushed once per set so index k still pairs
            // with plan series k in placeMarks.
            m_drawnSeries.push_back(bars);
        }
        attach(bars);
    } else if (type == ctPie) {
        for (const auto& s : m_plan.series) {
            auto* pie = new QPieSeries(c);
            for (size_t i = 0; i < s.values.size(); ++i)
                pie->append(s.labels.value(int(i)), s.values[i]);
            showPieLabelTips(pie, this);
            attach(pie);
            m_drawnSeries.push_back(pie);
        }
    } else if (type == ctArea) {
        // Areas overlap: each is drawn see-through with its outline, and the
        // larger ones go behind the smaller, so every area listed shows.
        std::vector<QAreaSeries*> areas;
        for (const auto& s : m_plan.series) {
            auto* line = new QLineSeries(c);
            for (size_t i = 0; i < s.values.size(); ++i)
                line->append(double(i), s.values[i]);
            auto* area = new QAreaSeries(line);
            area->setName(s.title);
            areas.push_back(area);
            m_drawnSeries.push_back(area);
        }
        // Areas are attached in the order CubeChartAreaOrder gives, while areas and m_drawnSeries
        // stay in plan order for placeMarks.
        for (size_t k : CubeChartAreaOrder(m_plan)) {
            QAreaSeries* area = areas[k];
            attach(area);
            const QColor colour = rgb(m_plan.series[k].colour);
            area->setColor(seeThrough(colour));   // after adding: the chart's theme colours new series
            area->setBorderColor(outlineOf(colour));
        }
    } else {
        for (const auto& s : m_plan.series) {
            QXYSeries* line = type == ctPoints ? static_cast<QXYSeries*>(new QScatterSeries(c)) : new QLineSeries(c);
            for (size_t i = 0; i < s.values.size(); ++i)
                line->append(double(i), s.values[i]);
            line->setName(s.title);
            // The colour is adjusted for the background before the series is attached, and applied
            // after.
            const QColor colour = visibleOn(rgb(s.colour), background);
            attach(line);
            line->setColor(colour);   // after adding: the chart's theme colours new series
            if (auto* points = qobject_cast<QScatterSeries*>(line))
                points->setBorderColor(outlineOf(colour));
            m_drawnSeries.push_back(line);
        }
    }
    // Marks come only after every series is in the chart, since applyMarks walks the chart's
    // series.
    applyMarks();
    if (m_options.showTrend)
        DrawTrend();
    if (AfterUpdate)
        AfterUpdate(this);
}

void TCubeChart::DrawTrend()
{
    if (m_trend) {
        chart()->removeSeries(m_trend);
        delete m_trend;
    }
    // The old line goes first, so turning the trend off or switching to pies removes it.
    if (!m_engine || !m_options.showTrend || m_options.chartType == ctPie)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Replans the whole chart but takes only the trend values and labels, leaving the drawn series
    // as they are.
    const TCubeChartPlan plan = PlanCubeChart(*m_engine, options());
    m_plan.trend = plan.trend;
    m_plan.trendLabels = plan.trendLabels;
    // The line needs the axes, so nothing is drawn before an UpdateChart with an engine has made
    // them.
    if (!plan.trend.empty() && m_axisX) {
        m_axisY->setTitleText(m_plan.axisTitle);
        auto* line = new QLineSeries(chart());
        line->setName(cubeText(TCubeText::axsTrendTitle));
        line->setColor(m_trendColor);
        for (size_t i = 0; i < plan.trend.size(); ++i)
            line->append(double(i), plan.trend[i]);
        m_trend = line;
        attach(line);
        line->setColor(m_trendColor);   // after adding: the chart's theme colours new series
    }
    QApplication::restoreOverrideCursor();
}

void TCubeChart::applyMarks()
{
    // Pies write their marks as slice labels; every other series gets the
    // program's own marks (placeMarks).
    const bool on = m_marks != cmNone;
    for (QAbstractSeries* s : chart()->series()) {
        if (auto* pie = qobject_cast<QPieSeries*>(s)) {
            for (QPieSlice* slice : pie->slices()) {
                slice->setLabelVisible(on);
                // cmPercent shows each slice's share with one decimal, and cmValue its formatted
                // value. cmLabel keeps the slice label as it is and only makes it visible.
                if (m_marks == cmPercent)
                    slice->setLabel(QStringLiteral("%1%").arg(slice->percentage() * 100, 0, 'f', 1));
                else if (m_marks == cmValue)
                    slice->setLabel(chartMarkValue(slice->value()));
            }
        } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
            // The built-in labels of bars and XY series stay off, because placeMarks draws these
            // marks itself.
            bars->setLabelsVisible(false);
        } else if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            xy->setPointLabelsVisible(false);
        }
    }
    placeMarks();
}

QString TCubeChart::markText(size_t series, size_t point) const
{
    const auto& s = m_plan.series[series];
    const double v = s.values[point];
    switch (m_marks) {
    case cmLabel: return s.labels.value(int(point));
    case cmValue: return chartMarkValue(v);
    case cmPercent: {
        double total = 0;
        for (double x : s.values)
            total += x;
        // Gives the percent of the series total with no decimals: values 1 and 3 give 75% for the
        // second. A zero total gives no mark.
        return total != 0 ? QString::number(v / total * 100, 'f', 0) + QLatin1Char('%') : QString();
    }
    case cmNone: break;
    }
    return QString();
}

void TCubeChart::placeMarks()
{
    // Every earlier mark and depth item is deleted first, since this runs again on each plot area
    // or range change.
    for (QGraphicsItem* item : std::as_const(m_drawn))
        delete item;
    m_drawn.clear();
    fitPies();
    QChart* c = chart();
    // With the 3D view on, depth items are drawn even when marks are off.
    if (m_view3D)
        m_drawn << drawChartDepth(c);
    if (m_marks == cmNone)
        return;
    // Pairs drawn series k with plan series k. Pies are skipped, since their marks are slice
    // labels.
    for (size_t k = 0; k < m_drawnSeries.size() && k < m_plan.series.size(); ++k) {
        QAbstractSeries* series = m_drawnSeries[k];
        if (qobject_cast<QPieSeries*>(series))
            continue;
        auto* bars = qobject_cast<QAbstractBarSeries*>(series);
        auto* area = qobject_cast<QAreaSeries*>(series);
        // An area's marks sit on its upper line.
        auto* xy = area ? area->upperSeries() : qobject_cast<QXYSeries*>(series);
        const auto& values = m_plan.series[k].values;
        for (size_t i = 0; i < values.size(); ++i) {
            const QString text = markText(k, i);
            if (text.isEmpty())
                continue;
            QPointF at;
            // Bars find their top through chartBarTop, and other series map their point. A point
            // the series lacks gets no mark.
            if (bars)
                at = chartBarTop(c, bars, int(k), int(i), values[i]);
            else if (xy && int(i) < xy->count())
                at = c->mapToPosition(xy->at(int(i)), series);
            else
                continue;
            m_drawn << addChartMark(c, text, at, 6);
        }
    }
}

void TCubeChart::fitPies()
{
    // Uses the plot area's width and its smaller side. Non-pie series reach fitPieLabels as null.
    const QRectF area = chart()->plotArea();
    for (QAbstractSeries* s : chart()->series())
        fitPieLabels(qobject_cast<QPieSeries*>(s), area.width(), std::min(area.width(), area.height()), 0.7);
}
