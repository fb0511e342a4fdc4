/*
 * Hosts a cube chart under a one-row command bar and turns each command into a toggle or a choice
 * on that chart. The constructor registers every Run method by name, so the entries added in
 * formButtons reach them. Toggles flip a chart property and then tick their command to match what
 * the chart now holds. The three drop buttons pass the chosen action's caption to ChooseType,
 * ChooseMarks or ChooseLegend, which look it up in a table. prepare binds the chart to the engine
 * of the cube given by SetDBCube, so SetDBCube must come before prepare.
 */
#include "visualizers/db_cube_chart.h"
#include "foundation/ui/command_bar_one_row.h"
#include "platform/ui/ui_service.h"
#include "visualizers/cube_chart.h"
#include "visualizers/db_cube.h"

#include <QAction>
#include <QMenu>
#include <QLineSeries>
#include "meta/meta_source.h"
#include "foundation/ui/status_bar_progress.h"
#include "visualizers/cube/cube_engine.h"
#include <QChart>
#include <QLegend>
#include <QVBoxLayout>

namespace {

// Turns the sender of a drop-down command into the caption that the Choose methods match. A sender
// that is not an action gives an empty string, which matches no table entry, so the choice does
// nothing. A checkable action is ticked as it is chosen. Only the first ampersand is removed, so
// "&Точка" becomes "Точка".
QString captionOf(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    if (!action)
        return QString();
    if (action->isCheckable())
        action->setChecked(true);
    QString caption = action->text();
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    return caption;
}

} // namespace

TQnDBCubeChart::TQnDBCubeChart(QWidget* owner) : TQnContainer(owner)
{
    m_chart = new TCubeChart(this);
    // The plot keeps its height in a narrow place: commands that do not fit
    // the one row of buttons are in the bar's extension menu.
    KeepCommandBarToOneRow(toolBar());
    // The legend starts hidden, which matches "Без легенды", the first item of the legend drop
    // button.
    m_chart->chart()->legend()->setVisible(false);
    m_chart->setFocusPolicy(Qt::StrongFocus);
    // The right-click menu is the container's popup menu, placed at the click point mapped from
    // chart coordinates to the screen.
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popupMenu()->popup(m_chart->mapToGlobal(p)); });
    // The chart starts in the container's colour, which "Белый фон" switched
    // off brings back.
    m_colour = palette().color(QPalette::Window);
    m_chart->chart()->setBackgroundBrush(m_colour);
    clientLayout()->addWidget(m_chart, 1);
    // Each pair binds a name that formButtons uses to a member. The lambda copies the member
    // pointer (fn = fn) because a structured binding cannot be captured directly before C++20.
    const std::pair<const char*, void (TQnDBCubeChart::*)(QObject*)> methods[] = {
        {"RunTranspose", &TQnDBCubeChart::RunTranspose}, {"Run3D", &TQnDBCubeChart::Run3D},
        {"RunAxis", &TQnDBCubeChart::RunAxis},           {"RunAngle", &TQnDBCubeChart::RunAngle},
        {"RunWhite", &TQnDBCubeChart::RunWhite},         {"RunType", &TQnDBCubeChart::RunType},
        {"RunMarks", &TQnDBCubeChart::RunMarks},         {"RunLegend", &TQnDBCubeChart::RunLegend}};
    for (const auto& [name, fn] : methods)
        registerMethod(QString::fromLatin1(name), [this, fn = fn](QObject* sender) { (this->*fn)(sender); });
}

void TQnDBCubeChart::prepare()
{
    // The base prepare runs first. Without a cube or its engine, the chart stays unbound and the
    // user is only told there is no source.
    TQnContainer::prepare();
    if (m_cube && m_cube->CubeEngine())
        m_chart->setCubeEngine(m_cube->CubeEngine());
    else
        uiService().showMessage(QStringLiteral("Не указан источник."));
}

