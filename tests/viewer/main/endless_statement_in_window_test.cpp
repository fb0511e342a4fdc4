// A statement that never ends does not hang the program's window: the stop
// button of the main window's status bar, and Esc, reach it in progress,
// whether a script runs it (ExecSQL, OpenQuery), an SQL script or a
// transfer's source; on SQLite and on PostgreSQL. The run ends as a stopped
// run, nothing the statement would have written is there, the stop button
// goes away, and the window and its connection serve the next request.
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "support/program_time_limit.h"
#include "support/endless_document.h"
#include "support/run_watchdog.h"
#include "viewer/recent_files.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

class EndlessStatementInWindow : public vesk::test::MainWindowTest, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QList<vesk::test::EndlessServer> servers = vesk::test::endlessServers();
        const auto it = std::find_if(servers.begin(), servers.end(),
                                     [](const auto& s) { return s.name == QString::fromUtf8(GetParam()); });
        if (it == servers.end())
            GTEST_SKIP() << "VESK_TEST_PG is not set: PostgreSQL cases skipped";
        doc = vesk::test::makeEndlessDocument(tmp.filePath("endless.vesk"), *it);
        // A stop that fails ends the test at this limit instead of hanging it.
        ASSERT_NO_FATAL_FAILURE(vesk::test::setProgramTimeLimit(vesk::test::kStopCaseLimitMs / 1000));
        ui.clear();
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(doc.docPath));
        bar = form->findChild<TQnStatusBarProgress*>();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        if (!doc.docPath.isEmpty())
            doc.dropTable();
        MainWindowTest::TearDown();
    }
    TQnMetaSource* goods() const { return window->MetaSourceList().FindByCaption(QStringLiteral("Товары")); }

    vesk::test::EndlessDocument doc;
    TQnStatusBarProgress* bar = nullptr;
};

TEST_P(EndlessStatementInWindow, TheStopButtonAndEscEndAStatementInProgress)
{
    const struct
    {
        const char* what;
        std::function<void()> run;
        const char* said;   // how the shown message ends; nothing shown when null
    } cases[] = {
        {"ExecSQL", [this] { window->ExecuteSourceScript(goods(), QStringLiteral("ExecEndless")); },
         ": выполнение скрипта прервано"},
        {"OpenQuery", [this] { window->ExecuteSourceScript(goods(), QStringLiteral("OpenEndless")); },
         ": выполнение скрипта прервано"},
        {"SQL script", [this] { window->SQLScriptList().GetScript(0)->Execute(); },
         "Выполнение SQL скрипта SQLEndless прервано"},
        {"transfer", [this] { window->RunChargeGroup(QStringLiteral("Без конца")); },
         "Передача «Без конца» группы «Без конца» прервана: её приёмник остался как был"},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " / Esc" : " / stop button"));
            ui.clear();
            bool offered = false;
            QTimer::singleShot(300, window, [&] {
                offered = bar->running() && !bar->stopButton()->isHidden();
                if (byKey)
                    QTest::keyClick(window, Qt::Key_Escape);
                else
                    bar->stopButton()->click();
            });
            const vesk::test::RunWatchdog watchdog;
            c.run();
            ASSERT_FALSE(watchdog.ranOut()) << "the stop did not end the run: " << qPrintable(ui.messages().join('\n'));
            EXPECT_TRUE(offered);
            EXPECT_FALSE(bar->running());
            EXPECT_TRUE(bar->stopButton()->isHidden());
            if (c.said) {
                ASSERT_EQ(ui.shown().size(), 1) << qPrintable(ui.messages().join('\n'));
                EXPECT_EQ(ui.shown().back().type, TMsgDlgType::mtCustom);
                EXPECT_TRUE(ui.lastMessage().endsWith(QString::fromUtf8(c.said))) << qPrintable(ui.lastMessage());
            } else {
                EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(ui.messages().join('\n'));
            }
            EXPECT_EQ(window->BusyState(), TVeskViewForm::bsIdle);
            EXPECT_EQ(doc.goods(), (QStringList{"Чай", "Кофе", "Сахар"}));
            EXPECT_EQ(doc.activeOnServer(), 0);
            EXPECT_FALSE(window->CDSSession()->FindDatabase(QStringLiteral("Склад"))->TableExists(QStringLiteral("COPY")));
        }
    }
    // The connection serves the window again: the goods read anew.
    TDataSet* ds = goods()->dataSet();
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 3);
}

// The opening of a source that never ends, and a begin script that never
// ends, stop on the button and on Esc; the visualizers say so in their place.
TEST_P(EndlessStatementInWindow, TheStopButtonAndEscEndAnOpening)
{
    const struct
    {
        const char* what;
        int parts;
        const char* visualizer;   // the source whose grid tells the stop
        QString notice;
    } cases[] = {
        {"source", vesk::test::eShownSource, "Без конца", QStringLiteral("Чтение источника «Без конца» прервано.")},
        {"begin script", vesk::test::eBeginScript, "Товары",
         QStringLiteral("Нет подключения к базе данных DB: Выполнение запроса прервано")},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " / Esc" : " / stop button"));
            doc.dropTable();
            doc = vesk::test::makeEndlessDocument(tmp.filePath("opened.vesk"), doc.server, QString(), c.parts);
            createForm(Hooks::None);
            bar = form->findChild<TQnStatusBarProgress*>();
            bool offered = false;
            QTimer::singleShot(300, form.get(), [&] {
                offered = bar->running() && !bar->stopButton()->isHidden();
                if (byKey)
                    QTest::keyClick(form.get(), Qt::Key_Escape);
                else
                    bar->stopButton()->click();
            });
            const vesk::test::RunWatchdog watchdog;
            ASSERT_NO_FATAL_FAILURE(openDocument(doc.docPath));
            ASSERT_FALSE(watchdog.ranOut()) << "the stop did not end the opening: " << qPrintable(ui.messages().join('\n'));
            EXPECT_TRUE(offered);
            EXPECT_FALSE(bar->running());
            EXPECT_EQ(window->BusyState(), TVeskViewForm::bsIdle);
            EXPECT_EQ(doc.activeOnServer(), 0);
            EXPECT_EQ(vesk::test::gridOfSource(window, c.visualizer)->notice(), c.notice);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, EndlessStatementInWindow, testing::Values("SQLite", "PostgreSQL"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
