// The demo opened in the main window from a folder whose name holds what a
// connection string gives a meaning to: its connection names the document's
// folder ("[FILEPATH]demo.sqlite") and still reaches the database beside it.
#include "grid_of_source.h"
#include "main_window_fixture.h"

#include "data/connection_descriptor.h"
#include "platform/db/connection_string.h"
#include "platform/db/sql_database.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using DemoInAnyFolder = vesk::test::MainWindowTest;

TEST_F(DemoInAnyFolder, ItsConnectionReachesTheDatabaseBesideIt)
{
    for (const char* name : {"dir;semi", "it's \"ours\"", " lead;Mode=ro "}) {
        SCOPED_TRACE(name);
        const QString folder = tmp.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder));
        ui.clear();
        createForm(Hooks::None);
        ASSERT_NO_FATAL_FAILURE(openDocument(QDir(folder).filePath("demo.vesk")));
        EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
        TQnConnectionDescriptor* connection = window->ConnectionList().GetConnection(0);
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->connected());
        EXPECT_EQ(paramsFromConnectionString(connection->GetConnectionObject()->connectionString()).database,
                  QDir(folder).filePath("demo.sqlite"));
        // Every grid over the database shows its rows.
        int grids = 0;
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* grid = qobject_cast<TQnExtDBGrid*>(window->ContainerList().Items(i));
                grid && grid->metaSource() && grid->metaSource()->DataBaseName() == connection->alias()) {
                ++grids;
                EXPECT_GT(grid->dataSet() ? grid->dataSet()->recordCount() : 0, 0)
                    << qPrintable(grid->metaSource()->Caption());
            }
        EXPECT_GT(grids, 0);
        window = nullptr;
        form.reset();
    }
}

} // namespace
