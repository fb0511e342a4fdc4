#pragma once
// The data set layer.
//
// TDataSet is one cursor over client-side rows (TRecordStore: typed columns,
// shared by clone cursors). Everything a cursor does lives here, once: open
// and close, states, moving, bookmarks, editing with an edit buffer, filters
// (parsed and evaluated on the client), indexes (sorted row order per
// cursor), locate, find key, calculated and lookup fields, master-detail,
// and the notifications to data sources.
//
// A concrete data set supplies only:
//   - its field definitions           doInitFieldDefs()
//   - its rows                        doOpen(): fill a store (newStore(), then
//                                     appendRow/set* on it) or share one (setStore)
//                                     doFetchMore(): optional lazy fetch of more rows
//   - writing a posted change through doApplyInsert/Update/Delete (raise to
//                                     make the post or delete fail; the rows
//                                     then stay as they were)
//   - optionally doClose(), doRefresh() (default: reread nothing, resort and
//                                     refilter), canModify().
// TMemTable (mem_table.h) is the in-memory table; the SQL data sets derive
// from TDataSet in platform/db.
//
// Values: the store and the edit buffer hold canonical values (qint64, bool,
// double for numbers and date-times as TDateTime, QString, QByteArray; an
// invalid QVariant is null); TField::value() shows them as int, QDate,
// QDateTime... and AsString uses the fixed stored forms of platform/text.
// Texts compare by character codes (ordinal), optionally ignoring case.
//
// Fields: persistent fields (created before opening with createField /
// addField) stay across close and open; without any, opening creates one
// field per definition and closing frees them. Field values are read through
// the current record: the store row, or the edit buffer while editing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "platform/dataset/field.h"
#include "platform/dataset/field_def.h"
#include "platform/dataset/record_store.h"

class TDataSource;
class TFilterExpression;

enum class TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsOpening
};

// What a data set tells its data sources.
enum class TDataEvent {
    deFieldChange,     // a field of the current record changed (field given)
    deRecordChange,    // the current record's values changed as a whole (cancel)
    deDataSetChange,   // rows changed or reordered (open, post, delete, filter, index, refresh)
    deDataSetScroll,   // the current record moved
    deLayoutChange,    // the fields changed (visibility, order, labels)
    deUpdateRecord,    // before post: controls write pending edits
    deUpdateState      // the state changed
};

// Answer of OnPostError.
enum class TDataAction { daFail, daAbort, daRetry };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

// A record's place, valid until the record is deleted or the rows reloaded.
using TBookmark = qint64;
inline constexpr TBookmark kNoBookmark = -1;

// Values handed to the apply hooks, one per field definition (store column).
using TRowValues = QVariantList;

class TDataSet : public QObject, protected TRecordStoreListener
{
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // Open and close. Opening a data set that is open does nothing.
    void open();
    void close();
    bool active() const { return m_state != TDataSetState::dsInactive; }
    void setActive(bool on) { on ? open() : close(); }
    TDataSetState state() const { return m_state; }
    // Rereads the rows (SQL data sets) or reapplies order and filter, keeping
    // the current record when it still exists.
    void refresh();

    // Moving. Next on the last record sets Eof, Prior on the first sets Bof.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);          // returns the distance moved
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount() const;           // records visible through filter and range
    int recNo() const;                 // 1-based; 0 without a current record
    // Where a view shows the record being inserted: after the last record when
    // appending, else in place of the current one; -1 when not inserting.
    int insertViewRow() const;
    void setRecNo(int recNo);

    // Bookmarks.
    TBookmark bookmark() const;        // kNoBookmark without a current record
    bool bookmarkValid(TBookmark bm) const;
    void gotoBookmark(TBookmark bm);   // raises "Запись не найдена" for a stale one
    static int compareBookmarks(TBookmark a, TBookmark b);

    // Editing. Post writes through doApplyInsert/Update (a failure raises
    // after OnPostError and leaves the state unchanged); Cancel drops the buffer.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Appends a record with the given values (by field position) and posts it.
    void appendRecord(const QVariantList& values);
    bool canModify() const;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    // Posts or cancels a pending edit (post when modified).
    void checkBrowseMode();
    bool modified() const { return m_modified; }

