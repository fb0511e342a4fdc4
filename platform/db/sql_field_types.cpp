/*
 * Translates between server column types and the dataset's field types in both directions, through
 * free functions that share no state. fieldDefFromDeclaredType reads a declared type text into a
 * TFieldDef, and postgresDeclaredType builds such a text from a PostgreSQL result column so that
 * it can go the same way. sqlColumnType and createTableSql turn TFieldDefs back into CREATE TABLE
 * text for a server kind. toSqlValue converts client-store values into the form each server is
 * sent.
 */
#include "platform/db/sql_field_types.h"
#include "platform/db/db_error.h"
#include "platform/text/date_time.h"
#include <QRegularExpression>

namespace {

// "NUMERIC(12, 2)" -> base "NUMERIC", a = 12, b = 2.
QString splitType(const QString& declared, int& a, int& b)
{
    // Minus one means the argument is absent or not a number, so callers can test a > 0 before
    // using a size.
    a = -1;
    b = -1;
    const QString t = declared.trimmed().toUpper();
    const qsizetype open = t.indexOf(QLatin1Char('('));
    if (open < 0)
        return t;
    const qsizetype close = t.indexOf(QLatin1Char(')'), open);
    // An unclosed parenthesis reads the arguments to the end of the text, so "VARCHAR(50" still
    // gives a = 50.
    const QStringList parts = t.mid(open + 1, (close < 0 ? t.size() : close) - open - 1).split(QLatin1Char(','));
    bool ok = false;
    if (!parts.isEmpty()) {
        const int v = parts[0].trimmed().toInt(&ok);
        if (ok)
            a = v;
    }
    if (parts.size() > 1) {
        const int v = parts[1].trimmed().toInt(&ok);
        if (ok)
            b = v;
    }
    // Keep words after the parentheses ("TIMESTAMP(3) WITH TIME ZONE").
    QString base = t.left(open).trimmed();
    // Words after the parentheses are joined back to the base: "TIMESTAMP(3) WITH TIME ZONE" gives
    // "TIMESTAMP WITH TIME ZONE" with a = 3.
    if (close >= 0)
        base += QLatin1Char(' ') + t.mid(close + 1).trimmed();
    return base.trimmed();
}

} // namespace

TFieldDef fieldDefFromDeclaredType(const QString& name, const QString& declaredType, bool autoIncrement)
{
    TFieldDef d;
    d.name = name;
    int a = -1, b = -1;
    // The base is upper-cased by splitType, so every test below matches regardless of how the
    // server spells the case.
    const QString t = splitType(declaredType, a, b);
    using enum TFieldType;
    // For ftBCD the size slot holds the scale and precision holds the total digits, the same
    // layout sqlColumnType reads back.
    auto set = [&](TFieldType type, int size = 0, int precision = 0) {
        d.dataType = type;
        d.size = size;
        d.precision = precision;
    };
    auto has = [&](const char* word) { return t.contains(QLatin1String(word)); };
    auto starts = [&](const char* word) { return t.startsWith(QLatin1String(word)); };

    // The order of the tests matters because many use substring matching. "INTERVAL" must come
    // before has("INT"), "TIMESTAMP" and "DATETIME" before starts("TIME") and the DATE test,
    // "BIGINT" before has("INT"), and "VARYING" before has("CHAR"), so that "CHARACTER VARYING"
    // becomes a sized string.
    if (t.isEmpty())
        set(ftUnknown);
    else if (t.endsWith(QLatin1String("[]")) || starts("_"))
        set(ftMemo);
    else if (starts("INTERVAL"))
        set(ftString, 64);
    else if (has("GUID") || has("UUID") || has("UNIQUEIDENTIFIER"))
        set(ftGuid, 38);
    else if (has("SERIAL") || has("AUTOINC") || has("IDENTITY") || has("COUNTER"))
        set(ftAutoInc);
    else if (starts("BOOL") || t == QLatin1String("BIT") || t == QLatin1String("LOGICAL"))
        set(ftBoolean);
    else if (has("TIMESTAMP") || has("DATETIME"))
        set(ftDateTime);
    else if (t == QLatin1String("DATE"))
        set(ftDate);
    else if (starts("TIME"))
        set(ftTime);
    else if (has("GRAPHIC") || has("IMAGE") || has("PICTURE"))
        set(ftGraphic);
    else if (has("BLOB") || has("BYTEA") || has("BINARY") || t == QLatin1String("RAW") || has("OLE"))
        set(ftBlob);
    else if (t == QLatin1String("SMALLINT") || t == QLatin1String("INT2") || t == QLatin1String("TINYINT"))
        set(ftSmallint);
    else if (t == QLatin1String("BIGINT") || t == QLatin1String("INT8") || t == QLatin1String("LARGEINT"))
        set(ftLargeint);
    else if (has("INT"))   // INTEGER, INT, INT4, MEDIUMINT, UNSIGNED BIG INT
        set(ftInteger);
    else if (has("MONEY") || has("CURRENCY"))
        set(ftCurrency);
    else if (has("NUMERIC") || has("DECIMAL") || t == QLatin1String("NUMBER")) {
        // NUMERIC(19,4) is read as currency, which is the form sqlColumnType writes for ftCurrency
        // on PostgreSQL. Otherwise NUMERIC(12,2) gives ftBCD with size 2 and precision 12, and a
        // NUMERIC with no digits falls back to ftFloat.
        if (a == 19 && b == 4)
            set(ftCurrency);
        else if (a > 0)
            set(ftBCD, b > 0 ? b : 0, a);
        else
            set(ftFloat);
    } else if (has("REAL") || has("FLOA") || has("DOUB"))
        set(ftFloat);
    else if (has("MEMO") || has("TEXT") || has("CLOB") || has("JSON") || t == QLatin1String("XML"))
        set(ftMemo);
    else if (has("VARCHAR") || has("VARYING") || has("VARCHAR2") || has("STRING") || t == QLatin1String("NAME"))
        set(ftString, a > 0 ? a : 255);
    else if (has("CHAR"))   // CHAR, CHARACTER, BPCHAR, NCHAR
        set(ftFixedChar, a > 0 ? a : 1);
    else
        set(ftString, 255);

    // The autoIncrement flag only turns integer-kind results into ftAutoInc; a flagged text or
    // float column keeps its type.
    if (autoIncrement && isIntegerType(d.dataType))
        set(ftAutoInc);
    return d;
}

