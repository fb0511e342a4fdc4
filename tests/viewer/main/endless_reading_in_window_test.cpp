// Every statement the window runs outside scripts and transfers can be
// stopped while it is in progress: a source opening, its lookup's table, the
// cube's source, a connection's begin and end scripts, a source read again by
// its refresh or after a script wrote, a record posted. The status bar shows
// its progress with the stop button; the button and Esc end it; the window
// then takes commands, says where the data would stand that the reading was
// stopped, and a save keeps every setting it read.
#include "container_command.h"
#include "grid_of_source.h"
#include "main_window_fixture.h"
#include "progress_stopper.h"
#include "foundation/ini_file.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "support/program_time_limit.h"
#include "support/gated_document.h"
#include "support/run_watchdog.h"
#include "support/ui_log_capture.h"
#include "viewer/layout_manager.h"
#include "viewer/recent_files.h"

#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace vesk::test;

class EndlessReadingInWindow : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("gated.vesk");
        ASSERT_NO_FATAL_FAILURE(makeGatedDocument(docPath));
        // A stop that fails ends the test at this limit instead of hanging it.
        ASSERT_NO_FATAL_FAILURE(setProgramTimeLimit(kStopCaseLimitMs / 1000));
        createForm(Hooks::None);
        bar = form->findChild<TQnStatusBarProgress*>();
        ASSERT_NE(bar, nullptr);
    }

    // The visualizer of the source, on the page.
    TQnContainer* containerOf(const char* caption) const
    {
        TQnLayoutManager* manager = window->PageControl()->ManagerOf(window->PageControl()->widget(0));
        for (int i = 0; i < manager->Containers()->Count(); ++i) {
            TQnContainer* c = manager->Containers()->Items(i);
            if (IQnExtContainer* face = GetExtContainer(c);
                face && face->GetMetaSource() && face->GetMetaSource()->Caption() == QString::fromUtf8(caption))
                return c;
        }
        ADD_FAILURE() << "no visualizer of " << caption;
        return nullptr;
    }
    TQnMetaSource* source(const char* caption) const
    {
        return window->MetaSourceList().FindByCaption(QString::fromUtf8(caption));
    }
    // The parts that hold the document's settings, as a save wrote them.
    static QMap<QString, QByteArray> settings(const QString& path)
    {
        QMap<QString, QByteArray> parts;
        const QMap<QString, QByteArray> entries = zipEntries(path);
        for (const char* name : {"sources.ini", "pages.ini", "connections.ini", "scripts.ini", "coordinator.ini"})
            parts.insert(QString::fromLatin1(name), entries.value(QString::fromLatin1(name)));
        return parts;
    }

    QString docPath;
    TQnStatusBarProgress* bar = nullptr;
};

TEST_F(EndlessReadingInWindow, TheStopButtonAndEscEndTheOpeningOfEachKindOfSource)
{
    // What an undisturbed open and save keeps.
    const QString plain = tmp.filePath("plain.vesk");
    {
        ASSERT_TRUE(QFile::copy(docPath, plain));
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(plain));
        window->SaveFile();
        createForm(Hooks::None);
        bar = form->findChild<TQnStatusBarProgress*>();
    }
    const QMap<QString, QByteArray> kept = settings(plain);

    const struct
    {
        const char* what;
        int gate;
        const char* visualizer;   // the source whose visualizer says it was stopped
    } cases[] = {
        {"source", gSourceOpen, "Итог"},
        {"lookup's table", gLookup, "Товары"},
        {"cube's source", gCubeSource, "Итоги куба"},
        {"begin script", gBeginScript, nullptr},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " / Esc" : " / stop button"));
            const QString path = tmp.filePath(QStringLiteral("case.vesk"));
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(plain, path));
            setGate(plain, c.gate);
            createForm(Hooks::None);
            bar = form->findChild<TQnStatusBarProgress*>();
            ui.clear();
            {
                Stopper stopper(bar, form.get(), byKey);
                form->show();
                window = form->OpenFile(path);
                EXPECT_GT(stopper.offered, 0);
                ASSERT_FALSE(stopper.ranOut()) << "the stop did not end the work";
            }
            ASSERT_NE(window, nullptr);
            EXPECT_FALSE(bar->running());
            EXPECT_TRUE(bar->stopButton()->isHidden());
            EXPECT_EQ(window->BusyState(), TVeskViewForm::bsIdle);
            if (c.visualizer) {
                EXPECT_EQ(containerOf(c.visualizer)->notice(),
                          QStringLiteral("Чтение источника «%1» прервано.").arg(QString::fromUtf8(c.visualizer)));
                // The other sources opened.
                EXPECT_TRUE(c.gate == gLookup || source("Товары")->dataSet()->active());
            }
            setGate(plain, gNone);
            // The window takes commands, and a save keeps what was read.
            window->SaveFile();
            EXPECT_EQ(settings(path), kept);
        }
    }
}

