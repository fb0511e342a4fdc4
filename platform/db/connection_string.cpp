/*
 * Parses and rebuilds connection strings made of "key=value;" items and maps them onto
 * TConnectionParams. parse and splitConnectionItems walk the text the same way, and readValue
 * reads each value so that quotes and braces can hold ';'. parse keeps ordered key/value pairs,
 * while split keeps each item's raw text. Keys are compared after collapsing spaces and lowering
 * case. kind() picks the database from Provider, Driver or DSN, and params() reads the per-kind
 * key synonyms. toString writes the items back, quoting each value that would not read back the
 * same.
 */
#include "platform/db/connection_string.h"
#include <QRegularExpression>

QString dbKindName(TDbKind kind)
{
    // Unknown gives a null QString. The three names are the ones dbKindFromName accepts, so a
    // known kind round-trips.
    switch (kind) {
    case TDbKind::SQLite: return QStringLiteral("SQLITE");
    case TDbKind::PostgreSQL: return QStringLiteral("POSTGRESQL");
    case TDbKind::ODBC: return QStringLiteral("ODBC");
    case TDbKind::Unknown: break;
    }
    return QString();
}

TDbKind dbKindFromName(const QString& name)
{
    // Trimmed and upper-cased, so " sqlite" matches; any other text is Unknown.
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("SQLITE"))
        return TDbKind::SQLite;
    if (n == QLatin1String("POSTGRESQL"))
        return TDbKind::PostgreSQL;
    if (n == QLatin1String("ODBC"))
        return TDbKind::ODBC;
    return TDbKind::Unknown;
}

namespace {

QString normKey(const QString& key)
{
    // simplified() trims and collapses inner whitespace, so "User  ID" and "user id" name the same
    // key.
    return key.simplified().toLower();
}

// Reads one value from position i (after "="), honouring quotes and braces.
QString readValue(const QString& s, qsizetype& i)
{
    // Leaves i at the ';' that ends the value, or at the end of the text. Leading blanks are
    // skipped first.
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    // Inside quotes a doubled quote stands for one: 'it''s' reads as it's. Any text between the
    // closing quote and the next ';' is discarded. An unclosed quote takes the rest of the string.
    if (i < s.size() && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
        const QChar q = s[i++];
        QString out;
        while (i < s.size()) {
            if (s[i] == q) {
                if (i + 1 < s.size() && s[i + 1] == q) {
                    out += q;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            out += s[i++];
        }
        while (i < s.size() && s[i] != QLatin1Char(';'))
            ++i;
        return out;
    }
    if (i < s.size() && s[i] == QLatin1Char('{')) {
        const qsizetype close = s.indexOf(QLatin1Char('}'), i);
        // Without a closing brace the value falls through to the plain read below, keeping its
        // "{".
        if (close >= 0) {
            // ODBC keeps the braces as part of the value (Driver={SQLite3 ODBC Driver}).
            QString out = s.mid(i, close - i + 1);
            i = close + 1;
            while (i < s.size() && s[i] != QLatin1Char(';'))
                ++i;
            return out;
        }
    }
    const qsizetype start = i;
    while (i < s.size() && s[i] != QLatin1Char(';'))
        ++i;
    return s.mid(start, i - start).trimmed();
}

bool isOneOf(const QString& provider, std::initializer_list<const char*> names)
{
    // An exact match after trimming and lowering case; no prefix matching.
    const QString p = provider.trimmed().toLower();
    for (const char* n : names)
        if (p == QLatin1String(n))
            return true;
    return false;
}

TDbKind kindOfProvider(const QString& provider)
{
    // "{PostgreSQL OLE DB Provider.2}" loses its braces, then ".2", and matches PostgreSQL.
    // Because digits starts false when the dot is the last character, "SQLite." keeps its dot and
    // matches nothing.
    QString p = provider.trimmed();
    if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}')))
        p = p.mid(1, p.size() - 2);
    // A version suffix (SQLite.1, PostgreSQL OLE DB Provider.2) does not matter.
    if (const qsizetype dot = p.lastIndexOf(QLatin1Char('.')); dot > 0) {
        bool digits = dot + 1 < p.size();
        for (qsizetype k = dot + 1; k < p.size(); ++k)
            digits = digits && p[k].isDigit();
        if (digits)
            p = p.left(dot);
    }
    if (isOneOf(p, {"sqlite", "sqlite3", "qsqlite"}))
        return TDbKind::SQLite;
    if (isOneOf(p, {"postgresql", "postgres", "qpsql", "pgnp", "postgresql ole db provider", "pgsql"}))
        return TDbKind::PostgreSQL;
    if (isOneOf(p, {"msdasql", "odbc", "qodbc"}))
        return TDbKind::ODBC;
    return TDbKind::Unknown;
}

bool needsQuotes(const QString& v)
{
    // Flags values that readValue would otherwise split at ';', unquote or trim. An '=' inside a
    // value reads back unchanged, since only the first '=' separates the key.
    return v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\''))
        || v != v.trimmed();
}

} // namespace

