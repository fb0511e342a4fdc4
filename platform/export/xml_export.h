#pragma once
#include "platform/export/export_format.h"

// XML in UTF-8: the columns with their names, captions and types, then one
// element a row with one element a value; a null value is an element with
// null="1". Numbers use a decimal point, dates ISO text.
class TXmlExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("xml"); }
    QString caption() const override { return QStringLiteral("Документ XML (*.xml)"); }
    QString extension() const override { return QStringLiteral("xml"); }

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
    void end(Context& ctx) const override;
    QByteArray encode(const QString& text, const TExportOptions&) const override { return text.toUtf8(); }
};
