/*
 * Checks how values move between a TMemTable's edit buffer and its stored rows. It covers typed
 * setters converting into each field type, texts read while a record is being typed, the order of
 * OnValidate and OnChange, and the rows derived tables receive in doApplyInsert and doApplyUpdate.
 * It also covers posts whose write lets events cancel or close the table, and large tables read
 * straight from the record store. Each test builds its own table, goes through append or edit,
 * sets fields, posts, and then compares field readings or store() readings with expected values.
 */
#include <gtest/gtest.h>
#include <functional>
#include "platform/dataset/record_store.h"
#include "tests/platform/dataset/dataset_fixture.h"

using namespace vesk::test;

namespace {

// A typed setter on a field of some type, and the value the field shows then.
struct TypedSetCase
{
    // The parameter-name lambda in the instantiation uses this as the gtest case suffix, so each
    // value must be unique and a valid identifier.
    const char* name;
    TFieldType type;
    int size;
    // Called twice per case: once on the new record, and once after the value has been cleared in
    // edit state.
    std::function<void(TField*)> set;
    QVariant expected;   // invalid: null
};

class TypedSet : public ::testing::TestWithParam<TypedSetCase> {};

// The value reads the same while the record is edited, after it is posted,
// and when the same record is edited again and posted with the same setter.
TEST_P(TypedSet, ReadsTheSameBeforeAndAfterPost)
{
    const TypedSetCase& c = GetParam();
    TMemTable t;
    t.fieldDefs().add("K", TFieldType::ftInteger);
    t.fieldDefs().add("V", c.type, c.size);
    t.createDataSet();
    TField* v = t.fieldByName("V");
    // Null-ness must follow from whether expected is valid. When a value is expected, the QVariant
    // type must match too. For example, FloatIntoInteger must read back as an int 3 and not a
    // double.
    auto check = [&](const char* when) {
        EXPECT_EQ(v->isNull(), !c.expected.isValid()) << when;
        EXPECT_EQ(v->value(), c.expected) << when;
        if (c.expected.isValid()) {
            EXPECT_EQ(v->value().typeId(), c.expected.typeId()) << when;
        }
    };
    t.append();
    t.fieldByName("K")->setAsInteger(1);
    c.set(v);
    check("inserting");
    t.post();
    check("posted");
    t.edit();
    // Clearing first means the second setter starts from null, so the conversion runs again into
    // an empty field rather than rewriting an unchanged value.
    v->setValue(QVariant());
    c.set(v);
    check("editing");
    t.post();
    check("posted again");
    // Column 1 is V, because K was defined first. The stored row is read without going through the
    // field, which confirms the post wrote the converted value.
    EXPECT_EQ(t.store()->value(t.rowAt(0), 1), c.expected);
}

// Worked cases: 2.5 into an integer reads 3; 1.234567 into currency keeps four decimals, 1.2346;
// adding 0.75 of a day to a date is dropped for ftDate, while 0.5 into ftDateTime reads as 12:00;
// a nine-character string into size 5 keeps the first five characters; a null QString into a
// string field reads as empty text, not null; a blank " " into a float is null; 2.5 into a string
// field uses a decimal comma.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedSet,
    ::testing::Values(
        TypedSetCase{"IntegerIntoInteger", TFieldType::ftInteger, 0, [](TField* f) { f->setAsInteger(-42); }, QVariant(-42)},
        TypedSetCase{"IntegerIntoLargeint", TFieldType::ftLargeint, 0,
                     [](TField* f) { f->setAsInteger(Q_INT64_C(1) << 40); }, QVariant(Q_INT64_C(1) << 40)},
        TypedSetCase{"FloatIntoInteger", TFieldType::ftInteger, 0, [](TField* f) { f->setAsFloat(2.5); }, QVariant(3)},
        TypedSetCase{"IntegerIntoFloat", TFieldType::ftFloat, 0, [](TField* f) { f->setAsInteger(7); }, QVariant(7.0)},
        TypedSetCase{"FloatIntoCurrency", TFieldType::ftCurrency, 0, [](TField* f) { f->setAsFloat(1.234567); },
                     QVariant(1.2346)},
        TypedSetCase{"DateTimeIntoDate", TFieldType::ftDate, 0,
                     [](TField* f) { f->setAsDateTime(EncodeDate(2024, 2, 29) + 0.75); }, QVariant(QDate(2024, 2, 29))},
        TypedSetCase{"DateTimeIntoDateTime", TFieldType::ftDateTime, 0,
                     [](TField* f) { f->setAsDateTime(EncodeDate(2001, 1, 2) + 0.5); },
                     QVariant(QDateTime(QDate(2001, 1, 2), QTime(12, 0)))},
        TypedSetCase{"BooleanIntoBoolean", TFieldType::ftBoolean, 0, [](TField* f) { f->setAsBoolean(true); }, QVariant(true)},
        TypedSetCase{"BooleanIntoInteger", TFieldType::ftInteger, 0, [](TField* f) { f->setAsBoolean(true); }, QVariant(1)},
        TypedSetCase{"BooleanIntoString", TFieldType::ftString, 10, [](TField* f) { f->setAsBoolean(false); },
                     QVariant(QStringLiteral("False"))},
        TypedSetCase{"StringCutToSize", TFieldType::ftString, 5, [](TField* f) { f->setAsString("Сидоренко"); },
                     QVariant(QStringLiteral("Сидор"))},
        TypedSetCase{"EmptyStringStaysText", TFieldType::ftString, 5, [](TField* f) { f->setAsString(""); },
                     QVariant(QStringLiteral(""))},
        TypedSetCase{"NullStringIsEmptyText", TFieldType::ftString, 5, [](TField* f) { f->setAsString(QString()); },
                     QVariant(QStringLiteral(""))},
        TypedSetCase{"StringIntoMemo", TFieldType::ftMemo, 0, [](TField* f) { f->setAsString(QString(3000, u'ж')); },
                     QVariant(QString(3000, u'ж'))},
        TypedSetCase{"StringIntoInteger", TFieldType::ftInteger, 0, [](TField* f) { f->setAsString("12"); }, QVariant(12)},
        TypedSetCase{"EmptyStringIntoFloatIsNull", TFieldType::ftFloat, 0, [](TField* f) { f->setAsString(" "); }, QVariant()},
        TypedSetCase{"StringIntoDate", TFieldType::ftDate, 0, [](TField* f) { f->setAsString("31.12.1999"); },
                     QVariant(QDate(1999, 12, 31))},
        TypedSetCase{"FloatIntoString", TFieldType::ftString, 10, [](TField* f) { f->setAsFloat(2.5); },
                     QVariant(QStringLiteral("2,5"))},
        TypedSetCase{"IntegerIntoBlob", TFieldType::ftBlob, 0, [](TField* f) { f->setAsInteger(5); },
                     QVariant(QByteArray("5"))}),
    [](const ::testing::TestParamInfo<TypedSetCase>& info) { return std::string(info.param.name); });

