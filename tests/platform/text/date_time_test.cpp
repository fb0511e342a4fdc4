/*
 * Tests the TDateTime helpers, where a value is a day count from 1899-12-30 with the time of day
 * as a fraction. The tests cover encoding and decoding of the parts, rejection of invalid parts,
 * rounding to whole milliseconds, the weekday and calendar helpers, and conversion to and from
 * QDateTime. Before the epoch the whole part counts down while the fraction still adds time, so
 * the tests build such values as date minus time.
 */
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/text/date_time.h"
#include "platform/text/scoped_time_zone.h"

using namespace vesk::test;

TEST(DateTime, EncodeDecodeTable)
{
    struct Case { int y, mo, d, h, mi, s, ms; double value; };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 31, 12, 0, 0, 0, 1.5},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {2000, 2, 29, 18, 0, 0, 0, 36585.75},
        {2024, 12, 31, 23, 59, 59, 999, 45657.0 + 86399999.0 / kMsecsPerDay},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},
        {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
    };
    for (const Case& c : cases) {
        const double date = EncodeDate(c.y, c.mo, c.d);
        const double time = EncodeTime(c.h, c.mi, c.s, c.ms);
        // Example: 1899-12-29 06:00 gives date -1 and time 0.25, and -1 - 0.25 = -1.25, the table
        // value; adding the two would give -0.75.
        const double v = date < 0 ? date - time : date + time;
        EXPECT_NEAR(v, c.value, 1e-9) << c.y << "-" << c.mo << "-" << c.d;
        int y, mo, d, h, mi, s, ms;
        DecodeDate(c.value, y, mo, d);
        DecodeTime(c.value, h, mi, s, ms);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}));
        // The same value must survive a trip through QDateTime, keeping its date exactly and its
        // number to within 1e-9.
        const QDateTime q = dateTimeToQt(c.value);
        EXPECT_EQ(q.date(), QDate(c.y, c.mo, c.d));
        EXPECT_NEAR(qtToDateTime(q), c.value, 1e-9);
    }
}

TEST(DateTime, InvalidPartsThrow)
{
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    // out is preset to 7, so the last check proves that a failed TryEncodeTime leaves it
    // untouched; 1000 ms is out of range.
    double out = 7;
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, out));
    EXPECT_EQ(out, 7);
}

TEST(DateTime, RoundingCarriesIntoNextDay)
{
    // Half a millisecond before midnight rounds up to the next day.
    const double v = 1.0 - 0.4 / kMsecsPerDay;
    // v lies 0.4 ms below day 1, so rounding to whole milliseconds gives exactly 1.0: date
    // 1899-12-31, time 00:00.
    EXPECT_EQ(dateTimeToDate(v), QDate(1899, 12, 31));
    EXPECT_EQ(dateTimeToTime(v), QTime(0, 0));
    EXPECT_EQ(DateOf(v), 1.0);
    EXPECT_EQ(TimeOf(v), 0.0);
}

TEST(DateTime, DayOfWeekAndCalendar)
{
    EXPECT_EQ(DayOfWeek(0), 7);                        // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 6, 2)), 1);   // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2); // Monday, before the epoch
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_NEAR(TimeOf(-1.25), 0.25, 1e-12);
    EXPECT_EQ(DateOf(-1.25), -1.0);
}

// A TDateTime is a wall-clock day count: converting it to and from QDateTime
// keeps the date and time as they are, even where the local zone has no such
// time (spring forward) or has it twice (fall back).
TEST(DateTime, WallClockSurvivesEveryTimeZone)
{
    struct Case
    {
        QDate date;
        QTime time;
        bool existsLocally;   // in the zone with daylight saving
    };
    const Case cases[] = {
        {QDate(2024, 3, 31), QTime(2, 30), false},
        {QDate(2024, 10, 27), QTime(2, 30, 15, 250), true},
        {QDate(2024, 7, 1), QTime(23, 59, 59, 999), true},
        {QDate(1899, 12, 29), QTime(6, 0), true},
    };
    // The inner loop runs once for each entry of kTestZones, with a ScopedTimeZone alive for that
    // pass, so each case is checked under several zones.
    for (const char* tz : kTestZones) {
        ScopedTimeZone zone(tz);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zoneName(tz)) + " " + c.date.toString(Qt::ISODate).toStdString() + " "
                         + c.time.toString(Qt::ISODateWithMs).toStdString());
            const double days = dateToDateTime(c.date), time = timeToDateTime(c.time);
            const TDateTime v = days < 0 ? days - time : days + time;
            const QDateTime q = dateTimeToQt(v);
            EXPECT_EQ(q.date(), c.date);
            EXPECT_EQ(q.time(), c.time);
            EXPECT_DOUBLE_EQ(qtToDateTime(q), v);
            EXPECT_EQ(dateTimeToDate(v), c.date);
            EXPECT_EQ(dateTimeToTime(v), c.time);
            // A local QDateTime from elsewhere reads as the date and time it shows.
            if (c.existsLocally) {
                // Only cases marked as existing locally build a local QDateTime, since 2024-03-31
                // 02:30 has no local time in the zone with daylight saving.
                EXPECT_DOUBLE_EQ(qtToDateTime(QDateTime(c.date, c.time)), v);
            }
        }
    }
}