QString postgresDeclaredType(const QSqlField& field)
{
    const int len = field.length();
    const int prec = field.precision();
    // The switch maps each type id the driver reports to a declared-type text that
    // fieldDefFromDeclaredType understands. Ids not listed give an empty string, which that
    // function turns into ftUnknown.
    switch (field.typeID()) {
    case 16: return QStringLiteral("BOOLEAN");
    case 17: return QStringLiteral("BYTEA");
    case 18: return QStringLiteral("CHAR(1)");
    case 19: return QStringLiteral("VARCHAR(64)");
    case 20: return QStringLiteral("BIGINT");
    case 21: return QStringLiteral("SMALLINT");
    case 23: case 26: return QStringLiteral("INTEGER");
    case 25: case 114: case 142: case 3802: return QStringLiteral("TEXT");
    case 700: case 701: return QStringLiteral("DOUBLE PRECISION");
    case 790: return QStringLiteral("MONEY");
    case 1042: return len > 0 ? QStringLiteral("CHAR(%1)").arg(len) : QStringLiteral("CHAR");
    case 1043: return len > 0 ? QStringLiteral("VARCHAR(%1)").arg(len) : QStringLiteral("VARCHAR");
    case 1082: return QStringLiteral("DATE");
    case 1083: case 1266: return QStringLiteral("TIME");
    case 1114: case 1184: return QStringLiteral("TIMESTAMP");
    // The driver's length and precision become the digits and the scale: length 12 with precision
    // 2 gives "NUMERIC(12,2)", and a negative precision becomes scale 0.
    case 1700: return len > 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(len).arg(prec > 0 ? prec : 0)
                              : QStringLiteral("NUMERIC");
    case 2950: return QStringLiteral("UUID");
    default: break;
    }
    return QString();
}

