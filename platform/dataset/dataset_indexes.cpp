/*
 * Keeps the current ordering, given either by an index name or by explicit field names; setting
 * one clears the other. indexFields resolves and caches the field list, and currentSortKeys turns
 * it into cached sort keys. The searches sit on top of these: findRowByKey uses a binary search
 * when the index starts with the searched fields and a scan otherwise. locate and lookup use it,
 * and indexSearch serves findKey and findNearest on the current index.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

// ---- indexes ----

QStringList TDataSet::currentIndexFields() const
{
    return indexFields();
}

const QStringList& TDataSet::indexFields() const
{
    const TIndexDef* def = m_indexName.isEmpty() ? nullptr : m_indexDefs.find(m_indexName);
    // A copy of the def is cached, so redefining an index under the same name also counts as a
    // change.
    const bool same = m_indexCached && m_cachedIndexFieldNames == m_indexFieldNames && m_cachedIndexName == m_indexName
                      && (def ? m_cachedIndexDef && *m_cachedIndexDef == *def : !m_cachedIndexDef);
    if (!same) {
        m_cachedIndexFieldNames = m_indexFieldNames;
        m_cachedIndexName = m_indexName;
        m_cachedIndexDef.reset();
        if (def)
            m_cachedIndexDef = *def;
        if (!m_indexName.isEmpty())
            m_cachedIndexFields = def ? splitFieldNames(def->fields) : QStringList();
        else
            m_cachedIndexFields = splitFieldNames(m_indexFieldNames);
        m_indexCached = true;
        // Any change here forces the sort keys to be rebuilt.
        m_sortKeysCached = false;
    }
    return m_cachedIndexFields;
}

int TDataSet::dataColumnOf(const QString& name) const
{
    // Returns -1 when there is no store.
    if (!m_store)
        return -1;
    if (TField* f = findField(name)) {
        // Calculated and lookup fields are rejected for ordering.
        if (f->fieldKind() != TFieldKind::fkData)
            fail(QStringLiteral("Поле '%1' не может входить в индекс").arg(name));
        return f->column();
    }
    // Names that are not fields fall back to a store column; an unknown name goes to fail.
    const int col = m_store->columnOf(name);
    if (col < 0)
        fail(QStringLiteral("Поле '%1' не найдено").arg(name));
    return col;
}

std::vector<TSortKey> TDataSet::currentSortKeys() const
{
    std::vector<TSortKey> keys;
    if (!m_store)
        return keys;
    const QStringList& names = indexFields();
    if (names.isEmpty())
        return keys;
    // The cached keys are checked after indexFields, which drops the cache when the index has
    // changed.
    if (m_sortKeysCached)
        return m_cachedSortKeys;
    QStringList desc, caseIns;
    bool allDesc = false, allCi = false;
    // Explicit field names sort ascending and case-sensitively. Index defs apply their whole-index
    // options or the per-field lists; with fields "A;B" and descFields "B", A sorts ascending and
    // B descending.
    if (m_cachedIndexDef) {
        const TIndexDef& def = *m_cachedIndexDef;
        desc = splitFieldNames(def.descFields);
        caseIns = splitFieldNames(def.caseInsFields);
        allDesc = def.options & ixDescending;
        allCi = def.options & ixCaseInsensitive;
    }
    for (const QString& n : names) {
        TSortKey k;
        // A bad name fails here, before anything is cached.
        k.column = dataColumnOf(n);
        k.descending = allDesc || desc.contains(n, Qt::CaseInsensitive);
        k.caseInsensitive = allCi || caseIns.contains(n, Qt::CaseInsensitive);
        keys.push_back(k);
    }
    m_cachedSortKeys = keys;
    m_sortKeysCached = true;
    return keys;
}

void TDataSet::setIndexFieldNames(const QString& names)
{
    // Setting names always clears the index name, because the two settings are exclusive.
    if (names == m_indexFieldNames && m_indexName.isEmpty())
        return;
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = names;
    m_indexName.clear();
    indexChanged(oldNames, oldName);
}

void TDataSet::setIndexName(const QString& name)
{
    if (name == m_indexName && (name.isEmpty() || m_indexFieldNames.isEmpty()))
        return;
    // An unknown index name fails only when the dataset is active. While inactive it is stored and
    // gives an empty field list until defined.
    if (!name.isEmpty() && !m_indexDefs.find(name) && active())
        fail(QStringLiteral("Индекс '%1' не найден").arg(name));
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexName = name;
    m_indexFieldNames.clear();
    indexChanged(oldNames, oldName);
}

void TDataSet::indexChanged(const QString& oldNames, const QString& oldName)
{
    if (!active())
        return;
    // Sort keys are built first, so a bad field restores the old settings before the pending edit
    // is posted or the view is touched.
    try {
        currentSortKeys();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        throw;
    }
    checkBrowseMode();
    m_viewDirty = true;
    ensureView();
    // The cursor keeps its position number in the rebuilt view.
    m_bof = m_pos <= 0;
    m_eof = viewSize() == 0;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

void TDataSet::addIndex(const QString& name, const QString& fields, unsigned options,
                        const QString& descFields, const QString& caseInsFields)
{
    TIndexDef def;
    def.name = name;
    def.fields = fields;
    def.options = options;
    def.descFields = descFields;
    def.caseInsFields = caseInsFields;
    // While active, each field is checked now so a bad index def fails before it is added.
    if (active())
        for (const QString& n : splitFieldNames(fields))
            dataColumnOf(n);
    m_indexDefs.add(def);
    // Redefining the current index reapplies it.
    if (active() && m_indexName.compare(name, Qt::CaseInsensitive) == 0)
        indexChanged(m_indexFieldNames, m_indexName);
}

void TDataSet::deleteIndex(const QString& name)
{
    if (!m_indexDefs.remove(name))
        fail(QStringLiteral("Индекс '%1' не найден").arg(name));
    // Deleting the current index clears the ordering.
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
        setIndexName(QString());
}

// ---- searching ----

int TDataSet::findRowByKey(const QStringList& names, const QVariantList& values, TLocateOptions options)
{
    // All rows are fetched first, so the search covers the whole view. The result is a view
    // position or -1.
    fetchAll();
    ensureView();
    struct Key
    {
        TField* field = nullptr;
        int col = -1;
        TFieldType type = TFieldType::ftUnknown;
        QVariant value;
        QString text;
        bool isText = false;
    };
    std::vector<Key> keys;
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    for (int i = 0; i < names.size(); ++i) {
        Key k;
        k.field = findField(names[i]);
        if (k.field) {
            k.type = k.field->dataType();
            // Calculated and lookup fields keep col -1 and are compared per row through
            // canonicalAt.
            if (k.field->fieldKind() == TFieldKind::fkData)
                k.col = k.field->column();
        } else {
            k.col = m_store->columnOf(names[i]);
            if (k.col < 0)
                fail(QStringLiteral("Поле '%1' не найдено").arg(names[i]));
            k.type = m_store->columnType(k.col);
        }
        try {
            k.value = toCanonical(values.value(i), k.type, 0, names[i]);
        } catch (const EConvertError&) {
            // A value that cannot be converted counts as not found rather than raising.
            return -1;
        }
        k.isText = k.value.typeId() == QMetaType::QString;
        if (k.isText)
            k.text = k.value.toString();
        keys.push_back(std::move(k));
    }
    const auto& rows = viewRows();
    // Binary search when the current index starts with the searched fields.
    const auto sortKeys = currentSortKeys();
    // A binary search needs a non-partial search in which key i is sort column i. For text keys
    // the index's case sensitivity must also match. With an index on (Name case-insensitive, Id),
    // locate on Name with loCaseInsensitive searches by halves; without it, rows are scanned.
    bool indexed = !partial && !rows.empty() && sortKeys.size() >= keys.size();
    for (size_t i = 0; indexed && i < keys.size(); ++i)
        indexed = keys[i].col >= 0 && sortKeys[i].column == keys[i].col
                  && (!keys[i].isText || sortKeys[i].caseInsensitive == ci);
    if (indexed) {
        QVariantList key;
        for (const Key& k : keys)
            key << k.value;
        const int n = int(keys.size());
        // A row goes before the key while the key compares greater, so this finds the first row
        // not below the key, the first of any duplicates.
        auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](TRowId r, int) {
            return m_store->compareValues(key, r, sortKeys, n) > 0;
        });
        if (it != rows.end() && m_store->compareValues(key, *it, sortKeys, n) == 0)
            return int(it - rows.begin());
        return -1;
    }
    // A single non-null, non-text data key uses the store's findEqual.
    if (keys.size() == 1 && keys[0].col >= 0 && keys[0].value.isValid() && !keys[0].isText)
        return m_store->findEqual(rows, keys[0].col, keys[0].value);
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TRowId r = rows[i];
        bool match = true;
        for (const Key& k : keys) {
            if (k.col >= 0) {
                const bool isNull = m_store->isNull(r, k.col);
                // A null key matches only null values, and a null value matches only a null key.
                if (!k.value.isValid()) { match = isNull; }
                else if (isNull) { match = false; }
                else if (k.isText) {
                    const QStringView s = m_store->stringValue(r, k.col);
                    // A partial key matches by prefix.
                    match = partial ? s.startsWith(k.text, cs) : s.compare(k.text, cs) == 0;
                } else if (k.value.typeId() == QMetaType::LongLong) {
                    match = m_store->intValue(r, k.col) == k.value.toLongLong();
                } else if (k.value.typeId() == QMetaType::Double) {
                    match = m_store->floatValue(r, k.col) == k.value.toDouble();
                } else if (k.value.typeId() == QMetaType::Bool) {
                    match = (m_store->intValue(r, k.col) != 0) == k.value.toBool();
                } else {
                    match = m_store->canonicalValue(r, k.col) == k.value;
                }
            } else {
                const QVariant v = canonicalAt(int(i), k.field);
                if (!k.value.isValid() || !v.isValid())
                    match = k.value.isValid() == v.isValid();
                else if (k.isText)
                    match = partial ? v.toString().startsWith(k.text, cs) : v.toString().compare(k.text, cs) == 0;
                else
                    match = v == k.value;
            }
            if (!match)
                break;
        }
        if (match)
            return int(i);
    }
    return -1;
}

static QVariantList valuesAsList(const QVariant& values, int count)
{
    // Several fields expect a list, and one field given a list is unpacked too; locate("Id", 5)
    // and locate("Id", QVariantList{5}) both search for 5.
    if (count > 1 || values.typeId() == QMetaType::QVariantList)
        return values.toList();
    return QVariantList{values};
}

bool TDataSet::locate(const QString& keyFields, const QVariant& values, TLocateOptions options)
{
    checkActive();
    // A pending edit is posted before searching.
    checkBrowseMode();
    const QStringList names = splitFieldNames(keyFields);
    if (names.isEmpty())
        return false;
    const int pos = findRowByKey(names, valuesAsList(values, int(names.size())), options);
    if (pos < 0)
        return false;
    moveTo(pos, false, false);
    return true;
}

QVariant TDataSet::lookup(const QString& keyFields, const QVariant& values, const QString& resultFields)
{
    // The cursor does not move: results are read at the found position through valueAt. Options 0
    // means an exact, case-sensitive match.
    checkActive();
    const QStringList names = splitFieldNames(keyFields);
    if (names.isEmpty())
        return {};
    const int pos = findRowByKey(names, valuesAsList(values, int(names.size())), 0);
    if (pos < 0)
        return {};
    const QStringList results = splitFieldNames(resultFields);
    if (results.size() == 1)
        return valueAt(pos, fieldByName(results[0]));
    QVariantList out;
    for (const QString& r : results)
        out << valueAt(pos, fieldByName(r));
    return out;
}

int TDataSet::indexSearch(const QVariantList& values, bool exact)
{
    checkActive();
    checkBrowseMode();
    const auto keys = currentSortKeys();
    if (keys.empty())
        fail(QStringLiteral("Нет активного индекса"));
    // Only the first min(sort keys, values) index fields are used; extra values are ignored.
    const int n = std::min(int(keys.size()), int(values.size()));
    QVariantList key;
    for (int i = 0; i < n; ++i) {
        // Each value is converted to the store def of its sort column.
        const TFieldDef& def = m_store->fieldDefs().at(keys[size_t(i)].column);
        key << toCanonical(values[i], def.dataType, 0, def.name);
    }
    fetchAll();
    const auto& rows = viewRows();
    auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](TRowId r, int) {
        return m_store->compareValues(key, r, keys, n) > 0;
    });
    if (exact)
        return it != rows.end() && m_store->compareValues(key, *it, keys, n) == 0 ? int(it - rows.begin()) : -1;
    if (rows.empty())
        return -1;
    // A nearest search gives the first row at or after the key, clamped to the last row. With keys
    // 10, 20, 30, searching 25 gives 2, and searching 40 gives min(3, 2) = 2.
    return std::min(int(it - rows.begin()), int(rows.size()) - 1);
}

bool TDataSet::findKey(const QVariantList& values)
{
    const int pos = indexSearch(values, true);
    if (pos < 0)
        return false;
    moveTo(pos, false, false);
    return true;
}

void TDataSet::findNearest(const QVariantList& values)
{
    // An empty view leaves the cursor where it was.
    const int pos = indexSearch(values, false);
    if (pos >= 0)
        moveTo(pos, false, false);
}
