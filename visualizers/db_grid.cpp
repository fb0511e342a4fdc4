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

// Column titles with one of them bold (the sort field's), each in its own
// colour when one is set.
class TBoldHeader : public QHeaderView
{
public:
    explicit TBoldHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsMovable(true); }
    int boldSection = -1;
    std::function<QColor(int logicalIndex)> titleColour;
    // The header of the frozen columns draws its titles as the main one does.
    QPointer<TBoldHeader> follow;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const TBoldHeader* source = follow ? follow.data() : this;
        if (source->titleColour)
            if (const QColor c = source->titleColour(logicalIndex); c.isValid())
                option->palette.setColor(QPalette::ButtonText, c);
    }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (logicalIndex == (follow ? follow->boldSection : boldSection)) {
            QFont f = painter->font();
            f.setBold(true);
            painter->setFont(f);
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }
};

// Paints a cell in the colours TQnDBGrid works out; reads only the painted rows.
class TGridCellDelegate : public QStyledItemDelegate
{
public:
    TGridCellDelegate(TQnDBGrid* grid, QTableView* view) : QStyledItemDelegate(view), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TQnDBWeelGrid* main = m_grid->DBGrid();
        const bool focused = main->currentIndex().row() == index.row() &&
                             main->currentIndex().column() == index.column();
        const TQnDBGrid::CellPaint c = m_grid->cellColours(index.row(), index.column(), focused);
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, colour_codes::toColor(c.background, pal));
        if (!focused)
            m_grid->CustomDrawCell(m_grid->DBGrid()->dataModel()->fieldAt(index.column()), painter);
        painter->setPen(colour_codes::toColor(c.font, pal));
        const QString text = main->shownCellText(index, option.rect.width());
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft;
        QRect r = option.rect.adjusted(2, 2, -3, 0);
        Qt::Alignment h = Qt::AlignLeft;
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

const QString kNoData = QStringLiteral("Не открыт источник данных");


} // namespace

void InstallGridWindows()
{
    SetMetaWindowGridFactory([](QWidget* parent, TDataSource* source) -> TQnContainer* {
        auto* grid = new TQnDBGrid(parent);
        grid->SetDataSource(source);
        return grid;
    });
    InstallMetaSourceWindows();
}

// ---- TQnDBWeelGrid ----

TQnDBWeelGrid::TQnDBWeelGrid(QWidget* parent) : QTableView(parent)
{
    m_model = new DataSetModel(nullptr, this);
    // Counting the records already brought them into the data set, so the
    // view takes every row at a reset: the view sets up its row sections in
    // one step then, far cheaper than inserting them page by page when the
    // cursor jumps to the end. Cells are still read only when painted.
    m_model->setPageSize(1 << 30);   // large, and far from overflowing a sum of rows
    setHorizontalHeader(new TBoldHeader(this));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() != m_model->currentRow())
            m_model->setCurrentRow(current.row());
    });
    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int) { syncCurrent(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (TField* f = m_model->fieldAt(logical); f && !m_fitting)
            m_widths.insert(f->fieldName().toLower(), size);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        fitColumns();
        syncCurrent();
        placeFrozenView();
        // Rows reread or a record cancelled bring the model back with the
        // same columns: only other columns are news.
        QStringList attributes = columnAttributes();
        if (attributes != m_columnAttributes) {
            m_columnAttributes = std::move(attributes);
            emit columnAttributesSet();
        }
    });
}

QStringList TQnDBWeelGrid::columnAttributes() const
{
    QStringList attributes;
    for (int column = 0; column < m_model->columnCount(); ++column)
        if (const TField* f = m_model->fieldAt(column))
            attributes << f->fieldName() + QLatin1Char('|') + f->displayLabel();
    return attributes;
}

TDataSource* TQnDBWeelGrid::dataSource() const
{
    return m_model->dataSource();
}

void TQnDBWeelGrid::setDataSource(TDataSource* source)
{
    m_widths.clear();
    m_model->setDataSource(source);
    syncCurrent();
}

