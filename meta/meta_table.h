#pragma once
#include <QPointer>
#include <QString>
#include "meta/meta_list.h"
#include "platform/dataset/dataset.h"

// One table of a meta source.
class TQnMetaTable
{
public:
    QString DatabaseName;   // database of this table; blank: the source's
    QString TableName;
    QString AliasName;      // the alias in field names and SQL
    QString IndexName;      // ";"-separated index fields; the key relations point at
    QString Relation;       // "FIELD-ALIAS;FIELD2-ALIAS2": this table's field refers to that table
    // The table data set made by Prepare (not owned; cleared when it dies).
    QPointer<TDataSet> DataSet;

    // AliasName, or TableName when AliasName is empty.
    QString GetAlias() const { return AliasName.isEmpty() ? TableName : AliasName; }
};

// The tables in order; the LAST one is the main table of the source.
class TQnMetaTables : public TQnMetaList<TQnMetaTable>
{
public:
    TQnMetaTable* AddTable(const QString& databaseName, const QString& tableName,
                           const QString& aliasName, const QString& indexName,
                           const QString& relation);
    // GetAlias and alias compared trimmed and upper-cased; raises
    // "Не найдена таблица: %s" with the alias when none matches.
    TQnMetaTable* FindByAlias(const QString& alias) const;
    TQnMetaTable* FindAlias(const QString& alias) const;   // nullptr when absent
};

// A relation between two tables: FromAlias.FromField refers to ToAlias.ToField.
class TQnMetaTableRelation
{
public:
    enum : quint8 { kFilter = 1, kLookup = 2 };
    QString FromAlias;
    QString FromField;
    QString ToAlias;
    QString ToField;
    quint8 Kind = kFilter;
};

// Relations are never stored: Prepare builds them from the tables' texts.
class TQnMetaTableRelations : public TQnMetaList<TQnMetaTableRelation>
{
public:
    TQnMetaTableRelation* AddRelation(const QString& fromAlias, const QString& fromField,
                                      const QString& toAlias, const QString& toField);
    // The first relation whose ToAlias equals alias (trimmed, upper-cased);
    // raises "Не найдена связь для таблицы: " and the alias when none does.
    TQnMetaTableRelation* FindByAlias(const QString& alias) const;
};
