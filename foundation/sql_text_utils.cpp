/*
 * Free routines that cut, search and rebuild SQL and option texts as plain strings, without
 * parsing the SQL. The ORDER BY and GROUP BY routines share findClause. AddLikeFilter builds on
 * DoubleQuotes, InsertBeforeGroupOrder and InsertBetweenTags, and AliasExpression builds on
 * IsWordChar and CutToken. Positions handed back to callers are 1-based with 0 for none (see
 * PosFrom), while the code works with Qt's 0-based indexes inside. SubstituteFieldValues gets its
 * field values from a lookup the caller supplies, so it knows nothing of data sets.
 */
#include "foundation/sql_text_utils.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"

// Cuts by character code rather than by QString::trimmed's whitespace test, so every control
// character up to 32 goes too.
QString TrimText(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Example: s = " a ; b;c" with ';' gives "a" and leaves s = " b;c". The rest is not trimmed, so
// the next call trims its own token.
QString CutToken(QString& s, QChar separator)
{
    const qsizetype pos = s.indexOf(separator);
    QString token;
    if (pos < 0) {
        token = s.trimmed();
        s.clear();
    } else {
        token = s.left(pos).trimmed();
        s.remove(0, pos + 1);
    }
    return token;
}

// Only the first occurrence is replaced, with letter case significant; an empty oldPattern or no
// match returns text as it was.
QString ReplaceFirst(const QString& text, const QString& oldPattern, const QString& newPattern)
{
    if (oldPattern.isEmpty())
        return text;
    const qsizetype pos = text.indexOf(oldPattern);
    if (pos < 0)
        return text;
    QString out = text;
    out.replace(pos, oldPattern.size(), newPattern);
    return out;
}

QString ReplaceAll(const QString& text, const QString& oldPattern, const QString& newPattern)
{
    if (oldPattern.isEmpty())
        return text;
    QString out = text;
    out.replace(oldPattern, newPattern, Qt::CaseSensitive);
    return out;
}

// start is 1-based, so start 3 searches from index 2. Example: PosFrom("b", "abcb", 3) finds index
// 3 and returns 4, and a miss gives -1 + 1 = 0. An empty subStr or a start past the end also gives
// 0.
int PosFrom(const QString& subStr, const QString& s, int start)
{
    if (subStr.isEmpty())
        return 0;
    const qsizetype from = start < 2 ? 0 : start - 1;
    if (from >= s.size())
        return 0;
    return int(s.indexOf(subStr, from)) + 1;
}

// Only ASCII digits and letters and U+0410..U+044F count; underscore and the letters at U+0401 and
// U+0451 do not.
bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
        return true;
    // Code page 1251 puts А..я at 192..255.
    return u >= 0x0410 && u <= 0x044F;
}

// A leading "$" or "0x"/"0X" selects hexadecimal, so "$1F" and "0x1f" both give 31. "0x" alone is
// read as decimal and fails. Any text toInt rejects, including one beyond the int range, gives
// defaultValue.
int StrToIntDefault(const QString& s, int defaultValue)
{
    const QString t = s.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.size() > 2 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    return ok ? v : defaultValue;
}

// Only the count follows source; the lines target keeps are not touched and nothing is copied from
// source.
void SyncListCount(const QStringList& source, QStringList& target)
{
    while (target.size() < source.size())
        target.append(QString());
    while (target.size() > source.size())
        target.removeLast();
}

// Example: O'Neil becomes O''Neil, ready to be put between apostrophes as an SQL literal.
QString DoubleQuotes(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

bool IsSimpleName(const QString& s)
{
    for (QChar c : s)
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(' ')
            || c == QLatin1Char(','))
            return false;
    return true;
}

// Both sides are upper-cased, so letter case is ignored. It is a plain substring test, so "ID" is
// found inside "WIDTH". A blank keyword is never found.
bool TextHasKeyword(const QString& text, const QString& keyword)
{
    const QString k = ansiUpperCase(keyword.trimmed());
    return !k.isEmpty() && ansiUpperCase(text.trimmed()).contains(k);
}

