/*
 * Implements the cursor's editing. Edit and insert/append fill an edit buffer (one canonical value
 * per store column) and enter an edit state. Post hands the buffer to the apply hooks, retrying
 * while OnPostError answers daRetry, then writes it into the store and places the row in this
 * cursor's view. DeleteRecord calls doApplyDelete before removing the row. Post and delete note
 * the store and its generation before a hook runs and fail afterwards when the events it let run
 * changed the rows. Post, cancel and delete each reset the buffer, old values, edit row and
 * modified flag on their way back to browse.
 */
#include "platform/dataset/dataset_private.h"
#include <algorithm>
#include "platform/dataset/data_source.h"

using namespace dataset_internal;

namespace {

// Raised by post and deleteRecord when the checks after an apply hook find the state, edit row,
// store or store generation different from before the hook.
const QString kChangedWhileWritten = QStringLiteral("Набор данных изменён во время записи");

// Whether the rows are still those of store at that generation, row (when
// one is named) among them: a statement's write lets events run that may
// have closed, emptied or read the data set anew.
bool sameRows(const TRecordStore* now, const TRecordStore* store, quint32 generation, TRowId row)
{
    // The generation catches a store reloaded in place under the same pointer; isLive catches the
    // edited or deleted row having been removed meanwhile.
    return now == store && store->generation() == generation && (row == kNoRow || store->isLive(row));
}

} // namespace

// ---- editing ----

bool TDataSet::canModify() const
{
    return !m_readOnly && doCanModify();
}

void TDataSet::checkCanModify() const
{
    if (!canModify())
        fail(QStringLiteral("Невозможно изменить набор данных только для чтения"));
}

void TDataSet::checkBrowseMode()
{
    checkActive();
    if (isEditState(m_state)) {
        // Controls write their pending edits first, so m_modified already includes them when
        // choosing between post and cancel.
        dataEvent(TDataEvent::deUpdateRecord);
        if (m_modified)
            post();
        else
            cancel();
    }
}

void TDataSet::edit()
{
    checkActive();
    if (isEditState(m_state))
        return;
    // An empty data set has no row to edit, so edit becomes an insert and runs the insert events,
    // not the edit ones.
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    if (m_beforeEdit)
        m_beforeEdit(this);
    const TRowId row = currentRow();
    m_editRow = row;
    // The old values are kept for doApplyUpdate; the buffer starts as a copy so unwritten fields
    // keep reading the row's values.
    m_oldValues = rowValues(row);
    m_buffer.clear();
    for (const QVariant& v : m_oldValues)
        m_buffer.push_back(TCanonicalValue::of(v));
    m_modified = false;
    setState(TDataSetState::dsEdit);
    recalcCurrent();
    if (m_afterEdit)
        m_afterEdit(this);
}

void TDataSet::beginInsert(bool appending)
{
    checkActive();
    // A pending edit is posted or cancelled first; a failing post raises here, before BeforeInsert
    // runs.
    checkBrowseMode();
    checkCanModify();
    if (m_beforeInsert)
        m_beforeInsert(this);
    if (appending && m_beforeScroll)
        m_beforeScroll(this);
    m_appending = appending;
    m_insertBefore = appending ? kNoRow : currentRow();
    m_editRow = kNoRow;
    // Sized by store columns, not fields, because post writes the buffer column by column into the
    // row.
    clearBuffer(size_t(m_store->columnCount()));
    // The new record's calculated and lookup values are empty from the
    // moment its state is announced, not those of the record it left.
    m_calcValues.assign(size_t(m_calcCount), QVariant());
    m_oldValues.clear();
    m_modified = false;
    setState(TDataSetState::dsInsert);
    // A detail record takes the master's values.
    if (masterActive()) {
        prepareMasterValues();
        // The master values go in before OnNewRecord, so a handler sees them and may still change
        // them.
        for (size_t i = 0; i < m_masterCols.size(); ++i)
            m_buffer[size_t(m_masterCols[i])] = TCanonicalValue::of(m_masterValues[i]);
    }
    if (m_onNewRecord)
        m_onNewRecord(this);
    // Reset after OnNewRecord so defaults set there do not count as edits: checkBrowseMode then
    // cancels such an insert instead of posting it.
    m_modified = false;
    recalcCurrent();
    if (appending && m_afterScroll)
        m_afterScroll(this);
    if (m_afterInsert)
        m_afterInsert(this);
}

void TDataSet::append()
{
    beginInsert(true);
}

