// Unattended runs of the real program on the demo whose first grid names a
// source the document has not: the run says which source the grid misses,
// and its save keeps the grid's columns and the name.
#include "support/demo_without_source.h"
#include "support/program_run_test.h"
#include "support/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using LostSourceRun = vesk::test::ProgramRunTest;

TEST_F(LostSourceRun, TheRunSaysWhichSourceIsMissingAndTheSaveKeepsTheColumns)
{
    using vesk::test::TLostSource;
    for (const TLostSource how : vesk::test::kEveryLostSource) {
        const QString name = vesk::test::lostSourceName(how);
        SCOPED_TRACE(name.toStdString());
        QString path;
        ASSERT_NO_FATAL_FAILURE(vesk::test::copyDemoWithoutSource(QStringLiteral(VESK_DEMO_DIR), tmp.path(), how, &path));

        QDir(kav + "/Log").removeRecursively();
        const vesk::test::ProgramRun result = run({path, "/save", "/autoexit"});
        const QString missing = QStringLiteral("Визуализатор \"Продажи\" (PAGE_0_CONTAINER_0): Не найден источник \"%1\".").arg(name);
        EXPECT_TRUE(result.err.contains(missing)) << qPrintable(result.err);
        // The log writes a name's line break as a line of its own.
        EXPECT_TRUE(loggedText().contains(missing.section(QLatin1Char('\r'), 0, 0))) << qPrintable(loggedText());
        if (how != TLostSource::DamagedPart) {
            EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        }
        EXPECT_EQ(vesk::test::joined(vesk::test::storedSalesGrid(path)),
                  vesk::test::joined(vesk::test::demoSalesLayout() << QStringLiteral("METASOURCE_NAME=") + name));
    }
}

} // namespace
