/*
 * Moves rows between a TMemTable's record store and their stored text forms without the cursor or
 * edit buffer. The writer builds a column table once from the table's data fields. For each row,
 * beginRow appends a store row and setText or setBytes fills its columns. Integers, decimals with
 * comma or point, dd.MM.yyyy dates and True/False flags are parsed directly, and other text falls
 * back to toCanonical. finish notifies the table once for all rows. The reader builds the same
 * column table; after seek picks a view row, it returns texts or bytes, or writes XML text with
 * direct formatting of numbers and dates.
 */
#include "data/cds_row_io.h"

#include "platform/text/cp1251_file_writer.h"
#include "platform/text/date_time.h"
#include "platform/text/float_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>

namespace {

bool isTextColumn(TFieldType t)
{
    return isStringType(t) || isMemoType(t);
}

bool isBinaryColumn(TFieldType t)
{
    return isBlobType(t) && !isMemoType(t);
}

// "123,45" or "-1.5E-3" without blanks: the stored form of nearly every
// number. Anything else goes the general way.
bool quickFloat(QStringView text, double& out)
{
    // The text is copied into an ASCII buffer for std::from_chars, and texts of 64 characters or
    // more fall back. A comma becomes a point, so "123,45" gives 123.45. Every character must be
    // consumed and the result finite, so "1,2,3" or "1e999" goes the general way.
    char buf[64];
    const qsizetype n = text.size();
    if (n == 0 || n >= qsizetype(sizeof buf))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'E' || c == 'e')
            buf[i] = char(c);
        else if (c == ',' || c == '.')
            buf[i] = '.';
        else
            return false;
    }
    const auto [end, ec] = std::from_chars(buf, buf + n, out);
    return ec == std::errc() && end == buf + n && std::isfinite(out);
}

int twoDigits(QStringView t, int at)
{
    // Returns -1 unless both characters are ASCII digits; "07" gives 7. The caller must keep at+1
    // inside the text.
    const char16_t a = t[at].unicode(), b = t[at + 1].unicode();
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// Exactly "dd.MM.yyyy", the stored form of a date.
bool quickDate(QStringView t, double& out)
{
    if (t.size() != 10 || t[2] != QLatin1Char('.') || t[5] != QLatin1Char('.'))
        return false;
    // The year is built from two digit pairs: "12" and "34" give 12*100+34 = 1234. TryEncodeDate
    // rejects impossible days and months.
    const int d = twoDigits(t, 0), m = twoDigits(t, 3), y1 = twoDigits(t, 6), y2 = twoDigits(t, 8);
    if (d < 0 || m < 0 || y1 < 0 || y2 < 0)
        return false;
    return TryEncodeDate(y1 * 100 + y2, m, d, out);
}

// Exactly "dd.MM.yyyy H:mm:ss" or "dd.MM.yyyy HH:mm:ss", the stored form of
// a date-time off midnight, put together as the general reading does.
bool quickDateTime(QStringView t, double& out)
{
    const qsizetype n = t.size();
    // Length 18 means a one-digit hour and 19 a two-digit hour. The colons are found from the end,
    // so both layouts share the minute and second positions n-5 and n-2.
    if ((n != 18 && n != 19) || t[10] != QLatin1Char(' ') || t[n - 3] != QLatin1Char(':')
        || t[n - 6] != QLatin1Char(':'))
        return false;
    double date = 0, time = 0;
    if (!quickDate(t.first(10), date))
        return false;
    const char16_t h1 = t[11].unicode();
    const int h = n == 19 ? twoDigits(t, 11) : (h1 >= '0' && h1 <= '9' ? h1 - '0' : -1);
    const int mi = twoDigits(t, n - 5), s = twoDigits(t, n - 2);
    if (h < 0 || mi < 0 || s < 0 || !TryEncodeTime(h, mi, s, 0, time))
        return false;
    // A date before the epoch is negative, so the time of day is subtracted to move further from
    // zero: date -2.0 with 06:00:00 (0.25) gives -2.25.
    out = date < 0 ? date - time : date + time;
    return true;
}

// What an empty text gives the field, worked out once rather than per value:
// null for numbers, dates and flags; text, binary and variant kinds keep an
// empty value apart from none.
bool emptyTextIsNull(const TField& f)
{
    const TFieldType t = f.dataType();
    if (isTextColumn(t))
        return false;
    // Empty counts as null only when toCanonical yields an invalid value for both a null string
    // and an empty literal. A conversion error counts as not null, so the writer then passes empty
    // text to the general conversion and the error comes out per value.
    try {
        return !toCanonical(QVariant(QString()), t, f.size(), f.fieldName()).isValid()
               && !toCanonical(QVariant(QStringLiteral("")), t, f.size(), f.fieldName()).isValid();
    } catch (const EQnError&) {
        return false;
    }
}

} // namespace

