// The sales-by-region document of tests/fixtures/regionsales, written by hand
// from the file format, in the program's main window. Its dynamic variables
// ask the user each time the sales are read: the region from a list, whether
// only paid sales count (a yes/no question), the period in the range dialog
// and the date of the report in the date dialog; macro links put the answers
// into the sales' SQL. Its sales connection logs in under the user's name,
// and a second connection names a data provider this computer does not have.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/connection_descriptor.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "platform/db/sql_database.h"
#include "support/handwritten_document.h"
#include "support/shop_document.h"
#include "support/ui_log_capture.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Step = std::function<void(QDialog*)>;

// Each step runs on the next modal dialog shown, in order, which then closes
// with the step's result.
void onModals(std::vector<std::pair<Step, int>> steps)
{
    if (steps.empty())
        return;
    auto [step, result] = steps.front();
    steps.erase(steps.begin());
    vesk::test::onNextModal(
        [step, result, steps](QDialog* dialog) {
            if (step)
                step(dialog);
            dialog->done(result);
            onModals(steps);
        },
        mrNone);
}

// The list dialog: the item of that name chosen.
Step chooseItem(const QString& name)
{
    return [name](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        const auto items = tree->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        tree->setCurrentItem(items.front());
    };
}

// The range dialog: a reporting period of the year shown picked from its list.
Step pickPeriod(int period)
{
    return [period](QDialog* dialog) {
        for (auto* radio : dialog->findChildren<QRadioButton*>())
            if (radio->text() == QStringLiteral("Отчетный"))
                radio->click();
        auto* periods = dialog->findChild<QComboBox*>();
        ASSERT_NE(periods, nullptr);
        periods->setCurrentIndex(period);
        emit periods->activated(period);
    };
}

// The date dialog: a day and a time chosen.
Step pickDay(QDate day, QTime time)
{
    return [day, time](QDialog* dialog) {
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        auto* clock = dialog->findChild<QTimeEdit*>();
        ASSERT_TRUE(calendar && clock);
        calendar->setSelectedDate(day);
        clock->setTime(time);
    };
}

class RegionSales : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("regionsales"), QDir(tmp.path())));
        createForm(Hooks::Program);
    }

    // The document opened while the dialogs are answered by steps and the
    // yes/no question by the button question; the sales' grid.
    void open(std::vector<std::pair<Step, int>> steps, int question, const QString& path = {})
    {
        ui.answer(question);
        onModals(std::move(steps));
        ASSERT_NO_FATAL_FAILURE(openDocument(path.isEmpty() ? tmp.filePath("regionsales.vesk") : path));
        grid = vesk::test::gridOfSource(window, "Продажи");
        ASSERT_TRUE(grid && grid->dataSet() && grid->dataSet()->active());
    }

    // The numbers of the sales the grid shows, top to bottom.
    QStringList shownSales() const
    {
        QStringList numbers;
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int row = 0; row < model->rowCount(); ++row)
            numbers << model->data(model->index(row, 0)).toString();
        return numbers;
    }

    QString value(const char* variable) const
    {
        const TQnEnvVariable* v = window->Environment().Variables().FindVariable(QString::fromUtf8(variable));
        return v ? v->value : QStringLiteral("<no variable>");
    }

    // The questions the yes/no actions asked, in order.
    QStringList questions() const
    {
        QStringList texts;
        for (const auto& s : ui.shown())
            if (s.kind == ScriptedUiService::Kind::Message && s.type == TMsgDlgType::mtConfirmation)
                texts << s.text;
        return texts;
    }

    TQnExtDBGrid* grid = nullptr;
};

struct Answers
{
    friend void PrintTo(const Answers& a, std::ostream* os) { *os << a.name; }
    const char* name;
    int question;           // the answer to "Только оплаченные продажи?"
    int period;             // the reporting period picked, -1: the range dialog cancelled
    const char* paid;       // the yes/no variable afterwards
    const char* from;
    const char* to;
    const char* rangeText;  // the third output of the range action
    const char* sales;      // the numbers the grid shows
};

class RegionSalesAnswers : public RegionSales, public ::testing::WithParamInterface<Answers>
{
};

