/*
 * Lays out a report template into prepared pages. TReport::prepare runs an Engine once or twice: a
 * counting pass that only moves the vertical position to learn the page count for TOTALPAGES, then
 * a drawing pass that evaluates texts and keeps the pages. Each pass walks the master data set's
 * records, printing group bands when the group condition's text changes, the data band for each
 * record and the summary last, and starting a new page when a band would cross into the page
 * footer. The Engine is also the evaluator's scope: it resolves field names, page variables,
 * running totals and user functions.
 */
#include "platform/report/report.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

#include <QSet>

namespace {

// "A.B.\"C d\"" as its segments, quotes removed.
QStringList nameSegments(const QString& name)
{
    QStringList out;
    QString part;
    bool quoted = false;
    // Quotes only decide whether a dot splits, and are dropped: A."B.C".D gives A, B.C and D; an
    // empty name gives one empty segment.
    for (const QChar c : name) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('.') && !quoted) {
            out << part;
            part.clear();
        } else {
            part += c;
        }
    }
    out << part;
    return out;
}

// Running totals for one scope (whole report, group or page): each SUM argument's text mapped to
// its sum, and the number of data records counted.
struct Totals
{
    QHash<QString, double> sums;
    int count = 0;
    void reset()
    {
        sums.clear();
        count = 0;
    }
};

} // namespace

class TReport::Engine : public TReportScope
{
public:
    // countOnly lays bands out without building draw items or evaluating their texts; totalPages
    // is what TOTALPAGES answers, 0 during the counting pass.
    Engine(TReport& report, bool countOnly, int totalPages)
        : m_report(report), m_t(report.m_template), m_countOnly(countOnly), m_totalPages(totalPages),
          m_evaluator(*this)
    {
    }

    // Filled only by a drawing pass; the counting pass leaves it empty and only raises pageCount.
    std::vector<TPreparedPage> pages;
    int pageCount = 0;

    void run()
    {
        // Every SUM argument in any text object, gathered once without duplicates, so each data
        // record can add to all of them before its band is drawn; a malformed bracketed expression
        // raises here, before any page is laid out.
        for (const TReportBand& b : m_t.bands)
            for (const TReportObject& o : b.objects)
                if (o.kind == TReportObjectKind::Text)
                    for (const QString& part : TReportEvaluator::expressionParts(o.text))
                        for (const QString& arg : m_evaluator.sumArguments(part))
                            if (!m_sumArgs.contains(arg))
                                m_sumArgs << arg;
        const TReportBand* data = m_t.band(TReportBandKind::MasterData);
        const TReportBand* groupHeader = m_t.band(TReportBandKind::GroupHeader);
        const TReportBand* groupFooter = m_t.band(TReportBandKind::GroupFooter);
        // Without a data band, or when its data set is unknown or closed, no records are walked:
        // only title, page header, summary and footer are printed.
        m_master = data ? m_report.m_dictionary.findDataSet(data->dataSet) : nullptr;
        if (m_master && !m_master->active())
            m_master = nullptr;

        startPage();
        if (m_master) {
            // The cursor position is saved and put back, also when a band raises; controls stay
            // disabled during the walk and restore re-enables them.
            const int saved = m_master->recNo();
            m_master->disableControls();
            try {
                bool first = true;
                QString groupValue;
                for (m_master->first(); !m_master->eof(); m_master->next()) {
                    ++m_line;
                    // The condition is evaluated on the new record with group totals in scope; a
                    // change in its text closes the previous group with its footer, resets the
                    // group totals and opens a new group, so a footer's SUM covers just its group.
                    // Example: values A, A, B print header, record, record, footer, header,
                    // record, footer.
                    if (groupHeader && !groupHeader->condition.isEmpty()) {
                        m_band = TReportBandKind::GroupHeader;
                        const QString v = TReportEvaluator::toText(m_evaluator.evaluate(groupHeader->condition));
                        if (first || v != groupValue) {
                            if (!first && groupFooter)
                                printBand(*groupFooter);
                            m_group.reset();
                            groupValue = v;
                            printBand(*groupHeader);
                        }
                    } else if (first && groupHeader) {
                        // A group header without a condition is printed once, before the first
                        // record.
                        printBand(*groupHeader);
                    }
                    first = false;
                    printBand(*data, true);
                }
                // A footer only follows a group that had records, so an empty data set prints no
                // group bands.
                if (!first && groupFooter)
                    printBand(*groupFooter);
            } catch (...) {
                restore(saved);
                throw;
            }
            restore(saved);
        }
        // The summary comes after the last record, on a new page if it does not fit.
        if (const TReportBand* summary = m_t.band(TReportBandKind::Summary))
            printBand(*summary);
        endPage();
    }

