/*
 * Tests ApplyStructure, which rebuilds a memory table's fields from a list of field rows and
 * carries each record's values over by the field's former position. Each parameterized case fills
 * the same four-field, two-record table, applies its rows and compares a text dump of every
 * record. A refused structure must throw EQnError with the expected message and leave the table
 * open with its former fields and records. The edge tests cover an empty row list, filters and
 * cloned cursors, the sizes and type names that FieldDefsOfRows and TextToFieldType give, a
 * database copy with its CDS_ID key and index, and a filter that names a field being dropped.
 */
#include <gtest/gtest.h>

#include "data/cds_database.h"
#include "data/cds_table_structure.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"

namespace {

// ID integer, NAME string, PRICE float, DAY date; two records.
void fill(TMemTable& t)
{
    // The order of these definitions fixes the source positions that rows refer to: ID is 0, NAME
    // 1, PRICE 2 and DAY 3.
    t.fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    t.fieldDefs().add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    t.fieldDefs().add(QStringLiteral("DAY"), TFieldType::ftDate);
    // The table is created from the definitions before any record is appended.
    t.createDataSet();
    t.appendRecord({1, QStringLiteral("Хлеб"), 2.5, QDate(2024, 3, 1)});
    // PRICE is null in the second record; the dump shows it as null, and the required-field case
    // is refused because of it.
    t.appendRecord({2, QStringLiteral("Соль"), QVariant(), QDate(2024, 3, 2)});
}

// Each record as "field=text" items joined by "; ", records joined by " / ".
QString dump(TMemTable& t)
{
    QStringList out;
    // The walk starts at the first record the table shows, so under a filter the dump lists only
    // the records the filter lets through, which the filter tests rely on.
    for (t.first(); !t.eof(); t.next()) {
        QStringList items;
        // Fields are taken in their current order, so a reordered structure shows up in the order
        // of the items.
        for (TField* f : t.fields())
            items << f->fieldName() + QLatin1Char('=') + (f->isNull() ? QStringLiteral("null") : f->asString());
        out << items.join(QStringLiteral("; "));
    }
    return out.join(QStringLiteral(" / "));
}

// Builds one structure row; source is the field's former position, and the cases use -1 for a
// field that had none; the fifth member is always left empty here.
TQnFieldRow row(int source, const QString& name, const QString& type, const QString& size = {},
                bool required = false)
{
    return TQnFieldRow{source, name, type, size, QString(), required};
}

struct Case
{
    // Printed with every failing expectation, so the failing case can be told apart.
    const char* what;
    QList<TQnFieldRow> rows;
    QString records;   // expected; empty with error set
    QString error;         // expected message of a refused structure
};

class ApplyStructureTest : public ::testing::TestWithParam<Case>
{
};

// Dump of the table just as fill leaves it; the float prints with a decimal comma and dates as
// day.month.year, and refused cases must end with exactly this text.
const QString kBefore =
    "ID=1; NAME=Хлеб; PRICE=2,5; DAY=01.03.2024 / ID=2; NAME=Соль; PRICE=null; DAY=02.03.2024";

} // namespace

TEST_P(ApplyStructureTest, CarriesValuesOrRestores)
{
    const Case& c = GetParam();
    TMemTable table;
    fill(table);
    // An empty expected error means the rows must be accepted and the dump must match the case's
    // records.
    if (c.error.isEmpty()) {
        ApplyStructure(table, c.rows);
        EXPECT_EQ(dump(table).toStdString(), c.records.toStdString()) << c.what;
        return;
    }
    // ADD_FAILURE is reached only if ApplyStructure returned instead of throwing.
    try {
        ApplyStructure(table, c.rows);
        ADD_FAILURE() << c.what << ": no error";
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), c.error) << c.what;
    }
    // After a refusal the table must still be open and keep all four former fields and both
    // records.
    ASSERT_TRUE(table.active()) << c.what;
    EXPECT_EQ(table.fieldDefs().names(), QStringList({"ID", "NAME", "PRICE", "DAY"})) << c.what;
    EXPECT_EQ(dump(table).toStdString(), kBefore.toStdString()) << c.what;
}

