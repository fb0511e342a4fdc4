#include "foundation/bitmaps_bin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Picture names of the command lines in the program's sources: the third field
// of every string literal shaped "keys | caption | PICTURE | options |" (the
// closing bar sets them apart from other bar-separated tables).
QSet<QString> commandPictureNames()
{
    QSet<QString> names;
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const QRegularExpression pictureName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    for (const char* folder : {"visualizers", "viewer", "meta/ui", "foundation/ui", "data/ui"}) {
        QDirIterator it(QStringLiteral(VESK_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.cpp")},
                        QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();) {
                const QStringList fields = m.next().captured(1).split(QLatin1Char('|'));
                if (fields.size() != 5 || !fields[4].trimmed().isEmpty())
                    continue;
                const QString name = fields[2].trimmed();
                if (pictureName.match(name).hasMatch() && name != QLatin1String("NONE"))
                    names << name;
            }
        }
    }
    return names;
}

} // namespace

TEST(ProgramBitmaps, EveryCommandPictureIsInTheShippedBin)
{
    TQnBitmapsBin bin;
    bin.load(QStringLiteral(VESK_BITMAP_BIN));
    ASSERT_GT(bin.count(), 0) << VESK_BITMAP_BIN;

    const QSet<QString> names = commandPictureNames();
    // The scan itself must see the commands of the grid, chart, cube and report.
    for (const char* known : {"GRID_FIND", "CHART_3D", "CUBE_DRILLDOWN", "REPORT_DATA", "RUN_SQLSCRIPT"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(known))) << known;

    for (const QString& name : names)
        EXPECT_GE(bin.indexOf(name), 0) << qPrintable(name);

    // Every picture is drawn: its corner is the see-through silver and something else shows.
    for (int i = 0; i < bin.count(); ++i) {
        const QImage picture = bin.getBitmap(i);
        EXPECT_EQ(picture.size(), QSize(16, 16)) << qPrintable(bin.getName(i));
        EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(0xC0, 0xC0, 0xC0)) << qPrintable(bin.getName(i));
        bool drawn = false;
        for (int y = 0; y < 16 && !drawn; ++y)
            for (int x = 0; x < 16 && !drawn; ++x)
                drawn = picture.pixel(x, y) != picture.pixel(0, 0);
        EXPECT_TRUE(drawn) << qPrintable(bin.getName(i));
    }
}
