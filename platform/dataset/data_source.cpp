/*
 * Relays a data set's notifications to controls as Qt signals and to the owner as single handlers.
 * The data set calls dataEvent. The source drops events while disabled, and drops state events
 * that match the last state it reported (m_lastState). Attaching, detaching and enabling report a
 * whole change: state, rows and record.
 */
#include "platform/dataset/data_source.h"

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->unregisterDataSource(this);
}

void TDataSource::setDataSet(TDataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // A data set whose master source is this source cannot be shown through it; the cycle raises
    // EDataSetError.
    if (dataSet && dataSet->masterSource() == this)
        throw EDataSetError(QStringLiteral("Циклическая ссылка на источник данных"));
    if (m_dataSet)
        m_dataSet->unregisterDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->registerDataSource(this);
    // The last reported state is resynced before notifying, so the next deUpdateState compares
    // against the new data set.
    m_lastState = state();
    emit dataSetAttached();
    notifyWholeChange();
}

void TDataSource::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    m_lastState = state();
    notifyWholeChange();
}

void TDataSource::notifyState()
{
    emit stateChanged();
    if (m_onStateChange)
        m_onStateChange(this);
}

void TDataSource::notifyData(TField* field)
{
    emit dataChanged(field);
    if (m_onDataChange)
        m_onDataChange(this, field);
}

void TDataSource::notifyWholeChange()
{
    notifyState();
    emit dataSetChanged();
    notifyData(nullptr);
}

TDataSetState TDataSource::state() const
{
    if (!m_dataSet || !m_enabled)
        return TDataSetState::dsInactive;
    return m_dataSet->state();
}

bool TDataSource::edit()
{
    if (!m_dataSet || !m_enabled)
        return false;
    const TDataSetState s = m_dataSet->state();
    if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert)
        return true;
    // Only a browsing data set is put into edit. Any other state, or AutoEdit off, leaves it as it
    // is, and the result reads the state afterwards.
    if (m_autoEdit && s == TDataSetState::dsBrowse)
        m_dataSet->edit();
    const TDataSetState now = m_dataSet->state();
    return now == TDataSetState::dsEdit || now == TDataSetState::dsInsert;
}

void TDataSource::dataEvent(TDataEvent event, TField* field)
{
    if (!m_enabled)
        return;
    switch (event) {
    case TDataEvent::deUpdateState: {
        const TDataSetState s = state();
        // A repeated state event with no real change is dropped.
        if (s == m_lastState)
            return;
        m_lastState = s;
        notifyState();
        return;
    }
    case TDataEvent::deUpdateRecord:
        // updateData asks controls to write their pending edits; no dataChanged follows.
        emit updateData();
        if (m_onUpdateData)
            m_onUpdateData(this);
        return;
    case TDataEvent::deFieldChange:
        notifyData(field);
        return;
    case TDataEvent::deDataSetScroll:
        emit recordMoved();
        break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
        emit dataSetChanged();
        break;
    case TDataEvent::deRecordChange:
        break;
    }
    // Scrolls, data set changes, layout changes and record changes all end with
    // dataChanged(nullptr).
    notifyData(nullptr);
}

void TDataSource::dataSetDestroyed()
{
    m_dataSet = nullptr;
    // Only state and dataSetChanged are emitted here, with no dataChanged.
    m_lastState = TDataSetState::dsInactive;
    notifyState();
    emit dataSetChanged();
}
