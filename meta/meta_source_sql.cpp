// SQL a meta source builds from its description, its drop-down lists, field
// macros in texts, and the lists of tables and fields its editor offers.
#include "meta/meta_source.h"
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "foundation/sql_text_utils.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_table.h"

namespace {

// Line break that ends each line of the SQL that CollectSQL builds.
const QString kCrLf = QStringLiteral("\r\n");

// A connection of its own over the source's connection string, freed with it.
std::unique_ptr<TSqlDatabase> openTemporaryConnection(const QString& connectionString)
{
    auto db = std::make_unique<TSqlDatabase>();
    db->setConnectionString(connectionString);
    db->open();
    return db;
}

} // namespace

// Each template line starts with a name and a technology word, separated by '|'; for example
// "Card|ADO|..." yields "Card" when technology is "ADO" or empty. Lines for other technologies are
// skipped.
QStringList TQnMetaSource::ListTemplates(const QString& technology) const
{
    QStringList names;
    for (const QString& line : m_templates) {
        QString rest = line;
        const QString name = CutToken(rest, QLatin1Char('|'));
        const QString word = CutToken(rest, QLatin1Char('|'));
        if (technology.isEmpty() || word == technology)
            names << name;
    }
    return names;
}

// The caller must keep temporary alive while it uses the returned reference, because a newly
// opened connection is owned only by temporary.
TSqlDatabase& TQnMetaSource::DesignDatabase(std::unique_ptr<TSqlDatabase>& temporary)
{
    // A connection of the source's own may carry an older connection string.
    if (m_adoConnection && m_adoConnection != m_ownConnection) {
        if (!m_adoConnection->connected())
            m_adoConnection->open();
        return *m_adoConnection;
    }
    // Reached when there is no ADO connection, or when it is the source's own one; a fresh
    // connection is opened over the resolved connection string.
    temporary = openTemporaryConnection(ResolveConnectionString());
    return *temporary;
}

QStringList TQnMetaSource::ListTables()
{
    QStringList names;
    switch (m_technology) {
    case dtBDE:
        if (m_bdeSession)
            names = m_bdeSession->openDatabase(m_dataBaseName)->tableNames(false);
        break;
    case dtADO: {
        // Declared inside the case so that any temporary connection is closed as soon as the names
        // have been read.
        std::unique_ptr<TSqlDatabase> temporary;
        names = DesignDatabase(temporary).tableNames(false);
        break;
    }
    case dtCDE:
        if (m_cdsSession)
            if (const TQnCDSDatabase* db = m_cdsSession->FindDatabase(m_dataBaseName))
                db->GetTableNames(&names);
        break;
    default:
        break;
    }
    return names;
}

QStringList TQnMetaSource::ListTableFields(const QString& tableName)
{
    QStringList names;
    // Collects column names from BDE and ADO databases alike; CDE databases report their field
    // names through their own call.
    auto columnsOf = [&](TSqlDatabase& db) {
        for (const TColumnInfo& c : db.columns(tableName))
            names << c.name;
    };
    switch (m_technology) {
    case dtBDE:
        if (m_bdeSession)
            columnsOf(*m_bdeSession->openDatabase(m_dataBaseName));
        break;
    case dtADO: {
        std::unique_ptr<TSqlDatabase> temporary;
        columnsOf(DesignDatabase(temporary));
        break;
    }
    case dtCDE:
        if (m_cdsSession)
            if (const TQnCDSDatabase* db = m_cdsSession->FindDatabase(m_dataBaseName))
                db->GetFieldNames(tableName, &names);
        break;
    default:
        break;
    }
    return names;
}

