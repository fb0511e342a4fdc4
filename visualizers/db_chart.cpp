#include "visualizers/db_chart.h"

#include "foundation/colour_codes.h"
#include "foundation/folder_utils.h"
#include "foundation/ini_file.h"
#include "foundation/ui/combo_edit.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/date_time.h"
#include "platform/ui/ui_service.h"
#include "visualizers/rtf_export.h"

#include <QAction>
#include <cmath>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

namespace {

const QColor kGrey(0x80, 0x80, 0x80);
constexpr int kScrollRange = 1000000;

bool isDateField(const TField* f)
{
    if (!f)
        return false;
    const TFieldType t = f->dataType();
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime
           || t == TFieldType::ftTimeStamp;
}

bool isTextField(const TField* f)
{
    return f && (f->dataType() == TFieldType::ftString || f->dataType() == TFieldType::ftWideString
                 || f->dataType() == TFieldType::ftFixedChar || f->dataType() == TFieldType::ftMemo);
}

// Days since 30.12.1899 as the milliseconds a date-time axis counts.
qreal axisMsecs(double days)
{
    return qreal(dateTimeToQt(days).toMSecsSinceEpoch());
}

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

QString actionCaption(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    if (!action)
        return {};
    QString caption = action->text();
    caption.remove(QLatin1Char('&'));
    return caption;
}

} // namespace

TQnDBChart::TQnDBChart(QWidget* owner) : TQnContainer(owner)
{
    setShowButtonsLine(true);
    m_firstColor = palette().color(QPalette::Window);
    auto* chart = new QChart;
    chart->legend()->hide();
    m_view = new QChartView(chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_view->mapToGlobal(pos)); });
    m_view->viewport()->installEventFilter(this);
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeMarks(); });

    auto* area = new QWidget(this);
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    m_vScroll = new QScrollBar(Qt::Vertical, area);
    m_vScroll->setRange(0, kScrollRange);
    m_vScroll->hide();
    top->addWidget(m_view);
    top->addWidget(m_vScroll);
    rows->addLayout(top, 1);
    m_bottomStrip = new QFrame(area);
    m_bottomStrip->setFixedHeight(17);
    auto* strip = new QHBoxLayout(m_bottomStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    m_hScroll = new QScrollBar(Qt::Horizontal, m_bottomStrip);
    m_hScroll->setRange(0, kScrollRange);
    auto* corner = new QFrame(m_bottomStrip);
    corner->setFixedSize(17, 17);
    strip->addWidget(m_hScroll);
    strip->addWidget(corner);
    m_bottomStrip->hide();
    rows->addWidget(m_bottomStrip);
    clientLayout()->addWidget(area);

    connect(m_hScroll, &QScrollBar::valueChanged, this, [this](int p) {
        auto axes = this->chart()->axes(Qt::Horizontal);
        if (!axes.isEmpty()) {
            auto* axis = qobject_cast<QValueAxis*>(axes.first());
            const double span = axis ? axis->max() - axis->min() : 0;
            const double delta = (m_xMax - m_xMin - span) / kScrollRange * (p - m_hPos);
            if (axis)
                axis->setRange(axis->min() + delta, axis->max() + delta);
        }
        m_hPos = p;
    });
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this](int p) {
        auto axes = this->chart()->axes(Qt::Vertical);
        if (!axes.isEmpty()) {
            auto* axis = qobject_cast<QValueAxis*>(axes.first());
            const double span = axis ? axis->max() - axis->min() : 0;
            const double delta = (m_yMax - m_yMin - span) / kScrollRange * (m_vPos - p);
            if (axis)
                axis->setRange(axis->min() + delta, axis->max() + delta);
        }
        m_vPos = p;
    });

    static const std::pair<const char*, void (TQnDBChart::*)(QObject*)> kMethods[] = {
        {"RunChange3D", &TQnDBChart::RunChange3D},     {"RunChangeAxisVisible", &TQnDBChart::RunChangeAxisVisible},
        {"RunAngel", &TQnDBChart::RunAngel},           {"RunGraphType", &TQnDBChart::RunGraphType},
        {"RunBack", &TQnDBChart::RunBack},             {"RunLegend", &TQnDBChart::RunLegend},
        {"RunWhite", &TQnDBChart::RunWhite},           {"RunMarkType", &TQnDBChart::RunMarkType},
        {"RunPrint", &TQnDBChart::RunPrint},           {"RunShowData", &TQnDBChart::RunShowData},
        {"RunShowPointData", &TQnDBChart::RunShowPointData}, {"RunOpenFile", &TQnDBChart::RunOpenFile},
        {"RunCopy", &TQnDBChart::RunCopy},             {"RunScaleX", &TQnDBChart::RunScaleX},
        {"RunScaleY", &TQnDBChart::RunScaleY},         {"RunRefresh", &TQnDBChart::RunRefresh},
        {"RunSaveToBitmapFile", &TQnDBChart::RunSaveToBitmapFile}, {"RunRTFExport", &TQnDBChart::RunRTFExport},
    };
    for (const auto& [name, fn] : kMethods)
        registerMethod(QString::fromLatin1(name), [this, fn = fn](QObject* sender) { (this->*fn)(sender); });
    m_starter = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

