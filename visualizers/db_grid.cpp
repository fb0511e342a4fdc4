/*
 * Shows a data source's data set in a grid and adds cell colours, title colours, a bold title on
 * the sort column, rows marked by key fields, a fast panel and a saved column layout.
 * InstallGridWindows registers a factory that makes such a grid for a source. The cell delegate
 * paints each cell with the pair that cellColours resolves from the colour settings, the marks and
 * the row's record. prepare must follow SetDataSource: it binds the marks and key fields, focuses
 * the set column, fits and freezes the columns and restores the sort. The column layout moves from
 * StoreColumns into m_columnLayout and back through RestoreColumns or the settings. m_layoutData
 * records which data set the layout belongs to, and RunRefresh wraps a data refresh between
 * storing and restoring.
 */
#include "visualizers/db_grid.h"
#include "foundation/colour_codes.h"
#include "foundation/ini_file.h"
#include "foundation/sql_text_utils.h"
#include "foundation/system_utils.h"
#include "foundation/ui/grid_layout.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_field.h"
#include "meta/meta_source.h"
#include "meta/ui/meta_source_windows.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/db/sql_query.h"
#include "platform/ui/ui_service.h"
#include "visualizers/grid_cell_colours.h"
#include "visualizers/grid_color_form.h"
#include "visualizers/grid_marks.h"
#include "visualizers/grid_sort.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Paints a cell in the colours TQnDBGrid works out; reads only the painted rows.
class TGridCellDelegate : public QStyledItemDelegate
{
public:
    TGridCellDelegate(TQnDBGrid* grid, QTableView* view) : QStyledItemDelegate(view), m_grid(grid) {}

    // The background comes from cellColours. CustomDrawCell may draw over it, but only on cells
    // without focus. The text goes on top in the resolved font colour, clipped to the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TQnDBWeelGrid* main = m_grid->DBGrid();
        // Focus means the grid's current cell is this very cell, not just a cell in the current
        // row.
        const bool focused = main->currentIndex().row() == index.row() &&
                             main->currentIndex().column() == index.column();
        const TQnDBGrid::CellPaint c = m_grid->cellColours(index.row(), index.column(), focused);
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, colour_codes::toColor(c.background, pal));
        if (!focused)
            m_grid->CustomDrawCell(m_grid->DBGrid()->dataModel()->fieldAt(index.column()), painter);
        painter->setPen(colour_codes::toColor(c.font, pal));
        // The text is asked for at the cell's width.
        const QString text = main->shownCellText(index, option.rect.width());
        const QVariant align = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part of the model's alignment is kept. Text is always drawn
        // top-aligned on one line, inset 2 pixels at the left and top and 3 at the right.
        const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft;
        QRect r = option.rect.adjusted(2, 2, -3, 0);
        Qt::Alignment h = Qt::AlignLeft;
        // Right wins over centre when both bits are set. Without an alignment role, the text is
        // left-aligned.
        if (a & Qt::AlignRight)
            h = Qt::AlignRight;
        else if (a & Qt::AlignHCenter)
            h = Qt::AlignHCenter;
        painter->setClipRect(option.rect);
        painter->drawText(r, int(h | Qt::AlignTop | Qt::TextSingleLine), text);
        painter->restore();
    }

private:
    TQnDBGrid* m_grid;
};

} // namespace

void InstallGridWindows()
{
    // Every grid the factory makes is bound to the source it is made for before it is returned.
    SetMetaWindowGridFactory([](QWidget* parent, TDataSource* source) -> TQnContainer* {
        auto* grid = new TQnDBGrid(parent);
        grid->SetDataSource(source);
        return grid;
    });
    InstallMetaSourceWindows();
}

// ---- TQnDBGrid ----