int TQnDBWeelGrid::displayColumnWidth(int column) const
{
    const TField* f = m_model->fieldAt(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    // A character of the texts shown here: the font's average, or that of the
    // Russian letters when wider. The cell's text sits 2 pixels from the left
    // and 3 from the right edge.
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const QFontMetrics metrics = fontMetrics();
    const int letter = (metrics.horizontalAdvance(letters) + int(letters.size()) - 1) / int(letters.size());
    const int cells = f->displayWidth() * qMax(metrics.averageCharWidth(), letter) + 6;
    return qMax(cells, horizontalHeader()->sectionSizeHint(column));
}

void TQnDBWeelGrid::fitColumns()
{
    const QScopedValueRollback fitting(m_fitting, true);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField* f = m_model->fieldAt(c);
        const auto it = f ? m_widths.constFind(f->fieldName().toLower()) : m_widths.constEnd();
        setColumnWidth(c, it != m_widths.constEnd() ? *it : displayColumnWidth(c));
    }
}

QString TQnDBWeelGrid::shownCellText(const QModelIndex& index, int cellWidth) const
{
    const TField* f = m_model->fieldAt(index.column());
    // The text sits 2 pixels from the left and 3 from the right edge.
    return FittedCellText(index.data(Qt::DisplayRole).toString(), fontMetrics(), cellWidth - 5,
                          f && f->isNumeric());
}

void TQnDBWeelGrid::syncCurrent()
{
    const int row = m_model->currentRow();
    if (row >= m_model->rowCount() && m_model->canFetchMore(QModelIndex())) {
        // Rows came to the data set since the last reset: show them all.
        m_model->fetchMore(QModelIndex());
    }
    if (row < 0 || row >= m_model->rowCount()) {
        viewport()->update();
        return;
    }
    const int column = qMax(0, currentIndex().column());
    if (currentIndex().row() != row)
        setCurrentIndex(m_model->index(row, qMin(column, qMax(0, m_model->columnCount() - 1))));
    viewport()->update();
    if (m_frozenView)
        m_frozenView->viewport()->update();
}

void TQnDBWeelGrid::wheelEvent(QWheelEvent* event)
{
    TDataSource* source = dataSource();
    if (source && source->dataSet() && source->dataSet()->active()) {
        TDataSet* ds = source->dataSet();
        if (event->angleDelta().y() < 0)
            ds->next();
        else if (event->angleDelta().y() > 0)
            ds->prior();
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void TQnDBWeelGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
}

void TQnDBWeelGrid::setFrozenColumns(int count)
{
    m_frozen = qMax(0, count);
    if (m_frozen == 0) {
        delete m_frozenView;
        m_frozenView = nullptr;
        return;
    }
    if (!m_frozenView) {
        m_frozenView = new QTableView(this);
        auto* titles = new TBoldHeader(m_frozenView);
        titles->setSectionsMovable(false);
        titles->follow = static_cast<TBoldHeader*>(horizontalHeader());
        m_frozenView->setHorizontalHeader(titles);
        m_frozenView->setModel(m_model);
        m_frozenView->setSelectionModel(selectionModel());
        m_frozenView->setItemDelegate(itemDelegate());
        m_frozenView->setFocusPolicy(Qt::NoFocus);
        m_frozenView->verticalHeader()->hide();
        m_frozenView->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozenView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollMode(verticalScrollMode());
        m_frozenView->setFrameStyle(QFrame::NoFrame);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozenView->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeFrozenView(); });
        viewport()->stackUnder(m_frozenView);
        m_frozenView->show();
    }
    placeFrozenView();
}

void TQnDBWeelGrid::placeFrozenView()
{
    if (!m_frozenView)
        return;
    int width = 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_frozenView->setColumnHidden(c, c >= m_frozen);
        if (c < m_frozen) {
            m_frozenView->setColumnWidth(c, columnWidth(c));
            width += columnWidth(c);
        }
    }
    m_frozenView->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                              viewport()->height() + horizontalHeader()->height());
    m_frozenView->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TQnDBWeelGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeFrozenView();
}

void TQnDBWeelGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (m_frozenView)
        m_frozenView->viewport()->update();
}

// ---- TQnDBGrid ----

