/*
 * Exports a three-row in-memory table through each registered format and reads the output back to
 * check it. Plain text, fixed-width text, HTML, RTF, SQL and LaTeX are checked for escaping and
 * titles. XML and dBASE output is parsed again to check values, types and nulls. xlsx archives are
 * unzipped to check titles and splitting across sheets. `fill` builds the table in `SetUp`, and
 * `exported` finds a format by id, writes it under the temporary folder and returns the file's
 * bytes. Further tests show that a stopped export leaves an earlier file untouched, and that
 * clipboard data carries text and HTML.
 */
#include "platform/dataset/mem_table.h"
#include "platform/export/clipboard_export.h"
#include "platform/export/dbf_export.h"
#include "platform/export/export_format.h"
#include "platform/export/sql_export.h"
#include "platform/export/latex_export.h"
#include "platform/export/xlsx_export.h"
#include "platform/export/rtf_export.h"
#include "platform/text/cp1251.h"
#include "platform/zip/zip_archive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Three rows: Cyrillic text, an apostrophe, markup characters, a null and a date.
void fill(TMemTable& t)
{
    using enum TFieldType;
    // Only Name is given a size (30 characters).
    t.fieldDefs().add(QStringLiteral("ID"), ftInteger);
    t.fieldDefs().add(QStringLiteral("Name"), ftString, 30);
    t.fieldDefs().add(QStringLiteral("Price"), ftFloat);
    t.fieldDefs().add(QStringLiteral("Day"), ftDate);
    t.fieldDefs().add(QStringLiteral("Paid"), ftBoolean);
    t.createDataSet();
    // The label Имя replaces Name in captions (text, XML, xlsx, clipboard), while SQL keeps the
    // field name Name.
    t.fieldByName(QStringLiteral("Name"))->setDisplayLabel(QStringLiteral("Имя"));
    t.appendRecord({1, QStringLiteral("Иванов"), 12.5, EncodeDate(2024, 2, 29), true});
    // Row 2 has a null Day, and row 3 has a null Name and Paid. In the XML test these are the
    // positions "2:3", "3:1" and "3:4".
    t.appendRecord({2, QStringLiteral("O'Brien <&> \"q\""), -0.25, QVariant(), false});
    t.appendRecord({3, QVariant(), 1000000.0, EncodeDate(1999, 12, 31), QVariant()});
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An EXPECT is used because gtest's ASSERT cannot return a value. On failure the result is
    // simply empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray exported(const QString& id, TExportSource& source, const QString& path, TExportOptions options = {})
{
    const TExportFormat* format = findExportFormat(id);
    EXPECT_NE(format, nullptr) << id.toStdString();
    EXPECT_TRUE(format->exportTo(source, path, options));
    return readAll(path);
}

// A minimal dBASE III reader: field descriptors and records as text.
struct DbfTable
{
    QByteArray header;
    struct Field { QString name; char type; int length; int decimals; };
    std::vector<Field> fields;
    std::vector<QStringList> rows;
};

DbfTable readDbf(const QByteArray& bytes)
{
    DbfTable t;
    t.header = bytes.left(32);
    // In the dBASE III header, the record count is a little-endian 32-bit value at offset 4, and
    // the header size and record size are 16-bit values at offsets 8 and 10.
    const int records = int(qFromLittleEndian<quint32>(bytes.constData() + 4));
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 8);
    const int recordSize = qFromLittleEndian<quint16>(bytes.constData() + 10);
    // Field descriptors are 32 bytes each, starting at offset 32 and ending at a 0x0D byte.
    for (int off = 32; bytes.at(off) != 0x0D; off += 32) {
        const QByteArray d = bytes.mid(off, 32);
        // The name is the first 11 bytes cut at the first NUL. The type is byte 11, the length
        // byte 16 and the decimals byte 17.
        t.fields.push_back({fromCp1251(d.left(11)).section(QChar(0), 0, 0), d.at(11), quint8(d.at(16)), quint8(d.at(17))});
    }
    for (int r = 0; r < records; ++r) {
        // The +1 skips the deletion-flag byte that starts each record.
        int pos = headerSize + r * recordSize + 1;
        QStringList row;
        for (const auto& f : t.fields) {
            // Trimming removes the padding, so a null reads as an empty string.
            row << fromCp1251(bytes.mid(pos, f.length)).trimmed();
            pos += f.length;
        }
        t.rows.push_back(row);
    }
    // A 0x1A end-of-file byte must follow the last record directly.
    EXPECT_EQ(bytes.at(headerSize + records * recordSize), char(0x1A));
    return t;
}

