/*
 * Shows a meta source's data as a prepared report in a preview, with commands for scale, text
 * search, template editing, printing, viewing the data, export and refresh. The constructor adds
 * report functions (positioning a data set, numbers in words), registers the commands by name and
 * ties a source notice to showNotice. ShowReport binds the source's data set as ReportDataSet,
 * prepares the pages and hands them to the preview, and showNotice chooses the single message
 * shown above it. Templates in the own format are parsed; foreign or damaged ones are kept as raw
 * bytes, so saving writes them back unchanged. User settings keep the scale as a percent and, for
 * fitted modes, by name.
 */
#include "visualizers/db_report.h"
#include "visualizers/export_file_name.h"
#include "foundation/ini_file.h"
#include "foundation/system_utils.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/export/xlsx_export.h"
#include "platform/report/report_output.h"
#include "platform/report/ui/report_designer.h"
#include "platform/report/ui/report_preview.h"
#include "platform/report/ui/report_printer.h"
#include "platform/ui/ui_service.h"
#include "visualizers/number_words.h"
#include "foundation/ui/desktop_open.h"
#include "platform/core/whole_file.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <map>

namespace {

// Items split on ';' give indexes 0 to 10, with "-" at 7 as the separator. The fitted modes are 8,
// 9 and 10. shownScaleIndex, markShownScale and WriteUserSettings rely on this order matching the
// drop-down menu's actions.
const QString kScaleItems = QStringLiteral(
    "200 %;150 %;100 %;75 %;50 %;25 %;10 %;-;Ширина страницы;Страница целиком;Две страницы");
const QString kCategory = QStringLiteral("Прочие");

// Currency values carry four decimals.
double currency(double x)
{
    // 12.345678 becomes 123456.78, rounds to 123457 and gives 12.3457.
    return std::round(x * 10000.0) / 10000.0;
}

double numberArg(const QStringList& args, TReportEvaluator& ev)
{
    // Only the first argument is evaluated; extra ones are ignored.
    if (args.isEmpty())
        throw EReportError(QStringLiteral("Не указан параметр функции"));
    return TReportEvaluator::toNumber(ev.evaluate(args.first()));
}

// Texts of the prepared pages as rows, as the CSV output reads them.
std::vector<QStringList> pageRows(const std::vector<TPreparedPage>& pages)
{
    // Text items of each page are grouped by their top rounded to a whole unit, so tops 9.6 and
    // 10.4 share a row. Rows follow increasing top, because the map is ordered, and each row runs
    // left to right. stable_sort keeps items with the same left edge in page order.
    std::vector<QStringList> rows;
    for (const TPreparedPage& page : pages) {
        std::map<long, std::vector<const TDrawItem*>> byTop;
        for (const TDrawItem& item : page.items)
            if (item.kind == TReportObjectKind::Text)
                byTop[std::lround(item.rect.y())].push_back(&item);
        for (auto& [y, items] : byTop) {
            std::stable_sort(items.begin(), items.end(),
                             [](const TDrawItem* a, const TDrawItem* b) { return a->rect.x() < b->rect.x(); });
            QStringList row;
            for (const TDrawItem* item : items)
                row << item->text;
            rows.push_back(row);
        }
    }
    return rows;
}

// Told once per file in a run: a template this version cannot read.
QSet<QString>& toldForeign()
{
    // One set per process, shared by every report and keyed by absolute path.
    static QSet<QString> files;
    return files;
}

} // namespace