TQnDBGrid::TQnDBGrid(QWidget* owner) : TQnContainer(owner)
{
    setShowButtonsLine(false);
    m_grid = new TQnDBWeelGrid(this);
    m_grid->setItemDelegate(new TGridCellDelegate(this, m_grid));
    static_cast<TBoldHeader*>(m_grid->horizontalHeader())->titleColour = [this](int logicalIndex) {
        TField* f = m_grid->dataModel()->fieldAt(logicalIndex);
        const auto it = f ? m_titleColours.constFind(f->fieldName().toLower()) : m_titleColours.constEnd();
        return it == m_titleColours.constEnd() ? QColor() : colour_codes::toColor(*it);
    };
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_grid->viewport()->mapToGlobal(pos)); });
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        try {
            runDefaultProcedure(m_grid);
        } catch (const EQnError&) {
        }
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { setModified(true); });
    // Data opened anew may have lost the order its title shows.
    connect(m_grid->dataModel(), &QAbstractItemModel::modelReset, this, [this] { boldIndexColumn(); });
    connect(m_grid, &TQnDBWeelGrid::columnAttributesSet, this, [this] {
        TQnMetaSource* meta = metaSource();
        if (!m_refreshing && !(meta && (!meta->IsPrepared() || meta->IsPreparing() || meta->IsFollowing())))
            doModified();
    });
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
    m_grid->setDataSource(source);
}

TDataSet* TQnDBGrid::dataSet() const
{
    return DataSource() ? DataSource()->dataSet() : nullptr;
}

TQnMetaSource* TQnDBGrid::metaSource() const
{
    return qobject_cast<TQnMetaSource*>(DataSource());
}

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
    m_indexFieldName = name;
    ApplyGridSortByName(dataSet(), name);
}

std::vector<TField*> TQnDBGrid::gridColumns() const
{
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
    return m_marks->IsRowMarked(row);
}

TQnDBGrid::CellPaint TQnDBGrid::cellColours(int row, int column, bool focused)
{
    using namespace colour_codes;
    const TCellColours base = focused ? TCellColours{clHighlight, clHighlightText} : TCellColours{clWindow, clWindowText};
    TDataSet* ds = dataSet();
    TField* field = m_grid->dataModel()->fieldAt(column);
    if (!ds || !field || !ds->active())
        return {base.background, base.font};
    TCellState state;
    state.columnField = field->fieldName();
    state.focused = focused;
    state.marked = m_marks->IsRowMarked(row);
    if (ShowNegative && field->isNumeric()) {
        const QVariant v = ds->valueAt(row, field);
        state.negative = v.isValid() && v.toDouble() < 0;
    }
    const TCellColours c = ResolveCellColours(
        m_gridColor, state,
        [ds, row](const QString& name) -> std::optional<QVariant> {
            TField* f = ds->findField(name);
            if (!f)
                return std::nullopt;
            return ds->valueAt(row, f);
        },
        base, ColorSelected, ColorNegative);
    return {c.background, c.font};
}

void TQnDBGrid::prepare()
{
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
    if (m_gridColor.FocusColumn >= 0 && m_gridColor.FocusColumn < columns) {
        const int row = qMax(0, m_grid->currentIndex().row());
        m_grid->setCurrentIndex(m_grid->dataModel()->index(row, m_gridColor.FocusColumn));
        // The column a later restoring of the layout comes back to.
        m_selectedColumn = m_gridColor.FocusColumn;
    }
    // Labels and display widths come with the prepared data.
    m_grid->fitColumns();
    applyFixedCols();
    boldIndexColumn();
}