TQnDBChart::~TQnDBChart()
{
    ClearGraph();
}

TQnMetaSource* TQnDBChart::MetaSource() const
{
    return m_metaSource;
}

void TQnDBChart::SetMetaSource(TQnMetaSource* source)
{
    m_metaSource = source;
}

QChart* TQnDBChart::chart() const
{
    return m_view->chart();
}

TDataSet* TQnDBChart::dataSet() const
{
    return m_metaSource ? m_metaSource->dataSet() : nullptr;
}

bool TQnDBChart::legendVisible() const
{
    return chart()->legend()->isVisible();
}

void TQnDBChart::ClearGraph()
{
    for (QGraphicsItem* item : std::as_const(m_marks))
        delete item;
    m_marks.clear();
    chart()->removeAllSeries();
    for (QAbstractAxis* axis : chart()->axes())
        chart()->removeAxis(axis), delete axis;
    m_series.clear();
    m_clickedSeries = m_clickedPoint = -1;
}

void TQnDBChart::SetGraphType(TGraphType type)
{
    m_graphType = type;
    BuildGraph();
}

void TQnDBChart::SetMarkType(TMarkType type)
{
    m_markType = type;
    applyMarks();
}

void TQnDBChart::readValues(TSeries& s, const QString& xField, bool gantt)
{
    TDataSet* ds = dataSet();
    const TField* x = xField.isEmpty() ? nullptr : ds->findField(xField);
    const TField* y = ds->findField(gantt ? m_plan.yField : s.plan.yField);
    const TField* label = ds->findField(gantt ? m_plan.labelField : s.plan.labelField);
    const TField* start = gantt ? ds->findField(m_plan.startField) : nullptr;
    const TField* end = gantt ? ds->findField(m_plan.endField) : nullptr;
    const TField* color = gantt && !m_plan.colorField.isEmpty() ? ds->findField(m_plan.colorField) : nullptr;
    // A text field that holds no number puts its points at their row
    // numbers (and names them when there is no label field) instead of
    // failing in the middle of a data notification.
    auto number = [](const TField* f, double fallback, QString* text = nullptr) {
        if (!f || f->isNull())
            return fallback;
        if (!isStringType(f->dataType()) && !isMemoType(f->dataType()))
            return f->asFloat();
        bool ok = false;
        const QString value = f->asString().trimmed();
        const double v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok && text)
            *text = value;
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
    int n = 0;
    for (ds->first(); !ds->eof(); ds->next(), ++n) {
        QString xText;
        s.x.push_back(x ? number(x, n, &xText) : n);
        s.y.push_back(number(y, 0));
        s.labels << (label ? label->asString() : xText);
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
    m_clickedSeries = m_clickedPoint = -1;
    TDataSet* ds = dataSet();
    if (!m_metaSource || !ds)
        return;
    ClearGraph();
    m_plan = planChart(m_metaSource->Fields(), m_graphType);
    if (!ds->active())
        return;
    if (m_graphType == TGraphType::gtGantt)
        buildGanttSeries();
    else
        buildFieldSeries();
    applyAxes();
    rememberRanges();
    applyMarks();
    m_built = true;
}

void TQnDBChart::buildFieldSeries()
{
    TDataSet* ds = dataSet();
    m_xIsDate = isDateField(ds->findField(m_plan.xField));
    QChart* c = chart();
    QAbstractAxis* xAxis = nullptr;
    if (m_xIsDate) {
        auto* axis = new QDateTimeAxis;
        axis->setFormat(QStringLiteral("dd.MM.yyyy"));
        xAxis = axis;
    } else {
        xAxis = new QValueAxis;
    }
    auto* yAxis = new QValueAxis;
    // Vertical bars share the value axis of the other series; horizontal
    // bars have a pair of axes of their own.
    QBarCategoryAxis* categories[2] = {nullptr, nullptr};
    QValueAxis* barValues[2] = {yAxis, nullptr};
    c->addAxis(xAxis, Qt::AlignBottom);
    c->addAxis(yAxis, Qt::AlignLeft);
    xAxis->setTitleText(m_plan.xCaption);

    int pieCount = 0;
    for (const TChartSeriesPlan& p : m_plan.series)
        pieCount += p.kind == TGraphType::gtPie;
    int pieIndex = 0;
    for (const TChartSeriesPlan& p : m_plan.series) {
        TSeries s;
        s.plan = p;
        s.kind = p.kind;
        readValues(s, m_plan.xField, false);
        const QColor color = colour_codes::toColor(p.color);
        const int index = int(m_series.size());
        auto toX = [this](double v) { return m_xIsDate ? axisMsecs(v) : qreal(v); };
        switch (p.kind) {
        case TGraphType::gtPie: {
            auto* pie = new QPieSeries;
            for (size_t i = 0; i < s.y.size(); ++i) {
                QPieSlice* slice = pie->append(s.labels.value(int(i)), s.y[i]);
                slice->setColor(i == 0 ? color : colour_codes::toColor(nextSeriesColor(int(i) + 1)));
                connect(slice, &QPieSlice::clicked, this, [this, index, i] { SelectPoint(index, int(i)); });
            }
            pie->setPieSize(pieCount > 1 ? 0.9 / pieCount : 0.7);
            pie->setHorizontalPosition((pieIndex++ + 0.5) / pieCount);
            s.series << pie;
            break;
        }
        case TGraphType::gtBar:
        case TGraphType::gtHorizBar: {
            const bool horizontal = p.kind == TGraphType::gtHorizBar;
            QAbstractBarSeries* bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                                  : static_cast<QAbstractBarSeries*>(new QBarSeries);
            s.barSet = new QBarSet(p.title);
            s.barSet->setColor(color);
            s.barSet->setBorderColor(p.barOutline ? color : QColor(Qt::black));
            for (double v : s.y)
                s.barSet->append(v);
            bars->append(s.barSet);
            connect(s.barSet, &QBarSet::clicked, this, [this, index](int i) { SelectPoint(index, i); });
            s.series << bars;
            if (!categories[horizontal]) {
                categories[horizontal] = new QBarCategoryAxis;
                categories[horizontal]->append(s.labels);
                c->addAxis(categories[horizontal], horizontal ? Qt::AlignLeft : Qt::AlignBottom);
                if (horizontal) {
                    barValues[1] = new QValueAxis;
                    c->addAxis(barValues[1], Qt::AlignBottom);
                }
            }
            break;
        }
        case TGraphType::gtArea: {
            auto* upper = new QLineSeries;
            for (size_t i = 0; i < s.y.size(); ++i)
                upper->append(toX(s.x[i]), s.y[i]);
            auto* areaSeries = new QAreaSeries(upper);
            areaSeries->setColor(color);
            areaSeries->setBorderColor(color.darker());
            s.series << areaSeries;
            break;
        }
        default: {
            QXYSeries* xy = p.kind == TGraphType::gtPoint ? static_cast<QXYSeries*>(new QScatterSeries)
                                                          : static_cast<QXYSeries*>(new QLineSeries);
            for (size_t i = 0; i < s.y.size(); ++i)
                xy->append(toX(s.x[i]), s.y[i]);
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
            series->setName(p.title);
            c->addSeries(series);
            if (qobject_cast<QAbstractBarSeries*>(series)) {
                const bool horizontal = p.kind == TGraphType::gtHorizBar;
                series->attachAxis(categories[horizontal]);
                series->attachAxis(barValues[horizontal]);
            } else if (!qobject_cast<QPieSeries*>(series)) {
                series->attachAxis(xAxis);
                series->attachAxis(yAxis);
            }
        }
        m_series.push_back(std::move(s));
    }
    // Axes without series of their own stay out of sight.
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
            if (s.barSet)
                continue;
            const double x = m_xIsDate ? axisMsecs(s.x[i]) : s.x[i];
            xLo = first ? x : std::min(xLo, x), xHi = first ? x : std::max(xHi, x);
            first = false;
        }
        anyXY = anyXY || !s.barSet;
    }
    // Axes without series of their own are dropped.
    if (anyXY) {
        setAxisRange(xAxis, xLo, xHi);
    } else {
        c->removeAxis(xAxis);
        delete xAxis;
    }
    if (anyXY || categories[0]) {
        setAxisRange(yAxis, yLo, yHi);
    } else {
        c->removeAxis(yAxis);
        delete yAxis;
    }
    if (barValues[1])
        setAxisRange(barValues[1], hLo, hHi);

    if (!m_plan.titleField.isEmpty())
        if (const TField* title = ds->findField(m_plan.titleField))
            c->setTitle(title->asString());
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
    }
    if (auto* y = c->axes(Qt::Vertical).value(0)) {
        if (auto* v = qobject_cast<QValueAxis*>(y); v && v->max() > v->min())
            v->applyNiceNumbers();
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
    ds->setFilter(chartPointFilterWithSaved(PointFilterText(), saved));
    ds->setFiltered(true);
    // The saved filter comes back however fn ends.
    struct Restore
    {
        TDataSet* ds;
        QString filter;
        bool filtered;
        ~Restore()
        {
            try {
                ds->setFilter(filter);
                ds->setFiltered(filtered);
            } catch (...) {
            }
        }
    } restore{ds, saved, wasFiltered};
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

void TQnDBChart::applyMarks()
{
    const bool on = m_markType != TMarkType::mtNone;
    for (TSeries& s : m_series) {
        double total = 0;
        for (double v : s.y)
            total += v;
        auto text = [&](int i) {
            switch (m_markType) {
            case TMarkType::mtLabel: return s.labels.value(i);
            case TMarkType::mtPercent:
                return total != 0 ? QString::number(s.y[size_t(i)] / total * 100, 'f', 0) + QLatin1Char('%') : QString();
            default: return QString::number(s.y[size_t(i)]);
            }
        };
        if (auto* pie = qobject_cast<QPieSeries*>(s.series.value(0))) {
            const auto slices = pie->slices();
            for (int i = 0; i < slices.size(); ++i) {
                slices[i]->setLabel(text(i));
                slices[i]->setLabelVisible(on);
            }
        } else if (s.barSet) {
            auto* bars = static_cast<QAbstractBarSeries*>(s.series.value(0));
            // Values are the bars' own labels; labels and percentages are placed as marks.
            bars->setLabelsVisible(m_markType == TMarkType::mtValue);
        }
    }
    placeMarks();
}

void TQnDBChart::placeMarks()
{
    for (QGraphicsItem* item : std::as_const(m_marks))
        delete item;
    m_marks.clear();
    if (m_markType == TMarkType::mtNone)
        return;
    QChart* c = chart();
    for (TSeries& s : m_series) {
        if (qobject_cast<QPieSeries*>(s.series.value(0)) || (s.barSet && m_markType == TMarkType::mtValue))
            continue;
        double total = 0;
        for (double v : s.y)
            total += v;
        for (size_t i = 0; i < s.y.size(); ++i) {
            QString text;
            if (m_markType == TMarkType::mtLabel)
                text = s.labels.value(int(i));
            else if (m_markType == TMarkType::mtPercent)
                text = total != 0 ? QString::number(s.y[i] / total * 100, 'f', 0) + QLatin1Char('%') : QString();
            else
                text = QString::number(s.y[i]);
            if (text.isEmpty())
                continue;
            QAbstractSeries* series = s.kind == TGraphType::gtGantt ? s.series.value(int(i)) : s.series.value(0);
            QPointF at;
            if (s.barSet)
                at = s.kind == TGraphType::gtHorizBar ? c->mapToPosition(QPointF(s.y[i], qreal(i)), series)
                                                      : c->mapToPosition(QPointF(qreal(i), s.y[i]), series);
            else if (auto* area = qobject_cast<QAreaSeries*>(series))
                at = c->mapToPosition(area->upperSeries()->at(int(i)), series);
            else if (auto* xy = qobject_cast<QXYSeries*>(series))
                at = c->mapToPosition(xy->at(s.kind == TGraphType::gtGantt ? 0 : int(i)), series);
            // Marks sit on a white background just above their point
            // (Gantt marks at the bar's start, further up).
            auto* label = new QGraphicsSimpleTextItem(text, c);
            const QRectF box = label->boundingRect();
            const qreal lift = s.kind == TGraphType::gtGantt ? 20 : 6;
            label->setPos(at.x() - box.width() / 2, at.y() - box.height() - lift);
            auto* background = new QGraphicsRectItem(box.adjusted(-2, -1, 2, 1), label);
            background->setBrush(Qt::white);
            background->setPen(QPen(Qt::gray));
            background->setFlag(QGraphicsItem::ItemStacksBehindParent);
            label->setZValue(10);
            m_marks << label;
        }
    }
}

void TQnDBChart::prepare()
{
    TQnContainer::prepare();
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (item->pictureName == QLatin1String("CHART_3D") && item->action)
            item->action->setToolTip(QStringLiteral("Объем: флаг хранится с графиком, графики рисуются плоскими"));
    }
    if (!m_metaSource)
        return;
    BuildGraph();
    if (chartWantsGantt(m_metaSource->Fields()))
        SetGraphType(TGraphType::gtGantt);
}

