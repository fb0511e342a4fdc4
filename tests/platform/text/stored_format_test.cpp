/*
 * Checks the stored text forms of floats, money, integers, booleans and date-times. The stored*
 * writers must produce exact fixed strings, and the parseStored* readers must turn text back into
 * values. The float table runs both ways, so every text a writer produces must also parse back to
 * its value. The reader tables check which inputs are refused, and that a refused parse leaves its
 * output argument untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/stored_format.h"

TEST(StoredFormat, FloatWritesAndReadsBack)
{
    // Each case pairs a value with the exact text the writer must produce; the reader must then
    // turn that text back into the value.
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0, "0"}, {1, "1"}, {-2.5, "-2,5"}, {0.1 + 0.2, "0,3"}, {1.0 / 3, "0,333333333333333"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.5e-7, "1,5E-7"},
        {0.00001, "0,00001"}, {1e20, "1E20"}, {-1.25e-10, "-1,25E-10"}, {100, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storedFloat(c.value), QString::fromUtf8(c.text));
        double back = 0;
        ASSERT_TRUE(parseStoredFloat(QString::fromUtf8(c.text), back)) << c.text;
        // The tolerance is relative. For 1.0/3 the text 0,333333333333333 is off by about 3.3e-16,
        // inside a tolerance of about 3.3e-15. For 0 the tolerance is 0, so zero must come back
        // exactly.
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-14) << c.text;
    }
    EXPECT_EQ(storedFloat(std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(storedFloat(-INFINITY), QStringLiteral("-INF"));
}

TEST(StoredFormat, FloatReaderTable)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {" 1,5 ", true, 1.5}, {"1.5", true, 1.5}, {"-3", true, -3}, {"2E3", true, 2000},
        {"1,000.5", false, 0}, {"", false, 0}, {"abc", false, 0}, {"1 000", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // -99 marks the output as untouched: for a refused text the test expects v still to hold
        // it, so a failing parse must not write its output.
        double v = -99;
        EXPECT_EQ(parseStoredFloat(QString::fromUtf8(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
    }
    double v = 0;
    EXPECT_TRUE(parseStoredFloat(QStringLiteral("NAN"), v));
    EXPECT_TRUE(std::isnan(v));
}

TEST(StoredFormat, CurrencyIntegerBool)
{
    EXPECT_EQ(storedCurrency(12.34567), QStringLiteral("12,3457"));
    EXPECT_EQ(storedCurrency(-0.5), QStringLiteral("-0,5"));
    // Rounded to four places as 12.34567 is, -0.00004 becomes zero, and the expected text carries
    // no minus sign.
    EXPECT_EQ(storedCurrency(-0.00004), QStringLiteral("0"));
    EXPECT_EQ(storedCurrency(7), QStringLiteral("7"));
    EXPECT_EQ(storedInteger(-42), QStringLiteral("-42"));
    EXPECT_EQ(storedBool(true), QStringLiteral("True"));
    qint64 n = 0;
    // A $ prefix reads as hexadecimal and surrounding spaces are ignored, so " $FF " gives 255; a
    // decimal comma is refused for integers.
    EXPECT_TRUE(parseStoredInteger(QStringLiteral(" $FF "), n));
    EXPECT_EQ(n, 255);
    EXPECT_FALSE(parseStoredInteger(QStringLiteral("1,5"), n));
    struct B { const char* text; bool ok; bool value; };
    const B bools[] = {{"True", true, true}, {"false", true, false}, {"Да", true, true},
                       {"нет", true, false}, {"-1", true, true}, {"0", true, false},
                       {"maybe", false, false}};
    for (const B& b : bools) {
        bool v = false;
        EXPECT_EQ(parseStoredBool(QString::fromUtf8(b.text), v), b.ok) << b.text;
        if (b.ok) {
            EXPECT_EQ(v, b.value) << b.text;
        }
    }
}

TEST(StoredFormat, DatesAndTimes)
{
    // d is a whole-day value and t a fraction of a day, so d + t is one date-time; writing d alone
    // gives the date with no time part.
    const TDateTime d = EncodeDate(2024, 3, 5);
    const TDateTime t = EncodeTime(7, 8, 9, 0);
    EXPECT_EQ(storedDate(d + t), QStringLiteral("05.03.2024"));
    EXPECT_EQ(storedTime(d + t), QStringLiteral("7:08:09"));
    EXPECT_EQ(storedDateTime(d + t), QStringLiteral("05.03.2024 7:08:09"));
    EXPECT_EQ(storedDateTime(d), QStringLiteral("05.03.2024"));

    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"05.03.2024", true, d}, {"5.3.2024 7:08:09", true, d + t}, {"2024-03-05", true, d},
        {"2024-03-05T07:08:09", true, d + t}, {"2024-03-05 07:08", true, d + EncodeTime(7, 8, 0, 0)},
        {"7:08:09", true, t}, {"31.02.2024", false, 0}, {"05.03.2024 25:00", false, 0},
        {"", false, 0}, {"05/03/2024", false, 0}, {"12:30:15.250", true, EncodeTime(12, 30, 15, 250)},
    };
    for (const Case& c : cases) {
        // As in the float table, -99 marks output the reader must leave alone, and it is checked
        // for every refused text.
        TDateTime v = -99;
        EXPECT_EQ(parseStoredDateTime(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text;
        }
    }
    TDateTime v = 0;
    // parseStoredDate takes the date part of a date-time text but refuses a bare time;
    // parseStoredTime accepts a bare time and refuses a bare date.
    EXPECT_TRUE(parseStoredDate(QStringLiteral("05.03.2024 7:08:09"), v));
    EXPECT_EQ(v, d);
    EXPECT_FALSE(parseStoredDate(QStringLiteral("7:08:09"), v));
    EXPECT_TRUE(parseStoredTime(QStringLiteral(" 7:08:09 "), v));
    EXPECT_NEAR(v, t, 1e-12);
    EXPECT_FALSE(parseStoredTime(QStringLiteral("05.03.2024"), v));
}
