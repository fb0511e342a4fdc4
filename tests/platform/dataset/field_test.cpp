/*
 * Checks TField conversion and presentation on TMemTable. It covers text written into each field
 * type and read back in stored and display form, null and typed access, bytes carried through
 * text, display and edit formats and labels, and edit-mask translation into Qt input masks. It
 * also covers date-times kept through time zones with and without daylight saving, and the mapping
 * between field types and their names. Tests that need data use makePeople from the fixture; the
 * others define a one-column table.
 */
#include <gtest/gtest.h>
#include "dataset_fixture.h"
#include "platform/text/scoped_time_zone.h"

using namespace vesk::test;

namespace {

// One field of each kind, written as text and read back in every form.
struct TextCase
{
    TFieldType type;
    int size;
    const char* input;
    const char* asString;   // stored form
    const char* display;    // display text without a format
};

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, StoredFormsRoundTrip)
{
    const TextCase& c = GetParam();
    TMemTable t;
    t.fieldDefs().add("F", c.type, c.size);
    t.createDataSet();
    t.append();
    TField* f = t.fieldByName("F");
    f->setAsString(QString::fromUtf8(c.input));
    t.post();
    EXPECT_EQ(f->asString(), QString::fromUtf8(c.asString)) << FieldTypeToName(c.type).toStdString();
    EXPECT_EQ(f->displayText(), QString::fromUtf8(c.display));
    // The stored form reads back to the same value.
    const QVariant before = f->value();
    t.edit();
    // Writing the stored form back must give an identical value, so asString output must always be
    // parseable by setAsString.
    f->setAsString(f->asString());
    t.post();
    EXPECT_EQ(f->value(), before);
}

// Worked cases: "1.5" is accepted and stored as 1,5. Currency 12,34567 is stored at four decimals
// and displayed at two with a suffix. The Largeint value is 2^53+1, which a double cannot hold, so
// it must not pass through floating point. A date given with a time keeps only the date. A
// date-only text into ftDateTime shows no time part. Times show the hour without a leading zero.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldText,
    ::testing::Values(
        TextCase{TFieldType::ftString, 5, "абвгдеж", "абвгд", "абвгд"},
        TextCase{TFieldType::ftInteger, 0, " 42 ", "42", "42"},
        TextCase{TFieldType::ftLargeint, 0, "9007199254740993", "9007199254740993", "9007199254740993"},
        TextCase{TFieldType::ftFloat, 0, "1.5", "1,5", "1,5"},
        TextCase{TFieldType::ftFloat, 0, "0,1", "0,1", "0,1"},
        TextCase{TFieldType::ftCurrency, 0, "12,34567", "12,3457", "12,35 р."},
        TextCase{TFieldType::ftBoolean, 0, "Да", "True", "True"},
        TextCase{TFieldType::ftDate, 0, "05.03.2021 10:00", "05.03.2021", "05.03.2021"},
        TextCase{TFieldType::ftDateTime, 0, "2021-03-05T10:20:30", "05.03.2021 10:20:30", "05.03.2021 10:20:30"},
        TextCase{TFieldType::ftDateTime, 0, "05.03.2021", "05.03.2021", "05.03.2021"},
        TextCase{TFieldType::ftTime, 0, "7:05:09", "7:05:09", "7:05:09"},
        TextCase{TFieldType::ftMemo, 0, "две\r\nстроки", "две\r\nстроки", "две\r\nстроки"}));

