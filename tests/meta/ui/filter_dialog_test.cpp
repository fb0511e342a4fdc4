/*
 * Tests the filter-by-example dialog against a SQLite table of three clients and two cities, for a
 * table source and for a query source. Each test builds a meta source with makeSource, attaches a
 * TQnMetaFilter, calls Prepare to build the input cells, and then runs Execute. onNextModal types
 * into the cells and closes the dialog with the given result. Results are checked on the source's
 * UserFilter, the data set's filter or the query's SQL, and record counts. The record edit
 * dialog's pick window is checked with the same pick callback as the filter.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include "foundation/ui/com_panel.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/ui/filter_dialog.h"
#include "meta/ui/record_edit_dialog.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/typing.h"

// Readable texts in failure reports.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Values print in angle brackets, so an empty value still shows up as <> in a report.
inline void PrintTo(const QVariant& value, std::ostream* os) { *os << '<' << value.toString().toStdString() << '>'; }

namespace {

using vesk::test::typeText;

// Clients and their cities in a SQLite file.
class FilterDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // t.db is null when the SQLite test database is unavailable, and a fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(t.db);
        TSqlDatabase& db = *t.db;
        db.execute("CREATE TABLE CITIES (CODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40))");
        db.execute("CREATE TABLE CLIENTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY_CODE VARCHAR(10), "
                   "PRICE DOUBLE PRECISION, NOTE VARCHAR(200), PHOTO BLOB)");
        // Clients 1 and 3 are in MSK at price 1.5, and client 2 is in SPB at 2.0. The record
        // counts in the tests rest on these rows. The apostrophe in O'Brien checks quote doubling.
        db.execute("INSERT INTO CITIES VALUES (?, ?)", {"MSK", "Москва"});
        db.execute("INSERT INTO CITIES VALUES (?, ?)", {"SPB", "Петербург"});
        db.execute("INSERT INTO CLIENTS (ID, NAME, CITY_CODE, PRICE) VALUES (?, ?, ?, ?)", {1, "O'Brien", "MSK", 1.5});
        db.execute("INSERT INTO CLIENTS (ID, NAME, CITY_CODE, PRICE) VALUES (?, ?, ?, ?)", {2, "Петров", "SPB", 2.0});
        db.execute("INSERT INTO CLIENTS (ID, NAME, CITY_CODE, PRICE) VALUES (?, ?, ?, ?)", {3, "Сидоров", "MSK", 1.5});
    }

    // The source is a child of the fixture's owner, so it is deleted with the fixture. A table
    // source joins CLIENTS to CITIES through alias C and relation CITY_CODE-C, which makes C.NAME
    // reachable. A query source is plain SQL.
    TQnMetaSource* makeSource(TDataType type)
    {
        auto* s = new TQnMetaSource(&owner);
        s->SetDataTechnology(dtADO);
        s->SetDataType(type);
        s->SetDataBaseName("DEMO");
        s->SetDataSetPrefix(type == dtTable ? "ds_1_" : "ds_2_");
        TSqlDatabase* raw = t.db.get();
        // The lambda captures the raw pointer, so it is valid only while the fixture's
        // TestDatabase lives.
        s->SetOnDBConnect([s, raw](QObject*, const QString&) { s->SetADOConnection(raw); });
        if (type == dtTable) {
            s->Tables().AddTable("", "CITIES", "C", "CODE", "");
            s->Tables().AddTable("", "CLIENTS", "", "ID", "CITY_CODE-C");
            s->Fields().AddField("ID", "Код", "5", "1", "KEY");
            s->Fields().AddField("NAME", "Клиент", "20", "1", "");
            // The WINDOW switch makes the city a picked field, which is why its filter cell has
            // the complex edit type.
            s->Fields().AddField("C.NAME", "Город", "20", "2", "WINDOW Города");
            s->Fields().AddField("PRICE", "Цена", "10", "2", "");
            // The memo NOTE and the blob PHOTO are described but get no filter cells.
            s->Fields().AddField("NOTE", "Примечание", "20", "3", "MEMO 3");
            s->Fields().AddField("PHOTO", "Фото", "20", "3", "");
        } else {
            // The filter conditions are written after WHERE 1=1, before ORDER BY.
            s->SetSQL({"SELECT ID, NAME, PRICE, PRICE * 2 AS DOUBLED FROM CLIENTS WHERE 1=1 ORDER BY ID"});
        }
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(s->Prepare());
        return s;
    }

    // Returns null when the data set is not a TSqlQuery.
    TSqlQuery* query(TQnMetaSource* s) { return qobject_cast<TSqlQuery*>(s->dataSet()); }

    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TestDatabase t{TestServer::SQLite};
    // owner is declared last, so it is destroyed first, which deletes the sources while the
    // database and UI scope still exist.
    QObject owner;
};

TEST_F(FilterDialog, TableSourceFiltersByExampleAndRestoresItsFilter)
{
    TQnMetaSource* s = makeSource(dtTable);
    // This filter was on the data set before the dialog. The user filter is ANDed after it, and
    // the filter is restored on clearing.
    s->dataSet()->setFilter("ID>0");
    s->dataSet()->setFiltered(true);
    TQnMetaFilter filter;
    filter.SetMetaSource(s);
    filter.Prepare();
    // The memo and the blob get no input; the city is chosen, not typed.
    QStringList labels;
    for (TQnFilterCell* c : filter.Cells())
        labels << c->label()->text();
    EXPECT_EQ(labels, (QStringList{"Код", "Клиент", "Город", "Цена"}));
    // Cells are keyed by the field name without its dot, so C.NAME becomes CNAME.
    EXPECT_EQ(filter.CellFor("CNAME")->edit()->editType(), TDBEditType::etComplex);
    EXPECT_EQ(filter.Form()->windowTitle(), "Фильтрация");
    EXPECT_EQ(filter.ButtonPanel()->btnAll()->text(), "Очистить");

    // The lambda runs when the next modal dialog shows, and then the dialog closes with mrOk.
    vesk::test::onNextModal([&](QDialog* form) {
        QApplication::setActiveWindow(form);
        vesk::test::saveScreenshot(form, "filter_dialog");
        typeText(filter.CellFor("NAME")->edit()->dbEdit(), "O'Brien");
        // The price is typed with a decimal comma. The table filter keeps 1,5, while the query
        // source writes 1.5 into its SQL.
        typeText(filter.CellFor("PRICE")->edit()->dbEdit(), "1,5");
    }, mrOk);
    ASSERT_TRUE(filter.Execute());
    // The apostrophe is doubled, and the conditions are joined with AND in cell order.
    EXPECT_EQ(s->UserFilter(), "NAME='O''Brien' AND PRICE=1,5");
    EXPECT_EQ(s->dataSet()->filter(), "ID>0 AND NAME='O''Brien' AND PRICE=1,5");
    // Only client 1 matches both conditions.
    EXPECT_EQ(s->dataSet()->recordCount(), 1);

    // "Очистить" empties the inputs without closing; OK with nothing filled
    // gives the data set its filter from before.
    vesk::test::onNextModal([&](QDialog* form) {
        QApplication::setActiveWindow(form);
        filter.ButtonPanel()->btnAll()->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(filter.Record()->fieldByName("NAME")->isNull());
    }, mrOk);
    ASSERT_TRUE(filter.Execute());
    EXPECT_EQ(s->dataSet()->filter(), "ID>0");
    // All three clients pass ID>0.
    EXPECT_EQ(s->dataSet()->recordCount(), 3);

    // Filtering by the value under the cursor; a lookup through the main table works.
    s->dataSet()->first();
    // The first record is client 1 in MSK. Filtering by its looked-up city name gives a condition
    // on the main table's CITY_CODE, which matches clients 1 and 3.
    EXPECT_TRUE(filter.FilterByField(s->dataSet()->fieldByName("CNAME")));
    EXPECT_EQ(s->UserFilter(), "CITY_CODE='MSK'");
    EXPECT_EQ(s->dataSet()->recordCount(), 2);
    filter.ClearFilter();
    EXPECT_EQ(s->dataSet()->filter(), "ID>0");
}

TEST_F(FilterDialog, QuerySourceWritesBetweenMarkersAndReplacesThemLater)
{
    TQnMetaSource* s = makeSource(dtQuery);
    TQnMetaFilter filter;
    filter.SetMetaSource(s);
    filter.Prepare();
    // A computed column is not filterable.
    EXPECT_EQ(filter.CellFor("DOUBLED"), nullptr);
    vesk::test::onNextModal([&](QDialog*) {
        typeText(filter.CellFor("NAME")->edit()->dbEdit(), "O'Brien");
        typeText(filter.CellFor("PRICE")->edit()->dbEdit(), "1,5");
    }, mrOk);
    ASSERT_TRUE(filter.Execute());
    // The conditions go between the BEGIN and END marker comments, each prefixed with AND.
    EXPECT_EQ(query(s)->sql(), "SELECT ID, NAME, PRICE, PRICE * 2 AS DOUBLED FROM CLIENTS WHERE 1=1 "
                               "/* INSERT USERFILTER BEGIN */ AND NAME='O''Brien' AND PRICE=1.5  "
                               "/* INSERT USERFILTER END */ ORDER BY ID");
    query(s)->open();
    EXPECT_EQ(query(s)->recordCount(), 1);

    vesk::test::onNextModal([&](QDialog*) {
        // ClearRecord empties the earlier inputs, so the second run filters on ID alone and its
        // text replaces what is between the markers.
        filter.ClearRecord();
        typeText(filter.CellFor("ID")->edit()->dbEdit(), "2");
    }, mrOk);
    ASSERT_TRUE(filter.Execute());
    query(s)->open();
    EXPECT_EQ(query(s)->recordCount(), 1);
    // ID 2 is Петров.
    EXPECT_EQ(query(s)->fieldByName("NAME")->asString(), "Петров");

    filter.ClearFilter();
    query(s)->open();
    // After ClearFilter all three clients are back, and no message was shown during the test.
    EXPECT_EQ(query(s)->recordCount(), 3);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(FilterDialog, PickWindowsOfFilterAndRecordDialogSetTheKey)
{
    TQnMetaSource* s = makeSource(dtTable);
    TAskWindowRec asked;
    // Records the request, then answers with key SPB and shown text Петербург.
    const TCallWindowEvent pick = [&](TAskWindowRec& request) {
        asked = request;
        TAskWindowRec answer = request;
        answer.KeyValue = "SPB";
        answer.DisplayValue = "Петербург";
        return answer;
    };
    TQnMetaFilter filter;
    filter.SetMetaSource(s);
    filter.Prepare();
    // Without an OnCallModal handler, the pick only reports that no window is given.
    filter.CallPickWindow(filter.CellFor("CNAME")->edit());
    EXPECT_EQ(ui.lastMessage(), "Не указано окно для вызова.");
    filter.SetOnCallModal(pick);
    vesk::test::onNextModal([&](QDialog*) { filter.CellFor("CNAME")->edit()->choose(); }, mrOk);
    ASSERT_TRUE(filter.Execute());
    // The key value is empty because the filter record holds no city yet.
    EXPECT_EQ(QStringList({asked.WindowCode, asked.KeyField, asked.KeyValue, asked.DisplayField, asked.FieldLabel}),
              QStringList({"Города", "CITY_CODE", "", "[NAME]", "Город"}));
    // The picked key becomes a CITY_CODE condition, and only client 2 is in SPB.
    EXPECT_EQ(s->UserFilter(), "CITY_CODE='SPB'");
    EXPECT_EQ(s->dataSet()->recordCount(), 1);

    TQnDBEditDlg dialog;
    dialog.SetMetaSource(s);
    dialog.SetOnCallModal(pick);
    dialog.Prepare();
    vesk::test::onNextModal([&](QDialog*) {
        qobject_cast<TQnDBComboEdit*>(dialog.Editor("CNAME"))->choose();
        // The window is asked with the record's current key and text.
        EXPECT_EQ(asked.KeyValue, "MSK");
        EXPECT_EQ(asked.DataField, "CNAME");
        EXPECT_EQ(asked.FieldText, "Москва");
    }, mrOk);
    // The user filter is removed so that the first record is client 1 in MSK again.
    s->SetUserFilter(QString());
    s->dataSet()->first();
    // Editing with mrOk posts SPB to client 1, which a separate query then reads from CLIENTS.
    ASSERT_TRUE(dialog.Edit());
    TSqlQuery q;
    q.setDatabase(t.db.get());
    q.setSql("SELECT CITY_CODE FROM CLIENTS WHERE ID=1");
    q.open();
    EXPECT_EQ(q.fieldByName("CITY_CODE")->asString(), "SPB");
}

TEST_F(FilterDialog, MissingSourceAndMarkersAreReported)
{
    TQnMetaFilter filter;
    // Execute returns false without a source.
    EXPECT_FALSE(filter.Execute());
    EXPECT_EQ(ui.lastMessage(), "Не указан источник для фильтрации");
    TQnMetaSource* s = makeSource(dtQuery);
    filter.SetMetaSource(s);
    filter.Prepare();
    // Execute was never called, so the query SQL holds no markers yet.
    filter.RemoveFromSQL();
    EXPECT_EQ(ui.lastMessage(), "Не найдены теги вставки фильтров в SQL-запрос");
}

} // namespace