void TQnDBGrid::formButtons()
{
    addButton(QStringLiteral(" Ctrl+F       | Найти                    | GRID_FIND       |           |"),
              QStringLiteral("RunFind"));
    addButton(QStringLiteral(" F3           | Продолжить поиск         | GRID_FIND_AGAIN |           |"),
              QStringLiteral("RunFindAgain"));
    addDropButton(QStringLiteral("              | Сортировка               | GRID_SORT       |           |"),
                  QStringLiteral("Без сортировки.;-;") + GetSortCaptions(), QStringLiteral("RunSort"), 0);
    addButtonLine();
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

// ---- search ----

bool TQnDBGrid::promptSearch(const QString& caption, TSearchRequest& request)
{
    const QStringList fields = visibleColumnTitles();
    if (m_searchPrompt)
        return m_searchPrompt(caption, fields, request);
    TSearchDialog dialog(caption, fields, request, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request = dialog.request();
    return true;
}

void TQnDBGrid::startFind(const QString& firstChar)
{
    TSearchRequest request = m_search;
    const QStringList titles = visibleColumnTitles();
    TField* selected = m_grid->dataModel()->fieldAt(qMax(0, m_grid->currentIndex().column()));
    if (FindColumnType == TFindColumnType::fcSelected || (request.fieldLabel.isEmpty() && selected))
        request.fieldLabel = selected ? selected->displayLabel() : QString();
    if (FindColumnType == TFindColumnType::fcFirst && !titles.isEmpty())
        request.fieldLabel = titles.first();
    if (!firstChar.isEmpty())
        request.text = firstChar;
    if (!promptSearch(QStringLiteral("Поиск записи"), request))
        return;
    m_search = request;
    if (!FindFrom(request, 0))
        uiService().info(QStringLiteral("Запись не найдена."));
}

bool TQnDBGrid::FindFrom(const TSearchRequest& request, int fromRow)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return false;
    TField* field = nullptr;
    for (TField* f : gridColumns())
        if (f && f->displayLabel() == request.fieldLabel)
            field = f;
    const int row = FindGridRow(ds, field, request, fromRow);
    if (row < 0)
        return false;
    ds->setRecNo(row + 1);
    return true;
}

void TQnDBGrid::RunFind(QObject*)
{
    if (!m_searchReady) {
        uiService().warning(QStringLiteral("Поиск невозможен: отсутствуют данные."));
        return;
    }
    startFind(QString());
}

void TQnDBGrid::RunFindAgain(QObject*)
{
    if (!m_searchReady) {
        uiService().warning(QStringLiteral("Поиск невозможен: отсутствуют данные."));
        return;
    }
    // Nothing searched yet: ask for the search as "Найти" does.
    if (m_search.text.isEmpty()) {
        startFind(QString());
        return;
    }
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    if (!FindFrom(m_search, ds->currentViewRow() + 1))
        uiService().info(QStringLiteral("Запись не найдена."));
}

bool TQnDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && defaultProcedure()) {
            try {
                runDefaultProcedure(m_grid);
            } catch (const EQnError&) {
            }
            return true;
        }
        const QString text = key->text();
        if (m_searchReady && text.size() == 1 && IsWordChar(text.at(0)) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            startFind(text);
            return true;
        }
    }
    return TQnContainer::eventFilter(watched, event);
}

// ---- marks and moving ----

void TQnDBGrid::RunIns(QObject*)
{
    if (m_keyFields.isEmpty()) {
        uiService().showMessage(QStringLiteral("Для отметки необходимо указать ключевые поля."));
        return;
    }
    m_marks->SetMarkRecord(!m_marks->MarkRecord());
    m_grid->viewport()->update();
}

void TQnDBGrid::RunMarkAll(QObject*)
{
    m_marks->MarkAll();
    m_grid->viewport()->update();
}

void TQnDBGrid::RunUnMarkAll(QObject*)
{
    m_marks->ClearMarks();
    m_grid->viewport()->update();
}

void TQnDBGrid::RunHome(QObject*)
{
    if (!dataSet())
        throw EQnError(kNoData);
    dataSet()->first();
}

void TQnDBGrid::RunEnd(QObject*)
{
    if (!dataSet())
        throw EQnError(kNoData);
    dataSet()->last();
}

// ---- colours, panel, export ----

void TQnDBGrid::RunColor(QObject*)
{
    if (!dataSet()) {
        uiService().showMessage(QStringLiteral("Не указан источник."));
        return;
    }
    TfrmGridColor form(this);
    form.SetFields(dataSet());
    form.GridColor().Assign(m_gridColor);
    if (form.exec() == QDialog::Accepted) {
        m_gridColor.Assign(form.GridColor());
        RunRefresh();
    }
    setModified(true);
}

void TQnDBGrid::RunShowPanel(QObject*)
{
    SetShowFastPanel(!m_showFastPanel);
    DataChange();
    setModified(true);
}