void TQnDBReportFunctionLibrary::install(TReport& report)
{
    TReport* target = &report;
    report.addFunction({QStringLiteral("SETPOSITION"), kCategory,
                        QStringLiteral("Устанавливает датасет на определённую позицию"),
                        [target](const QStringList& args, TReportEvaluator& ev) -> QVariant {
                            // SETPOSITION(name, n) needs two arguments. The name is compared
                            // case-insensitively with each data set's name and caption. Every
                            // matching active data set goes to its first record and then moves n-1
                            // forward, so n = 1 stays on the first record. Inactive matches are
                            // skipped.
                            if (args.size() < 2)
                                throw EReportError(QStringLiteral("Неверное число параметров функции SETPOSITION"));
                            const QString name = args.at(0).trimmed();
                            const int position = int(TReportEvaluator::toNumber(ev.evaluate(args.at(1))));
                            for (const auto& e : target->dictionary().dataSets()) {
                                if (e.name.compare(name, Qt::CaseInsensitive) != 0 &&
                                    e.caption.compare(name, Qt::CaseInsensitive) != 0)
                                    continue;
                                TDataSet* ds = target->dictionary().findDataSet(e.name);
                                if (!ds || !ds->active())
                                    continue;
                                ds->first();
                                ds->moveBy(position - 1);
                            }
                            return QVariant();
                        }});
    using Words = QString (*)(double);
    // BANKRUBLE has no plain function: its call rounds the number to four decimals before
    // BankRuble, while the others pass the evaluated number straight on.
    const std::pair<const char*, Words> words[] = {
        {"DIGITINWORD", &DigitInWord},       {"RUBLESINWORD", &RublesInWord},   {"DOLLARINWORD", &DollarInWord},
        {"UPRUBLESINWORD", &UpRublesInWord}, {"BANKRUBLE", nullptr},            {"WEIGHTINWORD", &WeightInWord},
        {"TONINWORD", &TonInWord}};
    for (const auto& [name, fn] : words) {
        TReportFunction f{QString::fromLatin1(name), kCategory, QString(), {}};
        if (fn)
            f.call = [fn = fn](const QStringList& args, TReportEvaluator& ev) -> QVariant {
                return fn(numberArg(args, ev));
            };
        else
            f.call = [](const QStringList& args, TReportEvaluator& ev) -> QVariant {
                return BankRuble(currency(numberArg(args, ev)));
            };
        report.addFunction(f);
    }
}

TQnDBReport::TQnDBReport(QWidget* owner) : TQnContainer(owner)
{
    setShowButtonsLine(false);
    m_preview = new TReportPreview(this);
    m_preview->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu pops up at the click, mapped from preview to screen coordinates.
    connect(m_preview, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_preview->mapToGlobal(pos)); });
    clientLayout()->addWidget(m_preview, 1);
    // The mark follows the scale shown, however it came about (a choice,
    // stored settings, a fitted mode).
    connect(m_preview, &TReportPreview::zoomChanged, this, [this] { markShownScale(); });
    TQnDBReportFunctionLibrary::install(m_report);
    // A source gone comes first, a missing template after what the source says.
    m_sourceNotice = new TQnSourceNotice(this);
    m_sourceNotice->setOnChange([this] { showNotice(); });

    // formButtons names commands by these strings, so each name here must match the one used
    // there.
    const std::pair<const char*, void (TQnDBReport::*)(QObject*)> methods[] = {
        {"RunScale", &TQnDBReport::RunScale},           {"RunFind", &TQnDBReport::RunFind},
        {"RunFindAgain", &TQnDBReport::RunFindAgain},   {"RunTune", &TQnDBReport::RunTune},
        {"RunPrint", &TQnDBReport::RunPrint},           {"RunShowData", &TQnDBReport::RunShowData},
        {"RunExportWord", &TQnDBReport::RunExportWord}, {"RunExportExcel", &TQnDBReport::RunExportExcel},
        {"RunExportHTML", &TQnDBReport::RunExportHTML}, {"RunExportPDF", &TQnDBReport::RunExportPDF},
        {"RunRefresh", &TQnDBReport::RunRefresh},       {"RunModifyReport", &TQnDBReport::RunModifyReport}};
    for (const auto& [name, fn] : methods)
        registerMethod(QString::fromLatin1(name), [this, fn = fn](QObject* sender) { (this->*fn)(sender); });
}

TQnDBReport::~TQnDBReport()
{
    // The preview paints the report's pages: it goes first.
    m_preview->clear();
}

// A source given forgets the missing-source caption; a null one keeps it. The notice follows the
// new source either way.
void TQnDBReport::SetMetaSource(TQnMetaSource* source)
{
    m_metaSource = source;
    if (source)
        m_missingSource.clear();
    m_sourceNotice->follow(source);
}

