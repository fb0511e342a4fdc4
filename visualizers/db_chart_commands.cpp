// The commands of a chart's tool bar and menu.

#include "visualizers/db_chart.h"

#include "foundation/bill.h"
#include "foundation/folder_utils.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/ui/ui_service.h"
#include "visualizers/rtf_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>

#include <optional>

namespace {

QString actionCaption(QObject* sender)
{
    // Yields an empty caption for a null sender or any sender that is not a QAction, which then
    // matches no table entry. Ampersands are removed so an accelerator marker does not spoil the
    // comparison, e.g. "&Пирог" becomes "Пирог".
    auto* action = qobject_cast<QAction*>(sender);
    if (!action)
        return {};
    QString caption = action->text();
    caption.remove(QLatin1Char('&'));
    return caption;
}

// The value whose word is the sender's caption.
template <class T, size_t N>
std::optional<T> chosenItem(QObject* sender, const std::pair<const char*, T> (&items)[N])
{
    // Searches the table in order and returns the first word equal to the caption. On no match it
    // returns nullopt, and RunGraphType and RunMarkType then change nothing and leave the chart
    // unmodified.
    const QString caption = actionCaption(sender);
    for (const auto& [word, value] : items)
        if (caption == QString::fromUtf8(word))
            return value;
    return std::nullopt;
}

// The choices of the chart kind and marks lists.
const std::pair<const char*, TGraphType> kGraphTypes[] = {
    {"Полоса", TGraphType::gtLine}, {"Область", TGraphType::gtArea}, {"Пирог", TGraphType::gtPie},
    {"Блок", TGraphType::gtBar},    {"Горизонтальный блок", TGraphType::gtHorizBar},
    {"Точка", TGraphType::gtPoint}, {"Линия", TGraphType::gtFastLine}, {"Отрезки", TGraphType::gtGantt},
};
// The words here must equal, letter for letter, the entries of the CHART_MARK drop list in
// formButtons. That list's "-" entry and trailing empty entry match no word here, so choosing them
// has no effect.
const std::pair<const char*, TMarkType> kMarkTypes[] = {
    {"Без меток", TMarkType::mtNone}, {"Подпись", TMarkType::mtLabel},
    {"Значение", TMarkType::mtValue}, {"Процент", TMarkType::mtPercent},
};

// The reverse lookup of chosenItem: the word of the first entry holding the value, or an empty
// string if the value is not in the table.
template <class T, size_t N>
QString captionOf(const std::pair<const char*, T> (&items)[N], T value)
{
    for (const auto& [word, v] : items)
        if (v == value)
            return QString::fromUtf8(word);
    return QString();
}

} // namespace

void TQnDBChart::showChosenKinds()
{
    // The checked entries come from the same tables that RunGraphType and RunMarkType search. A
    // caption changed in the table but not in the drop list would therefore leave no entry
    // checked.
    checkDropChoice(QStringLiteral("CHART_TYPE"), captionOf(kGraphTypes, m_graphType));
    checkDropChoice(QStringLiteral("CHART_MARK"), captionOf(kMarkTypes, m_markType));
}

void TQnDBChart::formButtons()
{
    // Each descriptor reads shortcut | caption | picture name | flags. Later code finds commands
    // by the picture name, through setCommandChecked and buildButtons. The order of the calls is
    // the order of the bill items, and buildButtons relies on it: Объем and Белый фон come before
    // the items that share their keys.
    addButton(QStringLiteral(" Ctrl+D    | Объем                 | CHART_3D        | CHECKED   |"), QStringLiteral("RunChange3D"));
    addButton(QStringLiteral(" Ctrl+A    | Оси                   | CHART_AXIS      | CHECKED   |"),
              QStringLiteral("RunChangeAxisVisible"));
    addButton(QStringLiteral(" Ctrl+U    | Подписи вертикально   | CHART_ANGEL     |           |"), QStringLiteral("RunAngel"));
    addButtonLine();
    // The semicolon list must match the words of kGraphTypes, since the chosen entry's caption is
    // looked up there.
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
    // This repeats Объем's Ctrl+D. buildButtons clears it here because Объем is added earlier.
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

// The legend's check is read from the chart itself, because RunLegend keeps no flag of its own.
void TQnDBChart::showViewChecks()
{
    setCommandChecked(QStringLiteral("CHART_3D"), m_3d);
    setCommandChecked(QStringLiteral("CHART_AXIS"), m_axes);
    setCommandChecked(QStringLiteral("CHART_ANGEL"), m_vertical);
    setCommandChecked(QStringLiteral("CHART_LEGEND"), legendVisible());
    setCommandChecked(QStringLiteral("CHART_WHITE"), m_white);
    setCommandChecked(QStringLiteral("GRAPH_SCALEX"), m_uniformX);
    setCommandChecked(QStringLiteral("GRAPH_SCALEY"), m_uniformY);
}

void TQnDBChart::buildButtons()
{
    // "Все данные" shares Ctrl+D with "Объем", "Данные по фрагменту" Ctrl+P
    // with "Белый фон", as the chart's commands always have: the first of each
    // pair keeps the key, and the other goes without it by design, not as a
    // clash to report.
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        const QString key = item->shortCut.trimmed();
        // Only these two picture and key pairs are candidates. Items that already have an action
        // are left as they are, so their keys stay as built.
        const bool shared = (item->pictureName == QLatin1String("CUBE_DRILLDOWN") && key == QLatin1String("Ctrl+D"))
                         || (item->pictureName == QLatin1String("CHART_POINTDATA") && key == QLatin1String("Ctrl+P"));
        if (!shared || item->action)
            continue;
        // Only earlier items are compared. In the order formButtons uses, Объем (Ctrl+D) comes
        // first, so Все данные loses its key and Объем keeps it.
        for (int k = 0; k < i; ++k)
            if (bill().getItem(k)->shortCut.trimmed() == key) {
                item->shortCut.clear();
                break;
            }
    }
    // The base class builds after the keys are cleared, so a cleared key is never bound. The check
    // marks are set last, once the commands exist.
    TQnContainer::buildButtons();
    showViewChecks();
}

