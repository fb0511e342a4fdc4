// The standard script functions: strings, date and time, arithmetic, logic
// and colours. Each checks the count and kinds of its arguments and refuses
// the call otherwise; integer parameters are truncated toward zero.
#include <QHash>
#include <charconv>
#include <cmath>
#include "meta/script_function_library.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/text/date_time.h"
#include "platform/text/format.h"
#include "platform/text/stored_format.h"

namespace {

using Args = TPasArguments;

// Group names stored in each function's table entry by fn; every function below is filed under one
// of these five.
const QString kStrings = QStringLiteral("Строки");
const QString kDates = QStringLiteral("Дата/время");
const QString kMath = QStringLiteral("Арифметические операции");
const QString kLogic = QStringLiteral("Логические");
const QString kColours = QStringLiteral("Цвета");

// Argument kinds as a pattern: 'n' number, 's' string, '*' either.
bool kinds(const Args& a, const char* pattern)
{
    // i walks the pattern and the arguments together; running out of arguments before the pattern
    // ends fails.
    size_t i = 0;
    for (; pattern[i]; ++i) {
        if (i >= a.size())
            return false;
        // '*' and any other pattern character accept either kind, so only the 'n' and 's'
        // positions are checked.
        if ((pattern[i] == 'n' && !a[i].isNumber()) || (pattern[i] == 's' && !a[i].isString()))
            return false;
    }
    // The pattern must also use up every argument: kinds(a, "sn") holds for ('x', 5) but not for
    // ('x', 5, 6).
    return i == a.size();
}

// Converts a script number the way integer parameters are read: NaN gives 0, values beyond about
// ±9.2e18 saturate at the qint64 limits, and the rest truncate toward zero, so -2.7 gives -2.
qint64 toInt(long double x)
{
    if (std::isnan(x))
        return 0;
    // 9.2e18 lies just below the qint64 maximum of about 9.22e18, so the cast below never sees a
    // value it cannot hold.
    if (x >= 9.2e18L)
        return std::numeric_limits<qint64>::max();
    if (x <= -9.2e18L)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(x));
}

// A finite result, as the platform's floating-point checks demand.
long double finite(long double x)
{
    // Infinite and NaN results are reported by throwing rather than by refusing the call, so Ln(0)
    // or Sqrt(-1) raise an error in the script instead of returning false.
    if (!std::isfinite(x))
        throw EConvertError(QStringLiteral("Недопустимая операция с плавающей точкой"));
    return x;
}

// ---- Format -------------------------------------------------------------

[[noreturn]] void badFormat(const QString& spec)
{
    // Every malformed or mismatched specifier ends the whole Format call with this exception; no
    // partial text is returned.
    throw EConvertError(QStringLiteral("Формат '%1' неверен или несовместим с аргументом").arg(spec));
}

// Fixed-point text with exactly decimals digits after the point and no grouping:
// fixedText(3.14159, 2) gives "3.14".
QString fixedText(long double v, int decimals)
{
    char buf[5200];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // If to_chars reports an error, such as the buffer being too small, the number falls back to
    // the interpreter's plain number text.
    return r.ec == std::errc() ? QString::fromLatin1(buf, int(r.ptr - buf)) : pasNumberToText(v);
}

// "1.5e+03" -> mantissa and exponent with at least minDigits digits; sign
// of a positive exponent when plusSign.
QString exponentText(const QString& s, int minDigits, bool plusSign)
{
    // Text without an exponent, such as fixed output chosen by general formatting, passes through
    // unchanged.
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    QString mant = s.left(e);
    int exp = s.mid(e + 1).toInt();
    // The exponent's magnitude is padded on the left. With minDigits 3 and plusSign, "1.5e+03"
    // becomes "1.5E+003". With 0 and false, it becomes "1.5E3", and "1e-05" becomes "1E-5".
    QString digits = QString::number(std::abs(exp)).rightJustified(minDigits, QLatin1Char('0'));
    return mant + QLatin1Char('E') + (exp < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString()))
           + digits;
}

// Inserts a comma every three integer digits, counted leftwards from the decimal point, or from
// the end when there is none.
QString groupThousands(const QString& fixed)
{
    qsizetype start = fixed.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    if (dot < 0)
        dot = fixed.size();
    QString out = fixed;
    // Going right to left keeps the positions still to come valid, and i > start stops a comma
    // landing right after the sign. "-1234567.89" gets commas at 5 and then 2, giving
    // "-1,234,567.89", while "-123" gets none.
    for (qsizetype i = dot - 3; i > start; i -= 3)
        out.insert(i, QLatin1Char(','));
    return out;
}

