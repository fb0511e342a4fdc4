/*
 * Implements a field's value access, formatting, lookups and edit-mask translation. A data field
 * whose type matches its store column reads typed values straight from the store row the data set
 * names. Every other read goes through the data set's canonical QVariant and converts it. Typed
 * setters check writability and hand a canonical value to the data set. Lookup values come from a
 * per-field hash built from every record of the lookup data set, cleared when that data set
 * signals a content change or a lookup setting changes.
 */
#include "platform/dataset/field.h"
#include <QHash>
#include <cmath>
#include "platform/dataset/dataset.h"
#include "platform/text/format.h"
#include "platform/text/stored_format.h"

// Maps a composite key text to the external value of the result field; built false means the next
// lookup rebuilds it.
struct TField::LookupCache
{
    QHash<QString, QVariant> map;
    bool built = false;
};

namespace {
// Joins the parts of a composite lookup key; an ASCII control character keeps ordinary key texts
// from running together.
const QChar kKeySep(0x1F);

// Raises an EConvertError naming the rejected text and the kind it failed to become.
[[noreturn]] void badConversion(const QString& text, const QString& what)
{
    throw EConvertError(QStringLiteral("'%1' не является допустимым %2").arg(text, what));
}
} // namespace

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind)
    : QObject(nullptr), m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(type), m_size(size), m_kind(kind)
{
    setObjectName(fieldName);
}

TField::~TField() = default;

int TField::fieldNo() const
{
    // Calculated and lookup fields have no definition position.
    if (m_kind != TFieldKind::fkData)
        return -1;
    // With a store the column gives the number directly; otherwise the name is looked up among the
    // definitions, and an unknown name gives 0.
    if (m_dataSet->store() && m_column >= 0)
        return m_column + 1;
    return m_dataSet->fieldDefs().indexOf(m_fieldName) + 1;
}

// Reading the current record of a browsing cursor goes straight to the typed
// store column; the canonical QVariant path serves everything else.
bool TField::storeRow(TRowId& row) const
{
    // Only fields marked as typed at setColumn ask the data set; storeRowOf decides whether the
    // current record is read from the store.
    return m_storeTyped && m_dataSet->storeRowOf(this, row);
}

bool TField::isNull() const
{
    TRowId row;
    // No current row reads as null.
    if (storeRow(row))
        return row == kNoRow || m_dataSet->store()->isNull(row, m_column);
    return !m_dataSet->fieldCanonical(this).isValid();
}

QVariant TField::value() const
{
    TRowId row;
    if (storeRow(row))
        return row == kNoRow ? QVariant() : m_dataSet->store()->value(row, m_column);
    return canonicalToExternal(m_dataSet->fieldCanonical(this), m_dataType);
}

QVariant TField::convertValue(const QVariant& v) const
{
    return toCanonical(v, m_dataType, m_size, displayName());
}

void TField::setValue(const QVariant& v)
{
    m_dataSet->setFieldValue(this, v);
}

void TField::clear()
{
    setValue(QVariant());
}

QString TField::asString() const
{
    TRowId row;
    if (storeRow(row))
        return row == kNoRow ? QString() : m_dataSet->store()->text(row, m_column);
    return canonicalToText(m_dataSet->fieldCanonical(this), m_dataType);
}

// The typed setters convert on their own: no detour through a QVariant of
// the argument and the general conversion when the field holds that kind.
void TField::setAsString(const QString& text)
{
    m_dataSet->checkFieldWritable(this);
    m_dataSet->writeFieldText(this, text);
}

namespace {

// Whether a store column holds numbers a typed getter reads straight
// (Booleans too when withBool).
bool numberColumn(const TRecordStore* st, int column, bool withBool)
{
    using S = TRecordStore::Storage;
    switch (st->storage(column)) {
    case S::Bool: return withBool;
    case S::Int32: case S::Int64: case S::Double: return true;
    default: return false;
    }
}

// How a typed getter reads a canonical value: null is zero, numbers and
// Booleans convert, anything else is text parsed into the kind (what names
// the kind in the message). A Boolean without fromBool is parsed as text.
template <typename T>
struct CanonicalReading
{
    T (*fromInt)(qint64);
    T (*fromDouble)(double);
    T (*fromBool)(bool);
    bool (*parse)(const QString&, T&);
    const char* what;

    T operator()(const QVariant& c) const
    {
        // Null reads as zero (or false) instead of raising.
        if (!c.isValid())
            return T{};
        switch (c.typeId()) {
        case QMetaType::LongLong: return fromInt(c.toLongLong());
        case QMetaType::Double: return fromDouble(c.toDouble());
        case QMetaType::Bool:
            if (fromBool)
                return fromBool(c.toBool());
            break;
        default: break;
        }
        // Anything else, such as text "12" for an integer, is parsed; a parse failure raises
        // EConvertError.
        T v{};
        if (!parse(c.toString(), v))
            badConversion(c.toString(), QString::fromUtf8(what));
        return v;
    }
};

} // namespace

