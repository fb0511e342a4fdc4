// The page control as a user works it: clicking a tab, Ctrl+Tab and the
// arrow keys show the chosen page and no other; hidden pages keep out of
// sight and out of reach; renaming, deleting and moving pages leave the page
// the user was on current; a long row of tabs scrolls to the current one; a
// screen reader reads and presses the tabs as a tab bar's.
#include "viewer/layout_page_control.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct ShownPages
{
    explicit ShownPages(int n, int width = 800)
    {
        pages.resize(width, 500);
        for (int i = 0; i < n; ++i)
            pages.AddPage(QStringLiteral("Закладка %1").arg(i));
        pages.show();
        QApplication::processEvents();
    }
    // The indexes of the pages a user can see.
    QList<int> seen() const
    {
        QList<int> out;
        for (int i = 0; i < pages.count(); ++i)
            if (pages.widget(i)->isVisible())
                out << i;
        return out;
    }
    // The tab under each point of the row, as a click would find it.
    QList<int> reachable() const
    {
        QList<int> out;
        for (int x = 0; x < pages.tabBar()->width(); ++x) {
            const int index = pages.tabBar()->tabAt(QPoint(x, pages.tabBar()->height() / 2));
            if (index >= 0 && !out.contains(index))
                out << index;
        }
        return out;
    }
    void click(int index)
    {
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(index).center());
    }
    TQnLayoutPageControl pages;
};

TEST(PageControl, AClickedTabShowsItsPageAloneFillingThePane)
{
    ShownPages p(3);
    EXPECT_EQ(p.pages.currentIndex(), 2);   // the page added last
    QSignalSpy changed(&p.pages, &TQnLayoutPageControl::currentChanged);
    p.click(1);
    EXPECT_EQ(p.pages.currentIndex(), 1);
    EXPECT_EQ(p.seen(), QList<int>{1});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    // The page takes the pane under the tabs, within the frame.
    const QRect page(p.pages.widget(1)->mapTo(&p.pages, QPoint(0, 0)), p.pages.widget(1)->size());
    EXPECT_GE(page.top(), p.pages.tabBar()->geometry().bottom());
    EXPECT_GT(page.width(), 780);
    EXPECT_GT(page.height(), 440);
    EXPECT_LE(page.bottom(), p.pages.height() - 1);

    // A right click chooses nothing: it is for the pop-up menu.
    QTest::mouseClick(p.pages.tabBar(), Qt::RightButton, {}, p.pages.tabBar()->tabRect(0).center());
    EXPECT_EQ(p.pages.currentIndex(), 1);
}

