#include "visualizers/cube_chart.h"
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
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

} // namespace

TCubeChart::TCubeChart(QWidget* parent) : QChartView(parent), m_link(std::make_unique<Link>(this))
{
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setVisible(true);
    connect(chart(), &QChart::plotAreaChanged, this, [this] { fitPies(); });
}

TCubeChart::~TCubeChart()
{
    m_link->setEngine(nullptr);
}

void TCubeChart::setCubeEngine(TCubeEngine* engine)
{
    m_engine = engine;
    m_link->setEngine(engine);
}

void TCubeChart::setCaseIndex(int index)
{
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
    if (m_axisX)
        m_axisX->setLabelsAngle(angle);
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
    if (m_axisX && series->type() != QAbstractSeries::SeriesTypePie) {
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
}

void TCubeChart::UpdateChart()
{
    if (BeforeUpdate)
        BeforeUpdate(this);
    QChart* c = chart();
    c->removeAllSeries();
    m_trend = nullptr;
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis), delete axis;
    m_axisX = nullptr;
    m_axisY = nullptr;
    if (!m_engine)
        return;
    m_plan = PlanCubeChart(*m_engine, options());
    m_options.caseIndex = m_plan.caseIndex;
    const TCubeChartType type = m_options.chartType;
    if (type != ctPie) {
        m_axisX = new QBarCategoryAxis(c);
        if (!m_plan.series.empty())
            m_axisX->append(m_plan.series.front().labels);
        m_axisX->setLabelsAngle(m_labelAngle);
        m_axisY = new QValueAxis(c);
        m_axisY->setTitleText(m_plan.axisTitle);
        double lo = 0, hi = 0;
        for (const auto& s : m_plan.series)
            for (double v : s.values)
                lo = std::min(lo, v), hi = std::max(hi, v);
        for (double v : m_plan.trend)
            lo = std::min(lo, v), hi = std::max(hi, v);
        m_axisY->setRange(lo, hi > lo ? hi : lo + 1);
        m_axisY->applyNiceNumbers();
        c->addAxis(m_axisX, Qt::AlignBottom);
        c->addAxis(m_axisY, Qt::AlignLeft);
        m_axisX->setVisible(m_axisVisible);
        m_axisY->setVisible(m_axisVisible);
    }
    if (type == ctBars) {
        auto* bars = new QBarSeries(c);
        for (const auto& s : m_plan.series) {
            auto* set = new QBarSet(s.title, bars);
            set->setColor(rgb(s.colour));
            for (double v : s.values)
                *set << v;
            bars->append(set);
        }
        attach(bars);
    } else if (type == ctPie) {
        for (const auto& s : m_plan.series) {
            auto* pie = new QPieSeries(c);
            for (size_t i = 0; i < s.values.size(); ++i)
                pie->append(s.labels.value(int(i)), s.values[i]);
            showPieLabelTips(pie, this);
            attach(pie);
        }
    } else {
        for (const auto& s : m_plan.series) {
            QXYSeries* line = type == ctPoints ? static_cast<QXYSeries*>(new QScatterSeries(c)) : new QLineSeries(c);
            for (size_t i = 0; i < s.values.size(); ++i)
                line->append(double(i), s.values[i]);
            line->setName(s.title);
            line->setColor(rgb(s.colour));
            if (type == ctArea) {
                auto* area = new QAreaSeries(static_cast<QLineSeries*>(line));
                area->setName(s.title);
                attach(area);
                area->setColor(rgb(s.colour));
            } else {
                attach(line);
                line->setColor(rgb(s.colour));
            }
        }
    }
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
    if (!m_engine || !m_options.showTrend || m_options.chartType == ctPie)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TCubeChartPlan plan = PlanCubeChart(*m_engine, options());
    m_plan.trend = plan.trend;
    m_plan.trendLabels = plan.trendLabels;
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
    for (QAbstractSeries* s : chart()->series()) {
        if (s == m_trend)
            continue;
        const bool on = m_marks != cmNone;
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
            bars->setLabelsVisible(on);
            bars->setLabelsFormat(m_marks == cmLabel ? QStringLiteral("@value") : QStringLiteral("@value"));
        } else if (auto* xy = qobject_cast<QXYSeries*>(s)) {
            xy->setPointLabelsVisible(on);
            xy->setPointLabelsFormat(QStringLiteral("@yPoint"));
        } else if (auto* pie = qobject_cast<QPieSeries*>(s)) {
            for (QPieSlice* slice : pie->slices()) {
                slice->setLabelVisible(on);
                if (m_marks == cmPercent)
                    slice->setLabel(QStringLiteral("%1%").arg(slice->percentage() * 100, 0, 'f', 1));
                else if (m_marks == cmValue)
                    slice->setLabel(chartMarkValue(slice->value()));
            }
        }
    }
    fitPies();
}

void TCubeChart::fitPies()
{
    const QRectF area = chart()->plotArea();
    for (QAbstractSeries* s : chart()->series())
        fitPieLabels(qobject_cast<QPieSeries*>(s), area.width(), std::min(area.width(), area.height()), 0.7);
}
