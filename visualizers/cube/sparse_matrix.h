#pragma once
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Sparse vectors keyed by signed 64-bit integers, and the sparse matrix built
// of them. Nodes live in a flat array with an open-addressing hash on the key;
// ascending walks use a key order sorted once after the last insertion, so
// lookups stay O(1) and walks never recurse, whatever order keys arrive in.

class TCustomSparceMatrixElement
{
public:
    virtual ~TCustomSparceMatrixElement() = default;
    qint64 key = 0;
};

// Maps 64-bit keys to 32-bit slots; no deletion.
class TInt64IndexMap
{
public:
    // Slot of key, or -1.
    qint32 find(qint64 key) const;
    // Slot of key; when absent, value is stored for it and *inserted set.
    qint32 findOrInsert(qint64 key, qint32 value, bool* inserted);
    void clear();
    void reserve(qsizetype count);
    qsizetype size() const { return m_size; }

private:
    struct Entry {
        qint64 key;
        qint32 value;   // -1 when free
    };
    static quint64 mix(qint64 key);
    void grow(qsizetype capacity);
    std::vector<Entry> m_table;
    qsizetype m_size = 0;
};

class TCustomSparceVector
{
public:
    using NodeFactory = std::function<std::unique_ptr<TCustomSparceMatrixElement>()>;
    using Callback = std::function<void(TCustomSparceMatrixElement* node, qint64 index)>;

    TCustomSparceVector() = default;
    explicit TCustomSparceVector(NodeFactory factory) : m_factory(std::move(factory)) {}
    TCustomSparceVector(const TCustomSparceVector&) = delete;
    TCustomSparceVector& operator=(const TCustomSparceVector&) = delete;
    virtual ~TCustomSparceVector() = default;

    void setNodeFactory(NodeFactory factory) { m_factory = std::move(factory); }
    TCustomSparceMatrixElement* find(qint64 key) const;
    // The node of key, made by the node factory when absent.
    TCustomSparceMatrixElement* findOrInsert(qint64 key);
    void clear();
    qint64 nodeCount() const { return qint64(m_nodes.size()); }
    // Visits the nodes in ascending key order with a 0-based visit index.
    void forEach(const Callback& callback) const;
    // The nodes in ascending key order.
    const std::vector<TCustomSparceMatrixElement*>& ascending() const;
    // Nodes in insertion order.
    const std::vector<std::unique_ptr<TCustomSparceMatrixElement>>& nodes() const { return m_nodes; }

private:
    NodeFactory m_factory;
    std::vector<std::unique_ptr<TCustomSparceMatrixElement>> m_nodes;
    TInt64IndexMap m_index;
    mutable std::vector<TCustomSparceMatrixElement*> m_sorted;
    mutable bool m_sortedValid = true;
};

class TSparceVectorint64Element : public TCustomSparceMatrixElement
{
public:
    qint64 value = 0;
};

class TSparceVectorint64 : public TCustomSparceVector
{
public:
    TSparceVectorint64();
    TSparceVectorint64Element* find(qint64 key) const
    {
        return static_cast<TSparceVectorint64Element*>(TCustomSparceVector::find(key));
    }
    TSparceVectorint64Element* findOrInsert(qint64 key)
    {
        return static_cast<TSparceVectorint64Element*>(TCustomSparceVector::findOrInsert(key));
    }
    // Reading a missing key inserts it with value 0.
    qint64 getValue(qint64 key) { return findOrInsert(key)->value; }
    void setValue(qint64 key, qint64 value) { findOrInsert(key)->value = value; }
};

class TMatrixColVectorElement : public TCustomSparceMatrixElement
{
public:
    TCustomSparceVector rows;
};

class TMatrixColVector : public TCustomSparceVector
{
public:
    TMatrixColVector();
    TMatrixColVectorElement* find(qint64 key) const
    {
        return static_cast<TMatrixColVectorElement*>(TCustomSparceVector::find(key));
    }
    TMatrixColVectorElement* findOrInsert(qint64 key)
    {
        return static_cast<TMatrixColVectorElement*>(TCustomSparceVector::findOrInsert(key));
    }
};

// Cells keyed by (column, row); a column node holds its cells keyed by row,
// and RowIndex marks every row that holds a cell.
class TCustomSparceMatrix
{
public:
    TCustomSparceMatrix();
    TCustomSparceMatrix(const TCustomSparceMatrix&) = delete;
    TCustomSparceMatrix& operator=(const TCustomSparceMatrix&) = delete;
    virtual ~TCustomSparceMatrix();

    virtual std::unique_ptr<TCustomSparceMatrixElement> createElement() = 0;
    virtual void clear();
    virtual void clearRowIndex();

    qint64 colCount() const { return m_colCount; }
    qint64 rowCount() const { return m_rowCount; }
    void setColCount(qint64 n);
    void setRowCount(qint64 n);

    TCustomSparceMatrixElement* getCell(qint64 col, qint64 row) const;
    TCustomSparceMatrixElement* getOrCreateCell(qint64 col, qint64 row);

    const TMatrixColVector& columns() const { return m_columns; }
    const TSparceVectorint64& rowIndex() const { return m_rowIndex; }

protected:
    qint64 m_colCount = 0;
    qint64 m_rowCount = 0;
    TSparceVectorint64 m_rowIndex;
    TMatrixColVector m_columns;
};
