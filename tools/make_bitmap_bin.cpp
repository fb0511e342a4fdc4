// Builds the program's "bitmap.bin": each command picture name listed in
// "theme_icons.txt" gets its icon of the desktop icon theme, drawn at 16 x 16;
// each "<name>.xpm" of the pictures folder gives the picture of "<NAME>" where
// no theme icon fits. Fails when a command line of the program's sources names
// a picture that neither gives.
// Usage: make_bitmap_bin <pictures folder> <icon theme folder> <source folder> <output bitmap.bin>

#include "foundation/bitmaps_bin.h"
#include "tools/command_pictures.h"
#include "platform/core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <cstdio>

namespace {

constexpr QRgb kSilver = 0xffc0c0c0u;
// Pixels less opaque than this are see-through; the rest are drawn over silver.
constexpr int kMinAlpha = 64;

[[noreturn]] void fail(const QString& message)
{
    throw EQnError(message);
}

// Puts an ARGB picture on silver: nearly transparent pixels become exact silver,
// and a drawn pixel that blends to exact silver is moved off it, so only the
// see-through parts carry the bin's transparent colour.
QImage onSilver(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage flat(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            if (a < kMinAlpha) {
                out[x] = kSilver;
                continue;
            }
            const auto blend = [a](int c) { return (c * a + 0xC0 * (255 - a) + 127) / 255; };
            QRgb pixel = qRgb(blend(qRed(in[x])), blend(qGreen(in[x])), blend(qBlue(in[x])));
            if (pixel == kSilver)
                pixel = qRgb(0xC0, 0xC0, 0xBF);
            out[x] = pixel;
        }
    }
    return flat;
}

// "<theme>/<category>/16/<icon>.svg", the first category in name order that has it.
QString themeIconFile(const QDir& theme, const QString& icon)
{
    const QStringList categories = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& category : categories) {
        const QString path = theme.filePath(category + QStringLiteral("/16/") + icon + QStringLiteral(".svg"));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QImage renderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        fail(QStringLiteral("%1 is not a readable SVG picture").arg(path));
    QImage picture(TQnBitmapsBin::kWidth, TQnBitmapsBin::kHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(0, 0, TQnBitmapsBin::kWidth, TQnBitmapsBin::kHeight));
    painter.end();
    return picture;
}

// Command picture name -> theme icon name, from "NAME icon" lines ('#' comments).
QMap<QString, QString> readThemeIcons(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    QMap<QString, QString> icons;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(blanks);
        if (fields.size() != 2)
            fail(QStringLiteral("%1:%2: expected \"NAME icon\"").arg(path).arg(lineNo));
        icons.insert(fields[0].toUpper(), fields[1]);
    }
    return icons;
}

// The command pictures the sources ask for; none found means a wrong folder.
QSet<QString> requiredPictureNames(const QString& sourceDir)
{
    const QSet<QString> names = commandPictureNames(sourceDir);
    if (names.isEmpty())
        fail(QStringLiteral("no command lines found under %1").arg(sourceDir));
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: make_bitmap_bin <pictures folder> <icon theme folder> <source folder> <bitmap.bin>\n");
        return 2;
    }
    try {
        const QDir folder(args[1]);
        const QDir theme(args[2]);
        QMap<QString, QImage> pictures;
        const QMap<QString, QString> icons = readThemeIcons(folder.filePath(QStringLiteral("theme_icons.txt")));
        for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
            const QString path = themeIconFile(theme, it.value());
            if (path.isEmpty())
                fail(QStringLiteral("the icon theme %1 has no 16 px icon \"%2\" (for %3)")
                         .arg(theme.path(), it.value(), it.key()));
            pictures.insert(it.key(), onSilver(renderSvg(path)));
        }
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.xpm")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString name = file.completeBaseName().toUpper();
            if (pictures.contains(name))
                fail(QStringLiteral("%1 is drawn and also taken from the theme").arg(name));
            QImage picture = QImage(file.filePath(), "XPM").convertToFormat(QImage::Format_ARGB32);
            if (picture.size() != QSize(TQnBitmapsBin::kWidth, TQnBitmapsBin::kHeight))
                fail(QStringLiteral("%1 is not a 16 x 16 XPM picture").arg(file.filePath()));
            // A drawn picture paints its see-through parts silver.
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    if (row[x] == kSilver)
                        row[x] = 0;
            }
            pictures.insert(name, onSilver(picture));
        }

        QStringList missing;
        for (const QString& name : requiredPictureNames(args[3]))
            if (!pictures.contains(name))
                missing << name;
        if (!missing.isEmpty()) {
            missing.sort();
            fail(QStringLiteral("no picture for the command pictures %1").arg(missing.join(QStringLiteral(", "))));
        }

        TQnBitmapsBin bin;
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            bin.add(it.key(), it.value());
        bin.save(args[4]);
    } catch (const EQnError& e) {
        std::fprintf(stderr, "make_bitmap_bin: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
