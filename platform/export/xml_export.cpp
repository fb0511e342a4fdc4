/*
 * Writes the source as UTF-8 XML in three stages. begin() writes the declaration, opens <table>
 * with an optional title attribute and writes the <columns> list. row() writes one <row> with a
 * <value> for each column, and end() closes <table> as plain bytes. Each stage uses a fresh
 * QXmlStreamWriter, so the open <table> is kept only by the calls coming in the order begin, rows,
 * end.
 */
#include "platform/export/xml_export.h"
#include "platform/dataset/field_type.h"

#include <QXmlStreamWriter>

namespace {

// QXmlStreamWriter writing into the context's buffer, one piece at a time.
void writeXml(QByteArray& out, const std::function<void(QXmlStreamWriter&)>& fn)
{
    // Auto-formatting is off, so the only line breaks are the newlines written on purpose.
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    fn(w);
}

// Characters XML 1.0 cannot hold at all; they are left out.
QString xmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Control characters other than tab, LF and CR are dropped, and so are U+FFFE and U+FFFF;
        // no escape can write them in XML 1.0.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

} // namespace

void TXmlExport::begin(Context& ctx) const
{
    writeXml(ctx.out, [&](QXmlStreamWriter& w) {
        w.writeStartDocument();
        w.writeCharacters(QStringLiteral("\n"));
        w.writeStartElement(QStringLiteral("table"));
        // An empty title writes no title attribute, while a title of blanks is still written.
        if (!ctx.options.title.isEmpty())
            w.writeAttribute(QStringLiteral("title"), xmlSafe(ctx.options.title));
        w.writeCharacters(QStringLiteral("\n"));
        w.writeStartElement(QStringLiteral("columns"));
        for (const TExportColumn& c : ctx.source.columns()) {
            w.writeEmptyElement(QStringLiteral("column"));
            w.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
            w.writeAttribute(QStringLiteral("caption"), xmlSafe(c.caption));
            w.writeAttribute(QStringLiteral("type"), FieldTypeToName(c.type));
        }
        w.writeEndElement();
        w.writeCharacters(QStringLiteral("\n"));
    });
    // The <table> element stays open here; end() closes it after the rows.
}

void TXmlExport::row(Context& ctx, int row) const
{
    // Each row gets its own buffer and writer, which starts no document, so only the <row> element
    // and its children go into it before being appended.
    QByteArray piece;
    writeXml(piece, [&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("row"));
        for (int c = 0; c < ctx.source.columnCount(); ++c) {
            const TExportValue v = ctx.source.value(row, c);
            w.writeStartElement(QStringLiteral("value"));
            // A null value is an empty element with null="1". An empty string is an empty element
            // with no attribute, which keeps the two apart.
            if (v.isNull())
                w.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
            else
                w.writeCharacters(xmlSafe(exportPlainText(v)));
            w.writeEndElement();
        }
        w.writeEndElement();
    });
    ctx.out += piece;
    ctx.out += '\n';
}

void TXmlExport::end(Context& ctx) const
{
    // Closes the <table> that begin() left open; it is written as bytes because no writer is open
    // across the calls.
    ctx.out += "</table>\n";
}
