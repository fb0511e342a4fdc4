/*
 * Produces the decimal digits of doubles, rounds them, writes them in the general number form, and
 * parses dates and times from text. decimalDigits yields a DecimalDigits, with half-way values
 * rounded away from zero. roundToDecimals re-rounds those digits to a number of decimals.
 * generalFloat lays them out in fixed or E form, and generalFloatChars writes the same layout into
 * a caller's buffer, handing half-way and subnormal values to generalFloat. The parsers check the
 * shape of the text themselves and leave range checks to TryEncodeDate and TryEncodeTime.
 */
#include "platform/text/float_digits.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vesk::text {

namespace {

// The same digits through Qt's conversion, should the standard one refuse.
DecimalDigits decimalDigitsByQt(double value, int precision)
{
    DecimalDigits d;
    d.negative = value < 0;
    // The 'e' form with precision-1 decimals gives precision significant digits. For example,
    // 123.45 at precision 5 is "1.2345e+02": digits "12345" and exponent 2+1 = 3, meaning 0.12345
    // × 10^3.
    const QByteArray e = QByteArray::number(std::fabs(value), 'e', precision - 1);
    const qsizetype ePos = e.indexOf('e');
    QByteArray mant = e.left(ePos);
    mant.replace(".", "");
    d.exponent = e.mid(ePos + 1).toInt() + 1;
    while (mant.endsWith('0'))
        mant.chop(1);
    d.digits = mant;
    // A result without digits gets exponent 0, the same as the default DecimalDigits that stands
    // for zero.
    if (d.digits.isEmpty())
        d.exponent = 0;
    return d;
}

// The significant digits of a in scientific notation at the given precision
// (correctly rounded, ties to even), without the point; false when the
// buffer is too small.
bool scientificDigits(double a, int precision, char* out, int capacity, int& count, int& exponent)
{
    char text[1200];
    // precision-1 digits after the point make precision digits in all. The text buffer holds the
    // 1100-digit request from decimalDigits together with its point and exponent.
    const auto written = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, precision - 1);
    if (written.ec != std::errc())
        return false;
    const char* end = written.ptr;
    const char* e = std::find(static_cast<const char*>(text), end, 'e');
    count = 0;
    for (const char* c = text; c < e; ++c)
        if (*c != '.') {
            if (count == capacity)
                return false;
            out[count++] = *c;
        }
    exponent = 0;
    // from_chars does not take a leading '+', so it is stepped over; a '-' is read as part of the
    // number.
    std::from_chars(e + 1 + (e + 1 < end && e[1] == '+' ? 1 : 0), end, exponent);
    return true;
}

} // namespace

DecimalDigits decimalDigits(double value, int precision)
{
    DecimalDigits d;
    // An out-of-range precision is clamped rather than refused: 0 acts as 1, and 20 acts as 17.
    precision = qBound(1, precision, 17);
    // Zero, NaN and infinities give the empty result that stands for zero.
    if (value == 0 || !std::isfinite(value))
        return d;
    if (precision >= 17)
        return decimalDigitsByQt(value, precision);
    d.negative = value < 0;
    const double a = std::fabs(value);
    // Values are formatted by the screenful: digits are written on the
    // stack. A half-way value rounds up (away from zero), where the standard
    // conversion rounds to even: seventeen digits show whether the value may
    // lie half way, and its exact digits settle it.
    char digits[1100];
    int count = 0, exponent = 0;
    if (!scientificDigits(a, 17, digits, 17, count, exponent))
        return decimalDigitsByQt(value, precision);
    // A half-way candidate has '5' as its first dropped digit and zeros for the rest of the 17.
    // For example, 0.125 at precision 2 gives "12500000000000000".
    bool halfWay = digits[precision] == '5' && std::all_of(digits + precision + 1, digits + count, [](char c) { return c == '0'; });
    if (halfWay) {
        // Seventeen digits are themselves rounded, so the candidate is confirmed on 1100 digits,
        // which is enough for the exact expansion of any double. 0.125 is exact and stays half
        // way.
        if (!scientificDigits(a, 1100, digits, int(sizeof digits), count, exponent))
            return decimalDigitsByQt(value, precision);
        halfWay = digits[precision] == '5' && std::all_of(digits + precision + 1, digits + count, [](char c) { return c == '0'; });
    }
    if (halfWay) {
        // Rounds up by hand: 0.125 at precision 2 becomes "13" with exponent -1, i.e. 0.13, where
        // to_chars would give 0.12. All nines carry: "99" becomes "10" with the exponent raised by
        // one, and the trailing zero is trimmed below.
        count = precision;
        int i = count - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exponent;
        }
    } else if (!scientificDigits(a, precision, digits, 17, count, exponent)) {
        return decimalDigitsByQt(value, precision);
    }
    while (count > 0 && digits[count - 1] == '0')
        --count;
    // to_chars reports d.ddd × 10^e, while the stored form is 0.dddd × 10^(e+1).
    d.exponent = exponent + 1;
    d.digits = QByteArray(digits, count);
    if (d.digits.isEmpty())
        d.exponent = 0;
    return d;
}

