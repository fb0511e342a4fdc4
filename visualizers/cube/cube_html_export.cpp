/*
 * Turns the engine's pivot view into one HTML page. The page has a style block with three cell
 * classes (h for headers, r for totals, c for other cells), a borderless title table, then one
 * bordered table. html() copies the engine's unified cells once into a row-major Grid. It then
 * walks the grid row by row, writing a td only for the top-left cell of each merged block, with
 * COLSPAN/ROWSPAN covering the rest. Execute wraps html() in the BeforeExport/AfterExport
 * callbacks and writes the page as UTF-8; OnExportRow fires after each table row.
 */
#include "visualizers/cube/cube_html_export.h"
#include "platform/text/format.h"
#include "visualizers/cube/cube_cell_value.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "platform/core/whole_file.h"

#include <vector>

namespace {

// Every emitted line ends with CR LF, the last one included.
const QString kEol = QStringLiteral("\r\n");

QString hexColour(quint32 rgb)
{
    // Keeps the low 24 bits as six zero-padded upper-case hex digits: 0xC0C0C0 gives "C0C0C0" and
    // 0x0000FF gives "0000FF".
    return QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString tag(int indent, const QString& name, const QString& attributes = QString(), bool closing = false)
{
    // Indentation is that many spaces, and attributes, when given, follow the name after one
    // space, so tag(1, "tr") yields " <tr>".
    QString out(indent, QLatin1Char(' '));
    out += QLatin1Char('<');
    if (closing)
        out += QLatin1Char('/');
    out += name;
    if (!attributes.isEmpty())
        out += QLatin1Char(' ') + attributes;
    out += QLatin1Char('>');
    return out;
}

QString closeTag(const QString& name, int indent = 0)
{
    return tag(indent, name, QString(), true);
}

QString rule(QChar cls, quint32 background, const QString& align)
{
    // One CSS class rule per line: rule('r', 0xFFFFE1, "right") gives " .r{background-color:
    // #FFFFE1; color: #000000; text-align: right;}".
    return QStringLiteral(" .%1{background-color: #%2; color: #000000; text-align: %3;}")
        .arg(cls, hexColour(background), align);
}

// The unified cells of one table, fetched once.
struct Grid
{
    qint64 cols = 0, rows = 0;
    std::vector<TCubeCellInfo> cells;
    // Row-major: with cols 5, cell (2, 1) sits at 1 * 5 + 2 = 7.
    const TCubeCellInfo& at(qint64 c, qint64 r) const { return cells[size_t(r * cols + c)]; }
};

} // namespace

QString CubeHtmlEscape(const QString& text)
{
    // Only these four characters become entities; every other character, apostrophes included, is
    // copied unchanged.
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += ch;
        }
    }
    return out;
}

QString TCubeExport::defaultMeta()
{
    return QStringLiteral("content=\"text/html; charset=utf-8\" http-equiv=Content-Type");
}

TCubeExport::TCubeExport(QObject* owner) : QObject(owner), Meta(defaultMeta()) {}

double TCubeExport::CellValue(qint64 col, qint64 row, TCubeGridCasesShowMethod showAs)
{
    // Without an engine every data cell reads 0.
    return m_engine ? CubeCellValue(*m_engine, col, row, showAs) : 0.0;
}