TEST_P(RegionSalesAnswers, TheSalesFollowWhatTheUserAnsweredAtOpen)
{
    const Answers& c = GetParam();
    // The region's list is not kept in the document: it opens empty and only
    // lets the user cancel, and the region is the variable's default.
    int listItems = -1;
    bool okShown = true;
    QString listCaption;
    Step emptyList = [&](QDialog* dialog) {
        listCaption = dialog->windowTitle();
        if (auto* tree = dialog->findChild<QTreeWidget*>())
            listItems = tree->topLevelItemCount();
        okShown = false;
        for (auto* b : dialog->findChildren<QAbstractButton*>())
            if (b->text().remove(QLatin1Char('&')).compare(QStringLiteral("Ок"), Qt::CaseInsensitive) == 0
                && b->isVisible())
                okShown = true;
    };
    ASSERT_NO_FATAL_FAILURE(open({{emptyList, mrCancel},
                                  {c.period >= 0 ? pickPeriod(c.period) : Step{}, c.period >= 0 ? mrOk : mrCancel},
                                  {pickDay(QDate(2026, 7, 1), QTime(10, 30, 15)), mrOk}},
                                 c.question));
    EXPECT_EQ(listCaption, QStringLiteral("Выберите регион"));
    EXPECT_EQ(listItems, 0);
    EXPECT_FALSE(okShown);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Только оплаченные продажи?")});
    // Cancelled, the list leaves the region the action held.
    EXPECT_EQ(value("REGION"), QStringLiteral("Север"));
    EXPECT_EQ(value("PAID"), QString::fromUtf8(c.paid));
    EXPECT_EQ(value("DATE_FROM"), QString::fromUtf8(c.from));
    EXPECT_EQ(value("DATE_TO"), QString::fromUtf8(c.to));
    const TQnEnvAction* range = window->Environment().Actions().FindAction(QStringLiteral("Период продаж"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->fieldValues,
              QStringLiteral("%1|%2|%3").arg(QString::fromUtf8(c.from), QString::fromUtf8(c.to),
                                             QString::fromUtf8(c.rangeText)));
    EXPECT_EQ(shownSales().join(QLatin1Char(',')), QString::fromUtf8(c.sales));
    // The date of the report, with the time the user set, in every row.
    EXPECT_EQ(vesk::test::shownCell(grid, QStringLiteral("На дату")), QStringLiteral("01.07.2026 10:30:15"));
    EXPECT_FALSE(window->Modified());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RegionSalesAnswers,
    ::testing::Values(Answers{"PaidSalesOfTheFirstHalfYear", mrOk, 16, "Да", "01.01.2026", "30.06.2026",
                              "Диапазон дат с 01.01.2026 по 30.06.2026", "1,4,6"},
                      Answers{"EverySaleOfTheFirstQuarter", mrCancel, 12, "Нет", "01.01.2026", "31.03.2026",
                              "Диапазон дат с 01.01.2026 по 31.03.2026", "1,2,4"},
                      Answers{"TheRangeCancelledKeepsTheDocumentsYear", mrCancel, -1, "Нет", "01.01.2026",
                              "31.12.2026", "", "1,2,4,6,9,12"}),
    [](const ::testing::TestParamInfo<Answers>& info) { return std::string(info.param.name); });

// The region's list filled in designer mode (as the variables' editor fills
// it): leaving designer mode reads the sales again, which asks again, and the
// region chosen from the list is the one shown.
TEST_F(RegionSales, TheRegionChosenFromTheListIsTheOneShownAfterDesignerMode)
{
    ASSERT_NO_FATAL_FAILURE(open({{Step{}, mrCancel}, {Step{}, mrCancel}, {Step{}, mrCancel}}, mrOk));
    window->SetEditMode(true);
    TQnEnvAction* regions = window->Environment().Actions().FindAction(QStringLiteral("Выберите регион"));
    ASSERT_NE(regions, nullptr);
    regions->valueList = {QStringLiteral("Север"), QStringLiteral("Юг"), QStringLiteral("Запад"),
                          QStringLiteral("Восток")};
    ui.clear();

    ui.answer(mrOk);
    onModals({{chooseItem(QStringLiteral("Юг")), mrOk}, {Step{}, mrCancel}, {Step{}, mrCancel}});
    window->SetEditMode(false);
    grid = vesk::test::gridOfSource(window, "Продажи");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(value("REGION"), QStringLiteral("Юг"));
    EXPECT_EQ(regions->fieldValues, QStringLiteral("Юг"));
    EXPECT_EQ(shownSales(), (QStringList{QStringLiteral("3"), QStringLiteral("8")}));
    EXPECT_EQ(vesk::test::shownCell(grid, QStringLiteral("Регион")), QStringLiteral("Юг"));
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Только оплаченные продажи?")});
}

// The sales connection logs in under the user's name: the list's login, which
// the document window leaves empty, so the database file's own access is
// used and the sales come as with a shared login.
TEST_F(RegionSales, TheConnectionUnderTheUsersNameConnectsAndShowsTheSales)
{
    ASSERT_NO_FATAL_FAILURE(open({{Step{}, mrCancel}, {Step{}, mrCancel}, {Step{}, mrCancel}}, mrOk));
    const TQnConnectionDescriptor* sales = window->ConnectionList().FindConnection(QStringLiteral("SALES"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->authorizationType(), 1);
    EXPECT_TRUE(sales->connected());
    EXPECT_EQ(shownSales(), (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("6"),
                                         QStringLiteral("12")}));
    EXPECT_TRUE(ui.messages().filter(QStringLiteral("SALES")).isEmpty()) << qPrintable(ui.messages().join('\n'));
}

// A provider this computer does not have: opening the document says only
// that the stock's connection is not connected (naming it), the connection's
// test says it failed and the log names why, and a save keeps the connection
// and the stock's source as the document named them.
TEST_F(RegionSales, AProviderThisComputerLacksIsNamedAndKeptBySaving)
{
    ASSERT_NO_FATAL_FAILURE(open({{Step{}, mrCancel}, {Step{}, mrCancel}, {Step{}, mrCancel}}, mrOk));
    EXPECT_EQ(ui.messages(), (QStringList{QStringLiteral("Только оплаченные продажи?"),
                                          QStringLiteral("База данных PROVIDER не подключена")}));
    TQnExtDBGrid* stock = vesk::test::gridOfSource(window, "Остатки");
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(!stock->dataSet() || !stock->dataSet()->active());
    TQnConnectionList& connections = window->ConnectionList();
    const TQnConnectionDescriptor* provider = connections.FindConnection(QStringLiteral("PROVIDER"));
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(provider->connected());
    ui.clear();

    vesk::test::UiLogCapture log;
    connections.SelectConnection(QStringLiteral("PROVIDER"));
    connections.TestCurrentConnection();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.shown().front().text.startsWith(QStringLiteral("Подключение неудачно:\n")))
        << qPrintable(ui.shown().front().text);
    EXPECT_EQ(ui.shown().front().type, TMsgDlgType::mtError);
    EXPECT_EQ(log.lines.filter(QStringLiteral("Неверное имя идентификатора или библиотека не зарегистрирована в "
                                              "системе")).size(), 1)
        << qPrintable(log.lines.join('\n'));

    window->SaveFileAs(tmp.filePath("saved.vesk"));
    ASSERT_TRUE(QFileInfo::exists(tmp.filePath("saved.vesk")));
    form->mdiArea()->closeAllSubWindows();
    QTest::qWait(20);
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(open({{Step{}, mrCancel}, {Step{}, mrCancel}, {Step{}, mrCancel}}, mrOk,
                                 tmp.filePath("saved.vesk")));
    const TQnConnectionDescriptor* kept = window->ConnectionList().FindConnection(QStringLiteral("PROVIDER"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->kind(), QStringLiteral("TAVREL"));
    EXPECT_EQ(kept->parameters(), QStringLiteral("ProgID=Quenlor.SalesProvider; ServerName=; Remote=False"));
    EXPECT_TRUE(kept->active());
    EXPECT_EQ(window->ConnectionList().FindConnection(QStringLiteral("SALES"))->authorizationType(), 1);
    const TQnMetaSource* keptStock = window->MetaSourceList().FindByCaption(QStringLiteral("Остатки"));
    ASSERT_NE(keptStock, nullptr);
    EXPECT_EQ(keptStock->DataBaseName(), QStringLiteral("PROVIDER"));
    EXPECT_EQ(keptStock->SQLText().trimmed(), QStringLiteral("select ITEM, QUANTITY from STOCK"));
    EXPECT_EQ(ui.messages().filter(QStringLiteral("PROVIDER")),
              QStringList{QStringLiteral("База данных PROVIDER не подключена")});
}

// The sales on the PostgreSQL server the tests may use (VESK_TEST_PG): the
// connection's own login names a role the server lacks. Under the user's name
// the connection takes the list's login, which the window leaves empty, so
// the connection string's own user logs in and the own login is not used;
// under the shared name the own login is refused and the user is told.
struct Login
{
    friend void PrintTo(const Login& l, std::ostream* os) { *os << l.name; }
    const char* name;
    int authType;
    bool connects;
};

class RegionSalesOnServer : public RegionSales, public ::testing::WithParamInterface<Login>
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("VESK_TEST_PG");
        if (server.isEmpty())
            GTEST_SKIP() << "VESK_TEST_PG is not set: PostgreSQL cases skipped";
        RegionSales::SetUp();
        TSqlDatabase db;
        db.setConnectionString(server);
        ASSERT_NO_THROW(db.open());
        db.execute(QStringLiteral("drop table if exists SALES"));
        db.execute(QStringLiteral("create table SALES (SALE_ID integer primary key, SALE_DATE varchar(10), "
                                  "REGION varchar(20), MANAGER varchar(30), AMOUNT numeric(12,2), PAID varchar(3))"));
        db.execute(QStringLiteral("insert into SALES values (1, '2026-01-14', 'Север', 'Орлов', 1200, 'Да'), "
                                  "(2, '2026-02-03', 'Север', 'Белова', 540.5, 'Нет'), "
                                  "(3, '2026-02-20', 'Юг', 'Гришин', 3100, 'Да'), "
                                  "(4, '2026-03-11', 'Север', 'Орлов', 780, 'Да')"));
        QByteArray connections = vesk::test::readBytes(vesk::test::fixturePath("regionsales/parts/connections.ini"));
        const auto encoded = [](QString text) { return text.replace(QLatin1Char(' '), "<SPACE_0032>").toUtf8(); };
        connections.replace("PARAM_0=Provider=SQLite;Data<SPACE_0032>Source=[FILEPATH]regionsales.sqlite",
                            "PARAM_0=" + encoded(server));
        connections.replace("LOGIN_0=\r\n", "LOGIN_0=nobody_h22\r\n");
        connections.replace("AUTH_TYPE_0=1", "AUTH_TYPE_0=" + QByteArray::number(GetParam().authType));
        ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(tmp.filePath("regionsales.vesk"), "connections.ini",
                                                            connections));
    }

    QString server;
};

