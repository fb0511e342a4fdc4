#pragma once
#include "platform/export/export_format.h"

// A dBASE III table: the language byte says code page 1251 and every text
// is written in it; field names are cut to 10 characters and kept unique.
// Texts (up to 254 characters) and date-times are C fields, integers and
// floats N fields sized to their widest value, booleans L, dates D.
class TDbfExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("dbf"); }
    QString caption() const override { return QStringLiteral("Таблица dBASE (*.dbf)"); }
    QString extension() const override { return QStringLiteral("dbf"); }

    // The field names a table of these columns gets (cut and made unique).
    static QStringList fieldNames(const std::vector<TExportColumn>& columns);

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
    void end(Context& ctx) const override;
    QByteArray encode(const QString& text, const TExportOptions&) const override;
};
