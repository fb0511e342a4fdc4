/*
 * Works out which tables a SQL text writes or reads without parsing it fully. tokenize turns the
 * text into words and quoted names in upper case, string literals and numbers as bare kinds, and
 * punctuation, dropping comments; Reader walks those tokens. TablesWrittenBy looks at the leading
 * verb and the name after it. TablesReadBy follows parentheses level by level, collects names
 * after FROM, JOIN and FROM-list commas, then removes WITH names. Whenever a name cannot be read,
 * the result sets any rather than guess.
 */
#include "platform/db/sql_statement_tables.h"

#include <QList>
#include <initializer_list>

namespace {

// Text and Number tokens keep no text, since they never name a table.
enum class Kind { Word, Quoted, Text, Number, Punct };

struct Token
{
    Kind kind;
    QString text;   // words and quoted names upper case; a punctuation character as it is
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    // A dollar sign can continue a word but not begin one.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The end (exclusive) of a text enclosed by open at i and close; a doubled
// close stays inside. An unclosed text runs to the end.
qsizetype enclosedEnd(const QString& s, qsizetype i, QChar close)
{
    // Example: 'it''s' at i ends just past the last quote; the doubled quote stays inside.
    qsizetype j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            if (j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// PostgreSQL's dollar quote ("$$", "$tag$") at i: its length, 0 when none.
qsizetype dollarTag(const QString& s, qsizetype i)
{
    // The length counts both dollar signs: "$$" gives 2 and "$body$" gives 6; a tag starting with
    // a digit, as in "$1$", is no quote.
    qsizetype j = i + 1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
        ++j;
    if (j >= s.size() || s[j] != QLatin1Char('$') || (j > i + 1 && s[i + 1].isDigit()))
        return 0;
    return j - i + 1;
}

QList<Token> tokenize(const QString& s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            // The newline is skipped along with the comment.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            i = enclosedEnd(s, i, c);
            // A string literal leaves only its kind, so words inside it are never read as names.
            out.append({Kind::Text, QString()});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = enclosedEnd(s, i, close);
            // Drops both delimiters and folds doubled closers: "a""b" becomes A"B and [Order
            // Lines] becomes ORDER LINES, comparable with unquoted words.
            QString name = s.mid(i + 1, end - i - 2);
            name.replace(QString(2, close), QString(close));
            out.append({Kind::Quoted, name.toUpper()});
            i = end;
        } else if (c == QLatin1Char('$') && dollarTag(s, i) > 0) {
            const qsizetype length = dollarTag(s, i);
            // The body ends at the next copy of the same tag; an unclosed body runs to the end.
            const qsizetype end = s.indexOf(s.mid(i, length), i + length);
            i = end < 0 ? n : end + length;
            out.append({Kind::Text, QString()});
        } else if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.append({Kind::Word, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i + 1;
            // Letters and dots stay in the number, so 1.5, 1e5 and 0x1F are single tokens.
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('.')))
                ++j;
            out.append({Kind::Number, QString()});
            i = j;
        } else {
            // Any other character, such as a parenthesis, comma, dot or semicolon, is a token of
            // its own.
            out.append({Kind::Punct, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isAnyOf(const QString& word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == QLatin1String(w))
            return true;
    return false;
}

// Words that never name a table where a name is expected.
bool isClauseWord(const QString& word)
{
    return isAnyOf(word, {"SELECT", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT",
                          "WINDOW", "OFFSET", "FETCH", "RETURNING", "ON", "USING", "JOIN", "INNER", "LEFT",
                          "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER", "SET", "VALUES", "AS", "FROM", "INTO",
                          "DEFAULT"});
}

// Ends a FROM list of the same level.
bool endsFromList(const QString& word)
{
    return isAnyOf(word, {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW",
                          "OFFSET", "FETCH", "RETURNING", "SELECT", "SET", "VALUES", "FOR"});
}

class Reader
{
public:
    explicit Reader(const QString& sql) : m_tokens(tokenize(sql)) {}

    bool atEnd() const { return m_at >= m_tokens.size(); }
    const Token* peek(qsizetype ahead = 0) const
    {
        return m_at + ahead < m_tokens.size() ? &m_tokens[m_at + ahead] : nullptr;
    }
    bool isWord(const char* word, qsizetype ahead = 0) const
    {
        const Token* t = peek(ahead);
        return t && t->kind == Kind::Word && t->text == QLatin1String(word);
    }
    bool isPunct(char p, qsizetype ahead = 0) const
    {
        const Token* t = peek(ahead);
        return t && t->kind == Kind::Punct && t->text == QLatin1Char(p);
    }
    bool skipWord(const char* word)
    {
        if (!isWord(word))
            return false;
        ++m_at;
        return true;
    }
    void skip(qsizetype count = 1) { m_at += count; }

    // A possibly qualified name: its last part; empty (nothing read) when
    // the next token names nothing.
    QString name()
    {
        // Example: main."Orders" reads MAIN, the dot and ORDERS and returns ORDERS; a clause word
        // is left unread.
        QString last;
        for (;;) {
            const Token* t = peek();
            if (!t || (t->kind == Kind::Word && isClauseWord(t->text))
                || (t->kind != Kind::Word && t->kind != Kind::Quoted))
                return last;
            last = t->text;
            ++m_at;
            if (!isPunct('.'))
                return last;
            ++m_at;
        }
    }

    // Past a parenthesised group opening at the current token.
    void skipGroup()
    {
        // Depth counts the opening parenthesis itself, so the loop stops just past its matching
        // close; an unbalanced group runs to the end.
        int depth = 0;
        while (const Token* t = peek()) {
            ++m_at;
            if (t->kind != Kind::Punct)
                continue;
            if (t->text == QLatin1String("("))
                ++depth;
            else if (t->text == QLatin1String(")") && --depth <= 0)
                return;
        }
    }

private:
    QList<Token> m_tokens;
    qsizetype m_at = 0;
};

// The names of the common table expressions a WITH at the start defines.
QSet<QString> commonTableNames(const QString& sql)
{
    // Reads WITH [RECURSIVE] name [(columns)] AS [NOT] [MATERIALIZED] (query), repeated after
    // commas, and stops at the first token that breaks the pattern, keeping the names read so far.
    // Example: WITH a AS (...), b(x) AS (...) SELECT ... gives A and B.
    QSet<QString> names;
    Reader r(sql);
    if (!r.skipWord("WITH"))
        return names;
    r.skipWord("RECURSIVE");
    for (;;) {
        const QString name = r.name();
        if (name.isEmpty())
            return names;
        names.insert(name);
        if (r.isPunct('('))
            r.skipGroup();
        if (!r.skipWord("AS"))
            return names;
        r.skipWord("NOT");
        r.skipWord("MATERIALIZED");
        if (!r.isPunct('('))
            return names;
        r.skipGroup();
        if (!r.isPunct(','))
            return names;
        r.skip();
    }
}

} // namespace

bool TStatementTables::meets(const TStatementTables& other) const
{
    // An empty side meets nothing; otherwise any on either side meets every table.
    if (isEmpty() || other.isEmpty())
        return false;
    return any || other.any || names.intersects(other.names);
}

void TStatementTables::add(const TStatementTables& other)
{
    any = any || other.any;
    names.unite(other.names);
}

QString PlainTableName(const QString& name)
{
    Reader r(name);
    const QString plain = r.name();
    // Falls back to the trimmed, upper-cased text when the reader finds no name, as for a clause
    // word such as ORDER.
    return plain.isEmpty() ? name.trimmed().toUpper() : plain;
}

TStatementTables TablesWrittenBy(const QString& sql)
{
    TStatementTables out;
    Reader r(sql);
    const Token* first = r.peek();
    // An empty text writes nothing; a first token that is no word, such as "(", leaves the verb
    // empty and ends as any.
    if (!first)
        return out;
    const QString verb = first->kind == Kind::Word ? first->text : QString();
    r.skip();
    if (isAnyOf(verb, {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "START", "SET", "SHOW"}))
        return out;
    bool named = false;
    if (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE")) {
        // SQLite's INSERT OR REPLACE, UPDATE OR IGNORE.
        if (r.skipWord("OR"))
            r.skip();
        // UPDATE names its table at once; INSERT only after INTO.
        named = verb == QLatin1String("UPDATE") || r.skipWord("INTO");
        r.skipWord("ONLY");
    } else if (verb == QLatin1String("REPLACE") || verb == QLatin1String("MERGE")) {
        named = r.skipWord("INTO");
    } else if (verb == QLatin1String("DELETE")) {
        named = r.skipWord("FROM");
        r.skipWord("ONLY");
    } else if (verb == QLatin1String("TRUNCATE")) {
        r.skipWord("TABLE");
        r.skipWord("ONLY");
        named = true;
    }
    // A verb not handled above, or a missing name, means any table may be written.
    const QString table = named ? r.name() : QString();
    if (table.isEmpty()) {
        out.any = true;
        return out;
    }
    out.names.insert(table);
    // TRUNCATE a, b names each table; one that cannot be read turns the result into any.
    while (verb == QLatin1String("TRUNCATE") && r.isPunct(',')) {
        r.skip();
        const QString more = r.name();
        if (more.isEmpty()) {
            out.any = true;
            return out;
        }
        out.names.insert(more);
    }
    return out;
}

TStatementTables TablesReadBy(const QString& sql)
{
    TStatementTables out;
    Reader r(sql);
    // Per level of parentheses: whether a SELECT began in it, and whether a
    // FROM list of it is being read (its commas part table names).
    struct Level
    {
        bool select = false;
        bool fromList = false;
    };
    // The first level stands for the top of the text and is never removed, even on an extra ")".
    QList<Level> levels{Level{}};
    QString previous;
    // One item of a FROM list or a JOIN: a name, or a parenthesised query
    // whose own FROM is read on the way.
    auto readItem = [&] {
        r.skipWord("LATERAL");
        r.skipWord("ONLY");
        // A subquery is left to the main loop, which opens its level at "(" and reads its FROM
        // there.
        if (r.isPunct('('))
            return;
        const QString name = r.name();
        // A name followed by "(" is a function call, whose tables are unknown.
        if (name.isEmpty() || r.isPunct('('))
            out.any = true;
        else
            out.names.insert(name);
    };
    while (const Token* t = r.peek()) {
        const Token token = *t;
        r.skip();
        if (token.kind == Kind::Punct) {
            if (token.text == QLatin1String("("))
                levels.append(Level{});
            else if (token.text == QLatin1String(")") && levels.size() > 1)
                levels.removeLast();
            else if (token.text == QLatin1String(",") && levels.last().fromList)
                readItem();
            // Cleared on punctuation, so DISTINCT counts only right before FROM.
            previous.clear();
            continue;
        }
        if (token.kind != Kind::Word) {
            previous.clear();
            continue;
        }
        Level& level = levels.last();
        if (token.text == QLatin1String("SELECT"))
            level.select = true;
        // Ending words close the FROM list of this level only; an outer list resumes when its ")"
        // pops the inner level.
        if (endsFromList(token.text))
            level.fromList = false;
        // FROM inside EXTRACT(... FROM ...), SUBSTRING or IS DISTINCT FROM
        // takes no table.
        if (token.text == QLatin1String("FROM") && level.select && previous != QLatin1String("DISTINCT")) {
            level.fromList = true;
            readItem();
        } else if (token.text == QLatin1String("JOIN") && level.select) {
            readItem();
        }
        previous = token.text;
    }
    // A real table that shares a common table expression's name is removed too.
    out.names.subtract(commonTableNames(sql));
    // A query naming no table, such as SELECT 1, ends as any.
    if (out.names.isEmpty())
        out.any = true;
    return out;
}
