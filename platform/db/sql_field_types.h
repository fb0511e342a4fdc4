#pragma once
#include "platform/db/connection_string.h"
#include "platform/dataset/field_def.h"
#include <QSqlField>
#include <QVariant>

// Field type, size and precision of a column from the type the server
// declares ("VARCHAR(40)", "numeric(12,2)", "timestamp without time zone").
// An empty declared type gives ftUnknown.
TFieldDef fieldDefFromDeclaredType(const QString& name, const QString& declaredType,
                                   bool autoIncrement = false);

// The declared type a PostgreSQL result column stands for (from its type oid,
// length and precision as the driver reports them); empty when unknown.
QString postgresDeclaredType(const QSqlField& field);

// Column type for CREATE TABLE on that server; raises EDatabaseError for a
// field type no column can hold.
QString sqlColumnType(TDbKind kind, const TFieldDef& def);

// The statement that creates a table with these fields (name already quoted).
QString createTableSql(TDbKind kind, const QString& quotedTable, const TFieldDefs& defs,
                       const std::function<QString(const QString&)>& quote);

// A value of the client store (qint64, double, TDateTime as double, text,
// bytes) as the server should receive it for a column of that type.
QVariant toSqlValue(TDbKind kind, TFieldType type, const QVariant& value);
