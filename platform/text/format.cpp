/*
 * Formats doubles and TDateTime values as text under picture strings, and reads numbers and dates
 * back in the display settings. FormatFloat splits a format into ";" sections for positive,
 * negative and zero values. It reads each section into a Picture once per format and thread, then
 * takes digits from decimalDigits and rounds them with roundToDecimals. renderSection walks the
 * section again to place the prepared digit strings. FormatDateTime decodes the value once and
 * walks its letter runs, expanding c, ddddd, dddddd and t into the settings' own formats, at most
 * two levels deep. The Try readers return false where the others throw EConvertError.
 */
#include "platform/text/format.h"

#include <cmath>
#include <vector>

#include "platform/core/error.h"
#include "platform/text/float_digits.h"
#include "platform/text/stored_format.h"

using namespace vesk::text;

TFormatSettings TFormatSettings::russian()
{
    TFormatSettings fs;
    // Month lists are indexed by month-1.
    fs.shortMonthNames = QStringList{
        QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"), QStringLiteral("апр"),
        QStringLiteral("май"), QStringLiteral("июн"), QStringLiteral("июл"), QStringLiteral("авг"),
        QStringLiteral("сен"), QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    fs.longMonthNames = QStringList{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    fs.genitiveMonthNames = QStringList{
        QStringLiteral("января"), QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"), QStringLiteral("мая"), QStringLiteral("июня"),
        QStringLiteral("июля"), QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"), QStringLiteral("декабря")};
    // Day names start at Sunday, matching DayOfWeek's 1 = Sunday, which formatDateTimeInto turns
    // into index 0.
    fs.shortDayNames = QStringList{
        QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
        QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")};
    fs.longDayNames = QStringList{
        QStringLiteral("воскресенье"), QStringLiteral("понедельник"), QStringLiteral("вторник"),
        QStringLiteral("среда"), QStringLiteral("четверг"), QStringLiteral("пятница"),
        QStringLiteral("суббота")};
    return fs;
}

const TFormatSettings& formatSettings()
{
    // Built once, on first use; C++ makes this initialization thread-safe, and every caller then
    // shares the object.
    static const TFormatSettings settings = TFormatSettings::russian();
    return settings;
}

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Splits the format into its ";" sections, leaving quoted text alone.
QStringList floatSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    // Quote characters stay in the section text, for scanSection and renderSection to skip. A
    // quote with no partner hides every later ';'. For example, "0.00;(0.00);'zero'" gives three
    // sections.
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// What a section asks for, gathered before any digit is written.
struct Picture
{
    int intPlaces = 0;      // "0" and "#" before the decimal point
    int intRequired = 0;    // places from the first "0" to the decimal point
    int fracPlaces = 0;
    int fracRequired = 0;   // up to the last "0" after the decimal point
    // Set by any ',' outside quotes, wherever it stands.
    bool thousands = false;
    bool scientific = false;
};

Picture scanSection(const QString& s)
{
    Picture p;
    bool afterPoint = false;
    int firstZero = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            const qsizetype end = s.indexOf(c, i + 1);
            // An unclosed quote ends the scan, and its text counts no places.
            i = end < 0 ? s.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++p.fracPlaces;
                if (c == QLatin1Char('0'))
                    p.fracRequired = p.fracPlaces;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = p.intPlaces;
                ++p.intPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            p.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
                   && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            p.scientific = true;
            // The "0"s after E+ or E- set the exponent width, which FormatFloat reads; they are
            // not digit places.
            break;   // what follows belongs to the exponent
        }
    }
    // Example: "#,##0.0#" has intPlaces 4 with the first "0" at place 3, so intRequired is 1; it
    // has fracPlaces 2 and fracRequired 1.
    p.intRequired = firstZero < 0 ? 0 : p.intPlaces - firstZero;
    return p;
}

// Writes the section with the prepared digit strings; intDigits are the
// integer digits (already padded to the required count).
QString renderSection(const QString& s, const Picture& p, const QString& intDigits,
                      const QString& fracDigits, const QString& exponentText,
                      const TFormatSettings& fs)
{
    QString out;
    // Room for every digit with its separators: the text never grows.
    out.reserve(s.size() + intDigits.size() * 2 + fracDigits.size() + exponentText.size() + 1);
    const int L = int(intDigits.size());
    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    bool pointWritten = false;
    // fromRight counts back from the last integer digit, and a separator follows positions 3, 6, 9
    // and so on. With "1234567" and "#,##0", the first place (fromRight 3) writes "1" plus a
    // separator, "2" and "3", then "4" plus a separator and "567".
    auto emitInt = [&](int fromRight) {
        out += intDigits[L - 1 - fromRight];
        if (p.thousands && !p.scientific && fromRight > 0 && fromRight % 3 == 0)
            out += fs.thousandSeparator;
    };
    auto emitPoint = [&]() {
        // The separator appears only when fraction digits remain, and only once, so "0.##" on 5
        // gives "5", not "5,".
        if (!pointWritten && !fracDigits.isEmpty())
            out += fs.decimalSeparator;
        pointWritten = true;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            const qsizetype end = s.indexOf(c, i + 1);
            out += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                // Places past the fraction digits write nothing, because FormatFloat has already
                // chopped the zeros that are not required.
                if (fracIndex < fracDigits.size())
                    out += fracDigits[fracIndex];
                ++fracIndex;
            } else {
                const int fromRight = p.intPlaces - 1 - intIndex;
                // Digits beyond the places all go in front of the first place, so "0" on 1234
                // gives "1234".
                if (intIndex == 0)
                    for (int r = L - 1; r > fromRight; --r)
                        emitInt(r);   // digits beyond the places go in front
                if (fromRight < L)
                    emitInt(fromRight);
                ++intIndex;
            }
        } else if (c == QLatin1Char('.')) {
            // A picture without integer places writes all integer digits at the point.
            if (!afterPoint && p.intPlaces == 0)
                for (int r = L - 1; r >= 0; --r)
                    emitInt(r);
            afterPoint = true;
            emitPoint();
        } else if (c == QLatin1Char(',')) {
            // only marks thousands
        } else if (p.scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
                   && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            // The sign and the "0"s after E are consumed here, since exponentText already carries
            // their meaning.
            out += exponentText;
            i += 1;
            while (i + 1 < s.size() && s[i + 1] == QLatin1Char('0'))
                ++i;
            // the rest is literal text
            for (++i; i < s.size(); ++i) {
                const QChar r = s[i];
                if (isQuote(r)) {
                    const qsizetype end = s.indexOf(r, i + 1);
                    out += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
                    i = end < 0 ? s.size() : end;
                } else {
                    out += r;
                }
            }
            break;
        } else {
            out += c;
        }
    }
    return out;
}

