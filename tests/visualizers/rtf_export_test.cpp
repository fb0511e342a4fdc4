/*
 * Tests export of reports to RTF: a title file merged with data-set fields and date functions, a
 * picture, page settings, error messages and the settings dialog. The golden test writes a title
 * file and exports one record and an image. It compares the start and end of the written bytes,
 * then reads the text back with an external converter when one is available. Other tests call
 * FillFields and FillFunctions directly and check what SaveDocument and ExportDocument throw or
 * return. The last test drives the settings dialog through its controls, with a scripted UI
 * service answering the questions that ExportDocument asks.
 */
#include "foundation/ui/modal_driver.h"
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/rtf_export.h"
#include "visualizers/rtf_export_dialog.h"

#include "support/unrtf.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The four pixels have distinct colours, so the picture data in the golden output depends on each
// of them.
QImage twoByTwo()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    return image;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT returns only from this helper, so the calling test goes on and fails later.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be read gives empty bytes, so the checks on its content fail instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A title document as a word processor writes it: Cyrillic as \'xx of code
// page 1251, a colour table, a field placeholder and two date functions.
const QByteArray kTitle =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue128;}\r\n"
    "\\pard\\qc\\cf1 \\'ce\\'f2\\'f7\\'b8\\'f2 EXTRACT_MONTH_STR(05.03.2012) EXTRACT_YEAR_NUM(05.03.2012), [Name]\\par\r\n"
    "}\r\n";

using vesk::test::unrtfText;

} // namespace

TEST(RtfExport, TitleFilePictureGolden)
{
    QTemporaryDir dir;
    const QString title = dir.filePath(QStringLiteral("title.rtf"));
    writeFile(title, kTitle);
    TMemTable table;
    table.fieldDefs().add(QStringLiteral("Name"), TFieldType::ftString, 30);
    table.createDataSet();
    table.appendRecord({QStringLiteral("ООО {Рога}")});

    TQnRTFExport rtf;
    // Album orientation produces the landscape paper width and height and the \lndscpsxn seen in
    // the expected output.
    rtf.Page().setPageOrientation(TPageOrientation::poAlbum);
    rtf.SetAlignCurrent(TRTFAlign::raCenter);
    rtf.SetExternalDataSet(&table);
    rtf.TitlePath = title;
    rtf.AddPicture(twoByTwo());
    const QString out = dir.filePath(QStringLiteral("report.doc"));
    // The name ends in .doc, but the document is written with the .rtf extension and no .doc file
    // is left.
    rtf.SaveDocument(out, false);

    const QByteArray written = readFile(dir.filePath(QStringLiteral("report.rtf")));
    EXPECT_FALSE(QFile::exists(out));
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
        "{\\colortbl;}{\\colortbl;\\red0\\green0\\blue128;}\r\n"
        "\\pard\\qc\\cf1 \\'ce\\'f2\\'f7\\'b8\\'f2 \\u1052?\\u1072?\\u1088?\\u1090? 2012, "
        "\\u1054?\\u1054?\\u1054? \\{\\u1056?\\u1086?\\u1075?\\u1072?\\}\\par\r\n"
        "\r\n"
        "\\paperw16838\\paperh11906\\margl1300\\margr600\\margt600\\margb600\\lndscpsxn\r\n"
        "{\\rtf1\\ansi\\ansicpg1251\r\n"
        "\\paperw16838\\paperh11906\\margl1300\\margr600\\margt600\\margb600\\lndscpsxn\r\n"
        "{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
        "{\\colortbl;}\r\n"
        "\\qc\r\n"
        "{\\pict\\wmetafile8\\picw53\\pich53 \\picbmp\\picbpp4\r\n"
        "0100090000034E00000000002A0000000000050000000b0200000000050000000c020200020005000000090200000000"
        "050000000102ffffff0004000000070103002A000000430f2000cc00000002000200000000000200020000000000\r\n";
    ASSERT_TRUE(written.startsWith(expected)) << written.constData();
    // Only the start and the end are compared, because the middle holds the picture's hexadecimal
    // data.
    EXPECT_TRUE(written.endsWith("030000000000}\\par\r\n}\r\n}\r\n"));

    QString skip;
    const QString text = unrtfText(dir.filePath(QStringLiteral("report.rtf")), &skip);
    // When the converter is not available, the text check is skipped rather than failed.
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Март 2012, ООО {Рога}"))) << text.toStdString();
}

