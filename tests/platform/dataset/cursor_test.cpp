/*
 * Tests the cursor behaviour of the people memory table. The StateErrors suite covers operations
 * done in the wrong state and the messages they raise. The Cursor tests cover Bof and Eof, edit,
 * insert and delete positions, event order, failing writes with retry, bookmarks, indexes and key
 * search, Lookup, field order and persistent fields, and held notifications. StateErrors builds a
 * fresh table for each case, runs prepare and then the action, and requires an EQnError whose
 * message contains a given fragment. Locate runs each search without and then with an index on the
 * searched fields and expects the same answer.
 */
#include <gtest/gtest.h>
#include <functional>
#include "dataset_fixture.h"
#include "platform/dataset/data_source.h"

using namespace vesk::test;

namespace {

// Operations that must fail in a given state, with the message they give.
struct StateErrorCase
{
    // Printed when the action fails to raise.
    const char* name;
    // Brings the table into the state the case needs; it runs before the action and must not
    // raise.
    std::function<void(TMemTable&)> prepare;
    // The operation that must throw an EQnError.
    std::function<void(TMemTable&)> action;
    // A UTF-8 fragment the error message must contain; it need not be the whole message.
    const char* messagePart;
};

class StateErrors : public ::testing::TestWithParam<StateErrorCase> {};

TEST_P(StateErrors, RaiseWithAMessage)
{
    auto t = makePeople();
    // The object name makes messages start with "People:", which the first case checks.
    t->setObjectName("People");
    GetParam().prepare(*t);
    try {
        GetParam().action(*t);
        FAIL() << GetParam().name << " did not raise";
    } catch (const EQnError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().messagePart))) << e.what();
    }
}

// A prepare step for cases that start from the freshly opened table in browse state.
const auto nothing = [](TMemTable&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, StateErrors,
    ::testing::Values(
        StateErrorCase{"next on closed", [](TMemTable& t) { t.close(); }, [](TMemTable& t) { t.next(); },
                       "People: Невозможно выполнить операцию на закрытом наборе данных"},
        StateErrorCase{"edit on closed", [](TMemTable& t) { t.close(); }, [](TMemTable& t) { t.edit(); },
                       "закрытом наборе"},
        StateErrorCase{"write in browse", nothing, [](TMemTable& t) { t.fieldByName("NAME")->setAsString("x"); },
                       "не в режиме редактирования"},
        StateErrorCase{"missing field", nothing, [](TMemTable& t) { t.fieldByName("NOPE"); },
                       "Поле 'NOPE' не найдено"},
        StateErrorCase{"required field", nothing,
                       [](TMemTable& t) { t.append(); t.fieldByName("NAME")->setAsString("x"); t.post(); },
                       "Поле 'ID' должно иметь значение"},
        StateErrorCase{"read-only field", [](TMemTable& t) { t.fieldByName("NAME")->setReadOnly(true); },
                       [](TMemTable& t) { t.edit(); t.fieldByName("NAME")->setAsString("x"); },
                       "Поле 'NAME' не может быть изменено"},
        StateErrorCase{"read-only data set", [](TMemTable& t) { t.setReadOnly(true); },
                       [](TMemTable& t) { t.edit(); }, "только для чтения"},
        StateErrorCase{"delete on empty", [](TMemTable& t) { t.emptyDataSet(); },
                       [](TMemTable& t) { t.deleteRecord(); }, "пустом наборе данных"},
        StateErrorCase{"bad integer text", [](TMemTable& t) { t.edit(); },
                       [](TMemTable& t) { t.fieldByName("ID")->setAsString("1,5"); }, "'1,5'"},
        StateErrorCase{"bad date text", [](TMemTable& t) { t.edit(); },
                       [](TMemTable& t) { t.fieldByName("BORN")->setAsString("31.02.2020"); }, "31.02.2020"},
        // A field with a label is named by it, as the user knows the field.
        StateErrorCase{"bad date text of a labelled field",
                       [](TMemTable& t) { t.fieldByName("BORN")->setDisplayLabel("Дата рождения"); t.edit(); },
                       [](TMemTable& t) { t.fieldByName("BORN")->setAsString("31.02.2020"); },
                       "'31.02.2020' не является допустимым значением даты и времени (поле 'Дата рождения')"},
        StateErrorCase{"bad integer value of a labelled field",
                       [](TMemTable& t) { t.fieldByName("ID")->setDisplayLabel("Номер"); t.edit(); },
                       [](TMemTable& t) { t.fieldByName("ID")->setValue(QStringLiteral("abc")); },
                       "'abc' не является допустимым целым значением (поле 'Номер')"},
        StateErrorCase{"labelled read-only field",
                       [](TMemTable& t) {
                           t.fieldByName("NAME")->setDisplayLabel("Имя");
                           t.fieldByName("NAME")->setReadOnly(true);
                       },
                       [](TMemTable& t) { t.edit(); t.fieldByName("NAME")->setAsString("x"); },
                       "Поле 'Имя' не может быть изменено"},
        StateErrorCase{"smallint range", [](TMemTable& t) { t.edit(); },
                       [](TMemTable& t) {
                           // The prepare step left the table in edit state. It returns to browse
                           // so the table can be closed and the new smallint field added. 40000 is
                           // outside the smallint range of -32768 to 32767, and the message quotes
                           // it.
                           t.checkBrowseMode();
                           t.close();
                           t.fieldDefs().add("S", TFieldType::ftSmallint);
                           t.open();
                           t.edit();
                           t.fieldByName("S")->setAsInteger(40000);
                       },
                       "40000"},
        StateErrorCase{"find key without index", nothing, [](TMemTable& t) { t.findKey({1}); },
                       "Нет активного индекса"},
        StateErrorCase{"stale bookmark", nothing,
                       [](TMemTable& t) {
                           // The bookmark of record ID 1 goes stale once that record is deleted.
                           const TBookmark bm = t.bookmark();
                           t.deleteRecord();
                           t.gotoBookmark(bm);
                       },
                       "Запись не найдена"},
        StateErrorCase{"add field while open", nothing,
                       [](TMemTable& t) { t.addField("C", TFieldType::ftString, 5, TFieldKind::fkCalculated); },
                       "открытом наборе данных"},
        StateErrorCase{"index on unknown field", nothing, [](TMemTable& t) { t.setIndexFieldNames("NAME;NOPE"); },
                       "Поле 'NOPE' не найдено"}));