QString KeywordParameter(const QString& text, const QString& keyword, int n)
{
    const QString k = ansiUpperCase(keyword.trimmed());
    if (k.isEmpty())
        return QString();
    const qsizetype found = ansiUpperCase(text.trimmed()).indexOf(k);
    if (found < 0)
        return QString();
    QString rest = text;
    const QString token = CutToken(rest, QLatin1Char(';'));
    QString params = token.mid(found + keyword.size());
    QString piece;
    // Each CutToken call takes the next "-"-separated piece, so the loop runs n + 1 times and
    // keeps the last piece; past the end it yields empty. Example: params " 1-10" with n = 1 gives
    // "1", then "10".
    for (int i = 0; i <= n; ++i)
        piece = CutToken(params, QLatin1Char('-'));
    return piece;
}

// closeTag is searched only after openTag, so equal tags work: "|x|" with "|" and "|" gives "x".
QString TextBetween(const QString& text, const QString& openTag, const QString& closeTag)
{
    const qsizetype open = text.indexOf(openTag);
    if (open < 0)
        return QString();
    const qsizetype from = open + openTag.size();
    const qsizetype close = text.indexOf(closeTag, from);
    if (close < 0)
        return QString();
    return text.mid(from, close - from);
}

// Whatever stood between the tags is dropped and insert gets exactly one blank on each side, so an
// empty insert leaves "beginTag  endTag" with two blanks.
QString InsertBetweenTags(const QString& text, const QString& insert, const QString& beginTag,
                          const QString& endTag)
{
    const qsizetype begin = beginTag.isEmpty() ? -1 : text.indexOf(beginTag);
    const qsizetype end = begin < 0 || endTag.isEmpty() ? -1 : text.indexOf(endTag, begin);
    if (begin < 0 || end < 0) {
        uiService().failure(QStringLiteral("Не найдены теги для вставки.") + beginTag
                                + QLatin1Char(' ') + endTag);
        return text;
    }
    return text.left(begin) + beginTag + QLatin1Char(' ') + insert + QLatin1Char(' ') + endTag
         + text.mid(end + endTag.size());
}

namespace {

// Position (0-based) of the first "GROUP BY" or "ORDER BY", any letter case
// and any blanks or line breaks between the two words; -1 when absent.
qsizetype findClause(const QString& sql, const char* word)
{
    // \b on both sides keeps "XORDER BY" and "ORDER BYTE" from matching. The first match anywhere
    // counts, including one inside a string, a comment or a subquery.
    const QRegularExpression re(QStringLiteral("\\b%1\\s+BY\\b").arg(QLatin1String(word)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.capturedStart() : -1;
}

} // namespace

// Example: "SELECT a FROM t ORDER BY a" gives "SELECT a FROM t " with its trailing blank kept.
QString CutOrderBy(const QString& sql)
{
    const qsizetype pos = findClause(sql, "ORDER");
    return pos < 0 ? sql : sql.left(pos);
}

bool HasOwnWhere(const QString& sql)
{
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            // An unclosed quote jumps to the end, so nothing after it is examined.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // end + 1 lands on the closing '/', and the loop's ++i steps past it.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Depth never goes below 0, so a stray ')' cannot hide a later top-level WHERE.
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && (c == QLatin1Char('W') || c == QLatin1Char('w'))
                   && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))
                   && sql.mid(i, 5).compare(QStringLiteral("WHERE"), Qt::CaseInsensitive) == 0
                   && (i + 5 >= n || !(sql[i + 5].isLetterOrNumber() || sql[i + 5] == QLatin1Char('_')))) {
            return true;
        }
    }
    return false;
}

// GROUP BY is chosen even when an ORDER BY comes earlier in the text. text goes in as given, so
// the caller supplies its own blanks.
QString InsertBeforeGroupOrder(const QString& sql, const QString& text)
{
    qsizetype pos = findClause(sql, "GROUP");
    if (pos < 0)
        pos = findClause(sql, "ORDER");
    if (pos < 0)
        return sql + text;
    QString out = sql;
    out.insert(pos, text);
    return out;
}

QString ReplaceOrderByField(const QString& sql, const QString& fieldName)
{
    QString out = CutOrderBy(sql);
    if (!fieldName.isEmpty())
        out += QStringLiteral(" ORDER BY ") + fieldName;
    return out;
}

