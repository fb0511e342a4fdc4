/*
 * Writes rows as a dBASE table in three steps driven by the stream exporter. begin scans every row
 * to size each field, then writes the header and the field descriptors. row writes one
 * fixed-length record and end writes a closing byte. begin leaves each field's length and decimals
 * in ctx.widths as pairs, which row reads back, so every record is exactly the record length given
 * in the header.
 */
#include "platform/export/dbf_export.h"
#include "platform/text/cp1251.h"

#include <QDate>
#include <QtEndian>
#include <cmath>

namespace {

using Kind = TExportValue::Kind;

constexpr int kMaxText = 254;
constexpr int kMaxNumber = 20;
constexpr int kMaxDecimals = 10;

// Booleans map to L, integer and float types to N and dates to D; everything else, date-times and
// times included, maps to C.
char fieldTypeOf(TFieldType t)
{
    if (t == TFieldType::ftBoolean)
        return 'L';
    if (isIntegerType(t) || isFloatType(t))
        return 'N';
    if (t == TFieldType::ftDate)
        return 'D';
    return 'C';
}

// Decimal digits a float needs to be written back as read (at most 10).
int decimalsNeeded(double v)
{
    // The tolerance is relative because pow and the product are inexact. Example: 2.5 fails at d 0
    // (remainder 0.5) and passes at d 1 (25), giving 1; zero gives 0.
    for (int d = 0; d < kMaxDecimals; ++d) {
        const double scaled = v * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) <= std::abs(scaled) * 1e-12)
            return d;
    }
    return kMaxDecimals;
}

QString numberText(const TExportValue& v, int decimals)
{
    if (v.kind == Kind::Integer)
        return QString::number(v.integer);
    return QString::number(v.number, 'f', decimals);
}

QString cellText(const TExportValue& v)
{
    switch (v.kind) {
    // Times and date-times are written as their plain text forms; other values as the value's
    // text.
    case Kind::Time: case Kind::DateTime: return exportPlainText(v);
    default: return v.text;
    }
}

} // namespace

QStringList TDbfExport::fieldNames(const std::vector<TExportColumn>& columns)
{
    QStringList names;
    for (const TExportColumn& c : columns) {
        QString name = c.name.left(10);
        // Control characters, spaces and characters that code page 1251 lacks become underscores;
        // an empty name becomes F.
        for (QChar& ch : name)
            if (ch.unicode() < 0x21 || !isCp1251Representable(ch))
                ch = QLatin1Char('_');
        if (name.isEmpty())
            name = QStringLiteral("F");
        // Same name after cutting: replace the tail with a number.
        for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n) {
            // Example: CUSTOMER_NAME_1 and CUSTOMER_NAME_2 both cut to CUSTOMER_N, so the second
            // becomes CUSTOMER_1, or CUSTOMER_2 if that is taken too. The check ignores case.
            const QString suffix = QString::number(n);
            name = name.left(10 - int(suffix.size())) + suffix;
        }
        names << name;
    }
    return names;
}

QByteArray TDbfExport::encode(const QString& text, const TExportOptions&) const
{
    return toCp1251(text);
}