// Only with no source and a caption are the pages dropped and ReportDataSet bound to no data, so
// nothing stale stays shown. showNotice runs in every case.
void TQnDBReport::SetMissingSource(const QString& caption)
{
    m_missingSource = caption;
    if (!m_metaSource && !caption.isEmpty()) {
        m_preview->clear();
        m_report.clearPages();
        m_report.dictionary().addDataSet(QStringLiteral("ReportDataSet"), nullptr, QString());
        m_active = false;
    }
    showNotice();
}

void TQnDBReport::showNotice()
{
    // One message in priority order: a missing source, then what the source notice says, then a
    // missing own template on an active report. Otherwise the notice is cleared.
    if (!m_metaSource && !m_missingSource.isEmpty())
        setNotice(QStringLiteral("Не найден источник \"%1\".").arg(m_missingSource));
    else if (const QString said = m_sourceNotice->text(); !said.isEmpty())
        setNotice(said);
    else if (m_active && m_report.reportTemplate().isEmpty() && !hasForeignTemplate())
        setNotice(hasTuneCommand()
                      ? QStringLiteral("Шаблон отчёта не задан: его составляет команда «Настройка».")
                      : QStringLiteral("Шаблон отчёта не задан, а команды «Настройка», которая его составляет, "
                                       "у этого отчёта нет: её даёт отчёту разработчик в режиме дизайнера "
                                       "(«Настройка кнопок»)."));
    else
        setNotice(QString());
}