TEST(Field, NullsEmptyTextAndTypedAccess)
{
    auto t = makePeople();
    // Record 4 is the one whose fields other than ID and GROUP_ID are null.
    t->setRecNo(4);
    TField* price = t->fieldByName("PRICE");
    EXPECT_TRUE(price->isNull());
    EXPECT_EQ(price->asString(), "");
    EXPECT_EQ(price->asFloat(), 0);
    EXPECT_FALSE(price->value().isValid());
    t->edit();
    price->setAsString("2,5");
    EXPECT_EQ(price->asInteger(), 3);   // rounded to the nearest whole number
    price->setAsString("");              // empty text makes a number null
    EXPECT_TRUE(price->isNull());
    t->fieldByName("NAME")->setAsString("");
    EXPECT_FALSE(t->fieldByName("NAME")->isNull());   // a string keeps an empty text
    t->fieldByName("BORN")->setAsDateTime(EncodeDate(2020, 2, 29) + 0.5);
    EXPECT_EQ(t->fieldByName("BORN")->value().toDate(), QDate(2020, 2, 29));   // a date drops the time
    t->fieldByName("ACTIVE")->setAsInteger(1);
    EXPECT_TRUE(t->fieldByName("ACTIVE")->asBoolean());
    t->post();
    t->first();
    // After the post, BORN reads back as a QDate and ID as an int, not as wider types.
    EXPECT_EQ(t->fieldByName("BORN")->value().typeId(), QMetaType::QDate);
    EXPECT_EQ(t->fieldByName("ID")->value().typeId(), QMetaType::Int);
    // Row 1's NAME is not numeric, so integer access must throw EConvertError rather than return
    // 0.
    EXPECT_THROW(t->fieldByName("NAME")->asInteger(), EConvertError);
}

TEST(Field, BinaryValuesKeepEveryByteThroughTheirText)
{
    TMemTable t;
    t.fieldDefs().add("B", TFieldType::ftBlob);
    t.createDataSet();
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    t.append();
    t.fieldByName("B")->setAsBytes(bytes);
    t.post();
    const QString text = t.fieldByName("B")->asString();
    // One character per byte, so all 256 byte values survive the trip to text and back.
    EXPECT_EQ(text.size(), 256);
    t.edit();
    t.fieldByName("B")->setAsString(text);
    t.post();
    EXPECT_EQ(t.fieldByName("B")->asBytes(), bytes);
    // A blob's display text is a fixed placeholder, not its contents.
    EXPECT_EQ(t.fieldByName("B")->displayText(), "(BLOB)");
}

TEST(Field, DisplayFormatsWidthsAndLabels)
{
    auto t = makePeople();
    TField* price = t->fieldByName("PRICE");
    price->setDisplayFormat(",0.00");
    // The display format ",0.00" turns 10.5 into 10,50. The edit format set next governs text()
    // and leaves displayText alone.
    EXPECT_EQ(price->displayText(), "10,50");
    price->setEditFormat("0.000");
    EXPECT_EQ(price->text(), "10,500");
    TField* born = t->fieldByName("BORN");
    born->setDisplayFormat("yyyy");
    EXPECT_EQ(born->displayText(), "1980");
    TField* active = t->fieldByName("ACTIVE");
    // The first part is shown for true and the second for false.
    active->setDisplayValues("Да;Нет");
    EXPECT_EQ(active->displayText(), "Да");
    // Widths come from the string size (20) and the date's 10-character form.
    EXPECT_EQ(t->fieldByName("NAME")->displayWidth(), 20);
    EXPECT_EQ(born->displayWidth(), 10);
    EXPECT_EQ(price->displayLabel(), "PRICE");
    price->setDisplayLabel("Цена");
    EXPECT_EQ(price->displayName(), "Цена");
    EXPECT_EQ(price->alignment(), Qt::AlignRight);
    EXPECT_EQ(t->fieldByName("NAME")->alignment(), Qt::AlignLeft);
}

struct MaskCase
{
    const char* mask;
    const char* qt;
    bool save;
};

class EditMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(EditMask, TranslatesToQtInputMasks)
{
    const TEditMaskInfo info = translateEditMask(QString::fromUtf8(GetParam().mask));
    EXPECT_EQ(info.qtMask, QString::fromUtf8(GetParam().qt)) << GetParam().mask;
    EXPECT_EQ(info.saveLiterals, GetParam().save);
}

