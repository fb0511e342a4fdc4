#pragma once
#include <QSet>
#include <QString>

// The tables a statement's text names, read conservatively: names are upper
// case, without schema, quotes or brackets; when the text cannot be read
// with certainty, any table may be concerned.
struct TStatementTables
{
    bool any = false;
    QSet<QString> names;

    bool isEmpty() const { return !any && names.isEmpty(); }
    // Whether the two can concern one table.
    bool meets(const TStatementTables& other) const;
    void add(const TStatementTables& other);
};

// The tables a statement can write: INSERT / REPLACE INTO, UPDATE, DELETE
// FROM, MERGE INTO and TRUNCATE name theirs; transaction control, SET and
// SHOW write none; anything else (a procedure, a SELECT that may call one,
// WITH, DDL) may write any table.
TStatementTables TablesWrittenBy(const QString& sql);

// The tables a query reads: the names after FROM and JOIN (and the commas of
// a FROM list) of every SELECT in it, common table expressions left out.
// Any table when a name is read as a function, when a FROM names nothing the
// reading knows, or when no table is named at all.
TStatementTables TablesReadBy(const QString& sql);

// A table name as the lists compare it: upper case, the last part of a
// qualified name, without quotes or brackets.
QString PlainTableName(const QString& name);