TQnDBGrid::TQnDBGrid(QWidget* owner) : TQnContainer(owner)
{
    setShowButtonsLine(false);
    m_grid = new TQnDBWeelGrid(this);
    m_grid->setItemDelegate(new TGridCellDelegate(this, m_grid));
    // The header asks for each title's colour by the field's lower-cased name. A column without a
    // field, or a name with no colour, gives a default-constructed QColor.
    static_cast<TBoldHeader*>(m_grid->horizontalHeader())->titleColour = [this](int logicalIndex) {
        TField* f = m_grid->dataModel()->fieldAt(logicalIndex);
        const auto it = f ? m_titleColours.constFind(f->fieldName().toLower()) : m_titleColours.constEnd();
        return it == m_titleColours.constEnd() ? QColor() : colour_codes::toColor(*it);
    };
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_grid->viewport()->mapToGlobal(pos)); });
    // Events of the grid reach this container's eventFilter before the grid handles them.
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click runs the default procedure. An EQnError it throws is swallowed here, so
        // it does not leave the signal handler.
        try {
            runDefaultProcedure(m_grid);
        } catch (const EQnError&) {
        }
    });
    connect(m_grid, &TQnDBWeelGrid::columnMoved, this, [this] { setModified(true); });
    connect(m_grid, &TQnDBWeelGrid::columnResized, this, [this] { setModified(true); });
    // Data opened anew may have lost the order its title shows.
    connect(m_grid->dataModel(), &QAbstractItemModel::modelReset, this, [this] { boldIndexColumn(); });
    // An attribute change counts as the user's only when no refresh or restore is running, and
    // when the meta source, if there is one, is prepared and is neither preparing nor following.
    // RestoreColumns sets m_refreshing for this reason.
    connect(m_grid, &TQnDBWeelGrid::columnAttributesSet, this, [this] {
        TQnMetaSource* meta = metaSource();
        if (!m_refreshing && !(meta && (!meta->IsPrepared() || meta->IsPreparing() || meta->IsFollowing())))
            doModified();
    });
    // The splitter and the fast panel start hidden below the grid. The panel is fixed at 20 pixels
    // until the settings give a height, which is never less than 20.
    m_splitter = new QFrame(this);
    m_splitter->setFixedHeight(3);
    m_splitter->setFrameShape(QFrame::HLine);
    m_splitter->hide();
    m_fastPanel = new QFrame(this);
    m_fastPanel->setMinimumHeight(20);
    m_fastPanel->setFixedHeight(20);
    m_fastPanel->setFocusPolicy(Qt::NoFocus);
    m_fastPanel->hide();
    new QHBoxLayout(m_fastPanel);
    m_fastPanel->layout()->setContentsMargins(0, 0, 0, 0);
    m_fastPanel->layout()->setSpacing(0);
    clientLayout()->addWidget(m_grid, 1);
    clientLayout()->addWidget(m_splitter);
    clientLayout()->addWidget(m_fastPanel);
    m_marks = new TMarks(this);
    m_sourceNotice = new TQnSourceNotice(this);

    // Same registration as the commands in formButtons: each name is bound to its member through a
    // copied member pointer.
    const std::pair<const char*, void (TQnDBGrid::*)(QObject*)> methods[] = {
        {"RunFind", &TQnDBGrid::RunFind},           {"RunFindAgain", &TQnDBGrid::RunFindAgain},
        {"RunSort", &TQnDBGrid::RunSort},           {"RunIns", &TQnDBGrid::RunIns},
        {"RunMarkAll", &TQnDBGrid::RunMarkAll},     {"RunUnMarkAll", &TQnDBGrid::RunUnMarkAll},
        {"RunHome", &TQnDBGrid::RunHome},           {"RunEnd", &TQnDBGrid::RunEnd},
        {"RunColor", &TQnDBGrid::RunColor},         {"RunShowPanel", &TQnDBGrid::RunShowPanel},
        {"RunExport", &TQnDBGrid::RunExport},       {"RunRefresh", &TQnDBGrid::RunRefresh},
        {"RunAddFindFilter", &TQnDBGrid::RunAddFindFilter}};
    for (const auto& [name, fn] : methods)
        registerMethod(QString::fromLatin1(name), [this, fn = fn](QObject* sender) { (this->*fn)(sender); });
}

TQnDBGrid::~TQnDBGrid() = default;

TDataSource* TQnDBGrid::DataSource() const
{
    return m_grid->dataSource();
}

