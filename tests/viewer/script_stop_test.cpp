// A script that never ends does not hang its document window: a stop on the
// status bar (its button or Esc) or the time limit of the per-user ini file
// ends the run, and the window carries on.
#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "data/sql_script.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "support/document_test.h"
#include "support/run_watchdog.h"
#include "support/shop_document.h"
#include "viewer/recent_files.h"
#include "platform/ui/scripted_ui_wait.h"
#include "viewer/script_run_progress.h"
#include "viewer/vesk_view_form.h"

#include <QDir>
#include <memory>
#include <algorithm>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const char* const kEndless = "x := 0;\r\nrepeat x := x + 1 until false;";

class ScriptStop : public vesk::test::DocumentTest
{
protected:
    ScriptStop() : DocumentTest("shop.vesk") {}
    void SetUp() override
    {
        DocumentTest::SetUp();
        vesk::test::makeShopDocument(docPath);
        ui.clear();
    }
    // Section SCRIPTS of the program's per-user ini; an empty value removes the file.
    static void setTimeLimit(const QString& value)
    {
        const QString path = TQnRecentFiles::programIniPath();
        QFile::remove(path);
        if (value.isNull())
            return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        TQnIniFile ini(path);
        ini.WriteString(QStringLiteral("SCRIPTS"), QStringLiteral("TIME_LIMIT"), value);
    }
    // The time limit of a case that tries a stop.
    static void setStopCaseLimit() { setTimeLimit(QString::number(vesk::test::kStopCaseLimitMs / 1000)); }
    // The document open in a window of a main window with the progress
    // status bar, with the endless script "Loop" beside its source "Товары".
    struct BarWindow
    {
        std::unique_ptr<QWidget> main = std::make_unique<QWidget>();
        TQnStatusBarProgress* bar = new TQnStatusBarProgress(main.get());
        TVeskViewForm* form = new TVeskViewForm(main.get());
        TQnMetaSource* source = nullptr;
    };
    BarWindow openWithLoop()
    {
        BarWindow win;
        win.form->OpenFile(docPath);
        win.form->MetaScript().AddScript(QStringLiteral("Loop"))->Text = QString::fromUtf8(kEndless);
        win.source = win.form->MetaSourceList().FindByCaption(QStringLiteral("Товары"));
        return win;
    }
};

TEST_F(ScriptStop, TheLimitComesFromTheIniFileWithADefaultForUnattendedRuns)
{
    const struct
    {
        const char* value;   // nullptr: no ini file
        const char* commandLine;
        int limitMs;
    } cases[] = {
        {nullptr, "veskviewer", 0},
        {nullptr, "veskviewer /autoexit", 600000},
        {"0", "veskviewer /autoexit", 0},
        {"5", "veskviewer", 5000},
        {"5", "veskviewer /autoexit", 5000},
        {"soon", "veskviewer /autoexit", 600000},
        {"99999999", "veskviewer", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "<none>") + " " + c.commandLine);
        setTimeLimit(c.value ? QString::fromUtf8(c.value) : QString());
        TQnCommandLine::setProcessCommandLine(QString::fromUtf8(c.commandLine));
        TVeskViewForm w;
        EXPECT_EQ(w.MetaScript().TimeLimit(), c.limitMs);
        // SQL scripts and transfers have the same limit.
        EXPECT_EQ(w.SQLScriptList().timeLimit(), c.limitMs);
        EXPECT_EQ(w.ChargeList().TimeLimit(), c.limitMs);
    }
}

// An endless AFTEROPEN script: the open ends at the time limit with the
// interpreter's message shown as an error, and the document is usable.
TEST_F(ScriptStop, TheTimeLimitEndsAnEndlessScriptOfAnOpeningSource)
{
    {
        TVeskViewForm w;
        w.OpenFile(docPath);
        w.MetaScript().AddScript(QStringLiteral("Loop"))->Text = QString::fromUtf8(kEndless);
        w.MetaSourceList().FindByCaption(QStringLiteral("Товары"))->SetScriptName(skAfterOpen, QStringLiteral("Loop"));
        w.SaveFile();
    }
    setTimeLimit(QStringLiteral("1"));
    ui.clear();
    TVeskViewForm w;
    // A time limit that fails ends at the test's stop (the window has no stop button).
    const vesk::test::RunWatchdog watchdog;
    w.MetaScript().SetCancelCallback(watchdog.question());
    w.OpenFile(docPath);
    w.MetaScript().SetCancelCallback(nullptr);
    const auto& all = ui.shown();
    const auto found = std::find_if(all.begin(), all.end(), [](const ScriptedUiService::Shown& m) {
        return m.text.contains(QStringLiteral("'Loop'"));
    });
    ASSERT_NE(found, all.end());
    const ScriptedUiService::Shown& shown = *found;
    EXPECT_EQ(shown.type, TMsgDlgType::mtError);
    EXPECT_TRUE(shown.text.startsWith("Ошибка выполнения скрипта 'Loop'\r\n")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(": превышено время выполнения скрипта")) << shown.text.toStdString();
    EXPECT_EQ(w.BusyState(), TVeskViewForm::bsIdle);
    EXPECT_EQ(w.MetaSourceList().FindByCaption(QStringLiteral("Товары"))->dataSet()->recordCount(), 3);
}

