/*
 * Drives the stream formats and lists every export format. writeTo calls begin once, row for each
 * row index and end once. It collects bytes in ctx.out and writes them to the device every 2000
 * rows and at the end. The progress callback is asked after each flush and can stop the export.
 * toBytes and exportTo both go through writeTo, one into memory, the other into a file.
 */
#include "platform/export/export_format.h"
#include "platform/export/dbf_export.h"
#include "platform/export/html_export.h"
#include "platform/export/latex_export.h"
#include "platform/export/rtf_export.h"
#include "platform/export/sql_export.h"
#include "platform/export/text_export.h"
#include "platform/export/xlsx_export.h"
#include "platform/export/xml_export.h"
#include "platform/text/cp1251.h"
#include "platform/core/whole_file.h"

#include <QBuffer>

namespace {

constexpr int kRowsPerStep = 2000;

} // namespace

QByteArray TStreamExportFormat::encode(const QString& text, const TExportOptions& options) const
{
    // Text goes out as UTF-8 unless the options ask for code page 1251.
    return options.cp1251 ? toCp1251(text) : text.toUtf8();
}

bool TStreamExportFormat::writeTo(QIODevice& device, const TExportSource& source,
                                  const TExportOptions& options) const
{
    Context ctx{source, options, {}, {}, {}};
    const int total = source.rowCount();
    auto flush = [&] {
        // A short write raises EExportError with the device's message.
        if (!ctx.out.isEmpty() && device.write(ctx.out) != ctx.out.size())
            throw EExportError(QStringLiteral("Ошибка записи: %1").arg(device.errorString()));
        ctx.out.clear();
    };
    begin(ctx);
    for (int r = 0; r < total; ++r) {
        row(ctx, r);
        // Example: 4500 rows flush and report progress at 2000 and 4000, then at 4500 after end. A
        // stop leaves only the rows already flushed on the device.
        if ((r + 1) % kRowsPerStep == 0) {
            flush();
            if (options.progress && !options.progress(r + 1, total))
                return false;
        }
    }
    end(ctx);
    flush();
    if (options.progress && !options.progress(total, total))
        return false;
    return true;
}

bool TStreamExportFormat::toBytes(const TExportSource& source, const TExportOptions& options,
                                  QByteArray& bytes) const
{
    bytes.clear();
    // The buffer writes straight into bytes, which was cleared first.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return writeTo(buffer, source, options);
}

bool TStreamExportFormat::exportTo(const TExportSource& source, const QString& fileName,
                                   const TExportOptions& options) const
{
    TWholeFile file(fileName);
    if (!file.open())
        throw EExportError(QStringLiteral("Не могу создать файл %1: %2").arg(fileName, file.errorString()));
    try {
        // A stop or any failure cancels the file, so commit runs only after every row and the end
        // were written.
        if (!writeTo(file.device(), source, options)) {
            file.cancelWriting();
            return false;
        }
    } catch (const EExportError& e) {
        file.cancelWriting();
        // The file name is added to the message and the error is thrown again.
        throw EExportError(QStringLiteral("Не могу записать файл %1: %2").arg(fileName, e.message()));
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EExportError(QStringLiteral("Не могу записать файл %1: %2").arg(fileName, file.errorString()));
    return true;
}

const std::vector<std::unique_ptr<TExportFormat>>& exportFormats()
{
    // The list is built once, on first use, in the order shown; findExportFormat walks the same
    // list.
    static const std::vector<std::unique_ptr<TExportFormat>> formats = [] {
        std::vector<std::unique_ptr<TExportFormat>> list;
        list.push_back(std::make_unique<TXlsxExport>());
        list.push_back(std::make_unique<TRtfExport>());
        list.push_back(std::make_unique<THtmlExport>());
        list.push_back(std::make_unique<TXmlExport>());
        list.push_back(std::make_unique<TDbfExport>());
        list.push_back(std::make_unique<TTextExport>());
        list.push_back(std::make_unique<TFixedWidthExport>());
        list.push_back(std::make_unique<TSqlExport>());
        list.push_back(std::make_unique<TLatexExport>());
        return list;
    }();
    return formats;
}

const TExportFormat* findExportFormat(const QString& id)
{
    for (const auto& f : exportFormats())
        if (f->id().compare(id, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

QString exportPlainText(const TExportValue& v)
{
    using Kind = TExportValue::Kind;
    switch (v.kind) {
    case Kind::Null: return QString();
    case Kind::Integer: case Kind::Boolean: return QString::number(v.integer);
    // 17 significant digits let the text be read back as the same double.
    case Kind::Float: return QString::number(v.number, 'g', 17);
    case Kind::Date: return dateTimeToDate(v.number).toString(QStringLiteral("yyyy-MM-dd"));
    case Kind::Time: return dateTimeToTime(v.number).toString(QStringLiteral("HH:mm:ss"));
    case Kind::DateTime: {
        const QDate d = dateTimeToDate(v.number);
        const QTime t = dateTimeToTime(v.number);
        return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    case Kind::Text: return v.text;
    }
    // Reached only for a kind outside the cases above.
    return v.text;
}
