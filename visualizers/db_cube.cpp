/*
 * Runs a pivot cube over a meta source's data. The field switches declare the dimensions, the
 * aggregated facts and the date splits. Build turns those declarations into a cube source and
 * engine and hands the engine to the grid; Tune then activates them and builds, so Build must come
 * first. The constructor registers each command by name, and formButtons binds buttons to those
 * names. Arrangements live as key=value lines in m_layout, which an ini section fills and
 * receives. Build clears the engine's rows, columns and facts, so ApplyLayout only takes effect
 * after Build has declared them.
 */
#include "visualizers/db_cube.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/ini_file.h"
#include "foundation/strings_list_logic.h"
#include "foundation/system_utils.h"
#include "foundation/ui/status_bar_progress.h"
#include "foundation/ui/strings_dialog.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "meta/source_window_hook.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/ui_service.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/cube_html_export.h"
#include "visualizers/cube/cube_source.h"
#include "visualizers/cube_dialogs.h"
#include "visualizers/cube_pivot_view.h"
#include "visualizers/db_cube_chart.h"
#include "visualizers/export_file_name.h"
#include "foundation/ui/desktop_open.h"

#include <QAction>
#include <QMenu>
#include <QDir>
#include <QToolButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kNoSource = QStringLiteral("Не указан источник.");
// RunPrefer compares the drop item's caption with this text, so it must stay identical to the last
// entry that formButtons and showPreferItems append.
const QString kSave = QStringLiteral("Сохранить...");

// Removes only the first '&', the mnemonic marker that menus add. For example "Сохр&анить..."
// becomes "Сохранить...", so it matches kSave; "&&" would keep one ampersand.
QString withoutAmpersand(QString caption)
{
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    return caption;
}

// Lines without '=' are skipped, and the first line whose key matches case-insensitively wins. For
// example, with {"Region=CUBE_HOR"} and key "region" the result is "CUBE_HOR". A key present with
// an empty value yields "" rather than the fallback.
QString layoutValue(const QStringList& lines, const QString& key, const QString& fallback)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return fallback;
}

// Rewrites the first matching line using the caller's spelling of the key, or appends one. As long
// as lines are only added through this function, each key appears once.
void setLayoutValue(QStringList& lines, const QString& key, const QString& value)
{
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            line = key + QLatin1Char('=') + value;
            return;
        }
    }
    lines << key + QLatin1Char('=') + value;
}

// The arrangement written the way settings keep it.
QStringList arrangementLines(TCubeEngine& e)
{
    // Every source field first gets CUBE_NONE in source order. Rows and columns then overwrite
    // those entries in place, so a field keeps its position. Row or column names that are not
    // source fields, such as date parts, are appended.
    QStringList lines;
    if (TCubeSource* source = e.cubeSource())
        for (int i = 0; i < source->fields().count(); ++i)
            setLayoutValue(lines, source->fields().item(i)->fieldName(), QStringLiteral("CUBE_NONE"));
    for (int i = 0; i < e.rows().count(); ++i)
        setLayoutValue(lines, e.rows().item(i)->fieldName(), QStringLiteral("CUBE_HOR"));
    for (int i = 0; i < e.cols().count(); ++i)
        setLayoutValue(lines, e.cols().item(i)->fieldName(), QStringLiteral("CUBE_VER"));
    for (int i = 0; i < e.cases().count(); ++i)
        setLayoutValue(lines, QStringLiteral("CUBE_CASE_") + e.cases().item(i)->fieldName,
                       e.cases().item(i)->visible ? QStringLiteral("1") : QStringLiteral("0"));
    return lines;
}

// What a build shows: the row and column dimensions in order and the visible facts.
QString arrangementKey(TCubeEngine& e)
{
    // The "|" markers keep rows [A] with no columns distinct from columns [A] with no rows. Facts
    // contribute only their visibility flags, by position.
    QStringList parts;
    for (int i = 0; i < e.rows().count(); ++i)
        parts << e.rows().item(i)->fieldName();
    parts << QStringLiteral("|");
    for (int i = 0; i < e.cols().count(); ++i)
        parts << e.cols().item(i)->fieldName();
    parts << QStringLiteral("|");
    for (int i = 0; i < e.cases().count(); ++i)
        parts << (e.cases().item(i)->visible ? QStringLiteral("1") : QStringLiteral("0"));
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// ---- TQnPreferList ----

QStringList TQnPreferList::names() const
{
    // Names come out in the order of the lines, through the strings-list logic's own name parsing.
    QStringList out;
    for (const QString& line : lines)
        out << TStringsListLogic::nameOf(line);
    return out;
}

void TQnPreferList::syncItems()
{
    // Rebuilds the items in the order of the names. An existing item with the same name is moved
    // over and keeps its stored Rows, Cols and Cases; a new name gets an empty item, and items
    // whose names vanished are dropped. With duplicate names, the moved-from pointer is null, so
    // the p check skips it and the second duplicate gets a fresh item.
    std::vector<std::unique_ptr<TQnPreferItem>> next;
    for (const QString& name : names()) {
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p && p->Name == name; });
        if (it != items.end()) {
            next.push_back(std::move(*it));
        } else {
            next.push_back(std::make_unique<TQnPreferItem>());
            next.back()->Name = name;
        }
    }
    items = std::move(next);
}