// Case 1 traces sources 3, 1, 0, 2 into DAY, TITLE, ID, PRICE, so the renamed TITLE still holds
// the NAME values. In case 2 type names match whatever their letter case, and NAME, which has no
// row, is gone. In case 3 FLOAT to INTEGER gives null even for 2.5. In case 6 a name that is only
// a space counts as none. In case 5 "id" clashes with "ID". In case 7 a required PRICE is refused
// because record 2 has no price.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyStructureTest,
    ::testing::Values(
        Case{"reorder and rename keep values by former position",
             {row(3, "DAY", "DATE"), row(1, "TITLE", "STRING", "20"), row(0, "ID", "INTEGER"),
              row(2, "PRICE", "FLOAT")},
             "DAY=01.03.2024; TITLE=Хлеб; ID=1; PRICE=2,5 / DAY=02.03.2024; TITLE=Соль; ID=2; PRICE=null",
             {}},
        Case{"a change to STRING keeps the text",
             {row(0, "ID", "string", "5"), row(3, "DAY", "STRING", "10"), row(2, "PRICE", "String", "8")},
             "ID=1; DAY=01.03.2024; PRICE=2,5 / ID=2; DAY=02.03.2024; PRICE=null",
             {}},
        Case{"other type changes and added rows get no values",
             {row(2, "PRICE", "INTEGER"), row(1, "NAME", "MEMO"), row(-1, "EXTRA", "STRING", "4")},
             "PRICE=null; NAME=null; EXTRA=null / PRICE=null; NAME=null; EXTRA=null",
             {}},
        Case{"a type name that names none is refused",
             {row(0, "ID", "INTEGER"), row(1, "NAME", "TEXT")}, {},
             "Неизвестный тип поля NAME: \"TEXT\""},
        Case{"a name used twice is refused",
             {row(0, "ID", "INTEGER"), row(1, "id", "STRING")}, {},
             "Поле с именем id уже существует"},
        Case{"a row without a name is refused", {row(0, "ID", "INTEGER"), row(1, " ", "STRING")}, {},
             "Не указано имя поля"},
        Case{"a required field left empty by the records is refused",
             {row(0, "ID", "INTEGER"), row(2, "PRICE", "FLOAT", {}, true)}, {},
             "Поле 'PRICE' должно иметь значение"}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// With no rows there are no fields left, and the table ends closed instead of the call being
// refused.
TEST(ApplyStructureEdges, NoRowsLeaveTheTableClosedWithoutFields)
{
    TMemTable table;
    fill(table);
    ApplyStructure(table, {});
    EXPECT_FALSE(table.active());
    EXPECT_TRUE(table.fieldDefs().isEmpty());
}

TEST(ApplyStructureEdges, RecordsHiddenByAFilterAndClonesFollow)
{
    TMemTable table;
    fill(table);
    // The filter keeps only the second record, and the clone made next works on the same table, so
    // both must follow the rebuilt records.
    table.setFilter(QStringLiteral("NAME = 'Соль'"));
    table.setFiltered(true);
    TMemTable cursor;
    cursor.cloneCursor(&table, true);
    ApplyStructure(table, {row(1, "NAME", "STRING", "20")});
    // Only the filtered record shows, so the filter still applies after the rebuild.
    EXPECT_EQ(dump(table).toStdString(), "NAME=Соль");
    table.setFiltered(false);
    EXPECT_EQ(dump(table).toStdString(), "NAME=Хлеб / NAME=Соль");
    // A cursor on the former rows reopens on the new ones.
    if (cursor.active())
        cursor.close();
    // Opened again, the clone reports the single new field and both records.
    cursor.open();
    EXPECT_EQ(cursor.fieldDefs().names(), QStringList({"NAME"}));
    EXPECT_EQ(cursor.recordCount(), 2);
}

TEST(ApplyStructureEdges, SizesAndTypeNames)
{
    // A: a size given for an integer is dropped to 0. B: BCD keeps 4. C: an empty size text gives
    // 0. A also shows that a lower-case type name is matched.
    const QList<TQnFieldRow> rows = {row(-1, "A", "integer", "7"), row(-1, "B", "BCD", "4"),
                                     row(-1, "C", "STRING", "")};
    const TFieldDefs defs = FieldDefsOfRows(rows);
    EXPECT_EQ(defs[0].dataType, TFieldType::ftInteger);
    EXPECT_EQ(defs[0].size, 0);
    EXPECT_EQ(defs[1].size, 4);
    EXPECT_EQ(defs[2].size, 0);
    QStringList names;
    // The names are indexed by TFieldType value, so each name must map back to the enum value of
    // its own position, with FMTBCD as the last of kFieldTypeCount.
    GetFieldTypeNames(&names);
    ASSERT_EQ(names.size(), kFieldTypeCount);
    for (int i = 0; i < kFieldTypeCount; ++i)
        EXPECT_EQ(TextToFieldType(names[i]), TFieldType(i)) << names[i].toStdString();
    EXPECT_EQ(names.last(), "FMTBCD");
    // Text that names no type gives ftUnknown rather than an exception.
    EXPECT_EQ(TextToFieldType("nothing"), TFieldType::ftUnknown);
}

TEST(ApplyStructureEdges, DatabaseCopyKeepsItsKeyAndIndex)
{
    TMemTable source;
    fill(source);
    TQnCDSDatabase db;
    // The copy has a CDS_ID field after fill's four, so the appended record carries a fifth value;
    // the dumps below show only that appended record.
    TMemTable* copy = db.AddCopyOfDataSet(source, QStringLiteral("goods"));
    copy->appendRecord({5, QStringLiteral("Мёд"), 9.0, QDate(2024, 1, 1), 1});
    // FieldRowsOf gives one row per current field, each with its own position as source, so
    // removing a row drops only that field's values.
    QList<TQnFieldRow> rows = FieldRowsOf(copy->fieldDefs());
    ASSERT_EQ(rows.last().name, "CDS_ID");
    rows.removeAt(2);   // PRICE
    ApplyStructure(*copy, rows);
    EXPECT_EQ(dump(*copy).toStdString(), "ID=5; NAME=Мёд; DAY=01.01.2024; CDS_ID=1");
    // The copy's INDEX_ID index survives the rebuild.
    EXPECT_EQ(copy->indexName(), "INDEX_ID");

    // The key its index needs cannot go; the table stays as it was.
    rows.removeLast();
    // Removing it must be refused, and the table stays open with the record unchanged.
    EXPECT_THROW(ApplyStructure(*copy, rows), EQnError);
    EXPECT_TRUE(copy->active());
    EXPECT_EQ(dump(*copy).toStdString(), "ID=5; NAME=Мёд; DAY=01.01.2024; CDS_ID=1");
}

TEST(ApplyStructureEdges, AFilterOnAFieldThatGoesRefusesTheChange)
{
    TMemTable table;
    fill(table);
    // The filter names ID, which the new rows drop, so the change must be refused, and with the
    // filter off both records are back as in kBefore.
    table.setFilter(QStringLiteral("ID = 2"));
    table.setFiltered(true);
    EXPECT_THROW(ApplyStructure(table, {row(1, "NAME", "STRING", "20")}), EQnError);
    table.setFiltered(false);
    EXPECT_EQ(dump(table).toStdString(), kBefore.toStdString());
}
