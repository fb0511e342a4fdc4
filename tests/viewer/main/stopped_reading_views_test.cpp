// A source whose reading was stopped while the document opened (the stop
// button, Esc or the time limit): every view over it (a grid, a chart, a
// cube, a report) keeps its commands and says where its rows would be that
// the reading was stopped; «Обновить» (F11) of the grid, the cube or the
// report reads the source again, with its progress and stop, and then every
// view over it shows the rows. A time limit names the source it stopped.
#include "container_command.h"
#include "main_window_fixture.h"
#include "progress_stopper.h"
#include "grid_of_source.h"
#include "foundation/ui/slot_guard.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "foundation/bill.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/mem_table.h"
#include "platform/report/report_template.h"
#include "support/program_time_limit.h"
#include "support/gated_document.h"
#include "foundation/log_manager.h"
#include "platform/text/cp1251.h"
#include "support/test_support.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_report.h"
#include "viewer/recent_files.h"
#include "visualizers/cube_pivot_view.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>
#include <optional>

namespace {

using namespace vesk::test;

const QString kSource = QStringLiteral("Итоги куба");

// The page "Итоги" of a grid, a chart and a report over "Итоги куба" (whose
// cube stands on "Главная"): the goods and their numbers 1, 2 and 3.
void addTotalsPage(TVeskViewForm& w)
{
    TQnMetaSource* totals = w.MetaSourceList().FindByCaption(kSource);
    totals->Fields().FindDataField(QStringLiteral("NAME"))->Switch += QStringLiteral("; GRAPH_X; GRAPH_CAPTION");
    totals->Fields().FindDataField(QStringLiteral("N"))->Switch += QStringLiteral("; GRAPH_Y");
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Итоги"));
    addContainer(w, sheet, ekGrid, totals, TQnExtDBGrid::OfferedLines());
    addContainer(w, sheet, ekChart, totals, TQnExtDBChart::OfferedLines());
    auto* report =
        qobject_cast<TQnExtDBReport*>(addContainer(w, sheet, ekReport, totals, TQnExtDBReport::OfferedLines()));
    TMemTable shape;
    shape.fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 40);
    shape.fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
    shape.createDataSet();
    shape.fieldByName(QStringLiteral("NAME"))->setDisplayLabel(QStringLiteral("Товар"));
    shape.fieldByName(QStringLiteral("N"))->setDisplayLabel(QStringLiteral("Число"));
    report->report().setTemplate(TReportTemplate::automaticTable(shape, QStringLiteral("ReportDataSet"), kSource));
}

// Every text a model shows, sorted.
QStringList textsOf(const QAbstractItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (const QString text = model->index(r, c).data().toString(); !text.isEmpty())
                out << text;
    out.sort();
    return out;
}

// The commands a view shows, by their pictures; one without an enabled
// action (the view's commands never built) shows as "?".
std::string commandsOf(TQnContainer* view)
{
    QStringList out;
    for (int i = 0; i < view->bill().count(); ++i) {
        const TQnBillItem* item = view->bill().getItem(i);
        if (item->isSeparator())
            continue;
        out << (item->action && item->action->isEnabled() ? item->pictureName : QStringLiteral("?"));
    }
    return out.join(' ').toStdString();
}

// How many lines of the day's log hold the text.
qsizetype inLog(TfrmMain* form, const QString& text)
{
    form->logManager()->Flush();
    return fromCp1251(readBytes(form->logManager()->fileName())).count(text);
}

enum class Stop { Button, Esc, TimeLimit };