TEST(Cursor, NextOnTheLastRecordSetsEofPriorOnTheFirstSetsBof)
{
    auto t = makePeople();
    // A freshly opened table stands on its first record with Bof set.
    EXPECT_TRUE(t->bof());
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->recNo(), 1);
    t->prior();
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 1);
    t->last();
    // last() sets Eof as well as moving to record 5.
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recNo(), 5);
    t->prior();
    EXPECT_FALSE(t->eof());
    t->next();
    EXPECT_FALSE(t->eof());
    t->next();   // past the last record: Eof, the cursor stays
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 5);
    // moveBy returns the rows actually moved: from record 5 back three gives -3 and record 2.
    EXPECT_EQ(t->moveBy(-3), -3);
    EXPECT_EQ(t->recNo(), 2);
    // From record 2 only three rows remain, so moveBy(10) returns 3 and sets Eof.
    EXPECT_EQ(t->moveBy(10), 3);
    EXPECT_TRUE(t->eof());
    t->setRecNo(3);
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 3);
    t->emptyDataSet();
    EXPECT_TRUE(t->isEmpty());
    EXPECT_TRUE(t->bof());
    EXPECT_TRUE(t->eof());
    // An empty data set reports record number 0 with both Bof and Eof set.
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_EQ(t->recordCount(), 0);
}

TEST(Cursor, EditPostCancelDeleteAndInsertPositions)
{
    auto t = makePeople();
    t->setRecNo(2);
    t->edit();
    EXPECT_EQ(t->state(), TDataSetState::dsEdit);
    t->fieldByName("NAME")->setAsString("Сидоров");
    // During an edit, oldValue still gives the posted value.
    EXPECT_EQ(t->fieldByName("NAME")->oldValue().toString(), "Петров");
    t->cancel();
    EXPECT_EQ(t->fieldByName("NAME")->asString(), "Петров");
    t->edit();
    t->fieldByName("NAME")->setAsString("Сидоров");
    t->next();   // moving posts a modified record
    EXPECT_EQ(t->state(), TDataSetState::dsBrowse);
    t->prior();
    EXPECT_EQ(t->fieldByName("NAME")->asString(), "Сидоров");
    // Insert goes before the current record, Append to the end.
    t->insert();
    t->fieldByName("ID")->setAsInteger(10);
    t->post();
    // The record inserted at position 2 goes before ID 2, and the cursor stays on the new record.
    EXPECT_EQ(ids(*t), (QList<int>{1, 10, 2, 3, 4, 5}));
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 10);
    t->append();
    t->fieldByName("ID")->setAsInteger(11);
    t->post();
    EXPECT_EQ(ids(*t), (QList<int>{1, 10, 2, 3, 4, 5, 11}));
    // An appended record goes last and the cursor is on it, record 7.
    EXPECT_EQ(t->recNo(), 7);
    // Delete keeps the position; deleting in insert state only cancels.
    t->setRecNo(2);
    // Deleting record 2 (ID 10) leaves the cursor on the record that followed, ID 2.
    t->deleteRecord();
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 2);
    t->insert();
    // Deleting in insert state only cancels the insert: the order is unchanged and the state is
    // browse again.
    t->deleteRecord();
    EXPECT_EQ(t->state(), TDataSetState::dsBrowse);
    EXPECT_EQ(ids(*t), (QList<int>{1, 2, 3, 4, 5, 11}));
    t->last();
    t->deleteRecord();
    // Deleting the last record moves the cursor to the new last record, ID 5.
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 5);
    // Edit on an empty data set inserts.
    t->emptyDataSet();
    t->edit();
    EXPECT_EQ(t->state(), TDataSetState::dsInsert);
}