// ---- TQnDBCube ----

TQnDBCube::TQnDBCube(QWidget* owner)
    : TQnContainer(owner), m_sourceNotice(new TQnSourceNotice(this)), m_source(std::make_unique<TCubeSource>()),
      m_engine(std::make_unique<TCubeEngine>())
{
    // The grid is a Qt child of this widget, but the destructor deletes it explicitly so that it
    // goes before the engine.
    m_grid = new TCubeGrid(this);
    m_grid->setAvailableDimensionColor(QColor(0x80, 0x80, 0x80));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popupMenu()->popup(m_grid->mapToGlobal(p)); });
    // Lets eventFilter catch Return and Enter on the data view.
    m_grid->dataView()->installEventFilter(this);
    // formButtons marks drill-down as the default procedure, so a double-click drills into the
    // clicked cell.
    connect(m_grid->dataView(), &QAbstractItemView::doubleClicked, this, [this] {
        try {
            runDefaultProcedure(this);
        } catch (const EQnError&) {
            // A double-click that cannot drill down does nothing.
        }
    });
    m_grid->OnArrangementChanged = [this] {
        if (m_onArrangementChanged)
            m_onArrangementChanged();
    };
    // Every rebuild run through rebuildWithProgress is bracketed by calls with true and then
    // false. Without a status bar the handler does nothing.
    m_grid->OnRebuild = [this](bool starting) {
        TQnStatusBarProgress* bar = statusBar();
        if (!bar)
            return;
        if (starting) {
            bar->start();
            bar->setProgress(this, 0, 1, QStringLiteral("Построение куба"));
        } else {
            bar->setProgress(this, 1, 1, QStringLiteral("Построение куба"));
            bar->stop();
        }
    };
    clientLayout()->addWidget(m_grid, 1);

    // Each name here must match a method name given to addButton in formButtons, or that button
    // has nothing to run.
    const std::pair<const char*, void (TQnDBCube::*)(QObject*)> methods[] = {
        {"RunTranspose", &TQnDBCube::RunTranspose}, {"RunFilter", &TQnDBCube::RunFilter},
        {"RunFacts", &TQnDBCube::RunFacts},         {"RunPercent", &TQnDBCube::RunPercent},
        {"RunDrillDown", &TQnDBCube::RunDrillDown}, {"RunChart", &TQnDBCube::RunChart},
        {"RunFind", &TQnDBCube::RunFind},           {"RunFindAgain", &TQnDBCube::RunFindAgain},
        {"RunPrefer", &TQnDBCube::RunPrefer},       {"RunExportWord", &TQnDBCube::RunExportWord},
        {"RunExportExcel", &TQnDBCube::RunExportExcel}, {"RunExportHTML", &TQnDBCube::RunExportHTML},
        {"RunRefresh", &TQnDBCube::RunRefresh}};
    for (const auto& [name, fn] : methods)
        registerMethod(QString::fromLatin1(name), [this, fn = fn](QObject* sender) { (this->*fn)(sender); });
}

TQnDBCube::~TQnDBCube()
{
    // The view lets go of the engine before the engine goes.
    m_grid->setCubeEngine(nullptr);
    delete m_grid;
    // The engine also drops its pointer to the source before the owning members are destroyed.
    m_engine->setCubeSource(nullptr);
}

void TQnDBCube::SetMetaSource(TQnMetaSource* source)
{
    m_metaSource = source;
    // Attaching a source clears any missing-source caption, and with it the notice.
    if (source)
        SetMissingSource(QString());
    m_sourceNotice->follow(source);
}

void TQnDBCube::SetMissingSource(const QString& caption)
{
    m_missingSource = caption;
    // A notice is shown only when no meta source is attached and a missing caption was given.
    setNotice(m_metaSource || caption.isEmpty() ? QString() : noSourceText());
}