// Values read while a record is typed in keep their texts when the fields
// are set again, and the strings given stay as they were.
TEST(EditBuffer, TextsReadWhileEditingAreNotOverwritten)
{
    auto t = makePeople();
    TField* name = t->fieldByName("NAME");
    QString given = QStringLiteral("Первое");
    t->append();
    t->fieldByName("ID")->setAsInteger(6);
    name->setAsString(given);
    // Both readings are taken before the buffer is overwritten. They must keep the first text
    // after the next setAsString and after the caller's string is modified at the next steps.
    const QVariant first = name->value();
    const QString firstText = name->asString();
    name->setAsString(QStringLiteral("Второе"));
    given[0] = QLatin1Char('X');
    EXPECT_EQ(first.toString(), "Первое");
    EXPECT_EQ(firstText, "Первое");
    EXPECT_EQ(name->asString(), "Второе");
    // A longer value than the one already in the buffer; it still fits the field's size of 20.
    name->setAsString(QStringLiteral("Третье, длиннее"));
    EXPECT_EQ(name->asString(), "Третье, длиннее");
    t->post();
    t->append();
    // A fresh append starts with NAME null, so nothing carries over from the record just posted.
    EXPECT_TRUE(name->isNull());
    t->fieldByName("ID")->setAsInteger(7);
    name->setAsString(QStringLiteral("Ещё"));
    t->post();
    EXPECT_EQ(name->asString(), "Ещё");
    // prior moves from the record posted last back to the one posted before it.
    t->prior();
    EXPECT_EQ(name->asString(), "Третье, длиннее");
}

