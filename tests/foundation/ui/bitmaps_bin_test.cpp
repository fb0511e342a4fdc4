/*
 * Exercises the picture store, its editing helpers and its editor dialog against bin files built
 * by hand. As the helpers here lay it out, a bin file is a little-endian 32-bit count followed by
 * entries of a 32-bit name length, the name bytes in code page 1251, a 32-bit picture size and the
 * BMP bytes. Tests load such files, check names, case-free lookup, pixels and progress reports,
 * save them back and compare bytes, and feed broken variants to check that a failed load raises
 * and keeps the earlier contents. Questions and messages go through a ScriptedUiService whose
 * scripted answers drive the Yes, No and Cancel paths.
 */
#include "foundation/bitmaps_bin.h"
#include "foundation/ui/bitmaps_bin_editor.h"
#include "foundation/jpeg_io.h"
#include <QAction>
#include <QListWidget>
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using vesk::test::readBytes;
using vesk::test::writeBytes;

namespace {

// Every count, length and size field in the bin format is this four-byte little-endian integer.
QByteArray int32(qint32 v)
{
    char raw[4];
    qToLittleEndian<qint32>(v, raw);
    return QByteArray(raw, 4);
}

// A BMP file made by Qt, not by the code under test.
QByteArray bmp(int w, int h, QRgb fill, QRgb corner)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    // The corner gets its own colour because the store treats the top-left colour as the
    // transparent one.
    image.setPixel(0, 0, corner);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converting to RGB888 first makes Qt write a 24-bit BMP.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

QByteArray entry(const QByteArray& name, const QByteArray& picture)
{
    // For the name grid_add and a picture of n bytes the entry is 4 + 8 + 4 + n bytes.
    return int32(qint32(name.size())) + name + int32(qint32(picture.size())) + picture;
}

// The corner colour of the shipped pictures, which becomes transparent in an icon.
const QRgb kSilver = qRgb(192, 192, 192);

} // namespace

TEST(BitmapsBin, FileRoundTripIsByteForByte)
{
    QTemporaryDir dir;
    // "картинка" in code page 1251
    const QByteArray cyrillic("\xEA\xE0\xF0\xF2\xE8\xED\xEA\xE0");
    // The count at the front, 3, must match the number of entries that follow.
    const QByteArray file = int32(3) + entry("grid_add", bmp(16, 16, qRgb(255, 0, 0), kSilver)) +
        entry(cyrillic, bmp(16, 16, qRgb(0, 0, 255), kSilver)) + entry("grid_del", bmp(16, 16, qRgb(0, 255, 0), kSilver));
    const QString in = dir.filePath(QStringLiteral("bitmap.bin"));
    writeBytes(in, file);

    TQnBitmapsBin bin;
    QList<int> progress;
    // The callback gets the total and the 1-based number of the entry just read, so three entries
    // give three pairs.
    bin.setOnLoading([&](int max, int current) { progress << max << current; });
    bin.load(in);
    ASSERT_EQ(bin.count(), 3);
    EXPECT_EQ(progress, (QList<int>{3, 1, 3, 2, 3, 3}));
    EXPECT_EQ(bin.fileName(), in);
    EXPECT_EQ(bin.getName(1), QStringLiteral("картинка"));
    // indexOf ignores case, Cyrillic names included, and returns -1 when no name matches.
    EXPECT_EQ(bin.indexOf(QStringLiteral("GRID_ADD")), 0);
    EXPECT_EQ(bin.indexOf(QStringLiteral("КАРТИНКА")), 1);
    EXPECT_EQ(bin.indexOf(QStringLiteral("absent")), -1);
    EXPECT_EQ(bin.getBitmap(0).pixel(5, 5), qRgb(255, 0, 0));
    // The top-left colour is transparent in the icon.
    const QImage icon = bin.icon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(5, 5)), 255);

    const QString out = dir.filePath(QStringLiteral("copy.bin"));
    bin.save(out);
    // Entries are written back with their original bytes, so the copy equals the source file.
    EXPECT_EQ(readBytes(out), file);

    // A changed picture is written as a fresh 16 x 16 BMP that reads back the same.
    ScriptedUiService ui;
    // setBitmap may ask a question, so a scripted UI is made current before it.
    UiServiceScope scope(ui);
    QImage yellow(16, 16, QImage::Format_RGB32);
    yellow.fill(qRgb(255, 255, 0));
    ASSERT_TRUE(bin.setBitmap(2, yellow));
    bin.setName(2, QStringLiteral("жёлтый"));
    bin.save(out);
    TQnBitmapsBin again;
    again.load(out);
    ASSERT_EQ(again.count(), 3);
    EXPECT_EQ(again.getName(2), QStringLiteral("жёлтый"));
    EXPECT_EQ(again.getBitmap(2).pixel(7, 7), qRgb(255, 255, 0));
    EXPECT_TRUE(ui.shown().isEmpty());  // a 16 x 16 picture asks nothing
}

