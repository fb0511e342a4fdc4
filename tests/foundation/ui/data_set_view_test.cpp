/*
 * Checks that DataSetModel over a TMemTable with a million rows does not load every row into the
 * view at once: the model reports at most 1000 rows while the table still counts all 1000000.
 */
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include <QTableView>
#include <gtest/gtest.h>

namespace {

TEST(DataSetModel, AViewOverAMillionRowsOpensAtOnce)
{
    TMemTable t;
    t.fieldDefs().add("N", TFieldType::ftInteger);
    t.createDataSet();
    TRecordStore* st = t.store();
    st->reserve(1000000);
    // appendRow returns the new row's index, and setInt fills field 0 of that row.
    for (int i = 0; i < 1000000; ++i)
        st->setInt(st->appendRow(), 0, i);
    // The rows were written straight into the store, and refresh runs before the data source and
    // model are attached.
    t.refresh();
    TDataSource src;
    src.setDataSet(&t);
    DataSetModel model(&src);
    QTableView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    EXPECT_LE(model.rowCount(), 1000);
    EXPECT_EQ(t.recordCount(), 1000000);
}

} // namespace
