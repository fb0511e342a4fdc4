#include "viewer/source_follower.h"

#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"

TQnSourceFollower::TQnSourceFollower(std::function<void()> show, std::function<bool()> ready)
    : m_show(std::move(show)), m_ready(std::move(ready))
{
}

TQnSourceFollower::~TQnSourceFollower()
{
    unbind();
}

void TQnSourceFollower::unbind()
{
    for (const auto& connection : std::as_const(m_links))
        QObject::disconnect(connection);
    m_links.clear();
    m_lastFilter.clear();
    m_source = nullptr;
    m_waitingForPrepare = false;
}

void TQnSourceFollower::Bind(QObject* context, TQnMetaSource* source)
{
    unbind();
    if (!source)
        return;
    m_source = source;
    m_active = source->dataSet() && source->dataSet()->active();
    m_links << QObject::connect(source, &TDataSource::stateChanged, context, [this] { follow(); })
            << QObject::connect(source, &TDataSource::dataSetAttached, context, [this] { follow(); })
            << QObject::connect(source, &TDataSource::dataSetChanged, context, [this] { follow(); })
            << QObject::connect(source, &TDataSource::updateData, context, [this] {
                   if (m_ready())
                       m_show();
               })
            << QObject::connect(source, &TQnMetaSource::prepared, context, [this] {
                   if (!m_waitingForPrepare)
                       return;
                   m_waitingForPrepare = false;
                   TDataSet* ds = m_source->dataSet();
                   if (ds && ds->active() && m_ready()) {
                       m_lastFilter = ds->filter();
                       m_show();
                   }
               });
}

void TQnSourceFollower::follow()
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    const bool active = ds && ds->active();
    if (active != m_active) {
        // The source opened (or closed): the visualizer follows once.
        m_active = active;
        // Fields opened by a source being prepared have no captions and
        // formats yet: they are shown once the source is prepared.
        m_waitingForPrepare = active && m_source->IsPreparing();
        if (m_waitingForPrepare)
            return;
        if (active && m_ready()) {
            m_lastFilter = ds->filter();
            m_show();
        }
        return;
    }
    if (active && ds->state() == TDataSetState::dsBrowse && m_ready() && ds->filter() != m_lastFilter) {
        m_lastFilter = ds->filter();
        m_show();
    }
}