void TQnDBCubeChart::formButtons()
{
    // The third field of each line is the id that the Run methods pass to setCommandChecked to
    // tick the command.
    addButton(QStringLiteral(" Ctrl+T    | Транспонировать       | CUBE_TRANSPOSE  |           |"), QStringLiteral("RunTranspose"));
    addButton(QStringLiteral(" Ctrl+D    | Объем                 | CHART_3D        | CHECKED   |"), QStringLiteral("Run3D"));
    addButton(QStringLiteral(" Ctrl+A    | Оси                   | CHART_AXIS      | CHECKED   |"), QStringLiteral("RunAxis"));
    addButton(QStringLiteral(" Ctrl+U    | Ррасположение подписи | CHART_ANGEL     |           |"), QStringLiteral("RunAngle"));
    addButton(QStringLiteral(" Ctrl+P    | Белый фон             | CHART_WHITE     |           |"), QStringLiteral("RunWhite"));
    addButtonLine();
    // Items are separated by ';' and "-" stands for a separator line. The chosen item's caption
    // reaches RunType through captionOf.
    addDropButton(QStringLiteral(" Ctrl+G    | Тип графика           | CHART_TYPE      |           |"),
                  QStringLiteral("Блок;Полоса;Область;Точка;Пирог"), QStringLiteral("RunType"), 0);
    addDropButton(QStringLiteral(" Ctrl+M    | Метки                 | CHART_MARK      |           |"),
                  QStringLiteral("Без меток;-;Подпись;Значение;Процент;"), QStringLiteral("RunMarks"), 0);
    addDropButton(QStringLiteral(" Ctrl+L    | Легенда               | CHART_LEGEND    |           |"),
                  QStringLiteral("Без легенды;-;Справа;Слева;Внизу;Сверху;"), QStringLiteral("RunLegend"), 0);
}

void TQnDBCubeChart::RunTranspose(QObject*)
{
    // Swaps whether the cube's rows or its columns become the series. No command is ticked for
    // this one.
    m_chart->setRowsAsSeries(!m_chart->rowsAsSeries());
}

void TQnDBCubeChart::Run3D(QObject*)
{
    m_chart->setView3D(!m_chart->view3D());
    setCommandChecked(QStringLiteral("CHART_3D"), m_chart->view3D());
}

void TQnDBCubeChart::RunAxis(QObject*)
{
    m_chart->setAxisVisible(!m_chart->axisVisible());
    setCommandChecked(QStringLiteral("CHART_AXIS"), m_chart->axisVisible());
}

void TQnDBCubeChart::RunAngle(QObject*)
{
    // Only 90 counts as turned: 90 becomes 0, and any other angle, for example 0 or 45, becomes
    // 90.
    m_chart->setBottomLabelAngle(m_chart->bottomLabelAngle() == 90 ? 0 : 90);
    setCommandChecked(QStringLiteral("CHART_ANGEL"), m_chart->bottomLabelAngle() == 90);
}

void TQnDBCubeChart::RunWhite(QObject*)
{
    // The flag is kept here rather than on the chart, so the brush is chosen from it: white, or
    // the colour saved at construction.
    m_white = !m_white;
    m_chart->chart()->setBackgroundBrush(m_white ? QColor(Qt::white) : m_colour);
    setCommandChecked(QStringLiteral("CHART_WHITE"), m_white);
}

// All three drop buttons go through captionOf. A caption that matches nothing, such as an empty
// one, leaves the chart as it was.
void TQnDBCubeChart::RunType(QObject* sender) { ChooseType(captionOf(sender)); }
void TQnDBCubeChart::RunMarks(QObject* sender) { ChooseMarks(captionOf(sender)); }
void TQnDBCubeChart::RunLegend(QObject* sender) { ChooseLegend(captionOf(sender)); }

void TQnDBCubeChart::ChooseType(const QString& caption)
{
    // Matching is exact, so a caption that differs in spacing or case changes nothing.
    const std::pair<const char*, TCubeChartType> types[] = {
        {"Блок", ctBars}, {"Полоса", ctLines}, {"Область", ctArea}, {"Точка", ctPoints}, {"Пирог", ctPie}};
    for (const auto& [name, type] : types)
        if (caption == QString::fromUtf8(name))
            m_chart->setChartType(type);
}

void TQnDBCubeChart::ChooseMarks(const QString& caption)
{
    const std::pair<const char*, TCubeChartMarks> marks[] = {
        {"Без меток", cmNone}, {"Подпись", cmLabel}, {"Значение", cmValue}, {"Процент", cmPercent}};
    for (const auto& [name, mark] : marks)
        if (caption == QString::fromUtf8(name))
            m_chart->setMarks(mark);
}

void TQnDBCubeChart::ChooseLegend(const QString& caption)
{
    QLegend* legend = m_chart->chart()->legend();
    const std::pair<const char*, Qt::Alignment> places[] = {
        {"Справа", Qt::AlignRight}, {"Слева", Qt::AlignLeft}, {"Внизу", Qt::AlignBottom}, {"Сверху", Qt::AlignTop}};
    // "Без легенды" is not in the table of places, so it is handled first. A placed choice sets
    // the alignment before it shows the legend.
    if (caption == QStringLiteral("Без легенды")) {
        legend->setVisible(false);
        return;
    }
    for (const auto& [name, place] : places)
        if (caption == QString::fromUtf8(name)) {
            legend->setAlignment(place);
            legend->setVisible(true);
        }
}