QString TQnDBCube::noSourceText() const
{
    // There are three texts: an attached source that is not open, no source named at all, and a
    // named source that was not found.
    if (m_metaSource)
        return QStringLiteral("Источник \"%1\" не открыт.").arg(m_metaSource->Caption());
    return m_missingSource.isEmpty() ? kNoSource : QStringLiteral("Не найден источник \"%1\".").arg(m_missingSource);
}

void TQnDBCube::SetAfterBuild(std::function<void(TCubeEngine*)> fn)
{
    m_engine->setAfterBuild(std::move(fn));
}

TQnStatusBarProgress* TQnDBCube::statusBar() const
{
    // An explicitly set bar wins. Otherwise the first progress bar found among the window's
    // children is used, and the result may be null.
    if (m_statusBar)
        return m_statusBar;
    return window() ? window()->findChild<TQnStatusBarProgress*>() : nullptr;
}

void TQnDBCube::prepare()
{
    TQnContainer::prepare();
    // Data its source failed to open was told about where it failed.
    const TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    // An active data set is tuned at once. When there is no data set, a message appears unless the
    // source notice already reports an unread source. An inactive data set shows nothing here.
    if (ds && ds->active())
        Tune();
    else if (!ds && !m_sourceNotice->unread())   // an unread source's notice says why
        uiService().showMessage(noSourceText());
}

void TQnDBCube::Build()
{
    // Without a parent nothing is reset and the engine keeps its previous state.
    if (!parentWidget())
        return;
    // Declared anew, the cube is not active until tuned: its next build puts
    // the stored layout back rather than taking the declared one for a change.
    m_active = false;
    m_engine->cases().clear();
    m_engine->cols().clear();
    m_engine->rows().clear();
    // The source is deactivated before its fields are cleared, so nothing reads a half-emptied
    // field list.
    m_source->setActive(false);
    m_source->fields().clear();
    m_source->setDataSet(m_metaSource ? m_metaSource->dataSet() : nullptr);
    m_engine->setCubeSource(m_source.get());
    m_grid->setCubeEngine(m_engine.get());
    // Without a meta source the engine and grid stay attached but empty.
    if (!m_metaSource)
        return;
    const QString kinds[] = {QStringLiteral("CUBE_SUM"), QStringLiteral("CUBE_AVG"), QStringLiteral("CUBE_MIN"),
                             QStringLiteral("CUBE_MAX"), QStringLiteral("CUBE_COUNT")};
    // This array runs parallel to kinds: index k maps a switch to its aggregation.
    const TAggregationType types[] = {atSum, atAvg, atMin, atMax, atCount};
    const std::pair<const char*, TDateInterval> parts[] = {
        {"CUBE_YEAR", diYear}, {"CUBE_QUARTER", diQuarter}, {"CUBE_MONTH", diMonth}, {"CUBE_WEEK", diWeek}, {"CUBE_DAY", diDay}};
    for (int i = 0; i < m_metaSource->Fields().Count(); ++i) {
        const TQnMetaField* f = m_metaSource->Fields().GetItem(i);
        const QString name = f->GetDataFieldName();
        if (f->HasSwitch(QStringLiteral("CUBE_DIM"))) {
            m_source->fields().add(name, cftDimension, f->Caption);
            // Only the first field marked as a dimension starts on the rows; the others stay
            // available to place.
            if (m_engine->rows().count() == 0)
                m_engine->rows().add(name);
        }
        // A value of -1 means the field is not a fact. When a field has several switches the later
        // one wins: CUBE_SUM together with CUBE_MAX gives atMax.
        int agg = -1;
        for (int k = 0; k < 5; ++k)
            if (f->HasSwitch(kinds[k]))
                agg = types[k];
        if (agg >= 0) {
            m_source->fields().add(name, cftCase, f->Caption);
            m_engine->cases().add(name, TAggregationType(agg));
        }
        // Date parts are OR'd together, so CUBE_YEAR plus CUBE_MONTH gives diYear|diMonth. One
        // meta field may thus be added up to three times: as a dimension, as a fact and as a date
        // field.
        TDateSplit split = 0;
        for (const auto& [key, bit] : parts)
            if (f->HasSwitch(QString::fromLatin1(key)))
                split |= bit;
        if (split)
            m_source->fields().add(name, cftDate, f->Caption)->dateSplit = split;
    }
}