QString digitText(const QByteArray& d, qsizetype from, qsizetype count)
{
    // Places where d has no digit are '0'. Digits "5" with from -2 and count 3 (0.005 to three
    // decimals) give "005"; a from past the digits gives all zeros.
    QString out(qMax<qsizetype>(count, 0), QLatin1Char('0'));
    QChar* o = out.data();
    for (qsizetype i = qMax<qsizetype>(from, 0); i < qMin(from + count, d.size()); ++i)
        o[i - from] = QLatin1Char(d[i]);
    return out;
}

} // namespace

QString FloatToStr(double value, const TFormatSettings& fs)
{
    return generalFloat(value, fs.decimalSeparator);
}

QString FloatToStr(double value)
{
    return FloatToStr(value, formatSettings());
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    // NaN, infinities and an empty format all get the general form.
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    // A view formats many values with one format: its sections and their
    // pictures are worked out once per format in a row.
    struct Parsed
    {
        QString format;
        QStringList sections;
        std::vector<Picture> pictures;
    };
    // One cache per thread, holding only the last format: code that alternates two formats
    // rebuilds the cache on each call.
    thread_local Parsed parsed;
    if (parsed.format.isNull() || parsed.format != format) {
        parsed.sections = floatSections(format);
        parsed.pictures.clear();
        for (const QString& s : parsed.sections)
            parsed.pictures.push_back(scanSection(s));
        parsed.format = format;
    }
    const QStringList& sections = parsed.sections;
    DecimalDigits d = decimalDigits(value, 15);
    // The section is chosen from the 15-digit value before rounding to the picture: 0 for
    // positive, 1 for negative, 2 for zero. A missing or empty section falls back to section 0.
    int index = d.digits.isEmpty() ? 2 : (d.negative ? 1 : 0);
    if (index >= sections.size() || sections[index].isEmpty())
        index = 0;
    const QString section = sections[index];
    const Picture p = parsed.pictures[size_t(index)];

    QString intDigits, fracDigits, exponentText;
    if (p.scientific) {
        const int places = p.intPlaces + p.fracPlaces;
        // keep becomes exponent + places - exponent, so exactly places significant digits survive.
        // For example, 12345 under "0.00E+00" keeps "123" with exponent 5.
        roundToDecimals(d, places - d.exponent);
        int exponent = 0;
        if (!d.digits.isEmpty()) {
            // The point follows intPlaces digits, which makes the written exponent d.exponent -
            // intPlaces. For 12345 that is 1.23 and E+04.
            exponent = d.exponent - p.intPlaces;
            intDigits = digitText(d.digits, 0, p.intPlaces);
            fracDigits = digitText(d.digits, p.intPlaces, p.fracPlaces);
        } else {
            // Zero shows the required integer zeros and fracPlaces zeros; the loop below trims the
            // latter to fracRequired.
            intDigits = QString(p.intRequired, QLatin1Char('0'));
            fracDigits = QString(p.fracPlaces, QLatin1Char('0'));
        }
        while (fracDigits.size() > p.fracRequired && fracDigits.endsWith(QLatin1Char('0')))
            fracDigits.chop(1);
        // Exponent: "E+" always signs, "E-" only when negative; "0"s set the width.
        qsizetype ePos = -1;
        for (qsizetype i = 0; i + 1 < section.size(); ++i) {
            const QChar c = section[i];
            if (isQuote(c)) {
                const qsizetype end = section.indexOf(c, i + 1);
                i = end < 0 ? section.size() : end;
                continue;
            }
            if ((c == QLatin1Char('E') || c == QLatin1Char('e'))
                && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
                ePos = i;
                break;
            }
        }
        // width counts the "0"s after E+ or E-, capped at 4. The letter keeps its case, and "E-"
        // writes a sign only for negative exponents: with "E-00", exponent 4 gives "E04" and -4
        // gives "E-04".
        int width = 0;
        for (qsizetype i = ePos + 2; i < section.size() && section[i] == QLatin1Char('0'); ++i)
            ++width;
        exponentText = section[ePos];
        if (exponent < 0)
            exponentText += QLatin1Char('-');
        else if (section[ePos + 1] == QLatin1Char('+'))
            exponentText += QLatin1Char('+');
        exponentText += QString::number(std::abs(exponent)).rightJustified(qMin(width, 4), QLatin1Char('0'));
    } else {
        roundToDecimals(d, p.fracPlaces);
        // A value with more than 18 integer digits gets the general form.
        if (d.exponent > 18)
            return FloatToStr(value, fs);
        if (d.exponent > 0)
            intDigits = digitText(d.digits, 0, d.exponent);
        // The integer is padded to the required zeros. 0.5 under "0.##" gets "0", while under
        // "#.##" it gets nothing and shows ",5".
        if (intDigits.size() < p.intRequired)
            intDigits = intDigits.rightJustified(p.intRequired, QLatin1Char('0'));
        // Starting at exponent skips the integer digits, and a negative exponent yields leading
        // zeros. 0.5 under "0.##" gives "50", which is chopped to "5" because fracRequired is 0.
        fracDigits = digitText(d.digits, d.exponent, p.fracPlaces);
        while (fracDigits.size() > p.fracRequired && fracDigits.endsWith(QLatin1Char('0')))
            fracDigits.chop(1);
    }
    QString out = renderSection(section, p, intDigits, fracDigits, exponentText, fs);
    // A negative value in the first section gets a minus, unless it rounded to zero.
    if (index == 0 && d.negative && !d.digits.isEmpty())
        out.prepend(QLatin1Char('-'));
    return out;
}

