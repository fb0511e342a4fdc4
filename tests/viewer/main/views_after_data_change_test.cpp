// A payroll document in the main window: after every command that changes
// the rows under a source (a transfer group, clearing the virtual database,
// an SQL script, a Pascal script, a record edited or deleted, a refresh) each
// grid, cube (with its drill-down), chart and report over that source shows
// the rows the data now holds, with no command of its own.
#include "main_form_fixture.h"
#include "data/sql_script.h"
#include "foundation/bill.h"
#include "foundation/ini_file.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_script.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/report/report_template.h"
#include "support/run_watchdog.h"
#include "support/sqlite_file.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"
#include "viewer/recent_files.h"
#include "visualizers/chart_plan.h"

#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <functional>

namespace {

struct FieldLine
{
    const char* name;
    const char* caption;
    const char* switches;
};
const FieldLine kPayFields[] = {
    {"ID", "Код", ""},
    {"EMPLOYEE", "Сотрудник", "CUBE_DIM; GRAPH_X; GRAPH_CAPTION"},
    {"MONTH", "Месяц", "CUBE_DIM"},
    {"AMOUNT", "Сумма", "CUBE_SUM; GRAPH_Y"},
};
const char* const kPages[] = {"Ведомость", "Начисления"};

// "payroll.db" with February's accruals; the virtual database "Зарплата"
// whose table PAYROLL holds January's payroll; the sources "Ведомость" (the
// virtual table) and "Начисления" (the accruals); the transfer group
// "Расчёт" that adds the accruals to the payroll; the SQL script
// "Индексация" and the Pascal script "Bonus", both raising the accruals; a
// page of each source with a grid, a cube, a chart and a report.
void makePayrollDocument(const QString& docPath)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("payroll.db")),
        {"CREATE TABLE ACCRUALS (ID INTEGER PRIMARY KEY, EMPLOYEE TEXT, MONTH TEXT, AMOUNT REAL)"},
        "INSERT INTO ACCRUALS (ID, EMPLOYEE, MONTH, AMOUNT) VALUES (?, ?, ?, ?)",
        {{11, "Иванов", "02.2024", 1100.0}, {12, "Петрова", "02.2024", 2100.0}, {13, "Сидоров", "02.2024", 900.0}}));
    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("PAYROLL"), QStringLiteral("payroll.db"));
    TMemTable* pay = w.CDSSession()->AddDatabase(QStringLiteral("Зарплата"))->AddTable(QStringLiteral("PAYROLL"));
    pay->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    pay->fieldDefs().add(QStringLiteral("EMPLOYEE"), TFieldType::ftString, 40);
    pay->fieldDefs().add(QStringLiteral("MONTH"), TFieldType::ftString, 10);
    pay->fieldDefs().add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    pay->createDataSet();
    pay->appendRecord({1, QStringLiteral("Иванов"), QStringLiteral("01.2024"), 1000.0});
    pay->appendRecord({2, QStringLiteral("Петрова"), QStringLiteral("01.2024"), 2000.0});

    TQnMetaSource* payroll = w.MetaSourceList().AddNew();
    payroll->SetCaption(QStringLiteral("Ведомость"));
    payroll->SetDataTechnology(dtCDE);
    payroll->SetDataType(dtTable);
    payroll->SetDataBaseName(QStringLiteral("Зарплата"));
    payroll->Tables().AddTable(QString(), QStringLiteral("PAYROLL"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    TQnMetaSource* accruals = vesk::test::addAdoSource(w, QStringLiteral("Начисления"), dtTable, QStringLiteral("PAYROLL"));
    accruals->Tables().AddTable(QString(), QStringLiteral("ACCRUALS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
    for (TQnMetaSource* source : {payroll, accruals})
        for (const FieldLine& f : kPayFields)
            source->Fields().AddField(QString::fromUtf8(f.name), QString::fromUtf8(f.caption), "10", "1",
                                      QString::fromUtf8(f.switches));

    auto* charge = new TQnDBCharge;
    charge->SetComponentCaption(QStringLiteral("Февраль"));
    charge->SetDataTechnology(dtCDE);
    charge->SetDBAlias(QStringLiteral("Зарплата"));
    charge->SetDestTableName(QStringLiteral("PAYROLL"));
    charge->SetMetaSource(accruals);
    charge->SetYoke(QStringLiteral("Расчёт"));
    for (const char* field : {"ID", "EMPLOYEE", "MONTH", "AMOUNT"})
        charge->Accordance().Add({QString::fromUtf8(field), QString::fromUtf8(field)});
    w.ChargeList().AddCharge(charge);

    auto script = std::make_unique<TQnSQLScript>();
    script->setSQLCaption(QStringLiteral("Индексация"));
    script->setTechnology(dtADO);
    script->setDatabaseName(QStringLiteral("PAYROLL"));
    script->setSQL({QStringLiteral("update ACCRUALS set AMOUNT = AMOUNT * 2")});
    w.SQLScriptList().Add(std::move(script));
    TScript* bonus = w.MetaScript().AddScript(QStringLiteral("Bonus"));
    ASSERT_NE(bonus, nullptr);
    bonus->Text =
        QStringLiteral("begin\n  ExecSQL('PAYROLL', 'update ACCRUALS set AMOUNT = AMOUNT + 5');\nend.");
    // A script that never ends, offered by the accruals' grid only.
    w.MetaScript().AddScript(QStringLiteral("Loop"))->Text = QStringLiteral("repeat until false;");

    for (TQnMetaSource* source : {payroll, accruals}) {
        QWidget* sheet = w.PageControl()->AddPage(source->Caption());
        const std::pair<int, QStringList> kinds[] = {{ekGrid, TQnExtDBGrid::OfferedLines()},
                                                     {ekCube, TQnExtDBCube::OfferedLines()},
                                                     {ekChart, TQnExtDBChart::OfferedLines()},
                                                     {ekReport, TQnExtDBReport::OfferedLines()}};
        for (const auto& [kind, lines] : kinds) {
            TQnContainer* c = vesk::test::addContainer(w, sheet, kind, source, lines);
            GetExtContainer(c)->GetEnabledScripts()->append(QStringLiteral("Bonus"));
            GetExtContainer(c)->GetEnabledSQLScripts()->append(QStringLiteral("Индексация"));
            if (auto* chart = qobject_cast<TQnExtDBChart*>(c))
                chart->SetGraphType(TGraphType::gtLine);
            if (kind == ekGrid && source == accruals)
                GetExtContainer(c)->GetEnabledScripts()->append(QStringLiteral("Loop"));
        }
    }
    w.SaveFileAs(docPath);
}

// A number as a view writes it ("1 100,00", "1100"), or nothing for a text
// that is no number.
std::optional<double> number(QString text)
{
    text.remove(QChar(' ')).remove(QChar(0xa0)).remove(QChar(0x202f)).replace(QChar(','), QChar('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

using Amounts = std::vector<double>;

Amounts sorted(Amounts a)
{
    std::sort(a.begin(), a.end());
    return a;
}

// The amounts the rows of a data set hold, read through a cursor of its own.
Amounts amountsOf(TDataSet* ds)
{
    Amounts out;
    if (!ds || !ds->active())
        return out;
    const TBookmark at = ds->bookmark();
    for (ds->first(); !ds->eof(); ds->next())
        out.push_back(ds->fieldByName(QStringLiteral("AMOUNT"))->asFloat());
    if (ds->bookmarkValid(at))
        ds->gotoBookmark(at);
    return sorted(out);
}

// The numbers a table model shows in a column of that caption (every column
// when empty).
Amounts shownIn(const QAbstractItemModel* model, const QString& caption = QString())
{
    Amounts out;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!caption.isEmpty() && model->headerData(c, Qt::Horizontal).toString() != caption)
            continue;
        for (int r = 0; r < model->rowCount(); ++r)
            if (const auto n = number(model->index(r, c).data().toString()))
                out.push_back(*n);
    }
    return sorted(out);
}

// The cube's grand total (its largest figure), or "nothing" for an empty cube.
std::string cubeTotal(TQnExtDBCube* cube)
{
    const Amounts shown = shownIn(cube->CubeGrid()->dataView()->model());
    return shown.empty() ? std::string("nothing") : QString::number(shown.back()).toStdString();
}

std::string totalOf(const Amounts& amounts)
{
    double total = 0;
    for (double a : amounts)
        total += a;
    return amounts.empty() ? std::string("nothing") : QString::number(total).toStdString();
}

Amounts chartPoints(TQnExtDBChart* chart)
{
    Amounts out;
    for (QAbstractSeries* s : chart->chart()->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(s))
            for (const QPointF& p : xy->points())
                out.push_back(p.y());
        if (auto* bars = qobject_cast<QBarSeries*>(s))
            for (QBarSet* set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    out.push_back(set->at(i));
    }
    return sorted(out);
}

// The report's printed amounts: the numbers of the column under "Сумма".
Amounts reportAmounts(TQnExtDBReport* report)
{
    Amounts out;
    for (const TPreparedPage& page : report->report().pages()) {
        double left = -1;
        for (const TDrawItem& item : page.items)
            if (item.text == QStringLiteral("Сумма"))
                left = item.rect.left();
        for (const TDrawItem& item : page.items)
            if (item.rect.left() == left && item.text != QStringLiteral("Сумма"))
                if (const auto n = number(item.text))
                    out.push_back(*n);
    }
    return sorted(out);
}

template <class T>
T* viewOn(TVeskViewForm* window, const QString& caption)
{
    for (int i = 0; i < window->ContainerList().Count(); ++i)
        if (auto* v = qobject_cast<T*>(window->ContainerList().Items(i)))
            if (GetExtContainer(v)->GetMetaSource() && GetExtContainer(v)->GetMetaSource()->Caption() == caption)
                return v;
    return nullptr;
}

class ViewsAfterDataChange : public MainForm
{
protected:
    void SetUp() override
    {
        MainForm::SetUp();
        InstallProgramHooks([this]() -> QWidget* { return form.get(); });
        makePayrollDocument(tmp.filePath("payroll.vesk"));
        vesk::test::keepForHand(tmp.path(), {"payroll.vesk", "payroll.db"});
        window = openInNewForm(tmp.filePath("payroll.vesk"));
        ASSERT_NE(window, nullptr);
        // Each page shown once, as a user looks at it; the reports print the
        // automatic table of their source.
        for (const char* page : kPages) {
            showPage(page);
            auto* report = viewOn<TQnExtDBReport>(window, QString::fromUtf8(page));
            ASSERT_NE(report, nullptr);
            report->report().setTemplate(TReportTemplate::automaticTable(
                *report->MetaSource()->dataSet(), QStringLiteral("ReportDataSet"), QString::fromUtf8(page)));
            report->ShowReport();
        }
        ui.clear();
    }

    // Every view over the source shows the amounts its data holds (and its
    // cube's drill-down the record behind the cell of "Сидоров" when he has one).
    void expectViewsShowTheData(const char* sourceCaption, const char* after, const Amounts& expected)
    {
        SCOPED_TRACE(std::string(after) + ", source " + sourceCaption);
        const QString caption = QString::fromUtf8(sourceCaption);
        auto* grid = viewOn<TQnExtDBGrid>(window, caption);
        auto* cube = viewOn<TQnExtDBCube>(window, caption);
        auto* chart = viewOn<TQnExtDBChart>(window, caption);
        auto* report = viewOn<TQnExtDBReport>(window, caption);
        ASSERT_TRUE(grid && cube && chart && report);
        EXPECT_EQ(amountsOf(grid->dataSet()), expected) << "the data itself";
        EXPECT_EQ(shownIn(grid->DBGrid()->dataModel(), QStringLiteral("Сумма")), expected) << "grid";
        EXPECT_EQ(cubeTotal(cube), totalOf(expected)) << "cube";
        EXPECT_EQ(chartPoints(chart), expected) << "chart";
        EXPECT_EQ(reportAmounts(report), expected) << "report";
    }

    // The item of the main form's menu with that caption, triggered.
    void runMenuItem(QMenu* menu, const char* caption)
    {
        QAction* found = nullptr;
        for (QAction* item : menu->actions())
            if (item->text().remove('&') == QString::fromUtf8(caption))
                found = item;
        ASSERT_NE(found, nullptr) << caption;
        found->trigger();
    }

    // The choice of a view's drop-down command (by its picture) with that caption, triggered.
    void runDropChoice(TQnContainer* view, const char* pictureName, const char* caption)
    {
        QAction* found = nullptr;
        for (int i = 0; i < view->bill().count(); ++i)
            if (const TQnBillItem* item = view->bill().getItem(i);
                item->pictureName == QLatin1String(pictureName) && item->dropMenu)
                for (QAction* choice : item->dropMenu->actions())
                    if (choice->text().remove('&') == QString::fromUtf8(caption))
                        found = choice;
        ASSERT_NE(found, nullptr) << caption;
        found->trigger();
    }

    // A view's command (by its picture), triggered as its key does.
    void runCommand(TQnContainer* view, const char* pictureName)
    {
        QAction* found = nullptr;
        for (int i = 0; i < view->bill().count(); ++i)
            if (const TQnBillItem* item = view->bill().getItem(i); item->pictureName == QLatin1String(pictureName))
                found = item->action;
        ASSERT_NE(found, nullptr) << pictureName;
        found->trigger();
    }

    // What the payroll cube's drill-down shows for the cell of that amount:
    // the number of records and their amounts.
    std::string drillDown(double amount)
    {
        auto* cube = viewOn<TQnExtDBCube>(window, QStringLiteral("Ведомость"));
        QAbstractItemModel* model = cube->CubeGrid()->dataView()->model();
        QModelIndex cell;
        for (int r = 0; r < model->rowCount() && !cell.isValid(); ++r)
            for (int c = 0; c < model->columnCount() && !cell.isValid(); ++c)
                if (number(model->index(r, c).data().toString()) == amount)
                    cell = model->index(r, c);
        if (!cell.isValid())
            return "<no cell>";
        cube->CubeGrid()->dataView()->setCurrentIndex(cell);
        std::string shown = "<no window>";
        cube->setDetailWindow([&](TDataSet* detail) { shown = std::to_string(detail->recordCount()) + ":" +
                                                             (amountsOf(detail).empty() ? std::string("-") : QString::number(amountsOf(detail).front()).toStdString()); });
        cube->RunDrillDown();
        return shown;
    }
};

} // namespace

TEST_F(ViewsAfterDataChange, EveryViewShowsTheRowsAfterEachDataCommand)
{
    expectViewsShowTheData("Ведомость", "opened", {1000, 2000});
    expectViewsShowTheData("Начисления", "opened", {900, 1100, 2100});

    runMenuItem(form->chargeMenu(), "Расчёт");
    expectViewsShowTheData("Ведомость", "Заливка", {900, 1000, 1100, 2000, 2100});
    EXPECT_EQ(drillDown(900), "1:900");
    EXPECT_TRUE(vesk::test::saveScreenshot(viewOn<TQnExtDBCube>(window, QStringLiteral("Ведомость")),
                                           QStringLiteral("payroll_cube_after_fill")));

    ui.answer(mrOk);
    runMenuItem(form->clearDataMenu(), "Зарплата");
    expectViewsShowTheData("Ведомость", "Очистка данных", {});
    EXPECT_EQ(drillDown(900), "<no cell>");
    runMenuItem(form->chargeMenu(), "Расчёт");
    expectViewsShowTheData("Ведомость", "Заливка again", {900, 1100, 2100});

    showPage("Начисления");
    auto* accruals = viewOn<TQnExtDBGrid>(window, QStringLiteral("Начисления"));
    runDropChoice(accruals, "RUN_SQLSCRIPT", "Индексация");
    // The grid reads its rows anew after the script; the other views follow
    // as the window next waits for the user.
    QApplication::processEvents();
    expectViewsShowTheData("Начисления", "SQL script", {1800, 2200, 4200});
    // A Pascal script's statements are shown as an SQL script's are.
    runDropChoice(accruals, "RUN_PASCALSCRIPT", "Bonus");
    QApplication::processEvents();
    expectViewsShowTheData("Начисления", "Pascal script", {1805, 2205, 4205});
    runCommand(accruals, "GRID_REFRESH");
    expectViewsShowTheData("Начисления", "Pascal script, «Обновить»", {1805, 2205, 4205});

    // A record edited in the grid and posted, then one deleted by the grid's command.
    TDataSet* ds = accruals->dataSet();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), 13));
    ds->edit();
    ds->fieldByName(QStringLiteral("AMOUNT"))->setAsFloat(950);
    ds->post();
    QApplication::processEvents();
    expectViewsShowTheData("Начисления", "record edited", {950, 2205, 4205});
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), 12));
    ui.answer(mrOk);
    accruals->DeleteRecords();
    expectViewsShowTheData("Начисления", "record deleted", {950, 2205});

    // The table changed by another program; the grid's «Обновить» reads it anew.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("payroll_other"));
        db.setDatabaseName(tmp.filePath("payroll.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO ACCRUALS (ID, EMPLOYEE, MONTH, AMOUNT) VALUES (14, 'Орлов', '02.2024', 700)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("payroll_other"));
    runCommand(accruals, "GRID_REFRESH");
    expectViewsShowTheData("Начисления", "Обновить", {700, 950, 2205});
    // Nothing said but the questions before the clearing and the deleting.
    EXPECT_EQ(ui.messages().join('|').toStdString(),
              "Вы уверены что хотите стереть данные в виртуальной БД?|Удалить запись");
}

// The cube rebuilt at the end of a transfer group shows its own progress
// inside the group's: the group's progress stays, with its block of input,
// until the group is done.
TEST_F(ViewsAfterDataChange, ACubeRebuiltInsideATransferKeepsTheTransfersProgress)
{
    showPage("Ведомость");
    auto* bar = form->findChild<TQnStatusBarProgress*>();
    ASSERT_NE(bar, nullptr);
    auto* cube = viewOn<TQnExtDBCube>(window, QStringLiteral("Ведомость"));
    ASSERT_NE(cube, nullptr);
    QStringList seen;
    bar->setOnDisableApplication([&](QObject*) { seen << "input blocked"; });
    bar->setOnEnableApplication([&](QObject*) { seen << "input taken"; });
    const QMetaObject::Connection shown = QObject::connect(
        cube->CubeGrid()->dataView()->model(), &QAbstractItemModel::modelReset, cube, [&] { seen << "cube shown"; });
    window->RunChargeGroup(QStringLiteral("Расчёт"));
    QObject::disconnect(shown);
    bar->setOnDisableApplication(nullptr);
    bar->setOnEnableApplication(nullptr);
    seen.removeDuplicates();
    EXPECT_EQ(seen.join(", ").toStdString(), "input blocked, cube shown, input taken");
    EXPECT_FALSE(bar->running());
    expectViewsShowTheData("Ведомость", "Заливка", {900, 1000, 1100, 2000, 2100});
}

namespace {

// The command run, then every document window of the form closed at once,
// from inside the program's event loop as an unattended run closes them.
// Says "gone" once the windows went, with what their views showed anew
// after they had closed ("gone, N views shown anew"), or "open" when one stayed.
std::string closedRightAfter(TfrmMain& form, const std::function<void()>& command)
{
    std::string result = "open";
    int shownAnew = 0;
    int left = 0;
    // What the program had still to do (views shown after the opening) is
    // done first: a user gives the command when the program waits for one.
    QCoreApplication::sendPostedEvents();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        command();
        const QList<QMdiSubWindow*> subs = form.mdiArea()->subWindowList();
        left = int(subs.size());
        for (QMdiSubWindow* sub : subs) {
            QObject::connect(sub, &QObject::destroyed, &loop, [&] {
                if (--left > 0)
                    return;
                result = shownAnew == 0 ? "gone" : "gone, " + std::to_string(shownAnew) + " views shown anew";
                loop.quit();
            });
            sub->close();
            // A closed window's views show nothing more.
            for (QAbstractItemModel* model : sub->findChildren<QAbstractItemModel*>())
                QObject::connect(model, &QAbstractItemModel::modelReset, &loop, [&] { ++shownAnew; });
        }
        if (subs.isEmpty())
            loop.quit();
    });
    // Only a guard against a window that never goes.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace

// Every command that changes the rows under the views (the opening of a
// source whose script is stopped by its time limit among them), the window
// closed at once after it while the views had yet to show the change: the
// window goes and shows nothing more, only what the command itself said is
// said, and the change stays in the data.
TEST_F(ViewsAfterDataChange, TheWindowClosedAtOnceAfterEachDataCommandGoesCleanly)
{
    // A run past a second is stopped; the limit goes with the test.
    struct TimeLimit
    {
        TimeLimit()
        {
            TQnIniFile ini(TQnRecentFiles::programIniPath());
            ini.WriteString(QStringLiteral("SCRIPTS"), QStringLiteral("TIME_LIMIT"), QStringLiteral("1"));
        }
        ~TimeLimit() { QFile::remove(TQnRecentFiles::programIniPath()); }
    } limit;
    const QString path = tmp.filePath("payroll.vesk");
    // The same document with an endless AFTEROPEN script on the accruals.
    const QString looping = tmp.filePath("payroll-loop.vesk");
    {
        TVeskViewForm w;
        w.OpenFile(path);
        w.MetaSourceList().FindByCaption(QStringLiteral("Начисления"))->SetScriptName(skAfterOpen, QStringLiteral("Loop"));
        w.SaveFileAs(looping);
    }
    const QString database = tmp.filePath("payroll.db");
    auto accrualsGrid = [this] { return viewOn<TQnExtDBGrid>(window, QStringLiteral("Начисления")); };
    const struct
    {
        const char* what;
        const char* document;      // opened before the command; none for the opening itself
        std::function<void()> command;
        const char* said;          // what the command said (first lines), "|"-joined
        const char* accrualsSum;   // the accruals' total in payroll.db afterwards
    } cases[] = {
        {"nothing, the pages just shown", "payroll.vesk", [] {}, "", "4100"},
        {"opening with a script stopped by its time limit", nullptr,
         [&] { form->OpenFile(looping); }, "Ошибка выполнения скрипта 'Loop'", "4100"},
        {"transfer", "payroll.vesk", [&] { runMenuItem(form->chargeMenu(), "Расчёт"); }, "", "4100"},
        {"clearing", "payroll.vesk", [&] { runMenuItem(form->clearDataMenu(), "Зарплата"); },
         "Вы уверены что хотите стереть данные в виртуальной БД?", "4100"},
        {"SQL script", "payroll.vesk", [&] { runDropChoice(accrualsGrid(), "RUN_SQLSCRIPT", "Индексация"); }, "",
         "8200"},
        {"Pascal script", "payroll.vesk", [&] { runDropChoice(accrualsGrid(), "RUN_PASCALSCRIPT", "Bonus"); }, "",
         "8215"},
        {"script stopped by its time limit", "payroll.vesk",
         [&] { runDropChoice(accrualsGrid(), "RUN_PASCALSCRIPT", "Loop"); }, "Ошибка выполнения скрипта 'Loop'",
         "8215"},
        {"record edited", "payroll.vesk",
         [&] {
             TDataSet* ds = accrualsGrid()->dataSet();
             ASSERT_TRUE(ds->locate(QStringLiteral("ID"), 13));
             ds->edit();
             ds->fieldByName(QStringLiteral("AMOUNT"))->setAsFloat(1000);
             ds->post();
         },
         "", "7410"},
    };
    // The window of the set-up goes first.
    ui.answer(mrNo);
    ASSERT_EQ(closedRightAfter(*form, [] {}).substr(0, 4), "gone");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.document) {
            window = openMaximized(*form, tmp.filePath(QString::fromUtf8(c.document)));
            ASSERT_NE(window, nullptr);
            showPage("Начисления");
        }
        ui.clear();
        // The confirmation of the clearing, then "do not save" on closing.
        if (std::string(c.what) == "clearing")
            ui.answer(mrOk);
        ui.answer(mrNo);
        // A time limit that fails ends at the test's stop.
        const vesk::test::RunWatchdog watchdog;
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (auto* bar = form->findChild<TQnStatusBarProgress*>(); bar && watchdog.ranOut())
                bar->stopButton()->click();
        });
        stopper.start(100);
        EXPECT_EQ(closedRightAfter(*form, c.command), "gone");
        stopper.stop();
        ASSERT_FALSE(watchdog.ranOut()) << "the time limit did not end the run";
        EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
        QStringList said;
        for (const QString& text : ui.messages())
            if (!text.startsWith(QStringLiteral("Сохранить изменения")))
                said << text.section(QStringLiteral("\r\n"), 0, 0);
        EXPECT_EQ(said.join('|').toStdString(), c.said);
        EXPECT_EQ(vesk::test::sqliteTexts(database, QStringLiteral("SELECT SUM(AMOUNT) FROM ACCRUALS")),
                  QStringList{QString::fromUtf8(c.accrualsSum)});
    }
}
