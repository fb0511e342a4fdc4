#include "visualizers/source_notice.h"
#include "foundation/ui/container.h"
#include "meta/meta_source.h"

TQnSourceNotice::TQnSourceNotice(TQnContainer* container) : QObject(container), m_container(container) {}

void TQnSourceNotice::follow(TQnMetaSource* source)
{
    disconnect(m_refusalLink);
    disconnect(m_failureLink);
    m_source = source;
    if (source) {
        m_refusalLink = connect(source, &TQnMetaSource::filterRefusalChanged, this, [this] { changed(); });
        m_failureLink = connect(source, &TQnMetaSource::connectionFailureChanged, this, [this] { changed(); });
    }
    changed();
}

QString TQnSourceNotice::text() const
{
    if (!m_source)
        return QString();
    return m_source->FilterRefusal().isEmpty() ? m_source->ConnectionFailure() : m_source->FilterRefusal();
}

bool TQnSourceNotice::connectionFailed() const
{
    return m_source && !m_source->ConnectionFailure().isEmpty();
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

bool TQnSourceNotice::retryConnection()
{
    if (!connectionFailed())
        return false;
    // A failure told again is not shown again: the notice stays.
    const QPointer<TQnMetaSource> source = m_source;
    source->Prepare();
    if (source && source->dataSet())
        m_container->prepare();
    return true;
}