void roundToDecimals(DecimalDigits& d, int decimals)
{
    // keep is how many leading digits survive. Digits "12345" with exponent 3 (123.45) and
    // decimals 1 give keep 4; the dropped '5' rounds "1234" up to "1235", i.e. 123.5.
    const qint64 keep = qint64(d.exponent) + decimals;
    if (d.digits.isEmpty() || keep >= d.digits.size())
        return;
    // Every digit lies beyond the requested place, so the value becomes zero: 0.006 (digits "6",
    // exponent -2) to 1 decimal has keep -1.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    // keep 0 can still carry into a new digit: "6" with exponent 0 (0.6) rounded to 0 decimals
    // truncates to nothing, then gets '1' prepended and exponent 1, giving 1.
    if (up) {
        qsizetype i = d.digits.size() - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.prepend('1');
            ++d.exponent;
        } else {
            d.digits[i] = char(d.digits[i] + 1);
        }
    }
    // The carry can leave trailing zeros, and DecimalDigits must hold none.
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.exponent = 0;
}

QString generalFloat(double value, QChar decimalSeparator, int precision)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const DecimalDigits d = decimalDigits(value, precision);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    const QString digits = QString::fromLatin1(d.digits);
    // E form is used when the integer part needs more than precision digits or the value is below
    // 0.00001. 1e20 (exponent 21) gives "1E20" and 1.5e-7 (exponent -6) gives "1,5E-7", while
    // 0.00001 (exponent -4) stays fixed as "0,00001".
    if (d.exponent > precision || d.exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSeparator;
            out += digits.mid(1);
        }
        out += QLatin1Char('E');
        // The written exponent belongs to d.ddd, so it is one less than the stored one.
        out += QString::number(d.exponent - 1);
        return out;
    }
    if (d.exponent <= 0) {
        out += QLatin1Char('0');
        out += decimalSeparator;
        // -exponent zeros follow the separator: 0.005 has exponent -2 and gives "0,005".
        out += QString(-d.exponent, QLatin1Char('0'));
        out += digits;
        return out;
    }
    // A whole number is padded with zeros: digits "12" with exponent 4 give "1200".
    if (digits.size() <= d.exponent) {
        out += digits;
        out += QString(d.exponent - digits.size(), QLatin1Char('0'));
    } else {
        out += digits.left(d.exponent);
        out += decimalSeparator;
        out += digits.mid(d.exponent);
    }
    return out;
}

namespace {

// The significant digits (no trailing zeros) and the decimal exponent of a
// "d.ddde+XX" text from std::to_chars; value = 0.digits * 10^exponent.
int splitScientific(const char* begin, const char* end, char* digits, int& exponent)
{
    int n = 0;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    int e = 0;
    // A '+' after 'e' is skipped because from_chars does not take it.
    std::from_chars(p + 1 + (p[1] == '+'), end, e);
    exponent = e + 1;
    while (n > 0 && digits[n - 1] == '0')
        --n;
    return n;
}

} // namespace

