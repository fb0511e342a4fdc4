/*
 * Writes the source into an .xlsx workbook with libxlsxwriter in constant-memory mode, into a
 * temporary file held by TWholeFile. That file takes the target's place only when the workbook
 * closes without error and progress did not stop the run. Each column's display picture is turned
 * once into a sheet number format, and columns with the same picture share it. Every value is
 * written by its kind, with the column's format or a fixed date or time format. When a sheet
 * reaches the row limit, newSheet starts another with the title and captions again.
 */
#include "platform/export/xlsx_export.h"
#include "platform/core/whole_file.h"
#include "platform/export/sheet_number_format.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Shared by every later export in the process; setRowsPerSheet changes it.
int g_rowsPerSheet = LXW_ROW_MAX;
// Titles, captions and text cells are cut to this many characters.
constexpr int kMaxCellText = 32767;
constexpr double kFirstSerialDate = 61.0;  // 1 March 1900: day counts agree from here on

QString sheetName(const QString& title, int part)
{
    // Characters a sheet name cannot hold, and control characters, become underscores, so "Sales
    // 1/2" becomes "Sales 1_2".
    QString name = title;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Лист");
    if (part > 1) {
        const QString suffix = QStringLiteral(" (%1)").arg(part);
        // The name is shortened before the suffix so the whole stays within LXW_SHEETNAME_MAX and
        // the part number is never cut off.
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
    // A limit of 1 or less brings back the format's own maximum; anything above that maximum is
    // capped to it.
    g_rowsPerSheet = rows > 1 ? std::min(rows, int(LXW_ROW_MAX)) : int(LXW_ROW_MAX);
}

bool TXlsxExport::exportTo(const TExportSource& source, const QString& fileName,
                           const TExportOptions& options) const
{
    // Written beside the file and put in its place only when whole; a new
    // file gets the permissions any new file of the user gets, an old one
    // keeps its own.
    TWholeFile file(fileName);
    if (!file.open())
        throw EExportError(QStringLiteral("Не могу создать файл %1: %2").arg(fileName, file.errorString()));
    // The C library opens the path itself, so it gets the name in the local file-name encoding.
    const QByteArray tempName = QFile::encodeName(file.temporaryName());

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
        // Each column's cells show their numbers and dates as the grid does
        // ("540,00"); one format for each picture.
        QHash<QString, lxw_format*> pictures;
        // A column with no picture keeps null here, and its cells fall back to the fixed date and
        // time formats below or to the library default.
        std::vector<lxw_format*> shown(size_t(columns), nullptr);
        for (int c = 0; c < columns; ++c) {
            const TExportColumn& column = source.columns()[size_t(c)];
            const QString picture = sheetNumberFormat(column.displayFormat, column.type);
            if (picture.isEmpty())
                continue;
            // operator[] adds a null entry for a picture not seen before, so a format is made only
            // then; two columns with the same picture share one format.
            lxw_format*& format = pictures[picture];
            if (!format) {
                format = workbook_add_format(wb.book);
                format_set_num_format(format, picture.toUtf8().constData());
            }
            shown[size_t(c)] = format;
        }
        const int rows = source.rowCount();
        lxw_worksheet* sheet = nullptr;
        int sheetRow = 0;
        int part = 0;
        // Each call raises part, so the sheets are named Title, Title (2), Title (3). sheetRow
        // starts again at 0 and counts the title and caption rows too, so those count toward the
        // limit.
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
            // Checked before each data row. With a limit of 1000, a title and captions, each sheet
            // holds 998 data rows.
            if (sheetRow >= g_rowsPerSheet)
                newSheet();
            for (int c = 0; c < columns; ++c) {
                const TExportValue v = source.value(r, c);
                const auto row = lxw_row_t(sheetRow);
                const auto col = lxw_col_t(c);
                using Kind = TExportValue::Kind;
                switch (v.kind) {
                case Kind::Null: break;
                case Kind::Integer: worksheet_write_number(sheet, row, col, double(v.integer), shown[size_t(c)]); break;
                case Kind::Float: worksheet_write_number(sheet, row, col, v.number, shown[size_t(c)]); break;
                // Booleans are written with no number format.
                case Kind::Boolean: worksheet_write_boolean(sheet, row, col, int(v.integer), nullptr); break;
                case Kind::Time:
                    // A time uses the column's picture if it has one, else hh:mm:ss.
                    worksheet_write_number(sheet, row, col, v.number, shown[size_t(c)] ? shown[size_t(c)] : timeFormat);
                    break;
                case Kind::Date: case Kind::DateTime:
                    // Day counts and the sheet's serial dates agree from March 1900 on;
                    // earlier dates go in as text.
                    if (v.number >= kFirstSerialDate)
                        worksheet_write_number(sheet, row, col, v.number,
                                               shown[size_t(c)] ? shown[size_t(c)]
                                               : v.kind == Kind::Date ? dateFormat
                                                                      : dateTimeFormat);
                    else
                        worksheet_write_string(sheet, row, col, v.text.toUtf8().constData(), nullptr);
                    break;
                case Kind::Text:
                    worksheet_write_string(sheet, row, col, v.text.left(kMaxCellText).toUtf8().constData(), nullptr);
                    break;
                }
            }
            ++sheetRow;
            // Progress is reported every 2000 rows. A false answer returns at once: Workbook's
            // destructor closes the book into the temporary file, and the target is left
            // untouched.
            if (options.progress && (r + 1) % 2000 == 0 && !options.progress(r + 1, rows))
                return false;
        }
        // Closing by hand is how a write error gets caught here. The pointer is then cleared so
        // the destructor does not close the book a second time.
        const lxw_error rc = workbook_close(wb.book);
        wb.book = nullptr;
        if (rc != LXW_NO_ERROR)
            throw EExportError(QStringLiteral("Не могу записать файл %1: %2")
                                   .arg(fileName, QString::fromUtf8(lxw_strerror(rc))));
        // The last progress call can still stop the export after the workbook is written, and then
        // the old file is kept.
        complete = !options.progress || options.progress(rows, rows);
    }
    // An export stopped or failed leaves the old file as it was (the
    // temporary file goes with `file`).
    if (!complete)
        return false;
    // Only here does the finished temporary file replace the target.
    if (!file.commit())
        throw EExportError(QStringLiteral("Не могу записать файл %1: %2").arg(fileName, file.errorString()));
    return true;
}