bool TQnDBChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Errors of the default command are not shown.
            try {
                runDefaultProcedure(this);
            } catch (...) {
            }
            return true;
        }
        // Dragging with the right button pans the chart in the directions
        // uniform scaling leaves free; a right click without a drag opens the menu.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                m_panFrom = mouse->position().toPoint();
                m_panned = false;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::RightButton) {
                const QPoint at = mouse->position().toPoint();
                const QPoint delta = at - m_panFrom;
                if (m_panned || delta.manhattanLength() > 3) {
                    m_panned = true;
                    chart()->scroll(m_uniformX ? 0 : -delta.x(), m_uniformY ? 0 : delta.y());
                    m_panFrom = at;
                    placeMarks();
                }
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu && m_panned) {
            m_panned = false;
            return true;
        }
        if (event->type() == QEvent::Resize && (m_uniformX || m_uniformY)) {
            QTimer::singleShot(0, this, [this] {
                if (m_uniformX)
                    applyUniformX();
                if (m_uniformY)
                    applyUniformY();
            });
        }
    }
    return TQnContainer::eventFilter(watched, event);
}

void TQnDBChart::formButtons()
{
    addButton(QStringLiteral(" Ctrl+D    | Объем                 | CHART_3D        | CHECKED   |"), QStringLiteral("RunChange3D"));
    addButton(QStringLiteral(" Ctrl+A    | Оси                   | CHART_AXIS      | CHECKED   |"),
              QStringLiteral("RunChangeAxisVisible"));
    addButton(QStringLiteral(" Ctrl+U    | Подписи вертикально   | CHART_ANGEL     |           |"), QStringLiteral("RunAngel"));
    addButtonLine();
    addDropButton(QStringLiteral(" Ctrl+T    | Тип графика           | CHART_TYPE      |           |"),
                  QStringLiteral("Полоса;Область;Пирог;Блок;Горизонтальный блок;Точка;Линия;Отрезки"),
                  QStringLiteral("RunGraphType"), 0);
    addButton(QStringLiteral(" Ctrl+PgDn | Переместить назад     | CHART_BACK      |           |"), QStringLiteral("RunBack"));
    addButton(QStringLiteral(" Ctrl+L    | Легенда               | CHART_LEGEND    |           |"), QStringLiteral("RunLegend"));
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+P    | Белый фон             | CHART_WHITE     |           |"), QStringLiteral("RunWhite"));
    addDropButton(QStringLiteral(" Ctrl+M    | Метки                 | CHART_MARK      |           |"),
                  QStringLiteral("Без меток;-;Подпись;Значение;Процент;"), QStringLiteral("RunMarkType"), 0);
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+F5   | Печать                | PRINT           |           |"), QStringLiteral("RunPrint"));
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+D    | Все данные            | CUBE_DRILLDOWN  |           |"), QStringLiteral("RunShowData"));
    addButton(QStringLiteral(" Ctrl+P    | Данные по фрагменту   | CHART_POINTDATA | DEFAULT   |"),
              QStringLiteral("RunShowPointData"));
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+O    | Внешняя программа     | EDIT_OPEN       |           |"), QStringLiteral("RunOpenFile"));
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+C    | Копировать            | COPY            |           |"), QStringLiteral("RunCopy"));
    addButtonLine();
    addButton(QStringLiteral(" Shift+X   | Равномерно по X       | GRAPH_SCALEX    |           |"), QStringLiteral("RunScaleX"));
    addButton(QStringLiteral(" Shift+Y   | Равномерно по Y       | GRAPH_SCALEY    |           |"), QStringLiteral("RunScaleY"));
    addButtonLine();
    addButton(QStringLiteral(" F11       | Обновить              | GRID_REFRESH    |           |"), QStringLiteral("RunRefresh"));
}