int generalFloatChars(double value, char decimalSeparator, char* out)
{
    constexpr int kPrecision = 15;
    // Copies the text without a terminator and returns its length; the caller uses only the
    // returned count.
    auto put = [&](const char* text) {
        const int n = int(std::strlen(text));
        std::memcpy(out, text, size_t(n));
        return n;
    };
    if (std::isnan(value))
        return put("NAN");
    if (std::isinf(value))
        return put(value < 0 ? "-INF" : "INF");
    if (value == 0)
        return put("0");
    const double magnitude = std::fabs(value);
    char text[40];
    char digits[24];
    int exponent = 0;
    // The shortest digits that read back as the value are its 15 digits when
    // there are at most 15 of them. With more, the value rounded to 15
    // digits; a value exactly halfway between two 15-digit numbers (16
    // digits ending in 5) goes the general way, which rounds such halves up.
    auto r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    // n counts the shortest digits after trailing zeros are trimmed, and exponent is in the 0.ddd
    // form.
    int n = splitScientific(text, r.ptr, digits, exponent);
    // Below the normal range the shortest digits say less than 15 digits do.
    if (n > kPrecision || magnitude < std::numeric_limits<double>::min()) {
        // Sixteen digits ending in 5, and every subnormal value, are written by generalFloat,
        // which rounds such halves up.
        if ((n == 16 && digits[15] == '5') || magnitude < std::numeric_limits<double>::min()) {
            const QByteArray general = generalFloat(value, QLatin1Char(decimalSeparator)).toLatin1();
            std::memcpy(out, general.constData(), size_t(general.size()));
            return int(general.size());
        }
        // Longer shortest digits are rounded to 15 by to_chars. For example, 0.1 + 0.2 has the 17
        // shortest digits 30000000000000004. At 15 digits these trim to "3" with exponent 0, which
        // is written "0.3" with a '.' separator.
        r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kPrecision - 1);
        n = splitScientific(text, r.ptr, digits, exponent);
    }
    char* p = out;
    if (value < 0)
        *p++ = '-';
    // These are the same four layouts as generalFloat at precision 15.
    if (exponent > kPrecision || exponent < -4) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = decimalSeparator;
            std::memcpy(p, digits + 1, size_t(n - 1));
            p += n - 1;
        }
        *p++ = 'E';
        // After the subnormal values were diverted, the E-form exponent has at most three digits
        // and a sign, which fits the eight bytes allowed.
        p = std::to_chars(p, p + 8, exponent - 1).ptr;
    } else if (exponent <= 0) {
        *p++ = '0';
        *p++ = decimalSeparator;
        std::memset(p, '0', size_t(-exponent));
        p += -exponent;
        std::memcpy(p, digits, size_t(n));
        p += n;
    } else if (n <= exponent) {
        std::memcpy(p, digits, size_t(n));
        p += n;
        std::memset(p, '0', size_t(exponent - n));
        p += exponent - n;
    } else {
        std::memcpy(p, digits, size_t(exponent));
        p += exponent;
        *p++ = decimalSeparator;
        std::memcpy(p, digits + exponent, size_t(n - exponent));
        p += n - exponent;
    }
    return int(p - out);
}

namespace {

bool allDigits(QStringView s)
{
    // An empty part is refused, so "5..1899" does not parse.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int windowYear(int y)
{
    // Two-digit years fall in the window of 50 years before today's year.
    const int current = QDate::currentDate().year();
    // The window runs from base to base+99. With a current year of 2030, base is 1980 and the
    // century is 1900: 85 gives 1985, and 30 gives 1930, which is below base, so 2030.
    const int base = current - 50;
    y += base / 100 * 100;
    if (y < base)
        y += 100;
    return y;
}

} // namespace

bool parseDayMonthYear(QStringView text, QChar separator, bool allowMissingYear, TDateTime& out)
{
    const auto parts = text.trimmed().split(separator);
    // Only with allowMissingYear may the year be left out; the current year is then used.
    if (parts.size() != 3 && !(allowMissingYear && parts.size() == 2))
        return false;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QStringView p = parts[i].trimmed();
        // Day and month take 1 or 2 digits and the year 1 to 4; a sign, an inner blank or a letter
        // fails allDigits.
        if (!allDigits(p) || p.size() > (i == 2 ? 4 : 2))
            return false;
        v[i] = p.toInt();
    }
    // Asking the clock costs a time-zone lookup: only a date without a year needs it.
    int year = 0;
    if (parts.size() == 3) {
        year = v[2];
        // Only years written with 1 or 2 digits are windowed; 3 or 4 digits are taken as written.
        if (parts[2].trimmed().size() <= 2)
            year = windowYear(year);
    } else {
        year = QDate::currentDate().year();
    }
    // The parts are day, month and year in that order. TryEncodeDate refuses a day past the
    // month's end or a month of 13.
    return TryEncodeDate(year, v[1], v[0], out);
}

