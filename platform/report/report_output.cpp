/*
 * Turns prepared report pages into file bytes in four formats: PDF painted as the preview is, HTML
 * with placed blocks, RTF with framed paragraphs, and CSV rows built from texts at the same
 * height. Each format only fills a device in writeTo; the shared write and toBytes supply that
 * device and decide where the bytes go. Page positions and sizes are in tenths of a millimetre,
 * and each format converts them to its own unit. reportOutputs holds one instance of each format
 * for the program's lifetime, and findReportOutput picks one by id.
 */
#include "platform/report/report_output.h"
#include "platform/export/rtf_document.h"
#include "platform/export/rtf_export.h"
#include "platform/report/report_painter.h"
#include "platform/text/cp1251.h"
#include "platform/core/whole_file.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <map>

namespace {

// At this resolution one tenth of a millimetre is 300/254, about 1.18 device pixels.
constexpr int kPdfDpi = 300;

// Tenths of a millimetre to a CSS length with one decimal, so 105 gives "10.5mm".
QString mm(double tenths)
{
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral("mm");
}

// Only horizontal alignment counts; right is checked before centre, and anything else, justified
// included, becomes left.
QString htmlAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

// A text stays bare unless it holds the separator, a quote or a line break; then quotes are
// doubled and the whole is wrapped in quotes.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tenths of a millimetre to twips by a fixed factor, rounded to the nearest whole: 2100 gives
// 11844 and 2970 gives 16751.
int twips(double tenths)
{
    return int(std::lround(tenths * 5.64));
}

} // namespace

// Commit runs only after writeTo returns, so an exception from writeTo never reaches it; a failed
// open or commit becomes EReportError.
void TReportOutput::write(const std::vector<TPreparedPage>& pages, const QString& fileName, const QString& title) const
{
    TWholeFile file(fileName);
    if (!file.open())
        throw EReportError(QStringLiteral("Не удалось записать файл: %1").arg(fileName));
    writeTo(file.device(), pages, title);
    if (!file.commit())
        throw EReportError(QStringLiteral("Не удалось записать файл: %1").arg(fileName));
}

// The same bytes write would store, gathered in memory through a buffer that writes straight into
// the returned array.
QByteArray TReportOutput::toBytes(const std::vector<TPreparedPage>& pages, const QString& title) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeTo(buffer, pages, title);
    return bytes;
}

