/*
 * Holds YearOfDate and the rule test CompareByCondition. The helpers sort a QVariant into date or
 * number, turn a pattern into a date or number (display format first, then stored format), and
 * give the text a user sees. The value's type alone decides how the comparison is made.
 */
#include "foundation/date_utils.h"
#include "platform/text/format.h"
#include "platform/text/stored_format.h"
#include <cmath>

int YearOfDate(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return y;
}

namespace {

bool isDateValue(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

bool isNumberValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    // Bool counts as a number, so true compares as 1: the value true with the pattern "1"
    // satisfies condition 0.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

double dateOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return dateToDateTime(v.toDate());
    case QMetaType::QTime: return timeToDateTime(v.toTime());
    // Callers reach dateOf only after isDateValue, so the default branch receives QDateTime.
    default: return qtToDateTime(v.toDateTime());
    }
}

// Text of a value as a user sees it (display settings).
QString textOf(const QVariant& v)
{
    if (isDateValue(v))
        return DateTimeToStr(dateOf(v));
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: return FloatToStr(v.toDouble());
    // These texts are fixed and do not follow display settings.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

bool patternToNumber(const QVariant& p, double& out)
{
    if (isNumberValue(p)) {
        out = p.toDouble();
        return true;
    }
    const QString text = p.toString().trimmed();
    // Either a display-format text or a stored-format text converts; when neither form parses, the
    // caller returns false.
    return TryStrToFloat(text, out) || parseStoredFloat(text, out);
}

bool patternToDate(const QVariant& p, double& out)
{
    if (isDateValue(p)) {
        out = dateOf(p);
        return true;
    }
    const QString text = p.toString().trimmed();
    return TryStrToDateTime(text, out) || parseStoredDateTime(text, out);
}

template <typename T>
bool byOrder(const T& a, const T& b, int condition)
{
    switch (condition) {
    case 0: return a == b;
    case 1: return a > b;
    case 2: return a < b;
    case 3: return a != b;
    default: return false;
    }
}

} // namespace

bool CompareByCondition(const QVariant& value, const QVariant& pattern, int condition)
{
    try {
        if (!value.isValid() || value.isNull())
            return false;
        // Dates are tried first, then numbers, then text. The value 5 with the pattern "abc" fails
        // to convert and gives false; it is never compared as text.
        if (condition >= 0 && condition <= 3) {
            if (isDateValue(value)) {
                double p = 0;
                if (!patternToDate(pattern, p))
                    return false;
                return byOrder(dateOf(value), p, condition);
            }
            if (isNumberValue(value)) {
                double p = 0;
                if (!patternToNumber(pattern, p))
                    return false;
                return byOrder(value.toDouble(), p, condition);
            }
            // The sign of QString::compare is tested against 0, so condition 1 holds when the
            // value's text sorts after the pattern's (case-sensitive).
            return byOrder(QString::compare(textOf(value), textOf(pattern)), 0, condition);
        }
        // Codes 4 to 6, like any code outside 0 to 3 and 7 to 9, fall through to false.
        if (condition >= 7 && condition <= 9) {
            const QString p = textOf(pattern);
            // An empty pattern is refused first because every text contains, begins with and ends
            // with the empty string.
            if (p.isEmpty())
                return false;
            const QString v = textOf(value);
            if (condition == 7)
                return v.contains(p);
            if (condition == 8)
                return v.startsWith(p);
            return v.endsWith(p);
        }
    } catch (...) {
    }
    // A conversion that throws also ends here with false.
    return false;
}
