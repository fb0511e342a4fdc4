/*
 * Lays out the buttons of a command bar, either wrapping them onto as many rows as the width needs
 * or keeping them to one row with an extension button whose menu offers the rest. TQnCommandBar
 * turns each added QAction into a widget: a tool button, a separator line, or the caller's own
 * widget. It records the action on that widget and inserts it into a TQnFlowLayout in action
 * order. The layout's arrange wraps items into rows, or hands over to arrangeOneRow once
 * KeepCommandBarToOneRow has set the bar's "commandBarOneRow" property; arrangeOneRow collapses
 * overflow items and marks them "commandBarLeftOut". The extension menu is rebuilt from those
 * marks each time it opens, and the bar claims its measured height as its minimum height.
 */
#include "foundation/ui/command_bar.h"
#include "foundation/ui/command_bar_one_row.h"

#include <QAction>
#include <QActionEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// A line between groups of buttons; it can be laid out with no size at all.
class TSeparatorLine : public QFrame
{
public:
    using QFrame::QFrame;
    // A line counts 6 pixels of row width wherever it is placed.
    QSize sizeHint() const override { return {6, 20}; }
    // A zero minimum keeps lines from raising the layout's minimum size in row mode, where
    // minimumSize takes the largest item minimum.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The extension button of a bar kept to one row; nullptr for a bar of rows.
QToolButton* oneRowExtension(const QWidget* bar)
{
    // Only a bar marked by KeepCommandBarToOneRow has an extension; the button is looked up by
    // object name among the bar's direct children only.
    if (!bar || !bar->property("commandBarOneRow").toBool())
        return nullptr;
    return bar->findChild<QToolButton*>(QStringLiteral("commandBarExtension"), Qt::FindDirectChildrenOnly);
}

// With place false this only measures: the tallest visible item (or the extension, when anything
// shows) plus top and bottom margins. With place true it also sets every geometry and the left-out
// marks, and shows or hides the extension.
int arrangeOneRow(const QLayout& layout, QToolButton* extension, const QRect& rect, bool place)
{
    const QRect area = rect.marginsRemoved(layout.contentsMargins());
    const int spacing = layout.spacing();
    QList<QLayoutItem*> shown;
    int rowHeight = 0;
    int total = 0;
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        // Marks are cleared on every widget, hidden ones included, before any are set again, so a
        // button that fits now drops out of the menu.
        if (QWidget* w = item->widget(); w && place)
            w->setProperty("commandBarLeftOut", false);
        if (item->isEmpty())
            continue;
        shown << item;
        // Width of everything in one row, with spacing between items only. Example: three items 60
        // wide with spacing 2 give 60 + 62 + 62 = 184.
        total += item->sizeHint().width() + (total > 0 ? spacing : 0);
        rowHeight = qMax(rowHeight, item->sizeHint().height());
    }
    const QSize extensionHint = extension->sizeHint();
    // An empty row takes no height from the extension, so a bar with nothing visible measures only
    // its margins.
    rowHeight = qMax(rowHeight, shown.isEmpty() ? 0 : extensionHint.height());
    const QMargins m = layout.contentsMargins();
    if (!place)
        return rowHeight + m.top() + m.bottom();
    // All of them, or as many as leave room for the extension button.
    const bool all = total <= area.width();
    // Exclusive right edge for placed items. Example: area from x 0, 200 wide, extension 24 wide,
    // spacing 2: 200 when all fit, otherwise 200 - 24 - 2 = 174.
    const int right = all ? area.right() + 1 : area.right() + 1 - extensionHint.width() - spacing;
    int x = area.x();
    QLayoutItem* lineLast = nullptr;
    bool full = false;
    for (QLayoutItem* item : shown) {
        const QSize hint = item->sizeHint();
        const bool line = item->widget() && item->widget()->property("commandBarSeparator").toBool();
        // Once one item overflows, every later item is left out too, even a narrower one, so the
        // menu continues the row's order.
        if (!full && x + hint.width() > right)
            full = true;
        // A line at the row's start is collapsed without a left-out mark; only lines after the
        // overflow reach the menu, where they become separators.
        if (full || (line && x == area.x())) {
            // Out of the row: no room taken, the menu holds it.
            item->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
            if (full && item->widget())
                item->widget()->setProperty("commandBarLeftOut", true);
            continue;
        }
        item->setGeometry(QRect(QPoint(x, area.y()), hint));
        // Any placed item other than a line clears this, so it names a line only when it is the
        // last thing placed.
        lineLast = line ? item : nullptr;
        x += hint.width() + spacing;
    }
    // A line between groups means nothing at the row's end.
    if (lineLast && full)
        lineLast->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
    // The extension button shows only while the row leaves a command out.
    if (extension->isHidden() != all || !extension->testAttribute(Qt::WA_WState_ExplicitShowHide))
        extension->setVisible(!all);
    if (!all)
        extension->setGeometry(QRect(QPoint(area.right() + 1 - extensionHint.width(), area.y()),
                                     QSize(extensionHint.width(), rowHeight)));
    return rowHeight + m.top() + m.bottom();
}

} // namespace

