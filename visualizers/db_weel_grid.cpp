#include "visualizers/db_weel_grid.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "visualizers/grid_cell_colours.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace {

// Runs a call when the watched widget is resized or moved; dies with its owner.
class TResizeWatch : public QObject
{
public:
    TResizeWatch(QObject* owner, std::function<void()> call) : QObject(owner), m_call(std::move(call)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            m_call();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_call;
};

} // namespace

void TBoldHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const TBoldHeader* source = follow ? follow.data() : this;
    if (source->titleColour)
        if (const QColor c = source->titleColour(logicalIndex); c.isValid())
            option->palette.setColor(QPalette::ButtonText, c);
}

void TBoldHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex == (follow ? follow->boldSection : boldSection)) {
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
    }
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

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
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { takeColumnOrder(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (TField* f = m_model->fieldAt(logical); f && !m_fitting) {
            m_widths.insert(f->fieldName().toLower(), size);
            m_resizedByUser = m_resizedByUser || m_userOnTitles;
        }
    });
    horizontalHeader()->viewport()->installEventFilter(this);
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

// A column stands where its field stands among the data set's fields: what
// follows the columns' order (the kept layout, exports, the search's fields,
// the columns held at the left) follows the user's arrangement.
void TQnDBWeelGrid::takeColumnOrder()
{
    if (m_ordering)
        return;
    QHeaderView* header = horizontalHeader();
    std::vector<TField*> shown;
    for (int v = 0; v < header->count(); ++v)
        if (TField* f = m_model->fieldAt(header->logicalIndex(v)))
            shown.push_back(f);
    const QPointer<TField> current = m_model->fieldAt(currentIndex().column());
    {
        const QScopedValueRollback ordering(m_ordering, true);
        for (int v = 0; v < header->count(); ++v)
            if (header->logicalIndex(v) != v)
                header->moveSection(header->visualIndex(v), v);
        TDataSet* ds = dataSource() ? dataSource()->dataSet() : nullptr;
        if (ds) {
            // The fields of the columns take their new order among the places
            // they held; a field without a column keeps its place.
            std::vector<TField*> order = ds->fields();
            size_t next = 0;
            for (TField*& f : order)
                if (next < shown.size() && std::find(shown.begin(), shown.end(), f) != shown.end())
                    f = shown[next++];
            // One change of the columns for the model, not one per field.
            ds->disableControls();
            for (int i = 0; i < int(order.size()); ++i)
                if (order[size_t(i)]->index() != i)
                    order[size_t(i)]->setIndex(i);
            ds->enableControls();
        }
    }
    // The cell the user was on stays current in its column's new place.
    const int column = current ? m_model->columnOf(current) : -1;
    const int row = m_model->currentRow();
    if (column >= 0 && row >= 0 && row < m_model->rowCount())
        setCurrentIndex(m_model->index(row, column));
    emit columnMoved();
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
        connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { placeFrozenView(); });
        viewport()->stackUnder(m_frozenView);
        // The row numbers' column narrows or widens with the rows (an empty
        // grid has the narrowest) after the rows came: the frozen columns
        // start where it ends.
        verticalHeader()->installEventFilter(new TResizeWatch(m_frozenView, [this] { placeFrozenView(); }));
        m_frozenView->show();
    }
    placeFrozenView();
}

void TQnDBWeelGrid::placeFrozenView()
{
    if (!m_frozenView)
        return;
    // The frozen view shows the grid's first columns as the grid shows them:
    // in the grid's order (a layout put back or the user may have moved
    // them) and at their widths, its titles exactly over the grid's.
    QHeaderView* main = horizontalHeader();
    QHeaderView* frozen = m_frozenView->horizontalHeader();
    int width = 0;
    for (int visual = 0; visual < main->count() && visual < frozen->count(); ++visual) {
        const int logical = main->logicalIndex(visual);
        if (frozen->visualIndex(logical) != visual)
            frozen->moveSection(frozen->visualIndex(logical), visual);
        const bool shown = visual < m_frozen && !main->isSectionHidden(logical);
        m_frozenView->setColumnHidden(logical, !shown);
        if (shown) {
            m_frozenView->setColumnWidth(logical, columnWidth(logical));
            width += columnWidth(logical);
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

// A width the user drags (or double-clicks to fit) is told when the button
// is let go, once for the whole drag.
bool TQnDBWeelGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_userOnTitles = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_userOnTitles = false;
            if (std::exchange(m_resizedByUser, false))
                emit columnResized();
        }
    }
    return QTableView::eventFilter(watched, event);
}

void TQnDBWeelGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (m_frozenView)
        m_frozenView->viewport()->update();
}