class StoppedReadingViews : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        docPath = tmp.filePath("gated.vesk");
        ASSERT_NO_FATAL_FAILURE(makeGatedDocument(docPath, gNone, addTotalsPage));
        keepForHand(tmp.path(), {"gated.vesk", "gated.db"});
    }

    // The document opened in a new form, its source "Итоги куба" read (gated)
    // until stopped as stop says.
    void openStopped(Stop stop)
    {
        setProgramTimeLimit(stop == Stop::TimeLimit ? 1 : 3);
        setGate(docPath, gCubeSource);
        createForm(Hooks::None);
        bar = form->findChild<TQnStatusBarProgress*>();
        ASSERT_NE(bar, nullptr);
        ui.clear();
        form->show();
        if (stop == Stop::TimeLimit) {
            window = form->OpenFile(docPath);
        } else {
            const QString stopped = QStringLiteral("Чтение источника «Итоги куба» прервано.");
            const qsizetype before = inLog(form.get(), stopped);
            Stopper stopper(bar, form.get(), stop == Stop::Esc);
            window = form->OpenFile(docPath);
            EXPECT_GT(stopper.offered, 0);
            // Stopped once, the source is not read again for each view over it.
            EXPECT_EQ(inLog(form.get(), stopped) - before, 1);
        }
        ASSERT_NE(window, nullptr);
        form->mdiArea()->subWindowList().at(0)->showMaximized();
    }

    template <class T>
    T* view() const
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* v = qobject_cast<T*>(window->ContainerList().Items(i)))
                if (GetExtContainer(v)->GetMetaSource() && GetExtContainer(v)->GetMetaSource()->Caption() == kSource)
                    return v;
        ADD_FAILURE() << "no view of the kind";
        return nullptr;
    }
    QList<TQnContainer*> views() const
    {
        return {view<TQnExtDBGrid>(), view<TQnExtDBChart>(), view<TQnExtDBCube>(), view<TQnExtDBReport>()};
    }

    // What each view shows of the source's rows, in one line.
    std::string shownRows() const
    {
        QStringList grid = textsOf(view<TQnExtDBGrid>()->DBGrid()->dataModel());
        QStringList cube = textsOf(view<TQnExtDBCube>()->CubeGrid()->dataView()->model());
        QStringList chart;
        for (QAbstractSeries* s : view<TQnExtDBChart>()->chart()->series())
            if (auto* xy = qobject_cast<QXYSeries*>(s))
                for (const QPointF& p : xy->points())
                    chart << QString::number(p.y());
        chart.sort();
        QStringList report;
        for (const TPreparedPage& page : view<TQnExtDBReport>()->report().pages())
            for (const TDrawItem& item : page.items)
                if (item.text != kSource && item.text.size() < 10)
                    report << item.text;
        report.sort();
        return QStringLiteral("grid %1 | cube %2 | chart %3 | report %4")
            .arg(grid.join(' '), cube.join(' '), chart.join(' '), report.join(' '))
            .toStdString();
    }

    // «Обновить» of the view, by its button or by F11 in it.
    void refresh(TQnContainer* v, bool byKey)
    {
        if (!byKey) {
            runCommand(v, "GRID_REFRESH");
            return;
        }
        window->PageControl()->setCurrentWidget(v->parentWidget()->parentWidget());
        QTest::qWait(20);
        auto* inner = qobject_cast<TQnExtDBReport*>(v) ? static_cast<QWidget*>(v) : v->findChild<QTableView*>();
        ASSERT_NE(inner, nullptr);
        form->activateWindow();
        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_F11);
        QTest::qWait(20);
    }

    // What the program said to the user, one message after another.
    std::string messages() const { return ui.messages().join(QStringLiteral(" | ")).toStdString(); }

    QString docPath;
    TQnStatusBarProgress* bar = nullptr;
};

