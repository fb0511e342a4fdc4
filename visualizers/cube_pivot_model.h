#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube/cube_engine_views.h"

class TCubeEngine;

// The data cells of a built cube for a table view: nothing is kept per cell,
// every cell is asked of the engine when it is painted.
class TCubePivotModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TCubePivotModel(QObject* parent = nullptr);
    TCubeEngine* engine() const { return m_engine; }
    // The engine cells are read from; reload() shows its cells.
    void setEngine(TCubeEngine* engine);
    TCubeGridCasesShowMethod showAs() const { return m_showAs; }
    void setShowAs(TCubeGridCasesShowMethod showAs);
    // Counts taken again from the engine.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The data cell (false without an active engine).
    bool cell(int row, int col, TCubeCellInfo& info) const;
    // The shown value and its text ("" for an empty cell).
    double cellValue(int row, int col) const;
    // The same for a cell already read into info (no second read of the cell
    // when values are shown as they are).
    double cellValue(int row, int col, const TCubeCellInfo& info) const;
    QString cellText(int row, int col, const TCubeCellInfo& info) const;

private:
    bool live() const;
    QPointer<TCubeEngine> m_engine;
    TCubeGridCasesShowMethod m_showAs = csmValues;
    int m_rows = 0, m_cols = 0;
};

// The row header (one column per row level, one row per cube row) or the
// column header (one row per header level, one column per data column).
class TCubeHeaderModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TCubeHeaderModel(Qt::Orientation layout, QObject* parent = nullptr);
    Qt::Orientation layout() const { return m_layout; }
    // The engine cells are read from; reload() shows its cells.
    void setEngine(TCubeEngine* engine);
    TCubeEngine* engine() const { return m_engine; }
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The header cell at a view position (false when there is none).
    bool cell(int row, int col, TCubeHeaderCellInfo& info) const;

private:
    bool live() const;
    Qt::Orientation m_layout;
    QPointer<TCubeEngine> m_engine;
    int m_rows = 0, m_cols = 0;
};