class ExportTest : public ::testing::Test
{
protected:
    // Each test gets a fresh table and an empty temporary folder.
    void SetUp() override { fill(table); }
    QString path(const QString& name) const { return dir.filePath(name); }
    TMemTable table;
    QTemporaryDir dir;
};

TEST_F(ExportTest, TextHtmlRtfSqlAndLatexEscapeWhatTheirFormatNeeds)
{
    TExportSource source(&table);
    TExportOptions options;
    // The angle brackets test the escaping of the title itself.
    options.title = QStringLiteral("Отчёт <1>");

    const QString text = QString::fromUtf8(exported(QStringLiteral("txt"), source, path("a.txt"), options));
    // The text format writes the title line and then tab-separated captions ending in CRLF. Markup
    // characters pass through unescaped.
    EXPECT_EQ(text.split(QStringLiteral("\r\n")).mid(0, 2),
              (QStringList{QStringLiteral("Отчёт <1>"), QStringLiteral("ID\tИмя\tPrice\tDay\tPaid")}));
    EXPECT_TRUE(text.contains(QStringLiteral("2\tO'Brien <&> \"q\"\t")));

    const QString fixed = QString::fromUtf8(exported(QStringLiteral("prn"), source, path("a.prn"), options));
    const QStringList lines = fixed.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The five lines are the title, the captions and three rows. The header and row 2 having equal
    // length shows the columns are padded to fixed widths.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Отчёт <1>"));
    EXPECT_EQ(lines[1].size(), lines[3].size());

    const QString html = QString::fromUtf8(exported(QStringLiteral("html"), source, path("a.html"), options));
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Отчёт &lt;1&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("O'Brien &lt;&amp;&gt; &quot;q&quot;")));

    const QByteArray rtf = exported(QStringLiteral("rtf"), source, path("a.rtf"), options);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    EXPECT_TRUE(rtf.contains("\\u1048?\\u1074?")) << rtf.constData();   // "Ив"
    for (char c : rtf)
        EXPECT_LT(uchar(c), 0x80);
    // Braces and backslashes are escaped, and CRLF becomes \line.
    EXPECT_EQ(rtfEscaped(QStringLiteral("a{b}\\c\r\nd")), QStringLiteral("a\\{b\\}\\\\c\\line d"));

    const QString sql = QString::fromUtf8(exported(QStringLiteral("sql"), source, path("a.sql"), options));
    const QStringList statements = sql.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // There is one INSERT per row. The title becomes the quoted table name, and field names, not
    // labels, form the column list. Apostrophes are doubled, nulls become NULL, booleans 1 and 0,
    // and dates ISO text.
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements[0], QStringLiteral("INSERT INTO \"Отчёт <1>\" (ID, Name, Price, Day, Paid) "
                                            "VALUES (1, 'Иванов', 12.5, '2024-02-29', 1);"));
    EXPECT_EQ(statements[1], QStringLiteral("INSERT INTO \"Отчёт <1>\" (ID, Name, Price, Day, Paid) "
                                            "VALUES (2, 'O''Brien <&> \"q\"', -0.25, NULL, 0);"));

    EXPECT_EQ(TLatexExport::latexEscaped(QStringLiteral("50% & $x_1$ #2 {a} ~^\\")),
              QStringLiteral("50\\% \\& \\$x\\_1\\$ \\#2 \\{a\\} \\textasciitilde{}\\textasciicircum{}\\textbackslash{}"));
    const QString tex = QString::fromUtf8(exported(QStringLiteral("tex"), source, path("a.tex"), options));
    // Numeric columns (ID, Price) are right-aligned and the others left-aligned.
    EXPECT_TRUE(tex.contains(QStringLiteral("\\begin{longtable}{|r|l|r|l|l|}")));
    EXPECT_TRUE(tex.contains(QStringLiteral("O'Brien <\\&> \"q\"")));
}