// A refusal in OnValidate leaves the value the field had; OnChange runs after
// an accepted value only.
TEST(EditBuffer, OnValidateRefusalKeepsThePreviousValue)
{
    auto t = makePeople();
    TField* name = t->fieldByName("NAME");
    TField* price = t->fieldByName("PRICE");
    QStringList seen;
    for (TField* f : {name, price}) {
        // Each call is logged before the decision. A text starting with '-' throws EDataSetError,
        // which must propagate out of the setter.
        f->setOnValidate([&](TField* g) {
            seen << QStringLiteral("validate %1=%2").arg(g->fieldName(), g->asString());
            if (g->asString().startsWith(QLatin1Char('-')))
                throw EDataSetError("отклонено");
        });
        // OnChange only logs; the expected list shows where it may appear.
        f->setOnChange([&](TField* g) { seen << QStringLiteral("change %1").arg(g->fieldName()); });
    }
    t->edit();
    name->setAsString("Новое");
    EXPECT_THROW(name->setAsString("-плохое"), EDataSetError);
    EXPECT_EQ(name->asString(), "Новое");
    price->setAsFloat(3.5);
    EXPECT_THROW(price->setAsFloat(-1), EDataSetError);
    EXPECT_THROW(price->setValue(QVariant(-2.0)), EDataSetError);
    // Both the setAsFloat refusal and the setValue refusal leave the 3.5 accepted earlier.
    EXPECT_DOUBLE_EQ(price->asFloat(), 3.5);
    t->post();
    EXPECT_EQ(name->asString(), "Новое");
    EXPECT_DOUBLE_EQ(price->asFloat(), 3.5);
    // Refused values appear as validate entries with no change after them. PRICE's 3.5 is shown as
    // 3,5 because asString formats with a decimal comma.
    EXPECT_EQ(seen, QStringList({"validate NAME=Новое", "change NAME", "validate NAME=-плохое", "validate PRICE=3,5",
                                 "change PRICE", "validate PRICE=-1", "validate PRICE=-2"}));
}

// What derived tables are handed on post: every insert and update with the
// values of the row, and a value they change is what the row keeps; a table
// that takes only updates still stores its inserts.
class RecordingTable : public TMemTable
{
public:
    // One entry per insert, holding the row values as handed over, before this class changes them.
    QList<QVariantList> inserts;
    // Two entries per update: the old row, then the new one.
    QList<QVariantList> updates;

protected:
    void doApplyInsert(TRowValues& v) override
    {
        inserts << v;
        // Uppercasing column 1 (NAME) in the row passed in is what the test then expects the
        // stored record to show.
        v[1] = v[1].toString().toUpper();
    }
    void doApplyUpdate(const TRowValues& old, TRowValues& v) override { updates << old << v; }
};

// Overrides only doApplyUpdate, so its inserts go through TMemTable's own doApplyInsert.
class UpdatesOnlyTable : public TMemTable
{
public:
    QList<QVariantList> updates;

protected:
    void doApplyUpdate(const TRowValues& old, TRowValues& v) override { updates << old << v; }
};

TEST(EditBuffer, DerivedTablesSeeThePostedValues)
{
    RecordingTable t;
    t.fieldDefs().add("ID", TFieldType::ftAutoInc);
    t.fieldDefs().add("NAME", TFieldType::ftString, 10);
    t.fieldDefs().add("PRICE", TFieldType::ftFloat);
    t.createDataSet();
    t.append();
    t.fieldByName("NAME")->setAsString("abc");
    t.fieldByName("PRICE")->setAsFloat(1.5);
    t.post();
    ASSERT_EQ(t.inserts.size(), 1);
    // ID is null in the row handed to doApplyInsert, yet the field reads 1 after the post.
    EXPECT_EQ(t.inserts[0], QVariantList({QVariant(), QVariant(QStringLiteral("abc")), QVariant(1.5)}));
    EXPECT_EQ(t.fieldByName("NAME")->asString(), "ABC");
    EXPECT_EQ(t.fieldByName("ID")->asInteger(), 1);
    t.edit();
    t.fieldByName("PRICE")->setAsInteger(2);
    t.post();
    ASSERT_EQ(t.updates.size(), 2);
    // The old row already holds the uppercased name and an ID typed as qint64.
    EXPECT_EQ(t.updates[0], QVariantList({QVariant(qint64(1)), QVariant(QStringLiteral("ABC")), QVariant(1.5)}));
    EXPECT_EQ(t.updates[1], QVariantList({QVariant(qint64(1)), QVariant(QStringLiteral("ABC")), QVariant(2.0)}));

    UpdatesOnlyTable u;
    u.fieldDefs().add("ID", TFieldType::ftAutoInc);
    u.fieldDefs().add("NAME", TFieldType::ftString, 10);
    u.createDataSet();
    u.append();
    u.fieldByName("NAME")->setAsString("x");
    u.post();
    u.append();
    // A second append posted with no fields set still gets ID 2 and leaves NAME null.
    u.post();
    EXPECT_EQ(u.recordCount(), 2);
    EXPECT_EQ(u.fieldByName("ID")->asInteger(), 2);
    EXPECT_TRUE(u.fieldByName("NAME")->isNull());
    u.first();
    u.edit();
    u.fieldByName("NAME")->setAsString("y");
    u.post();
    // One update gives two entries, so index 1 is the new row.
    ASSERT_EQ(u.updates.size(), 2);
    EXPECT_EQ(u.updates[1], QVariantList({QVariant(qint64(1)), QVariant(QStringLiteral("y"))}));
    EXPECT_EQ(u.fieldByName("NAME")->asString(), "y");
}