void TQnDBChart::RunChange3D(QObject*)
{
    // In volume every bar, band and point gets a depth drawn beside it.
    m_3d = !m_3d;
    setCommandChecked(QStringLiteral("CHART_3D"), m_3d);
    // The series are not rebuilt. placeMarks redraws the marks and depth for the new state.
    placeMarks();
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
    // Vertical labels change both the axis labels and where marks sit, so both are redone.
    applyAxes();
    placeMarks();
    setCommandChecked(QStringLiteral("CHART_ANGEL"), m_vertical);
    setModified(true);
}

void TQnDBChart::RunGraphType(QObject* sender)
{
    if (const auto type = chosenItem(sender, kGraphTypes)) {
        SetGraphType(*type);
        setModified(true);
    }
}

void TQnDBChart::RunBack(QObject*)
{
    // With zero or one series nothing moves, yet the chart is still marked modified. Example:
    // series A, B, C become B, C, A.
    if (m_series.size() > 1) {
        std::rotate(m_series.begin(), m_series.begin() + 1, m_series.end());
        // Drawing order follows the list: the first series now goes last.
        QChart* c = chart();
        // Bars of one bar series stand side by side in the same order.
        for (TSeries& s : m_series)
            if (auto* bars = s.barSet ? qobject_cast<QAbstractBarSeries*>(s.series.value(0)) : nullptr) {
                // Taking and then appending moves each set to the end of its bar series. Walking
                // the rotated list in order leaves the sets in the new order.
                bars->take(s.barSet);
                bars->append(s.barSet);
            }
        for (TSeries& s : m_series)
            for (QAbstractSeries* series : std::as_const(s.series)) {
                // The axes are read before removal so the same axes can be attached again after
                // the series is re-added.
                const auto axes = series->attachedAxes();
                c->removeSeries(series);
                c->addSeries(series);
                for (QAbstractAxis* axis : axes)
                    series->attachAxis(axis);
            }
        // The clicked indices named positions in the old order. Reset, they cannot point at a
        // different series.
        m_clickedSeries = m_clickedPoint = -1;
        placeMarks();
    }
    setModified(true);
}

void TQnDBChart::RunLegend(QObject*)
{
    // Visibility is stored only in the chart's legend, so the check mark is set from legendVisible
    // after the toggle.
    chart()->legend()->setVisible(!legendVisible());
    setCommandChecked(QStringLiteral("CHART_LEGEND"), legendVisible());
    setModified(true);
    // Showing or hiding the legend resizes the plot area, so any uniform scaling in force is
    // applied again.
    if (m_uniformX)
        applyUniformX();
    if (m_uniformY)
        applyUniformY();
}

void TQnDBChart::RunWhite(QObject*)
{
    m_white = !m_white;
    // Turning white off restores m_firstColor.
    chart()->setBackgroundBrush(m_white ? QColor(Qt::white) : m_firstColor);
    setCommandChecked(QStringLiteral("CHART_WHITE"), m_white);
    setModified(true);
}

void TQnDBChart::RunMarkType(QObject* sender)
{
    if (const auto type = chosenItem(sender, kMarkTypes)) {
        SetMarkType(*type);
        setModified(true);
    }
}

