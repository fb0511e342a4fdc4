/*
 * Converts between TDateTime day counts and calendar parts or Qt date and time types. Every
 * decoder first calls split, which rounds the value to the millisecond and separates the day count
 * from the time of day, so all decoders agree on where a day ends. Code that joins a date and a
 * time goes through combine, which applies the same sign rule in reverse. Out-of-range parts make
 * the Try encoders return false and the plain encoders throw EConvertError.
 */
#include "platform/text/date_time.h"

#include <cmath>

#include "platform/core/error.h"

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Whole days and milliseconds of the day, rounded to the millisecond. For
// dates before the epoch the days count backwards while the fraction is still
// the time of day.
void split(TDateTime value, qint64& days, qint64& ms)
{
    // A NaN or infinite value decodes as the epoch at midnight, 30.12.1899 0:00.
    if (!std::isfinite(value)) {
        days = 0;
        ms = 0;
        return;
    }
    // Rounding the magnitude, not the signed value, keeps the fraction a time of day: -1.25 gives
    // total 108000000, so days 1 (then -1) and ms 21600000, which is 6:00. A value within half a
    // millisecond of the next midnight rounds into the next day with ms 0.
    const qint64 total = std::llround(std::fabs(value) * kMsecsPerDay);
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
    if (value < 0)
        days = -days;
}

TDateTime combine(qint64 days, qint64 ms)
{
    const double frac = double(ms) / kMsecsPerDay;
    // The inverse of split's sign rule: day -1 with 6:00 gives -1.25, and day 2 with 6:00 gives
    // 2.25.
    return days < 0 ? double(days) - frac : double(days) + frac;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An impossible month gives 0, so any day fails the range check in TryEncodeDate.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > DaysInMonth(year, month))
        return false;
    out = double(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || msec < 0 || msec > 999)
        return false;
    // Example: 12:00:00.000 is 43200000 ms, which gives 0.5.
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime out = 0;
    if (!TryEncodeDate(year, month, day, out))
        throw EConvertError(QStringLiteral("Неверный аргумент для кодирования даты"));
    return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime out = 0;
    if (!TryEncodeTime(hour, minute, second, msec, out))
        throw EConvertError(QStringLiteral("Неверный аргумент для кодирования времени"));
    return out;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 days, ms;
    split(value, days, ms);
    const QDate d = kEpoch.addDays(days);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    qint64 days, ms;
    split(value, days, ms);
    msec = int(ms % 1000);
    ms /= 1000;
    second = int(ms % 60);
    ms /= 60;
    minute = int(ms % 60);
    hour = int(ms / 60);
}

int DayOfWeek(TDateTime value)
{
    qint64 days, ms;
    // C++ % keeps the sign of days, so +7 lifts the remainder to 1..13 before +6 aligns the
    // epoch's Saturday: day 0 gives 6 (returned as 7), day 1 gives 0 (Sunday, returned as 1), and
    // day -1 gives 5 (Friday, returned as 6).
    split(value, days, ms);
    // The epoch, 30.12.1899, was a Saturday.
    const qint64 r = ((days % 7) + 7 + 6) % 7;   // 0 = Sunday
    return int(r) + 1;
}

TDateTime dateToDateTime(const QDate& date)
{
    return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0;
}

TDateTime timeToDateTime(const QTime& time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() / kMsecsPerDay : 0.0;
}

TDateTime qtToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    // The date and time are taken as the value itself shows them, so a value before the epoch
    // keeps a positive time of day.
    return combine(kEpoch.daysTo(value.date()), value.time().msecsSinceStartOfDay());
}

QDate dateTimeToDate(TDateTime value)
{
    qint64 days, ms;
    split(value, days, ms);
    return kEpoch.addDays(days);
}

QTime dateTimeToTime(TDateTime value)
{
    qint64 days, ms;
    split(value, days, ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime dateTimeToQt(TDateTime value)
{
    qint64 days, ms;
    split(value, days, ms);
    // UTC: a local QDateTime would ask the time zone on every value (and
    // move a time that falls into a daylight-saving gap).
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

TDateTime Now()
{
    // currentDateTime is local wall-clock time.
    return qtToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return dateToDateTime(QDate::currentDate());
}

TDateTime Time()
{
    return timeToDateTime(QTime::currentTime());
}

TDateTime DateOf(TDateTime value)
{
    qint64 days, ms;
    split(value, days, ms);
    // Only the day count: DateOf(-1.25) is -1.0, while TimeOf(-1.25) is 0.25.
    return double(days);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 days, ms;
    split(value, days, ms);
    return double(ms) / kMsecsPerDay;
}
