#pragma once
#include <QByteArray>
#include <QString>

#include "platform/text/date_time.h"

// Decimal digits of a double, shared by the stored forms and the display
// formats. Not meant for callers outside platform/text.
namespace vesk::text {

// value = (negative ? -1 : 1) * 0.d1d2d3... * 10^exponent; digits holds no
// trailing zeros and is empty for zero.
struct DecimalDigits
{
    bool negative = false;
    QByteArray digits;
    int exponent = 0;
};

// Rounds to at most `precision` significant digits (1..17).
DecimalDigits decimalDigits(double value, int precision);

// Rounds already generated digits half up so that `decimals` digits follow
// the decimal point (negative: to tens, hundreds...). May carry into a new
// leading digit and may turn into zero.
void roundToDecimals(DecimalDigits& d, int decimals);

// The general form with 15 significant digits: fixed unless the value has more
// than 15 integer digits or is below 0.00001, then "1,5E-7" / "1E20".
// NaN and infinities give "NAN", "INF", "-INF".
QString generalFloat(double value, QChar decimalSeparator, int precision = 15);

// generalFloat with 15 digits and an ASCII separator, written into out
// (room for 32 bytes) without a string made; returns the bytes written.
int generalFloatChars(double value, char decimalSeparator, char* out);

// Parses "d<sep>m<sep>y" (year of 1, 2 or 4 digits; two-digit years fall in the
// 50-year window around today), optionally without the year when allowMissingYear.
bool parseDayMonthYear(QStringView text, QChar separator, bool allowMissingYear, TDateTime& out);
// Parses "h[:mm[:ss[.zzz]]]" with an optional AM/PM suffix when allowAmPm.
bool parseTimeOfDay(QStringView text, QChar separator, bool allowAmPm, TDateTime& out);
// Parses ISO "yyyy-MM-dd[(T| )HH:mm[:ss[.zzz]]]".
bool parseIsoDateTime(QStringView text, TDateTime& out);
// An ISO date-time, or "date[ time]" or a time alone with the given
// separators; lenient also takes a date without its year and am/pm times.
bool parseDateTimeText(QStringView text, QChar dateSeparator, QChar timeSeparator, bool lenient,
                       TDateTime& out);

} // namespace vesk::text