    // TReportScope
    bool value(const QString& name, QVariant& out) override
    {
        // A field wins over the page variables, so a field named PAGE# hides the page number; the
        // variable names match in any letter case. LINE# is the 1-based number of the record being
        // walked.
        if (TField* f = field(name)) {
            out = f->value();
            return true;
        }
        const QString upper = name.toUpper();
        if (upper == QLatin1String("PAGE#")) {
            out = m_pageNo;
            return true;
        }
        if (upper == QLatin1String("TOTALPAGES")) {
            out = m_totalPages;
            return true;
        }
        if (upper == QLatin1String("LINE#")) {
            out = m_line;
            return true;
        }
        return false;
    }
    bool displayText(const QString& name, QString& out) override
    {
        if (TField* f = field(name)) {
            out = f->displayText();
            return true;
        }
        return false;
    }
    bool displayTextAs(const QString& name, const QVariant& value, QString& out) override
    {
        if (TField* f = field(name)) {
            out = f->formatValue(value);
            return true;
        }
        return false;
    }
    QVariant aggregate(const QString& function, const QString& argument) override
    {
        // Totals are chosen by the band being emitted: group bands read the group's, page header
        // and footer the page's, every other band (data, title, summary) the whole report's. An
        // argument never collected gives 0.
        const Totals& t = m_band == TReportBandKind::GroupFooter || m_band == TReportBandKind::GroupHeader ? m_group
                          : m_band == TReportBandKind::PageFooter || m_band == TReportBandKind::PageHeader ? m_page
                                                                                                          : m_all;
        if (function == QLatin1String("COUNT"))
            return t.count;
        return t.sums.value(argument, 0.0);
    }
    const TReportFunction* function(const QString& name) override
    {
        // Registered functions come first, in any letter case. Otherwise, when a handler is set,
        // one wrapper per name is built and kept; it passes the name (upper case, as the parser
        // makes call names) and the raw argument texts to the handler and raises EReportError when
        // the handler does not answer.
        for (const TReportFunction& fn : m_report.m_functions)
            if (fn.name.compare(name, Qt::CaseInsensitive) == 0)
                return &fn;
        if (!m_report.m_onUserFunction)
            return nullptr;
        auto& slot = m_eventFunctions[name];
        if (!slot.call) {
            slot.name = name;
            slot.call = [this, name](const QStringList& args, TReportEvaluator& ev) {
                QVariant result;
                if (!m_report.m_onUserFunction(name, args, ev, result))
                    throw EReportError(QStringLiteral("Неизвестная функция: %1").arg(name));
                return result;
            };
        }
        return &slot;
    }

private:
    // A position outside 1..recordCount, as for an empty data set, leaves the cursor where the
    // walk ended; controls are re-enabled in every case, balancing disableControls in run.
    void restore(int recNo)
    {
        if (recNo > 0 && recNo <= m_master->recordCount())
            m_master->setRecNo(recNo);
        m_master->enableControls();
    }

    // Lookups are remembered per name, misses (nullptr) included. A one-segment name is looked up
    // in the master data set. Otherwise the longest prefix is tried as a data set first: for
    // Owner.Orders.Total, alias Owner.Orders with field Total, then alias Owner with field
    // Orders.Total. Closed data sets are skipped.
    TField* field(const QString& name)
    {
        auto it = m_fields.constFind(name);
        if (it != m_fields.constEnd())
            return *it;
        TField* found = nullptr;
        const QStringList seg = nameSegments(name);
        if (seg.size() == 1) {
            if (m_master)
                found = findField(*m_master, QString(), seg.first());
        } else {
            for (int k = int(seg.size()) - 1; k >= 1 && !found; --k) {
                const QString alias = seg.mid(0, k).join(QLatin1Char('.'));
                TDataSet* ds = m_report.m_dictionary.findDataSet(alias);
                if (ds && ds->active())
                    found = findField(*ds, m_report.m_dictionary.realName(alias),
                                      seg.mid(k).join(QLatin1Char('.')));
            }
        }
        m_fields.insert(name, found);
        return found;
    }

    // Matched by field name, then by display label in any letter case, then by the dictionary's
    // field alias for alias.FieldName; the last step only runs when an alias is passed, which the
    // master lookup never does.
    TField* findField(const TDataSet& ds, const QString& alias, const QString& fieldName)
    {
        if (TField* f = ds.findField(fieldName))
            return f;
        for (TField* f : ds.fields())
            if (f->displayLabel().compare(fieldName, Qt::CaseInsensitive) == 0)
                return f;
        if (!alias.isEmpty())
            for (TField* f : ds.fields())
                if (m_report.m_dictionary.fieldAlias(alias + QLatin1Char('.') + f->fieldName())
                        .compare(fieldName, Qt::CaseInsensitive) == 0)
                    return f;
        return nullptr;
    }

    // The lowest y a body band may reach: page height less the bottom margin and the page footer's
    // height.
    double limit() const
    {
        const TReportBand* footer = m_t.band(TReportBandKind::PageFooter);
        return m_t.page.height - m_t.page.bottomMargin - (footer ? footer->height : 0);
    }