    // Controls (nested).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Field definitions and fields.
    TFieldDefs& fieldDefs() { return m_fieldDefs; }
    const TFieldDefs& fieldDefs() const { return m_fieldDefs; }
    // Fills the field definitions without opening.
    void updateFieldDefs();
    int fieldCount() const { return int(m_fields.size()); }
    TField* field(int index) const;    // raises EListError out of range
    const std::vector<TField*>& fields() const { return m_fieldList; }
    TField* findField(const QString& name) const;   // ignores letter case; nullptr when absent
    TField* fieldByName(const QString& name) const; // raises "Поле '%s' не найдено"
    TField* fieldByNumber(int fieldNo) const;
    QStringList fieldNames() const;
    // Persistent fields (data set inactive): from a definition, or of any kind.
    TField* createField(const QString& fieldDefName);
    TField* addField(const QString& name, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::fkData);
    void removeField(TField* field);
    void clearFields();
    bool defaultFields() const { return m_defaultFields; }
    // Values of several fields (";"-separated names) of the current record:
    // a single value for one name, a QVariantList for more.
    QVariant fieldValues(const QString& names) const;

    // Filters: the text is parsed when filtering is on (a bad text raises
    // EFilterError from setFilter / setFiltered / open).
    const QString& filter() const { return m_filterText; }
    virtual void setFilter(const QString& text);
    bool filtered() const { return m_filtered; }
    void setFiltered(bool on);
    TFilterOptions filterOptions() const { return m_filterOptions; }
    void setFilterOptions(TFilterOptions options);