TEST(BitmapsBin, EmptyEntriesScaledPicturesAndEmptySave)
{
    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    const QString path = dir.filePath(QStringLiteral("bitmap.bin"));
    // An entry with no picture bytes is dropped on load, so only big remains, at index 0.
    writeBytes(path, int32(2) + entry("skipped", QByteArray()) + entry("big", bmp(32, 32, qRgb(9, 9, 9), kSilver)));
    TQnBitmapsBin bin;
    bin.load(path);
    ASSERT_EQ(bin.count(), 1);
    EXPECT_EQ(bin.getName(0), QStringLiteral("big"));
    // A 32 x 32 picture read from a file is scaled down to 16 x 16.
    EXPECT_EQ(bin.getBitmap(0).size(), QSize(16, 16));
    EXPECT_TRUE(ui.shown().isEmpty());  // scaled on load without a question

    // Added by hand, a 32 x 32 picture asks first; No adds nothing.
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(Qt::white);
    // The scripted No declines the size question, so add returns -1 and the store keeps one entry.
    ui.answer(mrNo);
    EXPECT_EQ(bin.add(QStringLiteral("x"), big), -1);
    EXPECT_EQ(bin.count(), 1);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Размеры картинки [32 x 32] нестандартные, масштабировать до [16 x 16]?"));
    ui.answer(mrYes);
    // After Yes the picture is scaled and added at index 1.
    EXPECT_EQ(bin.add(QStringLiteral("x"), big), 1);
    // A null image is refused with -1.
    EXPECT_EQ(bin.add(QStringLiteral("null"), QImage()), -1);

    // An empty file is an empty bin; saving an empty bin leaves the old file.
    const QString emptyFile = dir.filePath(QStringLiteral("empty.bin"));
    writeBytes(emptyFile, QByteArray());
    bin.load(emptyFile);
    EXPECT_EQ(bin.count(), 0);
    const QByteArray before = readBytes(path);
    // Saving with no entries does nothing, so the file keeps its earlier bytes.
    bin.save(path);
    EXPECT_EQ(readBytes(path), before);

    // A missing file changes nothing.
    bin.load(dir.filePath(QStringLiteral("missing.bin")));
    // The file name stays that of the last successful load.
    EXPECT_EQ(bin.fileName(), emptyFile);
}

TEST(BitmapsBin, IndexErrorsNameTheRange)
{
    TQnBitmapsBin bin;
    try {
        bin.getBitmap(0);
        FAIL();
    } catch (const EListError& e) {
        // With no entries the message says there are none instead of giving a range.
        EXPECT_EQ(e.message(), QStringLiteral("TQnBitmapsBin: неверный индекс. Элементы отсутствуют"));
    }
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QImage p(16, 16, QImage::Format_RGB32);
    p.fill(Qt::red);
    for (int i = 0; i < 3; ++i)
        bin.add(QStringLiteral("p%1").arg(i), p);
    try {
        bin.getBitmap(5);
        FAIL();
    } catch (const EListError& e) {
        // With three entries the message names the valid range 0 to 2.
        EXPECT_EQ(e.message(), QStringLiteral("TQnBitmapsBin: неверный индекс. Допустимые пределы: [0, 2]"));
    }
    // setName and deleteItem check the index the same way; deleting index 1 moves p2 into its
    // place.
    EXPECT_THROW(bin.setName(-1, QStringLiteral("x")), EListError);
    EXPECT_THROW(bin.deleteItem(3), EListError);
    bin.deleteItem(1);
    EXPECT_EQ(bin.names(), (QStringList{QStringLiteral("p0"), QStringLiteral("p2")}));
}