// Example: n = 0 appends " ORDER BY 1", the 1-based column number SQL expects.
QString ReplaceOrderByColumn(const QString& sql, int n)
{
    QString out = CutOrderBy(sql);
    if (n >= 0)
        out += QStringLiteral(" ORDER BY ") + QString::number(n + 1);
    return out;
}

// The search for "AS alias" is case-sensitive and needs exactly one blank after AS. The expression
// is the last ","-item before the match, trimmed and with a leading SELECT removed; the text after
// SELECT keeps its blank. Example: "SELECT a, b+1 AS X FROM t" with "X" gives "b+1". An expression
// that itself holds a comma is cut at that comma.
QString AliasExpression(const QString& sql, const QString& alias)
{
    const QString pattern = QStringLiteral("AS ") + alias;
    // The alias must end there: "AS X" is not found inside "AS XY".
    qsizetype pos = sql.indexOf(pattern);
    while (pos >= 0) {
        const qsizetype after = pos + pattern.size();
        if (after >= sql.size() || !IsWordChar(sql[after]))
            break;
        pos = sql.indexOf(pattern, pos + 1);
    }
    if (pos < 0)
        return alias;
    QString before = sql.left(pos);
    QString last;
    while (!before.isEmpty())
        last = CutToken(before, QLatin1Char(','));
    if (last.startsWith(QLatin1String("SELECT")))
        last.remove(0, 6);
    return last;
}

// Example: value "ab'c", matchKind 1, upperMode 1 on NAME gives "AND LONGRUPPER(NAME) LIKE
// LONGRUPPER('ab''c%')". Any matchKind other than 0 or 1 uses "=" with no "%". The markers are
// added once, before GROUP BY or ORDER BY. Each later call replaces the condition between them, so
// repeated searches do not pile up conditions.
QString AddLikeFilter(const QString& sql, const QString& fieldName, const QString& value,
                      int matchKind, int upperMode)
{
    static const QString kBegin = QStringLiteral("/* INSERT LIKE BEGIN */");
    static const QString kEnd = QStringLiteral("/* INSERT LIKE END */");
    QString pattern;
    switch (matchKind) {
    case 0: pattern = QLatin1Char('%') + value + QLatin1Char('%'); break;
    case 1: pattern = value + QLatin1Char('%'); break;
    default: pattern = value; break;
    }
    pattern = QLatin1Char('\'') + DoubleQuotes(pattern) + QLatin1Char('\'');
    if (upperMode == 1)
        pattern = QStringLiteral("LONGRUPPER(") + pattern + QLatin1Char(')');
    const QString op = (matchKind == 0 || matchKind == 1) ? QStringLiteral("LIKE ") : QStringLiteral("= ");
    const QString field = upperMode == 1 ? QStringLiteral("LONGRUPPER(") + fieldName + QLatin1Char(')')
                                         : fieldName;
    const QString condition = QStringLiteral("AND ") + field + QLatin1Char(' ') + op + pattern;
    QString out = sql;
    if (!out.contains(kBegin) || !out.contains(kEnd))
        out = InsertBeforeGroupOrder(out, QLatin1Char(' ') + kBegin + QLatin1Char(' ') + kEnd);
    return InsertBetweenTags(out, value.isEmpty() ? QString() : condition, kBegin, kEnd);
}

// Copies the text up to each "[" and takes the name up to the next "]". A "[" with no "]" after it
// ends the scan, and the rest is copied as it is. Example: "a=[ X ] [Y" with X giving 5 yields
// "a=5 [Y". A second "[" becomes part of the name: "[[X]" looks up "[X".
QString SubstituteFieldValues(const QString& text, const TFieldValueLookup& lookup, bool skipUnknown)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1).trimmed();
        QString value;
        // An empty name such as "[]" is copied unchanged even when skipUnknown is false.
        if (name.isEmpty() || !lookup(name, value)) {
            if (!name.isEmpty() && !skipUnknown)
                throw EQnError(QStringLiteral("Поле '%1' не найдено").arg(name));
            out += QStringView(text).mid(open, close - open + 1);
        } else {
            out += value;
        }
        i = close + 1;
    }
    out += QStringView(text).mid(i);
    return out;
}
