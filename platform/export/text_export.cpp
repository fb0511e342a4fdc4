/*
 * Writes rows as text lines ending in CR LF, in one of two forms: tab-separated or fixed-width.
 * Both start with an optional title line and an optional caption line. singleLineText flattens
 * every text, so a value can neither break a line nor add a tab-separated column. The fixed-width
 * form reads every value once in begin() to fill ctx.widths, and row() pads each cell to those
 * widths, so begin() must come first.
 */
#include "platform/export/text_export.h"

namespace {

bool alignsRight(const TExportValue& v)
{
    // Only integers and floats are aligned right; dates, booleans and text are aligned left.
    return v.kind == TExportValue::Kind::Integer || v.kind == TExportValue::Kind::Float;
}

// The title, when there is one, is the file's first line.
QString titleLine(const QString& title)
{
    // A title made only of blanks counts as none, so no empty first line is written.
    return title.trimmed().isEmpty() ? QString() : singleLineText(title) + QStringLiteral("\r\n");
}

} // namespace

QString singleLineText(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

void TTextExport::begin(Context& ctx) const
{
    put(ctx, titleLine(ctx.options.title));
    if (!ctx.options.captions)
        return;
    QStringList line;
    for (const TExportColumn& c : ctx.source.columns())
        line << singleLineText(c.caption);
    put(ctx, line.join(QLatin1Char('\t')) + QStringLiteral("\r\n"));
}

void TTextExport::row(Context& ctx, int row) const
{
    QString line;
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        if (c)
            line += QLatin1Char('\t');
        line += singleLineText(ctx.source.value(row, c).text);
    }
    put(ctx, line + QStringLiteral("\r\n"));
}

void TFixedWidthExport::begin(Context& ctx) const
{
    // Widths need every value: one pass ahead of the writing.
    const int columns = ctx.source.columnCount();
    // Each column is at least one character wide, even when its caption and all its values are
    // empty.
    ctx.widths.assign(size_t(columns), 1);
    for (int c = 0; c < columns; ++c)
        if (ctx.options.captions)
            ctx.widths[size_t(c)] = std::max(1, int(ctx.source.columns()[size_t(c)].caption.size()));
    const int rows = ctx.source.rowCount();
    // This pass reads every cell before any line is written. Widths are measured on the raw text,
    // which gives the same lengths because singleLineText replaces characters one for one.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            ctx.widths[size_t(c)] = std::max(ctx.widths[size_t(c)], int(ctx.source.value(r, c).text.size()));
    put(ctx, titleLine(ctx.options.title));
    if (!ctx.options.captions)
        return;
    QString line;
    for (int c = 0; c < columns; ++c) {
        if (c)
            line += QLatin1Char(' ');
        line += singleLineText(ctx.source.columns()[size_t(c)].caption).leftJustified(ctx.widths[size_t(c)]);
    }
    put(ctx, line + QStringLiteral("\r\n"));
}

void TFixedWidthExport::row(Context& ctx, int row) const
{
    QString line;
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        if (c)
            line += QLatin1Char(' ');
        const TExportValue v = ctx.source.value(row, c);
        const QString text = singleLineText(v.text);
        // Padding never cuts a text, and the widths from begin() already fit every value, so
        // columns stay lined up.
        line += alignsRight(v) ? text.rightJustified(ctx.widths[size_t(c)]) : text.leftJustified(ctx.widths[size_t(c)]);
    }
    put(ctx, line + QStringLiteral("\r\n"));
}