TEST_P(RegionSalesOnServer, TheUsersNameTakesTheListsLoginNotTheConnectionsOwn)
{
    const Login& c = GetParam();
    onModals({{Step{}, mrCancel}, {Step{}, mrCancel}, {Step{}, mrCancel}});
    ui.answer(mrOk);
    ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("regionsales.vesk")));
    const TQnConnectionDescriptor* sales = window->ConnectionList().FindConnection(QStringLiteral("SALES"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->login(), QStringLiteral("nobody_h22"));
    EXPECT_EQ(sales->connected(), c.connects);
    grid = vesk::test::gridOfSource(window, "Продажи");
    ASSERT_NE(grid, nullptr);
    if (c.connects) {
        ASSERT_TRUE(grid->dataSet() && grid->dataSet()->active());
        EXPECT_EQ(shownSales(), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
        EXPECT_TRUE(ui.messages().filter(QStringLiteral("nobody_h22")).isEmpty())
            << qPrintable(ui.messages().join('\n'));
    } else {
        EXPECT_TRUE(!grid->dataSet() || !grid->dataSet()->active() || grid->dataSet()->recordCount() == 0);
        EXPECT_FALSE(ui.messages().filter(QStringLiteral("nobody_h22")).isEmpty())
            << qPrintable(ui.messages().join('\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(Logins, RegionSalesOnServer,
                         ::testing::Values(Login{"UnderTheUsersName", 1, true}, Login{"UnderTheSharedName", 0, false}),
                         [](const ::testing::TestParamInfo<Login>& info) { return std::string(info.param.name); });

} // namespace
