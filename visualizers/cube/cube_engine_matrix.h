#pragma once
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>
#include "visualizers/cube/cube_cache_columns.h"
#include "visualizers/cube/sparse_matrix.h"

class TCubeCacheBase;
class TCubeCases;
class TCubeEngineMatrix;

// The running minimum and maximum, chosen without a branch: over values in
// no order a branch is mispredicted half the time. Same result as a compare
// and store, NaN and signed zeros included.
inline void foldMin(double& a, double v)
{
    a = v < a ? v : a;
}
inline void foldMax(double& a, double v)
{
    a = v > a ? v : a;
}

// Folds one group's per-fact sum, minimum and maximum (three doubles a fact)
// into a cell's; a cell with no records yet takes the group's as they are.
inline void foldCaseAggregates(double* agg, const double* src, qint64 caseCount, bool empty)
{
    if (empty) {
        std::copy(src, src + 3 * caseCount, agg);
        return;
    }
    for (qint64 j = 0; j < caseCount; ++j) {
        double* a = agg + 3 * j;
        const double* b = src + 3 * j;
        a[0] += b[0];
        foldMin(a[1], b[1]);
        foldMax(a[2], b[2]);
    }
}

// One aggregated cell: the records that fell into it and, per fact, their
// sum, minimum and maximum.
class TCubeEngineMatrixElement : public TCustomSparceMatrixElement
{
public:
    TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns);
    // A cell of a bulk-filled matrix: its aggregates live in the matrix's
    // flat array and its record list is gathered when first asked for.
    TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns, double* agg, qint64 count,
                             const TCubeEngineMatrix* owner, qint64 col, qint64 row);
    TCubeEngineMatrixElement(TCubeEngineMatrixElement&& other) noexcept
        : TCustomSparceMatrixElement(other),
          m_records(std::move(other.m_records)),
          m_shared(other.m_shared),
          m_owner(other.m_owner),
          m_col(other.m_col),
          m_count(other.m_count),
          m_caseCount(other.m_caseCount),
          m_ownAgg(std::move(other.m_ownAgg)),
          m_agg(other.m_agg),
          m_factColumns(other.m_factColumns)
    {
    }
    TCubeEngineMatrixElement& operator=(TCubeEngineMatrixElement&&) = delete;

    // Appends a record and folds its fact values in.
    void addRecord(qint32 recNo)
    {
        if (m_shared || m_owner)
            detachRecords();
        m_records.push_back(recNo);
        ++m_count;
        const qint64 n = m_caseCount;
        double* agg = m_agg;
        if (m_count == 1) {
            for (qint64 j = 0; j < n; ++j) {
                const double v = (*m_factColumns)[size_t(j)]->values[size_t(recNo)];
                agg[3 * j] = v;
                agg[3 * j + 1] = v;
                agg[3 * j + 2] = v;
            }
            return;
        }
        for (qint64 j = 0; j < n; ++j) {
            const double v = (*m_factColumns)[size_t(j)]->values[size_t(recNo)];
            double* a = agg + 3 * j;   // sum, min, max
            a[0] += v;
            foldMin(a[1], v);
            foldMax(a[2], v);
        }
    }
    void reserveRecords(qsizetype n) { m_records.reserve(size_t(n)); }

    // Bulk filling by the engine: folds in the aggregates of count records
    // (agg: sum, min, max per fact), and lets the record list live in the
    // matrix's shared buffer.
    void mergeAggregates(qint64 count, const double* agg);
    void bindRecords(const qint32* records) { m_shared = records; m_owner = nullptr; m_records.clear(); }

    // Fact getters; an index outside 0 .. caseCount-1 raises EComponentError.
    double sum(int i) const;
    double min(int i) const;
    double max(int i) const;
    double avg(int i) const;
    qint64 count() const { return m_count; }
    qint64 caseCount() const { return m_caseCount; }
    size_t ownRecordCapacity() const { return m_records.capacity(); }
    // The records in the order they were added.
    std::span<const qint32> records() const
    {
        if (m_owner)
            gatherRecords();
        return m_shared ? std::span<const qint32>(m_shared, size_t(m_count))
                        : std::span<const qint32>(m_records);
    }

