// An order book in the main window: a script run from the orders' grid that
// adds an order (an SQL script, or a Pascal script's ExecSQL) shows the new
// order at once in every view that reads the orders (a view of the database
// over them included), each back on its record, and reads nothing else: not
// the clients beside them, not the archive's table of the same name in
// another file, not the virtual database. A view of the orders on a page not
// shown reads them when the user shows its page. A script that changes no
// row reads nothing at all. Reads are counted as the statements the
// databases run, and as the rows-changed notices of the virtual table.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/sql_script.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_script.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_data_set.h"
#include "platform/db/sqlite_handle.h"
#include "support/document_parts.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"
#include "viewer/doc_chart.h"
#include "viewer/layout_page_control.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Counts the statements an SQLite connection runs that hold a text.
class StatementCounter
{
public:
    explicit StatementCounter(TSqlDatabase* db) : m_handle(db ? sqliteHandle(db->qtDatabase()) : nullptr)
    {
        if (m_handle)
            sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &traced, this);
    }
    ~StatementCounter()
    {
        if (m_handle)
            sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    }
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    bool watching() const { return m_handle != nullptr; }
    int count(const char* text) const
    {
        int n = 0;
        for (const QString& statement : m_statements)
            n += statement.contains(QString::fromUtf8(text), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    void clear() { m_statements.clear(); }

private:
    static int traced(unsigned, void* self, void*, void* text)
    {
        static_cast<StatementCounter*>(self)->m_statements << QString::fromUtf8(static_cast<const char*>(text));
        return 0;
    }

    sqlite3* m_handle;
    QStringList m_statements;
};

// What each view's source is read by: a text its statement holds.
const char* const kReadOrders = "FROM \"ORDERS\"";
const char* const kReadClients = "FROM \"CLIENTS\"";
const char* const kReadSums = "from ORDER_SUMS";
const char* const kReadJournal = "from ORDERS order by ID";

// "orders.db" with the orders, the clients and a view of the sums per client;
// "archive.db" with a table ORDERS of its own; the virtual database "Склад".
// On the page "Заказы" grids of the orders, the clients, the sums, the
// archive and the stock; on the page "Журнал" a grid of the orders read by a
// query. The scripts: SQL "Новый заказ" and "Без изменений", Pascal
// "NewOrder" and "NoChange", all offered by the orders' grid.
void makeOrderBook(const QString& docPath)
{
    const QDir dir = QFileInfo(docPath).dir();
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        dir.filePath(QStringLiteral("orders.db")),
        {"CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CLIENT INTEGER, AMOUNT REAL)",
         "CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME TEXT)",
         "INSERT INTO CLIENTS VALUES (1, 'Альфа'), (2, 'Бета')",
         "CREATE VIEW ORDER_SUMS AS SELECT CLIENT AS ID, SUM(AMOUNT) AS AMOUNT FROM ORDERS GROUP BY CLIENT"},
        "INSERT INTO ORDERS VALUES (?, ?, ?)", {{1, 1, 100.0}, {2, 2, 200.0}, {3, 1, 300.0}}));
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        dir.filePath(QStringLiteral("archive.db")), {"CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CLIENT INTEGER, AMOUNT REAL)"},
        "INSERT INTO ORDERS VALUES (?, ?, ?)", {{1, 1, 10.0}}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("ORDERS"), QStringLiteral("orders.db"));
    vesk::test::addSqliteConnection(w, QStringLiteral("ARCHIVE"), QStringLiteral("archive.db"));
    TMemTable* rest = w.CDSSession()->AddDatabase(QStringLiteral("Склад"))->AddTable(QStringLiteral("REST"));
    rest->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    rest->fieldDefs().add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    rest->createDataSet();
    rest->appendRecord({1, 5.0});

    const auto addFields = [](TQnMetaSource* source, QStringList names) {
        for (const QString& name : names)
            source->Fields().AddField(name, name, QStringLiteral("10"), QStringLiteral("1"),
                                      name == QLatin1String("ID") ? QStringLiteral("KEY") : QString());
    };
    const auto table = [&](const char* caption, const char* connection, const char* name, const QStringList& fields) {
        TQnMetaSource* source = vesk::test::addAdoSource(w, QString::fromUtf8(caption), dtTable, QString::fromUtf8(connection));
        source->Tables().AddTable(QString(), QString::fromUtf8(name), QStringLiteral("T"), QStringLiteral("ID"), QString());
        addFields(source, fields);
        return source;
    };
    const auto query = [&](const char* caption, const char* sql) {
        TQnMetaSource* source = vesk::test::addAdoSource(w, QString::fromUtf8(caption), dtQuery, QStringLiteral("ORDERS"));
        source->SetSQL({QString::fromUtf8(sql)});
        addFields(source, {QStringLiteral("ID"), QStringLiteral("AMOUNT")});
        return source;
    };
    const QStringList orderFields{QStringLiteral("ID"), QStringLiteral("CLIENT"), QStringLiteral("AMOUNT")};
    TQnMetaSource* orders = table("Заказы", "ORDERS", "ORDERS", orderFields);
    TQnMetaSource* clients = table("Клиенты", "ORDERS", "CLIENTS", {QStringLiteral("ID"), QStringLiteral("NAME")});
    TQnMetaSource* sums = query("Суммы", "select ID, AMOUNT from ORDER_SUMS");
    TQnMetaSource* archive = table("Архив", "ARCHIVE", "ORDERS", orderFields);
    TQnMetaSource* stock = vesk::test::addShopSource(w, "Остатки", dtCDE, "Склад", "REST", {"ID", "AMOUNT"});
    TQnMetaSource* journal = query("Журнал", "select ID, AMOUNT from ORDERS order by ID");

    const char* const scripts[][2] = {{"Новый заказ", "insert into ORDERS values (0, 2, 400)"},
                                      {"Без изменений", "update ORDERS set AMOUNT = 0 where ID = 99"}};
    for (const auto& [caption, sql] : scripts)
        vesk::test::addSqlScript(w, caption, "ORDERS", sql);
    const char* const pascal[][2] = {{"NewOrder", "insert into ORDERS values (5, 1, 500)"},
                                     {"NoChange", "delete from ORDERS where ID = 99"}};
    for (const auto& [name, sql] : pascal) {
        TScript* script = w.MetaScript().AddScript(QString::fromUtf8(name));
        ASSERT_NE(script, nullptr);
        script->Text = QStringLiteral("begin\n  ExecSQL('ORDERS', '%1');\nend.").arg(QString::fromUtf8(sql));
    }
    // A script that writes the grid's record through the source itself.
    TScript* setAmount = w.MetaScript().AddScript(QStringLiteral("SetAmount"));
    ASSERT_NE(setAmount, nullptr);
    setAmount->Text = QStringLiteral("begin\n  SetFieldValue('AMOUNT', 260);\nend.");

    QWidget* main = w.PageControl()->AddPage(QStringLiteral("Заказы"));
    TQnContainer* ordersGrid = vesk::test::addContainer(w, main, ekGrid, orders, TQnExtDBGrid::OfferedLines());
    for (const auto& [caption, sql] : scripts)
        GetExtContainer(ordersGrid)->GetEnabledSQLScripts()->append(QString::fromUtf8(caption));
    for (const auto& [name, sql] : pascal)
        GetExtContainer(ordersGrid)->GetEnabledScripts()->append(QString::fromUtf8(name));
    GetExtContainer(ordersGrid)->GetEnabledScripts()->append(QStringLiteral("SetAmount"));
    for (TQnMetaSource* source : {clients, sums, archive, stock})
        vesk::test::addContainer(w, main, ekGrid, source);
    // The sums as bars too, whose "Все данные" shows the rows drawn.
    sums->Fields()[0]->Switch = QStringLiteral("KEY;GRAPH_X");
    sums->Fields()[1]->Switch = QStringLiteral("GRAPH_Y");
    vesk::test::addContainer(w, main, ekChart, sums, TQnExtDBChart::OfferedLines());
    vesk::test::addContainer(w, w.PageControl()->AddPage(QStringLiteral("Журнал")), ekGrid, journal);
    w.SaveFileAs(docPath);
}

