#pragma once
#include "platform/export/export_format.h"

// An HTML page in UTF-8 (declared in its meta tag) with one table; every
// text is escaped.
class THtmlExport : public TStreamExportFormat
{
public:
    QString id() const override { return QStringLiteral("html"); }
    QString caption() const override { return QStringLiteral("Страница HTML (*.html)"); }
    QString extension() const override { return QStringLiteral("html"); }

protected:
    void begin(Context& ctx) const override;
    void row(Context& ctx, int row) const override;
    void end(Context& ctx) const override;
    QByteArray encode(const QString& text, const TExportOptions&) const override { return text.toUtf8(); }
};

// & < > " escaped for HTML text and attribute values.
QString htmlEscaped(const QString& text);
