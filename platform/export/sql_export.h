#pragma once
#include "platform/export/export_format.h"

// INSERT statements, one a row: texts quoted with apostrophes doubled,
// numbers with a decimal point, dates as ISO text, NULL for null values.
// Table and column names are quoted with double quotes when they are not
// plain identifiers.
class TSqlExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("sql"); }
    QString caption() const override { return QStringLiteral("Команды SQL (*.sql)"); }
    QString extension() const override { return QStringLiteral("sql"); }

    static QString sqlLiteral(const TExportValue& value);
    static QString sqlIdentifier(const QString& name);

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
};