qint64 TField::asInteger() const
{
    TRowId row;
    // A typed numeric or Boolean column answers directly, with 0 when there is no row.
    if (storeRow(row) && numberColumn(m_dataSet->store(), m_column, true))
        return row == kNoRow ? 0 : m_dataSet->store()->intValue(row, m_column);
    // Capture-less lambdas convert to function pointers, so the reader can be a static constant.
    // Doubles round to nearest, so 2.5 becomes 3.
    static constexpr CanonicalReading<qint64> read{
        [](qint64 i) { return i; }, [](double d) { return qint64(std::llround(d)); },
        [](bool b) { return qint64(b ? 1 : 0); }, parseStoredInteger, "целым значением"};
    return read(m_dataSet->fieldCanonical(this));
}

void TField::setAsInteger(qint64 v)
{
    m_dataSet->checkFieldWritable(this);
    m_dataSet->writeFieldValue(this, canonicalOfInt(v, m_dataType, m_size, displayName()));
}

double TField::asFloat() const
{
    TRowId row;
    if (storeRow(row) && numberColumn(m_dataSet->store(), m_column, true))
        return row == kNoRow ? 0 : m_dataSet->store()->floatValue(row, m_column);
    static constexpr CanonicalReading<double> read{
        [](qint64 i) { return double(i); }, [](double d) { return d; }, [](bool b) { return b ? 1.0 : 0.0; },
        parseStoredFloat, "значением с плавающей точкой"};
    return read(m_dataSet->fieldCanonical(this));
}

void TField::setAsFloat(double v)
{
    m_dataSet->checkFieldWritable(this);
    m_dataSet->writeFieldValue(this, canonicalOfFloat(v, m_dataType, m_size, displayName()));
}

TDateTime TField::asDateTime() const
{
    TRowId row;
    // Boolean columns are excluded here, so a Boolean field's date falls to the canonical path and
    // is parsed as text.
    if (storeRow(row) && numberColumn(m_dataSet->store(), m_column, false))
        return row == kNoRow ? 0 : m_dataSet->store()->floatValue(row, m_column);
    static constexpr CanonicalReading<double> read{
        [](qint64 i) { return double(i); }, [](double d) { return d; }, nullptr, parseStoredDateTime,
        "значением даты и времени"};
    return read(m_dataSet->fieldCanonical(this));
}

void TField::setAsDateTime(TDateTime v)
{
    // Numeric and date-time fields take the number itself; any other field type receives text. A
    // string field gets the stored date-time form and others get the plain number as text.
    if (isDateTimeType(m_dataType) || isNumericType(m_dataType)) {
        m_dataSet->checkFieldWritable(this);
        m_dataSet->writeFieldValue(this, canonicalOfFloat(v, m_dataType, m_size, displayName()));
    } else {
        setValue(QVariant(m_dataType == TFieldType::ftString ? storedDateTime(v) : QString::number(v)));
    }
}

bool TField::asBoolean() const
{
    TRowId row;
    if (storeRow(row) && numberColumn(m_dataSet->store(), m_column, true)) {
        const TRecordStore* st = m_dataSet->store();
        if (row == kNoRow)
            return false;
        // A Double column is compared as a float, so 0.5 is true rather than truncating to 0.
        return st->storage(m_column) == TRecordStore::Storage::Double ? st->floatValue(row, m_column) != 0
                                                                      : st->intValue(row, m_column) != 0;
    }
    static constexpr CanonicalReading<bool> read{
        [](qint64 i) { return i != 0; }, [](double d) { return d != 0; }, [](bool b) { return b; },
        parseStoredBool, "логическим значением"};
    return read(m_dataSet->fieldCanonical(this));
}

void TField::setAsBoolean(bool v)
{
    m_dataSet->checkFieldWritable(this);
    m_dataSet->writeFieldValue(this, canonicalOfBool(v, m_dataType, m_size, displayName()));
}

QByteArray TField::asBytes() const
{
    const QVariant c = m_dataSet->fieldCanonical(this);
    // Text is handed out as its UTF-8 bytes.
    if (c.typeId() == QMetaType::QString)
        return c.toString().toUtf8();
    return c.toByteArray();
}

void TField::setAsBytes(const QByteArray& v)
{
    setValue(QVariant(v));
}

QVariant TField::oldValue() const
{
    return canonicalToExternal(m_dataSet->fieldOldCanonical(this), m_dataType);
}

