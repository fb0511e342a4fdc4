#pragma once
#include <QString>
#include <vector>
#include "visualizers/cube/cube_common.h"

class TCubeEngine;
class TCubeEngineMatrixElement;

// Kind flags of a cell.
enum TCubeCellKind { ckTotal = 1, ckEmpty = 2, ckHeader = 4 };
// Borders of a cell.
enum TCubeCellEdge { edLeft = 1, edRight = 2, edTop = 4, edBottom = 8 };
inline constexpr int kAllEdges = edLeft | edRight | edTop | edBottom;

// A data or unified cell, copied out by value. Texts are kept whole.
struct TCubeCellInfo
{
    TCubeEngineMatrixElement* cell = nullptr;   // data area only; valid until the next build
    double value = 0;
    QString text;
    QString displayFormat;
    int kind = 0;
    TCubeAlignment alignment = taLeftJustify;
    int edges = 0;
    QString caption;
};

struct TCubeHeaderCellInfo
{
    int aggregationType = -1;   // on case-caption cells, else -1
    QString text;
    int kind = ckHeader;
    int edges = 0;
};

// (rows, columns) of a header area.
struct TCubeHeaderExtent
{
    qint64 rows = 0;
    qint64 cols = 0;
};

// The data cells: case count x visible columns by visible rows.
class TCubeGridCells
{
public:
    explicit TCubeGridCells(TCubeEngine& engine) : m_engine(engine) {}
    qint64 caseCount() const;
    qint64 colCount() const;
    qint64 rowCount() const;
    void getCell(qint64 col, qint64 row, TCubeCellInfo& info) const;

private:
    TCubeEngine& m_engine;
};

// The column and row header cells with the borders that group them.
class TCubeGridHeaders
{
public:
    explicit TCubeGridHeaders(TCubeEngine& engine) : m_engine(engine) {}
    void colHeaderCell(qint64 col, qint64 level, TCubeHeaderCellInfo& info) const;
    void rowHeaderCell(qint64 level, qint64 row, TCubeHeaderCellInfo& info) const;
    qint64 colCount() const;
    qint64 rowCount() const;
    TCubeHeaderExtent colHeaderExtent() const;
    TCubeHeaderExtent rowHeaderExtent() const;
    // Width in characters of the dimension column of a row level.
    int rowDimWidth(int level) const;

private:
    int colDigit(qint64 col, qint64 level) const;
    int rowDigit(qint64 row, qint64 level) const;
    TCubeEngine& m_engine;
};

// Headers and data as one table: row-header columns first, column-header rows on top.
class TCubeEngineCells
{
public:
    explicit TCubeEngineCells(TCubeEngine& engine) : m_engine(engine) {}
    qint64 colCount() const;
    qint64 rowCount() const;
    // Out-of-range col or row raises EComponentError.
    void getCell(qint64 col, qint64 row, TCubeCellInfo& info) const;

private:
    TCubeEngine& m_engine;
};

// Values of the outermost level of each axis, for charts.
class TCubeChartInfo
{
public:
    explicit TCubeChartInfo(TCubeEngine& engine) : m_engine(engine) {}
    void prepare();
    void clear();
    int caseCount() const;
    QString caseCaption(int caseIndex) const;
    int rowPointCount() const { return int(m_rowPositions.size()); }
    int colPointCount() const { return int(m_colPositions.size()); }
    QString rowLabel(int i) const;
    QString colLabel(int i) const;
    double value(int rowPoint, int colPoint, int caseIndex) const;
    double colTotal(int colPoint, int caseIndex) const;
    double rowTotal(int rowPoint, int caseIndex) const;
    const std::vector<qint64>& rowPositions() const { return m_rowPositions; }
    const std::vector<qint64>& colPositions() const { return m_colPositions; }

private:
    double valueAt(qint64 colPos, qint64 rowPos, int caseIndex) const;
    TCubeEngine& m_engine;
    std::vector<qint64> m_rowPositions;
    std::vector<qint64> m_colPositions;
};
