/*
 * The cube's matrix of aggregated cells works in one of two modes. In the sparse mode, inherited
 * from TCustomSparceMatrix, each element owns its aggregates. In the flat mode, beginFill,
 * beginCells and endFill place counts and aggregates in shared arrays, and makeCell creates cell
 * objects only when they are asked for. Each cell holds three doubles per case (sum, min and max)
 * plus a record count. A cell's records are fetched on demand through the gather callback.
 * bindFacts must run before beginCells, because beginCells reads the case count that bindFacts
 * sets.
 */
#include "visualizers/cube/cube_engine_matrix.h"
#include "visualizers/cube/cube_cache.h"
#include "visualizers/cube/cube_common.h"
#include "visualizers/cube/cube_texts.h"
#include <algorithm>

// Owning form: allocates three zeroed doubles per case, so caseCount 2 gives 6 doubles; a negative
// count allocates none.
TCubeEngineMatrixElement::TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns)
    : m_caseCount(caseCount),
      m_ownAgg(new double[size_t(3 * std::max<qint64>(caseCount, 0))]()),
      m_agg(m_ownAgg.get()),
      m_factColumns(factColumns)
{
}

// View form: agg points into the owner's shared array, and the row is kept in key so that records
// for (col, row) can be gathered from the owner later.
TCubeEngineMatrixElement::TCubeEngineMatrixElement(qint64 caseCount, const TCubeFltCols* factColumns, double* agg,
                                                   qint64 count, const TCubeEngineMatrix* owner, qint64 col,
                                                   qint64 row)
    : m_owner(owner), m_col(col), m_count(count), m_caseCount(caseCount), m_agg(agg), m_factColumns(factColumns)
{
    key = row;
}

// Gathers any pending records, then copies a shared span into the element's own vector, so the
// element no longer depends on the owner or the shared buffer.
void TCubeEngineMatrixElement::detachRecords()
{
    if (m_owner)
        gatherRecords();
    if (m_shared)
        m_records.assign(m_shared, m_shared + m_count);
    m_shared = nullptr;
}

void TCubeEngineMatrixElement::gatherRecords() const
{
    // m_owner is cleared before the call, so each view gathers at most once even though this
    // method is const.
    const TCubeEngineMatrix* owner = m_owner;
    m_owner = nullptr;
    m_records.clear();
    owner->gather(m_col, key, m_records);
}

// A non-positive count is ignored; the last argument tells the fold whether the cell had no
// records before this merge.
void TCubeEngineMatrixElement::mergeAggregates(qint64 count, const double* src)
{
    if (count <= 0)
        return;
    foldCaseAggregates(m_agg, src, m_caseCount, m_count == 0);
    m_count += count;
}

// Every accessor goes through this check; an index outside 0..caseCount-1 raises
// errInvalidCaseCount.
void TCubeEngineMatrixElement::checkCase(int i) const
{
    if (i < 0 || i >= m_caseCount)
        raiseCubeError(TCubeText::errInvalidCaseCount);
}

double TCubeEngineMatrixElement::sum(int i) const
{
    checkCase(i);
    // Case i's aggregates sit at 3*i (sum), 3*i+1 (min) and 3*i+2 (max); for case 1 these are
    // slots 3, 4 and 5.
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
    // The average is derived from the sum, for example sum 10 over 4 records gives 2.5; a cell
    // with no records yields 0 instead of dividing by zero.
    return m_count > 0 ? m_agg[size_t(3 * i)] / double(m_count) : 0.0;
}

TCubeEngineMatrix::TCubeEngineMatrix() = default;

TCubeEngineMatrix::~TCubeEngineMatrix()
{
    // Cells point at m_factColumns; free them first.
    TCustomSparceMatrix::clear();
    clearFlat();
}

