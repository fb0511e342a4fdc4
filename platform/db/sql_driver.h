#pragma once
#include "platform/db/connection_string.h"
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

// One column of a table as the server declares it.
struct TColumnInfo
{
    QString name;
    QString declaredType;   // as declared ("VARCHAR(50)", "numeric(12,2)", "timestamp without time zone")
    bool notNull = false;
    bool primaryKey = false;
    bool autoIncrement = false;
};

// What differs between the servers. TSqlDatabase calls these hooks after it
// has checked that the connection is open, and records their failures.
class TSqlDriver
{
public:
    virtual ~TSqlDriver() = default;
    virtual TDbKind kind() const = 0;
    virtual QString qtDriverName() const = 0;
    // Puts the parameters into a fresh QSqlDatabase before it opens.
    virtual void configure(QSqlDatabase& db, const TConnectionParams& params) const = 0;
    // Runs once right after a successful open.
    virtual void afterOpen(QSqlDatabase& db) const;
    virtual QStringList tableNames(QSqlDatabase& db, bool systemTables) const = 0;
    // Empty when the table does not exist.
    virtual QList<TColumnInfo> columns(QSqlDatabase& db, const QString& table) const = 0;
    virtual QString quoteIdentifier(const QString& name) const;
    // Column type for CREATE TABLE from a declared-type family word and size.
    virtual QString autoIncrementColumn() const = 0;

    static std::unique_ptr<TSqlDriver> create(TDbKind kind);
};

// Declared type of a result column of the last step of a query when the
// driver can tell it (SQLite); empty otherwise.
QString sqliteDeclaredType(const QVariant& statementHandle, int column);
// Storage class of a result column on the current row of a SQLite statement:
// 1 integer, 2 float, 3 text, 4 blob, 5 null; 0 when it cannot be told.
int sqliteValueClass(const QVariant& statementHandle, int column);

// A SELECT read straight from SQLite's statement on the connection's own
// handle: no QVariant per value, text handed over as UTF-16 views. Used by
// the data sets on SQLite; everything else reads through QSqlQuery.
class TSqliteCursor
{
public:
    ~TSqliteCursor();
    TSqliteCursor(const TSqliteCursor&) = delete;
    TSqliteCursor& operator=(const TSqliteCursor&) = delete;

    // Prepares sql on db's connection, binds values to "?" in order, and
    // steps to the first row. nullptr when db is no SQLite connection; on a
    // failure errorText/errorCode are set and nullptr comes back.
    static std::unique_ptr<TSqliteCursor> open(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                                               QString& errorText, QString& errorCode);

    int columnCount() const;
    QString columnName(int column) const;
    QString declaredType(int column) const;
    // Storage class on the current row: 1 integer, 2 float, 3 text, 4 blob, 5 null.
    int valueClass(int column) const;
    bool returnsRows() const;

    // Moves to the next row (the first call lands on the first row). False at
    // the end; a failure sets errorText.
    bool next(QString& errorText);

    qint64 intValue(int column) const;
    double floatValue(int column) const;
    // Valid until the next call on this cursor.
    QStringView textValue(int column) const;
    // The text as SQLite holds it (UTF-8), without a conversion; valid until
    // the next call on this cursor.
    QByteArrayView utf8Value(int column) const;
    QByteArray bytesValue(int column) const;

private:
    struct Impl;
    explicit TSqliteCursor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
