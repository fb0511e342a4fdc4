#pragma once
#include "platform/export/export_format.h"

// An RTF document (code page 1251 declared) with the title and one table.
class TRtfExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("rtf"); }
    QString caption() const override { return QStringLiteral("Документ RTF (*.rtf)"); }
    QString extension() const override { return QStringLiteral("rtf"); }

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
    void end(Context& ctx) const override;
    QByteArray encode(const QString& text, const TExportOptions&) const override { return text.toLatin1(); }
};

// Text for an RTF body: "\", "{" and "}" escaped, line breaks as \line,
// tabs as \tab, and every character past ASCII as \uN? (N the signed 16-bit
// code unit), so the file itself is plain ASCII.
QString rtfEscaped(const QString& text);
