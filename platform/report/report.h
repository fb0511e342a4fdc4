#pragma once
#include "platform/report/report_dictionary.h"
#include "platform/report/report_expression.h"
#include "platform/report/report_template.h"

#include <QImage>
#include <functional>
#include <vector>

// One thing drawn on a prepared page, in tenths of a millimetre from the
// page's top left corner.
struct TDrawItem
{
    TReportObjectKind kind = TReportObjectKind::Text;
    QRectF rect;
    QString text;
    TReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool frame = false;
    bool wordWrap = false;
    double lineWidth = 2;
    QImage image;   // shared with every other item of the same picture
};

struct TPreparedPage
{
    double width = 2100;
    double height = 2970;
    std::vector<TDrawItem> items;
};

// A report: its template, the data sets it reads and its functions. Prepare
// builds the pages in two passes (the first only counts pages, for
// TOTALPAGES); the pages stay until the next prepare or clear.
class TReport
{
public:
    TReport();
    ~TReport();

    TReportTemplate& reportTemplate() { return m_template; }
    const TReportTemplate& reportTemplate() const { return m_template; }
    void setTemplate(const TReportTemplate& t) { m_template = t; }
    TReportDictionary& dictionary() { return m_dictionary; }
    const TReportDictionary& dictionary() const { return m_dictionary; }

    // User functions, in the order they were added; a later one of the same
    // name replaces the earlier.
    void addFunction(const TReportFunction& fn);
    const std::vector<TReportFunction>& functions() const { return m_functions; }
    // Asked for a function that no library declares; true when it answered.
    using TUserFunctionEvent =
        std::function<bool(const QString& name, const QStringList& args, TReportEvaluator&, QVariant& result)>;
    void setOnUserFunction(TUserFunctionEvent fn) { m_onUserFunction = std::move(fn); }
    const TUserFunctionEvent& onUserFunction() const { return m_onUserFunction; }

    // Builds the pages. Raises EReportError (a bad expression, an unknown
    // name); the pages built before stay then. The data sets' cursors are put
    // back where they were.
    void prepare();
    void clearPages() { m_pages.clear(); }
    const std::vector<TPreparedPage>& pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

    // Called after each page of the second pass; false stops building.
    void setProgress(std::function<bool(int page)> fn) { m_progress = std::move(fn); }

private:
    class Engine;
    TReportTemplate m_template;
    TReportDictionary m_dictionary;
    std::vector<TReportFunction> m_functions;
    TUserFunctionEvent m_onUserFunction;
    std::vector<TPreparedPage> m_pages;
    std::function<bool(int)> m_progress;
};