void TQnDBChart::setCommandChecked(const QString& picture, bool on)
{
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (item->pictureName == picture && item->action) {
            item->action->setCheckable(true);
            item->action->setChecked(on);
        }
    }
}

void TQnDBChart::RunChange3D(QObject*)
{
    // Charts are drawn flat; the flag is kept and stored for the document.
    m_3d = !m_3d;
    setCommandChecked(QStringLiteral("CHART_3D"), m_3d);
    setModified(true);
}

void TQnDBChart::RunChangeAxisVisible(QObject*)
{
    m_axes = !m_axes;
    applyAxes();
    setCommandChecked(QStringLiteral("CHART_AXIS"), m_axes);
    setModified(true);
}

void TQnDBChart::RunAngel(QObject*)
{
    m_vertical = !m_vertical;
    applyAxes();
    setCommandChecked(QStringLiteral("CHART_ANGEL"), m_vertical);
    setModified(true);
}

void TQnDBChart::RunGraphType(QObject* sender)
{
    static const std::pair<const char*, TGraphType> kItems[] = {
        {"Полоса", TGraphType::gtLine}, {"Область", TGraphType::gtArea}, {"Пирог", TGraphType::gtPie},
        {"Блок", TGraphType::gtBar},    {"Горизонтальный блок", TGraphType::gtHorizBar},
        {"Точка", TGraphType::gtPoint}, {"Линия", TGraphType::gtFastLine}, {"Отрезки", TGraphType::gtGantt},
    };
    const QString caption = actionCaption(sender);
    for (const auto& [word, type] : kItems)
        if (caption == QString::fromUtf8(word)) {
            if (auto* action = qobject_cast<QAction*>(sender)) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            SetGraphType(type);
            setModified(true);
        }
}

