/*
 * Draws one row of tabs with the style's tab-bar look, without a QTabBar behind it. Each tab holds
 * its text, its visibility, a cached width and an optional mnemonic shortcut. measure() turns
 * these into cumulative left edges in m_left, and changed() marks them stale. When the row is
 * wider than the widget, two arrow buttons appear at its right end and m_offset scrolls the row.
 * Clicks, mnemonics, arrow keys and the wheel only emit tabChosen; the current tab changes only
 * when the owner calls setCurrentIndex.
 */
#include "viewer/page_tab_strip.h"
#include "viewer/page_tab_strip_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

TQnPageTabStrip::TQnPageTabStrip(QWidget* parent) : QWidget(parent)
{
    // Takes focus by Tab only, not by click, and keeps the height its size hint gives.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Each arrow stays hidden until the row overflows and repeats while held. A click moves one
    // tab through scrollBy, and NoFocus keeps the keyboard on the strip.
    const auto makeButton = [this](Qt::ArrowType arrow, int step) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, step] { scrollBy(step); });
        return button;
    };
    m_scrollLeft = makeButton(Qt::LeftArrow, -1);
    m_scrollRight = makeButton(Qt::RightArrow, 1);
    // The arrows are named as a tab bar's are, in the program's language.
    m_scrollLeft->setAccessibleName(QCoreApplication::translate("QTabBar", "Scroll Left"));
    m_scrollRight->setAccessibleName(QCoreApplication::translate("QTabBar", "Scroll Right"));
    TQnPageTabStripAccessible::install();
}

// Any change to the tab set drops the measured edges. While hidden nothing more happens, and
// showEvent does the rest of the layout when the strip appears.
void TQnPageTabStrip::changed()
{
    m_measured = false;
    if (!isVisible())
        return;
    updateGeometry();
    ensureCurrentInSight();
    placeButtons();
    update();
}

// The old shortcut is released first, so regrabbing after a text change leaves no stale one
// behind; a shortcut of 0 means none.
void TQnPageTabStrip::grabMnemonic(Tab& tab)
{
    if (tab.shortcut != 0)
        releaseShortcut(tab.shortcut);
    tab.shortcut = 0;
    // Only captions with a marked letter cost the window a shortcut.
    if (!tab.text.contains(QLatin1Char('&')))
        return;
    const QKeySequence key = QKeySequence::mnemonic(tab.text);
    if (key.isEmpty())
        return;
    tab.shortcut = grabShortcut(key);
    // A hidden tab keeps its mnemonic registered but disabled, so setTabVisible can switch it back
    // on.
    setShortcutEnabled(tab.shortcut, tab.visible);
}

// Out-of-range indexes are clamped, so -1 inserts at the start and a large value at the end. A
// current tab at or after the insertion point shifts with it: with current 2, inserting at 1 makes
// current 3, while a current of -1 stays -1.
void TQnPageTabStrip::insertTab(int index, const QString& text)
{
    index = std::clamp(index, 0, count());
    m_tabs.insert(m_tabs.begin() + index, Tab{text});
    grabMnemonic(m_tabs[size_t(index)]);
    if (m_current >= index)
        ++m_current;
    changed();
}

// Removing the current tab leaves no current tab (-1) rather than picking a neighbour; tabs after
// it move down by one index.
void TQnPageTabStrip::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    if (m_tabs[size_t(index)].shortcut != 0)
        releaseShortcut(m_tabs[size_t(index)].shortcut);
    m_tabs.erase(m_tabs.begin() + index);
    if (m_current > index)
        --m_current;
    else if (m_current == index)
        m_current = -1;
    changed();
}

// Rotates the range so the tab lands at to, and the tabs in between shift one step toward from.
// Example: moving 1 to 3 on A B C D E gives A C D B E. A current of 2 (C) becomes 1, and a current
// of 1 (B) becomes 3.
void TQnPageTabStrip::moveTab(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    if (from < to)
        std::rotate(m_tabs.begin() + from, m_tabs.begin() + from + 1, m_tabs.begin() + to + 1);
    else
        std::rotate(m_tabs.begin() + to, m_tabs.begin() + from, m_tabs.begin() + from + 1);
    if (m_current == from)
        m_current = to;
    else if (from < to && m_current > from && m_current <= to)
        --m_current;
    else if (to < from && m_current >= to && m_current < from)
        ++m_current;
    changed();
}

