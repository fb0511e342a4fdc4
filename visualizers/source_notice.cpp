/*
 * Shows in a container's notice why a followed meta source gives no rows, and re-reads the source
 * on refresh. follow() routes three change signals of the source to changed(), which calls a
 * caller-set callback if there is one, else show(). show() puts text() into the notice and clears
 * only a notice it set itself.
 */
#include "visualizers/source_notice.h"
#include "foundation/ui/container.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"

TQnSourceNotice::TQnSourceNotice(TQnContainer* container) : QObject(container), m_container(container) {}

void TQnSourceNotice::follow(TQnMetaSource* source)
{
    // Old links go first so a previous source's signals stop reaching this object.
    disconnect(m_refusalLink);
    disconnect(m_failureLink);
    disconnect(m_stopLink);
    m_source = source;
    if (source) {
        m_refusalLink = connect(source, &TQnMetaSource::filterRefusalChanged, this, [this] { changed(); });
        m_failureLink = connect(source, &TQnMetaSource::connectionFailureChanged, this, [this] { changed(); });
        m_stopLink = connect(source, &TQnMetaSource::readingStoppedChanged, this, [this] { changed(); });
    }
    changed();
}

QString TQnSourceNotice::text() const
{
    if (!m_source)
        return QString();
    // The order sets the priority: refusal, then connection failure, then stopped reading.
    for (const QString* text : {&m_source->FilterRefusal(), &m_source->ConnectionFailure(), &m_source->ReadingStopped()})
        if (!text->isEmpty())
            return *text;
    return QString();
}

bool TQnSourceNotice::unread() const
{
    return m_source && (!m_source->ConnectionFailure().isEmpty() || !m_source->ReadingStopped().isEmpty());
}

void TQnSourceNotice::changed()
{
    if (m_onChange)
        m_onChange();
    else
        show();
}

void TQnSourceNotice::show()
{
    const QString text = this->text();
    if (!text.isEmpty())
        m_container->setNotice(text);
    else if (!m_shown.isEmpty() && m_container->notice() == m_shown)
        m_container->setNotice(QString());
    m_shown = text;
}

bool TQnSourceNotice::retryReading()
{
    if (!m_source)
        return false;
    const TDataSet* ds = m_source->dataSet();
    // Nothing to retry: the source reports no failure and is prepared or its dataset is open.
    if (!unread() && (m_source->IsPrepared() || (ds && ds->active())))
        return false;
    // Asked again while it reads (from the events its progress lets run).
    if (m_source->IsPreparing())
        return true;
    // A failure told again is not shown again: the notice stays.
    const QPointer<TQnMetaSource> source = m_source;
    // The QPointer turns null if the source is deleted during Prepare(), and then the container is
    // not prepared.
    source->Prepare();
    if (source && source->dataSet())
        m_container->prepare();
    return true;
}
