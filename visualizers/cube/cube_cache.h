#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>
#include "visualizers/cube/cube_cache_columns.h"

class TDataSet;

// What the loader reads of one field.
struct TCubeCacheFieldSpec
{
    QString name;
    QString caption;                        // empty: the data set field's own caption
    TDateSplit split = kDefaultDateSplit;   // dates only
};

// The columnar copy of a data set that a cube is built from.
class TCubeCacheBase
{
public:
    TCubeCacheBase() = default;
    TCubeCacheBase(const TCubeCacheBase&) = delete;
    TCubeCacheBase& operator=(const TCubeCacheBase&) = delete;
    ~TCubeCacheBase();

    // Reads the whole data set (from its first record to its end, its controls
    // disabled and its position restored). A missing field raises the data
    // set's error; a date text that does not convert raises EConvertError.
    // On failure the cache is left empty.
    void load(TDataSet& dataSet, const std::vector<TCubeCacheFieldSpec>& dims,
              const std::vector<TCubeCacheFieldSpec>& dates,
              const std::vector<TCubeCacheFieldSpec>& facts);
    void clear();

    int recordCount() const { return m_recordCount; }
    const QStringList& dimNames() const { return m_dimNames; }
    const QStringList& factNames() const { return m_factNames; }
    const QStringList& dateNames() const { return m_dateNames; }
    // Index in a name list ignoring letter case, else -1.
    int indexOfDim(const QString& name) const;
    int indexOfFact(const QString& name) const;

    int dimCount() const { return int(m_dimColumns.size()); }
    int factCount() const { return int(m_factColumns.size()); }
    // Column at an index of DimNames / FactNames; out of range raises EListError.
    TCubeCacheStrCol* dimColumn(int i) const;
    TCubeCacheFltCol* factColumn(int i) const;
    const std::vector<std::unique_ptr<TCubeCacheDateCol>>& dateColumns() const { return m_dateColumns; }

    // Adds columns by hand (for callers that fill a cache themselves):
    TCubeCacheStrCol* addDimColumn(const QString& name, const QString& caption);
    TCubeCacheFltCol* addFactColumn(const QString& name, const QString& caption);
    void setRecordCount(int count) { m_recordCount = count; ++m_generation; }
    // Changes with every load, clear and change of the columns.
    quint64 generation() const { return m_generation; }

    qsizetype memoryBytes() const;

private:
    int m_recordCount = 0;
    quint64 m_generation = 0;
    QStringList m_dimNames, m_factNames, m_dateNames;
    std::vector<std::unique_ptr<TCubeCacheStrCol>> m_ownDims;   // plain dimension columns
    std::vector<TCubeCacheStrCol*> m_dimColumns;                 // plain, then date text and parts
    std::vector<std::unique_ptr<TCubeCacheFltCol>> m_factColumns;
    std::vector<std::unique_ptr<TCubeCacheDateCol>> m_dateColumns;
};