TEST(Cursor, EventsRunInOrderAndAssigningReplaces)
{
    auto t = makePeople();
    QStringList log;
    t->setBeforePost([&](TDataSet*) { log << "first"; });
    // Assigning a second handler replaces the first, so "first" never appears in the log.
    t->setBeforePost([&](TDataSet*) { log << "BeforePost"; });
    t->setAfterPost([&](TDataSet*) { log << "AfterPost"; });
    // Filling ID in AfterInsert lets the post succeed without a value set by hand.
    t->setAfterInsert([&](TDataSet* ds) { log << "AfterInsert"; ds->fieldByName("ID")->setAsInteger(77); });
    t->setOnNewRecord([&](TDataSet*) { log << "OnNewRecord"; });
    t->setAfterDelete([&](TDataSet*) { log << "AfterDelete"; });
    t->setAfterScroll([&](TDataSet*) { log << "AfterScroll"; });
    t->append();
    t->post();
    t->deleteRecord();
    // Append runs OnNewRecord, AfterScroll and then AfterInsert. Post and delete follow. The
    // delete removes the appended ID 77, so the ids are back to 1 through 5.
    EXPECT_EQ(log, (QStringList{"OnNewRecord", "AfterScroll", "AfterInsert", "BeforePost", "AfterPost", "AfterDelete"}));
    EXPECT_EQ(ids(*t), (QList<int>{1, 2, 3, 4, 5}));
}

// A data set whose writes fail until told otherwise.
class FailingTable : public TMemTable
{
public:
    // The number of coming inserts to reject; each rejected one counts it down.
    int failures = 0;
    // Counts delete attempts; each one is rejected.
    int deletes = 0;

protected:
    void doApplyInsert(TRowValues& v) override
    {
        if (failures > 0) {
            --failures;
            throw EDataSetError("запись отклонена");
        }
        // The first column gets a generated key of 1000, which the row shows after the post.
        v[0] = 1000;   // a generated key
    }
    void doApplyDelete(const TRowValues&) override
    {
        ++deletes;
        throw EDataSetError("удаление отклонено");
    }
};

TEST(Cursor, FailedPostKeepsTheEditAndOnPostErrorMayRetry)
{
    FailingTable t;
    t.fieldDefs().add("ID", TFieldType::ftInteger);
    t.createDataSet();
    t.failures = 1;
    t.append();
    t.fieldByName("ID")->setAsInteger(1);
    EXPECT_THROW(t.post(), EDataSetError);
    // A failed post keeps the insert state and its values, and adds no row.
    EXPECT_EQ(t.state(), TDataSetState::dsInsert);
    EXPECT_EQ(t.recordCount(), 0);
    int errors = 0;
    t.failures = 2;
    // The handler asks to retry. The two planned failures each call it once, and the third attempt
    // succeeds.
    t.setOnPostError([&](TDataSet*, const EQnError&, TDataAction& a) { ++errors; a = TDataAction::daRetry; });
    t.post();
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("ID")->asInteger(), 1000);
    // The rejected delete raises and the row stays.
    EXPECT_THROW(t.deleteRecord(), EDataSetError);
    EXPECT_EQ(t.recordCount(), 1);
}

