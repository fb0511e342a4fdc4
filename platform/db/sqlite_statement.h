#pragma once
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>

// A statement that changes data, prepared once on a SQLite connection's own
// handle and run many times with new values: no QVariant and no name lookup
// per value. Used for bulk writes; everything else goes through QSqlQuery.
class TSqliteStatement
{
public:
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Prepares sql on db's connection. nullptr when db is no SQLite
    // connection (errorText stays empty) or when the text does not prepare
    // (errorText and errorCode say why).
    static std::unique_ptr<TSqliteStatement> prepare(QSqlDatabase& db, const QString& sql, QString& errorText,
                                                     QString& errorCode);

    int parameterCount() const;

    // Values for the "?" at position pos (0-based). Texts are copied; bytes
    // are read when execute runs, so they must stay unchanged until then.
    void bindNull(int pos);
    void bindInt(int pos, qint64 value);
    void bindDouble(int pos, double value);
    void bindText(int pos, QStringView value);
    void bindUtf8(int pos, QByteArrayView value);
    void bindBytes(int pos, QByteArrayView value);
    // Any value, stored as QSqlQuery stores it on SQLite: booleans and
    // integers as integers, dates, times and date-times as ISO text (times
    // and date-times with milliseconds), bytes as a blob, the rest as text.
    void bindValue(int pos, const QVariant& value);

    // Runs the statement with the values bound, then readies it for the
    // next values. False on a failure, with errorText and errorCode set.
    bool execute(QString& errorText, QString& errorCode);

private:
    struct Impl;
    explicit TSqliteStatement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
