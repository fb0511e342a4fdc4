/*
 * Checks how TCubeSource loads a data set into its cache. String dimensions fold letter case and
 * show empties as "<...>". A date field splits into derived columns, and float fields become fact
 * columns. The load must leave the data set's cursor and controls as it found them. The second
 * test covers activation failures, each of which leaves the source inactive, and checks that a
 * display label follows renames only until it is set by hand.
 */
#include <gtest/gtest.h>
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_source.h"

namespace {

QStringList texts(const TCubeCacheStrCol* c)
{
    return c->valueTexts();
}

} // namespace

TEST(CubeSource, LoadsDimensionsDatesAndFacts)
{
    TMemTable t;
    t.fieldDefs().add(QStringLiteral("City"), TFieldType::ftString, 20);
    t.fieldDefs().add(QStringLiteral("Day"), TFieldType::ftString, 20);
    t.fieldDefs().add(QStringLiteral("Sum"), TFieldType::ftFloat);
    t.createDataSet();
    t.appendRecord({QStringLiteral("москва"), QStringLiteral("10.01.2024"), 1.5});
    t.appendRecord({QStringLiteral("Москва"), QStringLiteral("02.01.2024"), 2.0});
    t.appendRecord({QString(), QStringLiteral("05.03.2024"), 3.0});
    t.appendRecord({QStringLiteral("Абакан"), QString(), 4.0});
    t.first();
    t.next();   // the loader must put the cursor back here

    TCubeSource src;
    src.setDataSet(&t);
    src.fields().add(QStringLiteral("City"), cftDimension, QStringLiteral("Город"));
    TCubeSourceField* day = src.fields().add(QStringLiteral("Day"), cftDate);
    src.fields().add(QStringLiteral("Sum"), cftCase);
    src.setActive(true);
    ASSERT_TRUE(src.active());
    // recNo counts from 1, so 2 is the record that first then next selected, and the controls must
    // be re-enabled after the load.
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_FALSE(t.controlsDisabled());

    const TCubeCacheBase& c = src.cache();
    EXPECT_EQ(c.recordCount(), 4);
    // A date field becomes its own column plus one per default split part (year, quarter, month,
    // day, weekday); week is not a default.
    EXPECT_EQ(c.dimNames(), (QStringList{"City", "Day", "Day_AsYear", "Day_AsQuarter", "Day_AsMonth",
                                         "Day_AsDay", "Day_AsWeekDay"}));
    // Letter case folds into the first spelling; "<...>" stands for empty.
    const TCubeCacheStrCol* city = c.dimColumn(0);
    // "<...>" sorts before letters because '<' is code point 60, below any Cyrillic letter. Record
    // 1 was spelled "Москва" but reads back as "москва".
    EXPECT_EQ(texts(city), (QStringList{"<...>", "Абакан", "москва"}));
    EXPECT_EQ(city->recordText(1), QStringLiteral("москва"));
    EXPECT_EQ(city->displayLabel, QStringLiteral("Город"));
    EXPECT_EQ(city->width, 7);
    // Dates sort by date, not as texts; "<...>" first.
    EXPECT_EQ(texts(c.dimColumn(1)), (QStringList{"<...>", "02.01.2024", "10.01.2024", "05.03.2024"}));
    EXPECT_EQ(texts(c.dimColumn(3)), (QStringList{"<...>", "1 кв."}));
    EXPECT_EQ(texts(c.dimColumn(4)), (QStringList{"<...>", "Январь", "Март"}));
    EXPECT_EQ(c.dimColumn(4)->value(2).ordinal, 2);
    EXPECT_EQ(c.dimColumn(4)->displayLabel, QStringLiteral("Месяц (Day)"));
    EXPECT_EQ(c.dimColumn(4)->width, 8);
    // Sorted as texts by the program-wide comparison (code points ignoring case).
    EXPECT_EQ(texts(c.dimColumn(5)), (QStringList{"02", "05", "10", "<...>"}));
    // 10.01.2024 was a Wednesday, 2.01 a Tuesday, 5.03 a Tuesday.
    EXPECT_EQ(texts(c.dimColumn(6)), (QStringList{"<...>", "Вт.", "Ср."}));
    // Fact values are indexed by record from 0: record 3 is Абакан's 4.0, and index 4 lies past
    // the four records, so it throws.
    EXPECT_EQ(c.factColumn(0)->value(3), 4.0);
    EXPECT_THROW(c.factColumn(0)->value(4), EComponentError);
    EXPECT_EQ(day->column, c.dimColumn(1));
    // Caption lookup ignores letter case, and a field given no caption returns its field name.
    EXPECT_EQ(src.getFieldCaption(QStringLiteral("sum")), QStringLiteral("Sum"));

    // A week split adds the ISO week; reopening reloads the current rows.
    day->dateSplit = diYear | diWeek;
    // The record is only appended to the table; open re-reads the table, giving five records.
    t.appendRecord({QStringLiteral("Тверь"), QStringLiteral("31.12.2024"), 5.0});
    src.open();
    EXPECT_EQ(src.cache().recordCount(), 5);
    EXPECT_EQ(src.cache().dimNames().mid(1), (QStringList{"Day", "Day_AsYear", "Day_AsWeek"}));
    // 02.01.2024 and 31.12.2024 both fall in ISO week 01, 10.01 in week 02 and 05.03 in week 10.
    // As texts the digits sort before '<', so the empty date comes last.
    EXPECT_EQ(texts(src.cache().dimColumn(3)), (QStringList{"01", "02", "10", "<...>"}));
}

TEST(CubeSource, Failures)
{
    TCubeSource src;
    try {
        src.setActive(true);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не указан набор данных для построения куба"));
    }
    EXPECT_FALSE(src.active());

    TMemTable t;
    t.fieldDefs().add(QStringLiteral("D"), TFieldType::ftString, 20);
    t.createDataSet();
    t.appendRecord({QStringLiteral("не дата")});
    src.setDataSet(&t);
    src.fields().add(QStringLiteral("Missing"));
    EXPECT_ANY_THROW(src.setActive(true));
    EXPECT_FALSE(src.active());
    src.fields().item(0)->setFieldName(QStringLiteral("D"));
    EXPECT_EQ(src.fields().item(0)->displayLabel, QStringLiteral("D"));   // followed the rename
    src.fields().item(0)->fieldType = cftDate;
    // "не дата" cannot be parsed as a date, so the load throws EConvertError and leaves the cache
    // with no dimensions.
    EXPECT_THROW(src.setActive(true), EConvertError);
    EXPECT_FALSE(src.active());
    EXPECT_EQ(src.cache().dimCount(), 0);

    src.fields().item(0)->fieldType = cftDimension;
    // A label set by hand survives the next rename.
    src.fields().item(0)->displayLabel = QStringLiteral("Своя");
    src.fields().item(0)->setFieldName(QStringLiteral("E"));
    EXPECT_EQ(src.fields().item(0)->displayLabel, QStringLiteral("Своя"));
}
