#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>

// TDateTime: days since 30 December 1899 with the time of day as the fraction.
// For dates before the epoch the integer part counts days backwards and the
// fraction is still the time of day (-1.25 is 29.12.1899 6:00).
using TDateTime = double;

inline constexpr double kMsecsPerDay = 86400000.0;

TDateTime EncodeDate(int year, int month, int day);               // throws EConvertError
TDateTime EncodeTime(int hour, int minute, int second, int msec); // throws EConvertError
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime value);           // 1 = Sunday ... 7 = Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

TDateTime Now();
TDateTime Date();    // today at midnight
TDateTime Time();    // time of day only

// A TDateTime is a wall-clock day count, not an instant: the conversions
// below never consult the time zone, so they cost the same whatever TZ says
// and a time inside a daylight-saving gap or overlap survives unchanged.
TDateTime dateToDateTime(const QDate& date);
TDateTime timeToDateTime(const QTime& time);
// The date and time as the value shows them, in whatever zone it carries.
TDateTime qtToDateTime(const QDateTime& value);
QDate dateTimeToDate(TDateTime value);
QTime dateTimeToTime(TDateTime value);
// The same wall-clock date and time, carried as UTC (no zone to shift by).
QDateTime dateTimeToQt(TDateTime value);

// Date and time parts alone.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