// prec is -1 when the specifier gave no precision, and each type then picks its own default.
QString formatFloatSpec(QChar type, long double v, int prec)
{
    // Infinities and NaN skip to_chars and use the interpreter's number text.
    if (!std::isfinite(v))
        return pasNumberToText(v);
    char buf[5200];
    switch (type.unicode()) {
    case 'f':
        // 'f' and 'n' default to two decimals; 'n' also adds the thousands commas.
        return fixedText(v, prec < 0 ? 2 : prec);
    case 'n':
        return groupThousands(fixedText(v, prec < 0 ? 2 : prec));
    case 'm':
        // 'm' uses the currency decimal count from the format settings unless a precision is
        // given, and appends a space and the currency string after the grouped number.
        return groupThousands(fixedText(v, prec < 0 ? formatSettings().currencyDecimals : prec)) + QLatin1Char(' ')
               + formatSettings().currencyString;
    case 'e': {
        // For 'e' the precision counts significant digits (default 15, at least 1), while to_chars
        // counts digits after the point, hence digits - 1. For example, Format('%.3e', 1234.5)
        // gives "1.23E+003".
        const int digits = prec < 0 ? 15 : std::max(1, prec);
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
        return exponentText(QString::fromLatin1(buf, int(r.ptr - buf)), 3, true);
    }
    default: {   // 'g'
        // For 'g' the precision is the number of significant digits, clamped to 1..18, and
        // to_chars picks fixed or scientific form itself; any exponent is then shown without
        // padding or plus sign.
        const int digits = prec < 0 ? 15 : std::clamp(prec, 1, 18);
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        return exponentText(QString::fromLatin1(buf, int(r.ptr - buf)), 0, false);
    }
    }
}