void TQnDBCube::Tune()
{
    rebuildWithProgress([this] {
        // The arrangement is taken before activation, which runs the first build and the
        // after-build handler.
        const QString built = arrangementKey(*m_engine);
        m_source->setActive(true);
        m_engine->setActive(true);
        // The after-build handler may rearrange the cube (a document puts its
        // stored layout back there): the second build shows that arrangement.
        // The data are those just loaded, so the cache is not read again.
        if (m_engine->active() && arrangementKey(*m_engine) != built)
            m_engine->build();
    });
    // If the work throws, m_active stays false and WriteSettings keeps writing the stored layout.
    m_active = true;
}

void TQnDBCube::rebuildWithProgress(const std::function<void()>& work)
{
    // Both the normal and the throwing path report the end of the rebuild, and the exception is
    // rethrown unchanged.
    if (m_grid->OnRebuild)
        m_grid->OnRebuild(true);
    try {
        work();
    } catch (...) {
        if (m_grid->OnRebuild)
            m_grid->OnRebuild(false);
        throw;
    }
    if (m_grid->OnRebuild)
        m_grid->OnRebuild(false);
}

bool TQnDBCube::IsCubeReady() const
{
    // A cube is ready when its data set is active and at least one field is marked CUBE_DIM. The
    // engine's own state is not checked here.
    if (!m_metaSource || !m_metaSource->dataSet() || !m_metaSource->dataSet()->active())
        return false;
    for (int i = 0; i < m_metaSource->Fields().Count(); ++i)
        if (m_metaSource->Fields().GetItem(i)->HasSwitch(QStringLiteral("CUBE_DIM")))
            return true;
    return false;
}

void TQnDBCube::formButtons()
{
    // The fields are shortcut, caption, picture and flags. The second argument must be a name
    // registered in the constructor.
    addButton(QStringLiteral(" Ctrl+T       | Транспонировать      | CUBE_TRANSPOSE  |           |"), QStringLiteral("RunTranspose"));
    addButton(QStringLiteral(" Ctrl+I       | Фильтровать          | CUBE_FILTER     |           |"), QStringLiteral("RunFilter"));
    addButton(QStringLiteral(" Ctrl+S       | Отображать факты     | CUBE_FACTS      |           |"), QStringLiteral("RunFacts"));
    addButton(QStringLiteral(" Ctrl+P       | Отобраэжать проценты | CUBE_PERCENT    |           |"), QStringLiteral("RunPercent"));
    // DEFAULT makes drill-down the default procedure that Enter and double-click run.
    addButton(QStringLiteral(" Return       | Содержимое           | CUBE_DRILLDOWN  | DEFAULT   |"), QStringLiteral("RunDrillDown"));
    addButton(QStringLiteral(" F2           | График               | CUBE_CHART      |           |"), QStringLiteral("RunChart"));
    addMenuLine();
    addButton(QStringLiteral(" Ctrl+F       | Найти                | GRID_FIND       |           |"), QStringLiteral("RunFind"));
    addButton(QStringLiteral(" F3           | Продолжить поиск     | GRID_FIND_AGAIN |           |"), QStringLiteral("RunFindAgain"));
    addMenuLine();
    addDropButton(QStringLiteral(" F9           | Предпочтение         | CUBE_PREFER     |           |"),
                  m_prefer.names().join(QLatin1Char(';')) + QStringLiteral(";-;") + kSave, QStringLiteral("RunPrefer"), -1);
    addButton(QStringLiteral("              | Экспорт в MS Word    | MSWORD          |           |"), QStringLiteral("RunExportWord"));
    addButton(QStringLiteral("              | Экспорт в MS Excel   | MSEXCEL         |           |"), QStringLiteral("RunExportExcel"));
    addButton(QStringLiteral("              | Экспорт в HTML       | MSEXPLORER      |           |"), QStringLiteral("RunExportHTML"));
    addMenuLine();
    addButton(QStringLiteral(" F11          | Обновить             | GRID_REFRESH    |           |"), QStringLiteral("RunRefresh"));
}

bool TQnDBCube::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: while the grid is being destroyed it is no grid any more.
    if (event->type() == QEvent::KeyPress && watched == m_grid->dataView()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is consumed only when a default procedure exists; otherwise the container
        // handles it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && defaultProcedure()) {
            runDefaultProcedure(this);
            return true;
        }
    }
    return TQnContainer::eventFilter(watched, event);
}

// ---- commands ----