QString TField::formatValue(const QVariant& v) const
{
    QVariant c;
    try {
        // A value that does not convert is shown as its own text instead of raising.
        c = toCanonical(v, m_dataType, m_size, m_fieldName);
    } catch (const EQnError&) {
        return v.toString();
    }
    if (!c.isValid())
        return {};
    using enum TFieldType;
    if (isNumericType(m_dataType)) {
        const double d = c.toDouble();
        // A display format wins for every numeric type. Without one, integers print whole,
        // currency uses grouped two decimals plus the currency string, and others use FloatToStr.
        if (!m_displayFormat.isEmpty())
            return FormatFloat(m_displayFormat, d);
        if (isIntegerType(m_dataType))
            return QString::number(c.toLongLong());
        if (m_dataType == ftCurrency)
            return FormatFloat(QStringLiteral(",0.00"), d) + QLatin1Char(' ') + formatSettings().currencyString;
        return FloatToStr(d);
    }
    if (isDateTimeType(m_dataType)) {
        const double d = c.toDouble();
        if (!m_displayFormat.isEmpty())
            return FormatDateTime(m_displayFormat, d);
        if (m_dataType == ftDate)
            return DateToStr(d);
        if (m_dataType == ftTime)
            return TimeToStr(d);
        return DateTimeToStr(d);
    }
    if (m_dataType == ftBoolean) {
        // Example: display values "Yes;No" show "Yes" for true; a missing second part shows empty
        // text for false.
        const QString values = m_displayValues.isEmpty() ? QStringLiteral("True;False") : m_displayValues;
        const QStringList parts = values.split(QLatin1Char(';'));
        return c.toBool() ? parts.value(0) : parts.value(1);
    }
    if (isMemoType(m_dataType) || isStringType(m_dataType))
        return c.toString();
    // Binary types show a fixed placeholder instead of their contents.
    switch (m_dataType) {
    case ftGraphic: return QStringLiteral("(GRAPHIC)");
    case ftBlob: case ftTypedBinary: case ftOraBlob: return QStringLiteral("(BLOB)");
    case ftBytes: case ftVarBytes: return QStringLiteral("(BYTES)");
    default: return canonicalToText(c, m_dataType);
    }
}

QString TField::displayText() const
{
    return formatValue(m_dataSet->fieldCanonical(this));
}

QString TField::text() const
{
    const QVariant c = m_dataSet->fieldCanonical(this);
    if (c.isValid() && isNumericType(m_dataType) && !m_editFormat.isEmpty())
        return FormatFloat(m_editFormat, c.toDouble());
    return canonicalToText(c, m_dataType);
}

int TField::displayWidth() const
{
    // A width set explicitly (zero or more) overrides the type defaults; BCD adds 2 to its size
    // for sign and point.
    if (m_displayWidth >= 0)
        return m_displayWidth;
    using enum TFieldType;
    switch (m_dataType) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: return m_size > 0 ? m_size : 20;
    case ftSmallint: return 6;
    case ftInteger: return 11;
    case ftWord: return 6;
    case ftLargeint: return 15;
    case ftAutoInc: return 10;
    case ftBoolean: return 5;
    case ftFloat: case ftCurrency: return 10;
    case ftBCD: case ftFMTBcd: return m_size > 0 ? m_size + 2 : 10;
    case ftDate: case ftTime: return 10;
    case ftDateTime: case ftTimeStamp: return 18;
    default: return 10;
    }
}

void TField::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    m_dataSet->fieldLayoutChanged();
}

Qt::Alignment TField::alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    // Without an explicit alignment, numbers align right and everything else aligns left.
    return isNumericType(m_dataType) ? Qt::AlignRight : Qt::AlignLeft;
}

void TField::setDisplayFormat(const QString& f)
{
    if (m_displayFormat == f)
        return;
    m_displayFormat = f;
    m_dataSet->fieldLayoutChanged();
}

int TField::index() const
{
    const auto& list = m_dataSet->fields();
    // Linear search by identity; -1 when the field is not in its data set's list.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
            return int(i);
    return -1;
}

void TField::setIndex(int index)
{
    m_dataSet->moveField(this, index);
}

void TField::setLookupDataSet(TDataSet* ds)
{
    if (m_lookupDataSet == ds)
        return;
    // The old data set's signal must stop clearing this cache once it is no longer the source.
    if (m_lookupConnection)
        QObject::disconnect(m_lookupConnection);
    m_lookupDataSet = ds;
    if (ds)
        m_lookupConnection = QObject::connect(ds, &TDataSet::contentChanged, this, [this] { invalidateLookupCache(); });
    invalidateLookupCache();
}

