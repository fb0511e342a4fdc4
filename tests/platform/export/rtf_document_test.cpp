/*
 * Checks that the RTF writer produces exact page settings, an exact picture-only document, and
 * escaped text that stays readable. The page test drives one TRTFPage through each orientation in
 * turn. The document tests build a TRtfDocument, turn it into bytes with toBytes and compare them
 * with the expected RTF. The text test also writes those bytes to a temporary file and reads them
 * back as plain text through unrtf, and skips that part when the tool is absent.
 */
#include "platform/core/error.h"
#include "platform/export/rtf_document.h"

#include "support/unrtf.h"
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 2x2 picture: red, green on the top row, blue, white below.
QImage twoByTwo()
{
    // Each pixel gets its own colour, so the row order and the byte order of the written bitmap
    // both show in the expected hex.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    return image;
}

// The document as plain text through unrtf; empty with a reason when unrtf is missing.
QString unrtfText(const QByteArray& rtf, QString* skipReason)
{
    // The directory and the file in it are removed when dir goes out of scope, which happens only
    // after the helper has read the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(rtf);
    f.close();
    return vesk::test::unrtfText(path, skipReason);
}

} // namespace

TEST(RtfPage, OrientationAndSizes)
{
    // Album swaps width and height and adds \lndscpsxn, while the margins stay the same in every
    // case.
    struct Case { TPageOrientation set; int width; int height; const char* text; };
    const Case cases[] = {
        {TPageOrientation::poBook, 11906, 16836, "\\paperw11906\\paperh16836\\margl1300\\margr600\\margt600\\margb600"},
        {TPageOrientation::poAlbum, 16838, 11906, "\\paperw16838\\paperh11906\\margl1300\\margr600\\margt600\\margb600\\lndscpsxn"},
        {TPageOrientation::poCustom, 16838, 11906, "\\paperw16838\\paperh11906\\margl1300\\margr600\\margt600\\margb600"},
    };
    // One page object serves all cases, so each case starts from the one before it. poCustom
    // therefore keeps the album sizes 16838 by 11906 set just before it, but drops the landscape
    // flag.
    TRTFPage page;
    for (const Case& c : cases) {
        page.setPageOrientation(c.set);
        EXPECT_EQ(page.pageWidth(), c.width);
        EXPECT_EQ(page.pageHeight(), c.height);
        EXPECT_EQ(page.settingsText(), QString::fromLatin1(c.text));
    }
    page.setPageOrientation(TPageOrientation::poBook);
    // Changing the width of a book page makes it custom, while the height stays at 16836.
    page.setPageWidth(10000);
    EXPECT_EQ(page.pageOrientation(), TPageOrientation::poCustom);
    EXPECT_EQ(page.pageHeight(), 16836);
}

TEST(RtfDocument, PictureOnlyDocumentIsExact)
{
    TRtfDocument doc;
    // This centring appears as the \qc line ahead of the picture group.
    doc.setAlignCurrent(TRTFAlign::raCenter);
    doc.addPicture(twoByTwo());
    // BMP of 70 bytes: 24-bit rows of 6 bytes padded to 8, stored bottom-up
    // (BGR). Bitmap record 70 / 2 + 7 = 42 words, metafile 42 + 36 = 78 words.
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1251\r\n"
        "\\paperw11906\\paperh16836\\margl1300\\margr600\\margt600\\margb600\r\n"
        "{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
        "{\\colortbl;}\r\n"
        "\\qc\r\n"
        "{\\pict\\wmetafile8\\picw53\\pich53 \\picbmp\\picbpp4\r\n"
        "0100090000034E000000" "00002A000000" "0000050000000b0200000000050000000c02" "02000200"
        "05000000090200000000050000000102ffffff000400000007010300" "2A000000"
        "430f2000cc000000" "02000200" "00000000" "02000200" "00000000\r\n"
        "28000000020000000200000001001800000000001000000000000000000000000000000000000000"
        "FF0000FFFFFF0000"
        "0000FF00FF000000\r\n"
        "030000000000}\\par\r\n"
        "}\r\n";
    const QByteArray actual = TRtfDocument::toBytes(doc.buildDocument());
    // The info header's resolution fields may differ between writers; compare around them.
    ASSERT_EQ(actual.size(), expected.size()) << actual.constData();
    // From the start of the bitmap info header, the first 48 hex digits (24 bytes) hold its size,
    // width, height, planes, bit count, compression and image size. The next 16 digits are
    // skipped, and everything after them must match exactly.
    const qsizetype header = expected.indexOf("280000000200");
    EXPECT_EQ(actual.left(header + 48), expected.left(header + 48));
    EXPECT_EQ(actual.mid(header + 64), expected.mid(header + 64)) << actual.constData();
}

TEST(RtfDocument, TextIsEscapedAndReadable)
{
    TRtfDocument doc;
    QFont bold(QStringLiteral("Times New Roman"));
    bold.setPointSize(14);
    bold.setBold(true);
    doc.setFontCurrent(bold);
    doc.setBgColorCurrent(QColor(255, 255, 0));
    doc.addParagraph(QStringLiteral("Отчёт {1} C:\\temp"));
    doc.setFontCurrent(QFont(QStringLiteral("Arial"), 10));
    doc.setBgColorCurrent(Qt::white);
    doc.beginTable({2000, 3000});
    doc.addRow({QStringLiteral("Имя"), QStringLiteral("Сумма")}, true);
    doc.addRow({QStringLiteral("O'Brien"), QStringLiteral("12,5")});
    // While a table is open, both adding a picture and building the document throw; after endTable
    // the build succeeds.
    EXPECT_THROW(doc.addPicture(twoByTwo()), EQnError);
    EXPECT_THROW(doc.buildDocument(), EQnError);
    doc.endTable();

    const QByteArray bytes = TRtfDocument::toBytes(doc.buildDocument());
    for (char c : bytes)
        ASSERT_LT(uchar(c), 0x80);
    // Arial, the only font listed in the picture-only document, stays f0, so Times New Roman,
    // although it is used first here, becomes f1.
    EXPECT_TRUE(bytes.contains("{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Times New Roman;}}"));
    // Only yellow is listed; the white background set later adds no entry.
    EXPECT_TRUE(bytes.contains("{\\colortbl;\\red255\\green255\\blue0;}"));
    // \fs28 is the 14-point size counted in half-points, and \cbpat1 points to yellow, the first
    // colour table entry.
    EXPECT_TRUE(bytes.contains("\\pard\\ql\\cbpat1{\\f1\\fs28\\b \\u1054?\\u1090?\\u1095?\\u1105?\\u1090? \\{1\\} C:\\\\temp}\\par"));

    QString skip;
    const QString text = unrtfText(bytes, &skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Отчёт {1} C:\\temp"))) << text.toStdString();
    for (const char* cell : {"Имя", "Сумма", "O'Brien", "12,5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(cell))) << cell;
}
