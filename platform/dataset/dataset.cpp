/*
 * Base data set: a state machine running from dsInactive through dsOpening to browse and editing.
 * It works over a shared TRecordStore that it attaches to while active, and it rebuilds its view
 * of row positions lazily when m_viewDirty is set. Subclasses supply the store and their own steps
 * through doInitFieldDefs, doOpen, doClose and doRefresh. Changes reach attached TDataSources
 * through sendDataEvent, which disableControls can hold back until enableControls.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    if (m_masterConnection)
        QObject::disconnect(m_masterConnection);
    // The close hooks are dropped and the state set inactive without calling close(), so no hook
    // and no doClose runs during destruction.
    m_afterClose = nullptr;
    m_beforeClose = nullptr;
    m_state = TDataSetState::dsInactive;
    detachStore();
    // Each source is told through a copy of the list; the sources forget the data set rather than
    // unregistering.
    const auto sources = m_dataSources;
    for (TDataSource* ds : sources)
        ds->dataSetDestroyed();
    m_dataSources.clear();
    m_fieldList.clear();
    m_fields.clear();
}

// ---- messages ----

void TDataSet::fail(const QString& message) const
{
    // The object's name, when set, prefixes the message.
    if (objectName().isEmpty())
        throw EDataSetError(message);
    throw EDataSetError(objectName() + QStringLiteral(": ") + message);
}

void TDataSet::checkActive() const
{
    if (!active())
        fail(QStringLiteral("Невозможно выполнить операцию на закрытом наборе данных"));
}

void TDataSet::checkInactive() const
{
    if (active())
        fail(QStringLiteral("Невозможно выполнить операцию на открытом наборе данных"));
}

QString dataSetStateName(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsInactive: return QStringLiteral("dsInactive");
    case TDataSetState::dsBrowse: return QStringLiteral("dsBrowse");
    case TDataSetState::dsEdit: return QStringLiteral("dsEdit");
    case TDataSetState::dsInsert: return QStringLiteral("dsInsert");
    case TDataSetState::dsSetKey: return QStringLiteral("dsSetKey");
    case TDataSetState::dsCalcFields: return QStringLiteral("dsCalcFields");
    case TDataSetState::dsFilter: return QStringLiteral("dsFilter");
    case TDataSetState::dsOpening: return QStringLiteral("dsOpening");
    }
    return {};
}

// ---- open and close ----

TRecordStore& TDataSet::newStore()
{
    setStore(std::make_shared<TRecordStore>(m_fieldDefs));
    return *m_store;
}

void TDataSet::setStore(std::shared_ptr<TRecordStore> store)
{
    if (m_store == store)
        return;
    if (m_store)
        m_store->detach(this);
    m_store = std::move(store);
    m_sortKeysCached = false;
    // The store is attached and the fields bound only while the set is open. During dsOpening,
    // open() attaches the store itself.
    if (m_store && m_state != TDataSetState::dsInactive && m_state != TDataSetState::dsOpening) {
        m_store->attach(this);
        bindFields();
    }
    // Any new store invalidates the view and the cached rows.
    m_viewDirty = true;
    m_ctxCacheRow = kNoRow;
    m_calcRow = kNoRow;
}

void TDataSet::detachStore()
{
    if (m_store)
        m_store->detach(this);
    m_store.reset();
    m_sortKeysCached = false;
    m_view.clear();
    m_view.shrink_to_fit();
    m_viewDirty = true;
    m_pos = -1;
    m_posRow = kNoRow;
}

void TDataSet::updateFieldDefs()
{
    if (active())
        return;
    doInitFieldDefs();
}

void TDataSet::open()
{
    if (active())
        return;
    if (m_beforeOpen)
        m_beforeOpen(this);
    // In dsOpening, setStore called from doOpen takes the store without attaching it, so open()
    // attaches it exactly once.
    m_state = TDataSetState::dsOpening;
    try {
        if (m_fieldDefs.isEmpty())
            doInitFieldDefs();
        doOpen();
        if (!m_store)
            fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        // A data set with no field defs of its own takes the store's.
        if (m_fieldDefs.isEmpty())
            m_fieldDefs = m_store->fieldDefs();
        m_store->attach(this);
        bindFields();
        m_filterExpr.reset();
        if (m_filtered && !m_filterText.trimmed().isEmpty())
            m_filterExpr = compileFilter(m_filterText, m_filterOptions);
        // Called for its check: an index field that does not fit raises here, inside the rollback.
        currentSortKeys();   // checks the index fields
        m_state = TDataSetState::dsBrowse;
        m_viewDirty = true;
        m_pos = -1;
        m_posRow = kNoRow;
        ensureView();
        setPosition(viewSize() > 0 ? 0 : -1);
        // Opening always starts at BOF; EOF is set only when no row is in the view.
        m_bof = true;
        m_eof = viewSize() == 0;
    } catch (...) {
        m_state = TDataSetState::dsInactive;
        detachStore();
        unbindFields();
        try { doClose(); } catch (...) {}
        throw;
    }
    // The master link is made only after a successful open, and only once.
    if (m_masterSource && !m_masterConnection)
        connectMaster();
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterOpen)
        m_afterOpen(this);
}

void TDataSet::close()
{
    if (!active())
        return;
    if (m_beforeClose)
        m_beforeClose(this);
    // An edit or insert in progress is discarded, not posted.
    if (isEditState(m_state)) {
        m_buffer.clear();
        m_oldValues.clear();
        m_modified = false;
    }
    m_state = TDataSetState::dsInactive;
    // The state is already inactive before doClose. If doClose fails, the store is still detached
    // and the fields unbound, but no events are sent.
    try {
        doClose();
    } catch (...) {
        detachStore();
        unbindFields();
        throw;
    }
    detachStore();
    unbindFields();
    m_bof = m_eof = true;
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterClose)
        m_afterClose(this);
}

void TDataSet::refresh()
{
    checkActive();
    // A refresh needs browse mode, which is checked before doRefresh.
    checkBrowseMode();
    doRefresh();
    m_viewDirty = true;
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
    ensureView();
    // The cursor keeps its position when it has one; otherwise it goes to the first row.
    if (m_pos < 0 && viewSize() > 0)
        setPosition(0);
    m_bof = m_pos <= 0;
    m_eof = viewSize() == 0;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterRefresh)
        m_afterRefresh(this);
}

// ---- controls and notifications ----

void TDataSet::disableControls()
{
    ++m_disableCount;
}

void TDataSet::enableControls()
{
    // An unmatched call is ignored, and held events are sent only when the count returns to zero.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // However many events were held, at most one state event and one change event follow, with the
    // state event first.
    if (m_pendingState) {
        m_pendingState = false;
        dataEvent(TDataEvent::deUpdateState);
    }
    if (m_pendingChange) {
        m_pendingChange = false;
        dataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::sendDataEvent(TDataEvent event, TField* field)
{
    // No event leaves while m_inCalc or m_useCtx is set.
    if (m_inCalc || m_useCtx)
        return;
    // deUpdateRecord passes even while controls are disabled, since controls write their pending
    // edits before a post. Every other held event collapses into a pending deUpdateState or a
    // pending deDataSetChange.
    if (m_disableCount > 0 && event != TDataEvent::deUpdateRecord) {
        if (event == TDataEvent::deUpdateState)
            m_pendingState = true;
        else
            m_pendingChange = true;
        return;
    }
    if (m_dataSources.empty())
        return;
    // A single source needs no copy of the list.
    if (m_dataSources.size() == 1) {
        m_dataSources.front()->dataEvent(event, field);
        return;
    }
    const auto sources = m_dataSources;   // a handler may detach a source
    for (TDataSource* ds : sources)
        if (std::find(m_dataSources.begin(), m_dataSources.end(), ds) != m_dataSources.end())
            ds->dataEvent(event, field);
}

void TDataSet::registerDataSource(TDataSource* ds)
{
    // A source is registered only once, however often it attaches.
    if (std::find(m_dataSources.begin(), m_dataSources.end(), ds) == m_dataSources.end())
        m_dataSources.push_back(ds);
}

void TDataSet::unregisterDataSource(TDataSource* ds)
{
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), ds), m_dataSources.end());
}

void TDataSet::storeChanged()
{
    // Store changes are ignored while the data set is closed.
    if (!active())
        return;
    m_viewDirty = true;
    m_calcRow = kNoRow;
    m_ctxCacheRow = kNoRow;
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}

void TDataSet::storeRetired()
{
    // A retired store closes the data set, with its usual hooks and events.
    close();
}

void TDataSet::storeOwnerDestroyed()
{
    doStoreOwnerDestroyed();
}