TEST(RtfExport, FillInsOfTitleAndFooterTexts)
{
    TQnRTFExport rtf;
    struct Case { const char* in; const char* out; };
    // Dates are written as day.month.year. Empty brackets or text that is not a date give empty
    // text, an unclosed bracket leaves the text as it is, and a field name stays when no data set
    // is attached.
    const Case cases[] = {
        {"EXTRACT_MONTH_STR(05.03.2012)", "Март"},
        {"EXTRACT_MONTH_STR_UPPER(05.03.2012)", "МАРТ"},
        {"d=EXTRACT_DAY_NUM(05.03.2012) m=EXTRACT_MONTH_NUM(05.03.2012)", "d=5 m=3"},
        {"EXTRACT_YEAR_NUM() end", " end"},
        {"EXTRACT_YEAR_NUM(not a date)", ""},
        {"before EXTRACT_DAY_NUM(05.03.2012", "before EXTRACT_DAY_NUM(05.03.2012"},
        {"[Name] stays without a data set", "[Name] stays without a data set"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtf.FillFunctions(rtf.FillFields(QString::fromUtf8(c.in))), QString::fromUtf8(c.out)) << c.in;
}

TEST(RtfExport, FailuresNameTheirFile)
{
    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnRTFExport rtf;
    rtf.TitlePath = dir.filePath(QStringLiteral("none.rtf"));
    try {
        rtf.SaveDocument(dir.filePath(QStringLiteral("out")), false);
        FAIL();
    } catch (const EQnError& e) {
        // The message joins its parts with carriage returns and ends with the missing path.
        EXPECT_EQ(e.message(), QStringLiteral("RTF - экспорт.\rНе найден файл с содержимым заголовка документа:\r") + rtf.TitlePath);
    }
    // A failed export leaves no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.rtf"))));

    // A global path keeps only the file names of the title and the output.
    writeFile(dir.filePath(QStringLiteral("title.rtf")), kTitle);
    rtf.SetGlobalPath(dir.path() + QStringLiteral("/"));
    rtf.TitlePath = QStringLiteral("C:\\Docs\\title.rtf");
    rtf.OutPutFile = QStringLiteral("C:\\Docs\\out.rtf");
    // With false as the first argument no file name is asked, and a successful export returns
    // true.
    EXPECT_TRUE(rtf.ExportDocument(false, false));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("out.rtf"))).startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0"));

    // A cancelled name question ends quietly; an empty name is refused.
    ui.answerCancel();
    // Asking for the name and getting a cancel returns false without an exception.
    EXPECT_FALSE(rtf.ExportDocument(true, false));
    rtf.OutPutFile.clear();
    // Without asking, an empty output name raises EQnError.
    EXPECT_THROW(rtf.ExportDocument(false, false), EQnError);
}

TEST(RtfExportDialog, StoresControlsAndFollowsOrientation)
{
    TQnRTFExport rtf;
    // Reads the current settings as text values, changes some of them, and applies them back.
    TRtfExportCfgValues v = rtfExportCfgValues(rtf);
    v.top = QStringLiteral("x");
    v.width = QStringLiteral("12000");
    v.orientation = 2;
    v.maxWidth = QStringLiteral("");
    applyRtfExportCfgValues(rtf, v);
    // Text that is not a number leaves the top margin at its earlier value of 600.
    EXPECT_EQ(rtf.Page().MarginTop, 600);
    EXPECT_EQ(rtf.Page().pageWidth(), 12000);
    // Orientation index 2 with an explicit width gives poCustom, and an empty maximum width
    // becomes 0.
    EXPECT_EQ(rtf.Page().pageOrientation(), TPageOrientation::poCustom);
    EXPECT_EQ(rtf.MaxColumnWidth, 0);

    TFormRTFExportCfg form(rtf);
    form.orientationBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand; landscape then fills
    // the width field with 16838.
    emit form.orientationBox()->activated(1);
    EXPECT_EQ(form.widthEdit()->text(), QStringLiteral("16838"));
    // Selecting a function in the tree shows its help text.
    form.functionTree()->setCurrentItem(form.functionTree()->topLevelItem(3));
    EXPECT_TRUE(form.functionHelp()->toPlainText().startsWith(QStringLiteral("Вытаскивает название месяца")));
    // Without an external data set, the field list shows only a notice.
    EXPECT_EQ(form.fieldList()->toPlainText(), QStringLiteral("Внешний источник данных не подключен."));
    form.resize(420, 560);
    form.show();
    vesk::test::saveScreenshot(&form, QStringLiteral("rtf_export_settings"));
}
