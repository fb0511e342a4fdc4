#pragma once
#include <memory>
#include <span>
#include <vector>
#include "visualizers/cube/cube_cache_columns.h"
#include "visualizers/cube/sparse_matrix.h"

class TCubeCacheBase;
class TCubeCases;

// One aggregated cell: the records that fell into it and, per fact, their
// sum, minimum and maximum.
class TCubeEngineMatrixElement : public TCustomSparceMatrixElement
{
public:
    TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns);

    // Appends a record and folds its fact values in.
    void addRecord(qint32 recNo)
    {
        if (m_shared)
            detachRecords();
        m_records.push_back(recNo);
        ++m_count;
        const qint64 n = m_caseCount;
        double* agg = m_agg.get();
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
            if (v < a[1])
                a[1] = v;
            if (v > a[2])
                a[2] = v;
        }
    }
    void reserveRecords(qsizetype n) { m_records.reserve(size_t(n)); }

    // Bulk filling by the engine: folds in the aggregates of count records
    // (agg: sum, min, max per fact), and lets the record list live in the
    // matrix's shared buffer.
    void mergeAggregates(qint64 count, const double* agg);
    void bindRecords(const qint32* records) { m_shared = records; m_records.clear(); }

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
        return m_shared ? std::span<const qint32>(m_shared, size_t(m_count))
                        : std::span<const qint32>(m_records);
    }

private:
    void checkCase(int i) const;
    void detachRecords();

    std::vector<qint32> m_records;
    const qint32* m_shared = nullptr;
    qint64 m_count = 0;
    qint64 m_caseCount;
    std::unique_ptr<double[]> m_agg;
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
    bool colIsEmpty(qint64 position) const { return m_columns.find(position) == nullptr; }
    bool rowIsEmpty(qint64 position) const { return m_rowIndex.find(position) == nullptr; }

    TCubeEngineMatrixElement* getCell(qint64 col, qint64 row) const
    {
        return static_cast<TCubeEngineMatrixElement*>(TCustomSparceMatrix::getCell(col, row));
    }
    TCubeEngineMatrixElement* getOrCreateCell(qint64 col, qint64 row)
    {
        return static_cast<TCubeEngineMatrixElement*>(TCustomSparceMatrix::getOrCreateCell(col, row));
    }
    // Number of cells.
    qint64 cellCount() const;
    // Shared storage of the record lists of a bulk fill (freed by clear()).
    std::vector<qint32>& recordBuffer() { return m_recordBuffer; }
    qsizetype memoryBytes() const;

private:
    qint64 m_caseCount = 0;
    TCubeCacheBase* m_cache = nullptr;
    TCubeFltCols m_factColumns;
    std::vector<qint64> m_colMap;
    std::vector<qint64> m_rowMap;
    std::vector<qint32> m_recordBuffer;
    bool m_hideEmptyRows = false;
    bool m_hideEmptyCols = false;
};
