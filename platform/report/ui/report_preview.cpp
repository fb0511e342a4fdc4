/*
 * Lays out a report's prepared pages inside a scroll area and paints them at the zoom in effect.
 * relayout turns each page size, in tenths of a millimetre, into a pixel rectangle in m_rects
 * using scale(). The page strip paints only the rectangles that meet the area being repainted.
 * Navigation and search move the vertical scroll bar to a rectangle's top. pageRect and
 * currentPage read only m_rects, so relayout has to run after any change of the report, the zoom
 * or, in a fitted mode, the viewport size.
 */
#include "platform/report/ui/report_preview.h"
#include "platform/report/report_painter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// The gap in pixels around the strip and between pages.
constexpr int kGap = 10;
}

// The widget inside the scroll area: paints only the pages in view.
class TReportPageStrip : public QWidget
{
public:
    // The grey background shows in the gaps between the white pages.
    explicit TReportPageStrip(TReportPreview* preview) : QWidget(preview), m_preview(preview)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const TReport* report = m_preview->m_report;
        if (!report)
            return;
        const double scale = m_preview->scale();
        for (int i = 0; i < report->pageCount(); ++i) {
            const QRect r = m_preview->pageRect(i);
            // Pages outside the area being repainted are skipped, so scrolling through a long
            // report does not redraw every page.
            if (!r.intersects(event->rect()))
                continue;
            painter.fillRect(r, Qt::white);
            painter.setPen(Qt::black);
            // The rectangle is shrunk by one pixel so the frame falls inside the page rather than
            // on its right and bottom neighbours.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.save();
            // Page items are painted relative to the page's corner, and the clip keeps items that
            // overflow the page from drawing onto the gaps or other pages.
            painter.translate(r.topLeft());
            painter.setClipRect(QRect(QPoint(0, 0), r.size()));
            paintReportPage(painter, report->pages()[size_t(i)], scale, m_preview->m_findText);
            painter.restore();
        }
    }

private:
    TReportPreview* m_preview;
};

TReportPreview::TReportPreview(QWidget* parent) : QScrollArea(parent)
{
    m_strip = new TReportPageStrip(this);
    setWidget(m_strip);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    // Every scroll reports the page now at the top, so page counters follow the mouse wheel as
    // well as goToPage.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit pageChanged(currentPage()); });
    relayout();
}

void TReportPreview::setReport(const TReport* report)
{
    m_report = report;
    refresh();
}

void TReportPreview::refresh()
{
    m_foundPage = -1;
    relayout();
    m_strip->update();
}

void TReportPreview::clear()
{
    m_report = nullptr;
    refresh();
}

int TReportPreview::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

void TReportPreview::setZoom(double percent)
{
    m_mode = TPreviewZoomMode::Percent;
    m_percent = percent > 0 ? percent : 100;
    relayout();
    emit zoomChanged(zoom());
}

void TReportPreview::setZoomMode(TPreviewZoomMode mode)
{
    m_mode = mode;
    relayout();
    emit zoomChanged(zoom());
}

double TReportPreview::zoom() const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // At 96 dpi this is about 0.378 pixels per tenth of a millimetre, which is what 100 % means.
    const double full = dpi / 254.0;   // pixels per tenth of a millimetre at 100 %
    if (m_mode == TPreviewZoomMode::Percent)
        return m_percent;
    // A4 in tenths of a millimetre is the fallback when there are no pages, so a fitted zoom still
    // has a value.
    double w = 2100, h = 2970;
    if (pageCount() > 0) {
        w = m_report->pages().front().width;
        h = m_report->pages().front().height;
    }
    const QSize view = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    double fit;
    switch (m_mode) {
    case TPreviewZoomMode::PageWidth:
        fit = view.width() / w;
        break;
    case TPreviewZoomMode::WholePage:
        fit = std::min(view.width() / w, view.height() / h);
        break;
    default:
        // Two pages and one gap must fit across the view. For a view 1010 pixels wide and A4
        // pages, that gives (1010 - 10) / 4200.
        fit = std::min((view.width() - kGap) / (2 * w), view.height() / h);
        break;
    }
    // The fit in pixels per tenth of a millimetre is converted to percent, with a floor of 1 %.
    // For example, at 96 dpi a 780-pixel view in page-width mode gives 780 / 2100 = 0.3714;
    // divided by 0.378 that is about 98.3 %.
    return std::max(1.0, fit / full * 100.0);
}

