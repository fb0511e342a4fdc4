#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>
#include "platform/dataset/canonical_value.h"
#include "platform/dataset/field_def.h"

// A row's stable number inside one store. It stays valid until the row is
// deleted or the store is emptied (the generation then changes).
using TRowId = quint32;
inline constexpr TRowId kNoRow = 0xFFFFFFFFu;

// One key of a row order: a column, descending, ignoring letter case.
struct TSortKey
{
    int column = 0;
    bool descending = false;
    bool caseInsensitive = false;
};

// Told by a store about changes made through another cursor.
class TRecordStoreListener
{
public:
    virtual ~TRecordStoreListener() = default;
    // Rows were added, changed or deleted by someone else (origin).
    virtual void storeChanged() = 0;
    // The data set that created the store is being destroyed; the store
    // itself lives on while a cursor still holds it.
    virtual void storeOwnerDestroyed() = 0;
    // The store was replaced by a new one (the table was created anew); the
    // cursor closes and takes the new rows when it opens again.
    virtual void storeRetired() = 0;
};

// The client-side rows of a data set: one typed column per field definition
// (integers, doubles for numbers and date-times, one character arena per
// string column, a null bitmap), shared by clone cursors. Data sets fill it
// when they open; cursors keep their own order and filter over it.
class TRecordStore
{
public:
    explicit TRecordStore(const TFieldDefs& defs);
    ~TRecordStore();
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    // How a column holds its values: Bool and the integer kinds as integers,
    // numbers and date-times as doubles, strings and memos as text.
    enum class Storage { Bool, Int32, Int64, Double, Text, Bytes, Variant };

    const TFieldDefs& fieldDefs() const { return m_defs; }
    int columnCount() const { return m_defs.count(); }
    Storage storage(int column) const;
    int columnOf(const QString& name) const { return m_defs.indexOf(name); }
    TFieldType columnType(int column) const;
    // Whether a column is of the autoincrement type.
    bool hasAutoInc() const { return m_hasAutoInc; }
    // Takes names' letter case and the attributes (required, hidden, read-only,
    // precision ...) of definitions of the same structure.
    void setFieldDefAttributes(const TFieldDefs& defs);

    // Rows.
    int rowCount() const { return int(m_order.size()); }
    // Live rows in the order they were appended or inserted.
    const std::vector<TRowId>& order() const { return m_order; }
    bool isLive(TRowId row) const;
    void reserve(int rows);
    // A new row with every value null, at the end of the natural order.
    TRowId appendRow();
    // A new row placed before `before` in the natural order (at the end when
    // `before` is kNoRow or not live).
    TRowId insertRowBefore(TRowId before);
    void deleteRow(TRowId row);
    // Drops every row (and the space of their texts).
    void clear();

    // Values. Integer and Boolean columns hold qint64, numbers and date-times
    // hold double (TDateTime for dates), strings and memos text, binary kinds bytes.
    bool isNull(TRowId row, int column) const;
    qint64 intValue(TRowId row, int column) const;
    double floatValue(TRowId row, int column) const;
    QStringView stringValue(TRowId row, int column) const;
    // The stored text form of any column (see canonicalToText), "" for null.
    QString text(TRowId row, int column) const;
    QByteArray bytesValue(TRowId row, int column) const;
    // Any column as a QVariant: qint64/int, double, bool, QDate, QTime,
    // QDateTime, QString, QByteArray; an invalid QVariant for null.
    QVariant value(TRowId row, int column) const;

    void setNull(TRowId row, int column);
    void setInt(TRowId row, int column, qint64 value);
    void setFloat(TRowId row, int column, double value);
    void setString(TRowId row, int column, QStringView value);
    // The same from UTF-8 bytes, decoded straight into the column's storage.
    void setStringUtf8(TRowId row, int column, QByteArrayView utf8);
    void setBytes(TRowId row, int column, const QByteArray& value);
    // Converts to the column's type; raises EConvertError when it cannot.
    void setValue(TRowId row, int column, const QVariant& value);

    // Order of two rows by one column: nulls first, numbers numerically,
    // texts by character codes (optionally ignoring case).
    int compare(TRowId a, TRowId b, int column, bool caseInsensitive = false) const;

    // Sorts rows by the keys, keeping the given order among equal keys.
    void sortRows(std::vector<TRowId>& rows, const std::vector<TSortKey>& keys) const;
    // Order of a row against key values (canonical, one per leading key):
    // negative when the values sort before the row.
    int compareValues(const QVariantList& values, TRowId row, const std::vector<TSortKey>& keys,
                      int count) const;