// Releases every grabbed shortcut, frees the storage, and resets the current tab and the scroll
// offset.
void TQnPageTabStrip::clear()
{
    for (const Tab& tab : m_tabs)
        if (tab.shortcut != 0)
            releaseShortcut(tab.shortcut);
    m_tabs.clear();
    m_tabs.shrink_to_fit();
    m_current = -1;
    m_offset = 0;
    changed();
}

QString TQnPageTabStrip::tabText(int index) const
{
    return index >= 0 && index < count() ? m_tabs[size_t(index)].text : QString();
}

void TQnPageTabStrip::setTabText(int index, const QString& text)
{
    if (index < 0 || index >= count() || m_tabs[size_t(index)].text == text)
        return;
    m_tabs[size_t(index)].text = text;
    // A width of -1 marks the cached width stale, so measure() asks the style again for the new
    // caption.
    m_tabs[size_t(index)].width = -1;
    grabMnemonic(m_tabs[size_t(index)]);
    changed();
}

bool TQnPageTabStrip::isTabVisible(int index) const
{
    return index >= 0 && index < count() && m_tabs[size_t(index)].visible;
}

void TQnPageTabStrip::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count() || m_tabs[size_t(index)].visible == visible)
        return;
    m_tabs[size_t(index)].visible = visible;
    if (m_tabs[size_t(index)].shortcut != 0)
        setShortcutEnabled(m_tabs[size_t(index)].shortcut, visible);
    changed();
}

// -1 is accepted and clears the current tab. No tabChosen is emitted here; the only notice is for
// accessibility.
void TQnPageTabStrip::setCurrentIndex(int index)
{
    if (index < -1 || index >= count() || index == m_current)
        return;
    m_current = index;
    // A focus event goes out only while the strip has the keyboard, and a selection event goes out
    // in any case; both name the tab index as the child.
    if (index >= 0 && QAccessible::isActive()) {
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        }
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(index);
        QAccessible::updateAccessibility(&selection);
    }
    // While hidden the scroll position is left alone; showEvent corrects it when the strip
    // appears.
    if (!isVisible())
        return;
    ensureCurrentInSight();
    placeButtons();
    update();
}

// Emits only for an in-range, visible tab, since isTabVisible checks both.
void TQnPageTabStrip::chooseTab(int index)
{
    if (isTabVisible(index))
        emit tabChosen(index);
}

// Walks cyclically from index in steps of step and returns the first visible tab, or -1 when none
// is visible or the row is empty. The double modulo keeps negative positions in range: index -1,
// step 1 on 4 tabs checks 0, 1, 2, 3, and the last pass comes back to index itself.
int TQnPageTabStrip::nextShownTab(int index, int step) const
{
    const int n = count();
    for (int pass = 1; pass <= n; ++pass) {
        const int i = ((index + step * pass) % n + n) % n;
        if (m_tabs[size_t(i)].visible)
            return i;
    }
    return -1;
}

// ---- measuring ----

void TQnPageTabStrip::initTabOption(QStyleOptionTab& option, int index) const
{
    // Focus and hover flags copied from the widget are removed, and paintEvent adds focus back
    // only on the selected tab. Every tab is described as a framed top tab in a single row.
    option.initFrom(this);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.shape = QTabBar::RoundedNorth;
    option.text = m_tabs[size_t(index)].text;
    option.row = 0;
    option.tabIndex = index;
    option.documentMode = false;
    option.features = QStyleOptionTab::HasFrame;
}

int TQnPageTabStrip::tabHeight() const
{
    // Cached in m_height, where -1 means stale. The height is the style's size for one line of
    // text plus the tab spacing, the same for every caption.
    if (m_height < 0) {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        m_height = style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                             QSize(hspace, fontMetrics().height() + vspace), this)
                       .height();
    }
    return m_height;
}

// Fills m_left with each tab's left edge and, as one extra last entry, the total width. A hidden
// tab gets the same edge as the tab after it and adds no width. Example: widths 50, hidden, 40
// give m_left 0, 50, 50, 90.
void TQnPageTabStrip::measure() const
{
    if (m_measured)
        return;
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this);
    const QFontMetrics fm = fontMetrics();
    m_left.resize(m_tabs.size() + 1);
    int x = 0;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        m_left[i] = x;
        const Tab& tab = m_tabs[i];
        if (!tab.visible)
            continue;
        // Only widths marked -1 are measured again, so one caption change costs one style call.
        if (tab.width < 0) {
            QStyleOptionTab option;
            initTabOption(option, int(i));
            // The text is measured with its mnemonic marker treated as an underline rather than
            // counted, plus the style's padding; the style then grows that into a tab size.
            const QSize text(fm.size(Qt::TextShowMnemonic, tab.text).width() + hspace, fm.height() + vspace);
            tab.width = style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, this).width();
        }
        x += tab.width;
    }
    m_left[m_tabs.size()] = x;
    m_measured = true;
}