    // Page totals restart on each page. The title (first page only) and the page header go through
    // emitBand, not printBand, so they never mark the page as having a body; the first body band
    // after them is placed even if it overflows.
    void startPage()
    {
        ++m_pageNo;
        m_current = TPreparedPage{m_t.page.width, m_t.page.height, {}};
        m_y = m_t.page.topMargin;
        m_page.reset();
        m_pageHasBody = false;
        if (m_pageNo == 1)
            if (const TReportBand* title = m_t.band(TReportBandKind::ReportTitle))
                emitBand(*title);
        if (const TReportBand* header = m_t.band(TReportBandKind::PageHeader))
            emitBand(*header);
    }

    // The footer is placed at the bottom limit whatever the page holds. In the drawing pass the
    // progress callback runs after each kept page; a false answer raises EReportError, so prepare
    // never replaces the earlier pages.
    void endPage()
    {
        if (const TReportBand* footer = m_t.band(TReportBandKind::PageFooter)) {
            m_y = limit();
            emitBand(*footer);
        }
        ++pageCount;
        if (!m_countOnly) {
            pages.push_back(std::move(m_current));
            if (m_report.m_progress && !m_report.m_progress(pageCount))
                throw EReportError(QStringLiteral("Построение отчёта прервано"));
        }
        m_current = TPreparedPage();
    }

    // A band at the next place, on a new page when it does not fit (unless
    // the page holds nothing but its headers, where it is placed anyway).
    void printBand(const TReportBand& band, bool record = false)
    {
        // Example: m_y 2700, band height 100, limit 2770: 2800 exceeds the limit, so a new page
        // starts, but only when the page already holds a body band.
        if (m_y + band.height > limit() && m_pageHasBody) {
            endPage();
            startPage();
        }
        // Sums are added after any page break and before the band is emitted, so both the record's
        // own band and the new page's totals include it.
        if (record) {
            m_band = TReportBandKind::MasterData;
            for (const QString& arg : m_sumArgs) {
                const double v = TReportEvaluator::toNumber(m_evaluator.evaluate(arg));
                m_all.sums[arg] += v;
                m_group.sums[arg] += v;
                m_page.sums[arg] += v;
            }
            ++m_all.count;
            ++m_group.count;
            ++m_page.count;
        }
        emitBand(band);
        m_pageHasBody = true;
    }

    // m_band is set first so aggregates inside the texts read this band's totals. y advances in
    // both passes, so the counting pass breaks pages where the drawing pass will; object
    // rectangles are offset to the left margin and the band's top. Pictures are decoded once per
    // template object.
    void emitBand(const TReportBand& band)
    {
        m_band = band.kind;
        const QPointF origin(m_t.page.leftMargin, m_y);
        m_y += band.height;
        if (m_countOnly)
            return;
        for (const TReportObject& o : band.objects) {
            TDrawItem item;
            item.kind = o.kind;
            item.rect = o.rect.translated(origin);
            item.font = o.font;
            item.alignment = o.alignment;
            item.frame = o.frame;
            item.wordWrap = o.wordWrap;
            item.lineWidth = o.lineWidth;
            if (o.kind == TReportObjectKind::Text) {
                item.text = m_evaluator.expandText(o.text);
            } else if (o.kind == TReportObjectKind::Picture) {
                auto it = m_images.find(&o);
                if (it == m_images.end())
                    it = m_images.insert(&o, QImage::fromData(o.picture));
                item.image = *it;
            }
            m_current.items.push_back(std::move(item));
        }
    }

    TReport& m_report;
    const TReportTemplate& m_t;
    bool m_countOnly;
    int m_totalPages;
    TReportEvaluator m_evaluator;
    TDataSet* m_master = nullptr;
    TPreparedPage m_current;
    TReportBandKind m_band = TReportBandKind::ReportTitle;
    int m_pageNo = 0;
    int m_line = 0;
    double m_y = 0;
    bool m_pageHasBody = false;
    QStringList m_sumArgs;
    Totals m_all, m_group, m_page;
    QHash<QString, TField*> m_fields;
    QHash<QString, TReportFunction> m_eventFunctions;
    QHash<const TReportObject*, QImage> m_images;
};

TReport::TReport() = default;
TReport::~TReport() = default;

// A name already present in any letter case is replaced in place, keeping its position.
void TReport::addFunction(const TReportFunction& fn)
{
    for (TReportFunction& f : m_functions) {
        if (f.name.compare(fn.name, Qt::CaseInsensitive) == 0) {
            f = fn;
            return;
        }
    }
    m_functions.push_back(fn);
}

void TReport::prepare()
{
    // TOTALPAGES anywhere in any object's text, in any letter case, triggers the counting pass;
    // otherwise TOTALPAGES answers 0.
    bool needsTotal = false;
    for (const TReportBand& b : m_template.bands)
        for (const TReportObject& o : b.objects)
            if (o.text.contains(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive))
                needsTotal = true;
    int total = 0;
    if (needsTotal) {
        Engine counter(*this, true, 0);
        counter.run();
        total = counter.pageCount;
    }
    // The new pages replace the old ones only after the whole drawing pass succeeds.
    Engine engine(*this, false, total);
    engine.run();
    m_pages = std::move(engine.pages);
}