double TReportPreview::scale() const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return zoom() / 100.0 * dpi / 254.0;
}

QRect TReportPreview::pageRect(int page) const
{
    if (page >= 0 && page < int(m_rects.size()))
        return m_rects[size_t(page)];
    return QRect();
}

void TReportPreview::relayout()
{
    const double s = scale();
    const bool two = m_mode == TPreviewZoomMode::TwoPages;
    int x = kGap, y = kGap;
    int rowHeight = 0;
    m_rects.clear();
    for (int i = 0; i < pageCount(); ++i) {
        const TPreparedPage& p = m_report->pages()[size_t(i)];
        const QSize size(qRound(p.width * s), qRound(p.height * s));
        m_rects.emplace_back(QPoint(x, y), size);
        rowHeight = std::max(rowHeight, size.height());
        // In two-page mode, a page with an even index opens a row and the next page closes it. The
        // row advances by its tallest page.
        if (two && i % 2 == 0) {
            x += size.width() + kGap;
        } else {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
    }
    // The strip's size is the far corner of all page rectangles plus one gap, with at least a gap
    // on each side.
    QSize total(2 * kGap, 2 * kGap);
    for (const QRect& r : m_rects)
        total = total.expandedTo(QSize(r.right() + 1 + kGap, r.bottom() + 1 + kGap));
    m_strip->resize(total);
    // Without pages there is nothing to show, not even the grey margin.
    m_strip->setVisible(!m_rects.empty());
    m_strip->update();
}

int TReportPreview::currentPage() const
{
    const int top = verticalScrollBar()->value();
    // Finds the first rectangle whose bottom lies below the scroll position. With A4 pages at 100
    // % and 96 dpi, the first page spans y 10 to 1132, so a scroll value of 1140 gives page 1.
    auto it = std::lower_bound(m_rects.begin(), m_rects.end(), top,
                               [](const QRect& r, int value) { return r.bottom() <= value; });
    if (it != m_rects.end())
        return int(it - m_rects.begin());
    // Scrolled past every page's bottom gives the last page. With no pages the result is 0.
    return std::max(0, pageCount() - 1);
}

void TReportPreview::goToPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    // Scrolling to one gap above the page keeps its top margin visible.
    verticalScrollBar()->setValue(pageRect(page).top() - kGap);
    emit pageChanged(page);
}

bool TReportPreview::find(const QString& text, bool fromStart)
{
    m_findText = text;
    if (text.isEmpty() || !m_report) {
        m_strip->update();
        return false;
    }
    // Searching on starts after the last page found. Because refresh sets m_foundPage to -1, the
    // next search after a refresh starts at page 0.
    const int start = fromStart ? 0 : m_foundPage + 1;
    for (int i = std::max(0, start); i < pageCount(); ++i) {
        for (const TDrawItem& item : m_report->pages()[size_t(i)].items) {
            // The first page with any item containing the text wins. The strip repaints so the
            // painter can mark matches of m_findText.
            if (item.text.contains(text, Qt::CaseInsensitive)) {
                m_foundPage = i;
                goToPage(i);
                m_strip->update();
                return true;
            }
        }
    }
    m_strip->update();
    return false;
}

void TReportPreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // In percent mode, the page sizes do not depend on the viewport, so no relayout is needed.
    if (m_mode != TPreviewZoomMode::Percent)
        relayout();
}