void TQnDBChart::RunBack(QObject*)
{
    if (m_series.size() > 1) {
        std::rotate(m_series.begin(), m_series.begin() + 1, m_series.end());
        // Drawing order follows the list: the first series now goes last.
        QChart* c = chart();
        for (TSeries& s : m_series)
            for (QAbstractSeries* series : std::as_const(s.series)) {
                const auto axes = series->attachedAxes();
                c->removeSeries(series);
                c->addSeries(series);
                for (QAbstractAxis* axis : axes)
                    series->attachAxis(axis);
            }
        m_clickedSeries = m_clickedPoint = -1;
        placeMarks();
    }
    setModified(true);
}

void TQnDBChart::RunLegend(QObject*)
{
    chart()->legend()->setVisible(!legendVisible());
    setCommandChecked(QStringLiteral("CHART_LEGEND"), legendVisible());
    setModified(true);
    if (m_uniformX)
        applyUniformX();
    if (m_uniformY)
        applyUniformY();
}

void TQnDBChart::RunWhite(QObject*)
{
    m_white = !m_white;
    chart()->setBackgroundBrush(m_white ? QColor(Qt::white) : m_firstColor);
    setCommandChecked(QStringLiteral("CHART_WHITE"), m_white);
    setModified(true);
}

void TQnDBChart::RunMarkType(QObject* sender)
{
    static const std::pair<const char*, TMarkType> kItems[] = {
        {"Без меток", TMarkType::mtNone}, {"Подпись", TMarkType::mtLabel},
        {"Значение", TMarkType::mtValue}, {"Процент", TMarkType::mtPercent},
    };
    const QString caption = actionCaption(sender);
    for (const auto& [word, type] : kItems)
        if (caption == QString::fromUtf8(word)) {
            if (auto* action = qobject_cast<QAction*>(sender)) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            SetMarkType(type);
            setModified(true);
        }
}