bool TQnDBReport::hasTuneCommand()
{
    // True when some button has an action and the picture TUNE, in any letter case. This chooses
    // which missing-template message is shown.
    for (int i = 0; i < bill().count(); ++i) {
        const TQnBillItem* item = bill().getItem(i);
        if (item->action && item->pictureName.compare(QLatin1String("TUNE"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TQnDBReport::buildButtons()
{
    TQnContainer::buildButtons();
    // The notice is recomputed after the buttons exist, since hasTuneCommand reads them.
    showNotice();
}

void TQnDBReport::prepare()
{
    TQnContainer::prepare();
    // Data its source failed to open, or an unread source, was told about
    // where it failed.
    const TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    // Active data is shown. Data that failed to open, or an unread source, gets the notice. The
    // remaining cases are told by message: an unopened source, a missing source caption, or no
    // source at all.
    if (ds && ds->active())
        ShowReport();
    else if (ds || m_sourceNotice->unread())
        showNotice();
    else if (m_metaSource)
        uiService().showMessage(QStringLiteral("Источник \"%1\" не открыт.").arg(m_metaSource->Caption()));
    else if (!m_missingSource.isEmpty())
        uiService().showMessage(QStringLiteral("Не найден источник \"%1\".").arg(m_missingSource));
    else
        uiService().showMessage(QStringLiteral("Не указан источник."));
}

void TQnDBReport::formButtons()
{
    // The starting index comes from the current preview mode, so the checked item matches what is
    // shown.
    addDropButton(QStringLiteral(" Return       | Масштаб              | REPORT_SCALE    | DEFAULT   |"), kScaleItems,
                  QStringLiteral("RunScale"), shownScaleIndex());
    addButton(QStringLiteral(" Ctrl+F       | Найти                | GRID_FIND       |           |"),
              QStringLiteral("RunFind"));
    addButton(QStringLiteral(" F2           | Настройка            | TUNE            |           |"),
              QStringLiteral("RunTune"));
    addButtonLine();
    addButton(QStringLiteral(" F5           | Печать               | PRINT           |           |"),
              QStringLiteral("RunPrint"));
    addButton(QStringLiteral(" F12          | Показать данные      | REPORT_DATA     |           |"),
              QStringLiteral("RunShowData"));
    addButtonLine();
    addButton(QStringLiteral("              | Экспорт в MS Word    | MSWORD          |           |"),
              QStringLiteral("RunExportWord"));
    addButton(QStringLiteral("              | Экспорт в MS Excel   | MSEXCEL         |           |"),
              QStringLiteral("RunExportExcel"));
    addButton(QStringLiteral("              | Экспорт в HTML       | MSEXPLORER      |           |"),
              QStringLiteral("RunExportHTML"));
    addButton(QStringLiteral("              | Экспорт в PDF        | PDF             |           |"),
              QStringLiteral("RunExportPDF"));
    addButtonLine();
    addButton(QStringLiteral(" F11          | Обновить             | GRID_REFRESH    |           |"),
              QStringLiteral("RunRefresh"));
}

void TQnDBReport::automaticLayout()
{
    TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    // Builds a plain table template from the open data; closed data leaves the template untouched.
    if (ds && ds->active())
        m_report.setTemplate(TReportTemplate::automaticTable(*ds, QStringLiteral("ReportDataSet"),
                                                             m_metaSource->Caption()));
}

void TQnDBReport::ShowReport()
{
    TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    m_report.dictionary().addDataSet(QStringLiteral("ReportDataSet"), ds,
                                     m_metaSource ? m_metaSource->Caption() : QString());
    // The preview is cleared before preparing, since it paints the report's pages. m_active stays
    // false until prepare succeeds.
    m_preview->clear();
    m_active = false;
    // A foreign template with nothing parsed is shown as the automatic table.
    if (hasForeignTemplate() && m_report.reportTemplate().isEmpty())
        automaticLayout();
    try {
        m_report.prepare();
    } catch (const EQnError& e) {
        // On failure the pages are dropped and the notice updated before the error is shown, and
        // the preview keeps no report.
        m_report.clearPages();
        showNotice();
        uiService().error(e.message());
        return;
    }
    m_preview->setReport(&m_report);
    m_active = true;
    showNotice();
}

void TQnDBReport::SaveTemplate(const QString& fileName)
{
    // Owner write permission is added first, so a read-only file can be replaced.
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::WriteOwner);
    if (hasForeignTemplate()) {
        if (!WriteWholeFile(fileName, m_foreignTemplate))
            throw EReportError(QStringLiteral("Не удалось записать файл: %1").arg(fileName));
        return;
    }
    // A template as it was read goes back as the bytes it was read from.
    if (m_loadedTemplate && m_report.reportTemplate() == *m_loadedTemplate) {
        if (!WriteWholeFile(fileName, m_loadedBytes))
            throw EReportError(QStringLiteral("Не удалось записать файл: %1").arg(fileName));
        return;
    }
    m_report.reportTemplate().saveToFile(fileName);
}

void TQnDBReport::LoadTemplate(const QString& fileName)
{
    QFile file(fileName);
    // A missing or unreadable file only shows a message; the current template and the loaded state
    // stay as they were.
    if (!QFileInfo::exists(fileName) || !file.open(QIODevice::ReadOnly)) {
        uiService().showMessage(QStringLiteral("Файл не существует: ") + fileName);
        return;
    }
    const QByteArray bytes = file.readAll();
    // The loaded copy and bytes are reset before parsing, so a failure leaves no older template to
    // compare against when saving.
    m_loadedTemplate.reset();
    m_loadedBytes.clear();
    if (TReportTemplate::isOwnFormat(bytes)) {
        try {
            m_report.setTemplate(TReportTemplate::fromXml(bytes));
            m_foreign = false;
            m_foreignTemplate.clear();
            m_loadedTemplate = m_report.reportTemplate();
            m_loadedBytes = bytes;
        } catch (const EQnError& e) {
            // A damaged template is kept byte for byte, so no save replaces
            // what could not be read.
            m_foreign = true;
            m_foreignTemplate = bytes;
            m_report.reportTemplate().clear();
            throw EReportTemplateCorrupt(QStringLiteral("Шаблон отчёта %1 повреждён: %2")
                                             .arg(QFileInfo(fileName).fileName(), e.message()));
        }
        return;
    }
    // Another program's template: kept as it is, shown as the automatic table.
    m_foreign = true;
    m_foreignTemplate = bytes;
    m_report.reportTemplate().clear();
    const QString key = QFileInfo(fileName).absoluteFilePath();
    // The warning appears once per absolute path in a run; loading the file again stays silent.
    if (!toldForeign().contains(key)) {
        toldForeign().insert(key);
        uiService().warning(QStringLiteral("Шаблон отчёта \"%1\" записан в формате, который эта версия программы "
                                           "не читает. Файл сохранится без изменений; отчёт показан в виде "
                                           "таблицы.")
                                .arg(QFileInfo(fileName).fileName()));
    }
}

void TQnDBReport::WriteUserSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteString(section, QStringLiteral("PRINTERNAME"), m_printerName);
    ini->WriteInteger(section, QStringLiteral("COPIES"), m_copies);
    // A scale fitted to the window is kept by its name: the percent it gives
    // follows the window's size (a hidden page's preview has none to speak
    // of), so a reader that knows only the percent gets 100.
    const int scale = shownScaleIndex();
    const QString fitted = m_preview->zoomMode() == TPreviewZoomMode::Percent || scale < 0
                               ? QString()
                               : kScaleItems.split(QLatin1Char(';')).value(scale);
    ini->WriteInteger(section, QStringLiteral("ZOOM"), fitted.isEmpty() ? int(std::lround(m_preview->zoom())) : 100);
    if (!fitted.isEmpty())
        ini->WriteString(section, QStringLiteral("ZOOM_MODE"), fitted);
}

void TQnDBReport::ReadUserSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_printerName = ini->ReadString(section, QStringLiteral("PRINTERNAME"), QString());
    m_copies = ini->ReadInteger(section, QStringLiteral("COPIES"), 1);
    // The percent is applied first. A fitted mode name then overrides it, while a stored percent
    // item such as "75 %" is not applied again.
    m_preview->setZoom(ini->ReadInteger(section, QStringLiteral("ZOOM"), 100));
    const QString fitted = ini->ReadString(section, QStringLiteral("ZOOM_MODE"), QString());
    if (!fitted.isEmpty() && !fitted.contains(QLatin1Char('%')))
        ApplyScale(fitted);
    markShownScale();
}

void TQnDBReport::AddDataSetAliases(TDataSet* dataSet, const QString& caption)
{
    if (!dataSet)
        return;
    // The alias is the owner's object name, or Main when there is none, then a dot and the data
    // set's name: e.g. "Main.Orders".
    const QObject* owner = dataSet->parent();
    const QString ownerName = owner ? owner->objectName() : QString();
    const QString alias = (ownerName.isEmpty() ? QStringLiteral("Main") : ownerName) + QLatin1Char('.') +
                          dataSet->objectName();
    TReportDictionary& dict = m_report.dictionary();
    // Closed data is listed once among the disabled data sets and not registered.
    if (!dataSet->active()) {
        if (!dict.disabledDataSets().contains(alias))
            dict.disabledDataSets() << alias;
        return;
    }
    dict.addDataSet(alias, dataSet, caption);
    dict.setFieldAlias(alias, caption);
    const TFieldDefs& defs = dataSet->fieldDefs();
    for (int i = 0; i < defs.count(); ++i) {
        const QString name = defs.at(i).name;
        const TField* field = dataSet->findField(name);
        // Each field definition gets the alias "alias.field" mapped to its display label, or to an
        // empty label when no field object exists for it.
        dict.setFieldAlias(alias + QLatin1Char('.') + name, field ? field->displayLabel() : QString());
    }
}

void TQnDBReport::ClearDataSetAliases()
{
    m_report.dictionary().clearFieldAliases();
}

bool TQnDBReport::EditComponent()
{
    RunTune();
    return true;
}

void TQnDBReport::ApplyScale(const QString& item)
{
    if (item == QStringLiteral("Ширина страницы")) {
        m_preview->setZoomMode(TPreviewZoomMode::PageWidth);
    } else if (item == QStringLiteral("Страница целиком")) {
        m_preview->setZoomMode(TPreviewZoomMode::WholePage);
    } else if (item == QStringLiteral("Две страницы")) {
        m_preview->setZoomMode(TPreviewZoomMode::TwoPages);
    } else {
        bool ok = false;
        // "75 %" parses to 75. A text with no number, such as the separator "-", changes nothing.
        const int percent = QString(item).remove(QLatin1Char('%')).trimmed().toInt(&ok);
        if (!ok)
            return;
        m_preview->setZoom(percent);
    }
}

int TQnDBReport::shownScaleIndex() const
{
    QString caption;
    switch (m_preview->zoomMode()) {
    case TPreviewZoomMode::PageWidth:
        caption = QStringLiteral("Ширина страницы");
        break;
    case TPreviewZoomMode::WholePage:
        caption = QStringLiteral("Страница целиком");
        break;
    case TPreviewZoomMode::TwoPages:
        caption = QStringLiteral("Две страницы");
        break;
    case TPreviewZoomMode::Percent: {
        const double zoom = m_preview->zoom();
        // A fractional percent matches no item, so -1 is returned; a whole percent missing from
        // the list, such as 120, gives -1 through indexOf as well.
        if (std::abs(zoom - std::round(zoom)) > 1e-6)
            return -1;
        caption = QStringLiteral("%1 %").arg(std::lround(zoom));
        break;
    }
    }
    return int(kScaleItems.split(QLatin1Char(';')).indexOf(caption));
}

const QString& TQnDBReport::ScaleItems()
{
    return kScaleItems;
}

void TQnDBReport::markShownScale()
{
    const int index = shownScaleIndex();
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (!item->dropDown || item->pictureName != QStringLiteral("REPORT_SCALE"))
            continue;
        // Index -1 leaves every action unchecked. Both the tool button's menu and the menu item's
        // submenu are updated. The separator counts as an action, so indexes line up with the item
        // list.
        item->dropIndex = index;
        for (QMenu* menu : {item->dropMenu.data(), item->menuItem ? item->menuItem->menu() : nullptr})
            for (int c = 0; menu && c < menu->actions().size(); ++c)
                menu->actions().at(c)->setChecked(c == index);
    }
}

void TQnDBReport::RunScale(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    if (!action)
        return;
    QString caption = action->text();
    // All ampersands are removed, so mnemonic markers do not spoil the match with the item names.
    caption.remove(QLatin1Char('&'));
    if (action->isCheckable())
        action->setChecked(true);
    ApplyScale(caption);
    setModified(true);
}

void TQnDBReport::RunFind(QObject*)
{
    QString text = m_preview->findText();
    // A hook set for tests answers instead of the input dialog. A cancel or an empty text does
    // nothing.
    const bool accepted = m_findPrompt ? m_findPrompt(text)
                                       : uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Найти:"), text);
    if (!accepted || text.isEmpty())
        return;
    if (!m_preview->find(text, true))
        uiService().showMessage(QStringLiteral("Текст не найден: ") + text);
}

// Searching again is not handled by this visualizer.
void TQnDBReport::RunFindAgain(QObject*) {}

void TQnDBReport::RunTune(QObject*)
{
    // The designer edits a copy. Only an accepted edit replaces the template and drops the kept
    // foreign bytes. The document is marked modified even when the edit is cancelled.
    TReportTemplate edited = m_report.reportTemplate();
    bool changed;
    if (m_designHook) {
        changed = m_designHook(edited);
    } else {
        TReportDesigner designer(m_report, this);
        designer.closeQuery = CloseQuery;
        changed = designer.exec() == QDialog::Accepted;
        edited = designer.reportTemplate();
    }
    if (changed) {
        m_report.setTemplate(edited);
        m_foreign = false;
        m_foreignTemplate.clear();
        // The report is redrawn only when the source has a data set.
        if (m_metaSource && m_metaSource->dataSet())
            ShowReport();
    }
    setModified(true);
}

void TQnDBReport::RunPrint(QObject*)
{
    // Without installed printers nothing is sent, and the command fails with an error.
    if (report_printing::installedPrinters().isEmpty())
        throw EQnError(QStringLiteral("В системе нет установленных принтеров."));
    report_printing::printReport(m_report.pages(), m_printerName, m_copies, this);
}

void TQnDBReport::RunShowData(QObject*)
{
    TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    if (!ds)
        return;
    // A hook set through m_showData replaces the source's own window.
    if (m_showData) {
        m_showData(ds);
        return;
    }
    // The source's own data window: a grid whose columns fit their values.
    m_metaSource->ShowDataSetWindow(ds);
}

void TQnDBReport::ExportTo(const QString& fileName)
{
    const QString extension = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String(".xlsx")) {
        const std::vector<QStringList> rows = pageRows(m_report.pages());
        // The column count is the longest row, at least 1. Each column is a string field C1, C2
        // and so on, and shorter rows are padded with empty texts because QStringList::value
        // returns an empty string past the end.
        int columns = 1;
        for (const QStringList& row : rows)
            columns = std::max(columns, int(row.size()));
        TMemTable table;
        for (int c = 0; c < columns; ++c)
            table.fieldDefs().add(QStringLiteral("C%1").arg(c + 1), TFieldType::ftString, 4000);
        table.createDataSet();
        for (const QStringList& row : rows) {
            QVariantList values;
            for (int c = 0; c < columns; ++c)
                values << row.value(c);
            table.appendRecord(values);
        }
        TExportOptions options;
        options.captions = false;
        options.title = m_metaSource ? m_metaSource->Caption() : QString();
        TXlsxExport().exportTo(TExportSource(&table), fileName, options);
        return;
    }
    // The older spreadsheet and word-processor names are written as CSV and RTF text.
    QString id = extension.mid(1);
    // Other extensions are mapped onto the output names: html becomes htm, xls becomes csv and doc
    // becomes rtf. An unknown one throws with the file name.
    if (id == QLatin1String("html"))
        id = QStringLiteral("htm");
    else if (id == QLatin1String("xls"))
        id = QStringLiteral("csv");
    else if (id == QLatin1String("doc"))
        id = QStringLiteral("rtf");
    const TReportOutput* output = findReportOutput(id);
    if (!output)
        throw EReportError(QStringLiteral("Неизвестный формат файла: %1").arg(fileName));
    output->write(m_report.pages(), fileName,
                  ExportCaption(componentCaption(), m_metaSource ? m_metaSource->Caption() : QString()));
}