QString FormatFloat(const QString& format, double value)
{
    return FormatFloat(format, value, formatSettings());
}

// ---------------------------------------------------------------------------
// FormatDateTime

namespace {

QString number(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString nameAt(const QStringList& names, int index)
{
    // An index out of range gives the 1-based number instead of a name.
    return index >= 0 && index < names.size() ? names[index] : QString::number(index + 1);
}

// True when an am/pm, a/p or ampm marker follows position i (outside quotes).
bool twelveHourAhead(const QString& f, qsizetype i)
{
    // Scans to the end of the format, so "hh:nn am/pm" puts hh on the 12-hour clock; an unclosed
    // quote stops the search with false.
    for (; i < f.size(); ++i) {
        const QChar c = f[i];
        if (isQuote(c)) {
            const qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            const QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)
                || rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)
                || rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

void formatDateTimeInto(QString& out, const QString& f, TDateTime value,
                        const TFormatSettings& fs, int depth)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // last is kept across literal characters, so in "hh:mm" the ':' does not hide the hour run
    // from the following "mm".
    char last = 0;          // the last letter token, upper case
    int lastCount = 0;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (isQuote(c)) {
            const qsizetype end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        const char16_t u = c.unicode();
        // Only ASCII letters form tokens; other characters, Cyrillic letters included, are copied
        // as they stand.
        const char upper = (u < 128) ? char(QChar::toUpper(u)) : 0;
        if (upper == 'A') {
            const QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                // The marker's own letters are written, so "am/pm" gives "am" or "pm" and "AM/PM"
                // gives "AM" or "PM".
                out += hour >= 12 ? rest.mid(3, 2) : rest.mid(0, 2);
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += hour >= 12 ? rest.mid(2, 1) : rest.mid(0, 1);
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += hour >= 12 ? fs.timePMString : fs.timeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            last = 'A';
            continue;
        }
        if (upper < 'A' || upper > 'Z') {
            if (c == QLatin1Char('/'))
                out += fs.dateSeparator;
            else if (c == QLatin1Char(':'))
                out += fs.timeSeparator;
            else
                out += c;
            ++i;
            continue;
        }
        int count = 1;
        // Runs are counted case-insensitively, so "Mmm" is one run of 3.
        while (i + count < f.size() && f[i + count].toUpper() == QChar(upper))
            ++count;
        char token = upper;
        // An "m" or "mm" right after an hour run means minutes, while "mmm" and longer stay month
        // names; "n" and "nn" are always minutes.
        if (token == 'M' && last == 'H' && count <= 2)
            token = 'N';
        switch (token) {
        case 'C':
            // The short date comes first, then a blank and the long time only when the time is not
            // midnight. depth stops nesting at two levels, so a settings format that names itself
            // ends there.
            if (depth < 2) {
                formatDateTimeInto(out, fs.shortDateFormat, value, fs, depth + 1);
                if (hour || minute || second || msec) {
                    out += QLatin1Char(' ');
                    formatDateTimeInto(out, fs.longTimeFormat, value, fs, depth + 1);
                }
            }
            break;
        case 'D':
            switch (count) {
            case 1: out += QString::number(day); break;
            case 2: out += number(day, 2); break;
            // DayOfWeek gives 1 for Sunday, which becomes index 0 in the names.
            case 3: out += nameAt(fs.shortDayNames, DayOfWeek(value) - 1); break;
            case 4: out += nameAt(fs.longDayNames, DayOfWeek(value) - 1); break;
            case 5:
                if (depth < 2)
                    formatDateTimeInto(out, fs.shortDateFormat, value, fs, depth + 1);
                break;
            default:
                if (depth < 2)
                    formatDateTimeInto(out, fs.longDateFormat, value, fs, depth + 1);
                break;
            }
            break;
        case 'M':
            // Four or more letters right after a day run of 1 or 2 letters use the genitive name,
            // but only when all 12 genitive names are present.
            if (count == 1)
                out += QString::number(month);
            else if (count == 2)
                out += number(month, 2);
            else if (count == 3)
                out += nameAt(fs.shortMonthNames, month - 1);
            else if (last == 'D' && lastCount <= 2 && fs.genitiveMonthNames.size() == 12)
                out += fs.genitiveMonthNames[month - 1];   // "5 марта"
            else
                out += nameAt(fs.longMonthNames, month - 1);
            break;
        case 'Y':
            // "yy" gives year % 100 padded to two digits; three or more letters give four digits.
            out += count <= 2 ? number(year % 100, 2) : number(year, 4);
            break;
        case 'H': {
            int h = hour;
            // On the 12-hour clock both hour 0 and hour 12 show as 12.
            if (twelveHourAhead(f, i + count)) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += count == 1 ? QString::number(h) : number(h, 2);
            break;
        }
        case 'N':
            out += count == 1 ? QString::number(minute) : number(minute, 2);
            break;
        case 'S':
            out += count == 1 ? QString::number(second) : number(second, 2);
            break;
        case 'Z':
            out += count == 1 ? QString::number(msec) : number(msec, 3);
            break;
        case 'T':
            if (depth < 2)
                formatDateTimeInto(out, count == 1 ? fs.shortTimeFormat : fs.longTimeFormat,
                                   value, fs, depth + 1);
            break;
        default:
            // Other letters, such as "q", are copied as written, with their whole run.
            out += f.mid(i, count);
            break;
        }
        last = upper;
        lastCount = count;
        i += count;
    }
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    QString out;
    // An empty format acts as "c".
    formatDateTimeInto(out, format.isEmpty() ? QStringLiteral("c") : format, value, fs, 0);
    return out;
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, formatSettings());
}

QString DateToStr(TDateTime value)
{
    // "ddddd" expands to the short date format, and "tt" in TimeToStr to the long time format.
    return FormatDateTime(QStringLiteral("ddddd"), value);
}

QString TimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("tt"), value);
}

