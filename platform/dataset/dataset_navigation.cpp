/*
 * Keeps a view of the store's rows and moves a cursor over it. The view is the store's rows after
 * the master link and filter are applied, then sorted by the current sort keys. ensureView
 * rebuilds the view lazily, and an identity view simply is the store's own order. The cursor is
 * m_pos (an index into the view) plus m_posRow (the row at that index), so a rebuild can find the
 * same row again. Rows arrive in batches as navigation passes the end. Bookmarks pack the store
 * generation and a row id into one number.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

// ---- the view ----

bool TDataSet::viewIsIdentity() const
{
    // Identity means no non-empty filter, no index fields and no active master link; then the view
    // is exactly the store's order.
    return !(m_filterExpr && !m_filterExpr->isEmpty()) && indexFields().isEmpty() && !masterActive();
}

const std::vector<TRowId>& TDataSet::viewRows() const
{
    // Half-read rows are nobody's to see: a window event run while the
    // statement reads them finds no rows yet.
    static const std::vector<TRowId> none;
    if (m_state == TDataSetState::dsOpening)
        return none;
    // The view is cached state, so a const reader may still have to rebuild it.
    const_cast<TDataSet*>(this)->ensureView();
    // An identity view hands out the store's own order, so m_view stays empty and nothing is
    // copied.
    if (m_identity && m_store)
        return m_store->order();
    return m_view;
}

int TDataSet::viewSize() const
{
    return int(viewRows().size());
}

void TDataSet::ensureView()
{
    if (!m_store || m_state == TDataSetState::dsOpening)
        return;
    // Rebuild when flagged dirty, when the store's version moved, or when the store object itself
    // was replaced.
    if (m_viewDirty || m_viewVersion != m_store->version() || m_viewStore != m_store.get())
        rebuildView();
}

void TDataSet::rebuildView()
{
    if (!m_store)
        return;
    // Filtering, sorting and master restriction need every row to give a complete view, so pending
    // batches are read first.
    if (m_morePending && !viewIsIdentity())
        fetchAll();
    // The old row id is only meaningful in the same store and generation; otherwise it may name a
    // different row.
    const bool sameStore = m_viewStore == m_store.get() && m_viewGeneration == m_store->generation();
    const TRowId keep = sameStore ? m_posRow : kNoRow;
    const int oldPos = m_pos;
    m_identity = viewIsIdentity();
    m_view.clear();
    if (!m_identity) {
        const auto& order = m_store->order();
        const bool filter = m_filterExpr && !m_filterExpr->isEmpty();
        const bool master = masterActive();
        if (master)
            prepareMasterValues();
        // With only sorting to do, the view starts as a copy of the order.
        if (!filter && !master) {
            m_view = order;
        } else {
            RowReader rec;
            rec.ds = this;
            rec.st = m_store.get();
            m_view.reserve(order.size());
            for (TRowId r : order) {
                if (master && !rowPassesMaster(r))
                    continue;
                rec.row = r;
                if (filter && !m_filterExpr->evaluate(rec))
                    continue;
                m_view.push_back(r);
            }
        }
        const auto keys = currentSortKeys();
        if (!keys.empty())
            m_store->sortRows(m_view, keys);
    } else {
        m_view.shrink_to_fit();
    }
    m_viewDirty = false;
    m_viewVersion = m_store->version();
    m_viewStore = m_store.get();
    m_viewGeneration = m_store->generation();
    // Position recovery: with old position 5 on row 42, position 5 is kept if rows[5] is still 42,
    // else row 42 is searched for. If row 42 is gone, old position 5 is clamped, which gives 2 in
    // a three-row view.
    const auto& rows = m_identity ? m_store->order() : m_view;
    int pos = -1;
    if (keep != kNoRow) {
        if (oldPos >= 0 && oldPos < int(rows.size()) && rows[size_t(oldPos)] == keep)
            pos = oldPos;
        else {
            auto it = std::find(rows.begin(), rows.end(), keep);
            if (it != rows.end())
                pos = int(it - rows.begin());
        }
    }
    if (pos < 0 && !rows.empty())
        pos = std::clamp(oldPos, 0, int(rows.size()) - 1);
    m_pos = rows.empty() ? -1 : pos;
    m_posRow = m_pos >= 0 ? rows[size_t(m_pos)] : kNoRow;
}

void TDataSet::fetchAll()
{
    while (m_morePending) {
        // doFetchMore reports whether rows remain, so this loops until the source is exhausted.
        m_morePending = doFetchMore(100000);
    }
}

bool TDataSet::fetchMoreRows()
{
    if (!m_morePending || m_state == TDataSetState::dsOpening)
        return false;
    // The result says whether the store gained rows, not the view; a filter may still reject every
    // new row.
    const int before = m_store ? m_store->rowCount() : 0;
    m_morePending = doFetchMore(1000);
    ensureView();
    return m_store && m_store->rowCount() > before;
}

void TDataSet::setPosition(int pos)
{
    const auto& rows = viewRows();
    if (rows.empty()) {
        m_pos = -1;
        m_posRow = kNoRow;
        return;
    }
    // Out-of-range positions are clamped rather than rejected; an empty view leaves no current
    // row.
    m_pos = std::clamp(pos, 0, int(rows.size()) - 1);
    m_posRow = rows[size_t(m_pos)];
}

TRowId TDataSet::currentRow()
{
    ensureView();
    return m_pos >= 0 ? m_posRow : kNoRow;
}

int TDataSet::currentViewRow() const
{
    const_cast<TDataSet*>(this)->ensureView();
    return m_pos;
}

TRowId TDataSet::rowAt(int viewRow) const
{
    auto* self = const_cast<TDataSet*>(this);
    self->ensureView();
    // Fetches batch by batch until the requested row exists, the source is exhausted, or a batch
    // adds nothing.
    while (viewRow >= viewSize() && self->m_morePending)
        if (!self->fetchMoreRows())
            break;
    const auto& rows = viewRows();
    if (viewRow < 0 || viewRow >= int(rows.size()))
        return kNoRow;
    return rows[size_t(viewRow)];
}

QVariant TDataSet::canonicalAt(int viewRow, const TField* field)
{
    const TRowId row = rowAt(viewRow);
    if (row == kNoRow || field->column() < 0)
        return {};
    // The current row shows its edit buffer; a record being inserted is not a row yet.
    if (row == m_posRow && viewRow == m_pos && !m_useCtx && m_state != TDataSetState::dsInsert)
        return fieldCanonical(field);
    if (field->fieldKind() == TFieldKind::fkData)
        return m_store->canonicalValue(row, field->column());
    return ctxCalcValue(row, field->column());
}

QVariant TDataSet::valueAt(int viewRow, const TField* field)
{
    return canonicalToExternal(canonicalAt(viewRow, field), field->dataType());
}

QString TDataSet::displayTextAt(int viewRow, const TField* field)
{
    return field->formatValue(canonicalAt(viewRow, field));
}

// ---- moving ----

bool TDataSet::isEmpty() const
{
    if (!m_store)
        return true;
    if (viewSize() > 0)
        return false;
    // An empty view with rows pending is only empty if the next batch adds no rows to the store.
    return !const_cast<TDataSet*>(this)->fetchMoreRows();
}

int TDataSet::recordCount() const
{
    if (!m_store || m_state == TDataSetState::dsOpening)
        return 0;
    auto* self = const_cast<TDataSet*>(this);
    // A full count needs every row, so pending batches are read before counting.
    if (self->m_morePending) {
        self->fetchAll();
        self->ensureView();
    }
    return viewSize();
}

int TDataSet::insertViewRow() const
{
    if (m_state != TDataSetState::dsInsert || !m_store)
        return -1;
    // An appended record sits after the last row; an inserted one takes the current position, or 0
    // when there is none.
    if (m_appending)
        return recordCount();
    return std::max(currentViewRow(), 0);
}

int TDataSet::recNo() const
{
    // Record numbers are 1-based. While inserting, the position is used without rebuilding the
    // view; an inactive set gives 0.
    if (!active() || m_state == TDataSetState::dsInsert)
        return m_state == TDataSetState::dsInsert ? m_pos + 1 : 0;
    return currentViewRow() + 1;
}

void TDataSet::moveTo(int pos, bool setBof, bool setEof)
{
    // The before-scroll handler runs while the old position is still current.
    if (m_beforeScroll)
        m_beforeScroll(this);
    setPosition(pos);
    m_bof = setBof;
    m_eof = setEof;
    afterMove();
}

void TDataSet::afterMove()
{
    // Forgetting the calculated row forces calculated fields to be recomputed for the new row.
    m_calcRow = kNoRow;
    if (m_calcCount > 0)
        recalcCurrent();
    dataEvent(TDataEvent::deDataSetScroll);
    if (m_afterScroll)
        m_afterScroll(this);
}

void TDataSet::first()
{
    checkActive();
    checkBrowseMode();
    moveTo(0, true, viewSize() == 0);
}

void TDataSet::last()
{
    checkActive();
    checkBrowseMode();
    // The last row is only known once every batch has been read.
    fetchAll();
    moveTo(viewSize() - 1, viewSize() == 0, true);
}

void TDataSet::next()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    // At the end of the loaded rows, one more batch is tried before reporting EOF.
    if (m_pos + 1 >= viewSize() && m_morePending)
        fetchMoreRows();
    if (m_pos + 1 < viewSize())
        moveTo(m_pos + 1, false, false);
    else
        m_eof = true;
}

void TDataSet::prior()
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (m_pos > 0)
        moveTo(m_pos - 1, false, false);
    else
        m_bof = true;
}

int TDataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    ensureView();
    if (distance == 0)
        return 0;
    // Example: position 2, distance 10, five rows gives target 12, hitEnd and a clamp to 4. The
    // method moves by 2, returns 2 and sets EOF.
    int target = m_pos + distance;
    while (target >= viewSize() && m_morePending)
        if (!fetchMoreRows())
            break;
    const int size = viewSize();
    if (size == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    const bool hitEnd = target >= size, hitStart = target < 0;
    target = std::clamp(target, 0, size - 1);
    const int moved = target - m_pos;
    if (moved != 0)
        moveTo(target, hitStart, hitEnd);
    else {
        // Already at the clamped end: the flags are updated without scroll events.
        m_bof = hitStart;
        m_eof = hitEnd;
    }
    return moved;
}

void TDataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    ensureView();
    // The 1-based number is clamped into the view; for example 0 or any value on an empty view
    // becomes position 0.
    const int target = std::clamp(recNo - 1, 0, std::max(0, viewSize() - 1));
    if (target != m_pos)
        moveTo(target, false, false);
}

// ---- bookmarks ----

TBookmark TDataSet::bookmark() const
{
    if (!m_store)
        return kNoBookmark;
    const TRowId row = const_cast<TDataSet*>(this)->currentRow();
    if (row == kNoRow)
        return kNoBookmark;
    // The high 32 bits hold the store generation and the low 32 bits hold the row id.
    return (TBookmark(m_store->generation()) << 32) | TBookmark(row);
}

bool TDataSet::bookmarkValid(TBookmark bm) const
{
    // A bookmark from another generation is rejected before the row id is even read.
    if (bm < 0 || !m_store || quint32(quint64(bm) >> 32) != m_store->generation())
        return false;
    const TRowId row = TRowId(bm & 0xFFFFFFFF);
    if (!m_store->isLive(row))
        return false;
    const auto& rows = viewRows();
    // The row must also pass the current filter and master link, not just exist in the store.
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

void TDataSet::gotoBookmark(TBookmark bm)
{
    checkActive();
    checkBrowseMode();
    if (!bookmarkValid(bm))
        fail(QStringLiteral("Запись не найдена"));
    const TRowId row = TRowId(bm & 0xFFFFFFFF);
    const auto& rows = viewRows();
    const int pos = int(std::find(rows.begin(), rows.end(), row) - rows.begin());
    moveTo(pos, false, false);
}

int TDataSet::compareBookmarks(TBookmark a, TBookmark b)
{
    // Compares the packed numbers: within one generation this is row-id order, not view order.
    return a < b ? -1 : (a > b ? 1 : 0);
}