    // Indexes: field names ";"-separated, or a named index definition.
    const QString& indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString& names);
    const QString& indexName() const { return m_indexName; }
    void setIndexName(const QString& name);
    TIndexDefs& indexDefs() { return m_indexDefs; }
    const TIndexDefs& indexDefs() const { return m_indexDefs; }
    void addIndex(const QString& name, const QString& fields, unsigned options = 0,
                  const QString& descFields = {}, const QString& caseInsFields = {});
    void deleteIndex(const QString& name);
    // The fields of the current index (from IndexFieldNames or the named index).
    QStringList currentIndexFields() const;

    // Searching. Locate moves to the first matching record (in index order)
    // and returns whether it found one. values: one value, or a QVariantList
    // for several ";"-separated fields.
    bool locate(const QString& keyFields, const QVariant& values, TLocateOptions options = 0);
    // Like locate, without moving: the value(s) of resultFields, or an invalid
    // QVariant when no record matches.
    QVariant lookup(const QString& keyFields, const QVariant& values, const QString& resultFields);
    // Exact search on the leading fields of the current index; raises when no
    // index is current.
    bool findKey(const QVariantList& values);
    void findNearest(const QVariantList& values);

    // Master-detail: the detail shows the records whose detailFields equal
    // the master's masterFields; a new detail record takes the master values.
    // Without detail fields, the leading fields of the current index are used.
    TDataSource* masterSource() const;
    void setMasterSource(TDataSource* source);
    const QString& masterFields() const { return m_masterFields; }
    void setMasterFields(const QString& names);
    const QString& detailFields() const { return m_detailFields; }
    void setDetailFields(const QString& names);

    // Rows without moving the cursor (views, exports, the cube loader).
    // viewRow is 0-based in the current order and filter.
    TRowId rowAt(int viewRow) const;
    QVariant valueAt(int viewRow, const TField* field);
    QString displayTextAt(int viewRow, const TField* field);
    // The view row of the current record, -1 without one.
    int currentViewRow() const;
    // The store behind the cursor (nullptr while closed).
    TRecordStore* store() const { return m_store.get(); }
    std::shared_ptr<TRecordStore> sharedStore() const { return m_store; }

    // Events; assigning replaces the previous handler.
    using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
    using TDataSetErrorEvent = std::function<void(TDataSet*, const EQnError&, TDataAction&)>;
    void setBeforeOpen(TDataSetNotifyEvent fn) { m_beforeOpen = std::move(fn); }
    void setAfterOpen(TDataSetNotifyEvent fn) { m_afterOpen = std::move(fn); }
    void setBeforeClose(TDataSetNotifyEvent fn) { m_beforeClose = std::move(fn); }
    void setAfterClose(TDataSetNotifyEvent fn) { m_afterClose = std::move(fn); }
    void setBeforeInsert(TDataSetNotifyEvent fn) { m_beforeInsert = std::move(fn); }
    void setAfterInsert(TDataSetNotifyEvent fn) { m_afterInsert = std::move(fn); }
    void setBeforeEdit(TDataSetNotifyEvent fn) { m_beforeEdit = std::move(fn); }
    void setAfterEdit(TDataSetNotifyEvent fn) { m_afterEdit = std::move(fn); }
    void setBeforePost(TDataSetNotifyEvent fn) { m_beforePost = std::move(fn); }
    void setAfterPost(TDataSetNotifyEvent fn) { m_afterPost = std::move(fn); }
    void setBeforeCancel(TDataSetNotifyEvent fn) { m_beforeCancel = std::move(fn); }
    void setAfterCancel(TDataSetNotifyEvent fn) { m_afterCancel = std::move(fn); }
    void setBeforeDelete(TDataSetNotifyEvent fn) { m_beforeDelete = std::move(fn); }
    void setAfterDelete(TDataSetNotifyEvent fn) { m_afterDelete = std::move(fn); }
    void setBeforeScroll(TDataSetNotifyEvent fn) { m_beforeScroll = std::move(fn); }
    void setAfterScroll(TDataSetNotifyEvent fn) { m_afterScroll = std::move(fn); }
    void setAfterRefresh(TDataSetNotifyEvent fn) { m_afterRefresh = std::move(fn); }
    void setOnNewRecord(TDataSetNotifyEvent fn) { m_onNewRecord = std::move(fn); }
    void setOnCalcFields(TDataSetNotifyEvent fn) { m_onCalcFields = std::move(fn); }
    void setOnPostError(TDataSetErrorEvent fn) { m_onPostError = std::move(fn); }
    void setOnDeleteError(TDataSetErrorEvent fn) { m_onDeleteError = std::move(fn); }
    const TDataSetNotifyEvent& beforeOpen() const { return m_beforeOpen; }
    const TDataSetNotifyEvent& afterOpen() const { return m_afterOpen; }
    const TDataSetNotifyEvent& beforeClose() const { return m_beforeClose; }
    const TDataSetNotifyEvent& afterClose() const { return m_afterClose; }
    const TDataSetNotifyEvent& beforeInsert() const { return m_beforeInsert; }
    const TDataSetNotifyEvent& afterInsert() const { return m_afterInsert; }
    const TDataSetNotifyEvent& beforeEdit() const { return m_beforeEdit; }
    const TDataSetNotifyEvent& afterEdit() const { return m_afterEdit; }
    const TDataSetNotifyEvent& beforePost() const { return m_beforePost; }
    const TDataSetNotifyEvent& afterPost() const { return m_afterPost; }
    const TDataSetNotifyEvent& beforeCancel() const { return m_beforeCancel; }
    const TDataSetNotifyEvent& afterCancel() const { return m_afterCancel; }
    const TDataSetNotifyEvent& beforeDelete() const { return m_beforeDelete; }
    const TDataSetNotifyEvent& afterDelete() const { return m_afterDelete; }
    const TDataSetNotifyEvent& beforeScroll() const { return m_beforeScroll; }
    const TDataSetNotifyEvent& afterScroll() const { return m_afterScroll; }
    const TDataSetNotifyEvent& afterRefresh() const { return m_afterRefresh; }
    const TDataSetNotifyEvent& onNewRecord() const { return m_onNewRecord; }
    const TDataSetNotifyEvent& onCalcFields() const { return m_onCalcFields; }
    const TDataSetErrorEvent& onPostError() const { return m_onPostError; }
    const TDataSetErrorEvent& onDeleteError() const { return m_onDeleteError; }

    // Data sources attached (TDataSource::setDataSet keeps this list).
    const std::vector<TDataSource*>& dataSources() const { return m_dataSources; }

signals:
    // Any change of the rows or of the open state (lookup caches listen).
    void contentChanged();