void TQnDBCube::RunTranspose(QObject*)
{
    // There is nothing to transpose unless the engine is active and at least one header has a
    // level.
    if (!m_engine->active() || (m_engine->rowHeader().levelCount() == 0 && m_engine->colHeader().levelCount() == 0))
        return;
    rebuildWithProgress([this] { m_engine->transpose(); });
    setModified(true);
}

void TQnDBCube::RunFilter(QObject*)
{
    if (!IsCubeReady())
        return;
    TCubeSelectorDialog dialog;
    dialog.cubeEngine = m_engine.get();
    dialog.Execute(this);
}

void TQnDBCube::RunFacts(QObject*)
{
    TCubeAggDialog dialog;
    dialog.cubeEngine = m_engine.get();
    if (dialog.Execute(this)) {
        // Facts are shown or hidden without a build: the layout follows here.
        StoreLayout();
        setModified(true);
    }
}

void TQnDBCube::RunPercent(QObject*)
{
    if (!IsCubeReady())
        return;
    // Each press cycles the display: values, then percent by row, then percent by column, then
    // back to values.
    switch (m_grid->caseShowAs()) {
    case csmValues: m_grid->setCaseShowAs(csmPercentByRow); break;
    case csmPercentByRow: m_grid->setCaseShowAs(csmPercentByCol); break;
    case csmPercentByCol: m_grid->setCaseShowAs(csmValues); break;
    }
}

void TQnDBCube::RunDrillDown(QObject*)
{
    // Only a missing source gets a message; the other unmet conditions return silently.
    if (!m_metaSource) {
        uiService().showMessage(noSourceText());
        return;
    }
    if (!IsCubeReady() || m_metaSource->dataSet()->isEmpty() || !m_engine->active())
        return;
    // CellDetail fills the detail table for the current cell, and ClearDetail empties it after the
    // window returns. A detail-window hook must therefore finish with the table before it returns.
    m_grid->CellDetail();
    TMemTable* detail = m_grid->DetailDataSet();
    if (m_detailWindow) {
        m_detailWindow(detail);
    } else if (MetaSourceWindowsInstalled()) {
        // The source's data window: the program's grid, its columns as wide
        // as their titles and values, with its commands.
        m_metaSource->ShowDataSetWindow(detail);
    } else {
        // The fallback is a read-only modal table, and the window owns its layout, view and data
        // source.
        QDialog window(this);
        window.setWindowTitle(m_metaSource->Caption());
        auto* layout = new QVBoxLayout(&window);
        auto* view = new QTableView(&window);
        auto* source = new TDataSource(&window);
        source->setDataSet(detail);
        auto* model = new DataSetModel(source, view);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->setDefaultSectionSize(20);
        layout->addWidget(view);
        view->resizeColumnsToContents();
        window.resize(640, 400);
        window.exec();
    }
    m_grid->ClearDetail();
}

void TQnDBCube::RunChart(QObject*)
{
    if (!IsCubeReady())
        return;
    QDialog window(this);
    window.setWindowTitle(m_metaSource->Caption());
    // The chart takes 90% of the width and 80% of the height of the screen's available area,
    // centred on it. The primary screen is used when the widget has none.
    const QRect screen = (this->screen() ? this->screen() : QApplication::primaryScreen())->availableGeometry();
    window.resize(qRound(screen.width() * 0.9), qRound(screen.height() * 0.8));
    window.move(screen.center() - window.rect().center());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chart = new TQnDBCubeChart(&window);
    chart->SetDBCube(this);
    // The chart's commands show the pictures the cube's own commands show.
    if (TQnBitmapsBin* bin = bitmapsBin())
        chart->setBitmapsBin(bin);
    // The chart's buttons are replaced by its own set plus a Close button on Esc that accepts the
    // dialog.
    chart->clearButtons();
    chart->formButtons();
    chart->addButton(QStringLiteral(" Esc    | Закрыть   | CLOSE     | DEFAULT      |"),
                     [&window](QObject*) { window.accept(); });
    chart->prepare();
    layout->addWidget(chart);
    // The dialog lives on this stack frame, so a chart-window hook must use it before returning.
    if (m_chartWindow)
        m_chartWindow(&window);
    else
        window.exec();
}

QStringList TQnDBCube::rowFieldCaptions() const
{
    QStringList out;
    // The captions follow the row order, so a caption's index is its header level.
    for (int i = 0; i < m_engine->rows().count(); ++i)
        out << m_source->getFieldCaption(m_engine->rows().item(i)->fieldName());
    return out;
}

