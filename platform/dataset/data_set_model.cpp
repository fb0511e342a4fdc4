/*
 * Presents a data source's data set to Qt views as a flat table, with columns taken from the
 * fields and rows in the data set's view order, handed out a page at a time. The data source's
 * signals drive the model: whole changes go through refreshRows, which inserts rows or resets, and
 * single-field edits repaint one cell through onDataChanged. While a record is inserted it takes a
 * row of its own at the data set's insert view row and shows the edit buffer; every row below it
 * maps one up through recordRow. Reads never move the cursor, while setData moves it with
 * setCurrentRow before editing.
 */
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/field.h"
#include "platform/dataset/record_store.h"

DataSetModel::DataSetModel(TDataSource* source, QObject* parent) : QAbstractTableModel(parent)
{
    setDataSource(source);
}

DataSetModel::~DataSetModel() = default;

void DataSetModel::setDataSource(TDataSource* source)
{
    // Connections to the previous source are dropped first, so its signals stop reaching this
    // model before the new source's signals are wired.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections.push_back(connect(source, &TDataSource::dataSetChanged, this, [this] { refreshRows(); }));
        m_connections.push_back(connect(source, &TDataSource::stateChanged, this, [this] { refreshRows(); }));
        m_connections.push_back(connect(source, &TDataSource::dataChanged, this, [this](TField* f) { onDataChanged(f); }));
        m_connections.push_back(connect(source, &TDataSource::recordMoved, this, [this] { emit currentRowChanged(currentRow()); }));
        // When the source goes away the model empties itself through reset, which then finds no
        // data set.
        m_connections.push_back(connect(source, &QObject::destroyed, this, [this] { m_source = nullptr; reset(); }));
    }
    reset();
}

void DataSetModel::setShowHiddenFields(bool on)
{
    if (m_showHidden == on)
        return;
    m_showHidden = on;
    reset();
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    // An inactive data set, or a disabled source (its state reads dsInactive), shows no columns.
    if (!ds || !ds->active() || m_source->state() == TDataSetState::dsInactive)
        return;
    for (TField* f : ds->fields())
        if (m_showHidden || f->visible())
            m_columns.emplace_back(f);
}

int DataSetModel::totalRows() const
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active() || m_source->state() == TDataSetState::dsInactive)
        return 0;
    // The record being inserted adds one row on top of recordCount.
    return ds->recordCount() + (ds->state() == TDataSetState::dsInsert ? 1 : 0);
}

int DataSetModel::insertRow() const
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    return ds && ds->active() ? ds->insertViewRow() : -1;
}

void DataSetModel::reset()
{
    beginResetModel();
    rebuildColumns();
    m_knownTotal = totalRows();
    // Only a first page is handed out, widened to reach the current row: with a page of 256, 1000
    // rows and the cursor on row 700, 701 rows are shown.
    m_fetched = std::min(m_knownTotal, m_pageSize);
    const int cur = currentRow();
    if (cur >= m_fetched)
        m_fetched = std::min(m_knownTotal, cur + 1);
    endResetModel();
}

// Keeps a view's current cell and selection when only values or their order
// changed; a change of columns or a shrinking row count resets the model.
void DataSetModel::refreshRows()
{
    std::vector<QPointer<TField>> before = m_columns;
    rebuildColumns();
    // An empty column list counts as changed, so a data set that has just opened goes through a
    // full reset.
    const bool sameColumns = before == m_columns && !m_columns.empty();
    const int total = totalRows();
    // The old columns are put back first so that columnCount matches what views know until
    // beginResetModel is called inside reset.
    if (!sameColumns || total < m_fetched || m_fetched == 0) {
        m_columns = before;
        reset();
        emit currentRowChanged(currentRow());
        return;
    }
    const int cur = currentRow();
    // A partly fetched model keeps its row count unless the cursor lies beyond it: with 256 of
    // 1000 fetched and the cursor on row 600, rows 256 to 600 are inserted; with all 256 of 256
    // fetched and 300 rows now present, rows 256 to 299 are inserted.
    int want = m_fetched;
    if (m_fetched >= m_knownTotal)   // everything was shown: show what came since
        want = std::min(total, m_fetched + m_pageSize);
    want = std::max(want, std::min(total, cur + 1));
    if (want > m_fetched) {
        beginInsertRows(QModelIndex(), m_fetched, want - 1);
        m_fetched = want;
        endInsertRows();
    }
    m_knownTotal = total;
    // Every shown cell is marked changed, because values or their order may have moved under any
    // row.
    emit dataChanged(index(0, 0), index(m_fetched - 1, int(m_columns.size()) - 1));
    emit currentRowChanged(cur);
}