void TQnDBGrid::RunExport(QObject*)
{
    TDataSet* ds = dataSet();
    if (!ds)
        throw EQnError(kNoData);
    TExportRequest request = m_export;
    if (m_exportPrompt) {
        if (!m_exportPrompt(request))
            return;
    } else {
        TExportDialog dialog(request, GetDocumentsFolder(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        request = dialog.request();
    }
    m_export = request;
    TQnStatusBarProgress* bar = m_statusBar;
    if (!bar && window())
        bar = window()->findChild<TQnStatusBarProgress*>();
    RunGridExport(ds, request, bar);
}

void TQnDBGrid::SetShowFastPanel(bool on)
{
    if (!DataSource())
        return;
    m_showFastPanel = on;
    m_fastPanel->setVisible(on);
    m_splitter->setVisible(on);
    if (on && metaSource())
        rebuildFastPanel();
}

void TQnDBGrid::rebuildFastPanel()
{
    QLayout* layout = m_fastPanel->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    TQnMetaSource* meta = metaSource();
    for (int i = 0; i < meta->Fields().Count(); ++i) {
        const TQnMetaField* mf = meta->Fields().GetItem(i);
        if (!mf->HasSwitch(QStringLiteral("FASTPANEL")))
            continue;
        QWidget* w;
        if (mf->HasSwitch(QStringLiteral("FILENAME"))) {
            auto* picture = new QLabel(m_fastPanel);
            picture->setScaledContents(false);
            w = picture;
        } else if (mf->HasSwitch(QStringLiteral("MEMO"))) {
            auto* memo = new QPlainTextEdit(m_fastPanel);
            memo->setReadOnly(true);
            memo->setFrameShape(QFrame::NoFrame);
            w = memo;
        } else {
            auto* edit = new QLineEdit(m_fastPanel);
            edit->setReadOnly(true);
            edit->setFrame(false);
            QFont f = edit->font();
            f.setBold(true);
            edit->setFont(f);
            w = edit;
        }
        w->setProperty("metaField", i);
        w->setProperty("dataField", mf->GetDataFieldName());
        w->setFocusPolicy(Qt::NoFocus);
        w->setStyleSheet(QStringLiteral("color: blue; background: palette(button);"));
        layout->addWidget(w);
    }
    disconnect(m_panelConnection);
    m_panelConnection = connect(meta, &TDataSource::dataChanged, this, [this](TField*) { DataChange(); });
    DataChange();
}

void TQnDBGrid::DataChange()
{
    TDataSet* ds = dataSet();
    TQnMetaSource* meta = metaSource();
    if (!m_showFastPanel || !ds || !meta)
        return;
    for (QObject* child : m_fastPanel->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->property("dataField").isValid())
            continue;
        TField* f = ds->active() && !ds->isEmpty() ? ds->findField(w->property("dataField").toString()) : nullptr;
        const QString text = f ? f->displayText() : QString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(text);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setPlainText(text);
        } else if (auto* picture = qobject_cast<QLabel*>(w)) {
            QString name = f ? f->asString() : QString();
            const TQnMetaField* mf = meta->Fields().GetItem(w->property("metaField").toInt());
            if (mf->HasSwitch(QStringLiteral("FILEPATH")))
                name = mf->GetSwitchValue(QStringLiteral("FILEPATH")) + QFileInfo(name).fileName();
            if (OnReplaceVariables)
                name = OnReplaceVariables(name);
            const QPixmap pixmap = !name.isEmpty() && QFileInfo::exists(name) ? QPixmap(name) : QPixmap();
            picture->setVisible(!pixmap.isNull());
            if (!pixmap.isNull())
                picture->setPixmap(pixmap.scaled(picture->size(), Qt::KeepAspectRatio));
        }
    }
}

// ---- refresh, layout, settings ----

void TQnDBGrid::StoreColumns()
{
    // Closed data (a query the database refused) shows no columns: the
    // layout kept last is the one to come back when it opens again.
    const TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    SaveGridLayout(m_grid, m_columnLayout);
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
    if (TQnMetaSource* meta = metaSource(); meta && ds) {
        for (const auto& f : meta->Fields()) {
            const QString caption = f->Caption.trimmed();
            if (caption.isEmpty())
                continue;
            if (TField* field = ds->findField(f->GetDataFieldName().trimmed()))
                field->setDisplayLabel(caption);
        }
    }
    m_grid->keepColumnAttributes();
    const int row = m_grid->currentIndex().row();
    if (m_selectedColumn >= 0 && m_selectedColumn < m_grid->dataModel()->columnCount() && row >= 0)
        m_grid->setCurrentIndex(m_grid->dataModel()->index(row, m_selectedColumn));
}

