/*
 * Runs a SQL text as a read-only data set with named parameters. setSql parses the text once into
 * a form with "?" marks plus the ordered list of names, and rebuilds m_params so that values of
 * names that remain are kept. boundValues turns those parameters into one value per mark, in mark
 * order. execute feeds the base class's runSelect for doOpen, doInitFieldDefs and doRefresh, while
 * execSql runs statements without rows on its own query. m_pendingResult lets doOpen read the
 * result doInitFieldDefs already produced, and setSql clears it.
 */
#include "platform/db/sql_query.h"
#include "platform/core/statement_limit.h"
#include "platform/db/pg_result.h"
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_functions.h"
#include <QSqlError>

namespace {
// Rows read at open and at refresh before the cursor lands; later rows come through doFetchMore.
constexpr int kFirstPage = 256;
}

TSqlQuery::TSqlQuery(QObject* owner) : TSqlDataSet(owner)
{
}

TSqlQuery::~TSqlQuery() = default;

void TSqlQuery::setSql(const QString& text)
{
    // An unchanged text keeps the open result and the parameter values.
    if (text == m_sql)
        return;
    close();
    m_sql = text;
    m_parsed = parseParams(text);
    // Keep the values of parameters that are still there.
    std::vector<Param> params;
    for (const QString& name : m_parsed.names) {
        bool seen = false;
        for (const Param& p : params)
            seen = seen || p.name.compare(name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        Param p{name, QVariant(), TFieldType::ftUnknown};
        if (const int old = indexOfParam(name); old >= 0)
            p = m_params[size_t(old)];
        params.push_back(p);
    }
    m_params = std::move(params);
    m_pendingResult = false;
    // Definitions are cleared only when defaultFields() holds or there are no fields, so
    // definitions that declared fields rely on stay.
    if (defaultFields() || fields().empty())
        fieldDefs().clear();
}

TSqlQuery::ParsedSql TSqlQuery::parseParams(const QString& sql)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Copied as is up to and including the closing quote; an unclosed quote runs to the end,
        // and qMin keeps the copy inside the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quoted text or name, with doubled quotes inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.text += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The comment is copied up to but not including the newline, which the last branch
            // then copies.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':')) {
            // Taken as a pair so the second colon cannot start a parameter: "a::int" stays as
            // written.
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out.text += QStringLiteral("::");   // a cast, not a parameter
                i += 2;
            } else if (i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                       && (i == 0 || !isNameChar(sql[i - 1]))) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(sql[j]))
                    ++j;
                out.names << sql.mid(i + 1, j - i - 1);
                out.text += QLatin1Char('?');
                i = j;
            } else {
                out.text += c;
                ++i;
            }
        } else {
            out.text += c;
            ++i;
        }
    }
    // Without parameters the original text is returned untouched.
    if (out.names.isEmpty())
        out.text = sql;
    return out;
}