QString TQnMetaSource::CollectSQL()
{
    // Relations are rebuilt first, because the WHERE clause and the ORDER BY lookup below read
    // m_relations and the main alias.
    BuildRelations();
    const QString& L = m_leftBracket;
    const QString& R = m_rightBracket;
    const QString main = L + GetMainAlias() + R;

    QStringList items;
    for (const auto& f : m_fields) {
        const QString name = f->FieldName.trimmed();
        QString expression;
        // A dotted name refers to a joined table and gets that field's table alias; any other name
        // is qualified with the main alias, e.g. "ID" becomes [Orders].[ID] when L and R are
        // brackets.
        if (name.contains(QLatin1Char('.')))
            expression = L + f->GetTableAlias() + R + QLatin1Char('.') + L + f->GetFieldPart().trimmed() + R;
        else
            expression = main + QLatin1Char('.') + L + name + R;
        items << QStringLiteral("  ") + expression + QStringLiteral(" AS ") + L
                     + f->GetDataFieldName().trimmed() + m_asPostfix + R;
    }
    // With no fields, the query selects every column with *.
    const QString selectList = items.isEmpty() ? QStringLiteral("*") : items.join(QLatin1Char(',') + kCrLf);

    QStringList from;
    for (const auto& t : m_tables) {
        QString item = L + t->TableName + R;
        // The alias is written only when it differs from the table name, so "Clients" with alias
        // "C" gives "[Clients] C".
        if (t->GetAlias() != t->TableName)
            item += QLatin1Char(' ') + t->GetAlias();
        from << item;
    }

    QString where;
    // Every relation becomes one equality line; each one after the first is prefixed with AND.
    for (int i = 0; i < m_relations.Count(); ++i) {
        const TQnMetaTableRelation* r = m_relations[i];
        if (i > 0)
            where += QStringLiteral("AND ");
        where += L + r->FromAlias + R + QLatin1Char('.') + L + r->FromField + R + QStringLiteral(" = ") + L
                 + r->ToAlias + R + QLatin1Char('.') + L + r->ToField + R + kCrLf;
    }

    QString text = QStringLiteral("SELECT") + kCrLf + selectList + kCrLf + QStringLiteral("FROM") + kCrLf
                   + QStringLiteral("  ") + from.join(QStringLiteral(", ")) + kCrLf;
    // The WHERE keyword is added only when there is at least one relation; the previous line
    // already ends in a line break.
    if (!m_relations.IsEmpty())
        text += QStringLiteral("WHERE ") + where;

    // The main table's IndexName is a ';'-separated column list. For example, "Date;Number" gives
    // "ORDER BY [M].[Date], [M].[Number]"; empty tokens are skipped.
    const QString index = m_tables.FindByAlias(GetMainAlias())->IndexName.trimmed();
    if (!index.isEmpty()) {
        text += QStringLiteral("ORDER BY");
        QString rest = index;
        bool first = true;
        while (!rest.isEmpty()) {
            const QString column = CutToken(rest, QLatin1Char(';'));
            if (column.isEmpty())
                continue;
            if (!first)
                text += QLatin1Char(',');
            text += QLatin1Char(' ') + main + QLatin1Char('.') + L + column + R;
            first = false;
        }
    }
    return text;
}

// When no data field matches, k, v, t and f stay empty and the text is built from empty parts.
QString TQnMetaSource::BuildLookupSQL(const QString& dataFieldName) const
{
    QString k, v, t, f;
    if (const TQnMetaField* field = m_fields.FindDataField(dataFieldName)) {
        const QString alias = field->GetTableAlias();
        t = m_tables.FindByAlias(alias)->TableName;
        const TQnMetaTableRelation* r = m_relations.FindByAlias(alias);
        k = r->FromField;
        v = r->ToField;
        f = field->GetFieldPart().trimmed();
    }
    const QString& d = dataFieldName;
    // The SQL keeps a literal [dataFieldName] inside the LIKE pattern. FillDropList later replaces
    // it with the typed text, so typing "Iv" searches for '%Iv%'.
    return QStringLiteral("SELECT ") + v + QStringLiteral(" AS ") + k + QStringLiteral(", ") + f
           + QStringLiteral(" AS ") + d + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") + f
           + QStringLiteral(" LIKE'%[") + d + QStringLiteral("]%' ORDER BY ") + f;
}