TQnCDSRowWriter::TQnCDSRowWriter(TMemTable& table)
    : m_table(table), m_store(table.store())
{
    // A closed table has no store and is refused at once; checkBrowseMode runs before any column
    // is set up.
    if (!m_store)
        throw EDataSetError(QStringLiteral("Набор данных закрыт"));
    m_table.checkBrowseMode();
    for (TField* f : table.fields()) {
        // Only data fields with a positive field number become columns, with column i mapping to
        // store slot fieldNo-1. Column indices can therefore differ from field indices.
        if (f->fieldKind() != TFieldKind::fkData || f->fieldNo() <= 0)
            continue;
        const TFieldType t = f->dataType();
        m_columns.push_back({f, f->fieldNo() - 1, t, isTextColumn(t), isBinaryColumn(t), emptyTextIsNull(*f)});
    }
}

TQnCDSRowWriter::~TQnCDSRowWriter()
{
    // Rows appended before an early return or an exception are still announced.
    finish();
}

void TQnCDSRowWriter::reserve(int rows)
{
    // The count comes from a file: never trust it with more than a sane amount.
    constexpr int kMaxReserve = 1 << 24;
    // Non-positive counts reserve nothing; 50,000,000 announced rows reserve 16,777,216.
    if (rows > 0)
        m_store->reserve(std::min(rows, kMaxReserve));
}

void TQnCDSRowWriter::beginRow()
{
    m_row = m_store->appendRow();
    // m_pending lets finish send one notification for every row appended since the last one.
    m_pending = true;
}

void TQnCDSRowWriter::setText(int column, QStringView text)
{
    const Column& c = m_columns[column];
    if (c.text) {
        // Text columns take the text as is, an empty text included.
        m_store->setString(m_row, c.store, text);
        return;
    }
    // A new row's values are null.
    if (c.emptyIsNull && text.isEmpty())
        return;
    if (c.type == TFieldType::ftInteger || c.type == TFieldType::ftLargeint || c.type == TFieldType::ftAutoInc) {
        // The common case without the general conversion's detours.
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        // Text outside the 32-bit range for ftInteger or ftAutoInc, e.g. "3000000000", fails here
        // and reaches toCanonical, which decides the outcome.
        if (ok && (c.type == TFieldType::ftLargeint || (v >= INT_MIN && v <= INT_MAX))) {
            m_store->setInt(m_row, c.store, v);
            return;
        }
    }
    if (c.type == TFieldType::ftFloat || c.type == TFieldType::ftCurrency) {
        double v = 0;
        if (quickFloat(text, v)) {
            // Currency is rounded to four decimals: "1,23456" gives 12345.6, rounded to 12346,
            // stored as 1.2346.
            m_store->setFloat(m_row, c.store, c.type == TFieldType::ftCurrency ? std::round(v * 10000.0) / 10000.0 : v);
            return;
        }
    } else if (c.type == TFieldType::ftDate || c.type == TFieldType::ftDateTime) {
        double v = 0;
        // A date column accepts only the bare date. A date-time column also takes a date with
        // time, and a bare date there means midnight.
        if (quickDate(text, v) || (c.type == TFieldType::ftDateTime && quickDateTime(text, v))) {
            m_store->setFloat(m_row, c.store, v);
            return;
        }
    } else if (c.type == TFieldType::ftBoolean) {
        if (text == QLatin1String("True") || text == QLatin1String("False")) {
            // Only the exact forms "True" and "False" take this path, and length 4 tells them
            // apart. Any other spelling goes to toCanonical.
            m_store->setInt(m_row, c.store, text.size() == 4 ? 1 : 0);
            return;
        }
    }
    const QVariant canonical = toCanonical(QVariant(text.toString()), c.type, c.field->size(), c.field->fieldName());
    // An invalid conversion result leaves the value null.
    if (canonical.isValid())
        m_store->setCanonical(m_row, c.store, canonical);
}

void TQnCDSRowWriter::setBytes(int column, const QByteArray& bytes)
{
    m_store->setBytes(m_row, m_columns[column].store, bytes);
}

void TQnCDSRowWriter::discardRow()
{
    if (m_row != kNoRow)
        m_store->deleteRow(m_row);
    // Resetting the id means a second call finds kNoRow and deletes nothing.
    m_row = kNoRow;
}

void TQnCDSRowWriter::finish()
{
    if (!m_pending)
        return;
    m_pending = false;
    // One notification covers all rows appended since the last finish.
    m_store->notifyChanged(nullptr);
}

