/*
 * Limits a detail dataset to the rows whose detail fields equal the master's current values.
 * prepareMasterValues converts those values once into column and value pairs, and rowPassesMaster
 * tests each row against them. Changes to the source, the master fields or the detail fields, and
 * whole-record signals from the master, refresh the rows as a filter change does.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

// ---- master-detail ----

TDataSource* TDataSet::masterSource() const
{
    return m_masterSource.data();
}

void TDataSet::setMasterSource(TDataSource* source)
{
    if (m_masterSource == source)
        return;
    // Only a source that points straight back at this dataset is caught.
    if (source && source->dataSet() == this)
        fail(QStringLiteral("Циклическая ссылка на источник данных"));
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    m_masterConnection = {};
    m_masterSource = source;
    // An inactive dataset is not connected here.
    if (active() && source)
        connectMaster();
    masterChanged();
}

void TDataSet::connectMaster()
{
    if (!m_masterSource)
        return;
    // Only signals without a field refresh the detail; edits to a single master field do not.
    m_masterConnection = QObject::connect(m_masterSource, &TDataSource::dataChanged, this, [this](TField* f) {
        if (!f)
            masterChanged();
    });
}

void TDataSet::setMasterFields(const QString& names)
{
    if (names == m_masterFields)
        return;
    m_masterFields = names;
    masterChanged();
}

void TDataSet::setDetailFields(const QString& names)
{
    if (names == m_detailFields)
        return;
    m_detailFields = names;
    masterChanged();
}

bool TDataSet::masterActive() const
{
    return m_masterSource && !m_masterFields.trimmed().isEmpty();
}

void TDataSet::prepareMasterValues()
{
    m_masterCols.clear();
    m_masterValues.clear();
    m_masterEmpty = true;
    if (!masterActive())
        return;
    TDataSet* master = m_masterSource->dataSet();
    const QStringList mf = splitFieldNames(m_masterFields);
    QStringList df = splitFieldNames(m_detailFields);
    // Without detail fields, the current index fields pair up with the master fields by position.
    if (df.isEmpty())
        df = currentIndexFields();
    // With no usable master, or more master fields than detail fields, m_masterEmpty stays true
    // and no row passes.
    if (!master || !master->active() || master->isEmpty() || df.size() < mf.size())
        return;
    for (int i = 0; i < mf.size(); ++i) {
        const int col = dataColumnOf(df[i]);
        const TFieldDef& def = m_store->fieldDefs().at(col);
        QVariant v;
        try {
            v = toCanonical(master->fieldByName(mf[i])->value(), def.dataType, def.size, def.name);
        } catch (const EConvertError&) {
            // A master value that cannot be converted leaves the detail empty.
            return;
        }
        m_masterCols.push_back(col);
        m_masterValues.push_back(v);
    }
    m_masterEmpty = false;
}

bool TDataSet::rowPassesMaster(TRowId row) const
{
    if (m_masterEmpty)
        return false;
    for (size_t i = 0; i < m_masterCols.size(); ++i) {
        const QVariant& v = m_masterValues[i];
        // A null on either side never matches.
        if (!v.isValid() || m_store->isNull(row, m_masterCols[i]))
            return false;
        if (m_store->canonicalValue(row, m_masterCols[i]) != v)
            return false;
    }
    return true;
}

void TDataSet::masterChanged()
{
    // Skipped while a record is being edited.
    if (!active() || isEditState(m_state))
        return;
    // The rows in range change as a filter's do.
    filterChanged();
}

void TDataSet::copyCursorSettings(const TDataSet& other)
{
    m_filterText = other.m_filterText;
    m_filtered = other.m_filtered;
    m_filterOptions = other.m_filterOptions;
    m_indexFieldNames = other.m_indexFieldNames;
    m_indexName = other.m_indexName;
    m_indexDefs = other.m_indexDefs;
    m_masterFields = other.m_masterFields;
    m_detailFields = other.m_detailFields;
    m_readOnly = other.m_readOnly;
    // The old connection is dropped and none is made for the copied source.
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    m_masterConnection = {};
    m_masterSource = other.m_masterSource;
}