int TQnPageTabStrip::tabsWidth() const
{
    measure();
    return m_left.back();
}

int TQnPageTabStrip::scrollButtonWidth() const
{
    return style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
}

// The row scrolls only when it is wider than the whole widget; then the two buttons take their
// width off the view.
bool TQnPageTabStrip::scrolling() const
{
    return tabsWidth() > width();
}

int TQnPageTabStrip::viewWidth() const
{
    return scrolling() ? std::max(0, width() - 2 * scrollButtonWidth()) : width();
}

// A hidden or out-of-range tab gets an empty rect. The offset applies only while scrolling, so a
// leftover m_offset after widening has no effect.
QRect TQnPageTabStrip::tabRect(int index) const
{
    if (index < 0 || index >= count() || !m_tabs[size_t(index)].visible)
        return QRect();
    measure();
    const int offset = scrolling() ? m_offset : 0;
    return QRect(m_left[size_t(index)] - offset, 0, m_tabs[size_t(index)].width, tabHeight());
}

int TQnPageTabStrip::tabAt(const QPoint& pos) const
{
    // The x limit works out to the view's width in both cases: while scrolling the arrows lie
    // beyond it, and otherwise all the tabs fit in the widget.
    if (count() == 0 || pos.y() < 0 || pos.y() >= std::max(height(), tabHeight()) || pos.x() < 0
        || pos.x() >= std::max(viewWidth(), scrolling() ? 0 : tabsWidth()))
        return -1;
    measure();
    const int offset = scrolling() ? m_offset : 0;
    const int x = pos.x() + offset;
    // The last tab whose left edge is at or before x; hidden tabs share the
    // edge of the tab after them, so the last of equal edges is the shown one.
    const auto after = std::upper_bound(m_left.begin(), m_left.end() - 1, x);
    if (after == m_left.begin())
        return -1;
    const int index = int(after - m_left.begin()) - 1;
    // A point past the row's right end, or a tab that is not visible, hits nothing. Example: with
    // m_left 0, 50, 50, 90 and x 60, upper_bound stops at the entry after the last tab, so the
    // index is 2 and 60 lies in 50..90.
    if (index >= count() || !m_tabs[size_t(index)].visible || x >= m_left[size_t(index)] + m_tabs[size_t(index)].width)
        return -1;
    return index;
}

// ---- scrolling ----

int TQnPageTabStrip::clampedOffset(int offset) const
{
    return std::clamp(offset, 0, std::max(0, tabsWidth() - viewWidth()));
}

// The first tab whose right edge is past the left end of the view.
int TQnPageTabStrip::firstTabInSight() const
{
    measure();
    const int x = scrolling() ? m_offset : 0;
    // Like tabAt, this takes the last of equal edges; an empty row yields 0.
    const int index = int(std::upper_bound(m_left.begin(), m_left.end() - 1, x) - m_left.begin()) - 1;
    return std::max(index, 0);
}

// Example with tabs 100 wide and a view of 250 at offset 0: scrolling right finds tab 2 ending at
// 300 and sets offset 50; scrolling left from there finds tab 0 starting before 50 and returns to
// 0.
void TQnPageTabStrip::scrollBy(int step)
{
    measure();
    const int view = viewWidth();
    int offset = m_offset;
    if (step < 0) {
        // The last tab that begins before the left end comes in whole.
        const int index = int(std::lower_bound(m_left.begin(), m_left.end() - 1, m_offset) - m_left.begin()) - 1;
        for (int i = index; i >= 0; --i)
            if (m_tabs[size_t(i)].visible) {
                offset = m_left[size_t(i)];
                break;
            }
    } else {
        // The first tab that ends past the right end comes in whole.
        for (int i = firstTabInSight(); i < count(); ++i) {
            const int right = m_left[size_t(i)] + (m_tabs[size_t(i)].visible ? m_tabs[size_t(i)].width : 0);
            if (m_tabs[size_t(i)].visible && right > m_offset + view) {
                offset = right - view;
                break;
            }
        }
    }
    // The clamp stops the row's right end from moving past the view's right end.
    offset = clampedOffset(offset);
    // When the offset does not change, for example a click at an end already reached, there is
    // nothing to repaint.
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeButtons();
    update();
}

