#pragma once
#include "platform/report/report.h"

#include <QScrollArea>

class TReportPageStrip;

enum class TPreviewZoomMode { Percent, PageWidth, WholePage, TwoPages };

// Shows the prepared pages of a report one under another (two side by side
// in the two-pages mode), at a zoom in percent or fitted to the window, with
// page navigation and a text search that marks the texts found.
class TReportPreview : public QScrollArea
{
    Q_OBJECT
public:
    explicit TReportPreview(QWidget* parent = nullptr);

    // The report whose pages are shown (not owned); nullptr shows nothing.
    void setReport(const TReport* report);
    const TReport* report() const { return m_report; }
    // Shows the report's pages again (after it was prepared).
    void refresh();
    void clear();
    int pageCount() const;

    // Zoom in percent; setting it switches to the percent mode. A value
    // that is not above 0 is taken as 100.
    void setZoom(double percent);
    // The zoom in effect, in percent (in a fitted mode: what the fit gives).
    double zoom() const;
    void setZoomMode(TPreviewZoomMode mode);
    TPreviewZoomMode zoomMode() const { return m_mode; }

    // 0-based page shown at the top; moving scrolls to it.
    int currentPage() const;
    void goToPage(int page);
    void firstPage() { goToPage(0); }
    void priorPage() { goToPage(currentPage() - 1); }
    void nextPage() { goToPage(currentPage() + 1); }
    void lastPage() { goToPage(pageCount() - 1); }

    // Finds the text (ignoring case) from the page after the last find, or
    // from the first page; goes to the page and marks it. False when absent.
    bool find(const QString& text, bool fromStart = true);
    bool findNext() { return find(m_findText, false); }
    const QString& findText() const { return m_findText; }
    int foundPage() const { return m_foundPage; }

    // Device pixels per tenth of a millimetre at the zoom in effect.
    double scale() const;

signals:
    void pageChanged(int page);
    void zoomChanged(double percent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TReportPageStrip;
    void relayout();
    QRect pageRect(int page) const;

    const TReport* m_report = nullptr;
    TReportPageStrip* m_strip;
    TPreviewZoomMode m_mode = TPreviewZoomMode::Percent;
    double m_percent = 100;
    std::vector<QRect> m_rects;
    QString m_findText;
    int m_foundPage = -1;
};
