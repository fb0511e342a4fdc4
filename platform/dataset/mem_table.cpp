/*
 * Decides where a memory table's rows live: a shared TRecordStore in m_keptStore, which the table
 * either made and owns or borrows from a clone source. doOpen picks a store in one of three ways:
 * a clone takes its source's current store, a table whose kept store still matches its field
 * definitions reuses it, and any other table gets a new store from replaceStore. Retiring or
 * orphaning a store is announced through the store itself, and on clones that notice arrives as
 * doStoreOwnerDestroyed.
 */
#include "platform/dataset/mem_table.h"

namespace {
// Definitions match when the counts are equal and, position by position, the name (ignoring case),
// data type and size agree; attributes are not compared, so doOpen keeps the rows when only those
// change.
bool sameStructure(const TFieldDefs& a, const TFieldDefs& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a[i].name.compare(b[i].name, Qt::CaseInsensitive) != 0 || a[i].dataType != b[i].dataType
            || a[i].size != b[i].size)
            return false;
    return true;
}
} // namespace

TMemTable::TMemTable(QObject* owner) : TDataSet(owner) {}

TMemTable::~TMemTable()
{
    // No close events here: handlers may belong to an owner that is dying.
    if (m_ownsStore && m_keptStore)
        m_keptStore->notifyOwnerDestroyed();
}

void TMemTable::doOpen()
{
    if (m_isClone) {
        // A clone re-reads its source's store on every open, so after the source replaced its
        // store the clone takes the new rows; once the source is gone it keeps the store it had.
        if (m_cloneSource && m_cloneSource->m_keptStore)
            m_keptStore = m_cloneSource->m_keptStore;
        if (!m_keptStore)
            fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        fieldDefs() = m_keptStore->fieldDefs();
        setStore(m_keptStore);
        return;
    }
    if (m_keptStore && sameStructure(m_keptStore->fieldDefs(), fieldDefs())) {
        // Attributes (required, hidden, ...) may change without losing the rows.
        m_keptStore->setFieldDefAttributes(fieldDefs());
        setStore(m_keptStore);
        return;
    }
    if (fieldDefs().isEmpty())
        fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
    replaceStore();
    setStore(m_keptStore);
}

void TMemTable::replaceStore()
{
    auto old = m_keptStore;
    m_keptStore = std::make_shared<TRecordStore>(fieldDefs());
    m_ownsStore = true;
    if (old)
        old->notifyRetired(this);   // clones close and take the new rows when they reopen
}

void TMemTable::createDataSet()
{
    if (fieldDefs().isEmpty())
        fail(QStringLiteral("Отсутствуют описания полей"));
    close();
    m_isClone = false;
    m_cloneSource = nullptr;
    replaceStore();
    open();
}

void TMemTable::emptyDataSet()
{
    checkActive();
    if (state() == TDataSetState::dsEdit || state() == TDataSetState::dsInsert)
        cancel();
    store()->clear();
    storeChanged();
    store()->notifyChanged(this);
    first();
}

void TMemTable::copyStructure(const TDataSet& source)
{
    close();
    fieldDefs() = source.fieldDefs();
    if (fieldDefs().isEmpty() && source.store())
        fieldDefs() = source.store()->fieldDefs();
    m_isClone = false;
    m_cloneSource = nullptr;
    // replaceStore is called for its notice to clones of the old rows; the store it makes is
    // dropped just below, so the table holds no rows until doOpen builds a new store.
    if (m_keptStore && m_ownsStore)
        replaceStore();
    m_keptStore.reset();
    m_ownsStore = false;
}

void TMemTable::cloneCursor(TMemTable* source, bool reset, bool keepSettings)
{
    if (!source)
        fail(QStringLiteral("Не указан исходный набор данных"));
    if (!source->m_keptStore) {
        if (source->fieldDefs().isEmpty())
            fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        source->replaceStore();
    }
    close();
    // Rows this table owned and now leaves are announced as orphaned, unless they are the very
    // store being joined.
    if (m_keptStore && m_ownsStore && m_keptStore != source->m_keptStore)
        m_keptStore->notifyOwnerDestroyed();
    m_isClone = true;
    m_ownsStore = false;
    m_cloneSource = source;
    m_keptStore = source->m_keptStore;
    fieldDefs() = m_keptStore->fieldDefs();
    if (reset) {
        setFilter(QString());
        setFiltered(false);
        setIndexFieldNames(QString());
        setMasterSource(nullptr);
        setMasterFields(QString());
    } else if (!keepSettings) {
        copyCursorSettings(*source);
    }
    open();
}

QVariant TMemTable::maxValue(const QString& fieldName) const
{
    const std::shared_ptr<TRecordStore> st = m_keptStore;
    if (!st)
        return {};
    const int col = st->columnOf(fieldName);
    if (col < 0)
        fail(QStringLiteral("Поле '%1' не найдено").arg(fieldName));
    TRowId best = kNoRow;
    for (TRowId r : st->order()) {
        if (best == kNoRow || st->compare(r, best, col) > 0)
            best = r;
    }
    if (best == kNoRow)
        return {};
    return st->value(best, col);
}

void TMemTable::doStoreOwnerDestroyed()
{
    // Only clones react: the source pointer is cleared and the callback is told, while the shared
    // rows stay reachable through m_keptStore.
    if (!m_isClone)
        return;
    m_cloneSource = nullptr;
    if (m_onSharedTableDestroyed)
        m_onSharedTableDestroyed(this);
}
