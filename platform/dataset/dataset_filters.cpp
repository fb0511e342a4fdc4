/*
 * Keeps the filter text, the on/off flag and the options, and compiles the text against the
 * dataset's fields. A change rebuilds the view only when the dataset is active and the change
 * affects the rows shown. Every rebuild resets the cursor to the first row, recomputes calculated
 * fields and signals a dataset change.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

// ---- filters ----

std::unique_ptr<TFilterExpression> TDataSet::compileFilter(const QString& text, TFilterOptions options)
{
    TFilterExpression::Resolver resolver;
    // Data fields map to their store column, and calculated or lookup fields to kCalcIdBase plus
    // their slot; calc slot 2 becomes kCalcIdBase+2. Other names fall back to a store column, or
    // -1.
    resolver.fieldId = [this](const QString& name) -> int {
        if (TField* f = findField(name)) {
            if (f->fieldKind() == TFieldKind::fkData)
                return f->column();
            return kCalcIdBase + f->column();
        }
        return m_store ? m_store->columnOf(name) : -1;
    };
    resolver.fieldType = [this](int id) -> TFieldType {
        // Reverses the id scheme: ids at or above kCalcIdBase are matched against calculated
        // slots.
        if (id >= kCalcIdBase) {
            for (TField* f : m_fieldList)
                if (f->fieldKind() != TFieldKind::fkData && f->column() == id - kCalcIdBase)
                    return f->dataType();
            return TFieldType::ftUnknown;
        }
        return m_store->columnType(id);
    };
    return std::make_unique<TFilterExpression>(text, resolver, options & foCaseInsensitive,
                                               options & foNoPartialCompare);
}

void TDataSet::setFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    // New text refilters only while active with filtering on; otherwise it is just stored.
    changeFilter(text, m_filtered, m_filterOptions, active() && m_filtered);
}

void TDataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    changeFilter(m_filterText, on, m_filterOptions, active());
}

void TDataSet::setFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    // Options change the rows only when there is filter text.
    changeFilter(m_filterText, m_filtered, options, active() && m_filtered && !m_filterText.trimmed().isEmpty());
}

// With refilter, the new text is compiled first (a bad one raises and
// changes nothing), a pending edit is posted and the view is built again.
void TDataSet::changeFilter(const QString& text, bool on, TFilterOptions options, bool refilter)
{
    std::unique_ptr<TFilterExpression> expr;
    // With filtering off or empty text, expr stays null and clears m_filterExpr.
    if (refilter && on && !text.trimmed().isEmpty())
        expr = compileFilter(text, options);
    if (refilter)
        checkBrowseMode();
    m_filterText = text;
    m_filtered = on;
    m_filterOptions = options;
    if (!refilter)
        return;
    m_filterExpr = std::move(expr);
    filterChanged();
}

void TDataSet::filterChanged()
{
    m_viewDirty = true;
    // Reused by masterChanged, since the rows in range change the same way.
    m_posRow = kNoRow;
    m_pos = -1;
    ensureView();
    setPosition(0);
    m_bof = true;
    m_eof = viewSize() == 0;
    m_calcRow = kNoRow;
    recalcCurrent();
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
}
