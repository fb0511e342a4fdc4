/*
 * Converts script values between their number and text forms. fromNumber and fromString build a
 * value of one kind, and toText and toNumber convert on demand through pasNumberToText and
 * pasTextToNumber. So a number prints in trimmed fixed notation, and a text that does not read as
 * a number becomes 0. The reader checks the text's shape by hand before handing it to from_chars,
 * and the writer trims the to_chars output.
 */
#include "platform/pascal/pascal_value.h"
#include <charconv>
#include <cmath>

// Only the number is set; the kind stays at its default, Number.
TPasValue TPasValue::fromNumber(long double n)
{
    TPasValue v;
    v.number = n;
    return v;
}

TPasValue TPasValue::fromString(QString s)
{
    TPasValue v;
    v.kind = String;
    v.text = std::move(s);
    return v;
}

QString TPasValue::toText() const
{
    return kind == String ? text : pasNumberToText(number);
}

long double TPasValue::toNumber() const
{
    if (kind != String)
        return number;
    // pasTextToNumber leaves n untouched on failure, so a text such as "abc" yields 0.
    long double n = 0;
    pasTextToNumber(text, n);
    return n;
}

QString pasNumberToText(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // to_chars ignores the C locale, which a Qt program sets from the system.
    char buf[5100];
    // Fixed notation with 15 decimals: 2.5 becomes "2.500000000000000" before trimming.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 15);
    // If to_chars fails, Qt's general format with 18 significant digits is used, untrimmed.
    if (res.ec != std::errc())
        return QString::number(double(value), 'g', 18);
    int len = int(res.ptr - buf);
    // Drop trailing zeros, then a trailing point.
    while (len > 0 && buf[len - 1] == '0')
        --len;
    // Traced: "3.000000000000000" loses its zeros to "3.", then the point to "3".
    if (len > 0 && buf[len - 1] == '.')
        --len;
    // Negative zero, or a negative number too small for 15 decimals, is 0.
    if (len == 2 && buf[0] == '-' && buf[1] == '0')
        return QStringLiteral("0");
    return QString::fromLatin1(buf, len);
}

bool pasTextToNumber(const QString& text, long double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Only plain decimal forms: strtold alone would take hex, "inf" and "nan".
    int i = 0;
    const int n = t.size();
    // The sign is optional, and digits may stand on either side of the point. So ".5" and "5."
    // pass, but "." alone fails because digits stays 0.
    if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))
        ++i;
    int digits = 0;
    // isDigit also accepts digits of other scripts; the code-below-128 test keeps those out, so
    // toLatin1 below sees only ASCII.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) { ++i; ++digits; }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].unicode() < 128 && t[i].isDigit()) { ++i; ++digits; }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        int exp = 0;
        while (i < n && t[i].unicode() < 128 && t[i].isDigit()) { ++i; ++exp; }
        // An exponent marker with no digits, as in "1e" or "1e+", rejects the text.
        if (exp == 0)
            return false;
    }
    // Any leftover character, as in "12abc", rejects the whole text.
    if (i != n)
        return false;
    const QByteArray latin = t.toLatin1();
    const char* b = latin.constData();
    const char* e = b + latin.size();
    // from_chars does not accept a leading plus, so it is skipped here.
    if (*b == '+')
        ++b;
    long double v = 0;
    const auto res = std::from_chars(b, e, v);
    // An out-of-range result such as "1e99999" becomes an infinity that keeps the text's sign.
    if (res.ec == std::errc::result_out_of_range)
        v = (*b == '-') ? -HUGE_VALL : HUGE_VALL;
    else if (res.ec != std::errc() || res.ptr != e)
        return false;
    out = v;
    return true;
}