TEST(BitmapsBin, CorruptFileRaisesAndChangesNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bin"));
    writeBytes(good, int32(1) + entry("keep", bmp(16, 16, qRgb(1, 2, 3), kSilver)));
    const QByteArray picture = bmp(16, 16, qRgb(1, 2, 3), kSilver);
    // Each case breaks the format at a different point: a count shorter than four bytes, a
    // negative count or one the file cannot hold, a name or picture length that is negative or
    // runs past the end, bytes that are not a BMP, and a second entry cut off inside its name.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"short count", QByteArray("\x01\x00", 2)},
        {"negative count", int32(-1)},
        {"count beyond the file", int32(1000000)},
        {"name beyond the file", int32(1) + int32(50) + QByteArray("ab")},
        {"negative name length", int32(1) + int32(-4) + int32(0)},
        {"picture beyond the file", int32(1) + int32(1) + "a" + int32(9999) + picture},
        {"negative picture size", int32(1) + int32(1) + "a" + int32(-1)},
        {"picture is no BMP", int32(1) + entry("a", QByteArray(60, 'x'))},
        {"second entry cut short", int32(2) + entry("a", picture) + int32(3) + "ab"},
    };
    for (const auto& c : cases) {
        TQnBitmapsBin bin;
        // Loading the good file first gives each case contents that the failed load must leave as
        // they were, file name included.
        bin.load(good);
        const QString bad = dir.filePath(QStringLiteral("bad.bin"));
        writeBytes(bad, c.bytes);
        EXPECT_THROW(bin.load(bad), EQnError) << c.what;
        EXPECT_EQ(bin.count(), 1) << c.what;
        EXPECT_EQ(bin.getName(0), QStringLiteral("keep")) << c.what;
        EXPECT_EQ(bin.fileName(), good) << c.what;
    }
}

TEST(BitmapsBinEditing, FilesNamesAndExports)
{
    using namespace BitmapsBinEditing;
    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // The status shows the count and the fixed 16 x 16 size.
    EXPECT_EQ(statusText(3), QStringLiteral(" Всего картинок: 3 [16 x 16]"));
    // The picture name is the file's base name without extension, lowercased.
    EXPECT_EQ(pictureNameOf(QStringLiteral("/tmp/Grid_Add.BMP")), QStringLiteral("grid_add"));
    EXPECT_EQ(deleteQuestion({QStringLiteral("a")}), QStringLiteral("Удалить 'a' из списка?"));
    EXPECT_EQ(deleteQuestion({QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("Удалить выделенные картинки из списка?"));
    const struct
    {
        const char* in;
        const char* out;
    } names[] = {{"grid", "grid"}, {"../x", "x"}, {"a/b\\c", "abc"}, {"..", "picture"}, {"....x", "x"}, {"a..b", "a.b"}, {"", "picture"}};
    for (const auto& n : names)
        EXPECT_EQ(safeFileName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;

    // Picture files by extension.
    const QString bmpFile = dir.filePath(QStringLiteral("Pic.bmp"));
    writeBytes(bmpFile, bmp(20, 10, qRgb(10, 20, 30), kSilver));
    // The format is chosen by extension in any case, and the BMP keeps its 20 x 10 size.
    EXPECT_EQ(loadPictureFile(bmpFile).size(), QSize(20, 10));
    QImage photo(24, 24, QImage::Format_RGB32);
    photo.fill(qRgb(200, 40, 40));
    const QString jpgFile = dir.filePath(QStringLiteral("photo.JPG"));
    writeBytes(jpgFile, encodeJpeg(photo, 95));
    const QImage decoded = loadPictureFile(jpgFile);
    ASSERT_EQ(decoded.size(), QSize(24, 24));
    // JPEG loses detail, so the colour is checked within 6 of the original.
    EXPECT_NEAR(qRed(decoded.pixel(12, 12)), 200, 6);
    EXPECT_NEAR(qGreen(decoded.pixel(12, 12)), 40, 6);
    try {
        // An unknown extension gives the format error even though the file does not exist.
        loadPictureFile(dir.filePath(QStringLiteral("x.png")));
        FAIL();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неизвестный формат файла"));
    }
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    writeBytes(broken, QByteArray("not a jpeg at all"));
    try {
        loadPictureFile(broken);
        FAIL();
    } catch (const EQnError& e) {
        // The message starts with a fixed text and goes on with more detail after the blank line.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Загружаемый файл не яляется файлом формата 'jpg'\nили не поддерживается\n\n")))
            << e.what();
    }

    // Exports: names lose separators and "..", JPEG of every picture.
    TQnBitmapsBin bin;
    QImage p(16, 16, QImage::Format_RGB32);
    p.fill(qRgb(0, 0, 200));
    // A name with parent-folder steps must not lead an export outside the target folder.
    bin.add(QStringLiteral("../../Evil"), p);
    bin.add(QStringLiteral("Good"), p);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Files get the sanitised, lowercased name with .jpg, and the paths come back in store order.
    const QStringList written = exportAllPictures(bin, out);
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("evil.jpg"), QStringLiteral("good.jpg")}));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(decodeJpeg(readBytes(written[1])).size(), QSize(16, 16));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Evil.jpg"))));
    // exportPicture writes a BMP, appends .bmp to the given path and returns the full name.
    EXPECT_EQ(exportPicture(bin, 1, dir.filePath(QStringLiteral("one"))), dir.filePath(QStringLiteral("one.bmp")));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("one.bmp"))).pixel(3, 3), qRgb(0, 0, 200));
}

