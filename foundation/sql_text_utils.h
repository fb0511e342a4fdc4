#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Free routines that take SQL and option texts apart and put them together.
// Positions are 1-based character indexes, 0 for "not found". Upper-casing is
// per character (Cyrillic included), so positions in an upper-cased text
// match those in the text it came from.

class TDataSet;

// The text before the first separator, trimmed; s loses that text and the
// separator. Without a separator the whole s (trimmed) is returned and s is emptied.
QString CutToken(QString& s, QChar separator);

// s without the blanks and control characters (codes up to 32) at either end,
// which stored option texts count as surrounding space.
QString TrimText(const QString& s);

QString ReplaceFirst(const QString& text, const QString& oldPattern, const QString& newPattern);
QString ReplaceAll(const QString& text, const QString& oldPattern, const QString& newPattern);

// Position of subStr in s from start (a start below 2 searches the whole text).
int PosFrom(const QString& subStr, const QString& s, int start);

// A digit, a Latin letter or a letter of code page 1251 at 192 and above.
bool IsWordChar(QChar c);

int StrToIntDefault(const QString& s, int defaultValue);

// Appends empty lines to target or drops its last lines until the counts match.
void SyncListCount(const QStringList& source, QStringList& target);

// Every apostrophe doubled, for SQL string literals.
QString DoubleQuotes(const QString& text);

// True when s holds none of "(", ")", blank, ",".
bool IsSimpleName(const QString& s);

bool TextHasKeyword(const QString& text, const QString& keyword);

// The n-th (from 0) "-"-separated parameter after keyword in the first
// ";"-item of an option text: "INPUT_COUNTER 1-10" gives "1" and "10".
QString KeywordParameter(const QString& text, const QString& keyword, int n);

// Text between the first openTag and the first closeTag after it; empty when
// either is missing.
QString TextBetween(const QString& text, const QString& openTag, const QString& closeTag);

// Puts insert between beginTag and endTag, replacing what stood there. When a
// tag is missing, shows "Не найдены теги для вставки." with the tags and
// returns text unchanged.
QString InsertBetweenTags(const QString& text, const QString& insert, const QString& beginTag,
                          const QString& endTag);

// text before the first GROUP BY, else before the first ORDER BY, else appended
// (letter case ignored).
QString InsertBeforeGroupOrder(const QString& sql, const QString& text);

// The SQL cut before its first ORDER BY (letter case ignored), or the whole
// SQL when it has none.
QString CutOrderBy(const QString& sql);
// True when the statement itself (not a subquery, string or comment) has a
// WHERE clause.
bool HasOwnWhere(const QString& sql);
// The SQL cut before its first ORDER BY, then " ORDER BY fieldName" when the
// name is not empty.
QString ReplaceOrderByField(const QString& sql, const QString& fieldName);
// The same with a 0-based column index (ORDER BY n + 1); a negative n only cuts.
QString ReplaceOrderByColumn(const QString& sql, int n);

// The expression of the select item shown as "AS alias", or alias itself when
// the SQL has no such item.
QString AliasExpression(const QString& sql, const QString& alias);

// The grid's search condition between the "INSERT LIKE" marker comments.
// matchKind: 0 contains, 1 starts with, 2 equals; upperMode 1 wraps both sides
// in LONGRUPPER(). An empty value leaves the markers empty.
QString AddLikeFilter(const QString& sql, const QString& fieldName, const QString& value,
                      int matchKind, int upperMode);

// Answers the value of a field for SubstituteFieldValues; false when no field
// has that name.
using TFieldValueLookup = std::function<bool(const QString& name, QString& value)>;

// Replaces every "[name]" in text by the value of that field, in one pass (an
// inserted value is never scanned again). Names are trimmed; an empty name is
// left alone; an unknown name is left in place with skipUnknown, otherwise it
// raises EQnError "Поле '%s' не найдено".
QString SubstituteFieldValues(const QString& text, const TFieldValueLookup& lookup,
                              bool skipUnknown);
// The same over the current record of a data set (the data set's own error
// for an unknown name when skipUnknown is false).
QString SubstituteFieldValues(const QString& text, TDataSet* dataSet, bool skipUnknown);
