/*
 * Supplies the program's 16 x 16 pictures by case-insensitive name. A fixed table of makers draws
 * each picture or takes it from the current style, anew on every call. Behind the table are the
 * named images of the program's bitmap.bin. programPicture looks in the table first and only then
 * in the bin. Both lookups upper-case the name, and bin names are stored upper-cased, so the
 * table's keys must be upper case to be found.
 */
#include "foundation/ui/resource_pictures.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/program_files.h"
#include "platform/ui/ui_service.h"
#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <functional>

namespace {

using Painter = std::function<void(QPainter&)>;

QPixmap drawn(const Painter& paint)
{
    // Each drawn picture starts as a fully transparent 16 x 16 square; antialiasing is off so
    // single points and one-pixel lines stay crisp.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return pixmap;
}

QPixmap standard(QStyle::StandardPixmap which)
{
    // Takes the icon of the application's current style at 16 x 16, so a QApplication must already
    // exist.
    return QApplication::style()->standardIcon(which).pixmap(16, 16);
}

const QHash<QString, std::function<QPixmap()>>& table()
{
    // The table is built once, on first use; the pixmaps themselves are made each time a maker is
    // called.
    static const QHash<QString, std::function<QPixmap()>> pictures = {
        {QStringLiteral("EDIT_NONE"), [] {
             return drawn([](QPainter& p) {
                 p.setBrush(Qt::black);
                 p.setPen(Qt::NoPen);
                 // A downward triangle from (4,6) and (12,6) down to (8,10).
                 const QPoint tri[3] = {QPoint(4, 6), QPoint(12, 6), QPoint(8, 10)};
                 p.drawPolygon(tri, 3);
             });
         }},
        {QStringLiteral("EDIT_COMPLEX"), [] {
             return drawn([](QPainter& p) {
                 p.fillRect(3, 10, 2, 2, Qt::black);
                 p.fillRect(7, 10, 2, 2, Qt::black);
                 p.fillRect(11, 10, 2, 2, Qt::black);
             });
         }},
        {QStringLiteral("EDIT_DATE"), [] {
             return drawn([](QPainter& p) {
                 p.setPen(Qt::black);
                 p.fillRect(2, 3, 12, 11, Qt::white);
                 // With a one-pixel pen, drawRect covers one pixel more than its size, so 11 x 10
                 // outlines the 12 x 11 fill exactly.
                 p.drawRect(2, 3, 11, 10);
                 p.fillRect(2, 3, 12, 3, QColor(0x80, 0, 0));
                 // Points at x 4, 6, 8, 10 on rows y 7, 9, 11: three rows of four.
                 for (int y = 7; y <= 11; y += 2)
                     for (int x = 4; x <= 11; x += 2)
                         p.drawPoint(x, y);
             });
         }},
        {QStringLiteral("EDIT_OPEN"), [] { return standard(QStyle::SP_DirOpenIcon); }},
        {QStringLiteral("USER_COMPUTE"), [] {
             return drawn([](QPainter& p) {
                 p.setPen(Qt::black);
                 p.fillRect(3, 1, 10, 14, QColor(0xC0, 0xC0, 0xC0));
                 p.drawRect(3, 1, 9, 13);
                 p.fillRect(5, 3, 6, 3, QColor(0x80, 0xFF, 0x80));
                 for (int y = 8; y <= 12; y += 2)
                     for (int x = 5; x <= 10; x += 2)
                         p.fillRect(x, y, 1, 1, Qt::black);
             });
         }},
        {QStringLiteral("CALC_OK"), [] { return standard(QStyle::SP_DialogApplyButton); }},
        {QStringLiteral("PROGRESS_PAUSE"), [] { return standard(QStyle::SP_MediaPause); }},
        {QStringLiteral("PROGRESS_STOP"), [] { return standard(QStyle::SP_MediaStop); }},
        {QStringLiteral("PROGRESS_RUN"), [] { return standard(QStyle::SP_MediaPlay); }},
    };
    return pictures;
}

// The pictures of the program's bin by upper-case name, read at the first use
// that finds the file; a bin that cannot be read leaves the table empty (and
// says so in the log).
const QHash<QString, QImage>& programBin()
{
    static QHash<QString, QImage> pictures;
    static bool read = false;
    // While the file is missing, each call checks for it again; once found, it is never read a
    // second time.
    if (read)
        return pictures;
    const QString fileName = ProgramDataFile(QStringLiteral("bitmap.bin"));
    if (!QFileInfo(fileName).isFile())
        return pictures;
    // Set before loading, so a bin that fails to load is not tried again.
    read = true;
    TQnBitmapsBin bin;
    try {
        bin.load(fileName);
    } catch (const std::exception&) {
        uiLog(QStringLiteral("Не прочитан файл картинок %1").arg(fileName));
    }
    for (int i = 0; i < bin.count(); ++i)
        pictures.insert(bin.getName(i).toUpper(), bin.maskedBitmap(i));
    return pictures;
}

} // namespace

bool hasResourcePicture(const QString& name)
{
    return table().contains(name.toUpper());
}

QPixmap resourcePicture(const QString& name)
{
    const auto it = table().constFind(name.toUpper());
    // An unknown name gives a null pixmap; a known one runs its maker.
    return it == table().constEnd() ? QPixmap() : it.value()();
}

QPixmap programPicture(const QString& name)
{
    if (hasResourcePicture(name))
        return resourcePicture(name);
    // value() gives a null QImage for a missing name, and that becomes a null pixmap.
    const QImage picture = programBin().value(name.toUpper());
    return picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
}