void TDataSet::insert()
{
    beginInsert(false);
}

TRowValues TDataSet::rowValues(TRowId row) const
{
    TRowValues out;
    const int n = m_store->columnCount();
    out.reserve(n);
    // Without a row (kNoRow) the list still has one null per column.
    for (int c = 0; c < n; ++c)
        out << (row == kNoRow ? QVariant() : m_store->canonicalValue(row, c));
    return out;
}

// n null values; the buffer keeps its room from record to record.
void TDataSet::clearBuffer(size_t n)
{
    for (TCanonicalValue& v : m_buffer)
        v.clear();
    m_buffer.resize(n);
}

TRowValues TDataSet::bufferValues() const
{
    TRowValues out;
    out.reserve(qsizetype(m_buffer.size()));
    for (const TCanonicalValue& v : m_buffer)
        out << v.toVariant();
    return out;
}

bool TDataSet::applyHookIsDefault(bool inserting) const
{
#if defined(__GNUC__) && !defined(__clang__)
    // The function a virtual call lands on, through GCC's bound member
    // function pointers; other compilers always build the values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    auto* self = const_cast<TDataSet*>(this);
    if (inserting) {
        using Fn = void (*)(TDataSet*, TRowValues&);
        // Calling through self resolves the override; an address equal to the base method's own
        // means no derived class replaced it.
        return Fn(self->*(&TDataSet::doApplyInsert)) == Fn(&TDataSet::doApplyInsert);
    }
    using Fn = void (*)(TDataSet*, const TRowValues&, TRowValues&);
    return Fn(self->*(&TDataSet::doApplyUpdate)) == Fn(&TDataSet::doApplyUpdate);
#pragma GCC diagnostic pop
#else
    Q_UNUSED(inserting);
    // Elsewhere post always counts as hooked: it builds the values and runs the check after the
    // hook.
    return false;
#endif
}

void TDataSet::post()
{
    checkActive();
    if (!isEditState(m_state))
        return;
    dataEvent(TDataEvent::deUpdateRecord);
    if (m_beforePost)
        m_beforePost(this);
    for (TField* f : m_fieldList) {
        // Only data fields are checked; autoinc fields are skipped because post fills them below.
        // A field without a buffer column counts as empty.
        if (f->fieldKind() != TFieldKind::fkData || !f->required() || f->dataType() == TFieldType::ftAutoInc)
            continue;
        const int c = f->column();
        if (c < 0 || size_t(c) >= m_buffer.size() || m_buffer[size_t(c)].isNull())
            fail(QStringLiteral("Поле '%1' должно иметь значение").arg(f->displayName()));
    }
    const bool inserting = m_state == TDataSetState::dsInsert;
    ensureView();
    // The values are handed to a hook of a derived class only: this class's
    // own does nothing with them, so they are not built for it and the
    // buffer goes straight into the row.
    const bool hooked = !applyHookIsDefault(inserting);
    const TDataSetState posting = m_state;
    const TRowId editRow = m_editRow;
    const TRecordStore* store = m_store.get();
    const quint32 generation = store->generation();
    TRowValues newValues;
    // Each try rebuilds newValues from the buffer, so changes a failed hook made to them are
    // dropped. daFail and daAbort both rethrow, leaving the edit state and buffer as they were.
    while (hooked) {
        newValues = bufferValues();
        try {
            if (inserting)
                doApplyInsert(newValues);
            else
                doApplyUpdate(m_oldValues, newValues);
            break;
        } catch (const EQnError& e) {
            TDataAction action = TDataAction::daFail;
            if (m_onPostError)
                m_onPostError(this, e, action);
            if (action == TDataAction::daRetry)
                continue;
            throw;
        }
    }
    // A database's statement lets the window's events run: the record it
    // wrote has nowhere to go here when they closed, cancelled or read
    // this data set again meanwhile.
    if (hooked && (m_state != posting || m_editRow != editRow || !sameRows(m_store.get(), store, generation, editRow)))
        fail(kChangedWhileWritten);
    // Taken before the row is added or written, so placeAfterWrite knows whether it may adjust the
    // view in place rather than rebuild it.
    const bool fresh = !m_viewDirty && m_viewStore == m_store.get() && m_viewGeneration == m_store->generation()
                       && m_viewVersion == m_store->version();
    TRowId row;
    const int columns = m_store->columnCount();
    if (inserting) {
        row = m_appending ? m_store->appendRow() : m_store->insertRowBefore(m_insertBefore);
        for (int c = 0; m_store->hasAutoInc() && c < columns; ++c) {
            if (m_store->columnType(c) != TFieldType::ftAutoInc)
                continue;
            // Only a null autoinc column gets the next value; a value from the buffer or a key set
            // by the hook is kept.
            if (hooked && !newValues.value(c).isValid())
                newValues[c] = QVariant(m_store->nextAutoInc(c));
            else if (!hooked && size_t(c) < m_buffer.size() && m_buffer[size_t(c)].isNull())
                m_buffer[size_t(c)] = TCanonicalValue::ofInt(m_store->nextAutoInc(c));
        }
    } else {
        row = m_editRow;
    }
    int given;
    if (hooked) {
        // A hook may shorten newValues: with 3 values for 5 columns, columns 3 and 4 become null
        // in the loop below.
        given = int(std::min<qsizetype>(newValues.size(), columns));
        for (int c = 0; c < given; ++c)
            m_store->setCanonical(row, c, newValues.at(c));
        newValues = TRowValues();
    } else {
        given = int(std::min<size_t>(m_buffer.size(), size_t(columns)));
        for (int c = 0; c < given; ++c)
            m_store->setCanonical(row, c, m_buffer[size_t(c)]);
    }
    for (int c = given; c < columns; ++c)
        m_store->setNull(row, c);
    clearBuffer(m_buffer.size());
    m_oldValues.clear();
    m_modified = false;
    m_posRow = row;
    m_editRow = kNoRow;
    // Set directly rather than through setState, so deUpdateState goes out only after the row is
    // placed and its calculated values are refreshed.
    m_state = TDataSetState::dsBrowse;
    placeAfterWrite(row, inserting, fresh);
    m_bof = m_eof = false;
    // A posted row that fails the filter or master range can leave the view empty.
    if (viewSize() == 0)
        m_bof = m_eof = true;
    // Forces recalcCurrent to compute the values again for the posted row.
    m_calcRow = kNoRow;
    recalcCurrent();
    // Lets other cursors sharing the store learn that the rows changed.
    m_store->notifyChanged(this);
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterPost)
        m_afterPost(this);
}

