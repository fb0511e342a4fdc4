// Building the series of a chart from its meta source's records: the field
// chart (bars, areas, pies, points, lines) and the Gantt chart, and their axes.

#include "visualizers/db_chart.h"
#include "visualizers/chart_drawing.h"
#include "visualizers/chart_pie_labels.h"
#include <QtCharts/QChartView>

#include "foundation/colour_codes.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/date_time.h"

#include <QScopedValueRollback>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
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

namespace {

bool isDateField(const TField* f)
{
    if (!f)
        return false;
    const TFieldType t = f->dataType();
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime
           || t == TFieldType::ftTimeStamp;
}

// Days since 30.12.1899 as the milliseconds a date-time axis counts.
qreal axisMsecs(double days)
{
    return qreal(dateTimeToQt(days).toMSecsSinceEpoch());
}

// The share of an axis' span left free at its ends for the dots there.
constexpr double kEdgeRoom = 0.04;

// A range that shows every value; an empty one is widened a little.
void setAxisRange(QAbstractAxis* axis, double lo, double hi)
{
    if (hi <= lo)
        lo -= 1, hi += 1;
    if (auto* dates = qobject_cast<QDateTimeAxis*>(axis)) {
        dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(lo)), QDateTime::fromMSecsSinceEpoch(qint64(hi)));
        // A tick a day over short spans, so no day is labelled twice.
        const double days = (hi - lo) / 86400000.0;
        if (days >= 1 && days <= 10 && days == std::floor(days))
            dates->setTickCount(int(days) + 1);
    } else if (auto* values = qobject_cast<QValueAxis*>(axis))
        values->setRange(lo, hi);
}

} // namespace

void TQnDBChart::readValues(TSeries& s, const QString& xField, bool gantt)
{
    TDataSet* ds = dataSet();
    const TField* x = xField.isEmpty() ? nullptr : ds->findField(xField);
    const TField* y = ds->findField(gantt ? m_plan.yField : s.plan.yField);
    const TField* label = ds->findField(gantt ? m_plan.labelField : s.plan.labelField);
    const TField* start = gantt ? ds->findField(m_plan.startField) : nullptr;
    const TField* end = gantt ? ds->findField(m_plan.endField) : nullptr;
    const TField* color = gantt && !m_plan.colorField.isEmpty() ? ds->findField(m_plan.colorField) : nullptr;
    // A text field that holds no number gives the fallback instead of
    // failing in the middle of a data notification.
    auto number = [](const TField* f, double fallback) {
        if (!f || f->isNull())
            return fallback;
        if (!isStringType(f->dataType()) && !isMemoType(f->dataType()))
            return f->asFloat();
        bool ok = false;
        const QString value = f->asString().trimmed();
        const double v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? v : fallback;
    };
    const int current = ds->recNo();
    ds->disableControls();
    struct Restore
    {
        TDataSet* ds;
        int current;
        ~Restore()
        {
            if (current > 0)
                ds->setRecNo(current);
            ds->enableControls();
        }
    } restore{ds, current};
    // A text X field names its points: they stand one apart, from 1, in
    // record order, and the axis shows their labels there.
    const bool xNames = x && (isStringType(x->dataType()) || isMemoType(x->dataType()));
    int n = 0;
    for (ds->first(); !ds->eof(); ds->next(), ++n) {
        QString xText;
        if (xNames) {
            xText = x->asString();
            s.x.push_back(n + 1);
        } else {
            s.x.push_back(x ? number(x, n) : n);
        }
        s.y.push_back(number(y, 0));
        s.labels << (label ? label->asString() : xText);
        s.xTexts << xText;
        if (gantt) {
            s.start.push_back(number(start, 0));
            s.end.push_back(number(end, 0));
            s.colors << (color && !color->isNull() ? colour_codes::toColor(qint32(color->asFloat()))
                                                   : colour_codes::toColor(nextSeriesColor(n + 1)));
        }
    }
}