QString DateTimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("c"), value);
}

// ---------------------------------------------------------------------------
// Readers in the display settings

bool TryStrToFloat(const QString& text, double& out)
{
    QString t = text.trimmed();
    const QChar sep = formatSettings().decimalSeparator;
    // A ',' or '.' separator reaches parseStoredFloat unchanged; any other decimal separator is
    // turned into '.'.
    if (sep != QLatin1Char(',') && sep != QLatin1Char('.'))
        t.replace(sep, QLatin1Char('.'));
    return parseStoredFloat(t, out);
}

double StrToFloat(const QString& text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' не является корректным числом с плавающей точкой").arg(text));
    return v;
}

bool TryStrToInt(const QString& text, qint64& out)
{
    return parseStoredInteger(text, out);
}

qint64 StrToInt(const QString& text)
{
    qint64 v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' не является корректным целым числом").arg(text));
    return v;
}

namespace {

bool tryStrToDate(const QString& text, TDateTime& out)
{
    const TFormatSettings& fs = formatSettings();
    // Day-month-year with the settings' separator is tried first, with the year optional. ISO is
    // accepted only without a time of day: v == DateOf(v) refuses "1899-12-31 06:00".
    if (parseDayMonthYear(text, fs.dateSeparator, true, out))
        return true;
    TDateTime v = 0;
    if (parseIsoDateTime(text, v) && v == DateOf(v)) {
        out = v;
        return true;
    }
    return false;
}

} // namespace

TDateTime StrToDate(const QString& text)
{
    TDateTime v = 0;
    if (!tryStrToDate(text, v))
        throw EConvertError(QStringLiteral("'%1' не является корректной датой").arg(text));
    return v;
}

bool TryStrToDateTime(const QString& text, TDateTime& out)
{
    const TFormatSettings& fs = formatSettings();
    // lenient is true, so a date without its year and am/pm times are accepted.
    return parseDateTimeText(text, fs.dateSeparator, fs.timeSeparator, true, out);
}

TDateTime StrToDateTime(const QString& text)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' не является корректной датой и временем").arg(text));
    return v;
}