TQnCDSRowReader::TQnCDSRowReader(TMemTable& table)
    : m_table(table), m_store(table.store())
{
    // A closed table gives a reader whose rowCount and columnCount are 0.
    if (!m_store)
        return;
    for (TField* f : table.fields()) {
        if (f->fieldKind() != TFieldKind::fkData || f->fieldNo() <= 0)
            continue;
        const TFieldType t = f->dataType();
        m_columns.push_back({f, f->fieldNo() - 1, t, isTextColumn(t), isBinaryColumn(t), emptyTextIsNull(*f)});
    }
    // The count comes from the cursor's filtered view, and seek maps these view positions to store
    // rows with rowAt.
    m_rows = table.recordCount();
}

void TQnCDSRowReader::seek(int viewRow)
{
    m_row = m_table.rowAt(viewRow);
}

bool TQnCDSRowReader::isNull(int column) const
{
    return m_store->isNull(m_row, m_columns[column].store);
}

QString TQnCDSRowReader::text(int column) const
{
    const Column& c = m_columns[column];
    // Null and empty both give an empty string here; isNull and isEmpty tell them apart.
    if (m_store->isNull(m_row, c.store))
        return {};
    if (c.text)
        return m_store->stringValue(m_row, c.store).toString();
    return canonicalToText(m_store->canonicalValue(m_row, c.store), c.type);
}

QStringView TQnCDSRowReader::textView(int column) const
{
    const Column& c = m_columns[column];
    Q_ASSERT(c.text);
    if (m_store->isNull(m_row, c.store))
        return {};
    return m_store->stringValue(m_row, c.store);
}

QByteArray TQnCDSRowReader::bytes(int column) const
{
    return m_store->bytesValue(m_row, m_columns[column].store);
}

bool TQnCDSRowReader::isEmpty(int column) const
{
    const Column& c = m_columns[column];
    // A null value is never empty. Text and binary columns test their content, and other types
    // test their formatted text.
    if (m_store->isNull(m_row, c.store))
        return false;
    if (c.text)
        return m_store->stringValue(m_row, c.store).isEmpty();
    if (c.binary)
        return m_store->bytesValue(m_row, c.store).isEmpty();
    return text(column).isEmpty();
}

namespace {

char* twoDigits(char* p, int v)
{
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

// "dd.MM.yyyy" and, unless at midnight, " H:mm:ss" (withTime): the stored
// forms, for years 1..9999; 0 for other values (the general way writes them).
int dateChars(TDateTime value, bool withTime, char* out)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    if (y < 1 || y > 9999)
        return 0;
    char* p = twoDigits(out, d);
    *p++ = '.';
    p = twoDigits(p, m);
    *p++ = '.';
    // Splitting the year into two pairs always gives four digits: year 5 gives "0005".
    p = twoDigits(p, y / 100);
    p = twoDigits(p, y % 100);
    if (withTime) {
        int h, mi, s, ms;
        DecodeTime(value, h, mi, s, ms);
        if (h != 0 || mi != 0 || s != 0 || ms != 0) {
            *p++ = ' ';
            // The hour is written unpadded to match the H form, so 7 gives "7" and 13 gives "13".
            // Milliseconds keep a value off midnight but are not written.
            p = std::to_chars(p, p + 4, h).ptr;
            *p++ = ':';
            p = twoDigits(p, mi);
            *p++ = ':';
            p = twoDigits(p, s);
        }
    }
    return int(p - out);
}

} // namespace

void TQnCDSRowReader::addXmlText(int column, TCp1251FileWriter& out) const
{
    const Column& c = m_columns[column];
    if (m_store->isNull(m_row, c.store))
        return;
    if (c.text) {
        out.addXmlText(m_store->stringValue(m_row, c.store));
        return;
    }
    using enum TFieldType;
    using S = TRecordStore::Storage;
    const S storage = m_store->storage(c.store);
    if (storage == S::Int32 || storage == S::Int64) {
        // 24 characters hold any 64-bit integer with its sign.
        char* p = out.room(24);
        out.commit(std::to_chars(p, p + 24, m_store->intValue(m_row, c.store)).ptr - p);
        return;
    }
    if (storage == S::Double) {
        const double v = m_store->floatValue(m_row, c.store);
        int n = -1;
        char* p = out.room(40);
        // Decimal types use a comma as the separator. A count of zero, from an unlisted type or a
        // year outside 1..9999, falls through to text().
        switch (c.type) {
        case ftFloat: case ftBCD: case ftFMTBcd: n = vesk::text::generalFloatChars(v, ',', p); break;
        case ftDate: n = dateChars(v, false, p); break;
        case ftDateTime: case ftTimeStamp: n = dateChars(v, true, p); break;
        default: n = 0; break;
        }
        if (n > 0) {
            out.commit(n);
            return;
        }
    }
    out.addXmlText(text(column));
}