void TQnDBGrid::SetDataSource(TDataSource* source)
{
    // The notice is given the new source's meta source, which is null when the source is not a
    // meta source.
    m_grid->setDataSource(source);
    m_sourceNotice->follow(metaSource());
}

TDataSet* TQnDBGrid::dataSet() const
{
    return DataSource() ? DataSource()->dataSet() : nullptr;
}

TQnMetaSource* TQnDBGrid::metaSource() const
{
    return qobject_cast<TQnMetaSource*>(DataSource());
}

// Key fields are a list separated by ';'. Parts are trimmed and empty ones dropped, so "ID; ;
// CODE" gives ID and CODE. The raw text stays in m_keyFields, which formButtons checks before it
// offers marking.
void TQnDBGrid::SetKeyFields(const QString& names)
{
    m_keyFields = names;
    m_marks->Fields().clear();
    for (const QString& part : names.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            m_marks->Fields() << name;
    }
}

void TQnDBGrid::SetIndexFiledName(const QString& name)
{
    // Sorts the data set by this field at once. boldIndexColumn later looks for a column with
    // exactly this name.
    m_indexFieldName = name;
    ApplyGridSortByName(dataSet(), name);
}

std::vector<TField*> TQnDBGrid::gridColumns() const
{
    // One entry per model column in model order, including hidden columns and null fields.
    std::vector<TField*> out;
    DataSetModel* model = m_grid->dataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        out.push_back(model->fieldAt(c));
    return out;
}

QStringList TQnDBGrid::visibleColumnTitles() const
{
    QStringList out;
    DataSetModel* model = m_grid->dataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c) && model->fieldAt(c))
            out << model->fieldAt(c)->displayLabel();
    return out;
}

bool TQnDBGrid::isRowMarked(int row) const
{
    // Marks are kept per data set record, so the grid row is translated first. A row with no
    // record (negative) is never marked.
    const int record = m_grid->dataModel()->recordRow(row);
    return record >= 0 && m_marks->IsRowMarked(record);
}

TQnDBGrid::CellPaint TQnDBGrid::cellColours(int row, int column, bool focused)
{
    using namespace colour_codes;
    // Focus picks the highlight pair. Without open data or a field for the column, this base pair
    // is returned as it is.
    const TCellColours base = focused ? TCellColours{clHighlight, clHighlightText} : TCellColours{clWindow, clWindowText};
    TDataSet* ds = dataSet();
    DataSetModel* model = m_grid->dataModel();
    TField* field = model->fieldAt(column);
    if (!ds || !field || !ds->active())
        return {base.background, base.font};
    // Each row is coloured by the record it shows: while a record is added
    // the rows below it show the data set's rows one up, and the new row
    // shows the values being typed.
    const int record = model->recordRow(row);
    // valueOf reads the field itself for a negative record and the stored row otherwise. The name
    // lookup handed to the colour rules below uses the same function.
    const auto valueOf = [ds, record](TField* f) { return record < 0 ? f->value() : ds->valueAt(record, f); };
    TCellState state;
    state.columnField = field->fieldName();
    state.focused = focused;
    state.marked = isRowMarked(row);
    // Negativity is tested only when ShowNegative is on and the column is numeric. An invalid
    // value is not negative.
    if (ShowNegative && field->isNumeric()) {
        const QVariant v = valueOf(field);
        state.negative = v.isValid() && v.toDouble() < 0;
    }
    const TCellColours c = ResolveCellColours(
        m_gridColor, state,
        [ds, &valueOf](const QString& name) -> std::optional<QVariant> {
            TField* f = ds->findField(name);
            if (!f)
                return std::nullopt;
            return valueOf(f);
        },
        base, ColorSelected, ColorNegative);
    return {c.background, c.font};
}