// What a grid shows in a column, top to bottom, and its current row's key.
QString shown(TQnDBGrid* grid, const char* caption)
{
    QStringList texts;
    DataSetModel* model = grid->DBGrid()->dataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(caption))
            for (int row = 0; row < model->rowCount(); ++row)
                texts << model->data(model->index(row, c)).toString();
    return texts.join(' ') + QStringLiteral(" @") + vesk::test::shownCell(grid, QStringLiteral("ID"));
}

class ScriptWrites : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeOrderBook(tmp.filePath("orders.vesk")));
        vesk::test::keepForHand(tmp.path(), {"orders.vesk", "orders.db", "archive.db"});
        createForm(Hooks::Program);
        ASSERT_NO_FATAL_FAILURE(openDocument(tmp.filePath("orders.vesk")));
        QTest::qWait(20);
        for (const char* caption : {"Заказы", "Клиенты", "Суммы", "Архив", "Остатки", "Журнал"})
            ASSERT_NE(grid(caption), nullptr) << caption;
        // The user stands on the second record of each source.
        for (const char* caption : {"Заказы", "Клиенты", "Суммы", "Журнал"})
            grid(caption)->dataSet()->setRecNo(2);
        showPage("Заказы");
        orders = std::make_unique<StatementCounter>(databaseOf("Заказы"));
        archive = std::make_unique<StatementCounter>(databaseOf("Архив"));
        ASSERT_TRUE(orders->watching() && archive->watching());
        QObject::connect(grid("Остатки")->metaSource(), &TDataSource::dataSetChanged, window,
                         [this] { ++stockNotices; });
        ui.clear();
    }
    void TearDown() override
    {
        orders.reset();
        archive.reset();
        MainWindowTest::TearDown();
    }

    TQnExtDBGrid* grid(const char* caption) const { return vesk::test::gridOfSource(window, caption); }
    TSqlDatabase* databaseOf(const char* caption) const
    {
        auto* ds = qobject_cast<TSqlDataSet*>(grid(caption)->dataSet());
        return ds ? ds->database() : nullptr;
    }
    void runScript(const char* pictureName, const char* name)
    {
        QAction* choice = vesk::test::dropChoice(grid("Заказы"), pictureName, QString::fromUtf8(name));
        ASSERT_NE(choice, nullptr) << name;
        choice->trigger();
        QTest::qWait(20);
    }
    // How many times each view's source was read since the counters started.
    std::string reads() const
    {
        return QStringLiteral("Заказы %1, Суммы %2, Клиенты %3, Архив %4, Остатки %5, Журнал %6")
            .arg(orders->count(kReadOrders))
            .arg(orders->count(kReadSums))
            .arg(orders->count(kReadClients))
            .arg(archive->count("FROM"))
            .arg(stockNotices)
            .arg(orders->count(kReadJournal))
            .toStdString();
    }

    std::unique_ptr<StatementCounter> orders, archive;
    int stockNotices = 0;
};