void TQnDBGrid::Refresh()
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    QVariant keys;
    const bool byKey = !m_marks->Fields().isEmpty() && ds->active() && !ds->isEmpty();
    if (byKey)
        keys = ds->fieldValues(m_marks->Fields().join(QLatin1Char(';')));
    const int recNo = ds->active() ? ds->recNo() : 0;
    if (ds->active())
        ds->refresh();
    else
        ds->open();
    try {
        if (byKey) {
            if (ds->fieldValues(m_marks->Fields().join(QLatin1Char(';'))) != keys)
                ds->locate(m_marks->Fields().join(QLatin1Char(';')), keys);
        } else if (recNo > 0 && ds->recNo() != recNo && recNo <= ds->recordCount()) {
            ds->setRecNo(recNo);
        }
    } catch (const EQnError&) {
        // Coming back to the record is a convenience only.
    }
    boldIndexColumn();
}

void TQnDBGrid::boldIndexColumn()
{
    auto* header = static_cast<TBoldHeader*>(m_grid->horizontalHeader());
    header->boldSection = -1;
    DataSetModel* model = m_grid->dataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c) && model->fieldAt(c)->fieldName() == m_indexFieldName)
            header->boldSection = c;
    if (header->boldSection >= 0 && !GridSortHolds(dataSet(), m_sortColumn, m_indexFieldName)) {
        // The data was opened anew in its own order: the sort is gone.
        header->boldSection = -1;
        m_indexFieldName.clear();
        m_sortColumn = -1;
        checkDropChoice(QStringLiteral("GRID_SORT"), 0);
    }
    repaintTitles();
}

void TQnDBGrid::SetTitleColour(const QString& fieldName, qint32 colour)
{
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
    if (m_grid->frozenView())
        m_grid->frozenView()->horizontalHeader()->viewport()->update();
}

qint32 TQnDBGrid::TitleColour(const QString& fieldName) const
{
    return m_titleColours.value(fieldName.toLower(), colour_codes::clBlack);
}

QString TQnDBGrid::boldTitleField() const
{
    const int section = static_cast<TBoldHeader*>(m_grid->horizontalHeader())->boldSection;
    TField* f = m_grid->dataModel()->fieldAt(section);
    return f ? f->fieldName() : QString();
}

void TQnDBGrid::applyFixedCols()
{
    const int columns = m_grid->dataModel()->columnCount();
    if (columns > 0 && m_gridColor.FixedCols >= 0 && m_gridColor.FixedCols < columns)
        m_grid->setFrozenColumns(m_gridColor.FixedCols);
}

void TQnDBGrid::RunRefresh(QObject*)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return;
    // The record window reads the source's edit table: it is read anew too.
    if (TQnMetaSource* meta = metaSource())
        meta->RefreshEditDataSet();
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
    applyFixedCols();
}

void TQnDBGrid::WriteSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    TDataSet* ds = dataSet();
    // Data the database refused to open keeps the layout its grid had last.
    if (ds && (ds->active() || !m_columnLayout.isEmpty())) {
        StoreColumns();
        ini->WriteStrings(section, QStringLiteral("COLUMN_PROPERTIES"), m_columnLayout);
        ini->WriteInteger(section, QStringLiteral("FASTPANEL_HEIGHT"), m_fastPanelHeight);
        ini->WriteBool(section, QStringLiteral("FASTPANEL_VISIBLE"), m_showFastPanel);
    }
    m_gridColor.WriteToIni(ini, section);
}

void TQnDBGrid::ReadSettings(TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_fastPanelHeight = qMax(20, ini->ReadInteger(section, QStringLiteral("FASTPANEL_HEIGHT"), 20));
    m_fastPanel->setFixedHeight(m_fastPanelHeight);
    SetShowFastPanel(ini->ReadBool(section, QStringLiteral("FASTPANEL_VISIBLE"), false));
    m_columnLayout = ini->ReadStringList(section, QStringLiteral("COLUMN_PROPERTIES"));
    if (TDataSet* ds = dataSet()) {
        RestoreColumns();
        if (TQnMetaSource* meta = metaSource()) {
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
    m_gridColor.ReadFromIni(ini, section);
}
