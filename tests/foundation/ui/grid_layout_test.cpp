/*
 * Checks the grid layout helpers on a QTableView bound through DataSetModel to the sample table.
 * Fields are found by display label. Each column is saved as a name|label|width|index|visible
 * group, and such groups are loaded back, several to a line. Loading applies groups in order and
 * raises EConvertError on a width that is not a number.
 */
#include "foundation/date_utils.h"
#include "foundation/ui/grid_layout.h"
#include "platform/core/error.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "support/sample_table.h"
#include <QTableView>
#include <gtest/gtest.h>

using vesk::test::fillSample;

TEST(GridLayout, SavesAndRestoresColumns)
{
    TMemTable t;
    fillSample(t);
    TDataSource source;
    source.setDataSet(&t);
    QTableView grid;
    DataSetModel model(&source);
    grid.setModel(&model);
    t.fieldByName(QStringLiteral("Name"))->setDisplayLabel(QStringLiteral("Имя"));
    const int nameColumn = model.columnOf(t.fieldByName(QStringLiteral("Name")));
    grid.setColumnWidth(nameColumn, 123);
    EXPECT_EQ(FieldNameByDisplayName(&grid, QStringLiteral("Имя")), QStringLiteral("Name"));
    // Name is field number 2 here, while its saved group below holds 1.
    EXPECT_EQ(FieldNoByDisplayName(&grid, QStringLiteral("Имя")), 2);
    // On a miss the name lookup returns a message text and the number lookup -1.
    EXPECT_EQ(FieldNameByDisplayName(&grid, QStringLiteral("Нет такого")), QStringLiteral("Поле не найдено."));
    EXPECT_EQ(FieldNoByDisplayName(&grid, QStringLiteral("Нет такого")), -1);

    QStringList lines{QStringLiteral("old")};
    // The previous contents are replaced: "old" is gone and five lines are written, the one for
    // Name at index 1.
    SaveGridLayout(&grid, lines);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("Name|Имя|123|1|Да"));

    // Two groups on one line, an unknown field skipped.
    LoadGridLayout(&grid, {QStringLiteral("Price|Стоимость|77|0|Да|Ghost|x|1|1|Да"), QStringLiteral("Data|Data|10|4|Нет")});
    EXPECT_EQ(t.fieldByName(QStringLiteral("Price"))->index(), 0);
    EXPECT_EQ(t.fieldByName(QStringLiteral("Price"))->displayLabel(), QStringLiteral("Стоимость"));
    EXPECT_EQ(grid.columnWidth(model.columnOf(t.fieldByName(QStringLiteral("Price")))), 77);
    EXPECT_FALSE(t.fieldByName(QStringLiteral("Data"))->visible());

    // A width that is no number raises after the fields before it took theirs.
    EXPECT_THROW(LoadGridLayout(&grid, {QStringLiteral("ID|Код|50|0|Да"), QStringLiteral("Name|N|wide|1|Да")}),
                 EConvertError);
    EXPECT_EQ(t.fieldByName(QStringLiteral("ID"))->displayLabel(), QStringLiteral("Код"));

    QTableView empty;
    // A view with no model saves nothing and empties the list.
    SaveGridLayout(&empty, lines);
    EXPECT_TRUE(lines.isEmpty());
}