protected:
    // ---- What a concrete data set supplies ----
    // Fill fieldDefs() (called by updateFieldDefs and, when they are empty, by open).
    virtual void doInitFieldDefs() {}
    // Make the rows ready: newStore() and fill it, or setStore() a shared one.
    virtual void doOpen() = 0;
    // Lazy fetch: append up to maxRows more rows to the store; return whether
    // more remain. Called when a cursor runs past the rows fetched so far.
    virtual bool doFetchMore(int maxRows) { Q_UNUSED(maxRows); return false; }
    virtual void doClose() {}
    // Reread the rows (default: keep them).
    virtual void doRefresh() {}
    // Write a posted change to where the rows come from. values are per store
    // column; an insert may change newValues (generated keys) before they are
    // stored. Raise to refuse.
    virtual void doApplyInsert(TRowValues& newValues) { Q_UNUSED(newValues); }
    virtual void doApplyUpdate(const TRowValues& oldValues, TRowValues& newValues)
    { Q_UNUSED(oldValues); Q_UNUSED(newValues); }
    virtual void doApplyDelete(const TRowValues& oldValues) { Q_UNUSED(oldValues); }
    virtual bool doCanModify() const { return true; }
    // The store's creating data set died (clone cursors).
    virtual void doStoreOwnerDestroyed() {}

    // ---- Helpers for doOpen ----
    // A new store over the current field definitions, made current.
    TRecordStore& newStore();
    void setStore(std::shared_ptr<TRecordStore> store);
    // Whether more rows may still come through doFetchMore.
    void setMoreRowsPending(bool pending) { m_morePending = pending; }
    // Raises when the data set is not active / not in browse state.
    void checkActive() const;
    void checkInactive() const;
    // Sends an event to every attached data source (unless controls are disabled).
    void dataEvent(TDataEvent event, TField* field = nullptr)
    {
        // Controls disabled: only what they are owed afterwards is noted.
        if (m_disableCount > 0 && event != TDataEvent::deUpdateRecord && !m_inCalc && !m_useCtx) {
            (event == TDataEvent::deUpdateState ? m_pendingState : m_pendingChange) = true;
            return;
        }
        sendDataEvent(event, field);
    }
    // Copies filter, index and master settings from another cursor.
    void copyCursorSettings(const TDataSet& other);

    // TRecordStoreListener
    void storeChanged() override;
    void storeOwnerDestroyed() override;
    void storeRetired() override;

protected:
    // Raises EDataSetError, prefixed with the data set's name when it has one.
    [[noreturn]] void fail(const QString& message) const;

