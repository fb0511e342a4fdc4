// The demo document's pages and tool bars in the program's main window: a
// caption's marked letter chooses its page with Alt from inside another
// page, the wheel over the tabs steps one page a wheel step however finely
// the wheel reports its turn, a page hidden in the designer stays out of
// sight when the document opens again though the designer left it current,
// and the lines between a tool bar's groups never begin or end a row
// of buttons, whatever the width.
#include "main_window_fixture.h"

#include "foundation/ui/command_bar.h"
#include "foundation/ui/container.h"
#include "viewer/container_list.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QApplication>
#include <QMap>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class PageTabsInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDemo());
        ASSERT_NO_FATAL_FAILURE(activateForm());
        pages = window->PageControl();
        ASSERT_NE(pages, nullptr);
        ASSERT_GE(pages->count(), 3);
    }

    // The grid of the first page with the keyboard focus, as a click leaves it.
    QWidget* focusedGrid()
    {
        pages->setCurrentIndex(0);
        auto* grid = pages->widget(0)->findChild<QTableView*>();
        if (!grid)
            return nullptr;
        grid->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        return grid->hasFocus() ? grid : nullptr;
    }

    TQnLayoutPageControl* pages = nullptr;
};

TEST_F(PageTabsInWindow, AltWithACaptionsMarkedLetterShowsThatPage)
{
    pages->setTabText(2, QStringLiteral("Справочники и &итоги"));
    const auto altI = [this] {
        QWidget* grid = focusedGrid();
        if (!grid)
            return -2;
        // The Cyrillic И, as a Russian keyboard sends it.
        QTest::sendKeyEvent(QTest::Press, grid, Qt::Key(0x0418), QStringLiteral("и"), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, grid, Qt::Key(0x0418), QStringLiteral("и"), Qt::AltModifier);
        return pages->currentIndex();
    };
    EXPECT_EQ(altI(), 2);
    EXPECT_TRUE(pages->widget(2)->isVisible());

    // A hidden page is out of the key's reach, and back in it when shown.
    pages->setTabVisible(2, false);
    EXPECT_EQ(altI(), 0);
    pages->setTabVisible(2, true);
    EXPECT_EQ(altI(), 2);

    // The letter goes with the caption that marked it.
    pages->setTabText(2, QStringLiteral("Справочники и итоги"));
    EXPECT_EQ(altI(), 0);
    pages->setTabText(1, QStringLiteral("&Итоги"));
    EXPECT_EQ(altI(), 1);
}

TEST_F(PageTabsInWindow, TheWheelOverTheTabsStepsOnePagePerWheelStep)
{
    TQnPageTabStrip* strip = pages->tabBar();
    pages->setCurrentIndex(0);
    // Turns of the wheel over the first tab (positive turns away from the user).
    const auto turn = [strip](int angle, int times) {
        const QPointF at = strip->tabRect(0).center();
        for (int i = 0; i < times; ++i) {
            QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip, &wheel);
        }
    };
    const struct
    {
        int angle;
        int times;
        int page;
    } steps[] = {
        {-120, 1, 1},   // one step of a common wheel: the next page
        {-15, 7, 1},    // a fine wheel: not yet a whole step
        {-15, 1, 2},    // the eighth small turn makes the step
        {120, 1, 1},    // back towards the first page
        {40, 2, 1},     // two thirds of a step back
        {-40, 2, 1},    // and undone
        {120, 5, 0},    // never past the first page
    };
    for (const auto& step : steps) {
        turn(step.angle, step.times);
        EXPECT_EQ(pages->currentIndex(), step.page) << step.angle << " x" << step.times;
    }
}

TEST_F(PageTabsInWindow, APageHiddenInTheDesignerStaysHiddenWhenTheDocumentOpens)
{
    window->SetEditMode(true);
    pages->ManagerOf(pages->widget(1))->SetHidden(true);
    pages->setCurrentIndex(1);   // the designer worked on it last
    const QString path = tmp.filePath("hidden.vesk");
    window->SaveFileAs(path);
    form.reset();
    window = nullptr;

    createForm(Hooks::None);
    ASSERT_NO_FATAL_FAILURE(openDocument(path));
    pages = window->PageControl();
    ASSERT_EQ(pages->count(), 3);
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->widget(1)->isVisible());
    const int current = pages->currentIndex();
    EXPECT_TRUE(current >= 0 && pages->isTabVisible(current)) << current;
    EXPECT_TRUE(current >= 0 && pages->widget(current)->isVisible()) << current;
}

TEST_F(PageTabsInWindow, NoRowOfAToolBarBeginsOrEndsWithAGroupLine)
{
    QStringList faults;
    bool wrapped = false;
    for (int i = 0; i < window->ContainerList().Count(); ++i) {
        TQnContainer* container = window->ContainerList().Items(i);
        TQnCommandBar* bar = container->toolBar();
        if (!bar || bar->findChildren<QWidget*>().size() < 6)
            continue;
        const QString name = QString::fromLatin1(container->metaObject()->className()) + QLatin1Char(' ')
                             + QString::number(i);
        for (int width = 60; width <= 700; width += 7) {
            bar->resize(width, bar->heightForWidth(width));
            // Each row's items by their left edge: whether each is a line.
            QMap<int, QMap<int, bool>> rows;
            for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (item->property("commandBarAction").isValid() && item->isVisibleTo(bar)
                    && !item->geometry().isEmpty())
                    rows[item->y()].insert(item->x(), item->property("commandBarSeparator").toBool());
            wrapped = wrapped || rows.size() > 1;
            for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
                if (row->first())
                    faults << QStringLiteral("%1 at %2: a row begins with a line").arg(name).arg(width);
                if (row->last())
                    faults << QStringLiteral("%1 at %2: a row ends with a line").arg(name).arg(width);
            }
        }
    }
    EXPECT_TRUE(wrapped) << "no tool bar wrapped: the widths do not show the fault";
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 12).join(QLatin1Char('\n')).toStdString();
}

} // namespace