QImage TQnDBChart::chartImage() const
{
    QImage image(m_view->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_view->render(&painter);
    return image;
}

void TQnDBChart::RunPrint(QObject*)
{
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    // Stretched to the whole page, not kept in proportion.
    m_view->render(&painter, QRectF(painter.viewport()), QRect(), Qt::IgnoreAspectRatio);
}

void TQnDBChart::RunShowData(QObject*)
{
    if (m_metaSource && dataSet())
        m_metaSource->ShowDataSetWindow(dataSet());
}

void TQnDBChart::RunShowPointData(QObject*)
{
    if (m_clickedSeries < 0 || !m_metaSource || !dataSet())
        return;
    withPointFilter([this] { m_metaSource->ShowDataSetWindow(dataSet()); });
}

void TQnDBChart::RunOpenFile(QObject*)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    if (m_clickedSeries < 0) {
        uiService().showMessage(QStringLiteral("Не выбран фрагмент графика."));
        return;
    }
    QString fieldName;
    const TQnMetaFields& fields = m_metaSource->Fields();
    for (int i = 0; i < fields.Count() && fieldName.isEmpty(); ++i)
        if (fields[i]->HasSwitch(QStringLiteral("FILENAME")))
            fieldName = fields[i]->GetDataFieldName();
    if (fieldName.isEmpty())
        return;
    QString value;
    withPointFilter([&] {
        if (const TField* f = ds->findField(fieldName))
            value = ds->isEmpty() ? QString() : f->asString();
    });
    if (value.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указан путь к файлу."));
        return;
    }
    if (m_program.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указана внешняя программа обработки."));
        return;
    }
    // The value is one argument of the program, never read by a shell.
    m_starter(m_program, {value});
}

