/*
 * Provides sparse storage keyed by 64-bit integers. TInt64IndexMap is an open-addressing hash
 * table with linear probing that maps a key to a slot number. TCustomSparceVector keeps its nodes
 * in insertion order, uses the map to find a key's node, and sorts pointers by key only when
 * asked. TCustomSparceMatrix nests these: a vector of columns, each holding a vector of row cells
 * made by createElement, plus a row index recording which rows hold any cell.
 */
#include "visualizers/cube/sparse_matrix.h"
#include <algorithm>

// ---- TInt64IndexMap ----

quint64 TInt64IndexMap::mix(qint64 key)
{
    // Shifts, xors and multiplies spread every key bit into the low bits the mask keeps, so
    // consecutive keys do not cluster in neighbouring slots.
    quint64 z = quint64(key) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

qint32 TInt64IndexMap::find(qint64 key) const
{
    if (m_table.empty())
        return -1;
    const quint64 mask = m_table.size() - 1;
    for (quint64 i = mix(key) & mask;; i = (i + 1) & mask) {
        const Entry& e = m_table[i];
        // A negative value marks an empty slot; nothing is ever removed, so reaching one ends the
        // probe for a missing key.
        if (e.value < 0)
            return -1;
        if (e.key == key)
            return e.value;
    }
}

qint32 TInt64IndexMap::findOrInsert(qint64 key, qint32 value, bool* inserted)
{
    // Grows before the table would pass three quarters full: with 16 slots, adding a 13th key
    // gives 13 * 4 = 52 > 48 and doubles to 32. An empty slot always remains, so probing ends, and
    // the size stays a power of two for the mask.
    if ((m_size + 1) * 4 > qsizetype(m_table.size()) * 3)
        grow(std::max<qsizetype>(16, qsizetype(m_table.size()) * 2));
    const quint64 mask = m_table.size() - 1;
    for (quint64 i = mix(key) & mask;; i = (i + 1) & mask) {
        Entry& e = m_table[i];
        if (e.value < 0) {
            e.key = key;
            e.value = value;
            ++m_size;
            *inserted = true;
            return value;
        }
        if (e.key == key) {
            *inserted = false;
            return e.value;
        }
    }
}

void TInt64IndexMap::grow(qsizetype capacity)
{
    std::vector<Entry> old;
    old.swap(m_table);
    // Entries are placed anew, since each slot depends on the mask.
    m_table.assign(size_t(capacity), Entry{0, -1});
    const quint64 mask = m_table.size() - 1;
    for (const Entry& e : old) {
        if (e.value < 0)
            continue;
        quint64 i = mix(e.key) & mask;
        while (m_table[i].value >= 0)
            i = (i + 1) & mask;
        m_table[i] = e;
    }
}

void TInt64IndexMap::reserve(qsizetype count)
{
    qsizetype cap = 16;
    // Finds the smallest power of two from 16 that passes the same three-quarters test for count
    // keys: count 11 needs 16 and count 12 needs 32. A larger table is left alone.
    while (cap * 3 < count * 4 + 4)
        cap *= 2;
    if (cap > qsizetype(m_table.size()))
        grow(cap);
}

void TInt64IndexMap::clear()
{
    m_table.clear();
    m_size = 0;
}

// ---- TCustomSparceVector ----

TCustomSparceMatrixElement* TCustomSparceVector::find(qint64 key) const
{
    const qint32 slot = m_index.find(key);
    return slot < 0 ? nullptr : m_nodes[size_t(slot)].get();
}

TCustomSparceMatrixElement* TCustomSparceVector::findOrInsert(qint64 key)
{
    bool inserted = false;
    // The offered slot is the next position in m_nodes; for an existing key the map returns its
    // old slot and ignores this one.
    const qint32 slot = m_index.findOrInsert(key, qint32(m_nodes.size()), &inserted);
    if (!inserted)
        return m_nodes[size_t(slot)].get();
    std::unique_ptr<TCustomSparceMatrixElement> node =
        m_factory ? m_factory() : std::make_unique<TCustomSparceMatrixElement>();
    node->key = key;
    m_nodes.push_back(std::move(node));
    // Any new key invalidates the sorted view, which ascending() rebuilds on demand.
    m_sortedValid = false;
    return m_nodes.back().get();
}

void TCustomSparceVector::clear()
{
    m_nodes.clear();
    m_index.clear();
    m_sorted.clear();
    m_sortedValid = true;
}

const std::vector<TCustomSparceMatrixElement*>& TCustomSparceVector::ascending() const
{
    if (!m_sortedValid) {
        m_sorted.resize(m_nodes.size());
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_sorted[i] = m_nodes[i].get();
        // Keys are unique within a vector, so this order is fully determined.
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [](const TCustomSparceMatrixElement* a, const TCustomSparceMatrixElement* b) {
                      return a->key < b->key;
                  });
        m_sortedValid = true;
    }
    return m_sorted;
}

void TCustomSparceVector::forEach(const Callback& callback) const
{
    if (!callback)
        return;
    // The index passed is the node's rank in key order, not its key.
    qint64 index = 0;
    for (TCustomSparceMatrixElement* node : ascending())
        callback(node, index++);
}

TSparceVectorint64::TSparceVectorint64()
    : TCustomSparceVector([] { return std::make_unique<TSparceVectorint64Element>(); })
{
}

TMatrixColVector::TMatrixColVector()
    : TCustomSparceVector([] { return std::make_unique<TMatrixColVectorElement>(); })
{
}

// ---- TCustomSparceMatrix ----

TCustomSparceMatrix::TCustomSparceMatrix() = default;

TCustomSparceMatrix::~TCustomSparceMatrix() = default;

void TCustomSparceMatrix::clear()
{
    m_columns.clear();
    m_rowIndex.clear();
}

void TCustomSparceMatrix::clearRowIndex()
{
    m_rowIndex.clear();
}

void TCustomSparceMatrix::setColCount(qint64 n)
{
    // Changing either count drops every cell and the row index.
    clear();
    m_colCount = n;
    clearRowIndex();
}

void TCustomSparceMatrix::setRowCount(qint64 n)
{
    clear();
    m_rowCount = n;
    clearRowIndex();
}

TCustomSparceMatrixElement* TCustomSparceMatrix::getCell(qint64 col, qint64 row) const
{
    const TMatrixColVectorElement* column = m_columns.find(col);
    return column ? column->rows.find(row) : nullptr;
}

TCustomSparceMatrixElement* TCustomSparceMatrix::getOrCreateCell(qint64 col, qint64 row)
{
    TMatrixColVectorElement* column = m_columns.findOrInsert(col);
    // A column with no nodes yet gets the matrix's own factory, so its row cells come from
    // createElement.
    if (column->rows.nodeCount() == 0)
        column->rows.setNodeFactory([this] { return createElement(); });
    TSparceVectorint64Element* mark = m_rowIndex.findOrInsert(row);
    // The row index marks a row with value 1 the first time any column gets a cell in it.
    if (mark->value == 0)
        mark->value = 1;
    return column->rows.findOrInsert(row);
}