TEST_F(StoppedReadingViews, EveryViewKeepsItsCommandsAndItsRefreshReadsTheSourceAgain)
{
    // The commands each view shows when its source reads.
    setProgramTimeLimit(3);
    createForm(Hooks::None);
    ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
    std::vector<std::string> commands;
    for (TQnContainer* v : views())
        commands.push_back(commandsOf(v));
    const std::string read = shownRows();
    EXPECT_EQ(read, "grid 1 2 3 Кофе Сахар Чай | cube 1,00 2,00 3,00 6,00 | chart 1 2 3 | report 1 2 3 Кофе Сахар Товар Чай Число");
    // The grid, the cube and the report offer «Обновить».
    for (const int i : {0, 2, 3})
        EXPECT_NE(commands.at(i).find("GRID_REFRESH"), std::string::npos) << i;

    const struct
    {
        const char* what;
        Stop stop;
        int view;   // in views(): the grid, the cube or the report
        bool byKey;
    } cases[] = {
        {"grid / stop button", Stop::Button, 0, false}, {"grid / Esc / F11", Stop::Esc, 0, true},
        {"grid / time limit", Stop::TimeLimit, 0, false}, {"cube / stop button / F11", Stop::Button, 2, true},
        {"cube / Esc", Stop::Esc, 2, false},            {"cube / time limit", Stop::TimeLimit, 2, false},
        {"report / stop button", Stop::Button, 3, false}, {"report / Esc / F11", Stop::Esc, 3, true},
        {"report / time limit", Stop::TimeLimit, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openStopped(c.stop));
        const QString said = c.stop == Stop::TimeLimit
                                 ? QStringLiteral("Превышено время чтения источника «Итоги куба».")
                                 : QStringLiteral("Чтение источника «Итоги куба» прервано.");
        // A stop that does not work ends the test here, at the time limit.
        ASSERT_EQ(views().at(0)->notice(), said);
        for (int i = 0; i < views().size(); ++i) {
            EXPECT_EQ(views().at(i)->notice(), said) << i;
            EXPECT_EQ(commandsOf(views().at(i)), commands.at(i)) << i;
        }
        EXPECT_EQ(messages(), c.stop == Stop::TimeLimit ? said.toStdString() : "");
        TQnContainer* refreshed = views().at(c.view);

        // Read again while it still never ends: the progress offers its stop
        // (or the time limit ends it, naming the source).
        ui.clear();
        {
            std::optional<Stopper> stopper;
            if (c.stop != Stop::TimeLimit)
                stopper.emplace(bar, form.get(), c.stop == Stop::Esc);
            bool shown = false;
            QTimer probe;
            QObject::connect(&probe, &QTimer::timeout, [&] { shown |= bar->running() && !bar->stopButton()->isHidden(); });
            probe.start(100);
            QElapsedTimer clock;
            clock.start();
            ASSERT_NO_FATAL_FAILURE(refresh(refreshed, false));
            EXPECT_TRUE(shown);
            EXPECT_LT(clock.elapsed(), 4000);
        }
        EXPECT_FALSE(bar->running());
        EXPECT_EQ(messages(), c.stop == Stop::TimeLimit ? said.toStdString() : "Выполнение запроса прервано");
        EXPECT_EQ(refreshed->notice(), said);
        EXPECT_EQ(commandsOf(refreshed), commands.at(c.view));

        // The reading goes through: every view over the source shows its rows.
        setGate(docPath, gNone);
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(refresh(refreshed, c.byKey));
        QTest::qWait(100);
        EXPECT_EQ(shownRows(), read);
        for (int i = 0; i < views().size(); ++i) {
            EXPECT_EQ(views().at(i)->notice(), QString()) << i;
            EXPECT_EQ(commandsOf(views().at(i)), commands.at(i)) << i;
        }
        EXPECT_EQ(messages(), "");
    }
}

// A statement of a source that runs out of time says whose reading or
// writing it was, whatever started it.
TEST_F(StoppedReadingViews, ATimeLimitNamesTheSourceItStopped)
{
    const struct
    {
        const char* what;
        int gate;   // set once the document is open
        std::function<void()> act;
        const char* said;
    } cases[] = {
        {"refresh", gSourceOpen, [this] { runCommand(gridOfSource(window, "Итог"), "GRID_REFRESH"); },
         "Превышено время чтения источника «Итог»."},
        // The script writes the flag that makes the reading of "Итог" endless.
        {"read again after a script's write", gNone,
         [this] { dropChoice(gridOfSource(window, "Товары"), "RUN_SQLSCRIPT", QStringLiteral("Включить"))->trigger(); },
         "Превышено время чтения источника «Итог»."},
        {"post", gPost,
         [this] {
             TDataSet* ds = window->MetaSourceList().FindByCaption(QStringLiteral("Товары"))->dataSet();
             ds->first();
             ds->edit();
             ds->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Чай зелёный"));
             guardedCall([ds] { ds->post(); });
         },
         "Превышено время записи источника «Товары»."},
        // Designer mode's end reads every source again, the lookup's table too.
        {"lookup's table", gLookup,
         [this] {
             window->actEditMode()->trigger();
             window->actEditMode()->trigger();
         },
         "Превышено время чтения источника «Товары»."},
        {"cube's source", gCubeSource,
         [this] {
             window->actEditMode()->trigger();
             window->actEditMode()->trigger();
         },
         "Превышено время чтения источника «Итоги куба»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setProgramTimeLimit(1);
        setGate(docPath, gNone);
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(docPath));
        // Its sources are read at once after a write.
        showPage("Главная");
        setGate(docPath, c.gate);
        ui.clear();
        QElapsedTimer clock;
        clock.start();
        c.act();
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(messages(), c.said);
        EXPECT_EQ(gatedGoods(docPath), (QStringList{"Чай", "Кофе", "Сахар"}));
    }
}

} // namespace