void TQnDBChart::BuildGraph()
{
    TDataSet* ds = dataSet();
    // Reading the records tells the data set's users of a change, and one of
    // them may ask this chart to build again: the build under way reads the
    // data set as it is, so the request is served by it, and a build inside
    // it would free the series and axes it is still filling.
    if (!m_metaSource || !ds || m_holdBuild || m_building)
        return;
    const QScopedValueRollback building(m_building, true);
    m_clickedSeries = m_clickedPoint = -1;
    ClearGraph();
    m_plan = planChart(m_metaSource->Fields(), m_graphType);
    if (!ds->active())
        return;
    if (m_graphType == TGraphType::gtGantt)
        buildGanttSeries();
    else
        buildFieldSeries();
    applyAxes();
    // The values' axis gets round steps once, as it is built: the view
    // switches that apply the axes again leave its scale alone.
    if (auto* y = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0)); y && y->max() > y->min())
        y->applyNiceNumbers();
    rememberRanges();
    applyMarks();
    followAxes();
    m_built = true;
}

void TQnDBChart::followAxes()
{
    // Queued: the chart maps points with the new range only after it took it.
    // An axis kept from the last build is followed already: once is enough.
    const auto once = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    for (QAbstractAxis* axis : chart()->axes()) {
        if (auto* values = qobject_cast<QValueAxis*>(axis))
            connect(values, &QValueAxis::rangeChanged, this, &TQnDBChart::placeMarks, once);
        else if (auto* dates = qobject_cast<QDateTimeAxis*>(axis))
            connect(dates, &QDateTimeAxis::rangeChanged, this, &TQnDBChart::placeMarks, once);
    }
}

namespace {

// Category names as a bar axis takes them: a name met again gets an
// invisible mark, so every bar keeps a band of its own.
QStringList distinctNames(const QStringList& names)
{
    QStringList out;
    QSet<QString> seen;
    for (QString name : names) {
        while (seen.contains(name))
            name += QChar(0x200B);
        seen.insert(name);
        out << name;
    }
    return out;
}

} // namespace