void TCubeEngineMatrix::PositionIndex::reset(qint64 span, qint64 expected)
{
    clear(true);
    // A table of one slot per position while that costs no more than a few
    // times the positions expected.
    m_direct = span <= std::max<qint64>(expected * 4, 1 << 16);
    if (m_direct)
        m_table.assign(size_t(std::max<qint64>(span, 0)), -1);
    else
        m_hash.reserve(expected);
    // The reserve is capped by both the span and the expected count and is never negative.
    m_positions.reserve(size_t(std::max<qint64>(std::min<qint64>(expected, span), 0)));
}

// With keep the vectors are emptied but keep their capacity; without it their memory is released.
// The hash is always replaced.
void TCubeEngineMatrix::PositionIndex::clear(bool keep)
{
    m_direct = true;
    m_hash = TInt64IndexMap();
    if (keep) {
        m_table.clear();
        m_positions.clear();
    } else {
        m_table = {};
        m_positions = {};
    }
}

qsizetype TCubeEngineMatrix::PositionIndex::memoryBytes() const
{
    // The hash size is estimated at two slots of two qint64 per entry.
    return qsizetype(m_table.capacity() * sizeof(qint32) + m_positions.capacity() * sizeof(qint64)) +
           m_hash.size() * 2 * qsizetype(sizeof(qint64) * 2);
}

void TCubeEngineMatrix::clearFlat()
{
    m_flat = false;
    // Swapping with an empty deque releases the cell objects' memory, which a plain clear might
    // keep.
    std::deque<TCubeEngineMatrixElement>().swap(m_cells);
    m_flatCols.clear(m_keepBuffers);
    m_flatRows.clear(m_keepBuffers);
    m_cellDirect = true;
    m_cellHash = TInt64IndexMap();
    if (m_keepBuffers) {
        m_cellObjects.clear();
        m_cellTable.clear();
        m_cellCounts.clear();
        m_cellAgg.clear();
    } else {
        m_cellObjects = {};
        m_cellTable = {};
        m_cellCounts = {};
        m_cellAgg = {};
    }
}

void TCubeEngineMatrix::beginFill(qint64 colSpan, qint64 rowSpan, qint64 expectedCols, qint64 expectedRows)
{
    // clear() runs clearFlat with m_keepBuffers as it stood before this call, so buffers are kept
    // only when that flag was set.
    clear();
    // The buffers kept over this clear serve this fill only.
    m_keepBuffers = false;
    m_flatCols.reset(colSpan, expectedCols);
    m_flatRows.reset(rowSpan, expectedRows);
}

void TCubeEngineMatrix::beginCells(qint64 expectedCells)
{
    m_rowSlotCount = m_flatRows.count();
    m_aggWidth = 3 * m_caseCount;
    // One slot per column and row pair. The same rule as the position index chooses between a
    // direct table and a hash.
    const qint64 pairs = m_flatCols.count() * m_rowSlotCount;
    m_cellDirect = pairs <= std::max<qint64>(expectedCells * 4, 1 << 16);
    if (m_cellDirect)
        m_cellTable.assign(size_t(pairs), -1);
    else
        m_cellHash.reserve(expectedCells);
    m_cellUsed = 0;
    // The first guess is at least one cell, so the arrays are never empty while filling.
    const size_t guess = size_t(std::max<qint64>(std::min(expectedCells, pairs), 1));
    m_cellCounts.resize(guess);
    m_cellAgg.resize(guess * size_t(m_aggWidth));
}

void TCubeEngineMatrix::growCells()
{
    // Doubles the capacity, starting at 16, and keeps the aggregate array at exactly aggWidth
    // doubles per cell.
    const size_t n = std::max<size_t>(16, m_cellCounts.size() * 2);
    m_cellCounts.resize(n);
    m_cellAgg.resize(n * size_t(m_aggWidth));
}

void TCubeEngineMatrix::endFill()
{
    // Trims both arrays to the cells actually used, then resets every cell object to null so that
    // makeCell creates them lazily.
    m_cellCounts.resize(size_t(m_cellUsed));
    m_cellAgg.resize(size_t(m_cellUsed) * size_t(m_aggWidth));
    std::deque<TCubeEngineMatrixElement>().swap(m_cells);
    m_cellObjects.assign(m_cellCounts.size(), nullptr);
    m_flat = true;
    buildMaps();
}