// As the cases show, source '0' becomes Qt '9' and '9' becomes '0', '/' becomes '.', and '#'
// becomes '#'. A leading '!' is dropped, and "<>" becomes '!'. The middle section decides
// saveLiterals. The blank character follows ';', with '_' used when none is given.
INSTANTIATE_TEST_SUITE_P(
    Masks, EditMask,
    ::testing::Values(MaskCase{"", "", true}, MaskCase{"!99/99/0000;1;_", "00.00.9999;_", true},
                      MaskCase{"!90:00;1;_", "09:99;_", true}, MaskCase{"000-000;0;*", "999-999;*", false},
                      MaskCase{">LL<ll", ">AA<aa;_", true}, MaskCase{"<>Cc Aa", "!Xx Nn;_", true},
                      MaskCase{"\\(000\\)", "\\(999\\);_", true}, MaskCase{"#9_X", "#0 \\X;_", true}));

// Date and time fields keep the wall-clock value through every way in and
// out, under a zone with daylight saving and with none: a time the zone skips
// (spring forward) or repeats (fall back) stays what it was.
TEST(Field, DateTimesIgnoreTheTimeZone)
{
    const TDateTime gap = EncodeDate(2024, 3, 31) + EncodeTime(2, 30, 0, 0);
    const TDateTime overlap = EncodeDate(2024, 10, 27) + EncodeTime(2, 30, 15, 250);
    for (const char* tz : kTestZones) {
        ScopedTimeZone zone(tz);
        SCOPED_TRACE(zoneName(tz));
        TMemTable t;
        t.fieldDefs().add("DT", TFieldType::ftDateTime);
        t.fieldDefs().add("D", TFieldType::ftDate);
        t.fieldDefs().add("T", TFieldType::ftTime);
        t.createDataSet();
        TField* dt = t.fieldByName("DT");
        TField* d = t.fieldByName("D");
        TField* tm = t.fieldByName("T");
        for (const TDateTime v : {gap, overlap}) {
            t.append();
            dt->setAsDateTime(v);
            d->setAsDateTime(v);
            tm->setAsDateTime(v);
            // Read back from the edit buffer, then from the stored row.
            for (int stored = 0; stored < 2; ++stored) {
                EXPECT_DOUBLE_EQ(dt->asDateTime(), v);
                EXPECT_EQ(dt->value().toDateTime().date(), dateTimeToDate(v));
                EXPECT_EQ(dt->value().toDateTime().time(), dateTimeToTime(v));
                EXPECT_EQ(d->value().toDate(), dateTimeToDate(v));
                EXPECT_EQ(tm->value().toTime(), dateTimeToTime(v));
                // Posting only on the first pass makes the second pass read the same values from
                // the stored row.
                if (!stored)
                    t.post();
            }
            // Written back as the QDateTime it reads as, the value stays.
            t.edit();
            // Writing back the QDateTime that value() returns must give the same serial value
            // under every zone.
            dt->setValue(dt->value());
            t.post();
            EXPECT_DOUBLE_EQ(dt->asDateTime(), v);
        }
        t.first();
        // The first row is the gap value; it is shown as stored, without being moved past the
        // skipped hour.
        EXPECT_EQ(dt->asString(), QStringLiteral("31.03.2024 2:30:00"));
        EXPECT_EQ(tm->asString(), QStringLiteral("2:30:00"));
        // A QDateTime in local time from elsewhere counts as the time it shows.
        t.edit();
        // A local QDateTime inside the repeated hour must map to the same serial value as overlap,
        // whichever occurrence the zone would pick.
        dt->setValue(QDateTime(QDate(2024, 10, 27), QTime(2, 30, 15, 250)));
        t.post();
        EXPECT_DOUBLE_EQ(dt->asDateTime(), overlap);
    }
}

TEST(FieldTypes, NamesMapBothWays)
{
    EXPECT_EQ(FieldTypeToName(TFieldType::ftFMTBcd), "ftFMTBcd");
    // Out-of-range indices on either side map to ftUnknown.
    EXPECT_EQ(FieldTypeToName(38), "ftUnknown");
    EXPECT_EQ(FieldTypeToName(-1), "ftUnknown");
    // Every type index must survive name and back.
    for (int i = 0; i < kFieldTypeCount; ++i)
        EXPECT_EQ(int(NameToFieldType(FieldTypeToName(i))), i);
    // Name lookup is case-sensitive; a lowercased name is unknown.
    EXPECT_EQ(NameToFieldType("ftstring"), TFieldType::ftUnknown);
}

} // namespace