// Integer text for 'd', 'u' and 'x'. The precision is a minimum digit count filled with zeros
// placed after any minus sign, so %.5d with -42 gives "-00042".
QString formatIntSpec(QChar type, qint64 v, int prec)
{
    QString digits;
    bool negative = false;
    switch (type.unicode()) {
    case 'd':
        negative = v < 0;
        // Negating in unsigned arithmetic gives the magnitude even for the qint64 minimum, whose
        // positive value does not fit in qint64.
        digits = QString::number(negative ? -(quint64)v : (quint64)v);
        break;
    case 'u':
        // 'u' and 'x' read the bits as unsigned, so -1 gives 18446744073709551615 and
        // FFFFFFFFFFFFFFFF respectively.
        digits = QString::number(quint64(v));
        break;
    default:   // 'x'
        digits = QString::number(quint64(v), 16).toUpper();
        break;
    }
    if (prec > digits.size())
        digits = digits.rightJustified(prec, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// One specifier ("%", flags, type letter) applied to one argument.
QString formatOne(const QString& spec, const TPasArgument& arg)
{
    // spec[0] is the '%' and spec ends with the letter scriptFormat stopped at; i walks the
    // optional parts in between.
    qsizetype i = 1;
    const qsizetype n = spec.size();
    // Such a specifier still uses up one argument, because scriptFormat advances before calling
    // here.
    if (i < n && spec[i] == QLatin1Char('%'))
        return spec.mid(1);   // "%%x": the platform writes the percent and the rest as text
    // [index ":"] ["-"] [width] ["." prec] type
    qsizetype j = i;
    // A leading run of digits is an argument index only if a ':' follows; otherwise it is the
    // width and i stays put.
    while (j < n && spec[j].isDigit())
        ++j;
    if (j < n && spec[j] == QLatin1Char(':')) {
        // An empty index, as in "%:d", also reads as 0 and passes.
        if (spec.mid(i, j - i).toInt() != 0)
            badFormat(spec);   // only one argument is in reach
        i = j + 1;
    }
    bool left = false;
    if (i < n && spec[i] == QLatin1Char('-')) {
        left = true;
        ++i;
    }
    int width = 0;
    while (i < n && spec[i].isDigit())
        width = std::min(width * 10 + spec[i++].digitValue(), 100000);
    int prec = -1;
    if (i < n && spec[i] == QLatin1Char('.')) {
        ++i;
        // A '.' with no digits after it means precision 0.
        prec = 0;
        while (i < n && spec[i].isDigit())
            prec = std::min(prec * 10 + spec[i++].digitValue(), 4000);
    }
    // After the optional parts only the type letter may remain; anything else left over, such as a
    // second '.', rejects the specifier.
    if (i != n - 1)
        badFormat(spec);
    // The type letter is lower-cased, so "%D" and "%d" behave alike.
    const QChar type = spec[n - 1].toLower();
    QString text;
    if (arg.isString()) {
        if (type != QLatin1Char('s'))
            badFormat(spec);
        // A string argument takes only 's', and a precision cuts it to that many characters:
        // "%.2s" on "abc" gives "ab".
        text = prec >= 0 ? arg.value().text.left(prec) : arg.value().text;
    } else if (QStringLiteral("efgnm").contains(type)) {
        // A number with 'e', 'f', 'g', 'n' or 'm' is formatted as floating point.
        text = formatFloatSpec(type, arg.value().number, prec);
    } else if (QStringLiteral("dux").contains(type)) {
        // A number with 'd', 'u' or 'x' is first converted with toInt, so 3.9 prints as 3.
        text = formatIntSpec(type, toInt(arg.value().number), prec);
    } else {
        // A number with 's', or any other letter, is rejected.
        badFormat(spec);
    }
    if (text.size() < width)
        text = left ? text.leftJustified(width) : text.rightJustified(width);
    return text;
}

// Only ASCII letters end a specifier in scriptFormat; other letters, such as Cyrillic ones, are
// collected into it and then rejected by formatOne.
bool isLatinLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// ---- helpers for the date functions ----------------------------------------

// Whole milliseconds between two date-time values, so that an hour apart
// gives one hour whatever the binary fractions.
qint64 spanMsecs(long double a, long double b)
{
    // Rounding the absolute difference to whole milliseconds makes the span independent of
    // argument order: two values one twenty-fourth of a day apart give 3600000 whichever comes
    // first.
    return qint64(std::llround(std::fabs(double(a) - double(b)) * kMsecsPerDay));
}

// Moves a date by whole months, keeping the day where the target month has it and otherwise using
// that month's last day. For example, 31 January 2023 plus one month gives 28 February 2023.
TDateTime incMonth(TDateTime d, qint64 months)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    // Months are counted from year 0 so that the year and month fall out of one division.
    qint64 total = qint64(y) * 12 + (m - 1) + months;
    // Floor division keeps the month in 1..12 for negative totals: total -1 gives ny = (-1 - 11) /
    // 12 = -1 and nm = -1 + 12 + 1 = 12.
    const int ny = int(total >= 0 ? total / 12 : (total - 11) / 12);
    const int nm = int(total - qint64(ny) * 12) + 1;
    const int nd = std::min(day, DaysInMonth(ny, nm));
    TDateTime r = EncodeDate(ny, nm, nd);
    // The time of day is carried over as the fraction's magnitude and added away from zero, so a
    // date below zero keeps its time as well.
    const double t = std::fabs(d - std::trunc(d));
    return r < 0 ? r - t : r + t;
}

// Builds a table entry; the name is read as Latin-1, and the description and group are stored as
// given.
TScriptFunctionInfo fn(const char* name, const QString& group, const QString& description, TPasFunction f)
{
    return TScriptFunctionInfo{QString::fromLatin1(name), std::move(f), description, group};
}

// A function of one number to a number.
TPasFunction unary(long double (*op)(long double))
{
    // Accepts exactly one number and refuses any other argument list; the result passes through
    // finite.
    return [op](TPascalInterpreter&, Args& a, TPasValue& r) {
        if (!kinds(a, "n"))
            return false;
        r.setNumber(finite(op(a[0].value().number)));
        return true;
    };
}

TPasFunction constant(long double value)
{
    // Constants take no arguments; called with any, the call is refused.
    return [value](TPascalInterpreter&, Args& a, TPasValue& r) {
        if (!a.empty())
            return false;
        r.setNumber(value);
        return true;
    };
}

TPasFunction between(long double (*fromMsecs)(qint64))
{
    // Takes exactly two numbers. The unit conversion gets the absolute span in whole milliseconds,
    // so the order of the dates does not matter, and the integer divisions truncate: 47 hours give
    // 1 day.
    return [fromMsecs](TPascalInterpreter&, Args& a, TPasValue& r) {
        if (!kinds(a, "nn"))
            return false;
        r.setNumber(fromMsecs(spanMsecs(a[0].value().number, a[1].value().number)));
        return true;
    };
}

TPasFunction incDec(int sign)
{
    return [sign](TPascalInterpreter&, Args& a, TPasValue& r) {
        // The first argument must be a variable passed by reference, since its new value is
        // written back; an optional second number is the step.
        if (!(kinds(a, "n") || kinds(a, "nn")) || !a[0].isByRef())
            return false;
        // The step is truncated, so Inc(x, 2.9) adds 2 and Dec(x, -1.5) adds 1.
        const long double step = a.size() == 2 ? std::trunc(a[1].value().number) : 1;
        a[0].setNumber(a[0].value().number + sign * step);
        // The updated value is also the call's result.
        r.setNumber(a[0].value().number);
        return true;
    };
}

// Picks the least or greatest of any number of arguments, not just two; all must be of the first
// argument's kind.
TPasFunction minMax(bool wantMax)
{
    return [wantMax](TPascalInterpreter&, Args& a, TPasValue& r) {
        if (a.empty())
            return false;
        for (const TPasArgument& x : a)
            if (x.kind() != a[0].kind())
                return false;
        size_t best = 0;
        for (size_t i = 1; i < a.size(); ++i) {
            const TPasValue& x = a[i].value();
            const TPasValue& b = a[best].value();
            // Numbers compare by value and strings by QString::compare, case-sensitively.
            const int c = x.isNumber() ? (x.number < b.number ? -1 : (x.number > b.number ? 1 : 0))
                                       : QString::compare(x.text, b.text, Qt::CaseSensitive);
            // Only a strictly better value replaces best, so ties keep the earliest argument.
            if (wantMax ? c > 0 : c < 0)
                best = i;
        }
        r = a[best].value();
        return true;
    };
}

// Every character at or below space, control characters included, counts as a blank for the Trim
// functions.
bool isTrimmed(QChar c)
{
    return c.unicode() <= ' ';
}

std::vector<TScriptFunctionInfo> stringFunctions()
{
    return {
        fn("Val", kStrings, QStringLiteral("Преобразование строки в число  Val(S; var V; var Code: Integer)"),
           [](TPascalInterpreter&, Args& a, TPasValue&) {
               // Val takes the text and two by-reference variables, the number and the error
               // position; once the arguments fit it always returns true.
               if (a.size() != 3 || !a[0].isString() || !a[1].isByRef() || !a[2].isByRef())
                   return false;
               const QString& s = a[0].value().text;
               // Leading blanks are skipped; the first character that does not
               // continue a number is reported by its position.
               qsizetype i = 0;
               const qsizetype n = s.size();
               // Only spaces are skipped here, not tabs.
               while (i < n && s[i] == QLatin1Char(' '))
                   ++i;
               const qsizetype start = i;
               if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                   ++i;
               auto digit = [&](qsizetype k) { return k < n && s[k].unicode() >= '0' && s[k].unicode() <= '9'; };
               bool any = false;
               while (digit(i)) { ++i; any = true; }
               if (i < n && s[i] == QLatin1Char('.')) {
                   ++i;
                   while (digit(i)) { ++i; any = true; }
               }
               // An exponent is only looked for after at least one mantissa digit; an 'e' with no
               // digits after it voids the number.
               if (any && i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                   ++i;
                   if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                       ++i;
                   bool exp = false;
                   while (digit(i)) { ++i; exp = true; }
                   if (!exp)
                       any = false;
               }
               long double v = 0;
               // The whole text must be a number. " 12x" stops at i = 3, so V is 0 and Code is 4.
               if (any && i == n && pasTextToNumber(s.mid(start), v)) {
                   a[1].setNumber(v);
                   a[2].setNumber(0);
               } else {
                   a[1].setNumber(0);
                   // When the scan reached the end but the number is void, Code is n + 1: an empty
                   // text gives Code 1 and "1e" gives 3.
                   a[2].setNumber(i < n ? i + 1 : n + 1);
               }
               return true;
           }),
        fn("IntToStr", kStrings, QStringLiteral("Преобразование целого числа в строку  IntToStr(Value: Integer): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "n"))
                   return false;
               // Keeps the text before the decimal point, so 3.9 gives "3" and -3.9 gives "-3".
               const QString t = pasNumberToText(a[0].value().number);
               const qsizetype dot = t.indexOf(QLatin1Char('.'));
               r.setString(dot < 0 ? t : t.left(dot));
               return true;
           }),
        fn("StrToInt", kStrings, QStringLiteral("Преобразование строки в целое число  StrToInt(const S: string): Integer"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               // The platform's StrToInt decides which text is accepted and what happens on bad
               // text.
               r.setNumber(StrToInt(a[0].value().text));
               return true;
           }),
        fn("FloatToStr", kStrings,
           QStringLiteral("Преобразование вещественного числа в строку  FloatToStr(Value: Extended): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "n"))
                   return false;
               r.setString(pasNumberToText(a[0].value().number));
               return true;
           }),
        fn("StrToFloat", kStrings,
           QStringLiteral("Преобразование строки в вещественное число  StrToFloat(const S: string): Extended"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               long double v = 0;
               // Text that is not a number refuses the call rather than raising an error.
               if (!kinds(a, "s") || !pasTextToNumber(a[0].value().text, v))
                   return false;
               r.setNumber(v);
               return true;
           }),
        fn("Copy", kStrings, QStringLiteral("Часть строки  Copy(S: string; Index, Count: Integer): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "snn"))
                   return false;
               const QString& s = a[0].value().text;
               // Indexes are 1-based. An index below 1 counts as 1, while an index past the end or
               // a count of zero or less gives an empty string. For example, Copy('abcdef', 3, 2)
               // gives 'cd'.
               const qint64 index = std::max<qint64>(1, toInt(a[1].value().number));
               const qint64 count = toInt(a[2].value().number);
               r.setString(count <= 0 || index > s.size() ? QString() : s.mid(index - 1, qsizetype(std::min<qint64>(count, s.size()))));
               return true;
           }),
        fn("Pos", kStrings, QStringLiteral("Позиция подстроки в строке  Pos(Substr: string; S: string): Integer"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "ss"))
                   return false;
               const QString& sub = a[0].value().text;
               // An empty substring or no match gives 0; otherwise the result is the 1-based
               // position of the first match.
               r.setNumber(sub.isEmpty() ? 0 : a[1].value().text.indexOf(sub, 0, Qt::CaseSensitive) + 1);
               return true;
           }),
        fn("Length", kStrings, QStringLiteral("Длина строки  Length(S): Integer"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               r.setNumber(a[0].value().text.size());
               return true;
           }),
        fn("Insert", kStrings, QStringLiteral("Вставить подстроку в строку  Insert(Source: string; var S: string; Index: Integer)"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               // The second argument is the variable to change and must be passed by reference;
               // the first is the text to insert.
               if (!kinds(a, "ssn") || !a[1].isByRef())
                   return false;
               QString s = a[1].value().text;
               // The index is clamped to 1..length + 1, so Insert('X', s, 10) with s = 'abc'
               // appends and gives 'abcX'.
               const qint64 index = std::clamp<qint64>(toInt(a[2].value().number), 1, s.size() + 1);
               s.insert(qsizetype(index - 1), a[0].value().text);
               // The new string goes both into the variable and into the call's result.
               a[1].setString(s);
               r.setString(s);
               return true;
           }),
        fn("Delete", kStrings, QStringLiteral("Удалить подстроку из строки  Delete(var S: string; Index, Count:Integer)"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "snn") || !a[0].isByRef())
                   return false;
               QString s = a[0].value().text;
               const qint64 index = toInt(a[1].value().number);
               const qint64 count = toInt(a[2].value().number);
               // An index outside 1..length or a count of zero or less leaves the string as it
               // was; a count past the end removes up to the end.
               if (index >= 1 && index <= s.size() && count > 0)
                   s.remove(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size())));
               a[0].setString(s);
               r.setString(s);
               return true;
           }),
        fn("Trim", kStrings, QStringLiteral("Удалить пробелы по краям строки  Trim(const S: string): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               const QString& s = a[0].value().text;
               qsizetype b = 0, e = s.size();
               while (b < e && isTrimmed(s[b]))
                   ++b;
               while (e > b && isTrimmed(s[e - 1]))
                   --e;
               r.setString(s.mid(b, e - b));
               return true;
           }),
        fn("TrimLeft", kStrings, QStringLiteral("Удалить пробелы в начале строки  TrimLeft(const S: string): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               const QString& s = a[0].value().text;
               qsizetype b = 0;
               while (b < s.size() && isTrimmed(s[b]))
                   ++b;
               r.setString(s.mid(b));
               return true;
           }),
        fn("TrimRight", kStrings, QStringLiteral("Удалить пробелы в конце строки  TrimRight(const S: string): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               const QString& s = a[0].value().text;
               qsizetype e = s.size();
               while (e > 0 && isTrimmed(s[e - 1]))
                   --e;
               r.setString(s.left(e));
               return true;
           }),
        fn("UpperCase", kStrings, QStringLiteral("Перевести строку в верхний регистр  UpperCase(const S: string): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               // Case is changed by the platform's ansiUpperCase, and LowerCase below uses
               // ansiLowerCase.
               r.setString(ansiUpperCase(a[0].value().text));
               return true;
           }),
        fn("LowerCase", kStrings, QStringLiteral("Перевести строку в нижний регистр  LowerCase(const S: string): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               r.setString(ansiLowerCase(a[0].value().text));
               return true;
           }),
        fn("Format", kStrings,
           QStringLiteral("Форматировать строку  Format(const Format: string; const Args: array of const): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               // Format needs its format string and at least one more argument; the arguments from
               // index 1 on feed the specifiers in order.
               if (a.size() < 2 || !a[0].isString())
                   return false;
               r.setString(scriptFormat(a[0].value().text, a, 1));
               return true;
           }),
    };
}