void TQnDBGrid::prepare()
{
    // Sort items are refreshed even without a data source. The search, marks and key fields below
    // wait for one.
    refreshSortItems();
    TQnContainer::prepare();
    TDataSet* ds = dataSet();
    if (!DataSource())
        return;
    m_searchReady = true;
    m_marks->SetDataSet(ds);
    if (TQnMetaSource* meta = metaSource())
        SetKeyFields(meta->GetKeyFieldNames());
    const int columns = m_grid->dataModel()->columnCount();
    // FocusColumn is used only when it names an existing column. The current row is kept, or row 0
    // when there is none.
    if (m_gridColor.FocusColumn >= 0 && m_gridColor.FocusColumn < columns) {
        const int row = qMax(0, m_grid->currentIndex().row());
        m_grid->setCurrentIndex(m_grid->dataModel()->index(row, m_gridColor.FocusColumn));
        // The column a later restoring of the layout comes back to.
        m_selectedColumn = m_gridColor.FocusColumn;
    }
    // Labels and display widths come with the prepared data.
    m_grid->fitColumns();
    // Freezing, sort and bold title come after the fit, once the prepared columns are there.
    applyFixedCols();
    restoreSort();
    boldIndexColumn();
}

void TQnDBGrid::formButtons()
{
    addButton(QStringLiteral(" Ctrl+F       | Найти                    | GRID_FIND       |           |"),
              QStringLiteral("RunFind"));
    addButton(QStringLiteral(" F3           | Продолжить поиск         | GRID_FIND_AGAIN |           |"),
              QStringLiteral("RunFindAgain"));
    // The sort list starts with "Без сортировки." and a separator, so choice 0 means no sort.
    // boldIndexColumn goes back to that choice when the sort is lost.
    addDropButton(QStringLiteral("              | Сортировка               | GRID_SORT       |           |"),
                  QStringLiteral("Без сортировки.;-;") + GetSortCaptions(), QStringLiteral("RunSort"), 0);
    addButtonLine();
    // Marking commands are offered only when key fields were given, because marks are matched by
    // them.
    if (!m_keyFields.isEmpty()) {
        addMenuLine();
        addButton(QStringLiteral(" Ins          | Выделить                 | NONE            | HIDE      |"),
                  QStringLiteral("RunIns"));
        addButton(QStringLiteral(" Ctrl+A       | Выбрать все              | NONE            | HIDE      |"),
                  QStringLiteral("RunMarkAll"));
        addButton(QStringLiteral(" Shift+Ctrl+A | Снять отметки            | NONE            | HIDE      |"),
                  QStringLiteral("RunUnMarkAll"));
    }
    addButton(QStringLiteral(" Ctrl+Home    | Перейти в начало         | GRID_HOME       |           |"),
              QStringLiteral("RunHome"));
    addButton(QStringLiteral(" Ctrl+End     | Перейти в конец          | GRID_END        |           |"),
              QStringLiteral("RunEnd"));
    addButtonLine();
    addButton(QStringLiteral(" Ctrl+O       | Цвета                    | GRID_COLOR      | HIDE      |"),
              QStringLiteral("RunColor"));
    addButton(QStringLiteral(" Ctrl+P       | Показать/Спрятать панель | NONE            | HIDE       |"),
              QStringLiteral("RunShowPanel"));
    addButton(QStringLiteral(" Ctrl+E       | Экспорт                  | GRID_EXPORT     |           |"),
              QStringLiteral("RunExport"));
    addButton(QStringLiteral(" F11          | Обновить                 | GRID_REFRESH    |           |"),
              QStringLiteral("RunRefresh"));
}

// ---- refresh, layout, settings ----

void TQnDBGrid::StoreColumns()
{
    // Closed data (a query the database refused) shows no columns: the
    // layout kept last is the one to come back when it opens again.
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    // Data the layout was never put back on (a grid on a page not shown
    // yet, data made anew by the designer) shows its own arrangement.
    if (!m_columnLayout.isEmpty() && m_layoutData != ds)
        return;
    // m_layoutData ties the saved layout to this data set, and the current column is kept for
    // RestoreColumns.
    SaveGridLayout(m_grid, m_columnLayout);
    m_layoutData = ds;
    m_selectedColumn = m_grid->currentIndex().column();
}

