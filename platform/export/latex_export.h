#pragma once
#include "platform/export/export_format.h"

// A LaTeX document (UTF-8, Cyrillic through babel) with the title and one
// longtable; the special characters of every text are escaped.
class TLatexExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("tex"); }
    QString caption() const override { return QStringLiteral("Документ LaTeX (*.tex)"); }
    QString extension() const override { return QStringLiteral("tex"); }

    static QString latexEscaped(const QString& text);

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
    void end(Context& ctx) const override;
    QByteArray encode(const QString& text, const TExportOptions&) const override { return text.toUtf8(); }
};