private:
    void checkCase(int i) const;
    void detachRecords();
    void gatherRecords() const;

    mutable std::vector<qint32> m_records;
    const qint32* m_shared = nullptr;
    mutable const TCubeEngineMatrix* m_owner = nullptr;   // records not gathered yet
    qint64 m_col = 0;
    qint64 m_count = 0;
    qint64 m_caseCount;
    std::unique_ptr<double[]> m_ownAgg;
    double* m_agg;
    const TCubeFltCols* m_factColumns;
};

// The cube's cells, keyed by (column position, row position).
class TCubeEngineMatrix : public TCustomSparceMatrix
{
public:
    TCubeEngineMatrix();
    ~TCubeEngineMatrix() override;

    std::unique_ptr<TCustomSparceMatrixElement> createElement() override;
    void clear() override;

    void setCache(TCubeCacheBase* cache) { m_cache = cache; }
    TCubeCacheBase* cache() const { return m_cache; }
    void setCaseCount(qint64 n) { m_caseCount = n; }
    qint64 caseCount() const { return m_caseCount; }
    // One fact column per case, by the case's field name; an unknown name
    // raises EComponentError.
    void bindFacts(const TCubeCases& cases);
    const TCubeFltCols& factColumns() const { return m_factColumns; }

    bool hideEmptyCols() const { return m_hideEmptyCols; }
    bool hideEmptyRows() const { return m_hideEmptyRows; }
    void setHideEmptyCols(bool v) { m_hideEmptyCols = v; }
    void setHideEmptyRows(bool v) { m_hideEmptyRows = v; }

    qint64 visibleColCount() const;
    qint64 visibleRowCount() const;
    void buildMaps();
    qint64 mapCol(qint64 index) const;
    qint64 mapRow(qint64 index) const;
    bool colIsEmpty(qint64 position) const
    {
        return m_flat ? m_flatCols.find(position) < 0 : m_columns.find(position) == nullptr;
    }
    bool rowIsEmpty(qint64 position) const
    {
        return m_flat ? m_flatRows.find(position) < 0 : m_rowIndex.find(position) == nullptr;
    }

    TCubeEngineMatrixElement* getCell(qint64 col, qint64 row) const
    {
        if (m_flat)
            return flatCell(col, row);
        return static_cast<TCubeEngineMatrixElement*>(TCustomSparceMatrix::getCell(col, row));
    }
    TCubeEngineMatrixElement* getOrCreateCell(qint64 col, qint64 row)
    {
        return static_cast<TCubeEngineMatrixElement*>(TCustomSparceMatrix::getOrCreateCell(col, row));
    }
    // Number of cells.
    qint64 cellCount() const;

    // Bulk filling: every cell the records of a group fall into, found once
    // per group. beginFill sizes the position indexes (spans: positions per
    // axis, expected: a guess of distinct positions); cellOf gives the slot
    // of a cell, made empty when new; endFill makes the cells.
    void beginFill(qint64 colSpan, qint64 rowSpan, qint64 expectedCols, qint64 expectedRows);
    qint32 colSlot(qint64 position) { return m_flatCols.findOrAdd(position); }
    qint32 rowSlot(qint64 position) { return m_flatRows.findOrAdd(position); }
    // After every column and row slot is known.
    void beginCells(qint64 expectedCells);
    // Folds count records with aggregates agg (sum, min, max per case) into
    // the cell at slots (colSlot, rowSlot).
    void mergeInto(qint32 colSlot, qint32 rowSlot, qint64 count, const double* src)
    {
        const qint64 key = qint64(colSlot) * m_rowSlotCount + rowSlot;
        qint32 i;
        if (m_cellDirect) {
            qint32& slot = m_cellTable[size_t(key)];
            if (slot < 0)
                slot = newCell();
            i = slot;
        } else {
            bool fresh = false;
            i = m_cellHash.findOrInsert(key, m_cellUsed, &fresh);
            if (fresh)
                newCell();
        }
        // The same folding as a cell's own mergeAggregates.
        if (count <= 0)
            return;
        qint64& n = m_cellCounts[size_t(i)];
        foldCaseAggregates(m_cellAgg.data() + size_t(i) * size_t(m_aggWidth), src, m_caseCount, n == 0);
        n += count;
    }
    void endFill();
    // Gathers the records of the cell at (col, row) in selection order.
    using RecordGatherer = std::function<void(qint64 col, qint64 row, std::vector<qint32>& out)>;
    void setRecordGatherer(RecordGatherer fn) { m_gather = std::move(fn); }
    void gather(qint64 col, qint64 row, std::vector<qint32>& out) const;
    // While on, clearing keeps the cell storage's memory for the next fill
    // (a rearranged cube is about as big as the one it replaces).
    void setKeepBuffers(bool on) { m_keepBuffers = on; }

