#include <gtest/gtest.h>
#include <QAction>
#include "foundation/ui/modal_driver.h"
#include "meta/ui/meta_source_windows.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/db_grid.h"

namespace {

QAction* actionCalled(TQnContainer* container, const QString& text)
{
    for (QAction* a : container->actionList())
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

// With the visualizers linked, the data and lookup windows of a meta source
// show the data grid with the window's own commands after the grid's.
TEST(MetaSourceWindowGrid, LookupWindowShowsTheDataGridWithItsCommands)
{
    TMemTable table;
    table.fieldDefs().add("NAME", TFieldType::ftString, 20);
    table.createDataSet();
    table.appendRecord({"Москва"});
    TQnMetaSource source;
    InstallGridWindows();   // other tests replace the hook
    for (const bool choose : {true, false}) {
        bool hasGrid = false;
        vesk::test::onNextModal(
            [&](QDialog* dialog) {
                auto* form = static_cast<TQnMetaSourceWindow*>(dialog);
                auto* grid = qobject_cast<TQnDBGrid*>(form->container());
                hasGrid = grid && grid->dataSet() == &table && actionCalled(grid, "Найти");
                if (grid)
                    vesk::test::saveScreenshot(form, "meta_source_lookup_window");
                QAction* action = grid ? actionCalled(grid, choose ? "Выбрать" : "Отмена") : nullptr;
                ASSERT_NE(action, nullptr);
                action->trigger();
            },
            QDialog::Rejected + 7);
        EXPECT_EQ(source.ShowLookupWindow(&table), choose);
        EXPECT_TRUE(hasGrid);
    }
}

} // namespace
