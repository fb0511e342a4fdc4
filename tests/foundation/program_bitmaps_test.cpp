#include "foundation/bitmaps_bin.h"
#include "tools/command_pictures.h"

#include <QSet>
#include <gtest/gtest.h>


TEST(ProgramBitmaps, EveryCommandPictureIsInTheShippedBin)
{
    TQnBitmapsBin bin;
    bin.load(QStringLiteral(VESK_BITMAP_BIN));
    ASSERT_GT(bin.count(), 0) << VESK_BITMAP_BIN;

    const QSet<QString> names = commandPictureNames(QStringLiteral(VESK_SOURCE_DIR));
    // The scan itself must see the commands of the grid, chart, cube and report,
    // of the script editors, and the designer tree's pictures.
    for (const char* known : {"GRID_FIND", "CHART_3D", "CUBE_DRILLDOWN", "REPORT_DATA", "RUN_SQLSCRIPT", "RUN",
                              "TEMPLATE", "FUNCTION", "EXTRALINK", "TREE_ADD_INNER", "TREE_REFRESH"})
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