TEST(Cursor, BookmarksSurviveReorderingAndDieWithTheRow)
{
    auto t = makePeople();
    t->setRecNo(3);
    const TBookmark bm = t->bookmark();
    t->setIndexFieldNames("NAME");
    t->first();
    // The bookmark finds ID 3 again though the NAME index has changed the order.
    t->gotoBookmark(bm);
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 3);
    t->setFilter("ID <> 3");
    t->setFiltered(true);
    // A bookmark to a row hidden by the filter is invalid and valid again once the filter is
    // removed; emptying the table invalidates it for good.
    EXPECT_FALSE(t->bookmarkValid(bm));
    t->setFiltered(false);
    EXPECT_TRUE(t->bookmarkValid(bm));
    t->emptyDataSet();
    EXPECT_FALSE(t->bookmarkValid(bm));
}

TEST(Cursor, IndexesOrderFindKeyAndNamedDefinitions)
{
    auto t = makePeople();
    t->setIndexFieldNames("NAME");   // nulls first, by character codes
    // Character codes put the Latin O'Brien (3) before the Cyrillic names and capitals before
    // lowercase, so иванова (5) comes last. The null name (4) comes first.
    EXPECT_EQ(ids(*t), (QList<int>{4, 3, 1, 2, 5}));
    EXPECT_TRUE(t->findKey({"Петров"}));
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 2);
    // findKey needs an exact key. findNearest goes to the first key not less than "Петр", which is
    // Петров, ID 2.
    EXPECT_FALSE(t->findKey({"Петр"}));
    t->findNearest({"Петр"});
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 2);
    // Groups and prices both descend: group 3 (ID 5), then group 2 with price 1.25 (ID 3) before
    // the null price (ID 4), then group 1 with 20 (ID 2) before 10.5 (ID 1).
    t->addIndex("BY_GROUP", "GROUP_ID;PRICE", ixDescending);
    t->setIndexName("BY_GROUP");
    // Choosing a named index clears the index field names; setting field names later clears the
    // index name.
    EXPECT_EQ(t->indexFieldNames(), "");
    EXPECT_EQ(ids(*t), (QList<int>{5, 3, 4, 2, 1}));
    // findKey takes one value per index field, here group 2 and price 1.25.
    EXPECT_TRUE(t->findKey({2, 1.25}));
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), 3);
    // With the last argument naming NAME, иванова sorts next to Иванов, so NAME compares without
    // regard to case.
    t->addIndex("CI", "NAME", 0, {}, "NAME");
    t->setIndexName("CI");
    EXPECT_EQ(ids(*t), (QList<int>{4, 3, 1, 5, 2}));
    t->setIndexFieldNames("BORN;ID");
    EXPECT_EQ(t->indexName(), "");
    EXPECT_EQ(ids(*t), (QList<int>{4, 1, 5, 2, 3}));
    // A posted record takes its place in the order.
    t->append();
    t->fieldByName("ID")->setAsInteger(6);
    t->fieldByName("BORN")->setAsString("01.01.1985");
    t->post();
    // The posted record born in 1985 takes fourth place in the BORN;ID order, and the cursor
    // follows it.
    EXPECT_EQ(t->recNo(), 4);
    EXPECT_EQ(ids(*t), (QList<int>{4, 1, 5, 6, 2, 3}));
    t->setIndexFieldNames("");
    // Without index field names, the rows return to the order they were added in.
    EXPECT_EQ(ids(*t), (QList<int>{1, 2, 3, 4, 5, 6}));
}

struct LocateCase
{
    // One field name, or several separated by semicolons.
    const char* fields;
    // A single value, or a QVariantList with one value per field.
    QVariant values;
    TLocateOptions options;
    int expectedId;   // 0: not found
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, FindsTheFirstMatch)
{
    auto t = makePeople();
    t->setRecNo(2);
    const bool found = t->locate(GetParam().fields, GetParam().values, GetParam().options);
    EXPECT_EQ(found, GetParam().expectedId != 0);
    // A failed search leaves the cursor on record 2, where it started.
    EXPECT_EQ(t->fieldByName("ID")->asInteger(), found ? GetParam().expectedId : 2);
    // The same through an index on the searched fields.
    t->setIndexFieldNames(GetParam().fields);
    t->first();
    EXPECT_EQ(t->locate(GetParam().fields, GetParam().values, GetParam().options), found);
    if (found) {
        EXPECT_EQ(t->fieldByName("ID")->asInteger(), GetParam().expectedId);
    }
}

