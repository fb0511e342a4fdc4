/*
 * Writes an HTML page through the stream hooks. begin opens the document, the page title and the
 * table, with an optional caption row. row adds one tr per data row, and end closes the tags.
 * Every text goes through htmlEscaped and is encoded as UTF-8, matching the meta tag.
 */
#include "platform/export/html_export.h"

QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

void THtmlExport::begin(Context& ctx) const
{
    const QString title = htmlEscaped(ctx.options.title);
    // The page title falls back to the export's name when there is no title; the h3 heading
    // appears only for a real title.
    const QString pageTitle = title.isEmpty() ? htmlEscaped(ctx.options.name) : title;
    put(ctx, QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
                            "</head>\r\n<body>\r\n").arg(pageTitle));
    if (!title.isEmpty())
        put(ctx, QStringLiteral("<h3>%1</h3>\r\n").arg(title));
    put(ctx, QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"));
    if (!ctx.options.captions)
        return;
    QString line = QStringLiteral("<tr>");
    for (const TExportColumn& c : ctx.source.columns())
        line += QStringLiteral("<th>") + htmlEscaped(c.caption) + QStringLiteral("</th>");
    put(ctx, line + QStringLiteral("</tr>\r\n"));
}

void THtmlExport::row(Context& ctx, int row) const
{
    QString line = QStringLiteral("<tr>");
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        const TExportValue v = ctx.source.value(row, c);
        // Integer and Float cells are right-aligned; all other kinds stay left, booleans and dates
        // included.
        const bool right = v.kind == TExportValue::Kind::Integer || v.kind == TExportValue::Kind::Float;
        line += right ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
        // Null values and empty texts become &nbsp;, so every cell holds some content.
        line += v.text.isEmpty() ? QStringLiteral("&nbsp;") : htmlEscaped(v.text);
        line += QStringLiteral("</td>");
    }
    put(ctx, line + QStringLiteral("</tr>\r\n"));
}

void THtmlExport::end(Context& ctx) const
{
    put(ctx, QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
}