QString sqlColumnType(TDbKind kind, const TFieldDef& def)
{
    const bool pg = kind == TDbKind::PostgreSQL;
    // A string field without a size gets VARCHAR(255), matching the default
    // fieldDefFromDeclaredType gives an unsized VARCHAR.
    const int size = def.size > 0 ? def.size : 255;
    using enum TFieldType;
    switch (def.dataType) {
    case ftString: case ftWideString: return QStringLiteral("VARCHAR(%1)").arg(size);
    case ftFixedChar: return QStringLiteral("CHAR(%1)").arg(def.size > 0 ? def.size : 1);
    case ftGuid: return pg ? QStringLiteral("UUID") : QStringLiteral("GUID VARCHAR(38)");
    case ftSmallint: return QStringLiteral("SMALLINT");
    case ftInteger: case ftWord: return QStringLiteral("INTEGER");
    case ftLargeint: return QStringLiteral("BIGINT");
    case ftAutoInc: return pg ? QStringLiteral("SERIAL") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ftBoolean: return QStringLiteral("BOOLEAN");
    case ftFloat: return pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
    case ftCurrency: return pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("CURRENCY");
    case ftBCD: case ftFMTBcd: {
        // The scale is clamped into 0..precision. A ftBCD with size 6 and precision 4 gives
        // NUMERIC(4,4), and with no precision it becomes NUMERIC(18,size).
        const int precision = def.precision > 0 ? def.precision : 18;
        return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(qBound(0, def.size, precision));
    }
    case ftDate: return QStringLiteral("DATE");
    case ftTime: return QStringLiteral("TIME");
    case ftDateTime: case ftTimeStamp: return pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    case ftMemo: case ftFmtMemo: case ftOraClob: return QStringLiteral("TEXT");
    case ftGraphic: return pg ? QStringLiteral("BYTEA") : QStringLiteral("GRAPHIC BLOB");
    case ftBlob: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle: case ftDBaseOle:
        return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    default: break;
    }
    // Every type not listed above, for example ftUnknown, stops table creation with an error
    // naming both the type and the field.
    throw EDatabaseError(QStringLiteral("Тип поля %1 (%2) не поддерживается в таблице базы данных")
                             .arg(FieldTypeToName(def.dataType), def.name));
}

QString createTableSql(TDbKind kind, const QString& quotedTable, const TFieldDefs& defs,
                       const std::function<QString(const QString&)>& quote)
{
    // Empty field lists and blank names raise before any text is built, so a partial statement is
    // never returned.
    if (defs.isEmpty())
        throw EDatabaseError(QStringLiteral("Не заданы поля таблицы %1").arg(quotedTable));
    QStringList columns;
    for (const TFieldDef& def : defs) {
        if (def.name.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Не задано имя поля таблицы %1").arg(quotedTable));
        QString column = quote(def.name) + QLatin1Char(' ') + sqlColumnType(kind, def);
        // Auto-increment columns never get NOT NULL, even when required; their type text comes
        // whole from sqlColumnType as SERIAL or INTEGER PRIMARY KEY AUTOINCREMENT.
        if (def.required && def.dataType != TFieldType::ftAutoInc)
            column += QStringLiteral(" NOT NULL");
        columns << column;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedTable, columns.join(QStringLiteral(", ")));
}

QVariant toSqlValue(TDbKind kind, TFieldType type, const QVariant& value)
{
    // Invalid and null values both go out as a null QVariant, whatever the field type.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool sqlite = kind == TDbKind::SQLite;
    using enum TFieldType;
    // Qt date and time values are first turned into a TDateTime double; any other value is taken
    // as such a double already.
    auto asDateTime = [&]() -> double {
        switch (value.typeId()) {
        case QMetaType::QDate: return dateToDateTime(value.toDate());
        case QMetaType::QTime: return timeToDateTime(value.toTime());
        case QMetaType::QDateTime: return qtToDateTime(value.toDateTime());
        default: return value.toDouble();
        }
    };
    switch (type) {
    case ftDate: {
        const QDate d = dateTimeToDate(asDateTime());
        // SQLite and PostgreSQL receive dates as "yyyy-MM-dd" text, while other kinds get a QDate
        // for the driver to bind.
        return sqlite || kind == TDbKind::PostgreSQL ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(d);
    }
    case ftTime: {
        const QTime t = dateTimeToTime(asDateTime());
        // Milliseconds are written only when they are nonzero: 12:30:05.250 gives "12:30:05.250",
        // and 12:30:05.000 gives "12:30:05".
        const QString text = t.msec() ? t.toString(QStringLiteral("HH:mm:ss.zzz")) : t.toString(QStringLiteral("HH:mm:ss"));
        return sqlite || kind == TDbKind::PostgreSQL ? QVariant(text) : QVariant(t);
    }
    case ftDateTime: case ftTimeStamp: {
        const QDateTime dt = dateTimeToQt(asDateTime());
        const QString text = dt.time().msec() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                              : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return sqlite || kind == TDbKind::PostgreSQL ? QVariant(text) : QVariant(dt);
    }
    case ftBoolean: {
        // From text, only "true" in any case or "1" counts as true, so "yes" gives false.
        const bool b = value.typeId() == QMetaType::QString
            ? (value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value.toString() == QLatin1String("1"))
            : value.toBool();
        // SQLite receives the boolean as an integer 0 or 1.
        return sqlite ? QVariant(qint64(b ? 1 : 0)) : QVariant(b);
    }
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return QVariant(value.toLongLong());
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return QVariant(value.toDouble());
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle: case ftDBaseOle:
        return QVariant(value.toByteArray());
    default:
        return QVariant(value.toString());
    }
}