void TDbfExport::begin(Context& ctx) const
{
    const auto& columns = ctx.source.columns();
    const int n = int(columns.size());
    const int rows = ctx.source.rowCount();
    // widths: length and decimals of every field, measured over all rows.
    std::vector<int> length(size_t(n), 1), decimals(size_t(n), 0), intDigits(size_t(n), 1);
    for (int c = 0; c < n; ++c) {
        const char type = fieldTypeOf(columns[size_t(c)].type);
        // The fixed lengths match the text forms: yyyyMMdd and HH:mm:ss take 8 bytes, and
        // yyyy-MM-dd HH:mm:ss takes 19.
        if (type == 'D')
            length[size_t(c)] = 8;
        else if (columns[size_t(c)].type == TFieldType::ftDateTime || columns[size_t(c)].type == TFieldType::ftTimeStamp)
            length[size_t(c)] = 19;
        else if (columns[size_t(c)].type == TFieldType::ftTime)
            length[size_t(c)] = 8;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < n; ++c) {
            const TExportValue v = ctx.source.value(r, c);
            if (v.isNull())
                continue;
            const char type = fieldTypeOf(columns[size_t(c)].type);
            if (type == 'N') {
                if (v.kind == Kind::Float)
                    decimals[size_t(c)] = std::max(decimals[size_t(c)], decimalsNeeded(v.number));
                const QString whole = v.kind == Kind::Integer ? QString::number(v.integer)
                                                              : QString::number(std::trunc(v.number), 'f', 0);
                // Counts the characters of the whole part, sign included, and adds one when the
                // whole part of a negative value printed without a minus.
                intDigits[size_t(c)] = std::max(intDigits[size_t(c)], int(whole.size()) + (v.number < 0 && whole[0] != '-'));
            } else if (type == 'C') {
                // A C field grows to its widest value in code page 1251 bytes, capped at 254; row
                // cuts longer texts.
                length[size_t(c)] = std::clamp(int(toCp1251(cellText(v)).size()), length[size_t(c)], kMaxText);
            }
        }
    }
    ctx.widths.assign(size_t(2 * n), 0);
    // Starts at 1 for the byte that row writes before each record's fields.
    int recordLength = 1;
    for (int c = 0; c < n; ++c) {
        if (fieldTypeOf(columns[size_t(c)].type) == 'N') {
            int dec = decimals[size_t(c)];
            int len = intDigits[size_t(c)] + (dec ? dec + 1 : 0);
            // Past 20 characters, decimals are dropped first. Example: 15 whole digits and 8
            // decimals need 24, so dec becomes 4 and len 20.
            if (len > kMaxNumber) {
                dec = std::max(0, dec - (len - kMaxNumber));
                len = std::min(kMaxNumber, intDigits[size_t(c)] + (dec ? dec + 1 : 0));
            }
            length[size_t(c)] = len;
            decimals[size_t(c)] = dec;
        } else if (fieldTypeOf(columns[size_t(c)].type) == 'L') {
            length[size_t(c)] = 1;
        }
        ctx.widths[size_t(2 * c)] = length[size_t(c)];
        ctx.widths[size_t(2 * c + 1)] = decimals[size_t(c)];
        recordLength += length[size_t(c)];
    }

    QByteArray header(32, '\0');
    const QDate today = QDate::currentDate();
    header[0] = 0x03;
    // The header holds the date of the write, with the year stored as an offset from 1900.
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    qToLittleEndian<quint32>(quint32(rows), header.data() + 4);
    // The header length is 32 bytes, plus 32 for each field, plus one ending byte: 129 for three
    // fields.
    qToLittleEndian<quint16>(quint16(32 + 32 * n + 1), header.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), header.data() + 10);
    header[29] = char(0xC9);   // language driver: Russian Windows, code page 1251
    ctx.out += header;
    const QStringList names = fieldNames(columns);
    for (int c = 0; c < n; ++c) {
        QByteArray d(32, '\0');
        const QByteArray name = toCp1251(names[c]).left(10);
        std::copy(name.begin(), name.end(), d.begin());
        d[11] = fieldTypeOf(columns[size_t(c)].type);
        d[16] = char(length[size_t(c)]);
        d[17] = char(decimals[size_t(c)]);
        ctx.out += d;
    }
    ctx.out += char(0x0D);
}

void TDbfExport::row(Context& ctx, int row) const
{
    ctx.out += ' ';
    const auto& columns = ctx.source.columns();
    for (int c = 0; c < ctx.source.columnCount(); ++c) {
        const int len = ctx.widths[size_t(2 * c)];
        const int dec = ctx.widths[size_t(2 * c + 1)];
        const TExportValue v = ctx.source.value(row, c);
        QByteArray cell;
        switch (fieldTypeOf(columns[size_t(c)].type)) {
        // An unknown boolean is written as a question mark.
        case 'L': cell = v.isNull() ? "?" : (v.integer ? "T" : "F"); break;
        case 'D': if (!v.isNull()) cell = dateTimeToDate(v.number).toString(QStringLiteral("yyyyMMdd")).toLatin1(); break;
        case 'N':
            if (!v.isNull()) {
                cell = numberText(v, dec).toLatin1();
                // A value wider than the field (only past 20 digits) is marked, never cut.
                cell = cell.size() > len ? QByteArray(len, '*') : cell.rightJustified(len, ' ');
            }
            break;
        default: cell = toCp1251(cellText(v)).left(len); break;
        }
        // Pads or cuts every cell to its field length, so each record keeps the length given in
        // the header.
        ctx.out += cell.leftJustified(len, ' ', true);
    }
}

void TDbfExport::end(Context& ctx) const
{
    // One closing byte follows the last record.
    ctx.out += char(0x1A);
}