// Moves the view by the least amount that shows the current tab whole. Example: with a view of 250
// at offset 0 and the current tab at 300..400, the offset becomes 150. Without scrolling the
// offset resets to 0.
void TQnPageTabStrip::ensureCurrentInSight()
{
    if (!scrolling()) {
        m_offset = 0;
        return;
    }
    measure();
    int offset = m_offset;
    if (m_current >= 0 && m_tabs[size_t(m_current)].visible) {
        const int left = m_left[size_t(m_current)];
        const int right = left + m_tabs[size_t(m_current)].width;
        if (left < offset)
            offset = left;
        else if (right > offset + viewWidth())
            offset = right - viewWidth();
    }
    m_offset = clampedOffset(offset);
}

// Both arrows sit side by side at the right end, outside the view. Each is enabled only while
// there is more row to reveal in its direction, and both are hidden when everything fits.
void TQnPageTabStrip::placeButtons()
{
    const bool on = scrolling();
    if (on) {
        const int w = scrollButtonWidth();
        m_scrollLeft->setGeometry(width() - 2 * w, 0, w, height());
        m_scrollRight->setGeometry(width() - w, 0, w, height());
        m_scrollLeft->setEnabled(m_offset > 0);
        m_scrollRight->setEnabled(m_offset < tabsWidth() - viewWidth());
    }
    m_scrollLeft->setVisible(on);
    m_scrollRight->setVisible(on);
}

// ---- events ----

QSize TQnPageTabStrip::sizeHint() const
{
    return QSize(tabsWidth(), tabHeight());
}

QSize TQnPageTabStrip::minimumSizeHint() const
{
    // The minimum is two arrow buttons wide, or less when the tabs need less, so a layout may
    // squeeze the strip and turn scrolling on.
    return QSize(std::min(tabsWidth(), 2 * scrollButtonWidth()), tabHeight());
}

void TQnPageTabStrip::paintEvent(QPaintEvent*)
{
    if (count() == 0)
        return;
    measure();
    QPainter painter(this);
    const int view = viewWidth();
    // The clip keeps tabs from painting under the arrow buttons.
    painter.setClipRect(0, 0, view, height());
    int selected = -1;
    const int first = firstTabInSight();
    const int offset = scrolling() ? m_offset : 0;
    int lastShown = -1;
    // The first and last visible tabs decide each tab's position (Beginning, Middle, End or
    // OnlyOneTab), which the style uses for its end caps.
    for (int i = count() - 1; i >= 0 && lastShown < 0; --i)
        if (m_tabs[size_t(i)].visible)
            lastShown = i;
    int firstShown = -1;
    for (int i = 0; i < count() && firstShown < 0; ++i)
        if (m_tabs[size_t(i)].visible)
            firstShown = i;
    const auto optionOf = [&](int i, int previous, int next) {
        QStyleOptionTab option;
        initTabOption(option, i);
        option.rect = tabRect(i);
        if (i == firstShown && i == lastShown)
            option.position = QStyleOptionTab::OnlyOneTab;
        else if (i == firstShown)
            option.position = QStyleOptionTab::Beginning;
        else if (i == lastShown)
            option.position = QStyleOptionTab::End;
        else
            option.position = QStyleOptionTab::Middle;
        // Neighbours are the nearest visible tabs, or -1 for none. The style is told when one of
        // them is selected so it can draw the shared edge.
        option.selectedPosition = previous >= 0 && previous == m_current ? QStyleOptionTab::PreviousIsSelected
                                  : next >= 0 && next == m_current      ? QStyleOptionTab::NextIsSelected
                                                                        : QStyleOptionTab::NotAdjacent;
        if (i == m_current) {
            option.state |= QStyle::State_Selected;
            if (hasFocus())
                option.state |= QStyle::State_HasFocus;
        }
        return option;
    };
    int previous = -1;
    for (int i = first; i < count(); ++i) {
        if (!m_tabs[size_t(i)].visible)
            continue;
        // Edges only grow, so the first tab starting at or past the view's right end ends the
        // loop.
        if (m_left[size_t(i)] - offset >= view)
            break;
        int next = i + 1;
        while (next < count() && !m_tabs[size_t(next)].visible)
            ++next;
        // The current tab is skipped here and drawn afterwards, even when it is out of sight; the
        // clip then hides it.
        if (i == m_current) {
            selected = i;
        } else {
            const QStyleOptionTab option = optionOf(i, previous, next < count() ? next : -1);
            style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
        }
        previous = i;
    }
    // The selected tab is drawn last, over its neighbours' edges.
    if (selected >= 0) {
        int prev = selected - 1;
        while (prev >= 0 && !m_tabs[size_t(prev)].visible)
            --prev;
        int next = selected + 1;
        while (next < count() && !m_tabs[size_t(next)].visible)
            ++next;
        const QStyleOptionTab option = optionOf(selected, prev, next < count() ? next : -1);
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }
    // Torn edges where the row runs on out of sight.
    if (scrolling()) {
        QStyleOptionTab edge;
        edge.initFrom(this);
        edge.shape = QTabBar::RoundedNorth;
        edge.rect = QRect(0, 0, view, tabHeight());
        // Each tear mark appears only on a side where part of the row lies outside the view.
        if (m_offset > 0) {
            edge.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &edge, this);
            style()->drawPrimitive(QStyle::PE_IndicatorTabTearLeft, &edge, &painter, this);
        }
        edge.rect = QRect(0, 0, view, tabHeight());
        if (m_offset + view < tabsWidth()) {
            edge.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &edge, this);
            style()->drawPrimitive(QStyle::PE_IndicatorTabTearRight, &edge, &painter, this);
        }
    }
}

