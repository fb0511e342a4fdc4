#pragma once
#include <QString>
#include "platform/text/date_time.h"

// The fixed forms in which numbers and dates are stored in files, whatever
// the machine's locale: decimal comma, "dd.MM.yyyy", "H:mm:ss", and a
// date-time at midnight written as the date alone. Readers take a decimal
// point and ISO dates as well.

// Shortest text that reads back to the same double (up to 15 significant
// digits, as FloatToStr writes them), with a decimal comma. NaN and
// infinities are written as "NAN", "INF", "-INF".
QString storedFloat(double value);
// Currency-like value with at most 4 decimals.
QString storedCurrency(double value);
QString storedInteger(qint64 value);
QString storedBool(bool value);            // "True" / "False"

QString storedDate(TDateTime value);       // "dd.MM.yyyy"
QString storedTime(TDateTime value);       // "H:mm:ss"
QString storedDateTime(TDateTime value);   // "dd.MM.yyyy H:mm:ss", or the date alone at midnight

// Readers; return false (leaving out untouched) on text they do not accept.
// Blanks around the text are ignored.
bool parseStoredFloat(const QString& text, double& out);
bool parseStoredInteger(const QString& text, qint64& out);
bool parseStoredBool(const QString& text, bool& out);  // True/False, 1/0, Yes/No, Да/Нет
bool parseStoredDate(const QString& text, TDateTime& out);
bool parseStoredTime(const QString& text, TDateTime& out);
// Date, date and time, or time alone; "dd.MM.yyyy[ H:mm[:ss[.zzz]]]" or ISO
// "yyyy-MM-dd[(T| )HH:mm[:ss[.zzz]]]".
bool parseStoredDateTime(const QString& text, TDateTime& out);