void TPdfReportOutput::writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const
{
    QPdfWriter writer(&device);
    writer.setResolution(kPdfDpi);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("VeskViewer"));
    writer.setTitle(title);
    // Zero margins put page coordinates at the paper's corner, and scale turns tenths into device
    // pixels: a 2100-wide page is about 2480 pixels.
    const double scale = kPdfDpi / 254.0;
    auto pageSize = [](const TPreparedPage& p) {
        return QPageSize(QSizeF(p.width / 10.0, p.height / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    };
    // The first page's size has to be set before painter.begin, which opens that page.
    if (!pages.empty())
        writer.setPageSize(pageSize(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EReportError(QStringLiteral("Не удалось создать документ PDF"));
    for (size_t i = 0; i < pages.size(); ++i) {
        // Each later page sets its size before newPage, so pages of differing size or orientation
        // each keep their own.
        if (i > 0) {
            writer.setPageSize(pageSize(pages[i]));
            writer.newPage();
        }
        paintReportPage(painter, pages[i], scale);
    }
    painter.end();
}

void THtmlReportOutput::writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString& title) const
{
    // The document is built as one string and written once as UTF-8; the title is escaped, and an
    // empty one becomes Report.
    QString out = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
        ".page{position:relative;margin:8px auto;border:1px solid #999;background:#fff;overflow:hidden}\n"
        ".page div{position:absolute;overflow:hidden;box-sizing:border-box;padding:0 1mm;white-space:pre}\n"
        ".page .f{border:1px solid #000}\n</style>\n</head>\n<body>\n")
                      .arg(title.isEmpty() ? QStringLiteral("Report") : title.toHtmlEscaped());
    for (const TPreparedPage& page : pages) {
        out += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(mm(page.width), mm(page.height));
        for (const TDrawItem& item : page.items) {
            const QString place = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                      .arg(mm(item.rect.x()), mm(item.rect.y()), mm(item.rect.width()),
                                           mm(item.rect.height()));
            // A line is shown as the top border of its box, so only its horizontal extent appears;
            // kinds other than lines and texts, pictures among them, are left out.
            if (item.kind == TReportObjectKind::Line) {
                out += QStringLiteral("<div style=\"%1;border-top:1px solid %2\"></div>\n")
                           .arg(place, item.font.color.name());
                continue;
            }
            if (item.kind != TReportObjectKind::Text)
                continue;
            QString style = place + QStringLiteral(";font-family:'%1';font-size:%2pt;text-align:%3;color:%4")
                                        .arg(item.font.family.toHtmlEscaped(), QString::number(item.font.size),
                                             htmlAlign(item.alignment), item.font.color.name());
            if (item.font.bold)
                style += QStringLiteral(";font-weight:bold");
            if (item.font.italic)
                style += QStringLiteral(";font-style:italic");
            // Overrides the class's white-space:pre so long texts wrap inside their box.
            if (item.wordWrap)
                style += QStringLiteral(";white-space:pre-wrap");
            // Escaping comes first so the inserted br tags are not escaped themselves.
            QString text = item.text.toHtmlEscaped();
            text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            out += QStringLiteral("<div%1 style=\"%2\">%3</div>\n")
                       .arg(item.frame ? QStringLiteral(" class=\"f\"") : QString(), style, text);
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    device.write(out.toUtf8());
}

void TCsvReportOutput::writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString&) const
{
    QString out;
    for (const TPreparedPage& page : pages) {
        // Texts are grouped by their top edge rounded to a whole tenth, so tops of 99.6 and 100.4
        // share row 100 while 100.5 goes to 101; the map yields rows top to bottom.
        std::map<long, std::vector<const TDrawItem*>> rows;
        for (const TDrawItem& item : page.items)
            if (item.kind == TReportObjectKind::Text)
                rows[std::lround(item.rect.y())].push_back(&item);
        for (auto& [y, items] : rows) {
            // Stable, so texts with the same left edge keep their order on the page.
            std::stable_sort(items.begin(), items.end(),
                             [](const TDrawItem* a, const TDrawItem* b) { return a->rect.x() < b->rect.x(); });
            QStringList fields;
            for (const TDrawItem* item : items)
                fields << csvField(item->text);
            out += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
        }
    }
    device.write(toCp1251(out));
}

// Margins are fixed at 564 twips; a square page stays portrait since landscape needs width
// strictly greater.
QString TRtfReportOutput::header(double pageWidth, double pageHeight)
{
    QString h = QStringLiteral("\\margl564\\margr564\\margt564\\margb564\\paperw%1\\paperh%2")
                    .arg(twips(pageWidth))
                    .arg(twips(pageHeight));
    if (pageWidth > pageHeight)
        h += QStringLiteral("\\landscape");
    return h;
}

void TRtfReportOutput::writeTo(QIODevice& device, const std::vector<TPreparedPage>& pages, const QString&) const
{
    // doc adds fonts and colours as items ask for their indexes, so the body is built first and
    // the tables, complete only then, are put before it.
    TRtfDocument doc;
    QStringList body;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages are split by page breaks but all share the paper size of the first.
        if (i > 0)
            body << QStringLiteral("\\page");
        for (const TDrawItem& item : pages[i].items) {
            if (item.kind != TReportObjectKind::Text || item.text.isEmpty())
                continue;
            const int font = doc.fontIndex(item.font.family);
            const int colour = doc.colorIndex(item.font.color);
            QString align = QStringLiteral("\\ql");
            if (item.alignment & Qt::AlignRight)
                align = QStringLiteral("\\qr");
            else if (item.alignment & Qt::AlignHCenter)
                align = QStringLiteral("\\qc");
            // RTF font sizes count half points, so a 10-point font gives fs20.
            QString format = QStringLiteral("\\f%1\\fs%2\\cf%3").arg(font).arg(qRound(item.font.size * 2)).arg(colour);
            if (item.font.bold)
                format += QStringLiteral("\\b");
            if (item.font.italic)
                format += QStringLiteral("\\i");
            if (item.font.underline)
                format += QStringLiteral("\\ul");
            // Each text is a paragraph framed at an absolute place on the page; the negative absh
            // makes the frame height exact rather than a minimum.
            body << QStringLiteral("{\\pard\\pvpg\\phpg\\posx%1\\posy%2\\absw%3\\absh-%4%5%6 %7\\par}")
                        .arg(twips(item.rect.x()))
                        .arg(twips(item.rect.y()))
                        .arg(twips(item.rect.width()))
                        .arg(twips(item.rect.height()))
                        .arg(align, format, rtfEscaped(item.text));
        }
    }
    // With no pages the paper falls back to 2100 by 2970 tenths, portrait A4.
    const double width = pages.empty() ? 2100 : pages.front().width;
    const double height = pages.empty() ? 2970 : pages.front().height;
    QStringList lines;
    lines << QStringLiteral("{\\rtf1\\ansi\\ansicpg1251") << header(width, height) << doc.fontTableText()
          << doc.colorTableText();
    lines += body;
    lines << QStringLiteral("}");
    device.write(TRtfDocument::toBytes(lines));
}

const std::vector<std::unique_ptr<TReportOutput>>& reportOutputs()
{
    // Built once on the first call; this order is the order in which formats are listed.
    static const std::vector<std::unique_ptr<TReportOutput>> list = [] {
        std::vector<std::unique_ptr<TReportOutput>> v;
        v.push_back(std::make_unique<TPdfReportOutput>());
        v.push_back(std::make_unique<THtmlReportOutput>());
        v.push_back(std::make_unique<TRtfReportOutput>());
        v.push_back(std::make_unique<TCsvReportOutput>());
        return v;
    }();
    return list;
}

const TReportOutput* findReportOutput(const QString& id)
{
    // Linear search; nullptr for an unknown id.
    for (const auto& o : reportOutputs())
        if (o->id() == id)
            return o.get();
    return nullptr;
}
