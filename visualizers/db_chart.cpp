/*
 * Shows a meta source's data set as a Qt chart inside a container with a command bar. prepare
 * builds the graph, or reports a missing source, and ClearGraph removes marks, series and axes.
 * Uniform scaling shows one unit per 20 pixels. Its scroll bars, which run over a fixed integer
 * range, map onto whatever part of the full range m_xMin..m_xMax or m_yMin..m_yMax the visible
 * span leaves over, and m_hPos and m_vPos hold their last positions. Design settings are stored as
 * words, and the user's view settings as booleans and numbers.
 */
#include "visualizers/db_chart.h"
#include "foundation/ui/command_bar_one_row.h"
#include "visualizers/chart_drawing.h"

#include "foundation/ini_file.h"
#include "foundation/ui/combo_edit.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/ui/ui_service.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>

namespace {

// This is the fixed integer range of both scroll bars. It stands for the whole free part of the
// data range, so a million steps keep the positions fine-grained.
constexpr int kScrollRange = 1000000;

} // namespace

TQnDBChart::TQnDBChart(QWidget* owner) : TQnContainer(owner)
{
    m_sourceNotice = new TQnSourceNotice(this);
    setShowButtonsLine(true);
    // The plot keeps its height in a narrow place: commands that do not fit
    // the one row of buttons are in the bar's extension menu.
    KeepCommandBarToOneRow(toolBar());
    m_firstColor = palette().color(QPalette::Window);
    auto* chart = new QChart;
    chart->legend()->hide();
    // Beside the plot, one name a line: a row across a narrow chart leaves no
    // room for the names.
    chart->legend()->setAlignment(Qt::AlignRight);
    useProgramNumbers(chart);
    // The chart starts in the container's colour, as "Белый фон" unchecked says.
    chart->setBackgroundBrush(m_firstColor);
    // The viewport filter below handles double clicks, right-button panning and resizes while
    // scaling is uniform.
    m_view = new QChartView(chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_view->mapToGlobal(pos)); });
    m_view->viewport()->installEventFilter(this);
    // Queued: the plot area changes while the chart lays itself out, even
    // in the middle of drawing, when its items must stay where they are.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeMarks(); }, Qt::QueuedConnection);

    // The chart view has the vertical bar to its right. Under both lies a 17-pixel strip holding
    // the horizontal bar and a 17-pixel corner square. The vertical bar and the strip stay hidden
    // until uniform scaling turns them on.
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

    // This shifts the axis by the scroll bar's change since m_hPos, as a share of the free range.
    // With data 0..100 and span 20, the free range is 80, so moving from 0 to 250000 shifts the
    // axis by 20. An axis that is not a value axis is not moved, but m_hPos still follows.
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
            // The vertical bar grows downward, so the sign is reversed: moving the bar down lowers
            // the visible range.
            const double delta = (m_yMax - m_yMin - span) / kScrollRange * (m_vPos - p);
            if (axis)
                axis->setRange(axis->min() + delta, axis->max() + delta);
        }
        m_vPos = p;
    });

    // This table maps command names to member functions. Each name is registered as a command that
    // calls its function with the sender.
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
    // The default starter launches the program detached and returns whether it started.
    m_starter = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

TQnDBChart::~TQnDBChart()
{
    // Marks, series and axes are removed while the chart view still exists.
    ClearGraph();
}

TQnMetaSource* TQnDBChart::MetaSource() const
{
    return m_metaSource;
}

void TQnDBChart::SetMetaSource(TQnMetaSource* source)
{
    m_metaSource = source;
    // A pending missing-source title is cleared only once a real source arrives.
    if (source && !m_missingSource.isEmpty()) {
        m_missingSource.clear();
        chart()->setTitle(QString());
    }
    m_sourceNotice->follow(source);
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
    // The mark items are deleted before the series and axes go. The clicked series and the clicked
    // point go back to -1, meaning none.
    for (QGraphicsItem* item : std::as_const(m_marks))
        delete item;
    m_marks.clear();
    chart()->removeAllSeries();
    for (QAbstractAxis* axis : chart()->axes())
        removeChartAxis(chart(), axis);
    m_series.clear();
    m_clickedSeries = m_clickedPoint = -1;
}

void TQnDBChart::SetGraphType(TGraphType type)
{
    m_graphType = type;
    // A new graph type rebuilds the whole graph, while a new mark type only reapplies the marks.
    showChosenKinds();
    BuildGraph();
}

void TQnDBChart::SetMarkType(TMarkType type)
{
    m_markType = type;
    showChosenKinds();
    applyMarks();
}

void TQnDBChart::SetMissingSource(const QString& caption)
{
    const bool told = !m_missingSource.isEmpty();
    m_missingSource = caption;
    // The title is set only while no source is attached. It is cleared only when a caption had
    // been set before and the new one is empty, so a first empty caption leaves the title alone.
    if (!m_metaSource && !caption.isEmpty())
        chart()->setTitle(QStringLiteral("Не найден источник \"%1\".").arg(caption));
    else if (told && caption.isEmpty())
        chart()->setTitle(QString());
}