TEST(PageControl, KeysGoRoundTheShownPages)
{
    ShownPages p(4);
    p.pages.setTabVisible(2, false);
    p.pages.setCurrentIndex(1);
    QTest::keyClick(&p.pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(p.pages.currentIndex(), 3);   // past the hidden page
    QTest::keyClick(&p.pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(p.pages.currentIndex(), 0);   // round to the first
    QTest::keyClick(&p.pages, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.pages.currentIndex(), 3);
    EXPECT_EQ(p.seen(), QList<int>{3});

    // With the focus on the row, the arrows move along it and stop at its ends.
    QTest::keyClick(p.pages.tabBar(), Qt::Key_Left);
    EXPECT_EQ(p.pages.currentIndex(), 1);
    QTest::keyClick(p.pages.tabBar(), Qt::Key_Left);
    QTest::keyClick(p.pages.tabBar(), Qt::Key_Left);
    EXPECT_EQ(p.pages.currentIndex(), 0);
    QTest::keyClick(p.pages.tabBar(), Qt::Key_Right);
    EXPECT_EQ(p.pages.currentIndex(), 1);
    EXPECT_EQ(p.seen(), QList<int>{1});
}

TEST(PageControl, HiddenPagesAreNeitherSeenNorReachable)
{
    ShownPages p(4);
    p.pages.setCurrentIndex(1);
    p.pages.setTabVisible(2, false);
    EXPECT_EQ(p.reachable(), (QList<int>{0, 1, 3}));
    EXPECT_TRUE(p.pages.tabBar()->tabRect(2).isEmpty());
    // The tabs after a hidden one close up to the one before it.
    EXPECT_EQ(p.pages.tabBar()->tabRect(3).left(), p.pages.tabBar()->tabRect(1).right() + 1);

    // Hiding the current page's tab shows the next shown page, else the one before.
    p.pages.setTabVisible(1, false);
    EXPECT_EQ(p.pages.currentIndex(), 3);
    p.pages.setTabVisible(3, false);
    EXPECT_EQ(p.pages.currentIndex(), 0);
    EXPECT_EQ(p.seen(), QList<int>{0});
    EXPECT_EQ(p.reachable(), QList<int>{0});
    p.pages.setTabVisible(2, true);
    EXPECT_EQ(p.reachable(), (QList<int>{0, 2}));
}

TEST(PageControl, RenamingDeletingAndMovingKeepTheUsersPage)
{
    ShownPages p(5);
    QWidget* on = p.pages.widget(2);
    p.pages.setCurrentWidget(on);

    p.pages.setTabText(2, QStringLiteral("Новое имя, гораздо длиннее прежнего"));
    EXPECT_EQ(p.pages.currentWidget(), on);
    EXPECT_EQ(p.pages.tabText(2), QStringLiteral("Новое имя, гораздо длиннее прежнего"));
    EXPECT_EQ(p.pages.tabBar()->tabRect(3).left(), p.pages.tabBar()->tabRect(2).right() + 1);

    // A page taken out before the current one leaves the current page on view.
    QWidget* first = p.pages.widget(0);
    p.pages.removeTab(0);
    delete first;
    EXPECT_EQ(p.pages.currentWidget(), on);
    EXPECT_EQ(p.pages.indexOf(on), 1);
    EXPECT_EQ(p.pages.currentIndex(), 1);
    EXPECT_EQ(p.seen(), QList<int>{1});

    // Moving keeps the moved page current at its new place.
    p.pages.MovePageForward();
    EXPECT_EQ(p.pages.indexOf(on), 2);
    EXPECT_EQ(p.pages.currentWidget(), on);
    EXPECT_EQ(p.pages.tabText(2), QStringLiteral("Новое имя, гораздо длиннее прежнего"));
    p.pages.dropPageAt(p.pages.tabBar()->tabRect(0).center());
    EXPECT_EQ(p.pages.indexOf(on), 0);
    EXPECT_EQ(p.pages.currentIndex(), 0);
    EXPECT_EQ(p.seen(), QList<int>{0});

    // The current page taken out: the next page takes its place.
    QWidget* next = p.pages.widget(1);
    p.pages.removeTab(0);
    delete on;
    EXPECT_EQ(p.pages.currentWidget(), next);
    EXPECT_EQ(p.seen(), QList<int>{0});

    // A page freed without being taken out leaves the control too.
    delete p.pages.widget(1);
    EXPECT_EQ(p.pages.count(), 2);
    EXPECT_EQ(p.pages.currentWidget(), next);
}

// The tabs are as wide as a tab widget makes them for the same captions.
TEST(PageControl, TabsAreAsWideAsATabWidgetsTabs)
{
    const QStringList captions{QStringLiteral("Продажи"), QStringLiteral("Закладка_1"), QStringLiteral("Я"),
                               QStringLiteral("Справочники и очень длинные отчёты")};
    ShownPages p(0);
    QTabWidget reference;
    reference.resize(800, 500);
    for (const QString& caption : captions) {
        p.pages.AddPage(caption);
        reference.addTab(new QWidget, caption);
    }
    reference.show();
    QApplication::processEvents();
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(p.pages.tabBar()->tabRect(i).width(), reference.tabBar()->tabRect(i).width()) << i;
        EXPECT_EQ(p.pages.tabBar()->tabRect(i).height(), reference.tabBar()->tabRect(i).height()) << i;
    }
}

// Tabs beyond the width scroll: the arrows show, the current tab is always in
// sight, and the right arrow brings the next tabs in.
TEST(PageControl, ALongRowScrollsToTheCurrentTab)
{
    ShownPages p(200, 500);
    TQnPageTabStrip* row = p.pages.tabBar();
    const auto arrows = row->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    for (QToolButton* arrow : arrows)
        EXPECT_TRUE(arrow->isVisible());
    const auto inSight = [&](int index) {
        const QRect r = row->tabRect(index);
        return r.left() >= 0 && r.right() < row->width() - 2 * arrows[0]->width() + 1;
    };
    EXPECT_TRUE(inSight(199));   // the last page, added last, is current
    for (int index : {0, 120, 57}) {
        p.pages.setCurrentIndex(index);
        EXPECT_TRUE(inSight(index)) << index;
        EXPECT_EQ(p.reachable().contains(index), true) << index;
    }
    // The right arrow brings the tab cut at the right end in whole, the left
    // arrow the one cut at the left end.
    int cut = 57;
    while (inSight(cut))
        ++cut;
    QToolButton* right = arrows[0]->arrowType() == Qt::RightArrow ? arrows[0] : arrows[1];
    QToolButton* left = right == arrows[0] ? arrows[1] : arrows[0];
    right->click();
    EXPECT_TRUE(inSight(cut));
    EXPECT_FALSE(inSight(57));
    left->click();
    EXPECT_TRUE(inSight(57));
    p.click(p.reachable().last());
    EXPECT_EQ(p.seen(), QList<int>{p.pages.currentIndex()});
}

// What a screen reader learns of one part of a row as a tab bar tells it:
// its role, name, hot key, whether it has the focus, and a tab's actions.
std::string described(QAccessibleInterface* part)
{
    if (!part)
        return "none";
    QAccessibleActionInterface* actions = part->actionInterface();
    const bool tab = part->role() == QAccessible::PageTab;
    return QStringLiteral("role %1 \"%2\" [%3]%4 (%5)")
        .arg(int(part->role()))
        .arg(part->text(QAccessible::Name), part->text(QAccessible::Accelerator),
             tab && part->state().focused ? QStringLiteral(" focused") : QString(),
             tab && actions ? actions->actionNames().join(' ') : QString())
        .toStdString();
}

// A screen reader finds the row of tabs as it finds a tab bar: a page tab
// list named for the current page, then a page tab per page named for its
// caption (selected when current, invisible when hidden, off screen when
// scrolled away), then the two scroll arrows, named; pressing a tab shows
// its page, as a click does.
TEST(PageControl, AScreenReaderFindsTheTabsAsATabBarsTabs)
{
    QStringList captions{QStringLiteral("Продажи"), QStringLiteral("&Итоги"), QStringLiteral("Скрытая")};
    for (int i = 3; i < 40; ++i)
        captions << QStringLiteral("Закладка %1").arg(i);
    ShownPages p(0, 500);
    QTabBar reference;
    reference.setUsesScrollButtons(true);
    reference.setDrawBase(false);
    for (const QString& caption : captions) {
        p.pages.AddPage(caption);
        reference.addTab(caption);
    }
    reference.resize(p.pages.tabBar()->size());
    p.pages.setTabVisible(2, false);
    reference.setTabVisible(2, false);
    p.pages.setCurrentIndex(1);
    reference.setCurrentIndex(1);
    reference.show();
    QApplication::processEvents();

    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(p.pages.tabBar());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&reference);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(row->role(), QAccessible::PageTabList);
    EXPECT_EQ(described(row), described(bar));
    ASSERT_EQ(row->childCount(), captions.size() + 2);
    ASSERT_EQ(row->childCount(), bar->childCount());
    for (int i = 0; i < row->childCount(); ++i) {
        EXPECT_EQ(described(row->child(i)), described(bar->child(i))) << i;
        EXPECT_EQ(row->indexOfChild(row->child(i)), i);
        EXPECT_EQ(row->child(i)->parent(), row) << i;
    }
    EXPECT_EQ(row->child(1)->text(QAccessible::Name), QStringLiteral("Итоги"));
    EXPECT_TRUE(row->child(1)->state().selected);
    EXPECT_TRUE(row->child(2)->state().invisible);
    EXPECT_FALSE(row->child(captions.size())->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(row->child(captions.size() + 1)->state().invisible);
    EXPECT_EQ(row->child(captions.size() + 1)->object(), p.pages.tabBar()->scrollRightButton());
    EXPECT_EQ(row->focusChild(), row->child(1));
    // A tab's place is where it is drawn, on the screen.
    EXPECT_EQ(row->child(0)->rect(),
              QRect(p.pages.tabBar()->mapToGlobal(p.pages.tabBar()->tabRect(0).topLeft()),
                    p.pages.tabBar()->tabRect(0).size()));

    // Pressed, a tab scrolled out of sight shows its page and comes into sight.
    ASSERT_TRUE(row->child(30)->state().offscreen);
    QAccessibleActionInterface* press = row->child(30)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p.pages.currentIndex(), 30);
    EXPECT_EQ(p.seen(), QList<int>{30});
    EXPECT_TRUE(row->child(30)->state().selected);
    EXPECT_FALSE(row->child(30)->state().offscreen);
    EXPECT_FALSE(row->child(1)->state().selected);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Закладка 30"));
    // A hidden tab cannot be pressed.
    row->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p.pages.currentIndex(), 30);
}

} // namespace