std::vector<TScriptFunctionInfo> dateFunctions()
{
    return {
        fn("Now", kDates, QStringLiteral("Текущие дата и время  Now: TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               // The result is set before the argument check; with any arguments the call is
               // refused.
               r.setNumber(Now());
               return a.empty();
           }),
        fn("Date", kDates, QStringLiteral("Текущая дата  Date: TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               r.setNumber(Date());
               return a.empty();
           }),
        fn("Time", kDates, QStringLiteral("Текущее время  Time: TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               r.setNumber(Time());
               return a.empty();
           }),
        fn("DateToStr", kDates, QStringLiteral("Преобразование даты в строку  DateToStr(const DateTime: TDateTime): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "n"))
                   return false;
               // The number is narrowed to double for the platform date routines, as in the other
               // date functions.
               r.setString(DateToStr(double(a[0].value().number)));
               return true;
           }),
        fn("StrToDate", kDates, QStringLiteral("Преобразование строки в дату  StrToDate(const S: string): TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               r.setNumber(StrToDate(a[0].value().text));
               return true;
           }),
        fn("TimeToStr", kDates, QStringLiteral("Преобразование времени в строку  TimeToStr(const DateTime: TDateTime): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "n"))
                   return false;
               r.setString(TimeToStr(double(a[0].value().number)));
               return true;
           }),
        fn("StrToTime", kDates, QStringLiteral("Преобразование строки во время  StrToTime(const S: string): TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "s"))
                   return false;
               TDateTime t = 0;
               // Time text is read by the stored-time parser, and text it rejects raises a
               // conversion error instead of refusing the call.
               if (!parseStoredTime(a[0].value().text, t))
                   throw EConvertError(QStringLiteral("'%1' не является корректным временем").arg(a[0].value().text));
               r.setNumber(t);
               return true;
           }),
        fn("FormatDateTime", kDates,
           QStringLiteral("Форматировать дату и время  FormatDateTime(const Format: string; DateTime: TDateTime): string"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "sn"))
                   return false;
               r.setString(FormatDateTime(a[0].value().text, double(a[1].value().number)));
               return true;
           }),
        fn("DayOfWeek", kDates, QStringLiteral("День недели (1 - воскресенье)  DayOfWeek(const DateTime: TDateTime): Word"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "n"))
                   return false;
               r.setNumber(DayOfWeek(double(a[0].value().number)));
               return true;
           }),
        fn("IncMonth", kDates,
           QStringLiteral("Увеличить месяц в заданной дате  IncMonth(const Date: TDateTime; NumberOfMonths: Integer = 1): TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "nn"))
                   return false;
               // The month count goes through toInt, so a fractional count is truncated toward
               // zero.
               r.setNumber(incMonth(double(a[0].value().number), toInt(a[1].value().number)));
               return true;
           }),
        fn("DecodeDate", kDates,
           QStringLiteral("Разложить дату на год, месяц и день  DecodeDate(Date: TDateTime; var Year, Month, Day: Word)"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               // The year, month and day must be variables passed by reference, since they receive
               // the decoded parts.
               if (!kinds(a, "nnnn") || !a[1].isByRef() || !a[2].isByRef() || !a[3].isByRef())
                   return false;
               int y, m, d;
               DecodeDate(double(a[0].value().number), y, m, d);
               a[1].setNumber(y);
               a[2].setNumber(m);
               a[3].setNumber(d);
               // The call's result is the date it was given; DecodeTime below does the same with
               // its time.
               r.setNumber(a[0].value().number);
               return true;
           }),
        fn("DecodeTime", kDates,
           QStringLiteral("Разложить время на часы, минуты, секунды и миллисекунды  DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "nnnnn") || !a[1].isByRef() || !a[2].isByRef() || !a[3].isByRef() || !a[4].isByRef())
                   return false;
               int h, m, s, ms;
               DecodeTime(double(a[0].value().number), h, m, s, ms);
               a[1].setNumber(h);
               a[2].setNumber(m);
               a[3].setNumber(s);
               a[4].setNumber(ms);
               r.setNumber(a[0].value().number);
               return true;
           }),
        fn("EncodeDate", kDates, QStringLiteral("Дата из года, месяца и дня  EncodeDate(Year, Month, Day: Word): TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "nnn"))
                   return false;
               // Each part is truncated and clamped to the int range before EncodeDate sees it;
               // range errors beyond that are left to EncodeDate.
               auto part = [](long double x) { return int(std::clamp<qint64>(toInt(x), INT_MIN, INT_MAX)); };
               r.setNumber(EncodeDate(part(a[0].value().number), part(a[1].value().number), part(a[2].value().number)));
               return true;
           }),
        fn("EncodeTime", kDates,
           QStringLiteral("Время из часов, минут, секунд и миллисекунд  EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime"),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "nnnn"))
                   return false;
               auto part = [](long double x) { return int(std::clamp<qint64>(toInt(x), INT_MIN, INT_MAX)); };
               r.setNumber(EncodeTime(part(a[0].value().number), part(a[1].value().number), part(a[2].value().number),
                                      part(a[3].value().number)));
               return true;
           }),
        fn("YearsBetween", kDates,
           QStringLiteral("Приблизительное число лет между двумя датами  YearsBetween(const ANow, AThen: TDateTime): Integer"),
           between([](qint64 ms) -> long double { return std::trunc((long double)ms / kMsecsPerDay / 365.25L); })),
        fn("MonthsBetween", kDates,
           QStringLiteral("Приблизительное число месяцев между двумя датами  MonthsBetween(const ANow, AThen: TDateTime): Integer"),
           between([](qint64 ms) -> long double { return std::trunc((long double)ms / kMsecsPerDay / 30.4375L); })),
        fn("DaysBetween", kDates,
           QStringLiteral("Число дней между двумя датами  DaysBetween(const ANow, AThen: TDateTime): Integer"),
           between([](qint64 ms) -> long double { return ms / 86400000; })),
        fn("HoursBetween", kDates,
           QStringLiteral("Число часов между двумя датами  HoursBetween(const ANow, AThen: TDateTime): Int64"),
           between([](qint64 ms) -> long double { return ms / 3600000; })),
        fn("MinutesBetween", kDates,
           QStringLiteral("Число минут между двумя датами  MinutesBetween(const ANow, AThen: TDateTime): Int64"),
           between([](qint64 ms) -> long double { return ms / 60000; })),
    };
}

