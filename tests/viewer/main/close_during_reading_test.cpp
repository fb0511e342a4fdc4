// A source read in the window: a close asked meanwhile (the document's close
// button, in the menu bar while the document is maximized, in its title bar
// otherwise; the close key; Alt+F4 on the main window) stops the reading at
// once and then closes as ever, asking about unsaved changes; a Cancel to
// that question keeps the window, which takes commands again. The reading
// shows the progress of its own document's window, whatever window came
// after it.
#include "container_command.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "support/program_time_limit.h"
#include "support/gated_document.h"
#include "viewer/recent_files.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

namespace {

using namespace vesk::test;

enum class Asked { MenuBarButton, TitleBarButton, CloseKey, MainWindow };

class CloseDuringReading : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("gated.vesk");
        ASSERT_NO_FATAL_FAILURE(makeGatedDocument(docPath));
        // A close that does not stop the reading leaves it to this limit.
        ASSERT_NO_FATAL_FAILURE(setProgramTimeLimit(6));
    }

    // Asks the close as the user does.
    void ask(Asked how)
    {
        QMdiSubWindow* sub = form->mdiArea()->subWindowList().at(0);
        switch (how) {
        case Asked::MenuBarButton: {
            // Qt puts a maximized document's buttons in the menu bar's corner.
            QWidget* buttons = form->menuBar()->cornerWidget(Qt::TopRightCorner);
            ASSERT_TRUE(buttons && buttons->isVisible());
            QStyleOptionComplex opt;
            opt.initFrom(buttons);
            opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
            const QRect close =
                buttons->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiCloseButton, form->mdiArea());
            QTest::mouseClick(buttons, Qt::LeftButton, {}, close.center());
            break;
        }
        case Asked::TitleBarButton: {
            QStyleOptionTitleBar opt;
            opt.initFrom(sub);
            opt.subControls = QStyle::SC_All;
            opt.titleBarFlags = sub->windowFlags();
            opt.titleBarState = uint(sub->windowState());
            opt.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
            const QRect close = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
            ASSERT_FALSE(close.isEmpty());
            QTest::mouseClick(sub, Qt::LeftButton, {}, close.center());
            break;
        }
        case Asked::CloseKey:
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F4,
                            Qt::ControlModifier);
            break;
        case Asked::MainWindow: {
            // What the window system sends on Alt+F4.
            // What the window system sends on Alt+F4: sendEvent() would make
            // it the program's own.
            QCloseEvent close;
            QSpontaneKeyEvent::setSpontaneous(&close);
            qApp->notify(form.get(), &close);
            break;
        }
        }
    }

    TQnExtDBGrid* totals() const { return gridOfSource(window, "Итог"); }

    QString docPath;
};

using ReadingBesideOtherWindow = CloseDuringReading;

TEST_F(CloseDuringReading, ACloseStopsTheReadingAndClosesAsEver)
{
    const struct
    {
        const char* what;
        Asked how;
        bool maximized;
        int answer;     // to "Сохранить изменения ...?"
    } cases[] = {
        {"close button in the menu bar", Asked::MenuBarButton, true, mrNo},
        {"close button in the title bar", Asked::TitleBarButton, false, mrNo},
        {"Ctrl+F4", Asked::CloseKey, true, mrNo},
        {"Alt+F4 on the main window", Asked::MainWindow, true, mrNo},
        {"close button, then Cancel", Asked::MenuBarButton, true, mrCancel},
        {"Alt+F4, then Cancel", Asked::MainWindow, true, mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setGate(docPath, gNone);
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath, c.maximized ? Shown::Maximized : Shown::AsOpened));
        ASSERT_NO_FATAL_FAILURE(activateForm());
        auto* bar = form->findChild<TQnStatusBarProgress*>();
        ASSERT_EQ(totals()->dataSet()->recordCount(), 1);
        window->SetModified();
        QPointer<TVeskViewForm> document(window);
        setGate(docPath, gSourceOpen);
        ui.clear();
        // The stopped reading says so, then the close asks.
        ui.answer(mrOk);
        ui.answer(c.answer);

        int asked = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (asked == 0 && bar->running()) {
                ++asked;
                ask(c.how);
            }
        });
        user.start(100);
        QElapsedTimer clock;
        clock.start();
        runCommand(totals(), "GRID_REFRESH");
        user.stop();
        EXPECT_EQ(asked, 1);
        EXPECT_LT(clock.elapsed(), 4000) << "the close did not stop the reading";
        setGate(docPath, gNone);
        // The close follows once the reading is over.
        QElapsedTimer wait;
        wait.start();
        while (document && c.answer == mrNo && wait.elapsed() < 3000)
            QTest::qWait(20);
        QTest::qWait(50);

        const QString question = QStringLiteral("Сохранить изменения в %1 ?").arg(docPath);
        EXPECT_EQ(ui.messages(), (QStringList{QStringLiteral("Выполнение запроса прервано"), question}))
            << ui.messages().join('\n').toStdString();
        EXPECT_FALSE(bar->running());
        if (c.answer == mrNo) {
            EXPECT_FALSE(document);
            EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
            EXPECT_EQ(form->isVisible(), c.how != Asked::MainWindow);
        } else {
            // Kept, and it reads again.
            ASSERT_TRUE(document);
            EXPECT_TRUE(form->isVisible());
            runCommand(totals(), "GRID_REFRESH");
            EXPECT_EQ(totals()->dataSet()->recordCount(), 1);
        }
    }
}

// Here the later window is a document window made outside the main window,
// which has no status bar to show the reading in.
TEST_F(ReadingBesideOtherWindow, AReadingShowsItsOwnWindowsProgressAndStops)
{
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "stop button");
        setGate(docPath, gNone);
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        auto* bar = form->findChild<TQnStatusBarProgress*>();
        ASSERT_TRUE(bar && totals());
        TVeskViewForm later;
        setGate(docPath, gSourceOpen);
        ui.clear();

        QStringList captions;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!bar->running() || bar->stopButton()->isHidden())
                return;
            captions << bar->progressCaption()->text();
            if (byKey)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                bar->stopButton()->click();
        });
        user.start(150);
        QElapsedTimer clock;
        clock.start();
        runCommand(totals(), "GRID_REFRESH");
        user.stop();

        EXPECT_LT(clock.elapsed(), 4000) << "the reading was not stopped";
        ASSERT_FALSE(captions.isEmpty()) << "no progress shown";
        EXPECT_EQ(captions.first(), "Выполнение запроса");
        EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Выполнение запроса прервано")})
            << ui.messages().join('\n').toStdString();
        EXPECT_FALSE(bar->running());
        setGate(docPath, gNone);
        runCommand(totals(), "GRID_REFRESH");
        EXPECT_EQ(totals()->dataSet()->recordCount(), 1);
    }
}

} // namespace