// Zero margins by default; setToolBarLook replaces them with the style's.
TQnFlowLayout::TQnFlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// Only the QLayoutItem wrappers are deleted here; the widgets are children of the bar.
TQnFlowLayout::~TQnFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TQnFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

void TQnFlowLayout::insertItem(int index, QLayoutItem* item)
{
    // The index is clamped: a negative one inserts at the front, one past the size appends.
    // insertItem invalidates the layout; addItem only appends.
    m_items.insert(qBound(0, index, int(m_items.size())), item);
    invalidate();
}

// addChildWidget reparents the widget to the layout's widget; it does not add an item, so
// insertItem must follow.
void TQnFlowLayout::adopt(QWidget* widget) { addChildWidget(widget); }

int TQnFlowLayout::count() const { return int(m_items.size()); }

QLayoutItem* TQnFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* TQnFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// No expanding directions: the bar takes no spare space, only what its rows need.
Qt::Orientations TQnFlowLayout::expandingDirections() const { return {}; }

bool TQnFlowLayout::hasHeightForWidth() const { return true; }

// Measures on an empty rect of the given width without moving anything.
int TQnFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// In row mode the widest item minimum decides, because the rest wraps. In one-row mode the width
// is the extension's and the height is the tallest visible item's hint, because the rest goes to
// the menu.
QSize TQnFlowLayout::minimumSize() const
{
    // As narrow as its widest item: the rest wraps (or, on one row, goes to
    // the extension menu).
    QSize size;
    const QToolButton* extension = oneRowExtension(parentWidget());
    if (extension)
        size = extension->sizeHint();
    for (const QLayoutItem* item : m_items)
        if (!extension)
            size = size.expandedTo(item->minimumSize());
        else if (!item->isEmpty())
            size.setHeight(qMax(size.height(), item->sizeHint().height()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Width of every item side by side with spacing, height of the tallest.
QSize TQnFlowLayout::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        width += hint.width() + (width > 0 ? spacing() : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TQnFlowLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rect before the items are placed in it.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Walks the items left to right. A new row starts when the next item would cross the right edge;
// lines at either end of a row collapse to zero size. Returns the height used, counted from rect's
// top.
int TQnFlowLayout::arrange(const QRect& rect, bool place) const
{
    if (QToolButton* extension = oneRowExtension(parentWidget()))
        return arrangeOneRow(*this, extension, rect, place);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // The line placed last on the row, while nothing has followed it.
    QLayoutItem* lineLast = nullptr;
    for (QLayoutItem* item : m_items) {
        // Hidden widgets take neither room nor spacing.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const bool line = item->widget() && item->widget()->property("commandBarSeparator").toBool();
        // The x > area.x() test keeps an item wider than the area alone on its own row instead of
        // wrapping forever.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            // A line between groups means nothing at the end of a row either.
            if (lineLast && place)
                lineLast->setGeometry(QRect(lineLast->geometry().topLeft(), QSize(0, 0)));
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        // Whatever follows a line means the line is no longer last on its row.
        lineLast = nullptr;
        // Nor at the start of a row, where no group stands before it.
        if (x == area.x() && line) {
            // A collapsed line adds nothing to x or to the row height.
            if (place)
                item->setGeometry(QRect(x, y, 0, 0));
            continue;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        if (line)
            lineLast = item;
        x += hint.width() + spacing();
        rowHeight = qMax(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // area.y() already includes the top margin, so only the bottom one is added. Example: rect y
    // 0, margins 2, spacing 2, two rows of 22: the second row starts at 2 + 22 + 2 = 26, giving 26
    // + 22 + 2 = 50.
    return y + rowHeight - rect.y() + m.bottom();
}

TQnCommandBar::TQnCommandBar(QWidget* parent) : QWidget(parent), m_flow(new TQnFlowLayout(this))
{
    // Fixed vertical policy with height-for-width: the height comes from the rows at the given
    // width, never from spare space.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TQnCommandBar::addSeparator()
{
    // The separator action is owned by the bar; actionEvent turns it into a TSeparatorLine.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
}

QAction* TQnCommandBar::insertSeparator(QAction* before)
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    insertAction(before, separator);
    return separator;
}

QAction* TQnCommandBar::insertWidget(QAction* before, QWidget* widget)
{
    // Handing the widget over hides it: remember whether it is to show.
    widget->setProperty("commandBarShown",
                        !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)));
    // actionEvent reads "commandBarShown" from the default widget when this action arrives.
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    insertAction(before, action);
    return action;
}

QWidget* TQnCommandBar::widgetForAction(QAction* action) const
{
    // Linear search by the "commandBarAction" property that actionEvent sets on each widget.
    for (int i = 0; i < m_flow->count(); ++i) {
        QWidget* item = m_flow->itemAt(i)->widget();
        if (item && item->property("commandBarAction").value<QObject*>() == action)
            return item;
    }
    return nullptr;
}

void TQnCommandBar::setButtonStyle(Qt::ToolButtonStyle style, const QSize& iconSize)
{
    // Stored for buttons added later, and applied now to those already there; styleButton skips
    // lines and caller widgets.
    m_style = style;
    m_iconSize = iconSize;
    for (int i = 0; i < m_flow->count(); ++i)
        styleButton(m_flow->itemAt(i)->widget());
}

void TQnCommandBar::setToolBarLook()
{
    m_toolBarLook = true;
    // Outer margin of the style's tool bars: item margin plus frame width on each side.
    const int margin = style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this)
                       + style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    m_flow->setContentsMargins(margin, margin, margin, margin);
    m_flow->setSpacing(style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this));
    // The margins change the measured height, so the minimum height is claimed again.
    fitRows(width());
    update();
}

void TQnCommandBar::styleButton(QWidget* item) const
{
    auto* button = qobject_cast<QToolButton*>(item);
    if (!button || button->property("commandBarOwnWidget").toBool())
        return;
    button->setToolButtonStyle(m_style);
    // An invalid size leaves each button's icon size as it was.
    if (m_iconSize.isValid())
        button->setIconSize(m_iconSize);
}

bool TQnCommandBar::event(QEvent* event)
{
    // The base class runs first so the layout has done its work before the rows are measured.
    const bool done = QWidget::event(event);
    // A button shown or hidden changes the rows.
    if (event->type() == QEvent::LayoutRequest)
        fitRows(width());
    return done;
}

void TQnCommandBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Without the tool-bar look the bar paints nothing of its own.
    if (!m_toolBarLook)
        return;
    QPainter painter(this);
    QStyleOptionToolBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.lineWidth = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    // NoToolBarArea with a horizontal state asks the style for a free-standing horizontal tool-bar
    // panel.
    option.toolBarArea = Qt::NoToolBarArea;
    style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
}

// Keeps one layout item per action, in the order of actions(). ActionChanged syncs visibility only
// for widgets the bar made, and ActionRemoved deletes or gives back the widget.
void TQnCommandBar::actionEvent(QActionEvent* event)
{
    QAction* action = event->action();
    auto* widgetAction = qobject_cast<QWidgetAction*>(action);
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget* item = nullptr;
        // A plain action's button shows while the action is visible.
        bool shown = action->isVisible();
        if (widgetAction && widgetAction->defaultWidget()) {
            // The caller's widget keeps its own showing and hiding.
            shown = widgetAction->defaultWidget()->property("commandBarShown").toBool();
            // When the action yields no widget, nothing is added for it.
            item = widgetAction->requestWidget(this);
            if (!item)
                break;
            // Marked so styleButton and ActionChanged leave it alone and removal gives it back
            // instead of deleting it.
            item->setProperty("commandBarOwnWidget", true);
        } else if (action->isSeparator()) {
            auto* line = new TSeparatorLine(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setProperty("commandBarSeparator", true);
            item = line;
        } else {
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setDefaultAction(action);
            styleButton(button);
            item = button;
        }
        item->setProperty("commandBarAction", QVariant::fromValue(static_cast<QObject*>(action)));
        // Buttons stand in the order of the actions.
        m_flow->adopt(item);
        // actions() already holds the new action, so its index is its place. Example: actions a, b
        // with c inserted before b become a, c, b, and c's item goes to index 1.
        m_flow->insertItem(int(actions().indexOf(action)), new QWidgetItem(item));
        // Set after adopting, as the reparenting has just changed the widget's visibility.
        item->setVisible(shown);
        break;
    }
    case QEvent::ActionChanged:
        // Only a real change in visibility re-measures the rows.
        for (int i = 0; i < m_flow->count(); ++i) {
            QWidget* item = m_flow->itemAt(i)->widget();
            if (item && item->property("commandBarAction").value<QObject*>() == action &&
                !item->property("commandBarOwnWidget").toBool() && item->isVisibleTo(this) != action->isVisible()) {
                item->setVisible(action->isVisible());
                m_flow->invalidate();
                fitRows(width());
            }
        }
        break;
    case QEvent::ActionRemoved:
        for (int i = 0; i < m_flow->count(); ++i) {
            QWidget* item = m_flow->itemAt(i)->widget();
            if (item && item->property("commandBarAction").value<QObject*>() == action) {
                // Deletes the layout's wrapper; the widget is dealt with below.
                delete m_flow->takeAt(i);
                if (!item->property("commandBarOwnWidget").toBool())
                    item->deleteLater();
                else if (widgetAction)
                    widgetAction->releaseWidget(item);
                else
                    item->hide();
                m_flow->invalidate();
                break;
            }
        }
        break;
    default:
        break;
    }
    // The base class is told last, after the layout is up to date.
    QWidget::actionEvent(event);
}

void TQnCommandBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new width may need more or fewer rows.
    fitRows(event->size().width());
}