bool TQnDBCube::FindInRows(const TSearchRequest& request, int fromRow)
{
    if (!m_engine->active())
        return false;
    const QStringList fields = rowFieldCaptions();
    // A label that is not a row caption gives an index of -1, which is clamped to level 0.
    const int level = qMax(0, int(fields.indexOf(request.fieldLabel)));
    TCubeGridHeaders& headers = m_engine->gridHeaders();
    const qint64 rows = headers.rowCount();
    TCubeHeaderCellInfo cell;
    // Scans linearly from fromRow, with a negative start treated as 0, and selects the first
    // matching row header.
    for (qint64 r = qMax(0, fromRow); r < rows; ++r) {
        headers.rowHeaderCell(level, r, cell);
        if (SearchMatches(cell.text, request)) {
            m_grid->SetCurrentRow(int(r));
            return true;
        }
    }
    return false;
}

void TQnDBCube::RunFind(QObject*)
{
    const QStringList fields = rowFieldCaptions();
    if (fields.isEmpty()) {
        uiService().showMessage(QStringLiteral("Нет ни одного поля по которому может производться поиск"));
        return;
    }
    // The dialog starts from the last values entered. A stale field label falls back to the first
    // row field.
    TSearchRequest request = m_searchDialog;
    if (!fields.contains(request.fieldLabel))
        request.fieldLabel = fields.first();
    bool ok = false;
    if (m_searchPrompt) {
        ok = m_searchPrompt(fields, request);
    } else {
        TSearchDialog dialog(QStringLiteral("Поиск"), fields, request, this);
        ok = dialog.exec() == QDialog::Accepted;
        request = dialog.request();
    }
    m_searchDialog = request;   // kept whichever way the dialog closed
    // Whitespace-only text counts as a cancel.
    if (!ok || request.text.trimmed().isEmpty())
        return;
    // Only an accepted, non-empty search becomes the request that find-again repeats.
    m_search = request;
    if (!FindInRows(request, 0))
        uiService().showMessage(QStringLiteral("Не найдено: ") + request.fieldLabel);
}

void TQnDBCube::RunFindAgain(QObject*)
{
    if (m_engine->rowHeader().levelCount() == 0)
        return;
    // With no text entered yet, find-again opens the full find dialog instead.
    if (m_searchDialog.text.isEmpty()) {
        RunFind();
        return;
    }
    // Keeps the options of the last accepted search, takes the latest dialog text and continues
    // from the row after the current one.
    TSearchRequest request = m_search;
    request.text = m_searchDialog.text;
    if (request.fieldLabel.isEmpty())
        request.fieldLabel = m_searchDialog.fieldLabel;
    if (!FindInRows(request, m_grid->CurrentRow() + 1))
        uiService().showMessage(QStringLiteral("Не найдено: ") + request.fieldLabel);
}

// ---- arrangements ----

void TQnDBCube::RunPrefer(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    TDataSet* ds = m_metaSource ? m_metaSource->dataSet() : nullptr;
    // Only a QAction sender counts, and only while the data set is active.
    if (!ds || !ds->active() || !item)
        return;
    const QString caption = withoutAmpersand(item->text());
    // The save entry edits the list of names, then rebuilds every arrangement drop menu to show
    // the new names.
    if (caption == kSave) {
        RunPreferTune();
        showPreferItems();
        return;
    }
    if (item->isCheckable())
        item->setChecked(true);
    ChoosePrefer(caption);
}

void TQnDBCube::ChoosePrefer(const QString& name)
{
    SharePreferItem(name);
    rebuildWithProgress([this] {
        // The engine is closed and built again so that the shared rows and columns take effect.
        m_engine->close();
        m_engine->build();
    });
}

void TQnDBCube::RunPreferTune()
{
    // The dialog edits a copy, which is committed only when it returns true.
    QStringList lines = m_prefer.lines;
    int index = -1;
    bool ok = false;
    if (m_preferPrompt) {
        ok = m_preferPrompt(lines, index);
    } else {
        TQnStringsDialog dialog(this);
        dialog.setOptions(TStringsListLogic::ooChoose | TStringsListLogic::ooAdd | TStringsListLogic::ooEdit |
                          TStringsListLogic::ooDelete);
        ok = dialog.execute(index, lines, QStringLiteral("Выберите название"));
    }
    if (!ok)
        return;
    m_prefer.lines = lines;
    // Synchronising first keeps the stored arrangements of retained names, then the chosen name
    // stores the current one.
    m_prefer.syncItems();
    if (index >= 0 && index < lines.size())
        KeepPreferItem(TStringsListLogic::nameOf(lines[index]));
}

