// A workbook's cells show their numbers as the grid does, and the workbook
// file gets the permissions the user's other new files get.
#include "platform/dataset/mem_table.h"
#include "platform/export/export_format.h"
#include "platform/export/sheet_number_format.h"
#include "platform/export/xlsx_export.h"
#include "platform/zip/zip_archive.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The number format of each cell of a sheet, by cell reference ("B3"),
// read from the workbook's sheet and styles.
QMap<QString, QString> cellFormats(const QString& file)
{
    // Both entries are searched with regular expressions rather than parsed as XML, so the
    // attribute order the patterns expect must hold in the written file.
    const QString styles = QString::fromUtf8(zipfile::readEntry(file, QStringLiteral("xl/styles.xml")));
    const QString sheet = QString::fromUtf8(zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // The sheet's own formats are named by number only.
    QMap<int, QString> numFmts{{0, QStringLiteral("General")}, {1, QStringLiteral("0")},
                               {2, QStringLiteral("0.00")},    {3, QStringLiteral("#,##0")},
                               {4, QStringLiteral("#,##0.00")}, {14, QStringLiteral("m/d/yy")}};
    static const QRegularExpression numFmt(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\""));
    for (auto m = numFmt.globalMatch(styles); m.hasNext();) {
        const auto match = m.next();
        // Quotes inside a format code are written as &quot; in the XML, so they are restored here
        // to compare with plain format strings.
        numFmts[match.captured(1).toInt()] = match.captured(2).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    }
    QList<int> xfs;
    // Searching from <cellXfs> skips any <xf> records that come earlier in the file, so index n of
    // xfs is the style that s="n" on a cell names.
    const qsizetype cellXfs = styles.indexOf(QStringLiteral("<cellXfs"));
    static const QRegularExpression xf(QStringLiteral("<xf numFmtId=\"(\\d+)\""));
    for (auto m = xf.globalMatch(styles, cellXfs); m.hasNext();)
        xfs << m.next().captured(1).toInt();
    QMap<QString, QString> out;
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+\\d+)\"( s=\"(\\d+)\")?"));
    for (auto m = cell.globalMatch(sheet); m.hasNext();) {
        const auto match = m.next();
        // A cell without an s attribute uses style 0. A style index beyond xfs gives id 0, which
        // is General, and an id with no known format gives an empty string.
        const int style = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
        out[match.captured(1)] = numFmts.value(xfs.value(style));
    }
    return out;
}

mode_t modeOf(const QString& file)
{
    struct stat st;
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << qPrintable(file);
    // Only the permission bits are kept, including setuid, setgid and sticky; the file type bits
    // are masked off.
    return st.st_mode & 07777;
}

} // namespace