// Most of the one-argument functions here go through unary, so an infinite or NaN result, as from
// Ln(0) or ArcSin(2), raises an error.
std::vector<TScriptFunctionInfo> mathFunctions()
{
    return {
        fn("Abs", kMath, QStringLiteral("Абсолютное значение"), unary([](long double x) { return std::fabs(x); })),
        // "+ 0" turns the negative zero of Int(-0.5), Ceil(-0.5), Trunc(-0.5) into 0.
        fn("Int", kMath, QStringLiteral("Целая часть вещественного числа"),
           unary([](long double x) { return std::trunc(x) + 0.0L; })),
        fn("Frac", kMath, QStringLiteral("Дробная часть вещественного числа"),
           unary([](long double x) { return x - std::trunc(x); })),
        fn("Round", kMath, QStringLiteral("Округдение до ближайшего целого"),
           unary([](long double x) {
               // Halves go to the even neighbour.
               const long double f = std::floor(x);
               // d is the distance above the floor, in [0, 1). So 2.5 gives f = 2 and stays 2, 3.5
               // gives 4, and -2.5 gives f = -3, which is odd, so the result is -2.
               const long double d = x - f;
               if (d > 0.5L)
                   return f + 1;
               if (d < 0.5L)
                   return f;
               return std::fmod(f, 2.0L) == 0 ? f : f + 1;
           })),
        fn("Ceil", kMath, QStringLiteral("Округление до целого в большую сторону"),
           unary([](long double x) { return std::ceil(x) + 0.0L; })),
        fn("Floor", kMath, QStringLiteral("Округление до целого в меньшую сторону"), unary([](long double x) { return std::floor(x); })),
        fn("Trunc", kMath, QStringLiteral("Усечение вещественного числа до целого"),
           unary([](long double x) { return std::trunc(x) + 0.0L; })),
        fn("Sin", kMath, QString(), unary([](long double x) { return std::sin(x); })),
        fn("Cos", kMath, QString(), unary([](long double x) { return std::cos(x); })),
        fn("Tan", kMath, QString(), unary([](long double x) { return std::tan(x); })),
        fn("ArcSin", kMath, QString(), unary([](long double x) { return std::asin(x); })),
        fn("ArcCos", kMath, QString(), unary([](long double x) { return std::acos(x); })),
        fn("ArcTan", kMath, QString(), unary([](long double x) { return std::atan(x); })),
        fn("Exp", kMath, QString(), unary([](long double x) { return std::exp(x); })),
        fn("Ln", kMath, QString(), unary([](long double x) { return std::log(x); })),
        fn("IntPower", kMath, QString(),
           [](TPascalInterpreter&, Args& a, TPasValue& r) {
               if (!kinds(a, "nn"))
                   return false;
               // The exponent is truncated, so IntPower(2, 3.7) gives 8; an infinite result raises
               // an error through finite.
               r.setNumber(finite(std::pow(a[0].value().number, std::trunc(a[1].value().number))));
               return true;
           }),
        fn("Sqr", kMath, QString(), unary([](long double x) { return x * x; })),
        fn("Sqrt", kMath, QString(), unary([](long double x) { return std::sqrt(x); })),
        fn("Inc", kMath, QStringLiteral("Увеличение значения на N  Inc(var X [ ; N: Longint ])"), incDec(1)),
        fn("Dec", kMath, QStringLiteral("Уменьшение значения на N  Dec(var X [ ; N: Longint ])"), incDec(-1)),
        fn("Min", kMath, QStringLiteral("Наименьшее из двух чисел"), minMax(false)),
        fn("Max", kMath, QStringLiteral("Наибольшее из двух чисел"), minMax(true)),
    };
}