TEST(BitmapsBinEdit, AddDeleteLoadAndCloseAskingToSave)
{
    QTemporaryDir dir;
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    const QString binFile = dir.filePath(QStringLiteral("bitmap.bin"));
    writeBytes(binFile, int32(1) + entry("first", bmp(16, 16, qRgb(1, 2, 3), kSilver)));
    const QString picture = dir.filePath(QStringLiteral("New_One.bmp"));
    writeBytes(picture, bmp(16, 16, qRgb(200, 0, 0), kSilver));
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.bin"));
    // A count of five with no entries after it makes a corrupt bin.
    writeBytes(corrupt, int32(5));

    TQnBitmapsBin bin;
    bin.load(binFile);
    // The editor works on the given store, so its changes show in bin.
    TBitmapsBinEdit editor(&bin);
    editor.show();
    // Save stays disabled until something changes.
    EXPECT_FALSE(editor.saveAction()->isEnabled());

    editor.renamePicture();  // nothing selected
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Сначала необходимо выбрать картинку"));
    // Scripts the text the next prompt returns, here the picture file to add.
    ui.answerText(picture);
    editor.addPicture();
    ASSERT_EQ(bin.count(), 2);
    EXPECT_EQ(bin.getName(1), QStringLiteral("new_one"));
    EXPECT_EQ(editor.list()->count(), 2);
    EXPECT_TRUE(editor.saveAction()->isEnabled());
    EXPECT_EQ(editor.statusLabelText(), QStringLiteral(" Всего картинок: 2 [16 x 16]"));

    // A failed load reports and keeps what the editor shows.
    ui.answerText(corrupt);
    // The editor catches the load error and shows it; the store keeps both entries and its file
    // name.
    editor.loadPictures();
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Загружаемый файл не является хранилищем картинок.\n\n")));
    EXPECT_EQ(bin.count(), 2);
    EXPECT_EQ(bin.fileName(), binFile);

    editor.list()->setCurrentRow(0);
    // The scripted No declines the delete question for the selected picture, so nothing is
    // removed.
    ui.answer(mrNo);
    editor.deletePictures();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Удалить 'first' из списка?"));
    EXPECT_EQ(bin.count(), 2);
    ui.answer(mrYes);
    editor.deletePictures();
    EXPECT_EQ(bin.names(), QStringList{QStringLiteral("new_one")});

    // Closing with unsaved changes: Cancel stays, Yes saves and closes.
    ui.answer(mrCancel);
    // With unsaved changes done asks first, and Cancel keeps the dialog open.
    editor.done(mrOk);
    EXPECT_TRUE(editor.isVisible());
    ui.answer(mrYes);
    // Yes saves to the loaded file and then closes, which the fresh load below confirms.
    editor.done(mrOk);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), int(mrOk));
    TQnBitmapsBin saved;
    saved.load(binFile);
    EXPECT_EQ(saved.names(), QStringList{QStringLiteral("new_one")});
}
