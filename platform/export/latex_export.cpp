/*
 * Writes a complete LaTeX document with one longtable. begin emits the preamble, an optional
 * unnumbered section and the header row. row emits one line of cells, and end closes the table and
 * the document. Texts pass through latexEscaped, and cells hold the display text, not typed
 * values.
 */
#include "platform/export/latex_export.h"

QString TLatexExport::latexEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Backslash, tilde and caret become text commands, since a backslash before them would
        // start a command or an accent; the other seven specials are made literal by a backslash
        // prefix.
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\textbackslash{}"); break;
        case '~': out += QStringLiteral("\\textasciitilde{}"); break;
        case '^': out += QStringLiteral("\\textasciicircum{}"); break;
        case '&': case '%': case '$': case '#': case '_': case '{': case '}':
            out += QLatin1Char('\\');
            out += c;
            break;
        // CR is dropped, and LF or tab become a space, so each table row stays on one source line;
        // "a\r\nb" becomes "a b".
        case '\r': break;
        case '\n': case '\t': out += QLatin1Char(' '); break;
        default: out += c;
        }
    }
    return out;
}

void TLatexExport::begin(Context& ctx) const
{
    const int n = ctx.source.columnCount();
    QString spec = QStringLiteral("|");
    for (const TExportColumn& c : ctx.source.columns())
        spec += (isNumericType(c.type) ? QStringLiteral("r|") : QStringLiteral("l|"));
    put(ctx, QStringLiteral("\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\usepackage[T2A]{fontenc}\n"
                            "\\usepackage[russian]{babel}\n\\usepackage{longtable}\n\\begin{document}\n"));
    if (!ctx.options.title.isEmpty())
        put(ctx, QStringLiteral("\\section*{%1}\n").arg(latexEscaped(ctx.options.title)));
    put(ctx, QStringLiteral("\\begin{longtable}{%1}\n\\hline\n").arg(spec));
    // \endhead makes longtable repeat the caption row at the top of every page; with no columns,
    // no header row is written.
    if (ctx.options.captions && n > 0) {
        QStringList cells;
        for (const TExportColumn& c : ctx.source.columns())
            cells << QStringLiteral("\\textbf{%1}").arg(latexEscaped(c.caption));
        put(ctx, cells.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\\n\\hline\n\\endhead\n"));
    }
}

void TLatexExport::row(Context& ctx, int row) const
{
    QStringList cells;
    for (int c = 0; c < ctx.source.columnCount(); ++c)
        cells << latexEscaped(ctx.source.value(row, c).text);
    put(ctx, cells.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\\n\\hline\n"));
}

void TLatexExport::end(Context& ctx) const
{
    put(ctx, QStringLiteral("\\end{longtable}\n\\end{document}\n"));
}