// Every format with a place for a title writes the one the user typed
// («Заголовок»); without one the table starts at once.
TEST_F(ExportTest, EveryTitledFormatWritesTheTitle)
{
    TExportSource source(&table);
    const QString title = QStringLiteral("Sales of March");
    for (const QString id : {"xlsx", "rtf", "html", "xml", "txt", "prn", "tex"}) {
        for (const bool titled : {true, false}) {
            TExportOptions options;
            if (titled)
                options.title = title;
            const QString file = path(QStringLiteral("t.") + id);
            QByteArray bytes = exported(id, source, file, options);
            // xlsx is a zip archive, so the title is looked for in the first worksheet entry
            // rather than in the compressed file.
            if (id == QLatin1String("xlsx"))
                bytes = zipfile::readEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
            EXPECT_EQ(bytes.contains(title.toUtf8()), titled) << id.toStdString() << " titled " << titled;
            // Without a title, these two formats start directly with the ID caption.
            if (!titled && (id == QLatin1String("txt") || id == QLatin1String("prn"))) {
                EXPECT_TRUE(bytes.startsWith("ID")) << id.toStdString() << ": " << bytes.left(40).constData();
            }
        }
    }
}

TEST_F(ExportTest, XmlIsParsedBackWithTypesAndNulls)
{
    TExportSource source(&table);
    const QByteArray xmlBytes = exported(QStringLiteral("xml"), source, path("a.xml"));
    // QBuffer takes a non-const pointer, but it is opened read-only, so the bytes are never
    // changed.
    QBuffer buffer(const_cast<QByteArray*>(&xmlBytes));
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&buffer);
    QStringList columns;
    std::vector<QStringList> rows;
    QStringList nulls;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("column"))
            columns << xml.attributes().value(QLatin1String("caption")).toString();
        else if (xml.name() == QLatin1String("row"))
            rows.emplace_back();
        else if (xml.name() == QLatin1String("value")) {
            // A null is recorded as the row count (1-based, since the row was already added) and
            // the value's index (0-based, taken before the append). For example, row 3's Name
            // gives "3:1".
            if (xml.attributes().value(QLatin1String("null")) == QLatin1String("1"))
                nulls << QString::number(rows.size()) + QLatin1Char(':') + QString::number(rows.back().size());
            rows.back() << xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << xmlBytes.constData();
    EXPECT_EQ(columns, (QStringList{"ID", "Имя", "Price", "Day", "Paid"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"1", "Иванов", "12.5", "2024-02-29", "1"}));
    EXPECT_EQ(rows[1][1], QStringLiteral("O'Brien <&> \"q\""));
    EXPECT_EQ(nulls, (QStringList{"2:3", "3:1", "3:4"}));
}

TEST_F(ExportTest, DbfReadsBackInCodePage1251)
{
    TExportSource source(&table);
    const DbfTable dbf = readDbf(exported(QStringLiteral("dbf"), source, path("a.dbf")));
    EXPECT_EQ(dbf.header.at(0), 0x03);
    EXPECT_EQ(uchar(dbf.header.at(29)), 0xC9);
    ASSERT_EQ(dbf.fields.size(), 5u);
    EXPECT_EQ(dbf.fields[0].name, QStringLiteral("ID"));
    EXPECT_EQ(dbf.fields[0].type, 'N');
    EXPECT_EQ(dbf.fields[1].type, 'C');
    // Price has two decimals, so 12.5 reads back as "12.50".
    EXPECT_EQ(dbf.fields[2].decimals, 2);
    EXPECT_EQ(dbf.fields[3].type, 'D');
    EXPECT_EQ(dbf.fields[4].type, 'L');
    ASSERT_EQ(dbf.rows.size(), 3u);
    EXPECT_EQ(dbf.rows[0], (QStringList{"1", "Иванов", "12.50", "20240229", "T"}));
    EXPECT_EQ(dbf.rows[1], (QStringList{"2", "O'Brien <&> \"q\"", "-0.25", "", "F"}));
    // Dates are written as YYYYMMDD, logicals as T or F, and a null logical as "?". A null date or
    // string is blank.
    EXPECT_EQ(dbf.rows[2], (QStringList{"3", "", "1000000.00", "19991231", "?"}));

    // Names cut to 10 characters stay unique.
    std::vector<TExportColumn> cols{{QStringLiteral("LongFieldName1"), {}, TFieldType::ftString, 5, 5, {}},
                                    {QStringLiteral("LongFieldName2"), {}, TFieldType::ftString, 5, 5, {}},
                                    {QStringLiteral("Сумма"), {}, TFieldType::ftFloat, 0, 5, {}}};
    // Names are cut to 10 characters. The second name would repeat LongFieldN, so its last
    // character becomes a digit: LongField1.
    EXPECT_EQ(TDbfExport::fieldNames(cols), (QStringList{"LongFieldN", "LongField1", "Сумма"}));
}