void TQnDBReport::runExport(const QString& extension, const QString& filter)
{
    UiFileRequest request;
    request.filter = filter;
    // The default extension is given without its dot; the name proposed lies in the documents
    // folder.
    request.defaultExt = extension.mid(1);
    // The file is named for the report the user sees.
    request.fileName = GetDocumentsFolder() + QLatin1Char('/')
                       + ExportBaseName(componentCaption(), m_metaSource ? m_metaSource->Caption() : QString(),
                                        QStringLiteral("Report"))
                       + extension;
    request.overwritePrompt = true;
    request.mustExist = false;
    if (!uiService().saveFile(request))
        return;
    ExportTo(request.fileName);
    // After export, the file is opened through the hook when set, else by the desktop.
    if (m_openFile)
        m_openFile(request.fileName);
    else
        OpenFileWithDesktop(request.fileName);
}

void TQnDBReport::RunExportWord(QObject*)
{
    runExport(QStringLiteral(".rtf"), QStringLiteral("Документ RTF (*.rtf)|*.rtf|Все файлы (*)|*"));
}

void TQnDBReport::RunExportExcel(QObject*)
{
    // CSV is offered too; ExportTo picks the format from the extension of the file chosen.
    runExport(QStringLiteral(".xlsx"),
              QStringLiteral("Книга Excel (*.xlsx)|*.xlsx|Текст CSV (*.csv)|*.csv|Все файлы (*)|*"));
}

void TQnDBReport::RunExportHTML(QObject*)
{
    runExport(QStringLiteral(".htm"), QStringLiteral("Страница HTML (*.htm)|*.htm|Все файлы (*)|*"));
}

void TQnDBReport::RunExportPDF(QObject*)
{
    runExport(QStringLiteral(".pdf"), QStringLiteral("Документ PDF (*.pdf)|*.pdf|Все файлы (*)|*"));
}

void TQnDBReport::RunRefresh(QObject*)
{
    // When the source notice starts reading its source again, the report is not redrawn here.
    if (m_sourceNotice->retryReading())
        return;
    ShowReport();
}

void TQnDBReport::RunModifyReport(QObject*)
{
    // Pages are prepared first when the report is not active, so the designer starts from current
    // data.
    if (!m_active)
        ShowReport();
    RunTune();
}

TQnMetaSource* TQnDBReport::MetaSource() const
{
    return m_metaSource;
}