// true and false are constants giving 1 and 0, and each colour name below becomes a constant that
// takes no arguments.
std::vector<TScriptFunctionInfo> logicAndColourFunctions()
{
    std::vector<TScriptFunctionInfo> out = {
        fn("true", kLogic, QString(), constant(1)),
        fn("false", kLogic, QString(), constant(0)),
    };
    static const std::pair<const char*, long double> colours[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clLtGray", 0xC0C0C0},
        {"clDkGray", 0x808080}, {"clWhite", 0xFFFFFF}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF},
        {"clMedGray", 0xA4A0A0}, {"clMoneyGreen", 0xC0DCC0}};
    for (const auto& [name, value] : colours)
        out.push_back(fn(name, kColours, QString(), constant(value)));
    return out;
}

} // namespace

// Copies the format text, replacing each specifier, from '%' through the next ASCII letter, with
// the next argument from firstArg on. A specifier met after the arguments run out is dropped from
// the output.
QString scriptFormat(const QString& format, const TPasArguments& args, size_t firstArg)
{
    QString out;
    size_t next = firstArg;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        if (format[i] != QLatin1Char('%')) {
            out += format[i++];
            continue;
        }
        // Collect up to and including the next Latin letter.
        qsizetype j = i + 1;
        // Everything between the '%' and the letter, including digits, '-', '.' and ':', becomes
        // part of the specifier for formatOne to check.
        while (j < n && !isLatinLetter(format[j]))
            ++j;
        if (j >= n) {
            out += format.mid(i);   // no letter follows: kept as text
            break;
        }
        const QString spec = format.mid(i, j - i + 1);
        // Each specifier, "%%" forms included, takes one argument.
        if (next < args.size())
            out += formatOne(spec, args[next++]);
        i = j + 1;
    }
    return out;
}

const std::vector<TScriptFunctionInfo>& standardScriptFunctions()
{
    // The table is built once, on the first call, and shared by every later caller; the groups
    // follow in the order strings, dates, maths, then logic and colours.
    static const std::vector<TScriptFunctionInfo> table = [] {
        std::vector<TScriptFunctionInfo> all;
        for (auto part : {stringFunctions(), dateFunctions(), mathFunctions(), logicAndColourFunctions()})
            for (auto& f : part)
                all.push_back(std::move(f));
        return all;
    }();
    return table;
}