TEST_F(ExportTest, XlsxIsARealWorkbookAndSplitsSheetsPastTheRowLimit)
{
    TExportSource source(&table);
    TExportOptions options;
    options.title = QStringLiteral("Продажи");
    // The row limit is shared state, so it is reset to 0 right after the export. Four rows fit the
    // title, captions and two data rows, so row 3 goes to a sheet named "Продажи (2)".
    TXlsxExport::setRowsPerSheet(4);
    exported(QStringLiteral("xlsx"), source, path("a.xlsx"), options);
    TXlsxExport::setRowsPerSheet(0);

    const QByteArray workbook = zipfile::readEntry(path("a.xlsx"), QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains("name=\"Продажи\""));
    EXPECT_TRUE(workbook.contains("name=\"Продажи (2)\""));
    QByteArray sheetBytes = zipfile::readEntry(path("a.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
    QBuffer sheetBuffer(&sheetBytes);
    sheetBuffer.open(QIODevice::ReadOnly);
    QXmlStreamReader sheet(&sheetBuffer);
    QStringList cells;
    // Values (v) and inline strings (t) are collected in document order.
    while (!sheet.atEnd())
        if (sheet.readNext() == QXmlStreamReader::StartElement && (sheet.name() == QLatin1String("v") || sheet.name() == QLatin1String("t")))
            cells << sheet.readElementText();
    ASSERT_FALSE(sheet.hasError());
    // The title, captions, then two rows: numbers as numbers, the date as its serial day.
    EXPECT_EQ(cells.value(0), QStringLiteral("Продажи"));
    EXPECT_EQ(cells.mid(1, 5), (QStringList{"ID", "Имя", "Price", "Day", "Paid"}));
    // A date is stored as its EncodeDate serial day, not as text.
    EXPECT_EQ(cells.mid(6, 5), (QStringList{"1", "Иванов", "12.5", QString::number(EncodeDate(2024, 2, 29)), "1"}));
    EXPECT_EQ(cells.value(12), QStringLiteral("O'Brien <&> \"q\""));
    const QByteArray second = zipfile::readEntry(path("a.xlsx"), QStringLiteral("xl/worksheets/sheet2.xml"));
    // The second sheet holds row 3, whose Price is written as 1000000.
    EXPECT_TRUE(second.contains("<v>1000000</v>"));
}

TEST_F(ExportTest, AStoppedOrFailedExportLeavesTheEarlierFileWhole)
{
    TExportSource source(&table);
    for (const auto& format : exportFormats()) {
        const QString file = path(QStringLiteral("keep.") + format->extension());
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        TExportOptions options;
        // A progress callback that returns false stops each export at once.
        options.progress = [](int, int) { return false; };
        EXPECT_FALSE(format->exportTo(source, file, options)) << format->id().toStdString();
        EXPECT_EQ(readAll(file), QByteArray("earlier")) << format->id().toStdString();
        // A folder in the way cannot be written over.
        EXPECT_THROW(format->exportTo(source, dir.path(), {}), EExportError) << format->id().toStdString();
    }
    // Exactly one file per format remains, hidden ones included, so neither a stopped nor a failed
    // export leaves other files behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(exportFormats().size()));
}

TEST_F(ExportTest, ClipboardTakesTextAndHtml)
{
    // The column list chooses and orders the columns, so Name comes before ID.
    TExportSource source(&table, {QStringLiteral("Name"), QStringLiteral("ID")});
    std::unique_ptr<QMimeData> data(exportMimeData(source, {}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("Имя\tID\r\nИванов\t1\r\n")));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<td>O'Brien &lt;&amp;&gt; &quot;q&quot;</td>")));
    EXPECT_TRUE(copyToClipboard(source, {}));
}

} // namespace
