/*
 * Turns each source row into one INSERT statement. begin() builds the statement head once into
 * ctx.lead: the table name and the column list, both passed through sqlIdentifier. row() starts
 * from that head, adds each cell as an sqlLiteral and writes the line ending in CR LF, so begin()
 * has to run before any row().
 */
#include "platform/export/sql_export.h"

#include <QRegularExpression>

QString TSqlExport::sqlLiteral(const TExportValue& v)
{
    using Kind = TExportValue::Kind;
    switch (v.kind) {
    case Kind::Null: return QStringLiteral("NULL");
    // Integers, booleans and floats go in unquoted, as exportPlainText writes them; every other
    // kind, dates included, becomes a quoted string.
    case Kind::Integer: case Kind::Boolean: case Kind::Float: return exportPlainText(v);
    default: {
        QString text = exportPlainText(v);
        // SQL writes an apostrophe inside a string by doubling it, so O'Brien becomes 'O''Brien'.
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

QString TSqlExport::sqlIdentifier(const QString& name)
{
    // A name of letters, digits and underscores that does not start with a digit goes in bare;
    // "Order Date" becomes "Order Date" in double quotes, with any double quote inside doubled.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void TSqlExport::begin(Context& ctx) const
{
    // The column list is the same for every statement: built once.
    QStringList names;
    for (const TExportColumn& c : ctx.source.columns())
        names << sqlIdentifier(c.name);
    // The table is the tableName option, else the title, else EXPORT_TABLE.
    const QString table = ctx.options.tableName.isEmpty()
        ? (ctx.options.title.isEmpty() ? QStringLiteral("EXPORT_TABLE") : ctx.options.title)
        : ctx.options.tableName;
    ctx.lead = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(sqlIdentifier(table), names.join(QStringLiteral(", ")));
}

void TSqlExport::row(Context& ctx, int row) const
{
    QString values = ctx.lead;
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        if (c)
            values += QStringLiteral(", ");
        values += sqlLiteral(ctx.source.value(row, c));
    }
    put(ctx, values + QStringLiteral(");\r\n"));
}