// A begin script stopped while the document opens fails its connection for
// the rest of the opening: it runs once, each source over it says so in its
// place, and designer mode's end (a new reading of every view) tries again.
TEST_F(EndlessReadingInWindow, AStoppedBeginScriptRunsOnceAndTheNextReadingTriesAgain)
{
    const QString stopped = QStringLiteral("Подключение DB: начальный скрипт остановлен: Выполнение запроса прервано");
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "stop button");
        setGate(docPath, gBeginScript);
        createForm(Hooks::None);
        bar = form->findChild<TQnStatusBarProgress*>();
        UiLogCapture log;
        {
            Stopper stopper(bar, form.get(), byKey);
            form->show();
            window = form->OpenFile(docPath);
            EXPECT_GT(stopper.offered, 0);
            ASSERT_FALSE(stopper.ranOut()) << "the stop did not end the work";
        }
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(log.lines.count(stopped), 1) << log.lines.join('\n').toStdString();
        for (const char* caption : {"Товары", "Итог"})
            EXPECT_EQ(containerOf(caption)->notice(),
                      QStringLiteral("Нет подключения к базе данных DB: Выполнение запроса прервано"));
        setGate(docPath, gNone);
        window->actEditMode()->trigger();
        window->actEditMode()->trigger();
        ASSERT_FALSE(window->EditMode());
        ASSERT_NE(source("Итог")->dataSet(), nullptr);
        EXPECT_EQ(source("Итог")->dataSet()->recordCount(), 1);
        EXPECT_EQ(containerOf("Итог")->notice(), QString());
    }
}

TEST_F(EndlessReadingInWindow, TheStopButtonAndEscEndAReadingOrAWriteInAnOpenWindow)
{
    const struct
    {
        const char* what;
        int gate;
        std::function<void()> act;
        const char* noticeOf;   // the visualizer that says its reading was stopped
    } cases[] = {
        {"refresh", gSourceOpen, [this] { runCommand(containerOf("Итог"), "GRID_REFRESH"); },
         nullptr},
        {"post", gPost,
         [this] {
             TDataSet* ds = source("Товары")->dataSet();
             ds->first();
             ds->edit();
             ds->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Чай зелёный"));
             guardedCall([ds] { ds->post(); });
         },
         nullptr},
        {"end script", gEndScript, [this] { window->parentWidget()->close(); }, nullptr},
        // The script writes the flag that makes the reading of "Итог" endless.
        {"re-read after a script's write", gNone,
         [this] {
             auto* goods = qobject_cast<TQnDBGrid*>(containerOf("Товары"));
             QAction* run = dropChoice(goods, "RUN_SQLSCRIPT", QStringLiteral("Включить"));
             ASSERT_NE(run, nullptr);
             run->trigger();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " / Esc" : " / stop button"));
            setGate(docPath, gNone);
            createForm(Hooks::None);
            bar = form->findChild<TQnStatusBarProgress*>();
            ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
            ASSERT_EQ(source("Итог")->dataSet()->recordCount(), 1);
            setGate(docPath, c.gate);
            ui.clear();
            {
                Stopper stopper(bar, form.get(), byKey);
                c.act();
                EXPECT_GT(stopper.offered, 0);
                ASSERT_FALSE(stopper.ranOut()) << "the stop did not end the work";
            }
            EXPECT_FALSE(bar->running());
            EXPECT_TRUE(bar->stopButton()->isHidden());
            EXPECT_EQ(gatedGoods(docPath), (QStringList{"Чай", "Кофе", "Сахар"}));
            if (c.gate == gNone) {
                EXPECT_TRUE(ui.messages().contains(QStringLiteral("Выполнение запроса прервано")))
                    << ui.messages().join('\n').toStdString();
            }
            setGate(docPath, gNone);
            if (c.gate == gEndScript) {
                QTest::qWait(50);
                EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
                continue;
            }
            EXPECT_EQ(window->BusyState(), TVeskViewForm::bsIdle);
            // The connection serves the window again.
            runCommand(containerOf("Итог"), "GRID_REFRESH");
            EXPECT_EQ(source("Итог")->dataSet()->recordCount(), 1);
        }
    }
}

} // namespace
