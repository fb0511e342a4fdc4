/*
 * Turns a cube engine's grid into table models: TCubePivotModel serves the data cells, and
 * TCubeHeaderModel serves either the row header or the column header, depending on its
 * orientation. Both cache only their row and column counts, which are taken from the engine in
 * reload(). Every cell is read from the engine when it is asked for. setEngine alone changes
 * nothing that is shown until reload() runs.
 */
#include "visualizers/cube_pivot_model.h"
#include "platform/text/format.h"
#include "visualizers/cube/cube_cell_value.h"
#include "visualizers/cube/cube_engine.h"

TCubePivotModel::TCubePivotModel(QObject* parent) : QAbstractTableModel(parent) {}

void TCubePivotModel::setEngine(TCubeEngine* engine)
{
    m_engine = engine;
}

void TCubePivotModel::setShowAs(TCubeGridCasesShowMethod showAs)
{
    m_showAs = showAs;
    // One change over the whole table, when it has cells, makes views ask every cell again.
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
}

bool TCubePivotModel::live() const
{
    // The engine is held through a QPointer, so a deleted engine reads as null and the model
    // counts as not live.
    return m_engine && m_engine->active();
}

void TCubePivotModel::reload()
{
    beginResetModel();
    // Counts are clamped to INT_MAX because the engine counts in 64 bits and the model counts in
    // int.
    m_rows = live() ? int(qMin<qint64>(m_engine->gridCells().rowCount(), INT_MAX)) : 0;
    m_cols = live() ? int(qMin<qint64>(m_engine->gridCells().colCount(), INT_MAX)) : 0;
    endResetModel();
}

int TCubePivotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TCubePivotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

bool TCubePivotModel::cell(int row, int col, TCubeCellInfo& info) const
{
    if (!live() || row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return false;
    // The engine takes the column before the row.
    m_engine->gridCells().getCell(col, row, info);
    return true;
}

double TCubePivotModel::cellValue(int row, int col) const
{
    return live() ? CubeCellValue(*m_engine, col, row, m_showAs) : 0.0;
}

double TCubePivotModel::cellValue(int row, int col, const TCubeCellInfo& info) const
{
    if (m_showAs == csmValues && live())
        return info.cell ? info.value : 0.0;
    return cellValue(row, col);
}

QString TCubePivotModel::cellText(int row, int col, const TCubeCellInfo& info) const
{
    if (!info.cell)
        return QString();
    if (m_showAs == csmValues)
        return info.text;
    // The other show modes give the computed value as a percentage.
    return FormatFloat(QStringLiteral("##0.##%"), cellValue(row, col));
}

QVariant TCubePivotModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    TCubeCellInfo info;
    if (!cell(index.row(), index.column(), info))
        return {};
    const QString text = cellText(index.row(), index.column(), info);
    if (role == Qt::ToolTipRole)
        return text.isEmpty() ? QVariant() : QVariant(QStringLiteral("%1 = %2").arg(info.caption, text));
    return text;
}

// ---- TCubeHeaderModel ----

TCubeHeaderModel::TCubeHeaderModel(Qt::Orientation layout, QObject* parent)
    : QAbstractTableModel(parent), m_layout(layout)
{
}

void TCubeHeaderModel::setEngine(TCubeEngine* engine)
{
    m_engine = engine;
}

bool TCubeHeaderModel::live() const
{
    return m_engine && m_engine->active();
}

void TCubeHeaderModel::reload()
{
    beginResetModel();
    m_rows = m_cols = 0;
    if (live()) {
        TCubeGridHeaders& h = m_engine->gridHeaders();
        if (m_layout == Qt::Vertical) {
            const TCubeHeaderExtent e = h.rowHeaderExtent();
            // Only the axis that grows with the cube's size is clamped: the rows of the row header
            // and the columns of the column header.
            m_rows = int(qMin<qint64>(e.rows, INT_MAX));
            m_cols = int(e.cols);
        } else {
            const TCubeHeaderExtent e = h.colHeaderExtent();
            m_rows = int(e.rows);
            m_cols = int(qMin<qint64>(e.cols, INT_MAX));
        }
    }
    endResetModel();
}

int TCubeHeaderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TCubeHeaderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

bool TCubeHeaderModel::cell(int row, int col, TCubeHeaderCellInfo& info) const
{
    if (!live() || row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return false;
    if (m_layout == Qt::Vertical)
        m_engine->gridHeaders().rowHeaderCell(col, row, info);
    else
        m_engine->gridHeaders().colHeaderCell(col, row, info);
    return true;
}

QVariant TCubeHeaderModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    TCubeHeaderCellInfo info;
    if (!cell(index.row(), index.column(), info))
        return {};
    return info.text;
}