// Puts a posted row into this cursor's view without a full rebuild where it can.
void TDataSet::placeAfterWrite(TRowId row, bool inserted, bool fresh)
{
    // A stale view, or one whose identity mode no longer matches the filter and master settings,
    // is rebuilt around the posted row.
    if (!fresh || m_identity != viewIsIdentity()) {
        m_posRow = row;
        rebuildView();
        return;
    }
    // In identity mode the view is the store order: an appended row is last, an inserted one is
    // searched for, and an edited row keeps m_pos.
    if (m_identity) {
        const auto& order = m_store->order();
        if (inserted && m_appending)
            m_pos = int(order.size()) - 1;
        else if (inserted) {
            m_pos = int(std::find(order.begin(), order.end(), row) - order.begin());
        }
        m_posRow = row;
        m_viewVersion = m_store->version();
        return;
    }
    // Take the row out (an edit) and put it back where order and filter say.
    if (!inserted) {
        auto it = std::find(m_view.begin(), m_view.end(), row);
        if (it != m_view.end())
            m_view.erase(it);
    }
    // The comma runs prepareMasterValues before rowPassesMaster reads the master values.
    bool visible = !masterActive() || (prepareMasterValues(), rowPassesMaster(row));
    if (visible && m_filterExpr && !m_filterExpr->isEmpty()) {
        RowReader rec;
        rec.ds = this;
        rec.st = m_store.get();
        rec.row = row;
        visible = m_filterExpr->evaluate(rec);
    }
    const int oldPos = m_pos;
    if (visible) {
        const auto keys = currentSortKeys();
        size_t at;
        if (!keys.empty()) {
            QVariantList key;
            for (const TSortKey& k : keys)
                key << m_store->canonicalValue(row, k.column);
            // upper_bound places the row after equal keys: with sorted values 1, 2, 2, 3, a new 2
            // goes in at index 3. The element argument is ignored because the key is built once
            // above.
            auto it = std::upper_bound(m_view.begin(), m_view.end(), row, [&](TRowId, TRowId r) {
                return m_store->compareValues(key, r, keys, int(keys.size())) < 0;
            });
            at = size_t(it - m_view.begin());
        } else if (inserted && !m_appending && m_insertBefore != kNoRow) {
            auto it = std::find(m_view.begin(), m_view.end(), m_insertBefore);
            at = size_t(it - m_view.begin());
        } else if (inserted) {
            at = m_view.size();
        } else {
            // Without sort keys an edited row goes back where it was, clamped to the shortened
            // view.
            at = size_t(std::clamp(oldPos, 0, int(m_view.size())));
        }
        m_view.insert(m_view.begin() + qsizetype(at), row);
        m_pos = int(at);
        m_posRow = row;
    } else {
        // A row that no longer shows leaves the cursor on the same index: oldPos 4 in a view of 4
        // becomes 3.
        m_pos = m_view.empty() ? -1 : std::clamp(oldPos, 0, int(m_view.size()) - 1);
        m_posRow = m_pos >= 0 ? m_view[size_t(m_pos)] : kNoRow;
    }
    m_viewVersion = m_store->version();
}

