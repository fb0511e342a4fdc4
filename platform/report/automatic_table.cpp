#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/report/report_template.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// Records measured for the columns' widths: enough to see the texts a
// table holds, bounded so a large table still lays out at once.
constexpr int kMeasuredRecords = 200;
// Tenths of a millimetre in a point.
constexpr double kPoint = 254.0 / 72.0;
// Room beside a text inside its frame.
constexpr double kPadding = 24;
// Lines a wrapped cell may take before its text is cut.
constexpr int kMostLines = 3;

// Width of a text in the report's font, in tenths of a millimetre.
class TTextMeasure
{
public:
    explicit TTextMeasure(const TReportFont& font)
        : m_size(font.size)
    {
        QFont f(font.family);
        // Measured large and scaled: the screen's resolution does not matter.
        f.setPixelSize(100);
        f.setBold(font.bold);
        f.setItalic(font.italic);
        m_metrics.emplace(f);
    }
    double width(const QString& text) const { return m_metrics->horizontalAdvance(text) * m_size * kPoint / 100.0; }
    double lineHeight() const { return m_metrics->lineSpacing() * m_size * kPoint / 100.0; }

private:
    double m_size;
    std::optional<QFontMetricsF> m_metrics;
};

// Widths that fill `usable`: a column keeps what it needs when that is no
// more than an even share of what is left, the wide ones share the rest.
std::vector<double> shareWidths(const std::vector<double>& need, double usable)
{
    std::vector<double> out(need.size(), 0);
    std::vector<size_t> open(need.size());
    for (size_t i = 0; i < need.size(); ++i)
        open[i] = i;
    double left = usable;
    bool settled = true;
    while (!open.empty() && settled) {
        settled = false;
        const double share = left / double(open.size());
        for (auto it = open.begin(); it != open.end();) {
            if (need[*it] <= share) {
                out[*it] = need[*it];
                left -= need[*it];
                it = open.erase(it);
                settled = true;
            } else {
                ++it;
            }
        }
    }
    for (size_t i : open)
        out[i] = left / double(open.size());
    return out;
}

} // namespace

TReportTemplate TReportTemplate::automaticTable(TDataSet& dataSet, const QString& alias, const QString& title)
{
    TReportTemplate t;
    std::vector<TField*> fields;
    // Memos are text (a table's TEXT columns read as memos); other blobs
    // have nothing to print.
    for (TField* f : dataSet.fields())
        if (f->visible() && (!f->isBlob() || isMemoType(f->dataType())))
            fields.push_back(f);

    TReportFont headerFont;
    headerFont.bold = true;
    const TTextMeasure headerText(headerFont);
    const TTextMeasure cellText{TReportFont()};
    // What each column needs: its caption, and the longest of its first texts.
    std::vector<double> need;
    const int measured = dataSet.active() ? std::min(dataSet.recordCount(), kMeasuredRecords) : 0;
    for (TField* f : fields) {
        double w = headerText.width(f->displayLabel());
        for (int row = 0; row < measured; ++row)
            w = std::max(w, cellText.width(dataSet.displayTextAt(row, f)));
        need.push_back(w + kPadding);
    }
    double total = 0;
    for (double w : need)
        total += w;
    double usable = t.page.width - t.page.leftMargin - t.page.rightMargin;
    if (total > usable) {
        // A wide table gets the page turned.
        std::swap(t.page.width, t.page.height);
        usable = t.page.width - t.page.leftMargin - t.page.rightMargin;
    }
    std::vector<double> widths;
    if (total <= usable) {
        // A narrow table is stretched across the page, keeping its proportions.
        for (double w : need)
            widths.push_back(total > 0 ? w * usable / total : 0);
    } else {
        widths = shareWidths(need, usable);
    }
    // A text cut by its column wraps onto further lines.
    auto linesFor = [](double needed, double given) {
        return std::clamp(int(std::ceil((needed - kPadding) / std::max(given - kPadding, 1.0))), 1, kMostLines);
    };
    int headerLines = 1;
    int dataLines = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        headerLines = std::max(headerLines, linesFor(headerText.width(fields[i]->displayLabel()) + kPadding, widths[i]));
        if (!fields[i]->isNumeric())
            dataLines = std::max(dataLines, linesFor(need[i], widths[i]));
    }

    // Every band first: adding one moves the others.
    for (TReportBandKind kind : {TReportBandKind::ReportTitle, TReportBandKind::PageHeader,
                                 TReportBandKind::MasterData, TReportBandKind::PageFooter})
        t.ensureBand(kind);
    TReportBand& head = t.ensureBand(TReportBandKind::ReportTitle);
    TReportObject caption;
    caption.font.size = 14;
    caption.font.bold = true;
    const TTextMeasure titleText(caption.font);
    const int titleLines = linesFor(titleText.width(title) + kPadding, usable);
    caption.rect = QRectF(0, 0, usable, std::max(80.0, titleLines * titleText.lineHeight() + 20));
    caption.text = title;
    caption.wordWrap = titleLines > 1;
    caption.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    head.height = caption.rect.height() + 20;
    head.objects.push_back(caption);

    TReportBand& header = t.ensureBand(TReportBandKind::PageHeader);
    TReportBand& data = t.ensureBand(TReportBandKind::MasterData);
    header.height = std::max(60.0, std::ceil(headerLines * headerText.lineHeight() + 16));
    data.height = std::max(50.0, std::ceil(dataLines * cellText.lineHeight() + 12));
    data.dataSet = alias;
    double x = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        const double w = widths[i];
        TReportObject h;
        h.rect = QRectF(x, 0, w, header.height);
        h.text = f->displayLabel();
        h.font.bold = true;
        h.frame = true;
        h.wordWrap = headerLines > 1;
        h.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        header.objects.push_back(h);
        TReportObject d;
        d.rect = QRectF(x, 0, w, data.height);
        d.text = QStringLiteral("[%1.\"%2\"]").arg(alias, f->fieldName());
        d.frame = true;
        d.wordWrap = dataLines > 1 && !f->isNumeric();
        d.alignment = (f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        data.objects.push_back(d);
        x += w;
    }

    TReportBand& foot = t.ensureBand(TReportBandKind::PageFooter);
    foot.height = std::max(50.0, std::ceil(cellText.lineHeight() + 12));
    TReportObject pages;
    pages.rect = QRectF(0, 0, usable, foot.height);
    pages.text = QStringLiteral("Страница [PAGE#] из [TOTALPAGES]");
    pages.alignment = Qt::AlignRight | Qt::AlignVCenter;
    foot.objects.push_back(pages);
    return t;
}
