/*
 * Writes and reads numbers, booleans and dates in one fixed text form that does not depend on the
 * locale, with a decimal comma and day-first dates. The writers build the text directly: floats go
 * through generalFloat, and date-times reuse the date and time writers. Each reader trims its text
 * and returns false on input it rejects, leaving out unchanged. Some readers build on others: the
 * boolean reader falls back on the integer reader, and the date reader calls the date-time reader,
 * which hands parsing to parseDateTimeText with '.' and ':' as separators.
 */
#include "platform/text/stored_format.h"

#include <cmath>
#include <limits>

#include "platform/text/float_digits.h"

using namespace vesk::text;

QString storedFloat(double value)
{
    return generalFloat(value, QLatin1Char(','));
}

QString storedCurrency(double value)
{
    // At this size or more, value * 10000 could pass the qint64 limit of about 9.2e18, so such
    // values, along with NaN and infinities, fall back to the general float form.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e14)
        return storedFloat(value);
    // Rounds to four decimals as a whole count of ten-thousandths. For example, -1.25 gives scaled
    // -12500, whole -1 and frac 2500, which is written "-1,25" once the trailing zeros are
    // chopped.
    const qint64 scaled = std::llround(value * 10000.0);
    const qint64 whole = scaled / 10000;
    qint64 frac = std::llabs(scaled % 10000);
    QString out;
    // The sign is taken from scaled, not from whole, because whole is 0 between -1 and 0. For
    // example, -0.5 gives scaled -5000 and whole 0, and only this line writes its "-".
    if (scaled < 0)
        out += QLatin1Char('-');
    out += QString::number(std::llabs(whole));
    if (frac) {
        // Padding to four digits keeps the fraction's leading zeros: frac 50 becomes "0050" and
        // then "005", so 0.005 is written "0,005".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        out += QLatin1Char(',');
        out += f;
    }
    return out;
}

QString storedInteger(qint64 value)
{
    return QString::number(value);
}

QString storedBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString storedDate(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Day and month are padded to two digits and the year to four, so day 5, month 3, year 987
    // gives "05.03.0987".
    return QStringLiteral("%1.%2.%3")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(y, 4, 10, QLatin1Char('0'));
}

QString storedTime(TDateTime value)
{
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    // The hour is not padded but minutes and seconds are, and milliseconds are dropped:
    // 7:05:09.500 is written "7:05:09".
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString storedDateTime(TDateTime value)
{
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    // The midnight test includes milliseconds, so a value holding only milliseconds still gets
    // "0:00:00" written after its date.
    if (h == 0 && m == 0 && s == 0 && ms == 0)
        return storedDate(value);
    return storedDate(value) + QLatin1Char(' ') + storedTime(value);
}

bool parseStoredFloat(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The special words are matched in any letter case before the character check, which would
    // reject their letters.
    if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("+INF"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    // Only digits, one decimal comma or point, a sign and an exponent.
    QString n = t;
    bool seenSep = false;
    for (QChar& c : n) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (seenSep)
                return false;
            seenSep = true;
            c = QLatin1Char('.');
        } else if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('-')
                   && c != QLatin1Char('e') && c != QLatin1Char('E')) {
            return false;
        }
    }
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool parseStoredInteger(const QString& text, qint64& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // The "$" and "0x" prefixes read the rest as hexadecimal, so "$FF" and "0xff" both give 255.
    // Any other text is read as decimal, and toLongLong reports failure on empty text.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    out = v;
    return true;
}

bool parseStoredBool(const QString& text, bool& out)
{
    const QString t = text.trimmed();
    // Words are compared ignoring case, English first and then the Russian pair.
    static const char* const kTrue[] = {"true", "yes", "1"};
    static const char* const kFalse[] = {"false", "no", "0"};
    for (const char* s : kTrue)
        if (t.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            out = true;
            return true;
        }
    for (const char* s : kFalse)
        if (t.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            out = false;
            return true;
        }
    if (t.compare(QStringLiteral("Да"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QStringLiteral("Нет"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    // Any other integer: non-zero is true.
    qint64 n = 0;
    // This is the last resort: any integer form, hexadecimal included, is accepted, so "2" and
    // "$10" read as true and "0x0" as false.
    if (parseStoredInteger(t, n)) {
        out = n != 0;
        return true;
    }
    return false;
}

bool parseStoredDateTime(const QString& text, TDateTime& out)
{
    return parseDateTimeText(text, QLatin1Char('.'), QLatin1Char(':'), false, out);
}

bool parseStoredDate(const QString& text, TDateTime& out)
{
    // A time alone is not a date; a date with a time gives its date.
    const QString t = text.trimmed();
    // Requiring a date separator rejects a time alone, which parseStoredDateTime would accept.
    // DateOf then drops any time part.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('-')))
        return false;
    TDateTime v = 0;
    if (!parseStoredDateTime(t, v))
        return false;
    out = DateOf(v);
    return true;
}

bool parseStoredTime(const QString& text, TDateTime& out)
{
    TDateTime v = 0;
    // The result goes through v so that out is written only on success.
    if (!parseTimeOfDay(text, QLatin1Char(':'), false, v))
        return false;
    out = v;
    return true;
}
