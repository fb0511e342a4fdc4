/*
 * Converts field values to and from the canonical forms a record store keeps: bool for Boolean
 * kinds, qint64 for integer kinds, double for floating, currency and date-time kinds, QString for
 * text and bytes for binary. toCanonical takes any QVariant. The canonicalOf* helpers skip the
 * QVariant when the value already fits the field's kind and fall back to toCanonical otherwise.
 * canonicalToExternal and canonicalToText convert back for callers and for stored text. Failures
 * raise EConvertError naming the text, the expected kind and the field.
 */
#include "platform/dataset/record_store_private.h"

using namespace record_store_internal;

namespace {

[[noreturn]] void convertError(const QString& text, const QString& what, const QString& fieldName)
{
    QString msg = QStringLiteral("'%1' не является допустимым %2").arg(text, what);
    if (!fieldName.isEmpty())
        msg += QStringLiteral(" (поле '%1')").arg(fieldName);
    throw EConvertError(msg);
}

// Bounds default to the signed 32-bit range, ftSmallint and ftWord narrow them, and ftLargeint is
// not checked; for example, 70000 for an ftWord field throws because it exceeds 65535.
void rangeCheck(qint64 v, TFieldType t, const QString& fieldName)
{
    qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (t == TFieldType::ftSmallint) { lo = -32768; hi = 32767; }
    else if (t == TFieldType::ftWord) { lo = 0; hi = 65535; }
    else if (t == TFieldType::ftLargeint) return;
    if (v < lo || v > hi)
        throw EConvertError(QStringLiteral("%1 не является допустимым значением поля '%2'. "
                                           "Допустимый диапазон от %3 до %4")
                                .arg(v).arg(fieldName).arg(lo).arg(hi));
}

} // namespace

// ---- conversions ----

QVariant toCanonical(const QVariant& v, TFieldType type, int size, const QString& fieldName)
{
    // Null and invalid input give an invalid QVariant, which both reverse functions turn back into
    // an empty result.
    if (!v.isValid() || v.isNull())
        return {};
    const int vt = v.typeId();
    const bool isText = vt == QMetaType::QString || vt == QMetaType::QChar || vt == QMetaType::QByteArray;
    const Kind kind = kindOf(type);
    // Text aimed at a non-text field is parsed with the stored-text parsers; text made only of
    // spaces becomes null instead of raising.
    if (isText && kind != Kind::Text && kind != Kind::Bytes && kind != Kind::Variant) {
        const QString text = v.toString();
        if (text.trimmed().isEmpty())
            return {};
        switch (kind) {
        case Kind::Bool: {
            bool b = false;
            if (!parseStoredBool(text, b))
                convertError(text, QStringLiteral("логическим значением"), fieldName);
            return QVariant(b);
        }
        case Kind::Int32:
        case Kind::Int64: {
            qint64 i = 0;
            if (!parseStoredInteger(text, i))
                convertError(text, QStringLiteral("целым значением"), fieldName);
            rangeCheck(i, type, fieldName);
            return QVariant(i);
        }
        case Kind::Double: {
            double d = 0;
            if (isDateTimeType(type)) {
                // For ftTime a bare time is tried first, then a full date-time; other date kinds
                // accept only date-time text, and the result is then cut to its date or time part.
                bool ok = type == TFieldType::ftTime ? parseStoredTime(text, d) : false;
                if (!ok)
                    ok = parseStoredDateTime(text, d);
                if (!ok)
                    convertError(text, QStringLiteral("значением даты и времени"), fieldName);
                if (type == TFieldType::ftDate)
                    d = DateOf(d);
                else if (type == TFieldType::ftTime)
                    d = TimeOf(d);
                return QVariant(d);
            }
            if (!parseStoredFloat(text, d))
                convertError(text, QStringLiteral("значением с плавающей точкой"), fieldName);
            // Currency keeps four decimals: 1.23456 times 10000 is 12345.6, which rounds to 12346
            // and is stored as 1.2346.
            if (type == TFieldType::ftCurrency)
                d = std::round(d * 10000.0) / 10000.0;
            return QVariant(d);
        }
        default: break;
        }
    }
    switch (kind) {
    case Kind::Bool:
        // A double counts as true whenever it is non-zero, so 0.4 gives true.
        if (vt == QMetaType::Double)
            return QVariant(v.toDouble() != 0);
        return QVariant(v.toBool());
    case Kind::Int32:
    case Kind::Int64: {
        qint64 i = 0;
        // Floating input rounds to the nearest integer with halves away from zero (2.5 gives 3,
        // -2.5 gives -3); infinity and NaN are rejected before llround.
        if (vt == QMetaType::Double || vt == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                convertError(v.toString(), QStringLiteral("целым значением"), fieldName);
            i = std::llround(d);
        } else if (vt == QMetaType::Bool) {
            i = v.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            i = v.toLongLong(&ok);
            if (!ok)
                convertError(v.toString(), QStringLiteral("целым значением"), fieldName);
        }
        rangeCheck(i, type, fieldName);
        return QVariant(i);
    }
    case Kind::Double: {
        double d = 0;
        // Qt date and time values become the double date-time form; anything else must convert to
        // double.
        if (vt == QMetaType::QDate)
            d = dateToDateTime(v.toDate());
        else if (vt == QMetaType::QDateTime)
            d = qtToDateTime(v.toDateTime());
        else if (vt == QMetaType::QTime)
            d = timeToDateTime(v.toTime());
        else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok)
                convertError(v.toString(), isDateTimeType(type) ? QStringLiteral("значением даты и времени")
                                                                : QStringLiteral("значением с плавающей точкой"),
                             fieldName);
        }
        // Cutting to the date or time part and currency rounding apply to every numeric source, as
        // on the text path above.
        if (type == TFieldType::ftDate)
            d = DateOf(d);
        else if (type == TFieldType::ftTime)
            d = TimeOf(d);
        else if (type == TFieldType::ftCurrency)
            d = std::round(d * 10000.0) / 10000.0;
        return QVariant(d);
    }
    case Kind::Text: {
        QString s;
        switch (vt) {
        // Non-text values are formatted with the stored* writers rather than with QVariant's
        // default text.
        case QMetaType::Double: case QMetaType::Float: s = storedFloat(v.toDouble()); break;
        case QMetaType::Bool: s = storedBool(v.toBool()); break;
        case QMetaType::QDate: s = storedDate(dateToDateTime(v.toDate())); break;
        case QMetaType::QDateTime: s = storedDateTime(qtToDateTime(v.toDateTime())); break;
        case QMetaType::QTime: s = storedTime(timeToDateTime(v.toTime())); break;
        case QMetaType::QByteArray: s = QString::fromUtf8(v.toByteArray()); break;
        default: s = v.toString(); break;
        }
        // Only string types with a positive size are cut; a field of size 10 keeps the first 10
        // characters of longer text.
        if (size > 0 && isStringType(type) && s.size() > size)
            s.truncate(size);
        return QVariant(s);
    }
    case Kind::Bytes:
        // Text of a binary value holds one code-page-1251 character per byte,
        // so it survives the 8-bit files the tables are stored in.
        if (vt == QMetaType::QString)
            return QVariant(toCp1251(v.toString()));
        return QVariant(v.toByteArray());
    case Kind::Variant:
        return v;
    }
    return v;
}

