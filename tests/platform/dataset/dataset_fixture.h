/*
 * Helpers shared by the dataset tests. makePeople builds a six-column TMemTable, appends five
 * fixed rows, and returns it positioned on the first row. ids walks a dataset and collects one
 * integer column of the visible records in order, then puts the cursor back. Tests build the
 * table, apply a filter or an edit, and compare the ids result with an expected list.
 */
#pragma once
#include <memory>
#include "platform/dataset/mem_table.h"
#include "platform/text/date_time.h"

namespace vesk::test {

// Five people: ID, NAME, PRICE, BORN (date), ACTIVE, GROUP_ID; row 4 has nulls.
inline std::unique_ptr<TMemTable> makePeople(QObject* owner = nullptr)
{
    auto t = std::make_unique<TMemTable>(owner);
    t->fieldDefs().add("ID", TFieldType::ftInteger, 0, true);
    t->fieldDefs().add("NAME", TFieldType::ftString, 20);
    t->fieldDefs().add("PRICE", TFieldType::ftFloat);
    t->fieldDefs().add("BORN", TFieldType::ftDate);
    t->fieldDefs().add("ACTIVE", TFieldType::ftBoolean);
    t->fieldDefs().add("GROUP_ID", TFieldType::ftInteger);
    t->createDataSet();
    t->appendRecord({1, "Иванов", 10.5, QDate(1980, 1, 2), true, 1});
    t->appendRecord({2, "Петров", 20.0, QDate(1990, 5, 6), false, 1});
    t->appendRecord({3, "O'Brien", 1.25, QDate(2000, 12, 31), true, 2});
    t->appendRecord({4, QVariant(), QVariant(), QVariant(), QVariant(), 2});
    t->appendRecord({5, "иванова", 7.0, QDate(1980, 1, 2), false, 3});
    // Tests that read fields without moving the cursor see the row with ID 1.
    t->first();
    return t;
}

// IDs of the records visible in order.
inline QList<int> ids(TDataSet& ds, const char* field = "ID")
{
    QList<int> out;
    // The caller's position is saved so the walk over every visible row does not move it for good.
    const TBookmark bm = ds.bookmark();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next())
        out << int(ds.fieldByName(field)->asInteger());
    // The saved bookmark is restored only when bookmarkValid still accepts it; otherwise the
    // cursor stays where the loop ended.
    if (ds.bookmarkValid(bm))
        ds.gotoBookmark(bm);
    ds.enableControls();
    return out;
}

} // namespace vesk::test