int TSqlQuery::indexOfParam(const QString& name) const
{
    for (size_t i = 0; i < m_params.size(); ++i)
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TSqlQuery::paramNames() const
{
    QStringList names;
    for (const Param& p : m_params)
        names << p.name;
    return names;
}

bool TSqlQuery::hasParam(const QString& name) const
{
    return indexOfParam(name) >= 0;
}

QVariant TSqlQuery::paramValue(const QString& name) const
{
    const int i = indexOfParam(name);
    return i < 0 ? QVariant() : m_params[size_t(i)].value;
}

void TSqlQuery::setParamValue(const QString& name, const QVariant& value, TFieldType type)
{
    // Names match ignoring case; a name the text does not use raises.
    const int i = indexOfParam(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Параметр '%1' не найден").arg(name));
    m_params[size_t(i)].value = value;
    m_params[size_t(i)].type = type;
}

void TSqlQuery::clearParams()
{
    for (Param& p : m_params) {
        p.value = QVariant();
        p.type = TFieldType::ftUnknown;
    }
}

// One value per mark, in mark order. Every name here has an entry, since setSql built m_params
// from the same parse.
QVariantList TSqlQuery::boundValues(const ParsedSql& parsed)
{
    QVariantList values;
    const TDbKind kind = openedDatabase().kind();
    for (const QString& name : parsed.names) {
        const Param& p = m_params[size_t(indexOfParam(name))];
        TFieldType type = p.type;
        // Without a given type, a date, time, date-time or bool value picks its type; any other
        // value is sent as it stands.
        if (type == TFieldType::ftUnknown) {
            switch (p.value.typeId()) {
            case QMetaType::QDate: type = TFieldType::ftDate; break;
            case QMetaType::QTime: type = TFieldType::ftTime; break;
            case QMetaType::QDateTime: type = TFieldType::ftDateTime; break;
            case QMetaType::Bool: type = TFieldType::ftBoolean; break;
            default: break;
            }
        }
        // A missing or null value goes as a QString-typed null.
        if (!p.value.isValid() || p.value.isNull())
            values << QVariant(QMetaType::fromType<QString>());   // typed null
        else
            values << (type == TFieldType::ftUnknown ? p.value : toSqlValue(kind, type, p.value));
    }
    return values;
}

void TSqlQuery::execute()
{
    // A text of only spaces raises before any database work.
    if (m_sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Не задан текст запроса"));
    openedDatabase();
    runSelect(m_parsed.names.isEmpty() ? m_sql : m_parsed.text, boundValues(m_parsed));
}

void TSqlQuery::doInitFieldDefs()
{
    execute();
    fieldDefs() = fieldDefsOfResult();
    // Opening right after reads this result instead of running the text again;
    // asked for definitions alone, the statement is let go at once.
    m_pendingResult = state() == TDataSetState::dsOpening;
    if (!m_pendingResult)
        finishQuery();
}

void TSqlQuery::doOpen()
{
    // Reuses the pending result when the query is still active; otherwise runs the text again.
    if (!m_pendingResult || !hasActiveQuery())
        execute();
    m_pendingResult = false;
    // A text that returns no rows, such as an UPDATE, is finished and raises.
    if (!resultHasRows()) {
        finishQuery();
        throw EDatabaseError(QStringLiteral("Запрос не возвращает записей"));
    }
    const TFieldDefs defs = fieldDefsOfResult();
    // Definitions from the result apply only when none exist yet.
    if (fieldDefs().isEmpty())
        fieldDefs() = defs;
    newStore();
    bindResultToStore();
    // The first page comes at once, so the first record is there when the cursor lands.
    setMoreRowsPending(fetchRows(kFirstPage));
}

bool TSqlQuery::doFetchMore(int maxRows)
{
    return fetchRows(maxRows);
}

void TSqlQuery::doRefresh()
{
    // Runs the text again with the current parameter values and fills a cleared store.
    finishQuery();
    execute();
    store()->clear();
    fieldDefsOfResult();
    bindResultToStore();
    setMoreRowsPending(fetchRows(kFirstPage));
}

int TSqlQuery::execSql()
{
    // Held for the whole call; any open result is closed first.
    const TStatementLimit bound(TStatementLimit::saWrite, statementSubject());
    close();
    if (m_sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Не задан текст запроса"));
    TSqlDatabase& db = openedDatabase();
    // The parsed form is used only when there are parameters; the text is then adapted to the
    // server.
    const QString text = adaptSqlForServer(db.kind(), m_parsed.names.isEmpty() ? m_sql : m_parsed.text);
    const QVariantList values = boundValues(m_parsed);
    // The list is empty exactly when the text has no parameters. Then runStoppable is tried first;
    // when it returns no result, the statement runs through QSqlQuery below.
    if (values.isEmpty()) {
        if (const std::unique_ptr<TPgResult> result = db.runStoppable(text, text)) {
            m_rowsAffected = result->rowsAffected();
            return m_rowsAffected;
        }
    }
    QSqlQuery q(db.qtDatabase());
    q.setForwardOnly(true);
    bool ok;
    // A text without values runs directly; otherwise it is prepared and each value is bound in
    // mark order.
    if (values.isEmpty()) {
        ok = q.exec(text);
    } else {
        ok = q.prepare(text);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        db.fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), text);
    // m_rowsAffected starts at -1 and keeps the last count.
    m_rowsAffected = q.numRowsAffected();
    return m_rowsAffected;
}