void TDataSet::cancel()
{
    checkActive();
    if (!isEditState(m_state))
        return;
    if (m_beforeCancel)
        m_beforeCancel(this);
    // An inserted record never reached the store and an edited row was not written, so dropping
    // the buffer restores both.
    m_buffer.clear();
    m_oldValues.clear();
    m_modified = false;
    m_editRow = kNoRow;
    m_state = TDataSetState::dsBrowse;
    ensureView();
    m_calcRow = kNoRow;
    recalcCurrent();
    dataEvent(TDataEvent::deUpdateState);
    dataEvent(TDataEvent::deDataSetChange);
    if (m_afterCancel)
        m_afterCancel(this);
}

void TDataSet::deleteRecord()
{
    checkActive();
    // A record being inserted is not in the store yet, so deleting it is a cancel without the
    // delete events or hook.
    if (m_state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (isEmpty())
        fail(QStringLiteral("Невозможно выполнить операцию на пустом наборе данных"));
    checkCanModify();
    if (m_beforeDelete)
        m_beforeDelete(this);
    // A pending edit is dropped without post or the cancel events before its row is deleted.
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_oldValues.clear();
        m_modified = false;
        m_state = TDataSetState::dsBrowse;
    }
    const TRowId row = currentRow();
    const TRowValues old = rowValues(row);
    const TRecordStore* store = m_store.get();
    const quint32 generation = store->generation();
    while (true) {
        try {
            doApplyDelete(old);
            break;
        } catch (const EQnError& e) {
            TDataAction action = TDataAction::daFail;
            if (m_onDeleteError)
                m_onDeleteError(this, e, action);
            if (action == TDataAction::daRetry)
                continue;
            throw;
        }
    }
    if (m_state != TDataSetState::dsBrowse || !sameRows(m_store.get(), store, generation, row))
        fail(kChangedWhileWritten);
    const int pos = m_pos;
    // Taken before deleteRow, so the view can lose just this entry instead of being rebuilt.
    const bool fresh = !m_viewDirty && m_viewVersion == m_store->version();
    m_store->deleteRow(row);
    if (fresh && !m_identity) {
        m_view.erase(m_view.begin() + pos);
        m_viewVersion = m_store->version();
    } else if (fresh) {
        m_viewVersion = m_store->version();
    }
    m_posRow = kNoRow;
    // The same index now holds the following record: deleting the 3rd of 5 makes the former 4th
    // current; deleting the last sets Eof.
    setPosition(pos);
    m_bof = viewSize() == 0;
    m_eof = viewSize() == 0 || pos >= viewSize();
    m_calcRow = kNoRow;
    recalcCurrent();
    m_store->notifyChanged(this);
    dataEvent(TDataEvent::deDataSetChange);
    emit contentChanged();
    if (m_afterDelete)
        m_afterDelete(this);
}

void TDataSet::appendRecord(const QVariantList& values)
{
    append();
    try {
        // Values map to fields by position; calculated and lookup fields take up a position but
        // are not written.
        for (int i = 0; i < values.size() && i < int(m_fieldList.size()); ++i)
            if (m_fieldList[size_t(i)]->fieldKind() == TFieldKind::fkData)
                m_fieldList[size_t(i)]->setValue(values[i]);
        post();
    } catch (...) {
        // Any failure while setting values or posting cancels the insert, so the data set is not
        // left in insert state.
        if (isEditState(m_state))
            cancel();
        throw;
    }
}

void TDataSet::setState(TDataSetState state)
{
    // No deUpdateState is sent when the state does not change.
    if (m_state == state)
        return;
    m_state = state;
    dataEvent(TDataEvent::deUpdateState);
}