void DataSetModel::onDataChanged(TField* field)
{
    if (!field)
        return;   // whole-record changes come with dataSetChanged / recordMoved
    const int row = currentRow();
    const int col = columnOf(field);
    // Only a current row that views already have is repainted. A field without a column, such as a
    // hidden one, repaints the whole row.
    if (row >= 0 && row < m_fetched) {
        if (col >= 0)
            emit dataChanged(index(row, col), index(row, col));
        else if (!m_columns.empty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    }
}

TField* DataSetModel::fieldAt(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return nullptr;
    return m_columns[size_t(column)];
}

int DataSetModel::columnOf(const TField* field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == field)
            return int(i);
    return -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    TField* f = fieldAt(index.column());
    TDataSet* ds = m_source->dataSet();
    if (!f || !ds || !ds->active())
        return {};
    try {
        const int inserted = insertRow();
        if (index.row() == inserted) {
            // The record being inserted shows its edit buffer.
            switch (role) {
            case Qt::DisplayRole: return f->displayText();
            // The edit text is the field's value converted and written as canonical text, or empty
            // for null, rather than the display text.
            case Qt::EditRole: return f->isNull() ? QString() : canonicalToText(f->convertValue(f->value()), f->dataType());
            case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(f->alignment() | Qt::AlignVCenter));
            case FieldValueRole: return f->value();
            case IsNullRole: return f->isNull();
            default: return {};
            }
        }
        // Other rows are read by position from the data set without moving the cursor.
        const int row = recordRow(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return ds->displayTextAt(row, f);
        case Qt::EditRole: {
            const QVariant v = ds->valueAt(row, f);
            return v.isValid() ? canonicalToText(f->convertValue(v), f->dataType()) : QString();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(f->alignment() | Qt::AlignVCenter));
        case FieldValueRole:
            return ds->valueAt(row, f);
        case IsNullRole:
            return !ds->valueAt(row, f).isValid();
        default:
            return {};
        }
    } catch (const EQnError&) {
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        TField* f = fieldAt(section);
        if (!f)
            return {};
        if (role == Qt::DisplayRole)
            return f->displayLabel();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    if (role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* f = fieldAt(index.column());
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    // A cell is editable only when the field and the data set allow changes, the field is not
    // calculated and the source has autoEdit on, because setData relies on edit().
    if (f && ds && !f->readOnly() && ds->canModify() && !f->isCalculated() && m_source->autoEdit())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_source)
        return false;
    TField* f = fieldAt(index.column());
    TDataSet* ds = m_source->dataSet();
    if (!f || !ds)
        return false;
    // The cursor moves to the row first, so the edit lands on the record shown there. edit() fails
    // when the source is disabled or the data set does not reach edit or insert state.
    setCurrentRow(index.row());
    if (!m_source->edit())
        return false;
    // Text goes through setAsString, so it is parsed the way the field reads typed text; other
    // values are set as given.
    if (value.typeId() == QMetaType::QString)
        f->setAsString(value.toString());
    else
        f->setValue(value);
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_fetched < totalRows();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    const int total = totalRows();
    // At most one page is added per call; more is zero or less once all rows are shown.
    const int more = std::min(m_pageSize, total - m_fetched);
    if (more <= 0)
        return;
    beginInsertRows(QModelIndex(), m_fetched, m_fetched + more - 1);
    m_fetched += more;
    m_knownTotal = total;
    endInsertRows();
}

int DataSetModel::recordRow(int row) const
{
    const int inserted = insertRow();
    // With the insert row at 5, row 3 reads view row 3, row 5 gives -1 and row 7 reads view row 6.
    if (inserted < 0 || row < inserted)
        return row;
    return row == inserted ? -1 : row - 1;
}

int DataSetModel::currentRow() const
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active())
        return -1;
    const int inserted = ds->insertViewRow();
    // While a record is inserted, the insert row counts as current, whatever the cursor's view row
    // is.
    return inserted >= 0 ? inserted : ds->currentViewRow();
}

void DataSetModel::setCurrentRow(int row)
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active() || row < 0)
        return;
    const int inserted = ds->insertViewRow();
    // The insert row is already current, so choosing it does not move the cursor.
    if (row == inserted)
        return;
    // Rows below the insert row map one up, as in recordRow. setRecNo takes a 1-based number.
    if (inserted >= 0 && row > inserted)
        --row;
    // During an insert the move is made even when the view row matches, because the current row is
    // then the insert row, not that view row.
    if (ds->currentViewRow() != row || inserted >= 0)
        ds->setRecNo(row + 1);
}
