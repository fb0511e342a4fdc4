// Builds the program's "bitmap.bin" from the XPM pictures of a folder: each
// file "<name>.xpm" becomes the picture of the command name "<NAME>".
// Usage: make_bitmap_bin <folder of .xpm files> <output bitmap.bin>

#include "foundation/bitmaps_bin.h"
#include "platform/core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

// Transparent XPM pixels become silver, the colour the bin treats as see-through.
QImage onSilver(const QImage& picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    return flat;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_bitmap_bin <xpm folder> <bitmap.bin>\n");
        return 2;
    }
    const QDir folder(args[1]);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.xpm")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "make_bitmap_bin: no .xpm files in %s\n", qPrintable(args[1]));
        return 1;
    }
    try {
        TQnBitmapsBin bin;
        for (const QFileInfo& file : files) {
            const QImage picture(file.filePath(), "XPM");
            if (picture.size() != QSize(TQnBitmapsBin::kWidth, TQnBitmapsBin::kHeight)) {
                std::fprintf(stderr, "make_bitmap_bin: %s is not a 16 x 16 XPM picture\n",
                             qPrintable(file.filePath()));
                return 1;
            }
            bin.add(file.completeBaseName().toUpper(), onSilver(picture));
        }
        bin.save(args[2]);
    } catch (const EQnError& e) {
        std::fprintf(stderr, "make_bitmap_bin: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
