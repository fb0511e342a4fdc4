#include "foundation/ui/shortcut_scope.h"

#include <QAction>
#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The key as actions hold it: a key pad key matches its main-board twin.
QKeyCombination keyOf(const QKeyEvent* event)
{
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

} // namespace

TQnShortcutScope::TQnShortcutScope(QWidget* scope) : QObject(scope), m_scope(scope)
{
    setObjectName(QStringLiteral("shortcutScope"));
    watch(scope);
}

TQnShortcutScope* TQnShortcutScope::of(const QWidget* widget)
{
    return widget ? widget->findChild<TQnShortcutScope*>(QStringLiteral("shortcutScope"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QAction* TQnShortcutScope::actionFor(QKeyCombination key) const
{
    if (key.key() == Qt::Key_unknown || key.key() == 0)
        return nullptr;
    for (QAction* action : m_scope->actions())
        if (!action->isSeparator() && action->shortcuts().contains(QKeySequence(key)))
            return action;
    return nullptr;
}

void TQnShortcutScope::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

bool TQnShortcutScope::answers(QWidget* focus, QKeyCombination key) const
{
    // A child that went to another window (a dialog) or parent is no longer in the scope.
    if (!focus || (focus != m_scope && !m_scope->isAncestorOf(focus)))
        return false;
    for (QWidget* w = focus; w && w != m_scope; w = w->parentWidget()) {
        const TQnShortcutScope* inner = of(w);
        if (inner && inner->actionFor(key))
            return false;
    }
    return true;
}

bool TQnShortcutScope::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        QAction* action = actionFor(keyOf(key));
        // A command that is off leaves its key to the window's command.
        if (!action || !action->isEnabled() || !answers(qobject_cast<QWidget*>(watched), keyOf(key)))
            break;
        // The override keeps the window's shortcuts out; the press that
        // follows runs the command once, and the focused control never sees it.
        key->accept();
        if (event->type() == QEvent::KeyPress)
            action->trigger();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
