/*
 * Writes a table as RTF through the stream hooks. begin writes a header with a single Arial font,
 * the optional bold title and a bold caption row. row writes one table row per data row, and end
 * closes the document. Every row repeats its own definition from rowDefinition. All text goes
 * through rtfEscaped, so the output is ASCII and encode can use Latin-1.
 */
#include "platform/export/rtf_export.h"

namespace {

// Column borders for one table row, widths from the columns' display widths.
QString rowDefinition(const TExportSource& source)
{
    QString def = QStringLiteral("\\trowd\\trgaph70");
    int right = 0;
    for (const TExportColumn& c : source.columns()) {
        // Display widths are clamped to 4..40 characters at 120 twips each, and \cellx takes
        // cumulative right edges: widths 10, 2 and 60 give cellx1200, cellx1680 and cellx6480.
        right += std::clamp(c.width, 4, 40) * 120;
        def += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(right);
    }
    return def + QStringLiteral("\r\n");
}

} // namespace

QString rtfEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            // A CR LF pair yields a single \line, while a lone CR or LF yields one each.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\\line ");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\line ");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\tab ");
        } else if (u < 0x20) {
            // Other control characters below 0x20 are dropped.
            continue;
        } else if (u < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(int(short(u)));
        }
    }
    return out;
}

void TRtfExport::begin(Context& ctx) const
{
    put(ctx, QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\r\n"
                            "\\viewkind4\\uc1\\pard\\f0\\fs20\r\n"));
    if (!ctx.options.title.isEmpty())
        put(ctx, QStringLiteral("{\\b\\fs24 %1}\\par\\par\r\n").arg(rtfEscaped(ctx.options.title)));
    if (!ctx.options.captions)
        return;
    QString line = rowDefinition(ctx.source);
    for (const TExportColumn& c : ctx.source.columns())
        line += QStringLiteral("\\pard\\intbl{\\b %1}\\cell\r\n").arg(rtfEscaped(c.caption));
    put(ctx, line + QStringLiteral("\\row\r\n"));
}

void TRtfExport::row(Context& ctx, int row) const
{
    QString line = rowDefinition(ctx.source);
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        const TExportValue v = ctx.source.value(row, c);
        const bool right = v.kind == TExportValue::Kind::Integer || v.kind == TExportValue::Kind::Float;
        // Integer and Float cells get \qr. The space after the control words separates them from
        // the cell text.
        line += QStringLiteral("\\pard\\intbl%1 %2\\cell\r\n").arg(right ? QStringLiteral("\\qr") : QString(),
                                                                     rtfEscaped(v.text));
    }
    put(ctx, line + QStringLiteral("\\row\r\n"));
}

void TRtfExport::end(Context& ctx) const
{
    // \pard leaves table mode before the final paragraph and the brace that closes the document
    // group.
    put(ctx, QStringLiteral("\\pard\\par\r\n}\r\n"));
}