void TField::invalidateLookupCache()
{
    if (m_cache)
        m_cache->built = false, m_cache->map.clear();
}

QVariant TField::lookupValue(const QVariantList& keyValues)
{
    TDataSet* ds = m_lookupDataSet;
    if (!ds || !ds->active())
        return {};
    const QStringList lkNames = splitFieldNames(m_lookupKeyFields);
    // Each lookup key field needs exactly one key value.
    if (lkNames.isEmpty() || lkNames.size() != keyValues.size())
        return {};
    std::vector<TField*> lkFields;
    for (const QString& n : lkNames)
        lkFields.push_back(ds->fieldByName(n));
    TField* result = ds->fieldByName(m_lookupResultField);
    if (!m_cache)
        m_cache = std::make_unique<LookupCache>();
    // The hash is built lazily on the first lookup after an invalidation.
    if (!m_cache->built) {
        m_cache->map.clear();
        // recordCount reads every pending batch, so the hash covers the whole lookup data set.
        const int rows = ds->recordCount();
        m_cache->map.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            QString key;
            bool hasNull = false;
            for (size_t k = 0; k < lkFields.size(); ++k) {
                const QVariant c = ds->canonicalAt(r, lkFields[k]);
                // A record with any null key part can never match and is left out.
                if (!c.isValid()) {
                    hasNull = true;
                    break;
                }
                // Example: key parts 5 and "A" become "5", the separator, then "A".
                if (k)
                    key += kKeySep;
                key += canonicalToText(c, lkFields[k]->dataType());
            }
            if (hasNull || m_cache->map.contains(key))
                continue;   // the first record of a key wins, as a search from the start would
            m_cache->map.insert(key, canonicalToExternal(ds->canonicalAt(r, result), result->dataType()));
        }
        m_cache->built = true;
    }
    QString key;
    for (int k = 0; k < keyValues.size(); ++k) {
        QVariant c;
        try {
            // The caller's values are converted to the key fields' types, so text "5" and integer
            // 5 build the same key. An unconvertible or null part means no match.
            c = toCanonical(keyValues[k], lkFields[size_t(k)]->dataType(), 0, lkFields[size_t(k)]->fieldName());
        } catch (const EQnError&) {
            return {};
        }
        if (!c.isValid())
            return {};
        if (k)
            key += kKeySep;
        key += canonicalToText(c, lkFields[size_t(k)]->dataType());
    }
    // An unknown key gives an invalid QVariant.
    return m_cache->map.value(key);
}

void TField::lookupDataSetDestroyed()
{
    // With the lookup data set gone, lookups return null and the cache is emptied.
    m_lookupDataSet = nullptr;
    invalidateLookupCache();
}

TEditMaskInfo translateEditMask(const QString& editMask)
{
    TEditMaskInfo info;
    if (editMask.isEmpty())
        return info;
    // Split at unescaped ";" into mask, save-literals flag and blank character.
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < editMask.size(); ++i) {
        const QChar c = editMask[i];
        // An escaped character is kept together with its backslash, so an escaped ";" does not
        // split the mask.
        if (c == QLatin1Char('\\') && i + 1 < editMask.size()) {
            cur += c;
            cur += editMask[++i];
        } else if (c == QLatin1Char(';')) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    const QString mask = parts.value(0);
    if (parts.size() > 1)
        info.saveLiterals = parts[1].trimmed() != QLatin1String("0");
    if (parts.size() > 2 && !parts[2].isEmpty())
        info.blank = parts[2][0];
    // Characters that are special in Qt masks are escaped when they appear as literals here.
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < mask.size()) {
                out += QLatin1Char('\\');
                out += mask[++i];
            }
            break;
        // The notations swap meanings: L, l, A, a, C and c become Qt's A, a, N, n, X and x. The
        // digit codes 0 and 9 exchange, while # and > pass through.
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case '>': out += QLatin1Char('>'); break;
        case '<':
            // The pair "<>" becomes Qt's "!", which switches case conversion off.
            if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        // The separators come from the current format settings, not from fixed characters.
        case ':': out += formatSettings().timeSeparator; break;
        case '/': out += formatSettings().dateSeparator; break;
        case '_': out += QLatin1Char(' '); break;
        case '!': break;   // trimming of leading blanks has no Qt counterpart
        default:
            if (qtSpecial.contains(c))
                out += QLatin1Char('\\');
            out += c;
            break;
        }
    }
    // Example: "000;0;_" gives the Qt mask "999;_", with saveLiterals false and blank "_".
    info.qtMask = out + QLatin1Char(';') + info.blank;
    return info;
}

TDataSet* TField::lookupDataSet() const
{
    return m_lookupDataSet;
}