    // Shared storage of the record lists of a bulk fill (freed by clear()).
    std::vector<qint32>& recordBuffer() { return m_recordBuffer; }
    qsizetype memoryBytes() const;

private:
    // Positions of one axis to dense slots: a direct table when the span is
    // small enough, else a hash.
    class PositionIndex
    {
    public:
        void reset(qint64 span, qint64 expected);
        void clear(bool keep);
        qint32 find(qint64 position) const
        {
            if (m_direct)
                return position >= 0 && position < qint64(m_table.size()) ? m_table[size_t(position)] : -1;
            return m_hash.find(position);
        }
        qint32 findOrAdd(qint64 position)
        {
            if (m_direct) {
                qint32& slot = m_table[size_t(position)];
                if (slot < 0) {
                    slot = qint32(m_positions.size());
                    m_positions.push_back(position);
                }
                return slot;
            }
            bool inserted = false;
            const qint32 slot = m_hash.findOrInsert(position, qint32(m_positions.size()), &inserted);
            if (inserted)
                m_positions.push_back(position);
            return slot;
        }
        qint64 count() const { return qint64(m_positions.size()); }
        const std::vector<qint64>& positions() const { return m_positions; }
        qsizetype memoryBytes() const;

    private:
        bool m_direct = true;
        std::vector<qint32> m_table;
        TInt64IndexMap m_hash;
        std::vector<qint64> m_positions;   // by slot
    };

    TCubeEngineMatrixElement* flatCell(qint64 col, qint64 row) const
    {
        const qint32 c = m_flatCols.find(col);
        if (c < 0)
            return nullptr;
        const qint32 r = m_flatRows.find(row);
        if (r < 0)
            return nullptr;
        const qint32 i = cellSlot(c, r);
        if (i < 0)
            return nullptr;
        TCubeEngineMatrixElement* cell = m_cellObjects[size_t(i)];
        return cell ? cell : makeCell(i, col, row);
    }
    // The object of a cell is made when first asked for.
    TCubeEngineMatrixElement* makeCell(qint32 i, qint64 col, qint64 row) const;
    qint32 cellSlot(qint32 c, qint32 r) const
    {
        const qint64 key = qint64(c) * m_flatRows.count() + r;
        return m_cellDirect ? m_cellTable[size_t(key)] : m_cellHash.find(key);
    }
    void clearFlat();
    qint32 newCell()
    {
        if (size_t(m_cellUsed) == m_cellCounts.size())
            growCells();
        m_cellCounts[size_t(m_cellUsed)] = 0;
        return m_cellUsed++;
    }
    void growCells();

    bool m_flat = false;
    bool m_keepBuffers = false;
    PositionIndex m_flatCols, m_flatRows;
    bool m_cellDirect = true;
    std::vector<qint32> m_cellTable;
    TInt64IndexMap m_cellHash;
    qint32 m_cellUsed = 0;
    qint64 m_rowSlotCount = 0;
    qint64 m_aggWidth = 0;
    std::vector<qint64> m_cellCounts;
    std::vector<double> m_cellAgg;            // 3 * caseCount per cell
    mutable std::vector<TCubeEngineMatrixElement*> m_cellObjects;
    mutable std::deque<TCubeEngineMatrixElement> m_cells;
    RecordGatherer m_gather;

    qint64 m_caseCount = 0;
    TCubeCacheBase* m_cache = nullptr;
    TCubeFltCols m_factColumns;
    std::vector<qint64> m_colMap;
    std::vector<qint64> m_rowMap;
    std::vector<qint32> m_recordBuffer;
    bool m_hideEmptyRows = false;
    bool m_hideEmptyCols = false;
};