void TQnDBChart::buildFieldSeries()
{
    TDataSet* ds = dataSet();
    m_xIsDate = isDateField(ds->findField(m_plan.xField));
    QChart* c = chart();
    bool anyBars = false, anyHorizontal = false;
    int pieCount = 0;
    for (const TChartSeriesPlan& p : m_plan.series) {
        anyBars = anyBars || p.kind == TGraphType::gtBar;
        anyHorizontal = anyHorizontal || p.kind == TGraphType::gtHorizBar;
        pieCount += p.kind == TGraphType::gtPie;
    }
    // Vertical bars stand in the bands of a category axis; the points of the
    // other series of such a chart stand at the bands' centres, so the bars
    // and points of one record share one place and one label.
    // Without records there are no bands to name: the bars' empty plot gets
    // an axis of values, which keeps its title under the plot.
    QAbstractAxis* xAxis = nullptr;
    QBarCategoryAxis* bands = nullptr;
    if (anyBars && !ds->isEmpty()) {
        bands = new QBarCategoryAxis;
        xAxis = bands;
    } else if (m_xIsDate && !anyBars) {
        auto* axis = new QDateTimeAxis;
        axis->setFormat(QStringLiteral("dd.MM.yyyy"));
        xAxis = axis;
    } else {
        xAxis = new QValueAxis;
    }
    auto* yAxis = new QValueAxis;
    c->addAxis(xAxis, Qt::AlignBottom);
    c->addAxis(yAxis, Qt::AlignLeft);
    xAxis->setTitleText(m_plan.xCaption);
    // The bars of every series in one bar series, side by side in each band;
    // horizontal bars have a pair of axes of their own.
    QBarSeries* bars = anyBars ? new QBarSeries : nullptr;
    QHorizontalBarSeries* rows = anyHorizontal ? new QHorizontalBarSeries : nullptr;
    QBarCategoryAxis* rowNames = nullptr;
    QValueAxis* rowValues = nullptr;
    if (rows) {
        rowNames = new QBarCategoryAxis;
        rowValues = new QValueAxis;
        c->addAxis(rowNames, Qt::AlignLeft);
        c->addAxis(rowValues, Qt::AlignBottom);
    }

    int pieIndex = 0;
    for (const TChartSeriesPlan& p : m_plan.series) {
        TSeries s;
        s.plan = p;
        s.kind = p.kind;
        readValues(s, m_plan.xField, false);
        const QColor color = colour_codes::toColor(p.color);
        const int index = int(m_series.size());
        auto toX = [this, bands](size_t i, double v) {
            return bands ? qreal(i) : m_xIsDate ? axisMsecs(v) : qreal(v);
        };
        switch (p.kind) {
        case TGraphType::gtPie: {
            auto* pie = new QPieSeries;
            for (size_t i = 0; i < s.y.size(); ++i) {
                QPieSlice* slice = pie->append(s.labels.value(int(i)), s.y[i]);
                slice->setColor(i == 0 ? color : colour_codes::toColor(nextSeriesColor(int(i) + 1)));
                connect(slice, &QPieSlice::clicked, this, [this, index, i] { SelectPoint(index, int(i)); });
            }
            showPieLabelTips(pie, m_view);
            pie->setPieSize(pieCount > 1 ? 0.9 / pieCount : 0.7);
            pie->setHorizontalPosition((pieIndex++ + 0.5) / pieCount);
            s.series << pie;
            break;
        }
        case TGraphType::gtBar:
        case TGraphType::gtHorizBar: {
            const bool horizontal = p.kind == TGraphType::gtHorizBar;
            QAbstractBarSeries* shared = horizontal ? static_cast<QAbstractBarSeries*>(rows)
                                                    : static_cast<QAbstractBarSeries*>(bars);
            s.barSet = new QBarSet(p.title);
            s.barSet->setColor(color);
            s.barSet->setBorderColor(p.barOutline ? color : QColor(Qt::black));
            for (double v : s.y)
                s.barSet->append(v);
            shared->append(s.barSet);
            connect(s.barSet, &QBarSet::clicked, this, [this, index](int i) { SelectPoint(index, i); });
            s.series << shared;
            QBarCategoryAxis* names = horizontal ? rowNames : bands;
            if (names && names->count() == 0)
                names->append(distinctNames(s.labels));
            break;
        }
        case TGraphType::gtArea: {
            auto* upper = new QLineSeries;
            for (size_t i = 0; i < s.y.size(); ++i)
                upper->append(toX(i, s.x[i]), s.y[i]);
            auto* areaSeries = new QAreaSeries(upper);
            // See-through: an area drawn over another leaves it in sight.
            areaSeries->setColor(seeThrough(color));
            areaSeries->setBorderColor(color.darker());
            s.series << areaSeries;
            break;
        }
        default: {
            QXYSeries* xy = p.kind == TGraphType::gtPoint ? static_cast<QXYSeries*>(new QScatterSeries)
                                                          : static_cast<QXYSeries*>(new QLineSeries);
            for (size_t i = 0; i < s.y.size(); ++i)
                xy->append(toX(i, s.x[i]), s.y[i]);
            xy->setColor(color);
            if (auto* scatter = qobject_cast<QScatterSeries*>(xy)) {
                scatter->setMarkerSize(p.smallCircles ? 5 : 10);
                scatter->setBorderColor(p.smallCircles ? QColor(Qt::white) : color.darker());
            } else {
                QPen pen(color);
                pen.setWidth(p.penWidth);
                xy->setPen(pen);
                xy->setPointsVisible(true);
            }
            connect(xy, &QXYSeries::clicked, this, [this, index, xy](const QPointF& at) {
                int best = -1;
                qreal bestDistance = 0;
                const QPointF pos = chart()->mapToPosition(at, xy);
                for (int i = 0; i < xy->count(); ++i) {
                    const QPointF d = chart()->mapToPosition(xy->at(i), xy) - pos;
                    const qreal distance = d.x() * d.x() + d.y() * d.y();
                    if (best < 0 || distance < bestDistance)
                        best = i, bestDistance = distance;
                }
                if (best >= 0)
                    SelectPoint(index, best);
            });
            s.series << xy;
            break;
        }
        }
        for (QAbstractSeries* series : std::as_const(s.series)) {
            if (c->series().contains(series))
                continue;
            if (!s.barSet)
                series->setName(p.title);
            c->addSeries(series);
            if (series == rows) {
                series->attachAxis(rowNames);
                series->attachAxis(rowValues);
            } else if (!qobject_cast<QPieSeries*>(series)) {
                series->attachAxis(xAxis);
                series->attachAxis(yAxis);
            }
        }
        m_series.push_back(std::move(s));
    }
    bool anyXY = false;
    double xLo = 0, xHi = 0, yLo = 0, yHi = 0, hLo = 0, hHi = 0;
    bool first = true;
    for (const TSeries& s : m_series) {
        if (s.kind == TGraphType::gtHorizBar) {
            for (double v : s.y)
                hLo = std::min(hLo, v), hHi = std::max(hHi, v);
            continue;
        }
        if (s.kind == TGraphType::gtPie)
            continue;
        for (size_t i = 0; i < s.y.size(); ++i) {
            yLo = std::min(yLo, s.y[i]), yHi = std::max(yHi, s.y[i]);
            const double x = bands ? double(i) : m_xIsDate ? axisMsecs(s.x[i]) : s.x[i];
            xLo = first ? x : std::min(xLo, x), xHi = first ? x : std::max(xHi, x);
            first = false;
        }
        anyXY = true;
    }
    if (anyXY && !bands && !m_xIsDate) {
        xAxis = nameXPositions(xAxis);
        // Named points keep half a step from the plot's edges, so the first
        // and last are drawn whole with their names under them.
        if (auto* named = qobject_cast<QCategoryAxis*>(xAxis); named && named->count() > 1) {
            const double pad = (xHi - xLo) / (named->count() - 1) / 2;
            xLo -= pad, xHi += pad;
        }
    }
    // Points drawn as dots (a point series, the points of a line) keep some
    // room from the plot's edges, where the plot would cut them in half.
    bool dots = false, points = false;
    for (const TSeries& s : m_series) {
        dots = dots || s.kind == TGraphType::gtLine || s.kind == TGraphType::gtFastLine || s.kind == TGraphType::gtPoint;
        points = points || s.kind == TGraphType::gtPoint;
    }
    bool roundX = false;
    if (anyXY && dots && !bands && !qobject_cast<QCategoryAxis*>(xAxis) && xHi > xLo) {
        double pad = (xHi - xLo) * kEdgeRoom;
        if (m_xIsDate)
            pad = std::max(1.0, std::ceil(pad / 86400000.0)) * 86400000.0;   // whole days
        xLo -= pad, xHi += pad;
        // The widened axis starts and ends at round numbers.
        roundX = !m_xIsDate;
    }
    if (anyXY && points && yHi > yLo) {
        const double pad = (yHi - yLo) * kEdgeRoom;
        yHi += pad;
        if (yLo < 0)
            yLo -= pad;
    }
    // Axes without series of their own are dropped.
    if (!anyXY) {
        removeChartAxis(c, xAxis);
        removeChartAxis(c, yAxis);
    } else {
        if (!bands)
            setAxisRange(xAxis, xLo, xHi);
        if (auto* values = qobject_cast<QValueAxis*>(xAxis); values && roundX)
            values->applyNiceNumbers();
        setAxisRange(yAxis, yLo, yHi);
        groupValueAxisLabels(yAxis);
        if (auto* values = qobject_cast<QValueAxis*>(xAxis); values && !qobject_cast<QCategoryAxis*>(xAxis))
            groupValueAxisLabels(values);
    }
    if (rowValues) {
        setAxisRange(rowValues, hLo, hHi);
        rowValues->applyNiceNumbers();
        groupValueAxisLabels(rowValues);
    }

    if (!m_plan.titleField.isEmpty())
        if (const TField* title = ds->findField(m_plan.titleField))
            c->setTitle(title->asString());
}