struct ScriptCase
{
    const char* picture;
    const char* name;
    const char* ordersShown;
    const char* sumsShown;
};

} // namespace

// The new order shows at once where the orders are read, each view on its
// record; the journal on the page not shown reads it when its page shows.
TEST_F(ScriptWrites, AScriptThatAddsAnOrderReadsOnlyTheViewsOfTheOrders)
{
    const ScriptCase cases[] = {
        {"RUN_SQLSCRIPT", "Новый заказ", "0 1 2 3 @2", "1 2 @2"},
        {"RUN_PASCALSCRIPT", "NewOrder", "0 1 2 3 5 @2", "1 2 @2"},
    };
    const char* const sums[] = {"400 600 @2", "900 600 @2"};
    const char* const journal[] = {"0 1 2 3 @2", "0 1 2 3 5 @2"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ScriptCase& c = cases[i];
        SCOPED_TRACE(c.name);
        showPage("Заказы");
        orders->clear();
        archive->clear();
        stockNotices = 0;
        ASSERT_NO_FATAL_FAILURE(runScript(c.picture, c.name));
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        EXPECT_EQ(shown(grid("Заказы"), "ID").toStdString(), c.ordersShown);
        EXPECT_EQ(shown(grid("Суммы"), "ID").toStdString(), c.sumsShown);
        EXPECT_EQ(shown(grid("Суммы"), "AMOUNT").toStdString(), sums[i]);
        EXPECT_EQ(shown(grid("Клиенты"), "NAME").toStdString(), "Альфа Бета @2");
        EXPECT_EQ(reads(), "Заказы 1, Суммы 1, Клиенты 0, Архив 0, Остатки 0, Журнал 0");

        showPage("Журнал");
        EXPECT_EQ(shown(grid("Журнал"), "ID").toStdString(), journal[i]);
        EXPECT_EQ(reads(), "Заказы 1, Суммы 1, Клиенты 0, Архив 0, Остатки 0, Журнал 1");
        // Shown again, it is not read again.
        showPage("Заказы");
        showPage("Журнал");
        EXPECT_EQ(reads(), "Заказы 1, Суммы 1, Клиенты 0, Архив 0, Остатки 0, Журнал 1");
    }
}