// A table whose write lets events run (a database's statement): what they
// do to the table meanwhile (a cancel, a close) leaves the post nothing to
// store; it raises and the rows stay as those events left them.
class EventfulTable : public TMemTable
{
public:
    // Called from every insert and update write without a null check, so a test must set it before
    // the first post.
    std::function<void(TMemTable&)> during;

protected:
    void doApplyInsert(TRowValues&) override { during(*this); }
    void doApplyUpdate(const TRowValues&, TRowValues&) override { during(*this); }
};

TEST(EditBuffer, APostWhoseTableChangedDuringTheWriteStoresNothing)
{
    const struct
    {
        const char* what;
        bool adding;
        std::function<void(TMemTable&)> during;
        bool open;   // afterwards
    } cases[] = {
        {"edit cancelled", false, [](TMemTable& t) { t.cancel(); }, true},
        {"new record cancelled", true, [](TMemTable& t) { t.cancel(); }, true},
        {"closed", false, [](TMemTable& t) { t.close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventfulTable t;
        t.fieldDefs().add("NAME", TFieldType::ftString, 10);
        t.createDataSet();
        // A no-op lets the seed row be stored normally.
        t.during = [](TMemTable&) {};
        t.append();
        t.fieldByName("NAME")->setAsString("a");
        t.post();
        // The disruptive action is installed only after the seed row "a" exists.
        t.during = c.during;
        if (c.adding)
            t.append();
        else
            t.edit();
        t.fieldByName("NAME")->setAsString("b");
        EXPECT_THROW(t.post(), EDataSetError);
        // In the close case the table must be inactive, and the remaining checks do not apply.
        ASSERT_EQ(t.active(), c.open);
        if (!c.open)
            continue;
        // After a cancel the table is back to browsing, holding only the seed row with its old
        // text.
        EXPECT_EQ(t.state(), TDataSetState::dsBrowse);
        EXPECT_EQ(t.recordCount(), 1);
        t.first();
        EXPECT_EQ(t.fieldByName("NAME")->asString(), "a");
    }
}

// Tables made one after another reuse the memory of those that died: texts
// and numbers read back as written and rows never written stay null.
TEST(EditBuffer, TablesReusingMemoryReadBackWhatTheyHold)
{
    const int rows = 40000;   // texts and number columns large enough for reused mappings
    for (int round = 0; round < 3; ++round) {
        TMemTable t;
        t.fieldDefs().add("S", TFieldType::ftString, 80);
        t.fieldDefs().add("N", TFieldType::ftFloat);
        t.fieldDefs().add("R", TFieldType::ftInteger);
        t.createDataSet();
        // The length runs from 10 to 79, within size 80. The character steps through 32
        // consecutive code points from u'а'. Both shift with round, so each table writes different
        // data from the one before. For example, r=0 in round 0 gives ten copies of u'а'.
        auto text = [&](int r) { return QString(10 + (r + round * 7) % 70, QChar(u'а' + (r + round) % 32)); };
        t.disableControls();
        for (int r = 0; r < rows; ++r) {
            t.append();
            // Each round leaves a different fifth of the rows (r % 5 == round) without S and N, so
            // the null rows fall in other positions than in the previous table.
            if (r % 5 != round) {
                t.fieldByName("S")->setAsString(text(r));
                t.fieldByName("N")->setAsFloat(r + round * 0.25);
            }
            t.fieldByName("R")->setAsInteger(r);
            t.post();
        }
        t.enableControls();
        // Store columns 0, 1 and 2 are S, N and R, in definition order.
        const TRecordStore* st = t.store();
        for (int r = 0; r < rows; ++r) {
            const TRowId row = t.rowAt(r);
            if (r % 5 == round) {
                ASSERT_TRUE(st->isNull(row, 0)) << round << " " << r;
                ASSERT_TRUE(st->isNull(row, 1)) << round << " " << r;
            } else {
                ASSERT_EQ(st->stringValue(row, 0), text(r)) << round << " " << r;
                // Exact equality holds because the stored double is the one written, not a
                // recomputed one.
                ASSERT_EQ(st->floatValue(row, 1), r + round * 0.25) << round << " " << r;
            }
            ASSERT_EQ(st->intValue(row, 2), r);
        }
    }
}

} // namespace