QString quotedConnectionValue(const QString& value)
{
    // Wider than needsQuotes: '=' and a leading '{' also force quotes, so a braced value comes
    // back whole. Only double quotes are doubled: a;b becomes "a;b".
    const bool quote = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('='))
                    || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\''))
                    || value.startsWith(QLatin1Char('{')) || value != value.trimmed();
    if (!quote)
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QStringList splitConnectionItems(const QString& text)
{
    // The same walk as parse(), keeping each item's text as written.
    QStringList items;
    const QString& s = text;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype start = i;
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        // An item whose ';' comes before any '=' is kept as plain text, unlike parse, which drops
        // it. For example, "foo;a=b" gives "foo" and "a=b". The separating ';' belongs to neither
        // item.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const qsizetype end = semi < 0 ? s.size() : semi;
            items << s.mid(start, end - start);
            i = end + 1;
            continue;
        }
        i = eq + 1;
        // Only the advance of i is used: the item's raw text, including quotes, runs up to where
        // the value ended.
        readValue(s, i);
        items << s.mid(start, i - start);
        if (i < s.size() && s[i] == QLatin1Char(';'))
            ++i;
    }
    return items;
}

TConnectionString TConnectionString::parse(const QString& text)
{
    TConnectionString cs;
    qsizetype i = 0;
    const QString& s = text;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // An item without "=" carries nothing; skip it.
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        const QString value = readValue(s, i);
        // An empty key is dropped. Duplicate keys are all kept, and value() returns the first.
        if (!key.isEmpty())
            cs.m_items.append({key, value});
        if (i < s.size() && s[i] == QLatin1Char(';'))
            ++i;
    }
    return cs;
}

bool TConnectionString::contains(const QString& key) const
{
    const QString k = normKey(key);
    for (const auto& item : m_items)
        if (normKey(item.first) == k)
            return true;
    return false;
}

QString TConnectionString::value(const QString& key) const
{
    const QString k = normKey(key);
    for (const auto& item : m_items)
        if (normKey(item.first) == k)
            return item.second;
    return QString();
}

QString TConnectionString::value(std::initializer_list<const char*> keys) const
{
    // The first key present wins even when its value is empty. For example, "Database=" hides a
    // later "Initial Catalog".
    for (const char* key : keys)
        if (contains(QLatin1String(key)))
            return value(QLatin1String(key));
    return QString();
}

QString TConnectionString::toString() const
{
    QStringList parts;
    for (const auto& [key, v] : m_items) {
        QString value = v;
        // A braced value reads back whole, braces and all, only when its
        // first closing brace ends it (Driver={SQLite3 ODBC Driver} stays so
        // for the driver); any other value that starts with one is quoted.
        const bool braced = value.startsWith(QLatin1Char('{'));
        // "{a}b}" has its first '}' before the end, so it is quoted rather than written bare,
        // where it would read back as "{a}" only.
        const bool wholeBraces = braced && value.indexOf(QLatin1Char('}')) == value.size() - 1;
        if (!wholeBraces && (braced || needsQuotes(value)))
            value = QLatin1Char('"') + QString(value).replace(QLatin1String("\""), QLatin1String("\"\""))
                  + QLatin1Char('"');
        parts << key + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(';'));
}