QString TCubeExport::html()
{
    QString out;
    auto line = [&out](const QString& s) { out += s + kEol; };
    line(tag(0, QStringLiteral("html")));
    line(tag(0, QStringLiteral("meta"), Meta));
    // The title appears twice, escaped each time: in the head's title element and in the one-cell
    // table above the data.
    line(tag(0, QStringLiteral("title")) + CubeHtmlEscape(Title) + closeTag(QStringLiteral("title")));
    line(tag(0, QStringLiteral("style"), QStringLiteral("type=\"text/css\"")));
    line(rule(QLatin1Char('h'), ColorHeader, QStringLiteral("left")));
    line(rule(QLatin1Char('r'), ColorResult, QStringLiteral("right")));
    line(rule(QLatin1Char('c'), ColorCell, QStringLiteral("right")));
    line(closeTag(QStringLiteral("style")));
    line(tag(0, QStringLiteral("body")));
    line(tag(0, QStringLiteral("table"), QStringLiteral("border=0 CELLPADDING=2 CELLSPACING=0")));
    line(tag(0, QStringLiteral("tr")));
    line(tag(0, QStringLiteral("td"), QStringLiteral("border=0")));
    line(CubeHtmlEscape(Title));
    line(closeTag(QStringLiteral("td")));
    line(closeTag(QStringLiteral("tr")));
    line(closeTag(QStringLiteral("table")));
    line(tag(0, QStringLiteral("table"), QStringLiteral("border=1 CELLPADDING=2 CELLSPACING=0")));

    TCubeEngine& e = *m_engine;
    Grid g;
    // An inactive engine leaves the grid at 0 by 0, so the page keeps its title and an empty
    // bordered table.
    if (e.active()) {
        TCubeEngineCells& view = e.engineCells();
        g.cols = view.colCount();
        g.rows = view.rowCount();
        g.cells.resize(size_t(g.cols * g.rows));
        for (qint64 r = 0; r < g.rows; ++r)
            for (qint64 c = 0; c < g.cols; ++c)
                view.getCell(c, r, g.cells[size_t(r * g.cols + c)]);
    }
    // lr (row-header levels) and h (column-header rows) are subtracted from grid coordinates
    // before CellValue, so with two row levels and three header rows, grid cell (5, 4) asks for
    // (3, 1).
    const qint64 lr = e.active() ? e.rowHeader().levelCount() : 0;
    const qint64 h = e.active() ? e.gridHeaders().colHeaderExtent().rows : 0;
    for (qint64 r = 0; r < g.rows; ++r) {
        line(tag(1, QStringLiteral("tr")));
        for (qint64 c = 0; c < g.cols; ++c) {
            const TCubeCellInfo& cell = g.at(c, r);
            // A cell lacking its left or top edge lies inside a block already written with a span,
            // so it gets no td of its own.
            if (!(cell.edges & edLeft) || !(cell.edges & edTop))
                continue;
            const bool total = cell.kind & ckTotal;
            qint64 colSpan = 0, rowSpan = 0;
            if (total) {
                // Only the cells right after this one belong to its block.
                for (qint64 k = c + 1; k < g.cols && !(g.at(k, r).edges & edLeft); ++k)
                    ++colSpan;
                for (qint64 k = r + 1; k < g.rows && !(g.at(c, k).edges & edTop); ++k)
                    ++rowSpan;
            } else {
                // Other cells walk right until a cell with a right edge, or the last column, and
                // walk down the same way: a header whose right edge is two cells further gives k =
                // c + 2, colSpan 2, written as COLSPAN=3.
                qint64 k = c;
                while (k < g.cols - 1 && !(g.at(k, r).edges & edRight))
                    ++k;
                colSpan = k - c;
                k = r;
                while (k < g.rows - 1 && !(g.at(c, k).edges & edBottom))
                    ++k;
                rowSpan = k - r;
            }
            QString attributes;
            // Spans count the extra cells, hence the + 1; a span of 0 writes no attribute.
            if (colSpan > 0)
                attributes += QStringLiteral("COLSPAN=%1 ").arg(colSpan + 1);
            if (rowSpan > 0)
                attributes += QStringLiteral("ROWSPAN=%1 ").arg(rowSpan + 1);
            // The header class wins when a cell is flagged both header and total.
            const QChar cls = (cell.kind & ckHeader) ? QLatin1Char('h') : total ? QLatin1Char('r') : QLatin1Char('c');
            attributes += QStringLiteral("class=\"%1\"").arg(cls);
            QString text;
            if (cell.kind & ckHeader) {
                // An empty header gets &nbsp; so the td is never empty; that entity is inserted
                // unescaped.
                text = cell.text.isEmpty() ? QStringLiteral("&nbsp;") : CubeHtmlEscape(cell.text);
            } else {
                // A number reads as the cube's grid shows it: in its case's
                // display format, or as a percent.
                const double v = CellValue(c - lr, r - h, CaseShowAs);
                // Empty-flagged data cells print the computed value, 0 as a bare "0" and anything
                // else with two decimals. Other cells keep the grid's text when showing values and
                // are formatted as a percent in every other mode.
                if (cell.kind & ckEmpty)
                    text = v == 0 ? QStringLiteral("0") : FormatFloat(QStringLiteral("0.00"), v);
                else if (CaseShowAs == csmValues)
                    text = CubeHtmlEscape(cell.text);
                else
                    text = CubeHtmlEscape(FormatFloat(QStringLiteral("##0.##%"), v));
            }
            line(QStringLiteral("  <td ") + attributes + QLatin1Char('>') + text + QStringLiteral("</td>"));
        }
        line(closeTag(QStringLiteral("tr"), 1));
        // Called once per written row, after its closing tag, while the page is still being built.
        if (OnExportRow)
            OnExportRow(this);
    }
    line(closeTag(QStringLiteral("table")));
    line(closeTag(QStringLiteral("body")));
    line(closeTag(QStringLiteral("html")));
    return out;
}

bool TCubeExport::Execute()
{
    // With no engine it returns before any callback fires.
    if (!m_engine)
        return false;
    if (BeforeExport)
        BeforeExport(this);
    bool ok = false;
    {
        const QString page = html();
        ok = WriteWholeFile(FileName, page.toUtf8());
    }
    // AfterExport fires whether or not the write succeeded.
    if (AfterExport)
        AfterExport(this);
    return ok;
}

TCubeEngine* TCubeExport::cubeEngine() const
{
    return m_engine;
}

void TCubeExport::setCubeEngine(TCubeEngine* engine)
{
    m_engine = engine;
}