QImage TQnDBChart::chartImage() const
{
    // The format has no alpha, and the image is filled white first, so areas the view leaves
    // unpainted come out white.
    QImage image(m_view->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_view->render(&painter);
    return image;
}

void TQnDBChart::RunPrint(QObject*)
{
    QPrinter printer;
    // Landscape, full page with zero margins, so the render below covers the whole sheet.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    // Stretched to the whole page, not kept in proportion.
    m_view->render(&painter, QRectF(painter.viewport()), QRect(), Qt::IgnoreAspectRatio);
}

void TQnDBChart::RunShowData(QObject*)
{
    // m_metaSource is a QPointer and is null once the source is freed, so this does nothing then.
    if (m_metaSource && dataSet())
        m_metaSource->ShowDataSetWindow(dataSet());
}

void TQnDBChart::RunShowPointData(QObject*)
{
    // Without a clicked point there is no point filter, so nothing is shown.
    if (m_clickedSeries < 0 || !m_metaSource || !dataSet())
        return;
    // The window is opened while the point's filter is applied. withPointFilter then restores the
    // saved filter.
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
    // The loop condition stops at the first field with the FILENAME switch. If no field has it,
    // the command ends silently.
    for (int i = 0; i < fields.Count() && fieldName.isEmpty(); ++i)
        if (fields[i]->HasSwitch(QStringLiteral("FILENAME")))
            fieldName = fields[i]->GetDataFieldName();
    if (fieldName.isEmpty())
        return;
    QString value;
    // The path is read under the point's filter, from the current record. It stays empty when the
    // field is absent or no record matches.
    withPointFilter([&] {
        if (const TField* f = ds->findField(fieldName))
            value = ds->isEmpty() ? QString() : f->asString();
    });
    if (value.isEmpty()) {
        uiService().showMessage(QStringLiteral("Не указан путь к файлу."));
        return;
    }
    // The path is checked before the program, so a point without a path reports that first.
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

void TQnDBChart::toggleUniform(bool& uniform, const QString& picture, void (TQnDBChart::*apply)())
{
    // With no series, neither the flag nor its check mark changes.
    if (m_series.empty())
        return;
    // The flag is flipped before apply runs, whether scaling is being turned on or off.
    uniform = !uniform;
    setCommandChecked(picture, uniform);
    (this->*apply)();
    setModified(true);
}

void TQnDBChart::RunScaleX(QObject*)
{
    // The member pointer chooses which axis is applied. The rest of the toggle is shared with
    // RunScaleY.
    toggleUniform(m_uniformX, QStringLiteral("GRAPH_SCALEX"), &TQnDBChart::applyUniformX);
}

void TQnDBChart::RunScaleY(QObject*)
{
    toggleUniform(m_uniformY, QStringLiteral("GRAPH_SCALEY"), &TQnDBChart::applyUniformY);
}

void TQnDBChart::RunRefresh(QObject*)
{
    // When the source notice's retry returns true, the refresh goes no further.
    if (m_sourceNotice->retryReading())
        return;
    TDataSet* ds = dataSet();
    if (!m_metaSource || !ds)
        return;
    // Closing and reopening rereads the records, and BuildGraph then rebuilds every series from
    // them.
    ds->close();
    ds->open();
    BuildGraph();
}

void TQnDBChart::RunSaveToBitmapFile(QObject*)
{
    UiFileRequest request;
    // The filter pairs each description with its pattern, separated by bars.
    request.filter = QStringLiteral("Сжатые файлы изображений ( jpg )|*.jpg|Стандартные файлы изобажений ( bmp )|*.bmp");
    request.defaultExt = QStringLiteral("jpg");
    request.fileName = QStringLiteral("График");
    request.mustExist = false;
    if (!uiService().saveFile(request))
        return;
    QString name = request.fileName;
    // A name without a suffix gets .jpg, so "График" becomes "График.jpg".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".jpg");
    // The suffix is lowercased, so "JPG" is accepted, while "png" is rejected with the error
    // below.
    const QString ext = QFileInfo(name).suffix().toLower();
    // The format is checked before the old file is touched.
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("bmp")) {
        uiService().error(QStringLiteral("Неподдерживаемый формат файла рисунка: %1").arg(name));
        return;
    }
    // If the user declines to replace an existing file, it is left untouched.
    if (QFileInfo::exists(name) && !uiService().confirmOk(QStringLiteral("Такой файл уже существует. Заменить его?")))
        return;
    // Written whole over the old file, or not at all.
    SaveGraphicToFile(name, chartImage(), 70);
}

void TQnDBChart::RunRTFExport(QObject*)
{
    TQnRTFExport rtf;
    // The page is landscape and the picture is centred. OutPutFile gives the document's name.
    rtf.Page().setPageOrientation(TPageOrientation::poAlbum);
    rtf.SetAlignCurrent(TRTFAlign::raCenter);
    rtf.AddPicture(chartImage());
    rtf.OutPutFile = QStringLiteral("График");
    rtf.ExportDocument(true, true);
}