void TQnDBGrid::RestoreColumns()
{
    // Putting back the columns kept is no change of the user's: the grid's
    // columns come back as they were.
    const QScopedValueRollback<bool> restoring(m_refreshing, true);
    LoadGridLayout(m_grid, m_columnLayout);
    // A layout kept from before the designer gave the fields their captions
    // does not take them back: the captions of the source's fields win.
    TDataSet* ds = dataSet();
    if (ds && ds->active())
        m_layoutData = ds;
    // Captions are matched by the trimmed data field name. A meta field with an empty caption
    // leaves the label that was loaded.
    if (TQnMetaSource* meta = metaSource(); meta && ds) {
        for (const auto& f : meta->Fields()) {
            const QString caption = f->Caption.trimmed();
            if (caption.isEmpty())
                continue;
            if (TField* field = ds->findField(f->GetDataFieldName().trimmed()))
                field->setDisplayLabel(caption);
        }
    }
    // Runs inside the rollback scope, so any columnAttributesSet it causes is not taken as a user
    // change.
    m_grid->keepColumnAttributes();
    const int row = m_grid->currentIndex().row();
    // The saved column comes back only if it still exists and there is a current row.
    if (m_selectedColumn >= 0 && m_selectedColumn < m_grid->dataModel()->columnCount() && row >= 0)
        m_grid->setCurrentIndex(m_grid->dataModel()->index(row, m_selectedColumn));
}

void TQnDBGrid::Refresh()
{
    // Keeps the position across the refresh: by key fields when marks have them and the data has
    // rows, otherwise by record number. Closed data is opened instead of refreshed.
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    QVariant keys;
    const bool byKey = !m_marks->Fields().isEmpty() && ds->active() && !ds->isEmpty();
    if (byKey)
        keys = ds->fieldValues(m_marks->Fields().join(QLatin1Char(';')));
    // Closed data gives record number 0, which skips the record-number restore.
    const int recNo = ds->active() ? ds->recNo() : 0;
    if (ds->active())
        ds->refresh();
    else
        ds->open();
    try {
        if (byKey) {
            // Locates only when the refresh moved off the remembered keys. By number, record 5 is
            // restored only if at least 5 records remain; with 3, the data set stays where the
            // refresh put it.
            if (ds->fieldValues(m_marks->Fields().join(QLatin1Char(';'))) != keys)
                ds->locate(m_marks->Fields().join(QLatin1Char(';')), keys);
        } else if (recNo > 0 && ds->recNo() != recNo && recNo <= ds->recordCount()) {
            ds->setRecNo(recNo);
        }
    } catch (const EQnError&) {
        // Coming back to the record is a convenience only.
    }
    // Re-checks the bold title, since the refreshed data may no longer be in the index field's
    // order.
    boldIndexColumn();
}

void TQnDBGrid::boldIndexColumn()
{
    auto* header = static_cast<TBoldHeader*>(m_grid->horizontalHeader());
    header->boldSection = -1;
    DataSetModel* model = m_grid->dataModel();
    // The last column whose field name equals the index field becomes bold.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c) && model->fieldAt(c)->fieldName() == m_indexFieldName)
            header->boldSection = c;
    // A bold column whose sort no longer holds loses its bold. The chosen sort is kept only for
    // other data, which is still to be sorted.
    if (header->boldSection >= 0 && !GridSortHolds(dataSet(), m_sortColumn, m_indexFieldName)) {
        header->boldSection = -1;
        if (!m_sortChoice.isEmpty() && dataSet() != m_sortedData) {
            // Other data than was sorted: preparing sorts it as chosen.
            repaintTitles();
            return;
        }
        // The data was opened anew in its own order: the sort is gone.
        m_sortChoice.clear();
        m_indexFieldName.clear();
        m_sortColumn = -1;
        checkDropChoice(QStringLiteral("GRID_SORT"), 0);
    }
    repaintTitles();
}

void TQnDBGrid::SetTitleColour(const QString& fieldName, qint32 colour)
{
    // Names are lower-cased both here and on lookup, so colours match whatever the case.
    m_titleColours.insert(fieldName.toLower(), colour);
    repaintTitles();
}

void TQnDBGrid::ClearTitleColours()
{
    m_titleColours.clear();
    repaintTitles();
}

void TQnDBGrid::repaintTitles()
{
    m_grid->horizontalHeader()->viewport()->update();
    // The frozen view has its own header, which is repainted too when there is one.
    if (m_grid->frozenView())
        m_grid->frozenView()->horizontalHeader()->viewport()->update();
}