void TQnDBCube::showPreferItems()
{
    // Every bill item bound to RunPrefer gets its drop list and menu rebuilt.
    for (int i = 0; i < bill().count(); ++i) {
        TQnBillItem* item = bill().getItem(i);
        if (item->methodName.compare(QStringLiteral("RunPrefer"), Qt::CaseInsensitive) != 0)
            continue;
        item->dropItems = m_prefer.names().join(QLatin1Char(';')) + QStringLiteral(";-;") + kSave;
        createDropMenu(item, item->toolButton, item->menuItem);
    }
}

void TQnDBCube::KeepPreferItem(const QString& name)
{
    // Every item with that name is overwritten. Fact visibility is stored as "Да" or "Нет" by
    // position.
    for (auto& item : m_prefer.items) {
        if (item->Name != name)
            continue;
        item->Rows.clear();
        item->Cols.clear();
        item->Cases.clear();
        for (int i = 0; i < m_engine->rows().count(); ++i)
            item->Rows << m_engine->rows().item(i)->fieldName();
        for (int i = 0; i < m_engine->cols().count(); ++i)
            item->Cols << m_engine->cols().item(i)->fieldName();
        for (int i = 0; i < m_engine->cases().count(); ++i)
            item->Cases << (m_engine->cases().item(i)->visible ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
}

void TQnDBCube::SharePreferItem(const QString& name)
{
    for (auto& item : m_prefer.items) {
        if (item->Name != name)
            continue;
        m_engine->cols().clear();
        m_engine->rows().clear();
        for (const QString& f : item->Rows)
            m_engine->rows().add(f);
        for (const QString& f : item->Cols)
            m_engine->cols().add(f);
        for (int i = 0; i < m_engine->cases().count(); ++i)
            m_engine->cases().item(i)->visible = item->Cases.value(i) == QStringLiteral("Да");
    }
}

void TQnDBCube::DeletePreferItem(const QString& name)
{
    // Walks backwards so that erasing does not shift indices still to be visited. The line at the
    // same index is removed because syncItems keeps items[i] matching lines[i].
    for (int i = int(m_prefer.items.size()) - 1; i >= 0; --i) {
        if (m_prefer.items[size_t(i)]->Name != name)
            continue;
        m_prefer.items.erase(m_prefer.items.begin() + i);
        if (i < m_prefer.lines.size())
            m_prefer.lines.removeAt(i);
    }
}

// ---- export ----

void TQnDBCube::RunExportWord(QObject*) { runExport(QStringLiteral("Документ Word"), QStringLiteral("doc")); }
void TQnDBCube::RunExportExcel(QObject*) { runExport(QStringLiteral("Книга Excel"), QStringLiteral("xls")); }
void TQnDBCube::RunExportHTML(QObject*) { runExport(QStringLiteral("Страница HTML"), QStringLiteral("htm")); }

void TQnDBCube::runExport(const QString& kind, const QString& extension)
{
    UiFileRequest request;
    request.defaultExt = extension;
    // For xls this builds "Книга Excel (*.xls)|*.xls|Все файлы (*)|*".
    request.filter = QStringLiteral("%1 (*.%2)|*.%2|Все файлы (*)|*").arg(kind, extension);
    request.initialDir = ExportDir.isEmpty() ? GetDocumentsFolder() : ExportDir;
    // The file is named for the cube the user sees, unless a name was set.
    const QString name = !ExportFileName.isEmpty()
                             ? ExportFileName
                             : ExportBaseName(componentCaption(), m_metaSource ? m_metaSource->Caption() : QString(),
                                              QStringLiteral("export"));
    // The suggested path joins the initial folder, the base name and the extension.
    request.fileName = QDir(request.initialDir).filePath(name + QLatin1Char('.') + extension);
    request.overwritePrompt = true;
    request.mustExist = false;
    if (!uiService().saveFile(request))
        return;
    TCubeExport exporter;
    exporter.FileName = request.fileName;
    exporter.setCubeEngine(m_engine.get());
    exporter.CaseShowAs = m_grid->caseShowAs();
    exporter.ColorHeader = 0xFFFFFF;
    exporter.ColorResult = 0xFFFFFF;
    // The page is titled for the cube the user sees, unless a title was set.
    exporter.Title = !Title.isEmpty() ? Title
                                      : ExportCaption(componentCaption(), m_metaSource ? m_metaSource->Caption() : QString());
    // The wait cursor is restored before any message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = exporter.Execute();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        uiService().showMessage(QStringLiteral("Не удалось экспортировать файл."));
        return;
    }
    // The folder is remembered, with a trailing '/', only after a successful export.
    ExportDir = QFileInfo(request.fileName).absolutePath() + QLatin1Char('/');
    if (uiService().confirmOk(QStringLiteral("Открыть файл?")))
        OpenFileWithDesktop(request.fileName);
}

void TQnDBCube::RunRefresh(QObject*)
{
    // When the source notice takes over by reading again, the cube is not rebuilt here.
    if (m_sourceNotice->retryReading())
        return;
    Build();
    Tune();
}

// ---- settings ----

void TQnDBCube::ReadSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_layout.clear();
    // Every key of the section goes into m_layout, CUBE_EXPORTDIR included. ApplyLayout looks up
    // only dimension and fact keys.
    for (const QString& key : ini->ReadSection(section))
        m_layout << key + QLatin1Char('=') + ini->ReadString(section, key, QString());
    ApplyLayout();
    ExportDir = ini->ReadString(section, QStringLiteral("CUBE_EXPORTDIR"), QString());
}