// items and keyCodes are parallel lists, so entry i of keyCodes is the key for entry i of items.
// Both are cleared first and stay empty for any technology other than BDE.
void TQnMetaSource::FillDropList(const QString& fieldName, const QString& text, QStringList& items,
                                 QStringList& keyCodes)
{
    items.clear();
    keyCodes.clear();
    // The typed text goes inside a quoted literal, so its apostrophes are doubled.
    const QString typed = DoubleQuotes(text);
    for (const auto& f : m_fields) {
        if (f->GetDataFieldName() != fieldName)
            continue;
        QString sql = f->GetSwitchValue(QStringLiteral("DROPSQL"));
        if (sql.isEmpty())
            sql = BuildLookupSQL(fieldName);
        // The key column shown in keyCodes is the FromField of the relation for this field's table
        // alias.
        const QString keyField = m_relations.FindByAlias(f->GetTableAlias())->FromField;

        sql.replace(QLatin1Char('[') + fieldName + QLatin1Char(']'), typed);
        // The optional callback sees the SQL after the typed text has been placed and before
        // record values are substituted.
        if (m_onSQLText)
            sql = m_onSQLText(this, sql);
        // Values of the current record go into the text as quoted literals'
        // contents, so their apostrophes are doubled.
        TDataSet* ds = dataSet();
        sql = SubstituteFieldValues(
            sql,
            [ds](const QString& name, QString& value) {
                const TField* field = ds ? ds->findField(name) : nullptr;
                if (!field)
                    return false;
                value = DoubleQuotes(field->asString());
                return true;
            },
            false);

        // Only BDE runs the query; for other technologies the SQL is built and then dropped.
        if (m_technology != dtBDE)
            continue;
        TSqlQuery query;
        query.setSession(m_bdeSession);
        query.setDatabaseName(m_dataBaseName);
        query.setSql(sql);
        query.open();
        const TField* shown = query.fieldByName(fieldName);
        const TField* key = query.fieldByName(keyField);
        // Each row adds one shown value and one key, so the two lists always have the same length.
        for (query.first(); !query.eof(); query.next()) {
            items << shown->asString();
            keyCodes << key->asString();
        }
    }
}

// Replaces each [DataFieldName] macro, ignoring case, with that field's value in the edit dataset.
// Fields missing from the dataset leave their macros untouched.
QString TQnMetaSource::ReplaceFieldMacros(const QString& text, bool tagQuotes) const
{
    TDataSet* ds = m_editDataSet;
    // Without an active edit dataset, the text comes back unchanged.
    if (!ds || !ds->active())
        return text;
    QString out = text;
    for (const auto& f : m_fields) {
        const QString name = f->GetDataFieldName();
        const TField* field = ds->findField(name);
        if (!field)
            continue;
        QString value = DoubleQuotes(field->asString());
        // Apostrophes are doubled first and then tagged, so O'Neil becomes
        // O<QUOTE_0027><QUOTE_0027>Neil.
        if (tagQuotes)
            value.replace(QLatin1Char('\''), QStringLiteral("<QUOTE_0027>"));
        out.replace(QLatin1Char('[') + name + QLatin1Char(']'), value, Qt::CaseInsensitive);
    }
    return out;
}

// A query gives its SQL text; a table gives a fixed label followed by its filter, but only when a
// filter is set. Anything else gives an empty string.
QString TQnMetaSource::SQLWindowText(const TDataSet* dataSet)
{
    if (const auto* query = qobject_cast<const TSqlQuery*>(dataSet))
        return query->sql();
    if (qobject_cast<const TSqlTable*>(dataSet) && !dataSet->filter().isEmpty())
        return QStringLiteral("Выставлен фильтр на источнике: ") + dataSet->filter();
    return QString();
}