QAbstractAxis* TQnDBChart::nameXPositions(QAbstractAxis* xAxis)
{
    // Points named by a text X field or by a label field: the axis shows
    // their labels at the points instead of numbers between them.
    const TSeries* named = nullptr;
    for (const TSeries& s : m_series)
        if (!s.barSet && s.kind != TGraphType::gtPie) {
            const bool texts = std::any_of(s.xTexts.begin(), s.xTexts.end(), [](const QString& t) { return !t.isEmpty(); });
            if (texts || !m_plan.labelField.isEmpty())
                named = &s;
            break;
        }
    // Without points there is nothing to name: the axis of values stays.
    if (!named || named->x.empty())
        return xAxis;
    QChart* c = chart();
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setTitleText(xAxis->titleText());
    // Each position is named once, from left to right; a name met again is
    // told apart by an invisible mark.
    std::vector<std::pair<double, QString>> points;
    for (size_t i = 0; i < named->x.size(); ++i)
        points.emplace_back(named->x[i], m_plan.labelField.isEmpty() ? named->xTexts.value(int(i))
                                                                     : named->labels.value(int(i)));
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QSet<QString> seen;
    double last = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && points[i].first <= last)
            continue;
        QString name = points[i].second;
        while (seen.contains(name))
            name += QChar(0x200B);
        seen.insert(name);
        axis->append(name, points[i].first);
        last = points[i].first;
    }
    // The names are drawn whole under their points by placeMarks.
    axis->setLabelsBrush(Qt::transparent);
    c->addAxis(axis, Qt::AlignBottom);
    for (QAbstractSeries* series : c->series())
        if (series->attachedAxes().contains(xAxis)) {
            series->detachAxis(xAxis);
            series->attachAxis(axis);
        }
    removeChartAxis(c, xAxis);
    return axis;
}