bool parseTimeOfDay(QStringView text, QChar separator, bool allowAmPm, TDateTime& out)
{
    QStringView t = text.trimmed();
    int ampm = 0;   // 1 = AM, 2 = PM
    if (allowAmPm) {
        static const char* const kSuffixes[] = {"AM", "PM", "A", "P"};
        for (const char* s : kSuffixes) {
            const QLatin1StringView suffix(s);
            // The suffix must leave something before it, so "PM" alone is not a time.
            if (t.size() > suffix.size() && t.endsWith(suffix, Qt::CaseInsensitive)) {
                ampm = (s[0] == 'A') ? 1 : 2;
                t = t.chopped(suffix.size()).trimmed();
                break;
            }
        }
    }
    const auto parts = t.split(separator);
    // A bare hour is a time only with a suffix: "10" fails, while "10 PM" gives 22:00.
    if (parts.size() < 2 && ampm == 0)
        return false;
    if (parts.size() > 3)
        return false;
    int h = 0, m = 0, s = 0, ms = 0;
    for (int i = 0; i < parts.size(); ++i) {
        QStringView p = parts[i].trimmed();
        if (i == 2) {
            qsizetype dot = p.indexOf(QLatin1Char('.'));
            if (dot < 0)
                dot = p.indexOf(QLatin1Char(','));
            // Only the seconds part may carry a fraction after '.' or ','. The fraction has 1 to 3
            // digits, scaled to milliseconds: ".5" gives 500 and ".05" gives 50.
            if (dot >= 0) {
                QStringView frac = p.mid(dot + 1);
                p = p.left(dot);
                if (!allDigits(frac) || frac.size() > 3)
                    return false;
                ms = frac.toInt();
                for (qsizetype k = frac.size(); k < 3; ++k)
                    ms *= 10;
            }
        }
        if (!allDigits(p) || p.size() > 2)
            return false;
        (i == 0 ? h : i == 1 ? m : s) = p.toInt();
    }
    if (ampm) {
        // On the 12-hour clock, 12 AM is 0:00, 12 PM is 12:00 and 1 PM is 13:00; hour 0 or 13 with
        // a suffix fails.
        if (h < 1 || h > 12)
            return false;
        if (h == 12)
            h = 0;
        if (ampm == 2)
            h += 12;
    }
    return TryEncodeTime(h, m, s, ms, out);
}

bool parseIsoDateTime(QStringView text, TDateTime& out)
{
    // Cheap refusal first: most texts here are "dd.MM.yyyy", and the pattern is costly.
    const QStringView trimmed = text.trimmed();
    // Position 4 must be the '-' after a four-digit year, so "dd.MM.yyyy" is refused before the
    // regex runs.
    if (trimmed.size() < 8 || trimmed.at(4) != QLatin1Char('-'))
        return false;
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?)?$"));
    const auto m = re.match(text.trimmed().toString());
    if (!m.hasMatch())
        return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(m.capturedView(1).toInt(), m.capturedView(2).toInt(),
                       m.capturedView(3).toInt(), date))
        return false;
    if (m.hasCaptured(4)) {
        int ms = 0;
        if (m.hasCaptured(7)) {
            ms = m.capturedView(7).toInt();
            // Fraction digits are scaled as in parseTimeOfDay: "5" gives 500 ms.
            for (qsizetype k = m.capturedView(7).size(); k < 3; ++k)
                ms *= 10;
        }
        if (!TryEncodeTime(m.capturedView(4).toInt(), m.capturedView(5).toInt(),
                           m.hasCaptured(6) ? m.capturedView(6).toInt() : 0, ms, time))
            return false;
    }
    // This is the same sign rule as combine in date_time.cpp: before the epoch the time is
    // subtracted, so the fraction stays the time of day.
    out = date < 0 ? date - time : date + time;
    return true;
}

bool parseDateTimeText(QStringView text, QChar dateSeparator, QChar timeSeparator, bool lenient,
                       TDateTime& out)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    TDateTime v = 0;
    if (parseIsoDateTime(t, v)) {
        out = v;
        return true;
    }
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QStringView first = t.left(blank < 0 ? t.size() : blank);
    // The first word is a date when it holds the date separator but not the time separator. With
    // '.' and ':', "31.12.1899 6:00" is a date with a time, while "6:00" goes to the time branch.
    if (first.contains(dateSeparator) && !first.contains(timeSeparator)) {
        TDateTime date = 0, time = 0;
        if (!parseDayMonthYear(first, dateSeparator, lenient, date))
            return false;
        // When there is a blank, everything after it must be a valid time, or the whole text
        // fails.
        if (blank >= 0 && !parseTimeOfDay(t.mid(blank + 1), timeSeparator, lenient, time))
            return false;
        out = date < 0 ? date - time : date + time;
        return true;
    }
    // A time alone lands on day 0, so "6:00" gives 0.25.
    if (parseTimeOfDay(t, timeSeparator, lenient, v)) {
        out = v;
        return true;
    }
    return false;
}

} // namespace vesk::text