void TQnDBChart::RunCopy(QObject*)
{
    QApplication::clipboard()->setImage(chartImage());
}

void TQnDBChart::applyUniformX()
{
    auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
    auto* dates = qobject_cast<QDateTimeAxis*>(chart()->axes(Qt::Horizontal).value(0));
    if (!m_uniformX) {
        m_bottomStrip->hide();
        if (axis)
            axis->setRange(m_xMin, m_xMax), axis->setTickType(QValueAxis::TicksFixed);
        if (dates)
            dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(m_xMin)), QDateTime::fromMSecsSinceEpoch(qint64(m_xMax)));
        return;
    }
    m_bottomStrip->show();
    // Twenty pixels a unit (a day on a date axis).
    const double unit = dates ? 86400000.0 : 1.0;
    const double lo = axis ? axis->min() : dates ? double(dates->min().toMSecsSinceEpoch()) : m_xMin;
    const double span = chart()->plotArea().width() / 20.0 * unit;
    if (axis) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickInterval(1);
        axis->setRange(lo, lo + span);
    } else if (dates) {
        dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(lo)), QDateTime::fromMSecsSinceEpoch(qint64(lo + span)));
    }
    const double free = m_xMax - m_xMin - span;
    m_hPos = free > 0 ? qRound((lo - m_xMin) / free * kScrollRange) : 0;
    QSignalBlocker block(m_hScroll);
    m_hScroll->setValue(m_hPos);
}

void TQnDBChart::applyUniformY()
{
    auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0));
    if (!m_uniformY) {
        m_vScroll->hide();
        if (axis)
            axis->setRange(m_yMin, m_yMax), axis->setTickType(QValueAxis::TicksFixed);
        return;
    }
    m_vScroll->show();
    if (!axis)
        return;
    const double lo = axis->min();
    const double span = chart()->plotArea().height() / 20.0;
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickInterval(1);
    axis->setRange(lo, lo + span);
    const double free = m_yMax - m_yMin - span;
    m_vPos = kScrollRange - (free > 0 ? qRound((lo - m_yMin) / free * kScrollRange) : 0);
    QSignalBlocker block(m_vScroll);
    m_vScroll->setValue(m_vPos);
}

void TQnDBChart::RunScaleX(QObject*)
{
    if (m_series.empty())
        return;
    m_uniformX = !m_uniformX;
    setCommandChecked(QStringLiteral("GRAPH_SCALEX"), m_uniformX);
    applyUniformX();
    setModified(true);
}

void TQnDBChart::RunScaleY(QObject*)
{
    if (m_series.empty())
        return;
    m_uniformY = !m_uniformY;
    setCommandChecked(QStringLiteral("GRAPH_SCALEY"), m_uniformY);
    applyUniformY();
    setModified(true);
}

void TQnDBChart::RunRefresh(QObject*)
{
    TDataSet* ds = dataSet();
    if (!m_metaSource || !ds)
        return;
    ds->close();
    ds->open();
    BuildGraph();
}