TEST(SheetNumberFormat, PicturesBecomeTheSheetsFormats)
{
    using enum TFieldType;
    // A leading comma asks for grouping, so ',#0.00' becomes '#,##0.00' and ',00000' becomes
    // '00,000'. Quoted text moves into double quotes together with its leading space, and % is
    // quoted as well. An empty negative section becomes -0.00. nn minutes become mm and zzz
    // becomes 000. An empty picture gives a format only for ftCurrency, and a string field gets
    // none.
    const struct
    {
        const char* picture;
        TFieldType type;
        const char* sheet;
    } cases[] = {
        {",#0.00", ftFloat, "#,##0.00"},
        {"#,##0.00", ftFloat, "#,##0.00"},
        {"0.000", ftFloat, "0.000"},
        {",0", ftInteger, "#,##0"},
        {"00000", ftInteger, "00000"},
        {",00000", ftInteger, "00,000"},
        {"0.00 'руб.'", ftFloat, "0.00\" руб.\""},
        {"0.0%", ftFloat, "0.0\"%\""},
        {"0.00E+00", ftFloat, "0.00E+00"},
        {"0.00;(0.00)", ftFloat, "0.00;\"(\"0.00\")\""},
        {"0.00;;'нет'", ftFloat, "0.00;-0.00;\"нет\""},
        {"", ftCurrency, "#,##0.00\" р.\""},
        {"", ftFloat, ""},
        {"", ftInteger, ""},
        {"dd.mm.yyyy", ftDate, "dd.mm.yyyy"},
        {"dd/mm/yy hh:nn", ftDateTime, "dd.mm.yy hh:mm"},
        {"mmmm yyyy 'г.'", ftDate, "mmmm yyyy \"г.\""},
        {"hh:nn:ss.zzz", ftTime, "hh:mm:ss.000"},
        {"", ftDate, ""},
        {"0.00", ftString, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetNumberFormat(QString::fromUtf8(c.picture), c.type), QString::fromUtf8(c.sheet))
            << c.picture << " " << int(c.type);
}

// Money in a field shown "540,00" is written as the number 540 in a cell of
// that format; a plain number and a date keep theirs.
TEST(SheetNumberFormat, WorkbookCellsCarryTheFieldsFormats)
{
    TMemTable table;
    using enum TFieldType;
    table.fieldDefs().add(QStringLiteral("NAME"), ftString, 20);
    table.fieldDefs().add(QStringLiteral("TOTAL"), ftFloat);
    table.fieldDefs().add(QStringLiteral("QTY"), ftFloat);
    table.fieldDefs().add(QStringLiteral("DAY"), ftDate);
    table.createDataSet();
    // Only TOTAL gets a display format. QTY has none and is expected as General, while DAY, also
    // without one here, is expected to show dd.mm.yyyy.
    table.fieldByName(QStringLiteral("TOTAL"))->setDisplayFormat(QStringLiteral(",#0.00"));
    table.appendRecord({QStringLiteral("Иванов"), 540.0, 2.5, EncodeDate(2024, 3, 1)});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sales.xlsx"));
    TExportOptions options;
    ASSERT_TRUE(TXlsxExport().exportTo(TExportSource(&table), file, options));
    const QMap<QString, QString> formats = cellFormats(file);
    EXPECT_EQ(formats.value(QStringLiteral("B2")), QStringLiteral("#,##0.00"));
    EXPECT_EQ(formats.value(QStringLiteral("C2")), QStringLiteral("General"));
    EXPECT_EQ(formats.value(QStringLiteral("D2")), QStringLiteral("dd.mm.yyyy"));
    const QByteArray sheet = zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The value is stored as the plain number 540, not as formatted text.
    EXPECT_TRUE(sheet.contains("<v>540</v>")) << sheet.constData();
}

// A new workbook gets what the user's umask leaves of read and write for
// all; one written over an earlier file keeps that file's permissions.
TEST(SheetNumberFormat, AWorkbookFollowsTheUsersUmask)
{
    TMemTable table;
    table.fieldDefs().add(QStringLiteral("N"), TFieldType::ftInteger);
    table.createDataSet();
    table.appendRecord({1});
    QTemporaryDir dir;
    // umask returns the old mask, which is restored at the end so later tests see the process as
    // it was.
    const mode_t saved = ::umask(0);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        ::umask(mask);
        // arg prints the mask in decimal, so 022 gives new18.xlsx, and each mask still gets its
        // own new file.
        const QString file = dir.filePath(QStringLiteral("new%1.xlsx").arg(mask));
        EXPECT_TRUE(TXlsxExport().exportTo(TExportSource(&table), file, {}));
        // For example, 0666 & ~027 is 0640 and 0666 & ~077 is 0600.
        EXPECT_EQ(modeOf(file), 0666 & ~mask) << std::oct << mask;
    }
    ::umask(022);
    const QString old = dir.filePath(QStringLiteral("old.xlsx"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The file has 0640 before the export. Under umask 022 a new file would get 0644, so ending
    // with 0640 shows the earlier permissions were kept.
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0640), 0);
    EXPECT_TRUE(TXlsxExport().exportTo(TExportSource(&table), old, {}));
    EXPECT_EQ(modeOf(old), mode_t(0640));
    // A non-zero size shows the empty file was replaced with a workbook.
    EXPECT_GT(QFile(old).size(), 0);
    ::umask(saved);
}