// A script whose statements change no row reads no source, not even the one
// of the grid that ran it; the grid stays as it was.
TEST_F(ScriptWrites, AScriptThatChangesNoRowReadsNothing)
{
    for (const auto& [picture, name] : {std::pair{"RUN_SQLSCRIPT", "Без изменений"},
                                        std::pair{"RUN_PASCALSCRIPT", "NoChange"}}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(runScript(picture, name));
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        EXPECT_EQ(shown(grid("Заказы"), "ID").toStdString(), "1 2 3 @2");
        showPage("Журнал");
        showPage("Заказы");
        EXPECT_EQ(reads(), "Заказы 0, Суммы 0, Клиенты 0, Архив 0, Остатки 0, Журнал 0");
    }
}

// An order edited in its record window or by a script through the source's
// record, or deleted, from the orders' grid shows at once in the views that
// read the orders: the sums, and the bars of the sums with the rows of their
// "Все данные"; the journal on the page not shown reads it when its page
// shows; nothing else is read.
TEST_F(ScriptWrites, ARecordEditedOrDeletedInItsGridShowsInTheViewsOfTheOrders)
{
    TQnExtDBChart* bars = nullptr;
    for (int i = 0; i < window->ContainerList().Count(); ++i)
        if (auto* chart = qobject_cast<TQnExtDBChart*>(window->ContainerList().Items(i)))
            bars = chart;
    ASSERT_NE(bars, nullptr);
    // The amounts "Все данные" of the bars shows.
    const auto dataWindow = [bars] {
        QAction* all = nullptr;
        for (int i = 0; i < bars->bill().count(); ++i)
            if (bars->bill().getItem(i)->pictureName == QLatin1String("CUBE_DRILLDOWN"))
                all = bars->bill().getItem(i)->action;
        QString texts = QStringLiteral("<no command>");
        if (!all)
            return texts;
        vesk::test::onNextModal([&texts](QDialog* dialog) {
            auto* grid = dialog->findChild<TQnDBGrid*>();
            texts = grid ? shown(grid, "AMOUNT") : QStringLiteral("<no grid>");
        }, QDialog::Accepted);
        all->trigger();
        return texts;
    };
    ASSERT_EQ(dataWindow().toStdString(), "400 200 @2");

    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* said;
        const char* ordersShown;
        const char* sums;
        const char* journal;
    };
    const Case cases[] = {
        {"edited", [this] {
             vesk::test::onNextModal([](QDialog* record) {
                 auto* amount = record->findChild<QLineEdit*>(QStringLiteral("edtAMOUNT"));
                 ASSERT_NE(amount, nullptr);
                 QApplication::setActiveWindow(record);
                 amount->setFocus();
                 amount->selectAll();
                 vesk::test::typeText(amount, QStringLiteral("250"));
             }, mrOk);
             vesk::test::command(grid("Заказы"), "GRID_EDIT")->trigger();
         }, "", "1 2 3 @2", "400 250", "1 2 3 @2"},
        {"written by a script", [this] { runScript("RUN_PASCALSCRIPT", "SetAmount"); },
         "", "1 2 3 @2", "400 260", "1 2 3 @2"},
        {"deleted", [this] {
             ui.answer(mrOk);
             vesk::test::command(grid("Заказы"), "GRID_DELETE")->trigger();
         }, "Удалить запись", "1 3 @3", "400", "1 3 @3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showPage("Заказы");
        grid("Заказы")->dataSet()->setRecNo(2);
        orders->clear();
        archive->clear();
        stockNotices = 0;
        ui.clear();
        c.act();
        QTest::qWait(20);
        EXPECT_EQ(ui.messages().join('\n').toStdString(), c.said);
        EXPECT_EQ(shown(grid("Заказы"), "ID").toStdString(), c.ordersShown);
        EXPECT_EQ(shown(grid("Суммы"), "AMOUNT").section(" @", 0, 0).toStdString(), c.sums);
        EXPECT_EQ(dataWindow().section(" @", 0, 0).toStdString(), c.sums);
        EXPECT_EQ(orders->count(kReadSums), 1);
        EXPECT_EQ(orders->count(kReadClients) + archive->count("FROM") + stockNotices + orders->count(kReadJournal), 0)
            << reads();
        showPage("Журнал");
        EXPECT_EQ(shown(grid("Журнал"), "ID").toStdString(), c.journal);
        EXPECT_EQ(orders->count(kReadJournal), 1) << reads();
    }
}
