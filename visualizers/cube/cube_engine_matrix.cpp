#include "visualizers/cube/cube_engine_matrix.h"
#include "visualizers/cube/cube_cache.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube/cube_texts.h"
#include <algorithm>

TCubeEngineMatrixElement::TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns)
    : m_caseCount(caseCount),
      m_agg(new double[size_t(3 * std::max<qint64>(caseCount, 0))]()),
      m_factColumns(factColumns)
{
}

void TCubeEngineMatrixElement::detachRecords()
{
    m_records.assign(m_shared, m_shared + m_count);
    m_shared = nullptr;
}

void TCubeEngineMatrixElement::mergeAggregates(qint64 count, const double* src)
{
    if (count <= 0)
        return;
    double* agg = m_agg.get();
    if (m_count == 0) {
        std::copy(src, src + 3 * m_caseCount, agg);
    } else {
        for (qint64 j = 0; j < m_caseCount; ++j) {
            double* a = agg + 3 * j;
            const double* b = src + 3 * j;
            a[0] += b[0];
            if (b[1] < a[1])
                a[1] = b[1];
            if (b[2] > a[2])
                a[2] = b[2];
        }
    }
    m_count += count;
}

void TCubeEngineMatrixElement::checkCase(int i) const
{
    if (i < 0 || i >= m_caseCount)
        raiseCubeError(TCubeText::errInvalidCaseCount);
}

double TCubeEngineMatrixElement::sum(int i) const
{
    checkCase(i);
    return m_agg[size_t(3 * i)];
}

double TCubeEngineMatrixElement::min(int i) const
{
    checkCase(i);
    return m_agg[size_t(3 * i + 1)];
}

double TCubeEngineMatrixElement::max(int i) const
{
    checkCase(i);
    return m_agg[size_t(3 * i + 2)];
}

double TCubeEngineMatrixElement::avg(int i) const
{
    checkCase(i);
    return m_count > 0 ? m_agg[size_t(3 * i)] / double(m_count) : 0.0;
}

TCubeEngineMatrix::TCubeEngineMatrix() = default;

TCubeEngineMatrix::~TCubeEngineMatrix()
{
    // Cells point at m_factColumns; free them first.
    TCustomSparceMatrix::clear();
}

std::unique_ptr<TCustomSparceMatrixElement> TCubeEngineMatrix::createElement()
{
    return std::make_unique<TCubeEngineMatrixElement>(m_caseCount, &m_factColumns);
}

void TCubeEngineMatrix::clear()
{
    TCustomSparceMatrix::clear();
    m_recordBuffer = {};
    m_colMap.clear();
    m_rowMap.clear();
}

void TCubeEngineMatrix::bindFacts(const TCubeCases& cases)
{
    TCubeFltCols cols;
    for (int i = 0; i < cases.count(); ++i) {
        const QString& name = cases.item(i)->fieldName;
        const int k = m_cache ? m_cache->indexOfFact(name) : -1;
        if (k < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, name);
        cols.push_back(m_cache->factColumn(k));
    }
    m_factColumns.swap(cols);
    m_caseCount = cases.count();
}

qint64 TCubeEngineMatrix::visibleColCount() const
{
    return m_hideEmptyCols ? m_columns.nodeCount() : m_colCount;
}

qint64 TCubeEngineMatrix::visibleRowCount() const
{
    return m_hideEmptyRows ? m_rowIndex.nodeCount() : m_rowCount;
}

void TCubeEngineMatrix::buildMaps()
{
    // The maps list the non-empty positions in ascending order. They are read
    // only with a Hide flag on, so they never need more entries than there
    // are nodes (with the flags off an axis may span 2^31 positions).
    const auto& cols = m_columns.ascending();
    m_colMap.resize(cols.size());
    for (size_t i = 0; i < cols.size(); ++i)
        m_colMap[i] = cols[i]->key;
    const auto& rows = m_rowIndex.ascending();
    m_rowMap.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        m_rowMap[i] = rows[i]->key;
}

qint64 TCubeEngineMatrix::mapCol(qint64 index) const
{
    if (m_hideEmptyCols && index >= 0 && index < qint64(m_colMap.size()))
        return m_colMap[size_t(index)];
    return index;
}

qint64 TCubeEngineMatrix::mapRow(qint64 index) const
{
    if (m_hideEmptyRows && index >= 0 && index < qint64(m_rowMap.size()))
        return m_rowMap[size_t(index)];
    return index;
}

qint64 TCubeEngineMatrix::cellCount() const
{
    qint64 n = 0;
    for (const auto& c : m_columns.nodes())
        n += static_cast<const TMatrixColVectorElement*>(c.get())->rows.nodeCount();
    return n;
}

qsizetype TCubeEngineMatrix::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const auto& c : m_columns.nodes()) {
        const auto* col = static_cast<const TMatrixColVectorElement*>(c.get());
        bytes += sizeof(TMatrixColVectorElement) + 16;
        for (const auto& e : col->rows.nodes()) {
            const auto* cell = static_cast<const TCubeEngineMatrixElement*>(e.get());
            bytes += qsizetype(sizeof(TCubeEngineMatrixElement) + 16 +
                               cell->ownRecordCapacity() * sizeof(qint32) +
                               size_t(3 * cell->caseCount()) * sizeof(double) + 16 +
                               3 * sizeof(void*) + 16);   // node slot, hash slot
        }
    }
    bytes += qsizetype(m_rowIndex.nodeCount()) * qsizetype(sizeof(TSparceVectorint64Element) + 40);
    bytes += qsizetype((m_colMap.capacity() + m_rowMap.capacity()) * sizeof(qint64));
    bytes += qsizetype(m_recordBuffer.capacity() * sizeof(qint32));
    return bytes;
}
