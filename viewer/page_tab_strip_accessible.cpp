/*
 * Gives a row of page tabs an accessibility interface shaped like a tab bar's. install registers a
 * factory once, so Qt answers a query for a TQnPageTabStrip with a TQnPageTabStripAccessible. That
 * interface lists its tabs, then the two scroll arrows' own interfaces; each tab is a
 * TQnPageTabAccessible made on first request, registered with Qt and cached by index in m_tabs
 * until the row interface is destroyed. A tab interface holds only the strip, through a guarded
 * pointer, and its index, and reads caption, place and state from the strip on every call;
 * pressing it calls chooseTab, as a click does.
 */
#include "viewer/page_tab_strip_accessible.h"
#include "viewer/page_tab_strip.h"

#include <QKeySequence>
#include <QToolButton>
#include <QWidget>

namespace {

// A caption as read aloud: its marked letter's "&" taken out ("&&" is one "&").
QString spokenCaption(const QString& caption)
{
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // Skips the "&" and keeps the character after it, so "&Итоги" reads "Итоги" and "A&&B"
            // reads "A&B"; a lone "&" at the end is dropped.
            ++i;
            if (i == caption.size())
                break;
        }
        spoken += caption.at(i);
    }
    return spoken;
}

QString hotKey(const QString& caption)
{
    // A caption without "&" has no marked letter and gets an empty string; otherwise mnemonic
    // gives the Alt key of the marked letter, written as the platform shows keys.
    if (!caption.contains(QLatin1Char('&')))
        return {};
    return QKeySequence::mnemonic(caption).toString(QKeySequence::NativeText);
}

QAccessibleInterface* stripFactory(const QString&, QObject* object)
{
    // Any other object gets nullptr, which leaves it to other factories and Qt's own interfaces.
    if (auto* strip = qobject_cast<TQnPageTabStrip*>(object))
        return new TQnPageTabStripAccessible(strip);
    return nullptr;
}

} // namespace

void TQnPageTabStripAccessible::install()
{
    // A function-local static is set up only once, so calling install again never adds the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    (void)installed;
}

TQnPageTabStripAccessible::TQnPageTabStripAccessible(TQnPageTabStrip* strip)
    : QAccessibleWidget(strip, QAccessible::PageTabList)
{
}

TQnPageTabStripAccessible::~TQnPageTabStripAccessible()
{
    // Registered interfaces stay with Qt until deleted, so the tab interfaces this row handed out
    // are deleted with it.
    for (QAccessible::Id id : std::as_const(m_tabs))
        QAccessible::deleteAccessibleInterface(id);
}

TQnPageTabStrip* TQnPageTabStripAccessible::strip() const
{
    return static_cast<TQnPageTabStrip*>(object());
}

int TQnPageTabStripAccessible::childCount() const
{
    // The tabs, then the two scroll arrows.
    return strip()->count() + 2;
}

QAccessibleInterface* TQnPageTabStripAccessible::child(int index) const
{
    const int count = strip()->count();
    if (index < 0 || index >= count + 2)
        return nullptr;
    // The arrows sit after the last tab, so their indices move whenever tabs are added or removed.
    if (index == count)
        return QAccessible::queryAccessibleInterface(strip()->scrollLeftButton());
    if (index == count + 1)
        return QAccessible::queryAccessibleInterface(strip()->scrollRightButton());
    // An index never asked for gives id 0 from the hash, and an id whose interface is gone gives
    // no interface; both fall through to making a new tab.
    if (const QAccessible::Id id = m_tabs.value(index))
        if (QAccessibleInterface* tab = QAccessible::accessibleInterface(id))
            return tab;
    auto* tab = new TQnPageTabAccessible(strip(), index);
    m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int TQnPageTabStripAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() && child->object() == strip()->scrollLeftButton())
        return strip()->count();
    if (child->object() && child->object() == strip()->scrollRightButton())
        return strip()->count() + 1;
    // Tab interfaces carry no object, so they are recognised by role and by naming this row as
    // parent; an index at or past the count, left over after tabs were removed, answers -1.
    if (child->role() == QAccessible::PageTab && child->parent() == this) {
        const int index = static_cast<const TQnPageTabAccessible*>(child)->index();
        return index < strip()->count() ? index : -1;
    }
    return -1;
}

QAccessibleInterface* TQnPageTabStripAccessible::focusChild() const
{
    const int current = strip()->currentIndex();
    // Focus follows the current tab; with no current tab (-1) there is none.
    return current >= 0 ? child(current) : nullptr;
}

QString TQnPageTabStripAccessible::text(QAccessible::Text t) const
{
    // The row is named for its current page.
    const QString caption = strip()->tabText(strip()->currentIndex());
    if (t == QAccessible::Name)
        return spokenCaption(caption);
    if (t == QAccessible::Accelerator)
        return hotKey(caption);
    return QAccessibleWidget::text(t);
}

// ---- one tab ----

void* TQnPageTabAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the action interface is offered, for the press action; every other type gets nullptr.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

bool TQnPageTabAccessible::isValid() const
{
    // The index stays as it was made, so once the count falls to it or below, the interface turns
    // invalid and text, rect and state answer empty or invalid.
    return m_strip && m_index >= 0 && m_index < m_strip->count();
}

QWindow* TQnPageTabAccessible::window() const
{
    // A tab has no widget of its own, so its window is the row's.
    QAccessibleInterface* row = parent();
    return row ? row->window() : nullptr;
}

QAccessibleInterface* TQnPageTabAccessible::parent() const
{
    return m_strip ? QAccessible::queryAccessibleInterface(m_strip.data()) : nullptr;
}

QString TQnPageTabAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    const QString caption = m_strip->tabText(m_index);
    if (t == QAccessible::Name)
        return spokenCaption(caption);
    if (t == QAccessible::Accelerator)
        return hotKey(caption);
    return {};
}

QRect TQnPageTabAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect tab = m_strip->tabRect(m_index);
    // A null tab rectangle gives a null answer; any other is moved to screen coordinates, keeping
    // its size: a tab at (40,0) of 60×20 in a row whose top-left is at (100,200) on screen becomes
    // (140,200) of 60×20.
    return tab.isNull() ? QRect() : QRect(m_strip->mapToGlobal(tab.topLeft()), tab.size());
}

QAccessible::State TQnPageTabAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    // Starts from the row's state, then adds the tab's own flags; isValid above makes sure the
    // strip still exists.
    s = parent()->state();
    s.selectable = true;
    // Only the current tab is focused, and it is also the one selected.
    s.focused = m_index == m_strip->currentIndex();
    s.selected = s.focused;
    if (!m_strip->isTabVisible(m_index)) {
        s.invisible = true;
    } else {
        // Scrolled out of the row's sight.
        const QRect tab = m_strip->tabRect(m_index);
        // A tab is offscreen only when no part of it lies in the seen width, arrows excluded: with
        // a view width of 300, a tab spanning 320 to 380 is offscreen, one spanning 290 to 350 is
        // not.
        if (!tab.intersects(QRect(0, 0, m_strip->viewWidth(), m_strip->height())))
            s.offscreen = true;
    }
    return s;
}

QStringList TQnPageTabAccessible::actionNames() const
{
    return {pressAction()};
}

void TQnPageTabAccessible::doAction(const QString& actionName)
{
    // Any other action name, or an invalid tab, does nothing.
    if (isValid() && actionName == pressAction())
        m_strip->chooseTab(m_index);
}
