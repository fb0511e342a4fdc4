#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include "platform/dataset/field_def.h"
#include "platform/dataset/record_store.h"
#include "platform/text/date_time.h"

class TDataSet;
class TField;

// Where a field's value comes from.
enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// An edit mask in the "mask;save;blank" notation, translated for QLineEdit.
struct TEditMaskInfo
{
    QString qtMask;          // QLineEdit::setInputMask text (with ";blank")
    bool saveLiterals = true;
    QChar blank = QLatin1Char('_');
};
// Translates "mask;save;blank" (L l A a C c 0 9 # > < <> \ : / _ !) to a Qt
// input mask; an empty mask gives an empty Qt mask.
TEditMaskInfo translateEditMask(const QString& editMask);

// One field of an open (or about to open) data set: a typed value with null.
// Data fields read the current record of their data set; calculated and
// lookup fields hold values computed for the current record.
//
// Text forms (AsString, setAsString) are the fixed stored forms: decimal
// comma, "dd.MM.yyyy", "H:mm:ss", "True"/"False". Setting an empty text makes
// a non-string field null. DisplayText applies DisplayFormat.
class TField : public QObject
{
    Q_OBJECT
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size = 0,
           TFieldKind kind = TFieldKind::fkData);
    ~TField() override;

    TDataSet* dataSet() const { return m_dataSet; }
    const QString& fieldName() const { return m_fieldName; }
    TFieldType dataType() const { return m_dataType; }
    TFieldKind fieldKind() const { return m_kind; }
    bool isCalculated() const { return m_kind == TFieldKind::fkCalculated || m_kind == TFieldKind::fkInternalCalc; }
    bool isLookup() const { return m_kind == TFieldKind::fkLookup; }
    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    int precision() const { return m_precision; }
    void setPrecision(int p) { m_precision = p; }
    // Position of the field's definition + 1; -1 for calculated and lookup fields.
    int fieldNo() const;
    bool isNumeric() const { return isNumericType(m_dataType); }
    bool isBlob() const { return isBlobType(m_dataType); }

    // Value of the current record (or of the record being edited).
    bool isNull() const;
    QVariant value() const;            // invalid QVariant when null
    void setValue(const QVariant& v);  // raises when the data set is not editing
    void clear();                      // sets null
    QString asString() const;          // "" for null
    void setAsString(const QString& text);
    qint64 asInteger() const;          // 0 for null; raises EConvertError for bad text
    void setAsInteger(qint64 v);
    double asFloat() const;
    void setAsFloat(double v);
    TDateTime asDateTime() const;
    void setAsDateTime(TDateTime v);
    bool asBoolean() const;
    void setAsBoolean(bool v);
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray& v);
    // The value before the current edit began (null for a new record).
    QVariant oldValue() const;

    // DisplayText: the value through DisplayFormat (numbers: FormatFloat,
    // dates: FormatDateTime); Text: the editing text (EditFormat for numbers).
    QString displayText() const;
    QString text() const;
    void setText(const QString& text) { setAsString(text); }
    // The same for a value not of the current record (grid rows).
    QString formatValue(const QVariant& v) const;

    // Presentation.
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    QString displayName() const { return displayLabel(); }
    int displayWidth() const;          // defaults by type and size
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    bool required() const { return m_required; }
    void setRequired(bool v) { m_required = v; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment a) { m_alignment = a; m_alignmentSet = true; }
    const QString& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& f);
    const QString& editFormat() const { return m_editFormat; }
    void setEditFormat(const QString& f) { m_editFormat = f; }
    const QString& editMask() const { return m_editMask; }
    void setEditMask(const QString& mask) { m_editMask = mask; }
    TEditMaskInfo editMaskInfo() const { return translateEditMask(m_editMask); }
    // Display values of a Boolean field, "True;False" by default.
    const QString& displayValues() const { return m_displayValues; }
    void setDisplayValues(const QString& v) { m_displayValues = v; }
    // Position in the data set's field list; writing it reorders the fields.
    int index() const;
    void setIndex(int index);

    // Lookup fields: the value of lookupResultField of the lookup data set's
    // record whose lookupKeyFields equal this data set's keyFields.
    TDataSet* lookupDataSet() const;
    void setLookupDataSet(TDataSet* ds);
    const QString& keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& f) { m_keyFields = f; invalidateLookupCache(); }
    const QString& lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString& f) { m_lookupKeyFields = f; invalidateLookupCache(); }
    const QString& lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString& f) { m_lookupResultField = f; invalidateLookupCache(); }
    bool lookupCache() const { return m_lookupCache; }
    void setLookupCache(bool on) { m_lookupCache = on; invalidateLookupCache(); }
    void invalidateLookupCache();
    // Computes the lookup value for the given key values (cached when enabled).
    QVariant lookupValue(const QVariantList& keyValues);

    // Events (assigning replaces the previous handler).
    using TFieldNotifyEvent = std::function<void(TField*)>;
    void setOnChange(TFieldNotifyEvent fn) { m_onChange = std::move(fn); }
    void setOnValidate(TFieldNotifyEvent fn) { m_onValidate = std::move(fn); }
    const TFieldNotifyEvent& onChange() const { return m_onChange; }
    const TFieldNotifyEvent& onValidate() const { return m_onValidate; }

    // Checks a value would be accepted (type conversion), without writing it.
    QVariant convertValue(const QVariant& v) const;

private:
    friend class TDataSet;
    void setColumn(int column, bool storeTyped = false) { m_column = column; m_storeTyped = storeTyped; }
    int column() const { return m_column; }
    // The store row this field reads typed values from now; false when the
    // general path answers (edit buffer, calculated values, another type).
    bool storeRow(TRowId& row) const;
    QVariant valueOfBuffer() const;
    void writeValue(const QVariant& converted);
    void lookupDataSetDestroyed();

    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    int m_precision = 0;
    TFieldKind m_kind;
    int m_column = -1;            // data column in the store, or calc slot
    bool m_storeTyped = false;    // a data field of its store column's own type
    QString m_displayLabel;
    int m_displayWidth = -1;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    int m_tag = 0;
    Qt::Alignment m_alignment;
    bool m_alignmentSet = false;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_editMask;
    QString m_displayValues;
    QPointer<TDataSet> m_lookupDataSet;
    QMetaObject::Connection m_lookupConnection;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    bool m_lookupCache = true;
    struct LookupCache;
    std::unique_ptr<LookupCache> m_cache;
    TFieldNotifyEvent m_onChange;
    TFieldNotifyEvent m_onValidate;
};