TDbKind TConnectionString::kind() const
{
    // Provider takes precedence, and an unrecognised one gives Unknown. With neither Provider,
    // Driver nor DSN, SQLite is assumed.
    if (contains(QStringLiteral("Provider")))
        return kindOfProvider(value(QStringLiteral("Provider")));
    if (contains(QStringLiteral("Driver")) || contains(QStringLiteral("DSN")))
        return TDbKind::ODBC;
    return TDbKind::SQLite;
}

TConnectionParams TConnectionString::params() const
{
    TConnectionParams p;
    p.kind = kind();
    p.provider = value({"Provider", "Driver"});
    p.user = value({"User ID", "UID", "User", "User Name", "Username"});
    p.password = value({"Password", "PWD"});
    QString portText = value({"Port"});

    switch (p.kind) {
    case TDbKind::SQLite:
        p.database = value({"Data Source", "Database", "Initial Catalog", "DBQ"});
        break;
    case TDbKind::PostgreSQL:
    // Unknown is read with PostgreSQL's keys.
    case TDbKind::Unknown: {
        p.host = value({"Data Source", "Server", "Host", "Address", "Addr", "Network Address"});
        p.database = value({"Initial Catalog", "Database", "Location"});
        // "host:port" and "host,port" name the port inside the server.
        static const QRegularExpression hostPort(QStringLiteral("^(.+)[:,](\\d+)$"));
        const QRegularExpressionMatch m = hostPort.match(p.host);
        // An explicit Port wins over one inside the host. Text containing "::" is left whole so
        // that an IPv6 address is not cut. "db.local:5433" gives host db.local and port 5433.
        if (m.hasMatch() && portText.isEmpty() && !p.host.contains(QLatin1String("::"))) {
            portText = m.captured(2);
            p.host = m.captured(1);
        }
        QStringList opts;
        if (const QString t = value({"Connect Timeout", "Connection Timeout", "Timeout"}); !t.isEmpty())
            opts << QStringLiteral("connect_timeout=") + t;
        if (const QString ssl = value({"SSL Mode", "SSLMode"}); !ssl.isEmpty())
            opts << QStringLiteral("sslmode=") + ssl;
        if (const QString o = value({"Options"}); !o.isEmpty())
            opts << o;
        // Options are joined with ';' in a fixed order: timeout, SSL mode, then the free Options
        // text.
        p.options = opts.join(QLatin1Char(';'));
        break;
    }
    case TDbKind::ODBC: {
        // ODBC takes the string itself, without the OLE DB provider item.
        TConnectionString rest;
        // Provider and credentials are removed. If DSN is then the only item left, the database is
        // just its value: "Provider=MSDASQL;DSN=sales;UID=u" gives "sales". Otherwise the rest is
        // rebuilt with toString.
        for (const auto& item : m_items) {
            const QString k = normKey(item.first);
            if (k == QLatin1String("provider") || k == QLatin1String("password") || k == QLatin1String("pwd")
                || k == QLatin1String("user id") || k == QLatin1String("uid"))
                continue;
            rest.m_items.append(item);
        }
        const QString dsn = value({"DSN"});
        p.database = rest.m_items.size() == 1 && !dsn.isEmpty() ? dsn : rest.toString();
        break;
    }
    }
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    // Only a positive integer replaces the port, so "0" or "abc" leaves TConnectionParams' own
    // value.
    if (ok && port > 0)
        p.port = port;
    return p;
}

TConnectionParams paramsFromConnectionString(const QString& text)
{
    return TConnectionString::parse(text).params();
}
