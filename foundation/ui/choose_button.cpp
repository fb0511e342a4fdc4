/*
 * Places a combo edit and its choose button side by side, and recognises the edit events that
 * stand for pressing the button.
 */
#include "foundation/ui/choose_button.h"
#include <QKeyEvent>
#include <QWidget>

namespace {
constexpr int kButtonWidth = 20;
}

void placeEditAndChooseButton(const QRect& area, QWidget* edit, QWidget* button)
{
    // QRect::right() is left + width - 1, so in a 100-wide area starting at 0 the button covers
    // 80-99 and the edit 0-79.
    button->setGeometry(area.right() - kButtonWidth + 1, area.top(), kButtonWidth, area.height());
    edit->setGeometry(area.left(), area.top(), area.width() - kButtonWidth, area.height());
}

bool isChooseRequest(const QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier);
}