// Text is converted to the field's type ("3" finds ID 3, "02.01.1980" finds the date), while "abc"
// just finds nothing. Case matters unless loCaseInsensitive is given, and loPartialKey matches a
// prefix. A null value finds the record with a null name, ID 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    ::testing::Values(LocateCase{"ID", 3, 0, 3}, LocateCase{"ID", "3", 0, 3}, LocateCase{"ID", 9, 0, 0},
                      LocateCase{"ID", "abc", 0, 0}, LocateCase{"NAME", "Петров", 0, 2},
                      LocateCase{"NAME", "петров", 0, 0}, LocateCase{"NAME", "петров", loCaseInsensitive, 2},
                      LocateCase{"NAME", "Ив", loPartialKey, 1},
                      LocateCase{"NAME", "ив", loPartialKey | loCaseInsensitive, 1},
                      LocateCase{"NAME", QVariant(), 0, 4}, LocateCase{"PRICE", 7, 0, 5},
                      LocateCase{"BORN", QDate(1980, 1, 2), 0, 1}, LocateCase{"BORN", "02.01.1980", 0, 1},
                      LocateCase{"GROUP_ID;ACTIVE", QVariantList{1, false}, 0, 2},
                      LocateCase{"GROUP_ID;ACTIVE", QVariantList{3, true}, 0, 0}));

TEST(Cursor, LookupDoesNotMove)
{
    auto t = makePeople();
    EXPECT_EQ(t->lookup("ID", 2, "NAME").toString(), "Петров");
    // Several result fields come back as a list in the order asked.
    EXPECT_EQ(t->lookup("ID", 3, "NAME;PRICE").toList(), (QVariantList{"O'Brien", 1.25}));
    EXPECT_FALSE(t->lookup("ID", 42, "NAME").isValid());
    // Successful and failed lookups both leave the cursor on record 1.
    EXPECT_EQ(t->recNo(), 1);
}

TEST(Cursor, FieldOrderAndPersistentFields)
{
    auto t = makePeople();
    t->fieldByName("PRICE")->setIndex(0);
    EXPECT_EQ(t->fieldNames().mid(0, 2), (QStringList{"PRICE", "ID"}));
    // Moving PRICE to the front changes the display order only; ID keeps field number 1.
    EXPECT_EQ(t->fieldByName("ID")->fieldNo(), 1);
    t->close();   // default fields go with the data set
    EXPECT_EQ(t->fieldCount(), 0);
    t->createField("NAME");
    t->createField("ID");
    TField* upper = t->addField("UPPER_NAME", TFieldType::ftString, 20, TFieldKind::fkCalculated);
    t->setOnCalcFields([](TDataSet* ds) {
        ds->fieldByName("UPPER_NAME")->setAsString(ds->fieldByName("NAME")->asString().toUpper());
    });
    t->open();   // rows were kept while closed
    EXPECT_EQ(t->fieldNames(), (QStringList{"NAME", "ID", "UPPER_NAME"}));
    // A calculated field has no stored column, so its field number is -1.
    EXPECT_EQ(upper->fieldNo(), -1);
    EXPECT_EQ(t->recordCount(), 5);
    EXPECT_EQ(upper->asString(), "ИВАНОВ");
    // PRICE was not created as a persistent field, so findField returns null instead of raising.
    EXPECT_EQ(t->findField("price"), nullptr);
    t->close();
    EXPECT_EQ(t->fieldCount(), 3);   // persistent fields stay
}

TEST(Cursor, DisableControlsHoldsNotificationsUntilTheOuterEnable)
{
    auto t = makePeople();
    TDataSource src;
    src.setDataSet(t.get());
    int changes = 0, moves = 0, states = 0;
    QObject::connect(&src, &TDataSource::dataSetChanged, [&] { ++changes; });
    QObject::connect(&src, &TDataSource::recordMoved, [&] { ++moves; });
    QObject::connect(&src, &TDataSource::stateChanged, [&] { ++states; });
    t->disableControls();
    t->disableControls();
    // The table starts on record 1, so this moves it to the following record; the notification for
    // that move is never sent.
    t->next();
    t->edit();
    t->fieldByName("NAME")->setAsString("x");
    t->post();
    t->enableControls();
    // Calls nest: the inner enable still holds every notification.
    EXPECT_EQ(changes + moves + states, 0);
    t->enableControls();
    // The outer enable sends a single dataSetChanged in place of the held changes, and no
    // recordMoved for the held move.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(moves, 0);
    t->next();
    // Once enabled, moves are reported one by one again.
    EXPECT_EQ(moves, 1);
}

} // namespace