void TQnDBChart::RunSaveToBitmapFile(QObject*)
{
    UiFileRequest request;
    request.filter = QStringLiteral("Сжатые файлы изображений ( jpg )|*.jpg|Стандартные файлы изобажений ( bmp )|*.bmp");
    request.defaultExt = QStringLiteral("jpg");
    request.fileName = QStringLiteral("График");
    request.mustExist = false;
    if (!uiService().saveFile(request))
        return;
    QString name = request.fileName;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".jpg");
    const QString ext = QFileInfo(name).suffix().toLower();
    // The format is checked before the old file is touched.
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("bmp")) {
        uiService().error(QStringLiteral("Неподдерживаемый формат файла рисунка: %1").arg(name));
        return;
    }
    if (QFileInfo::exists(name) && !uiService().confirmOk(QStringLiteral("Такой файл уже существует. Заменить его?")))
        return;
    // Written whole over the old file, or not at all.
    SaveGraphicToFile(name, chartImage(), 70);
}

void TQnDBChart::RunRTFExport(QObject*)
{
    TQnRTFExport rtf;
    rtf.Page().setPageOrientation(TPageOrientation::poAlbum);
    rtf.SetAlignCurrent(TRTFAlign::raCenter);
    rtf.AddPicture(chartImage());
    rtf.OutPutFile = QStringLiteral("График");
    rtf.ExportDocument(true, true);
}

bool TQnDBChart::EditComponent()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Настройка графика"));
    auto* tabs = new QTabWidget(&dialog);
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    auto* program = new TQnComboEdit(page);
    program->setEditType(TEditType::etFile);
    program->setCaption(QStringLiteral("Внешняя программа"));
    program->setLabelPosition(TLabelPosition::lpAbove);
    program->setText(m_program);
    layout->addSpacing(20);
    layout->addWidget(program);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Печать"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* rows = new QVBoxLayout(&dialog);
    rows->addWidget(tabs);
    rows->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_program = program->text();
    setModified(true);
    return true;
}

void TQnDBChart::ReadSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_program = ini->ReadString(section, QStringLiteral("API_PROGRAM"), QString());
    SetGraphType(graphTypeFromWord(ini->ReadString(section, QStringLiteral("GRAPHTYPE"), QString())));
    SetMarkType(markTypeFromWord(ini->ReadString(section, QStringLiteral("MARKTYPE"), QString())));
}

void TQnDBChart::WriteSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteString(section, QStringLiteral("API_PROGRAM"), m_program);
    ini->WriteString(section, QStringLiteral("GRAPHTYPE"), graphTypeWord(m_graphType));
    ini->WriteString(section, QStringLiteral("MARKTYPE"), markTypeWord(m_markType));
}

void TQnDBChart::ReadUserSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_3d = ini->ReadBool(section, QStringLiteral("3D"), true);
    setCommandChecked(QStringLiteral("CHART_3D"), m_3d);
    m_axes = ini->ReadBool(section, QStringLiteral("AXIS"), true);
    m_vertical = ini->ReadBool(section, QStringLiteral("ANGEL"), true);
    applyAxes();
    chart()->legend()->setVisible(ini->ReadBool(section, QStringLiteral("LEGEND"), false));
    m_white = ini->ReadBool(section, QStringLiteral("WHITE"), false);
    if (m_white)
        chart()->setBackgroundBrush(QColor(Qt::white));
    // Kinds taken as numbers: nothing is drawn again here.
    const int type = ini->ReadInteger(section, QStringLiteral("TYPE"), 1);
    m_graphType = type >= 0 && type <= 7 ? TGraphType(type) : TGraphType::gtLine;
    const int mark = ini->ReadInteger(section, QStringLiteral("MARK"), 1);
    m_markType = mark >= 0 && mark <= 3 ? TMarkType(mark) : TMarkType::mtNone;
    m_uniformX = ini->ReadBool(section, QStringLiteral("SCALEX"), false);
    m_uniformY = ini->ReadBool(section, QStringLiteral("SCALEY"), false);
    if (!m_series.empty()) {
        applyUniformX();
        applyUniformY();
    }
}

void TQnDBChart::WriteUserSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteBool(section, QStringLiteral("3D"), m_3d);
    ini->WriteBool(section, QStringLiteral("AXIS"), m_axes);
    ini->WriteBool(section, QStringLiteral("ANGEL"), m_vertical);
    ini->WriteBool(section, QStringLiteral("LEGEND"), legendVisible());
    ini->WriteBool(section, QStringLiteral("WHITE"), m_white);
    ini->WriteInteger(section, QStringLiteral("TYPE"), int(m_graphType));
    ini->WriteInteger(section, QStringLiteral("MARK"), int(m_markType));
    ini->WriteBool(section, QStringLiteral("SCALEX"), m_uniformX);
    ini->WriteBool(section, QStringLiteral("SCALEY"), m_uniformY);
}