void TQnDBChart::SayMissingSource()
{
    // There is nothing to report while a source exists or when no caption was ever given.
    if (m_metaSource || m_missingSource.isEmpty())
        return;
    const QString text = QStringLiteral("Не найден источник \"%1\".").arg(m_missingSource);
    chart()->setTitle(text);
    // Said once, however often the chart's commands are built again.
    if (!m_missingSaid)
        uiService().showMessage(text);
    m_missingSaid = true;
}

void TQnDBChart::prepare()
{
    TQnContainer::prepare();
    // The check marks for kinds and view options are shown first, even when there is no source.
    showChosenKinds();
    showViewChecks();
    if (!m_metaSource) {
        SayMissingSource();
        return;
    }
    BuildGraph();
    // Switching to Gantt calls SetGraphType, which builds the graph a second time.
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
                // Panning starts only after a drag of more than 3 pixels, so a plain right click
                // still opens the menu. After that, each move scrolls by its own offset and the
                // start point moves along. An axis under uniform scaling is left to its scroll
                // bar.
                if (m_panned || delta.manhattanLength() > 3) {
                    m_panned = true;
                    chart()->scroll(m_uniformX ? 0 : -delta.x(), m_uniformY ? 0 : delta.y());
                    m_panFrom = at;
                    placeMarks();
                }
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu && m_panned) {
            // The context menu that follows a pan is swallowed.
            m_panned = false;
            return true;
        }
        if (event->type() == QEvent::Resize && (m_uniformX || m_uniformY)) {
            // This is deferred to a later turn of the event loop, so the spans come from the plot
            // area after the chart has followed the new size.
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

void TQnDBChart::applyUniformX()
{
    auto* axis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
    auto* dates = qobject_cast<QDateTimeAxis*>(chart()->axes(Qt::Horizontal).value(0));
    // When off, the strip is hidden and the axis gets back the full range with fixed ticks.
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
        axis->setProperty("veskThinned", false);   // a unit a tick, not the thinned labels' steps
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickInterval(1);
        axis->setRange(lo, lo + span);
    } else if (dates) {
        dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(lo)), QDateTime::fromMSecsSinceEpoch(qint64(lo + span)));
    }
    const double free = m_xMax - m_xMin - span;
    // The bar position is the left edge's share of the free range. With data 0..100, a 400-pixel
    // plot (span 20) and lo 30, the free range is 80 and the position is 375000. When the data
    // fits in the span, the position is 0.
    m_hPos = free > 0 ? qRound((lo - m_xMin) / free * kScrollRange) : 0;
    // The bar is blocked so that its handler does not shift the axis a second time.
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
    // The bar is shown even when the vertical axis is not a value axis, and then nothing else
    // changes.
    if (!axis)
        return;
    const double lo = axis->min();
    const double span = chart()->plotArea().height() / 20.0;
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickInterval(1);
    axis->setRange(lo, lo + span);
    const double free = m_yMax - m_yMin - span;
    // The position is measured from the bottom, since the bar runs downward. With data 0..50, a
    // 200-pixel plot (span 10) and lo 0, m_vPos is 1000000, which puts the bar at its bottom and
    // shows the lowest values.
    m_vPos = kScrollRange - (free > 0 ? qRound((lo - m_yMin) / free * kScrollRange) : 0);
    QSignalBlocker block(m_vScroll);
    m_vScroll->setValue(m_vPos);
}

bool TQnDBChart::EditComponent()
{
    // This is a modal dialog with one page holding the path of the external program. Only
    // acceptance stores the path and marks the container modified, and the result says whether the
    // dialog was accepted.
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
    // Through the setters, reading rebuilds the graph for the graph type and reapplies the marks
    // for the mark type.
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
    // A missing key turns 3D, the axes and the vertical setting on, and leaves the legend and the
    // white background off.
    m_3d = ini->ReadBool(section, QStringLiteral("3D"), true);
    m_axes = ini->ReadBool(section, QStringLiteral("AXIS"), true);
    m_vertical = ini->ReadBool(section, QStringLiteral("ANGEL"), true);
    applyAxes();
    chart()->legend()->setVisible(ini->ReadBool(section, QStringLiteral("LEGEND"), false));
    m_white = ini->ReadBool(section, QStringLiteral("WHITE"), false);
    chart()->setBackgroundBrush(m_white ? QColor(Qt::white) : m_firstColor);
    // Kinds taken as numbers: nothing is drawn again here.
    const int type = ini->ReadInteger(section, QStringLiteral("TYPE"), 1);
    // A stored number outside its kind's range falls back to line for the graph type and to none
    // for the mark type.
    m_graphType = type >= 0 && type <= 7 ? TGraphType(type) : TGraphType::gtLine;
    const int mark = ini->ReadInteger(section, QStringLiteral("MARK"), 1);
    m_markType = mark >= 0 && mark <= 3 ? TMarkType(mark) : TMarkType::mtNone;
    showChosenKinds();
    m_uniformX = ini->ReadBool(section, QStringLiteral("SCALEX"), false);
    m_uniformY = ini->ReadBool(section, QStringLiteral("SCALEY"), false);
    // Uniform scaling is applied only when series exist; otherwise only the flags are kept.
    if (!m_series.empty()) {
        applyUniformX();
        applyUniformY();
    }
    showViewChecks();
    placeMarks();
}

void TQnDBChart::WriteUserSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // The keys mirror ReadUserSettings. The legend is taken from the chart itself, since no flag
    // holds it.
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
