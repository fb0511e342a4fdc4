/*
 * Builds a record-based filter: a tag per field saying how it may be filtered, a literal for each
 * value, and AND-joined field=value conditions. It also keeps a user filter inside an SQL
 * statement between the kUserFilterBegin and kUserFilterEnd markers. The markers are inserted
 * once; later calls replace, clear or copy what lies between them.
 */
#include "meta/filter_text.h"
#include "foundation/sql_text_utils.h"
#include "platform/dataset/dataset.h"
#include "platform/text/date_time.h"
#include <QDateTime>

int FilterFieldTag(const TFilterTagInput& in)
{
    // Later checks override earlier ones: calculated or lookup, then the memo switch, then a
    // complex expression, then the type list, which wins over all. A calculated ftString field
    // with a complex expression gets kFilterExpression; the same field as ftBlob gets
    // kFilterNotFilterable.
    int tag = in.calculated ? kFilterCalculated : in.lookup ? kFilterLookup : kFilterData;
    if (in.memoSwitch)
        tag = kFilterNotFilterable;
    if (in.complexExpression)
        tag = kFilterExpression;
    switch (in.type) {
    case TFieldType::ftBCD: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
    case TFieldType::ftBlob: case TFieldType::ftMemo: case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo: case TFieldType::ftTypedBinary: case TFieldType::ftArray:
    case TFieldType::ftFMTBcd:
        tag = kFilterNotFilterable;
        break;
    default:
        break;
    }
    return tag;
}

bool IsComplexSelectExpression(const QString& expression)
{
    // Any bracket, blank or comma counts after trimming: NAME is simple, while UPPER(NAME) and A.X
    // AS Y are complex.
    const QString e = expression.trimmed();
    return e.contains(QLatin1Char('(')) || e.contains(QLatin1Char(')')) || e.contains(QLatin1Char(' '))
        || e.contains(QLatin1Char(','));
}

namespace {
bool quoted(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftDate || t == TFieldType::ftDateTime
        || t == TFieldType::ftWideString;
}
} // namespace

// In query mode, dates and date-times become ISO text, where a zero time gives the date only, and
// float commas become dots (3,5 becomes 3.5); ftTime keeps its text. Apostrophes are doubled in
// both modes. Strings and dates are always quoted, time stamps only for queries.
QString FilterValueText(const TField& field, bool forQuery)
{
    const TFieldType t = field.dataType();
    QString value = field.text();
    if (forQuery && isDateTimeType(t) && t != TFieldType::ftTime) {
        // Servers read ISO dates whatever their locale.
        const QDateTime dt = dateTimeToQt(field.asDateTime());
        value = dt.time() == QTime(0, 0) || t == TFieldType::ftDate
                    ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                    : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (forQuery && isFloatType(t))
        value.replace(QLatin1Char(','), QLatin1Char('.'));
    if (quoted(t) || (forQuery && t == TFieldType::ftTimeStamp))
        value = QLatin1Char('\'') + value + QLatin1Char('\'');
    return value;
}

// Null or empty fields are skipped. Table mode drops calculated, lookup and not-filterable fields;
// query mode drops not-filterable and expression fields and names the column by its select
// expression. In table mode, CODE 5 and string NAME A give CODE=5 AND NAME='A'.
QString BuildFilterText(const TDataSet& record, TDataType type, const QString& sqlText)
{
    QStringList conditions;
    const bool forQuery = type != dtTable;
    for (TField* f : record.fields()) {
        if (f->isNull() || f->text().isEmpty())
            continue;
        const int tag = f->tag();
        if (!forQuery && (tag == kFilterCalculated || tag == kFilterLookup || tag == kFilterNotFilterable))
            continue;
        if (forQuery && (tag == kFilterNotFilterable || tag == kFilterExpression))
            continue;
        const QString left = forQuery ? AliasExpression(sqlText, f->fieldName()).trimmed() : f->fieldName();
        conditions << left + QLatin1Char('=') + FilterValueText(*f, forQuery);
    }
    return conditions.join(QStringLiteral(" AND "));
}

namespace {
// The markers' conditions start with "AND": a statement without a WHERE of
// its own gets one that keeps every row.
QString ownWhere(const QString& sql)
{
    return HasOwnWhere(sql) ? QString() : QStringLiteral(" WHERE 1=1 ");
}
} // namespace

QString ApplyUserFilterToSQL(const QString& sql, const QString& conditions)
{
    // Conditions get a leading AND. Without markers, the markers and the text go before
    // GROUP/ORDER, preceded by WHERE 1=1 if the statement has no WHERE; with markers, only the
    // text between them is replaced.
    const QString text = conditions.isEmpty() ? QString() : QStringLiteral("AND ") + conditions + QLatin1Char(' ');
    if (!sql.contains(kUserFilterBegin))
        return InsertBeforeGroupOrder(sql, ownWhere(sql) + kUserFilterBegin + QLatin1Char(' ') + text
                                               + QLatin1Char(' ') + kUserFilterEnd + QLatin1Char(' '));
    return InsertBetweenTags(sql, text, kUserFilterBegin, kUserFilterEnd);
}

bool RemoveUserFilterFromSQL(QString& sql)
{
    // Empties the section but keeps its markers; returns false when the statement has none.
    if (!sql.contains(kUserFilterBegin))
        return false;
    sql = InsertBetweenTags(sql, QString(), kUserFilterBegin, kUserFilterEnd);
    return true;
}

QString CarryUserFilterSQL(const QString& from, const QString& to)
{
    // Copies the trimmed text between from's markers into to, adding markers to to when absent. If
    // from lacks either marker, to is returned unchanged.
    const qsizetype begin = from.indexOf(kUserFilterBegin);
    const qsizetype end = begin < 0 ? -1 : from.indexOf(kUserFilterEnd, begin + kUserFilterBegin.size());
    if (end < 0)
        return to;
    const qsizetype start = begin + kUserFilterBegin.size();
    const QString text = from.mid(start, end - start).trimmed();
    const QString between = text.isEmpty() ? QString() : text + QLatin1Char(' ');
    if (!to.contains(kUserFilterBegin))
        return InsertBeforeGroupOrder(to, ownWhere(to) + kUserFilterBegin + QLatin1Char(' ') + between
                                              + QLatin1Char(' ') + kUserFilterEnd + QLatin1Char(' '));
    return InsertBetweenTags(to, between, kUserFilterBegin, kUserFilterEnd);
}
