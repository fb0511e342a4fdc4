// The demo's report in the main window: the «Масштаб» command marks the scale
// the preview shows, when the document opens, after a choice and after a save
// and reopening.
#include "main_window_fixture.h"

#include "foundation/bill.h"
#include "platform/report/ui/report_preview.h"
#include "visualizers/db_report.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ReportInWindow : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDemo());
    }

    TQnDBReport* report() const
    {
        const QList<TQnDBReport*> reports = window->findChildren<TQnDBReport*>();
        return reports.isEmpty() ? nullptr : reports.first();
    }
    // The scale menu of the report's tool button, as the user drops it down.
    static QMenu* scaleMenu(TQnDBReport* report)
    {
        for (QToolButton* button : report->findChildren<QToolButton*>())
            if (button->menu() && !button->menu()->actions().isEmpty()
                && button->menu()->actions().first()->text() == QStringLiteral("200 %"))
                return button->menu();
        return nullptr;
    }
    static QString marked(QMenu* menu)
    {
        QStringList checked;
        for (QAction* choice : menu->actions())
            if (choice->isChecked())
                checked << choice->text();
        return checked.join(QLatin1Char(','));
    }
};

TEST_F(ReportInWindow, TheScaleCommandMarksTheScaleThePreviewShows)
{
    TQnDBReport* shown = report();
    ASSERT_NE(shown, nullptr);
    QMenu* menu = scaleMenu(shown);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shown->preview()->zoom(), 100.0);
    EXPECT_EQ(marked(menu), QStringLiteral("100 %"));

    // A choice sets the zoom and moves the mark; a fitted mode is marked too.
    for (const char* choice : {"50 %", "Страница целиком", "150 %"}) {
        for (QAction* item : menu->actions())
            if (item->text() == QString::fromUtf8(choice))
                item->trigger();
        EXPECT_EQ(marked(menu), QString::fromUtf8(choice));
    }
    EXPECT_EQ(shown->preview()->zoom(), 150.0);

    // Saved and opened again: the same scale, marked.
    form->command("actSave")->trigger();
    ASSERT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    form->mdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    ASSERT_TRUE(form->documents().isEmpty());
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
    shown = report();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->preview()->zoom(), 150.0);
    ASSERT_NE(scaleMenu(shown), nullptr);
    EXPECT_EQ(marked(scaleMenu(shown)), QStringLiteral("150 %"));

    // A scale fitted to the window comes back fitted, whatever percent it
    // gave when saved.
    for (QAction* item : scaleMenu(shown)->actions())
        if (item->text() == QStringLiteral("Страница целиком"))
            item->trigger();
    ASSERT_TRUE(window->Modified());
    form->command("actSave")->trigger();
    form->mdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("demo.vesk")));
    shown = report();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->preview()->zoomMode(), TPreviewZoomMode::WholePage);
    ASSERT_NE(scaleMenu(shown), nullptr);
    EXPECT_EQ(marked(scaleMenu(shown)), QStringLiteral("Страница целиком"));
}

} // namespace
