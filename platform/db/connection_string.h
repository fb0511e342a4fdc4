#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The database servers we reach. Unknown stands for a provider that is none
// of ours: it is accepted when a document loads and fails when it opens.
enum class TDbKind { Unknown, SQLite, PostgreSQL, ODBC };

// "SQLITE", "POSTGRESQL", "ODBC" (the alias TYPE values); empty for Unknown.
QString dbKindName(TDbKind kind);
// The reverse, ignoring case; Unknown for anything else.
TDbKind dbKindFromName(const QString& name);

// Everything needed to open one connection, whether it came from an alias or
// from a connection string.
struct TConnectionParams
{
    TDbKind kind = TDbKind::SQLite;
    QString provider;      // the provider as written (for messages)
    QString database;      // SQLite: the file; servers: the database; ODBC: DSN or driver string
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;       // driver connect options ("key=value;key=value")
    bool createFile = false;   // SQLite: a missing file is made (a new database); else opening fails
};

// An ADO/ODBC style connection string: "Key=Value;Key2=\"a;b\"". Keys are
// compared ignoring case and blanks around them; values may be quoted with
// " or ' (doubled inside) or braced {...}.
class TConnectionString
{
public:
    TConnectionString() = default;
    static TConnectionString parse(const QString& text);

    bool contains(const QString& key) const;
    // Value of the first item of that key (any of the synonyms); empty when none.
    QString value(const QString& key) const;
    QString value(std::initializer_list<const char*> keys) const;
    const QList<QPair<QString, QString>>& items() const { return m_items; }

    // Back to text, each value quoted when it needs it.
    QString toString() const;

    // Which server the string names: Provider first, then Driver/DSN (ODBC);
    // with neither it is SQLite, the embedded default.
    TDbKind kind() const;
    // The fields of the string mapped onto connection parameters.
    TConnectionParams params() const;

private:
    QList<QPair<QString, QString>> m_items;
};

// Convenience: TConnectionString::parse(text).params().
TConnectionParams paramsFromConnectionString(const QString& text);

// The items of a connection string's text as written ("Key=Value", quotes
// kept), cut at every ";" that ends an item as parse() reads it; joined by
// ";" they give the text again (a trailing ";" aside).
QStringList splitConnectionItems(const QString& text);

// A value written so that parse() reads it back whole: in double quotes
// (inner ones doubled) when it holds ";", "=", a quote, starts with a brace
// or has blanks at either end; otherwise as it is.
QString quotedConnectionValue(const QString& value);