qint32 TQnDBGrid::TitleColour(const QString& fieldName) const
{
    // A name with no colour gives black.
    return m_titleColours.value(fieldName.toLower(), colour_codes::clBlack);
}

QString TQnDBGrid::boldTitleField() const
{
    const int section = static_cast<TBoldHeader*>(m_grid->horizontalHeader())->boldSection;
    // A section with no field, including no bold section at all, gives an empty name.
    TField* f = m_grid->dataModel()->fieldAt(section);
    return f ? f->fieldName() : QString();
}

void TQnDBGrid::applyFixedCols()
{
    const int columns = m_grid->dataModel()->columnCount();
    // FixedCols is applied only when the grid has columns and the value is below their count. 0 is
    // passed on as well.
    if (columns > 0 && m_gridColor.FixedCols >= 0 && m_gridColor.FixedCols < columns)
        m_grid->setFrozenColumns(m_gridColor.FixedCols);
}

void TQnDBGrid::RunRefresh(QObject*)
{
    // When the notice's retryReading returns true, the refresh stops there and nothing below runs.
    if (m_sourceNotice->retryReading())
        return;
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    // The record window reads the source's edit table: it is read anew too.
    if (TQnMetaSource* meta = metaSource())
        meta->RefreshEditDataSet();
    // m_refreshing is reset on both paths, so a refresh that throws does not leave later attribute
    // changes ignored.
    m_refreshing = true;
    try {
        StoreColumns();
        Refresh();
        RestoreColumns();
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
    // Freezing is applied again after the restored layout.
    applyFixedCols();
}

void TQnDBGrid::WriteSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    TDataSet* ds = dataSet();
    // Data the database refused to open, or a source the document has not,
    // keeps the layout the grid had last, or read.
    if ((ds && ds->active()) || !m_columnLayout.isEmpty()) {
        // StoreColumns may skip closed data; then the layout already held is what gets written.
        StoreColumns();
        ini->WriteStrings(section, QStringLiteral("COLUMN_PROPERTIES"), m_columnLayout);
        ini->WriteInteger(section, QStringLiteral("FASTPANEL_HEIGHT"), m_fastPanelHeight);
        ini->WriteBool(section, QStringLiteral("FASTPANEL_VISIBLE"), m_showFastPanel);
    }
    // Colour settings are written whatever state the data is in.
    m_gridColor.WriteToIni(ini, section);
}

void TQnDBGrid::ReadSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // The height is never below 20: a stored 12 becomes 20, and 20 is also the default.
    m_fastPanelHeight = qMax(20, ini->ReadInteger(section, QStringLiteral("FASTPANEL_HEIGHT"), 20));
    m_fastPanel->setFixedHeight(m_fastPanelHeight);
    const bool panel = ini->ReadBool(section, QStringLiteral("FASTPANEL_VISIBLE"), false);
    SetShowFastPanel(panel);
    // Without a source there is no panel to show, but the choice is kept.
    if (!DataSource())
        m_showFastPanel = panel;
    m_columnLayout = ini->ReadStringList(section, QStringLiteral("COLUMN_PROPERTIES"));
    // The layout just read belongs to no data set until RestoreColumns finds active data.
    m_layoutData = nullptr;
    if (TDataSet* ds = dataSet()) {
        RestoreColumns();
        if (TQnMetaSource* meta = metaSource()) {
            // Each data field named by a meta field, matched without case, takes that meta field's
            // visibility from its HIDE switch and its caption. Here the caption is set even when
            // it is empty. When several meta fields match, the last one wins.
            for (TField* f : ds->fields()) {
                for (int i = 0; i < meta->Fields().Count(); ++i) {
                    const TQnMetaField* mf = meta->Fields().GetItem(i);
                    if (mf->GetDataFieldName().compare(f->fieldName(), Qt::CaseInsensitive) != 0)
                        continue;
                    f->setVisible(!mf->HasSwitch(QStringLiteral("HIDE")));
                    f->setDisplayLabel(mf->Caption);
                }
            }
        }
    }
    // Colour settings are read even without a data set.
    m_gridColor.ReadFromIni(ini, section);
}