void TQnPageTabStrip::showEvent(QShowEvent* event)
{
    // Catches up on the layout that changed() and setCurrentIndex skip while hidden.
    QWidget::showEvent(event);
    updateGeometry();
    ensureCurrentInSight();
    placeButtons();
}

void TQnPageTabStrip::resizeEvent(QResizeEvent* event)
{
    // A resize may start or stop scrolling, so the offset and the buttons are recomputed.
    QWidget::resizeEvent(event);
    ensureCurrentInSight();
    placeButtons();
}

void TQnPageTabStrip::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are left for the parent. A left press on a visible tab only emits tabChosen;
    // the current tab is not set here.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    if (index >= 0)
        emit tabChosen(index);
}

bool TQnPageTabStrip::event(QEvent* event)
{
    // Mnemonics arrive as Shortcut events carrying the id that grabShortcut returned; an unknown
    // id falls through to QWidget.
    if (event->type() == QEvent::Shortcut) {
        const int id = static_cast<QShortcutEvent*>(event)->shortcutId();
        for (int i = 0; i < count(); ++i)
            if (m_tabs[size_t(i)].shortcut == id) {
                emit tabChosen(i);
                return true;
            }
    }
    return QWidget::event(event);
}

void TQnPageTabStrip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        event->ignore();
        return;
    }
    // Left and Right follow the layout direction, so in a right-to-left layout Right moves to a
    // lower index. With no current tab, the first visible one is the start. Movement stops at the
    // row's ends and does not wrap; other keys go to the parent.
    const int step = (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
    const int index = m_current < 0 ? nextShownTab(-1, 1) : m_current + step;
    for (int i = index; i >= 0 && i < count(); i += step)
        if (m_tabs[size_t(i)].visible) {
            emit tabChosen(i);
            return;
        }
}

void TQnPageTabStrip::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().isNull() || count() == 0) {
        event->ignore();
        return;
    }
    // Turns add up in m_wheelTurn until one full wheel step along the stronger axis, so three
    // deltas of 40 make one step. A turn away from the user chooses the previous visible tab. With
    // no current tab, only a turn toward the user chooses one: the first visible tab.
    m_wheelTurn += event->angleDelta();
    const int turn = std::abs(m_wheelTurn.y()) >= std::abs(m_wheelTurn.x()) ? m_wheelTurn.y() : m_wheelTurn.x();
    if (std::abs(turn) < QWheelEvent::DefaultDeltasPerStep)
        return;
    m_wheelTurn = QPoint();
    const int step = turn > 0 ? -1 : 1;
    for (int i = m_current + step; i >= 0 && i < count(); i += step)
        if (m_tabs[size_t(i)].visible) {
            emit tabChosen(i);
            return;
        }
}

void TQnPageTabStrip::changeEvent(QEvent* event)
{
    // A font or style change makes every cached width and the height stale, so the next measure
    // asks the style again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        for (const Tab& tab : m_tabs)
            tab.width = -1;
        m_height = -1;
        changed();
    }
    QWidget::changeEvent(event);
}
