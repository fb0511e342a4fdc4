// Unattended runs of the real program on the demo whose first grid names a
// source the document has not: the run says which source the grid misses,
// and its save keeps the grid's columns and the name.
#include "support/demo_without_source.h"
#include "support/program_run_test.h"
#include "support/test_support.h"

#include "foundation/ini_file.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using LostSourceRun = vesk::test::ProgramRunTest;

TEST_F(LostSourceRun, TheRunSaysWhichSourceIsMissingAndTheSaveKeepsTheColumns)
{
    using vesk::test::TLostSource;
    for (const TLostSource how : {TLostSource::OtherCase, TLostSource::LineBreak, TLostSource::DamagedPart}) {
        const QString name = vesk::test::lostSourceName(how);
        SCOPED_TRACE(name.toStdString());
        const QString folder = tmp.filePath(QStringLiteral("case%1").arg(int(how)));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder));
        const QString path = QDir(folder).filePath(QStringLiteral("demo.vesk"));
        ASSERT_NO_FATAL_FAILURE(vesk::test::loseDemoSalesSource(path, how));

        const vesk::test::ProgramRun result = run({path, "/save", "/autoexit"});
        EXPECT_TRUE(result.err.contains(QStringLiteral("Не найден источник \"%1\".").arg(name))) << qPrintable(result.err);
        if (how != TLostSource::DamagedPart)
            EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);

        const QString pages = QDir(folder).filePath(QStringLiteral("pages.ini"));
        vesk::test::writeBytes(pages, vesk::test::zipEntries(path).value(QStringLiteral("pages.ini")));
        const TQnIniFile ini(pages);
        EXPECT_EQ(ini.ReadStringList(QStringLiteral("PAGE_0_CONTAINER_0_USERSETTINGS"), QStringLiteral("COLUMN_PROPERTIES")),
                  vesk::test::demoSalesLayout());
        EXPECT_EQ(ini.ReadString(QStringLiteral("PAGE_0_CONTAINER_0"), QStringLiteral("METASOURCE_NAME"), QString()), name);
    }
}

} // namespace