// Normalises date, time and currency like toCanonical does, without building a QVariant; other
// kinds take the general route.
TCanonicalValue canonicalOfFloat(double value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) != Kind::Double)
        return TCanonicalValue::of(toCanonical(QVariant(value), type, size, fieldName));
    if (type == TFieldType::ftDate)
        value = DateOf(value);
    else if (type == TFieldType::ftTime)
        value = TimeOf(value);
    else if (type == TFieldType::ftCurrency)
        value = std::round(value * 10000.0) / 10000.0;
    return TCanonicalValue::ofDouble(value);
}

TCanonicalValue canonicalOfInt(qint64 value, TFieldType type, int size, const QString& fieldName)
{
    // Integers go straight into integer kinds after the range check and into floating kinds
    // through canonicalOfFloat; Boolean, text and byte fields use toCanonical.
    switch (kindOf(type)) {
    case Kind::Int32:
    case Kind::Int64:
        rangeCheck(value, type, fieldName);
        return TCanonicalValue::ofInt(value);
    case Kind::Double:
        return canonicalOfFloat(double(value), type, size, fieldName);
    default:
        return TCanonicalValue::of(toCanonical(QVariant(value), type, size, fieldName));
    }
}

TCanonicalValue canonicalOfBool(bool value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) == Kind::Bool)
        return TCanonicalValue::ofBool(value);
    return TCanonicalValue::of(toCanonical(QVariant(value), type, size, fieldName));
}

TCanonicalValue canonicalOfText(const QString& value, TFieldType type, int size, const QString& fieldName)
{
    if (kindOf(type) != Kind::Text)
        return TCanonicalValue::of(toCanonical(QVariant(value), type, size, fieldName));
    if (size > 0 && isStringType(type) && value.size() > size)
        return TCanonicalValue::ofText(value.left(size));
    return TCanonicalValue::ofText(value);
}

// Writes into an existing value only for text kinds and returns false otherwise, so the caller can
// take the general route; longer text is cut to size as elsewhere.
bool canonicalTextInto(const QString& value, TFieldType type, int size, TCanonicalValue& into)
{
    if (kindOf(type) != Kind::Text)
        return false;
    if (size > 0 && isStringType(type) && value.size() > size)
        into.setText(QStringView(value).left(size));
    else
        into.setText(value);
    return true;
}

QVariant canonicalToExternal(const QVariant& c, TFieldType type)
{
    if (!c.isValid())
        return {};
    using enum TFieldType;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        // Narrower integer kinds come out as int; ftLargeint and other types not listed return the
        // canonical value unchanged.
        return QVariant(int(c.toLongLong()));
    case ftDate: return QVariant(dateTimeToDate(c.toDouble()));
    case ftTime: return QVariant(dateTimeToTime(c.toDouble()));
    case ftDateTime: case ftTimeStamp: return QVariant(dateTimeToQt(c.toDouble()));
    default: return c;
    }
}

QString canonicalToText(const QVariant& c, TFieldType type)
{
    if (!c.isValid())
        return {};
    using enum TFieldType;
    switch (kindOf(type)) {
    case Kind::Bool: return storedBool(c.toBool());
    case Kind::Int32: case Kind::Int64: return storedInteger(c.toLongLong());
    case Kind::Double:
        switch (type) {
        case ftDate: return storedDate(c.toDouble());
        case ftTime: return storedTime(c.toDouble());
        case ftDateTime: case ftTimeStamp: return storedDateTime(c.toDouble());
        case ftCurrency: return storedCurrency(c.toDouble());
        default: return storedFloat(c.toDouble());
        }
    // Bytes are read back as one code-page-1251 character per byte, the reverse of toCanonical.
    case Kind::Bytes: return fromCp1251(c.toByteArray());
    default: return c.toString();
    }
}