// The stop button and Esc end a running script of a window in a main window
// with the progress status bar; the progress shows while it runs only.
TEST_F(ScriptStop, TheStatusBarStopEndsARunningScript)
{
    // A stop that fails ends the test at this limit instead of hanging it.
    setStopCaseLimit();
    const BarWindow win = openWithLoop();
    TQnStatusBarProgress* bar = win.bar;
    TVeskViewForm* w = win.form;
    TQnMetaSource* source = win.source;

    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "stop button");
        ui.clear();
        bool showing = false;
        QTimer::singleShot(200, w, [&] {
            showing = bar->running() && bar->progressCaption()->text() == "Скрипт Loop";
            if (byKey)
                QTest::keyClick(w, Qt::Key_Escape);
            else
                bar->stopButton()->click();
        });
        const vesk::test::RunWatchdog watchdog;
        w->ExecuteSourceScript(source, QStringLiteral("Loop"));
        ASSERT_FALSE(watchdog.ranOut()) << "the stop did not end the run: " << qPrintable(ui.lastMessage());
        EXPECT_TRUE(showing);
        EXPECT_FALSE(bar->running());
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown().back().type, TMsgDlgType::mtCustom);
        EXPECT_TRUE(ui.lastMessage().endsWith(": выполнение скрипта прервано")) << ui.lastMessage().toStdString();
    }
    // Esc does nothing once the run is over, and the next run goes to its end.
    w->MetaScript().AddScript(QStringLiteral("Short"))->Text = QStringLiteral("ShowMessage('done')");
    ui.clear();
    w->ExecuteSourceScript(source, QStringLiteral("Short"));
    EXPECT_EQ(ui.messages(), QStringList{"done"});
}

// A script that runs inside another stoppable operation (an export holding
// the status bar) takes the stop button only for its run: afterwards the
// button stops that operation again, and the progress goes on.
TEST_F(ScriptStop, ARunInsideAnotherOperationGivesTheStopButtonBack)
{
    setStopCaseLimit();
    const BarWindow win = openWithLoop();
    TQnStatusBarProgress* bar = win.bar;
    TVeskViewForm* w = win.form;
    TQnMetaSource* source = win.source;

    int exportStops = 0;
    bar->setOnStop([&](QObject*) { ++exportStops; });
    bar->start();
    ui.clear();
    QTimer::singleShot(200, w, [&] { bar->stopButton()->click(); });
    const vesk::test::RunWatchdog watchdog;
    w->ExecuteSourceScript(source, QStringLiteral("Loop"));
    ASSERT_FALSE(watchdog.ranOut()) << "the stop did not end the run: " << qPrintable(ui.lastMessage());
    EXPECT_TRUE(ui.lastMessage().endsWith(": выполнение скрипта прервано")) << ui.lastMessage().toStdString();
    EXPECT_EQ(exportStops, 0);
    EXPECT_TRUE(bar->running());
    EXPECT_FALSE(bar->stopButton()->isHidden());
    bar->stopButton()->click();
    EXPECT_EQ(exportStops, 1);
    bar->stop();
}

// The time a question waits for the user's answer counts towards no time
// limit: a script asks, the user thinks longer than the limit, and the run
// goes on to its end.
TEST_F(ScriptStop, TheUsersThinkingTimeCountsTowardsNoLimit)
{
    setTimeLimit(QStringLiteral("1"));
    const BarWindow win = openWithLoop();
    win.form->MetaScript().AddScript(QStringLiteral("Ask"))->Text = QStringLiteral(
        "s := 'май';\r\n"
        "if InputQuery('Месяц', 'Месяц', s) then ShowMessage('Принят ' + s);\r\n"
        "x := 0;\r\nwhile x < 100000 do x := x + 1;\r\n"
        "ShowMessage('Готово');");
    ui.clear();
    int asked = 0;
    setScriptedUiWhileAsked([&asked] {
        if (++asked == 1)
            QThread::msleep(1500);
    });
    ui.answerText(QStringLiteral("июнь"));
    win.form->ExecuteSourceScript(win.source, QStringLiteral("Ask"));
    setScriptedUiWhileAsked(nullptr);
    EXPECT_EQ(ui.messages(), (QStringList{"Принят июнь", "Готово"}));
}

} // namespace
