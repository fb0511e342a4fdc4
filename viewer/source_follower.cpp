#include "viewer/source_follower.h"
#include "viewer/view_form_steps.h"

#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/core/statement_limit.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/ui_service.h"
#include "viewer/vesk_view_form.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

int g_holds = 0;
// Views being shown: reading rows (with controls off and on again) tells the
// other views of the source of a change that changes nothing.
int g_showing = 0;
// Followers whose rows changed and that have not shown the change yet.
std::vector<TQnSourceFollower*>& waiting()
{
    static std::vector<TQnSourceFollower*> list;
    return list;
}

void forget(TQnSourceFollower* follower)
{
    auto& list = waiting();
    list.erase(std::remove(list.begin(), list.end(), follower), list.end());
}

// Whether the visualizer lies in a document window that was closed. Such a
// window is deleted as soon as the program takes its events again, and
// showing a view takes them (a cube's build shows its progress): the view
// would be deleted in the middle of its own showing.
bool inClosedWindow(const QObject* context)
{
    for (const QObject* o = context; o; o = o->parent())
        if (const auto* window = qobject_cast<const TVeskViewForm*>(o))
            return window->BusyState() == TVeskViewForm::bsClosing;
    return false;
}

} // namespace

TQnSourceFollower::TQnSourceFollower(std::function<void()> show, std::function<bool()> ready, Follow follow)
    : m_show(std::move(show)), m_ready(std::move(ready)), m_follow(follow)
{
}

TQnSourceFollower::~TQnSourceFollower()
{
    unbind();
}

TQnSourceFollower::Hold::Hold()
{
    ++g_holds;
}

TQnSourceFollower::Hold::~Hold()
{
    if (--g_holds == 0)
        showAllPending();
}

void TQnSourceFollower::showAllPending()
{
    while (!waiting().empty()) {
        if (runLimitAsking()) {
            // Shown once the work that lets these events run is past.
            for (TQnSourceFollower* follower : waiting())
                QTimer::singleShot(50, follower->m_context, [follower] { follower->showPending(); });
            return;
        }
        waiting().front()->showPending();
    }
}

void TQnSourceFollower::unbind()
{
    for (const auto& connection : std::as_const(m_links))
        QObject::disconnect(connection);
    m_links.clear();
    m_lastFilter.clear();
    m_source = nullptr;
    m_context = nullptr;
    m_waitingForPrepare = false;
    m_justOpened = false;
    m_pending = false;
    forget(this);
}

void TQnSourceFollower::Bind(QObject* context, TQnMetaSource* source)
{
    unbind();
    if (!source)
        return;
    m_source = source;
    m_context = context;
    m_active = source->dataSet() && source->dataSet()->active();
    m_browsing = m_active && source->dataSet()->state() == TDataSetState::dsBrowse;
    if (m_active)
        m_lastFilter = source->dataSet()->filter();
    m_links << QObject::connect(source, &TDataSource::stateChanged, context, [this] { follow(); })
            << QObject::connect(source, &TDataSource::dataSetAttached, context, [this] { follow(); })
            << QObject::connect(source, &TDataSource::dataSetChanged, context, [this] { rowsChanged(); })
            << QObject::connect(source, &TQnMetaSource::prepared, context, [this] {
                   if (!m_waitingForPrepare)
                       return;
                   m_waitingForPrepare = false;
                   TDataSet* ds = m_source->dataSet();
                   if (!ds || !ds->active())
                       return;
                   // A visualizer that showed the opening itself saw the rows
                   // before the preparing gave them their links' filter.
                   const bool refiltered = ds->filter() != m_filterAtOpen;
                   m_lastFilter = ds->filter();
                   if ((m_follow == Follow::All || refiltered) && m_ready())
                       showNow();
               });
}

void TQnSourceFollower::follow()
{
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    const bool active = ds && ds->active();
    if (active != m_active) {
        // The source opened (or closed): the visualizer follows once, and the
        // change of the rows that comes with it is no news.
        m_active = active;
        m_browsing = active && ds->state() == TDataSetState::dsBrowse;
        m_justOpened = true;
        // Fields opened by a source being prepared have no captions and
        // formats yet: they are shown once the source is prepared.
        m_waitingForPrepare = active && m_source->IsPreparing();
        m_filterAtOpen = active ? ds->filter() : QString();
        if (m_waitingForPrepare || !active)
            return;
        m_lastFilter = ds->filter();
        if (m_follow == Follow::All && m_ready())
            showNow();
        return;
    }
    const bool browsing = active && ds->state() == TDataSetState::dsBrowse;
    // A visualizer that follows the source's state shows a record posted or
    // cancelled by itself.
    if (m_follow == Follow::DataOnly && browsing && !m_browsing)
        m_justOpened = true;
    m_browsing = browsing;
    if (m_follow == Follow::All && browsing && m_ready()
        && ds->filter() != m_lastFilter) {
        m_lastFilter = ds->filter();
        showNow();
    }
}

void TQnSourceFollower::rowsChanged()
{
    const QString before = m_lastFilter;
    follow();
    if (m_justOpened) {
        m_justOpened = false;
        return;
    }
    // A new filter was shown already.
    if (m_follow == Follow::All && m_lastFilter != before)
        return;
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (g_showing > 0 || m_pending || m_waitingForPrepare || !ds || !ds->active()
        || ds->state() != TDataSetState::dsBrowse || m_source->IsPreparing() || !m_ready())
        return;
    m_lastFilter = ds->filter();
    m_pending = true;
    waiting().push_back(this);
    if (g_holds == 0)
        QMetaObject::invokeMethod(m_context, [this] { showPending(); }, Qt::QueuedConnection);
}

void TQnSourceFollower::showPending()
{
    if (!m_pending || g_holds > 0)
        return;
    // Events that run while a statement or a script asks whether to stop
    // leave the view for later: its reading would reach into the work.
    if (runLimitAsking()) {
        QTimer::singleShot(50, m_context, [this] { showPending(); });
        return;
    }
    m_pending = false;
    forget(this);
    TDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    // A change still waiting when the window closed is not shown.
    if (!ds || !ds->active() || ds->state() != TDataSetState::dsBrowse || inClosedWindow(m_context) || !m_ready())
        return;
    // Shown outside the command that changed the rows (from a queued call or
    // from the end of a Hold, a destructor): every failure is shown here.
    QString failure;
    try {
        showNow();
        return;
    } catch (const EQnError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Неизвестная ошибка");
    }
    viewer_steps::showFailure(failure);
}

void TQnSourceFollower::showNow()
{
    m_pending = false;
    forget(this);
    ++g_showing;
    try {
        m_show();
    } catch (...) {
        --g_showing;
        throw;
    }
    --g_showing;
}
