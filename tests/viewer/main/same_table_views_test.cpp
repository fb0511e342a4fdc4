// Two grids over one table of orders in the main window. A record added,
// edited or deleted through the record commands of one, or rows a script
// run from it writes, show at once in the other (and in its own grid), as
// the database holds them; only the rows written are read again, so a row
// changed outside the program keeps what the grids showed until they are
// read anew.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/sql_script.h"
#include "foundation/ui/modal_driver.h"
#include "support/document_parts.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/typing.h"

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// orders.vesk with orders.db: the grids "Заказы" and "Те же заказы" of the
// table ORDERS on one page; the first offers the SQL scripts "Новый заказ"
// (order 5), "Дороже" (order 2) and "Убрать" (order 4).
void makeOrdersTwice(const QString& docPath)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("orders.db")),
        {"CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CLIENT VARCHAR(20), AMOUNT INTEGER)"},
        "INSERT INTO ORDERS VALUES (?, ?, ?)", {{1, "Альфа", 100}, {2, "Бета", 200}, {3, "Гамма", 300}}));
    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("ORDERS"), QStringLiteral("orders.db"));
    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Заказы"));
    for (const char* caption : {"Заказы", "Те же заказы"}) {
        TQnMetaSource* source = vesk::test::addAdoSource(w, QString::fromUtf8(caption), dtTable, QStringLiteral("ORDERS"));
        source->Tables().AddTable(QString(), QStringLiteral("ORDERS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
        source->Fields().AddField("ID", "ID", "5", "1", "KEY");
        source->Fields().AddField("CLIENT", "CLIENT", "20", "1", "");
        source->Fields().AddField("AMOUNT", "AMOUNT", "10", "1", "");
        TQnContainer* grid = vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
        if (QByteArray(caption) == "Заказы")
            for (const char* script : {"Новый заказ", "Дороже", "Убрать"})
                GetExtContainer(grid)->GetEnabledSQLScripts()->append(QString::fromUtf8(script));
    }
    const char* const scripts[][2] = {{"Новый заказ", "insert into ORDERS (CLIENT, AMOUNT) values ('Дельта', 400)"},
                                      {"Дороже", "update ORDERS set AMOUNT = AMOUNT + 5 where ID = 2"},
                                      {"Убрать", "delete from ORDERS where ID = 4"}};
    for (const auto& [caption, sql] : scripts)
        vesk::test::addSqlScript(w, caption, "ORDERS", sql);
    w.SaveFileAs(docPath);
}

class SameTableViews : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString docPath = tmp.filePath("orders.vesk");
        ASSERT_NO_FATAL_FAILURE(makeOrdersTwice(docPath));
        ASSERT_NO_FATAL_FAILURE(openActive(docPath));
        first = vesk::test::gridOfSource(window, "Заказы");
        second = vesk::test::gridOfSource(window, "Те же заказы");
        ASSERT_TRUE(first && second && first->dataSet()->active() && second->dataSet()->active());
        ui.clear();
    }

    // Every row a grid shows: "id client amount", top to bottom.
    static QStringList shownRows(TQnDBGrid* grid)
    {
        QStringList rows;
        DataSetModel* model = grid->DBGrid()->dataModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->data(model->index(row, c)).toString();
            rows << cells.join(' ');
        }
        return rows;
    }

    QStringList storedRows() const
    {
        return vesk::test::sqliteTexts(tmp.filePath("orders.db"),
                                       QStringLiteral("SELECT ID || ' ' || ifnull(CLIENT, '') || ' ' || AMOUNT FROM ORDERS ORDER BY ID"));
    }

    // A row changed through a connection of its own, outside the program.
    void changeOutside(const char* sql)
    {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
            other.setDatabaseName(tmp.filePath("orders.db"));
            ASSERT_TRUE(other.open());
            ASSERT_TRUE(QSqlQuery(other).exec(QString::fromUtf8(sql)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    }

    // The record window's «AMOUNT» typed anew, OK.
    void typeAmount(const char* amount)
    {
        vesk::test::onNextModal([amount](QDialog* record) {
            auto* edit = record->findChild<QLineEdit*>(QStringLiteral("edtAMOUNT"));
            ASSERT_NE(edit, nullptr);
            QApplication::setActiveWindow(record);
            edit->setFocus();
            edit->selectAll();
            vesk::test::typeText(edit, QString::fromUtf8(amount));
        }, mrOk);
    }

    TQnExtDBGrid* first = nullptr;
    TQnExtDBGrid* second = nullptr;
};

// What each command leaves in both grids: the database's rows, but for the
// row changed outside (first row, «Альфа» renamed), which was not written
// by the command and keeps what the grids showed.
TEST_F(SameTableViews, AWriteShowsAtOnceInTheOtherGridOfItsTable)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* said;
    };
    const Case cases[] = {
        {"edited", [this] {
             ASSERT_TRUE(first->dataSet()->locate(QStringLiteral("ID"), 2));
             typeAmount("250");
             vesk::test::command(first, "GRID_EDIT")->trigger();
         }, ""},
        {"added", [this] {
             typeAmount("500");
             vesk::test::command(first, "GRID_ADD")->trigger();
         }, ""},
        {"deleted", [this] {
             ASSERT_TRUE(first->dataSet()->locate(QStringLiteral("ID"), 3));
             ui.answer(mrOk);
             vesk::test::command(first, "GRID_DELETE")->trigger();
         }, "Удалить запись"},
        {"a script's insert", [this] {
             vesk::test::dropChoice(first, "RUN_SQLSCRIPT", QStringLiteral("Новый заказ"))->trigger();
         }, ""},
        {"a script's update", [this] {
             vesk::test::dropChoice(first, "RUN_SQLSCRIPT", QStringLiteral("Дороже"))->trigger();
         }, ""},
        {"a script's delete", [this] {
             vesk::test::dropChoice(first, "RUN_SQLSCRIPT", QStringLiteral("Убрать"))->trigger();
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both grids read what the database holds now.
        first->Refresh();
        second->Refresh();
        ASSERT_EQ(shownRows(second), storedRows());
        QStringList expected = storedRows();
        ASSERT_NO_FATAL_FAILURE(changeOutside("update ORDERS set CLIENT = 'Снаружи' where ID = 1"));
        ui.clear();
        c.act();
        QTest::qWait(20);
        EXPECT_EQ(ui.messages().join('\n').toStdString(), c.said);
        expected = storedRows();
        ASSERT_EQ(expected.first().toStdString(), "1 Снаружи 100");
        expected.first() = QStringLiteral("1 Альфа 100");
        EXPECT_EQ(shownRows(second).join(" | ").toStdString(), expected.join(" | ").toStdString());
        // The grid written through keeps its own order of the rows.
        QStringList own = shownRows(first);
        own.sort();
        expected.sort();
        EXPECT_EQ(own.join(" | ").toStdString(), expected.join(" | ").toStdString());
        changeOutside("update ORDERS set CLIENT = 'Альфа' where ID = 1");
    }
    EXPECT_EQ(storedRows().join(" | ").toStdString(), "1 Альфа 100 | 2 Бета 255 | 5 Дельта 400");
}

} // namespace