private:
    friend class TField;
    friend class TDataSource;
    struct RowReader;

    void sendDataEvent(TDataEvent event, TField* field);

    // Field access (TField).
    QVariant fieldCanonical(const TField* field) const;
    // The store row a data field reads now (kNoRow: no current record);
    // false while it reads the edit buffer.
    bool storeRowOf(const TField* field, TRowId& row) const;
    QVariant fieldOldCanonical(const TField* field) const;
    void setFieldValue(TField* field, const QVariant& value);
    // setFieldValue in two steps, for setters that convert on their own:
    // raises when the field may not be written now; writes a canonical value.
    void checkFieldWritable(const TField* field) const;
    void writeFieldValue(TField* field, TCanonicalValue value);
    void writeFieldText(TField* field, const QString& text);
    // What follows an accepted value: OnChange, calculations, the event.
    void fieldWritten(TField* field, bool calcField);
    void fieldLayoutChanged();
    void moveField(TField* field, int index);
    QVariant canonicalAt(int viewRow, const TField* field);
    bool readsBuffer() const;

    // Fields.
    void createDefaultFields();
    void bindFields();
    void unbindFields();
    void detachStore();

    // Calculated and lookup values.
    void computeCalc();
    void recalcCurrent();
    const QVariant& ctxCalcValue(TRowId row, int slot);

    // The view.
    bool viewIsIdentity() const;
    const std::vector<TRowId>& viewRows() const;
    int viewSize() const;
    void ensureView();
    void rebuildView();
    void fetchAll();
    bool fetchMoreRows();
    void setPosition(int pos);
    TRowId currentRow();
    void moveTo(int pos, bool bof, bool eof);
    void afterMove();

    // Editing.
    void checkCanModify() const;
    void beginInsert(bool appending);
    TRowValues rowValues(TRowId row) const;
    TRowValues bufferValues() const;
    void clearBuffer(size_t n);
    // Whether the apply hook a post calls is this class's own, which does
    // nothing with the values it is handed.
    bool applyHookIsDefault(bool inserting) const;
    void placeAfterWrite(TRowId row, bool inserted, bool fresh);
    void setState(TDataSetState state);

    // Sources, filters, indexes, searching, master-detail.
    void registerDataSource(TDataSource* ds);
    void unregisterDataSource(TDataSource* ds);
    std::unique_ptr<TFilterExpression> compileFilter(const QString& text, TFilterOptions options);
    void changeFilter(const QString& text, bool on, TFilterOptions options, bool refilter);
    void filterChanged();
    int dataColumnOf(const QString& name) const;
    // The current index's fields and sort keys, worked out again only when
    // the index settings or the field binding change (posts and moves ask).
    const QStringList& indexFields() const;
    std::vector<TSortKey> currentSortKeys() const;
    void indexChanged(const QString& oldNames, const QString& oldName);
    int findRowByKey(const QStringList& names, const QVariantList& values, TLocateOptions options);
    int indexSearch(const QVariantList& values, bool exact);
    void connectMaster();
    bool masterActive() const;
    void prepareMasterValues();
    bool rowPassesMaster(TRowId row) const;
    void masterChanged();

    TFieldDefs m_fieldDefs;
    std::vector<std::unique_ptr<TField>> m_fields;   // owned
    std::vector<TField*> m_fieldList;                // in index order
    bool m_defaultFields = false;
    std::shared_ptr<TRecordStore> m_store;
    bool m_morePending = false;

    TDataSetState m_state = TDataSetState::dsInactive;
    TDataSetState m_calcSavedState = TDataSetState::dsInactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    bool m_pendingState = false;

    // The view: rows in order under filter and master range; the store's own
    // order is used directly when there is neither (m_identity).
    std::vector<TRowId> m_view;
    bool m_identity = true;
    bool m_viewDirty = true;
    quint64 m_viewVersion = 0;
    const TRecordStore* m_viewStore = nullptr;
    quint32 m_viewGeneration = 0;
    int m_pos = -1;                  // index into the view, -1 without a record
    TRowId m_posRow = kNoRow;        // the row at m_pos, to find it again

    // Edit buffer (one canonical value per store column).
    std::vector<TCanonicalValue> m_buffer;
    TRowValues m_oldValues;
    TRowId m_editRow = kNoRow;
    TRowId m_insertBefore = kNoRow;
    bool m_appending = false;

    // Calculated and lookup values of the current record, and of one other
    // row read without moving (grid rows, filters).
    std::vector<QVariant> m_calcValues;
    int m_calcCount = 0;
    TRowId m_calcRow = kNoRow;
    quint64 m_calcVersion = 0;
    bool m_inCalc = false;
    bool m_useCtx = false;
    TRowId m_ctxRow = kNoRow;
    TRowId m_ctxCacheRow = kNoRow;
    quint64 m_ctxVersion = 0;
    std::vector<QVariant> m_ctxCalcValues;

    QString m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    std::unique_ptr<TFilterExpression> m_filterExpr;

    QString m_indexFieldNames;
    QString m_indexName;
    TIndexDefs m_indexDefs;
    mutable bool m_indexCached = false;
    mutable QString m_cachedIndexFieldNames;
    mutable QString m_cachedIndexName;
    mutable std::optional<TIndexDef> m_cachedIndexDef;
    mutable QStringList m_cachedIndexFields;
    mutable bool m_sortKeysCached = false;
    mutable std::vector<TSortKey> m_cachedSortKeys;

    QPointer<TDataSource> m_masterSource;
    QMetaObject::Connection m_masterConnection;
    QString m_masterFields;
    QString m_detailFields;
    std::vector<int> m_masterCols;
    std::vector<QVariant> m_masterValues;
    bool m_masterEmpty = true;

    std::vector<TDataSource*> m_dataSources;

    TDataSetNotifyEvent m_beforeOpen, m_afterOpen, m_beforeClose, m_afterClose;
    TDataSetNotifyEvent m_beforeInsert, m_afterInsert, m_beforeEdit, m_afterEdit;
    TDataSetNotifyEvent m_beforePost, m_afterPost, m_beforeCancel, m_afterCancel;
    TDataSetNotifyEvent m_beforeDelete, m_afterDelete, m_beforeScroll, m_afterScroll;
    TDataSetNotifyEvent m_afterRefresh, m_onNewRecord, m_onCalcFields;
    TDataSetErrorEvent m_onPostError, m_onDeleteError;
};

// Text of a data set's state, for messages.
QString dataSetStateName(TDataSetState state);