void TQnDBCube::WriteSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // A cube that was never built writes back the layout it read: its engine
    // holds only the arrangement its fields declare.
    const QString exportKey = QStringLiteral("CUBE_EXPORTDIR");
    // A tuned cube, or one with no stored layout, writes the engine's arrangement. Lines without
    // '=' are skipped, and the export folder key is written only once, at the end.
    const QStringList lines = m_active || m_layout.isEmpty() ? arrangementLines(*m_engine) : m_layout;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).compare(exportKey, Qt::CaseInsensitive) == 0)
            continue;
        ini->WriteString(section, line.left(eq), line.mid(eq + 1));
    }
    ini->WriteString(section, exportKey, ExportDir);
}

QStringList TQnDBCube::layoutDimensionNames() const
{
    // Source fields in order; a date field stands for its text and the parts
    // its cache column splits it into (named after it), each placed on its own.
    const QStringList cacheDims = m_source->cache().dimNames();
    QStringList names;
    for (int i = 0; i < m_source->fields().count(); ++i) {
        const TCubeSourceField* field = m_source->fields().item(i);
        const QString name = field->fieldName();
        if (field->fieldType == cftDate) {
            const QString prefix = name + QStringLiteral("_As");
            for (const QString& dim : cacheDims)
                if ((dim.compare(name, Qt::CaseInsensitive) == 0 || dim.startsWith(prefix, Qt::CaseInsensitive)) &&
                    !names.contains(dim, Qt::CaseInsensitive))
                    names << dim;
        } else if (!names.contains(name, Qt::CaseInsensitive)) {
            names << name;
        }
    }
    return names;
}

void TQnDBCube::ApplyLayout()
{
    // A layout that places none of the dimensions (a new cube, settings
    // without an arrangement) keeps the arrangement the fields declare.
    const QStringList names = layoutDimensionNames();
    bool placed = false;
    for (const QString& name : names)
        placed = placed || !layoutValue(m_layout, name, QString()).isEmpty();
    if (placed) {
        m_engine->cols().clear();
        m_engine->rows().clear();
        for (const QString& name : names) {
            // Names missing from the layout stay unplaced. Row and column order follows the
            // dimension names, not the order of the lines.
            const QString where = layoutValue(m_layout, name, QStringLiteral("CUBE_NONE"));
            if (where.compare(QStringLiteral("CUBE_HOR"), Qt::CaseInsensitive) == 0)
                m_engine->rows().add(name);
            else if (where.compare(QStringLiteral("CUBE_VER"), Qt::CaseInsensitive) == 0)
                m_engine->cols().add(name);
        }
    }
    for (int i = 0; i < m_engine->cases().count(); ++i) {
        TCubeCase* c = m_engine->cases().item(i);
        // A missing key means visible. Numbers count as visible when non-zero, and any other text
        // counts only when it is "true", so "0" and "yes" both hide the fact.
        const QString v = layoutValue(m_layout, QStringLiteral("CUBE_CASE_") + c->fieldName, QStringLiteral("1")).trimmed();
        bool isNumber = false;
        const qint64 n = v.toLongLong(&isNumber);
        c->visible = isNumber ? n != 0 : v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
}

void TQnDBCube::StoreLayout()
{
    // Takes a snapshot: later engine changes reach m_layout only through another StoreLayout.
    m_layout = arrangementLines(*m_engine);
}

QStringList TQnDBCube::layoutLines() const
{
    return m_layout;
}