TCubeEngineMatrixElement* TCubeEngineMatrix::makeCell(qint32 i, qint64 col, qint64 row) const
{
    // The method is const because cells are created lazily on read; the aggregate offset is i
    // times three doubles per case.
    double* agg = const_cast<double*>(m_cellAgg.data()) + size_t(i) * size_t(3 * m_caseCount);
    // std::deque keeps element addresses stable on emplace_back, so pointers already stored in
    // m_cellObjects stay valid.
    TCubeEngineMatrixElement* cell =
        &m_cells.emplace_back(m_caseCount, &m_factColumns, agg, m_cellCounts[size_t(i)], this, col, row);
    m_cellObjects[size_t(i)] = cell;
    return cell;
}

void TCubeEngineMatrix::gather(qint64 col, qint64 row, std::vector<qint32>& out) const
{
    // With no callback set, out is left unchanged.
    if (m_gather)
        m_gather(col, row, out);
}

std::unique_ptr<TCustomSparceMatrixElement> TCubeEngineMatrix::createElement()
{
    return std::make_unique<TCubeEngineMatrixElement>(m_caseCount, &m_factColumns);
}

void TCubeEngineMatrix::clear()
{
    TCustomSparceMatrix::clear();
    clearFlat();
    m_recordBuffer = {};
    m_colMap.clear();
    m_rowMap.clear();
}

void TCubeEngineMatrix::bindFacts(const TCubeCases& cases)
{
    // Columns are collected in a local list and swapped in only at the end, so a raised error
    // leaves the old fact columns in place. A missing cache also raises.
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
    // With the flag off, every position counts; with it on, only the non-empty positions, in the
    // current mode, count.
    if (!m_hideEmptyCols)
        return m_colCount;
    return m_flat ? m_flatCols.count() : m_columns.nodeCount();
}

qint64 TCubeEngineMatrix::visibleRowCount() const
{
    if (!m_hideEmptyRows)
        return m_rowCount;
    return m_flat ? m_flatRows.count() : m_rowIndex.nodeCount();
}

void TCubeEngineMatrix::buildMaps()
{
    if (m_flat) {
        // In the flat mode the maps are sorted copies of the recorded positions.
        m_colMap = m_flatCols.positions();
        std::sort(m_colMap.begin(), m_colMap.end());
        m_rowMap = m_flatRows.positions();
        std::sort(m_rowMap.begin(), m_rowMap.end());
        return;
    }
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
    // Turns a visible index into a position; for example, with the map {2, 5, 9}, index 1 gives 5.
    // An index outside the map, or any index when hiding is off, is returned unchanged.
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
    // Flat: one entry per used cell; sparse: the row nodes are summed over every column.
    if (m_flat)
        return qint64(m_cellCounts.size());
    qint64 n = 0;
    for (const auto& c : m_columns.nodes())
        n += static_cast<const TMatrixColVectorElement*>(c.get())->rows.nodeCount();
    return n;
}

qsizetype TCubeEngineMatrix::memoryBytes() const
{
    // This is an estimate: the fixed additions of 16, 40 and so on stand for node and hash
    // overheads, and the flat and sparse parts are both added.
    qsizetype bytes = 0;
    if (m_flat) {
        bytes += qsizetype(m_cells.size() * sizeof(TCubeEngineMatrixElement)) +
                 qsizetype(m_cellObjects.capacity() * sizeof(void*) + m_cellCounts.capacity() * sizeof(qint64));
        for (const TCubeEngineMatrixElement& cell : m_cells)
            bytes += qsizetype(cell.ownRecordCapacity() * sizeof(qint32));
        bytes += qsizetype(m_cellAgg.capacity() * sizeof(double) + m_cellTable.capacity() * sizeof(qint32));
        bytes += m_cellHash.size() * 2 * qsizetype(sizeof(qint64) * 2);
        bytes += m_flatCols.memoryBytes() + m_flatRows.memoryBytes();
    }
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
