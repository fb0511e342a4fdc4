/*
 * Builds and searches the table and relation lists of a meta source. AddTable and AddRelation fill
 * a fresh entry, hand its ownership to the list through Append and return the stored pointer.
 * Lookups compare aliases trimmed and upper-cased with ansiUpperCase, so " orders" finds "ORDERS".
 * FindAlias returns nullptr on a miss, while both FindByAlias methods throw EQnError.
 */
#include "meta/meta_table.h"
#include "platform/text/cp1251.h"

TQnMetaTable* TQnMetaTables::AddTable(const QString& databaseName, const QString& tableName,
                                      const QString& aliasName, const QString& indexName,
                                      const QString& relation)
{
    auto t = std::make_unique<TQnMetaTable>();
    t->DatabaseName = databaseName;
    t->TableName = tableName;
    t->AliasName = aliasName;
    t->IndexName = indexName;
    t->Relation = relation;
    return Append(std::move(t));
}

TQnMetaTable* TQnMetaTables::FindAlias(const QString& alias) const
{
    // The first match wins, so when two tables share an alias the earlier one is returned.
    const QString wanted = ansiUpperCase(alias.trimmed());
    for (const auto& t : *this)
        if (ansiUpperCase(t->GetAlias().trimmed()) == wanted)
            return t.get();
    return nullptr;
}

TQnMetaTable* TQnMetaTables::FindByAlias(const QString& alias) const
{
    if (TQnMetaTable* t = FindAlias(alias))
        return t;
    throw EQnError(QStringLiteral("Не найдена таблица: %1").arg(alias));
}

TQnMetaTableRelation* TQnMetaTableRelations::AddRelation(const QString& fromAlias,
                                                         const QString& fromField,
                                                         const QString& toAlias,
                                                         const QString& toField)
{
    auto r = std::make_unique<TQnMetaTableRelation>();
    r->FromAlias = fromAlias;
    r->FromField = fromField;
    r->ToAlias = toAlias;
    r->ToField = toField;
    // Every relation made here starts as kFilter; AddRelation never sets kLookup.
    r->Kind = TQnMetaTableRelation::kFilter;
    return Append(std::move(r));
}

TQnMetaTableRelation* TQnMetaTableRelations::FindByAlias(const QString& alias) const
{
    const QString wanted = ansiUpperCase(alias.trimmed());
    // Only ToAlias, the table referred to, is compared, and the first such relation is returned.
    for (const auto& r : *this)
        if (ansiUpperCase(r->ToAlias.trimmed()) == wanted)
            return r.get();
    throw EQnError(QStringLiteral("Не найдена связь для таблицы: ") + alias);
}