    // The rows (of those given, in their order) whose integer column holds
    // a value from low to high; every row given for a column of another kind.
    void rowsWithIntIn(const std::vector<TRowId>& rows, int column, qint64 low, qint64 high,
                       std::vector<TRowId>& found) const;

    // Position in rows of the first row whose column equals a canonical
    // non-null number or Boolean; -1 when none.
    int findEqual(const std::vector<TRowId>& rows, int column, const QVariant& canonical) const;

    // Next value of an autoincrement column (one more than the largest given).
    qint64 nextAutoInc(int column);

    // Changes with every row change; cursors rebuild their order when it moved.
    quint64 version() const { return m_version; }
    // Changes when the store is emptied: row ids and bookmarks of before die.
    quint32 generation() const { return m_generation; }

    // Cursors over the store.
    void attach(TRecordStoreListener* listener);
    void detach(TRecordStoreListener* listener);
    // Tells every cursor except origin that rows changed.
    void notifyChanged(const TRecordStoreListener* origin);
    void notifyOwnerDestroyed();
    void notifyRetired(const TRecordStoreListener* origin);
    const std::vector<TRecordStoreListener*>& listeners() const { return m_listeners; }

    // Bytes held by the rows (columns, text arenas, order), for measurements.
    size_t memoryBytes() const;

    // Canonical values (what the edit buffer holds): qint64 for integers,
    // bool, double for numbers and date-times (TDateTime), QString, QByteArray.
    QVariant canonicalValue(TRowId row, int column) const;
    void setCanonical(TRowId row, int column, const QVariant& canonical);
    // The same for a value held by kind: straight into the column where it
    // is of the column's own kind.
    void setCanonical(TRowId row, int column, const TCanonicalValue& canonical);

    struct Column;

private:
    Column& col(int column) { return *m_columns[size_t(column)]; }
    const Column& col(int column) const { return *m_columns[size_t(column)]; }
    TRowId newSlot();
    void growSlots(size_t capacity);
    // Room for len characters of a text column (compacting or raising when
    // the column is full); source, when it may point into the column, is
    // moved to keep first.
    char16_t* textRoom(int column, size_t len, QStringView* source, QString& keep, quint32& off);
    static quint32 newGeneration();

    TFieldDefs m_defs;
    std::vector<std::unique_ptr<Column>> m_columns;
    std::vector<TRowId> m_order;          // live rows, natural order
    std::vector<quint64> m_live;          // bit per slot
    TRowId m_slots = 0;                   // slots used (live and dead)
    size_t m_capacity = 0;                // slots the columns have room for
    quint64 m_version = 0;
    quint32 m_generation = 0;
    bool m_hasAutoInc = false;
    std::vector<TRecordStoreListener*> m_listeners;
};

// Converts any value to the canonical form of a field type (see
// TRecordStore::canonicalValue); null stays an invalid QVariant, and an empty
// text is null for every non-string type. Raises EConvertError naming the
// field (fieldName: the name a user knows it by) when the value does not fit.
QVariant toCanonical(const QVariant& value, TFieldType type, int size = 0,
                     const QString& fieldName = {});
// The same as toCanonical(QVariant(value), type, size, fieldName), for a
// value of a known kind: the typed field setters' way in, without the
// general conversion (and without a QVariant) where the field holds that kind.
TCanonicalValue canonicalOfFloat(double value, TFieldType type, int size = 0, const QString& fieldName = {});
TCanonicalValue canonicalOfInt(qint64 value, TFieldType type, int size = 0, const QString& fieldName = {});
TCanonicalValue canonicalOfBool(bool value, TFieldType type, int size = 0, const QString& fieldName = {});
TCanonicalValue canonicalOfText(const QString& value, TFieldType type, int size = 0, const QString& fieldName = {});
// canonicalOfText into a value's own room (TCanonicalValue::setText) where the
// field holds text; false, with nothing written, where it does not.
bool canonicalTextInto(const QString& value, TFieldType type, int size, TCanonicalValue& into);
// The canonical form as the outside sees it: QDate, QTime, QDateTime for
// date kinds, int for the small integer kinds; others unchanged.
QVariant canonicalToExternal(const QVariant& canonical, TFieldType type);
// Stored text of a canonical value ("" for null).
QString canonicalToText(const QVariant& canonical, TFieldType type);