void TQnDBChart::buildGanttSeries()
{
    QChart* c = chart();
    TSeries s;
    s.kind = TGraphType::gtGantt;
    s.plan.yField = m_plan.yField;
    s.plan.labelField = m_plan.labelField;
    readValues(s, QString(), true);
    TDataSet* ds = dataSet();
    m_xIsDate = isDateField(ds->findField(m_plan.startField));
    QAbstractAxis* xAxis = m_xIsDate ? static_cast<QAbstractAxis*>(new QDateTimeAxis) : new QValueAxis;
    if (auto* dates = qobject_cast<QDateTimeAxis*>(xAxis))
        dates->setFormat(QStringLiteral("dd.MM.yyyy"));
    auto* yAxis = new QValueAxis;
    c->addAxis(xAxis, Qt::AlignBottom);
    c->addAxis(yAxis, Qt::AlignLeft);
    const int index = 0;
    for (size_t i = 0; i < s.start.size(); ++i) {
        // One thick segment per bar, from its start to its end at its Y value.
        auto* bar = new QLineSeries;
        const qreal from = m_xIsDate ? axisMsecs(s.start[i]) : s.start[i];
        const qreal to = m_xIsDate ? axisMsecs(s.end[i]) : s.end[i];
        bar->append(from, s.y[i]);
        bar->append(to, s.y[i]);
        QPen pen(s.colors.value(int(i)));
        pen.setWidth(14);
        pen.setCapStyle(Qt::FlatCap);
        bar->setPen(pen);
        bar->setName(s.labels.value(int(i)));
        c->addSeries(bar);
        bar->attachAxis(xAxis);
        bar->attachAxis(yAxis);
        connect(bar, &QXYSeries::clicked, this, [this, i] { SelectPoint(index, int(i)); });
        s.series << bar;
    }
    if (!s.start.empty()) {
        const double xLo = *std::min_element(s.start.begin(), s.start.end());
        const double xHi = *std::max_element(s.end.begin(), s.end.end());
        const double yLo = *std::min_element(s.y.begin(), s.y.end());
        const double yHi = *std::max_element(s.y.begin(), s.y.end());
        setAxisRange(xAxis, m_xIsDate ? axisMsecs(xLo) : xLo, m_xIsDate ? axisMsecs(xHi) : xHi);
        setAxisRange(yAxis, yLo - 1, yHi + 1);
    }
    groupValueAxisLabels(yAxis);
    if (auto* values = qobject_cast<QValueAxis*>(xAxis))
        groupValueAxisLabels(values);
    m_series.push_back(std::move(s));
}

void TQnDBChart::applyAxes()
{
    QChart* c = chart();
    for (QAbstractAxis* axis : c->axes()) {
        axis->setLabelsVisible(m_axes);
        axis->setLineVisible(m_axes);
        axis->setGridLineVisible(m_axes);
        if (axis->alignment() == Qt::AlignBottom)
            axis->setLabelsAngle(m_vertical ? -90 : 0);
        // Level band names are drawn by placeMarks, thinned to fit; turned
        // upright, the axis draws them itself.
        if (auto* bands = qobject_cast<QBarCategoryAxis*>(axis); bands && axis->alignment() == Qt::AlignBottom) {
            const QAbstractAxis* values = c->axes(Qt::Vertical).value(0);
            const QBrush ink = values ? values->labelsBrush() : QBrush(Qt::black);
            bands->setLabelsBrush(m_vertical ? ink : QBrush(Qt::transparent));
        }
    }
}

void TQnDBChart::rememberRanges()
{
    auto range = [](QAbstractAxis* axis, double& lo, double& hi) {
        if (auto* v = qobject_cast<QValueAxis*>(axis))
            lo = v->min(), hi = v->max();
        else if (auto* d = qobject_cast<QDateTimeAxis*>(axis))
            lo = d->min().toMSecsSinceEpoch(), hi = d->max().toMSecsSinceEpoch();
    };
    range(chart()->axes(Qt::Horizontal).value(0), m_xMin, m_xMax);
    range(chart()->axes(Qt::Vertical).value(0), m_yMin, m_yMax);
}