void TQnCommandBar::fitRows(int width)
{
    // Not every layout asks a child's height for its width: claim the rows as the minimum.
    const int rows = heightForWidth(width);
    // Zero is ignored, and the minimum is only set when it changes, so repeated calls at one width
    // do nothing.
    if (rows > 0 && rows != minimumHeight())
        setMinimumHeight(rows);
}

QList<QWidget*> CommandBarLeftOut(const TQnCommandBar* bar)
{
    QList<QWidget*> out;
    // Empty for a bar of rows or a bar without a layout.
    if (!oneRowExtension(bar) || !bar->layout())
        return out;
    for (int i = 0; i < bar->layout()->count(); ++i)
        if (QWidget* w = bar->layout()->itemAt(i)->widget(); w && !w->isHidden() && w->property("commandBarLeftOut").toBool())
            out << w;
    return out;
}

QToolButton* CommandBarExtension(const TQnCommandBar* bar)
{
    return oneRowExtension(bar);
}

namespace {

// The extension menu made anew from the buttons left out of the row.
void fillExtensionMenu(TQnCommandBar* bar, QMenu* menu)
{
    // Rebuilt each time it opens, so it matches the present fit and the buttons' present states.
    menu->clear();
    for (QWidget* item : CommandBarLeftOut(bar)) {
        if (item->property("commandBarSeparator").toBool()) {
            // No separator at the top or twice in a row.
            if (!menu->isEmpty() && !menu->actions().constLast()->isSeparator())
                menu->addSeparator();
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(item);
        if (!button)
            continue;
        QAction* own = button->defaultAction();
        // The caption comes from the button's action, else the button's text, else its tool tip.
        QString text = own ? own->text() : button->text();
        if (text.isEmpty())
            text = button->toolTip();
        QAction* entry = menu->addAction(button->icon(), text);
        entry->setEnabled(button->isEnabled());
        entry->setCheckable(button->isCheckable());
        entry->setChecked(button->isChecked());
        // The button's own menu is shared as the entry's submenu, not copied.
        if (button->menu()) {
            // A command with choices shows them as a submenu.
            entry->setMenu(button->menu());
            continue;
        }
        // The button's own click: it runs the command as the button does.
        const QPointer<QToolButton> target(button);
        QObject::connect(entry, &QAction::triggered, menu, [target] {
            if (target)
                target->click();
        });
    }
    // A separator left at the end is removed.
    if (!menu->isEmpty() && menu->actions().constLast()->isSeparator())
        menu->removeAction(menu->actions().constLast());
}

} // namespace

QToolButton* KeepCommandBarToOneRow(TQnCommandBar* bar)
{
    // Calling it again returns the extension already there.
    if (QToolButton* extension = oneRowExtension(bar))
        return extension;
    auto* extension = new QToolButton(bar);
    extension->setObjectName(QStringLiteral("commandBarExtension"));
    extension->setAutoRaise(true);
    extension->setIcon(extension->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    extension->setText(QStringLiteral("»"));
    extension->setToolButtonStyle(Qt::ToolButtonIconOnly);
    extension->setToolTip(QStringLiteral("Другие команды"));
    extension->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(extension);
    extension->setMenu(menu);
    // The menu is filled on aboutToShow; the connection's context is the extension, a child of the
    // bar, so it ends with the bar.
    QObject::connect(menu, &QMenu::aboutToShow, extension, [bar, menu] { fillExtensionMenu(bar, menu); });
    // This property switches the layout's arrange to one-row mode; invalidating makes it
    // re-measure at once.
    bar->setProperty("commandBarOneRow", true);
    if (bar->layout())
        bar->layout()->invalidate();
    bar->updateGeometry();
    // The bar is as high as its one row from now on.
    bar->setMinimumHeight(bar->heightForWidth(bar->width()));
    return extension;
}
