/*
 * Tests how a data set's moves and edits reach the things that follow it. A detail table is linked
 * to a master through a TDataSource, and the test reads which rows it shows as the master moves. A
 * TDataSource is checked for the state, field and data callbacks it fires. DataSetModel is checked
 * as it shows a data set's visible fields in pages, and as it reacts to posts, appends, inserts,
 * filters and closing. In each test the data set is filled before the source or model is attached,
 * so only notices sent after the link are checked.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>
#include "dataset_fixture.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"

using namespace vesk::test;

namespace {

TEST(MasterDetail, DetailFollowsTheMasterRecordAndTakesItsKey)
{
    TMemTable groups;
    groups.fieldDefs().add("GID", TFieldType::ftInteger);
    groups.createDataSet();
    for (int g : {1, 2, 3, 4})
        groups.appendRecord({g});
    groups.first();
    TDataSource masterSrc;
    masterSrc.setDataSet(&groups);
    auto people = makePeople();
    people->setMasterSource(&masterSrc);
    people->setMasterFields("GID");
    people->setDetailFields("GROUP_ID");
    // The master is on GID 1 after first(), so the detail shows only the people whose GROUP_ID is
    // 1.
    EXPECT_EQ(ids(*people), (QList<int>{1, 2}));
    groups.next();
    EXPECT_EQ(ids(*people), (QList<int>{3, 4}));
    // Moving the master also puts the detail on the first row that matches, here ID 3.
    EXPECT_EQ(people->fieldByName("ID")->asInteger(), 3);
    groups.last();
    // No person has GROUP_ID 4, so the detail is empty while the master is on the last group.
    EXPECT_TRUE(people->isEmpty());
    people->append();
    // A record appended to the detail takes GROUP_ID from the master's current GID, here 4, with
    // no explicit set.
    EXPECT_EQ(people->fieldByName("GROUP_ID")->asInteger(), 4);
    people->fieldByName("ID")->setAsInteger(8);
    people->post();
    EXPECT_EQ(ids(*people), QList<int>{8});
    // A master that stops notifying (controls disabled) leaves the detail alone.
    groups.disableControls();
    // Controls are disabled, so moving the master back to GID 1 sends nothing, and the detail
    // still shows only the row just posted.
    groups.first();
    EXPECT_EQ(ids(*people), QList<int>{8});
    groups.enableControls();
    // Enabling controls again passes on the master's position, and the detail catches up to GID 1.
    EXPECT_EQ(ids(*people), (QList<int>{1, 2}));
    people->setMasterSource(nullptr);
    // Unlinked, the detail shows every row: five from the fixture plus the one posted above.
    EXPECT_EQ(people->recordCount(), 6);
}

TEST(DataSource, NotifiesStateFieldAndRecordChanges)
{
    auto t = makePeople();
    TDataSource src;
    QStringList log;
    src.setOnStateChange([&](TDataSource* s) { log << "state " + dataSetStateName(s->state()); });
    src.setOnDataChange([&](TDataSource*, TField* f) { log << (f ? "field " + f->fieldName() : QString("data")); });
    src.setDataSet(t.get());
    // Attaching the source fires notices of its own; clearing the log keeps only those caused by
    // the steps below.
    log.clear();
    t->next();
    t->edit();
    t->fieldByName("NAME")->setAsString("x");
    t->post();
    // next() gives one data notice, edit() a state change, setAsString a field notice naming NAME,
    // and post() a change back to browse followed by a data notice.
    EXPECT_EQ(log, (QStringList{"data", "state dsEdit", "field NAME", "state dsBrowse", "data"}));
    log.clear();
    src.setEnabled(false);
    // A disabled source reports dsInactive whatever state the data set is in.
    EXPECT_EQ(src.state(), TDataSetState::dsInactive);
    log.clear();
    t->next();
    // While the source is disabled, moving the data set logs nothing.
    EXPECT_TRUE(log.isEmpty());
    src.setEnabled(true);
    // AutoEdit lets a control start editing; without it edit() refuses.
    src.setAutoEdit(false);
    // With AutoEdit off, src.edit() returns false and the data set is not put into edit.
    EXPECT_FALSE(src.edit());
    src.setAutoEdit(true);
    EXPECT_TRUE(src.edit());
    // src.edit() put the data set into edit, so it is cancelled before the data set is destroyed.
    t->cancel();
    // A source forgets a data set that dies.
    t.reset();
    EXPECT_EQ(src.dataSet(), nullptr);
    // Once the data set is destroyed the source's pointer is null, and state() falls back to
    // dsInactive.
    EXPECT_EQ(src.state(), TDataSetState::dsInactive);
}

TEST(DataSetModel, ShowsVisibleFieldsAndFetchesInPages)
{
    TMemTable t;
    t.fieldDefs().add("N", TFieldType::ftInteger);
    t.fieldDefs().add("HIDDEN", TFieldType::ftString, 5);
    t.fieldDefs().add("P", TFieldType::ftFloat);
    t.createDataSet();
    // Controls are disabled while 1000 rows are appended, so no notice is sent for each row.
    t.disableControls();
    for (int i = 0; i < 1000; ++i)
        t.appendRecord({i, "h", i / 4.0});
    t.enableControls();
    // With HIDDEN hidden, the model has two columns, N and P.
    t.fieldByName("HIDDEN")->setVisible(false);
    t.fieldByName("P")->setDisplayLabel("Цена");
    t.fieldByName("P")->setDisplayFormat("0.00");
    t.first();
    TDataSource src;
    src.setDataSet(&t);
    DataSetModel model(&src);
    model.setPageSize(100);
    src.setDataSet(nullptr);
    // Detaching and attaching the source again makes the model load its rows once more with the
    // 100-row page set above.
    src.setDataSet(&t);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Цена");
    // Row 5 holds P = 5 / 4.0 = 1.25, formatted by 0.00 and shown as 1,25.
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), "1,25");
    EXPECT_EQ(model.data(model.index(5, 0), DataSetModel::FieldValueRole).toInt(), 5);
    // Editing through the model goes through the cursor.
    EXPECT_TRUE(model.setData(model.index(7, 1), "3,5"));
    // setData moves the cursor to the edited row. Model row 7 is record 8, because recNo counts
    // from 1. The data set stays in edit until the post below.
    EXPECT_EQ(t.recNo(), 8);
    t.post();
    EXPECT_DOUBLE_EQ(t.fieldByName("P")->asFloat(), 3.5);
    // A post keeps the view's rows; an appended row shows up when all were shown.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    t.setRecNo(3);
    t.edit();
    t.fieldByName("P")->setAsFloat(9);
    t.post();
    EXPECT_EQ(resets.count(), 0);
    // Record 3 is model row 2; its new value shows there without a model reset.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "9,00");
    while (model.canFetchMore({}))
        model.fetchMore({});
    t.appendRecord({1000, "h", 1.0});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 1001);
    // A record being inserted shows as a row of its own in the current one's
    // place; the stored rows keep their values, one row down.
    t.setRecNo(2);
    t.insert();
    t.fieldByName("N")->setAsInteger(-1);
    EXPECT_EQ(model.rowCount(), 1002);
    // Record 2 is model row 1, so the inserted record shows there, and the stored record with N =
    // 1 moves to row 2.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "-1");
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "1");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::EditRole).toString(), "0,25");
    // cancel() drops the inserted record.
    t.cancel();
    // A filter resets the rows.
    t.setFilter("N < 10");
    t.setFiltered(true);
    // N runs from 0 to 1000, so N < 10 keeps ten rows.
    EXPECT_EQ(model.rowCount(), 10);
    t.close();
    EXPECT_EQ(model.rowCount(), 0);
    // A closed data set leaves the model with neither rows nor columns.
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace
