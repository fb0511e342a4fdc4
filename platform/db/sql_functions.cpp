/*
 * Adds LONGRUPPER, an upper-casing SQL function, on both server kinds. On SQLite,
 * registerSqlFunctions attaches a native function to the connection's raw handle, so it must be
 * called on an opened connection. On PostgreSQL, adaptSqlForServer rewrites each call into UPPER,
 * scanning the statement so that quoted text, quoted names, comments and dollar-quoted bodies stay
 * untouched.
 */
#include "platform/db/sql_functions.h"
#include "platform/text/cp1251.h"
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

void longrupper(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // A NULL argument, or a call with any count other than one, yields SQL NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    // The byte count is halved to get UTF-16 code units for QString.
    const int bytes = sqlite3_value_bytes16(argv[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const QString upper = ansiUpperCase(QString::fromUtf16(text, bytes / 2));
    // SQLITE_TRANSIENT makes SQLite copy the result, since the QString is destroyed when the
    // function returns.
    sqlite3_result_text16(context, upper.utf16(), int(upper.size() * 2), SQLITE_TRANSIENT);
}

bool isWordChar(QChar c)
{
    // '$' counts as part of a word, so a name such as a$b is read as one token.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The end of a dollar-quote tag starting at i ("$tag$" or "$$"), or -1.
qsizetype dollarTagEnd(const QString& sql, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
        ++j;
    // A tag starting with a digit is refused, so a parameter such as "$1$" is not taken as a
    // dollar quote.
    if (j < sql.size() && sql[j] == QLatin1Char('$') && !(j > i + 1 && sql[i + 1].isDigit()))
        return j + 1;
    return -1;
}

} // namespace

void registerSqlFunctions(QSqlDatabase& db, TDbKind kind)
{
    if (kind != TDbKind::SQLite || !db.driver())
        return;
    const QVariant handle = db.driver()->handle();
    // Only a handle that the Qt driver labels "sqlite3*" is cast; any other driver leaves the
    // function unregistered.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    auto* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        return;
    sqlite3_create_function_v2(sqlite, "LONGRUPPER", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               &longrupper, nullptr, nullptr, nullptr);
}

QString adaptSqlForServer(TDbKind kind, const QString& sql)
{
    if (kind != TDbKind::PostgreSQL)
        return sql;
    return rewriteLongrupper(sql);
}

QString rewriteLongrupper(const QString& sql)
{
    // The quick search returns the statement unchanged when the name cannot occur at all.
    static const QString kName = QStringLiteral("LONGRUPPER");
    if (!sql.contains(kName, Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        qsizetype end = i + 1;
        // Each branch finds where a token ends; quoted text, comments and dollar bodies are copied
        // whole, and an unterminated one runs to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or name; a doubled mark stays inside.
            while (end < n) {
                if (sql[end] == c) {
                    if (end + 1 < n && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (end < n && sql[end] != QLatin1Char('\n'))
                ++end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            end = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('$') && (i == 0 || !isWordChar(sql[i - 1]))
                   && dollarTagEnd(sql, i) > 0) {
            const qsizetype tagEnd = dollarTagEnd(sql, i);
            const QString tag = sql.mid(i, tagEnd - i);
            const qsizetype close = sql.indexOf(tag, tagEnd);
            end = close < 0 ? n : close + tag.size();
        } else if (isWordChar(c)) {
            while (end < n && isWordChar(sql[end]))
                ++end;
            const QStringView word = QStringView(sql).mid(i, end - i);
            // Only a bare call is replaced: "SELECT LONGRUPPER (name)" becomes "SELECT UPPER
            // (name)". A qualified name like s.LONGRUPPER, or the word without a following
            // parenthesis, is copied as written.
            if (word.compare(kName, Qt::CaseInsensitive) == 0
                && (i == 0 || sql[i - 1] != QLatin1Char('.'))) {
                qsizetype next = end;
                while (next < n && sql[next].isSpace())
                    ++next;
                if (next < n && sql[next] == QLatin1Char('(')) {
                    out += QLatin1String("UPPER");
                    i = end;
                    continue;
                }
            }
        }
        out += QStringView(sql).mid(i, end - i);
        i = end;
    }
    return out;
}
