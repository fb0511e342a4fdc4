#include "platform/export/xlsx_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

int g_rowsPerSheet = LXW_ROW_MAX;
constexpr int kMaxCellText = 32767;
constexpr double kFirstSerialDate = 61.0;  // 1 March 1900: day counts agree from here on

QString sheetName(const QString& title, int part)
{
    QString name = title;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Лист");
    if (part > 1) {
        const QString suffix = QStringLiteral(" (%1)").arg(part);
        name = name.left(LXW_SHEETNAME_MAX - int(suffix.size())) + suffix;
    }
    return name.left(LXW_SHEETNAME_MAX);
}

struct Workbook
{
    lxw_workbook* book = nullptr;
    ~Workbook()
    {
        // Closing is what writes the file; a failed export closes into the
        // temporary file, which is removed afterwards.
        if (book)
            workbook_close(book);
    }
};

} // namespace

void TXlsxExport::setRowsPerSheet(int rows)
{
    g_rowsPerSheet = rows > 1 ? std::min(rows, int(LXW_ROW_MAX)) : int(LXW_ROW_MAX);
}

bool TXlsxExport::exportTo(const TExportSource& source, const QString& fileName,
                           const TExportOptions& options) const
{
    const QFileInfo target(fileName);
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".~%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        throw EExportError(QStringLiteral("Не могу создать файл %1: %2").arg(fileName, temp.errorString()));
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    temp.close();

    bool complete = false;
    {
        Workbook wb;
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;  // rows go straight to disk: memory does not grow with them
        opt.use_zip64 = LXW_TRUE;
        wb.book = workbook_new_opt(tempName.constData(), &opt);
        if (!wb.book)
            throw EExportError(QStringLiteral("Не могу создать файл %1").arg(fileName));
        lxw_format* bold = workbook_add_format(wb.book);
        format_set_bold(bold);
        lxw_format* titleFormat = workbook_add_format(wb.book);
        format_set_bold(titleFormat);
        format_set_font_size(titleFormat, 14);
        lxw_format* dateFormat = workbook_add_format(wb.book);
        format_set_num_format(dateFormat, "dd.mm.yyyy");
        lxw_format* timeFormat = workbook_add_format(wb.book);
        format_set_num_format(timeFormat, "hh:mm:ss");
        lxw_format* dateTimeFormat = workbook_add_format(wb.book);
        format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm:ss");

        const int columns = source.columnCount();
        const int rows = source.rowCount();
        lxw_worksheet* sheet = nullptr;
        int sheetRow = 0;
        int part = 0;
        auto newSheet = [&] {
            sheet = workbook_add_worksheet(wb.book, sheetName(options.title, ++part).toUtf8().constData());
            if (!sheet)
                throw EExportError(QStringLiteral("Не могу записать файл %1").arg(fileName));
            sheetRow = 0;
            // The title heads every sheet, above the captions.
            if (!options.title.trimmed().isEmpty())
                worksheet_write_string(sheet, lxw_row_t(sheetRow++), 0,
                                       options.title.left(kMaxCellText).toUtf8().constData(), titleFormat);
            for (int c = 0; c < columns; ++c) {
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                     std::clamp(source.columns()[size_t(c)].width, 6, 60) * 1.1, nullptr);
                if (options.captions)
                    worksheet_write_string(sheet, lxw_row_t(sheetRow), lxw_col_t(c),
                                           source.columns()[size_t(c)].caption.left(kMaxCellText).toUtf8().constData(), bold);
            }
            if (options.captions)
                ++sheetRow;
        };
        newSheet();
        for (int r = 0; r < rows; ++r) {
            if (sheetRow >= g_rowsPerSheet)
                newSheet();
            for (int c = 0; c < columns; ++c) {
                const TExportValue v = source.value(r, c);
                const auto row = lxw_row_t(sheetRow);
                const auto col = lxw_col_t(c);
                using Kind = TExportValue::Kind;
                switch (v.kind) {
                case Kind::Null: break;
                case Kind::Integer: worksheet_write_number(sheet, row, col, double(v.integer), nullptr); break;
                case Kind::Float: worksheet_write_number(sheet, row, col, v.number, nullptr); break;
                case Kind::Boolean: worksheet_write_boolean(sheet, row, col, int(v.integer), nullptr); break;
                case Kind::Time: worksheet_write_number(sheet, row, col, v.number, timeFormat); break;
                case Kind::Date: case Kind::DateTime:
                    // Day counts and the sheet's serial dates agree from March 1900 on;
                    // earlier dates go in as text.
                    if (v.number >= kFirstSerialDate)
                        worksheet_write_number(sheet, row, col, v.number,
                                               v.kind == Kind::Date ? dateFormat : dateTimeFormat);
                    else
                        worksheet_write_string(sheet, row, col, v.text.toUtf8().constData(), nullptr);
                    break;
                case Kind::Text:
                    worksheet_write_string(sheet, row, col, v.text.left(kMaxCellText).toUtf8().constData(), nullptr);
                    break;
                }
            }
            ++sheetRow;
            if (options.progress && (r + 1) % 2000 == 0 && !options.progress(r + 1, rows)) {
                QFile::remove(temp.fileName());
                return false;
            }
        }
        const lxw_error rc = workbook_close(wb.book);
        wb.book = nullptr;
        if (rc != LXW_NO_ERROR) {
            QFile::remove(temp.fileName());
            throw EExportError(QStringLiteral("Не могу записать файл %1: %2")
                                   .arg(fileName, QString::fromUtf8(lxw_strerror(rc))));
        }
        complete = !options.progress || options.progress(rows, rows);
    }
    if (!complete) {
        QFile::remove(temp.fileName());
        return false;
    }
    // rename() puts the whole new file in place of the old one at once.
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp.fileName());
        throw EExportError(QStringLiteral("Не могу записать файл %1").arg(fileName));
    }
    return true;
}
