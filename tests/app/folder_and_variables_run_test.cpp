// The real program on documents whose connection string names the
// document's folder ("[FILEPATH]") and whose connection scripts name the
// document's variables.
#include "support/handwritten_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "support/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using vesk::test::storedRecords;
using vesk::test::zipEntries;

namespace {

using FolderAndVariablesRun = vesk::test::ProgramRunTest;

// The demo in a folder whose name holds what a connection string gives a
// meaning to (";", quotes, blanks): the document still reaches its database
// beside it, runs its transfer group and saves. (A folder with "=" is tried
// in the main window: on the command line such a path reads as key=value.)
TEST_F(FolderAndVariablesRun, TheDemoOpensInAFolderOfAnyName)
{
    for (const char* name : {"dir;semi", "it's \"ours\"", " lead; Mode "}) {
        SCOPED_TRACE(name);
        const QString folder = tmp.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder));
        const QString out = QDir(folder).filePath("demo-out.vesk");
        // On the command line a double quote groups: one that is part of a
        // path is written as "/" and the quote.
        const auto typed = [](QString path) { return path.replace(QLatin1Char('"'), QStringLiteral("/\"")); };
        const vesk::test::ProgramRun result =
            run({typed(QDir(folder).filePath("demo.vesk")), "/loaddata", "Итоги", "/saveas", typed(out), "/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_FALSE(result.err.contains("Не удалось подключиться")) << qPrintable(result.err);
        EXPECT_EQ(storedRecords(zipEntries(out), "Итоги", "CITY_TOTALS"), 5) << qPrintable(result.err);
    }
}

// A batch run of the reception: the connection's begin script and its end
// script, run as the program ends, both write the values of the variables
// they name (OPERATOR saved with the document, CLERK from /environment), as
// the transfer's SQL does.
TEST_F(FolderAndVariablesRun, TheConnectionScriptsWriteTheVariablesValues)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("reception"), QDir(tmp.path())));
    const vesk::test::ProgramRun result = run({tmp.filePath("reception.vesk"), "/environment", "PERIOD=2024-02",
                                               "CLERK=Петрова", "/loaddata", "Закрытие", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    const QString database = tmp.filePath("reception.sqlite");
    EXPECT_EQ(vesk::test::sqliteTexts(database, "select EVENT||'|'||OPERATOR||'|'||CLERK from CONN_LOG order by rowid"),
              (QStringList{QStringLiteral("Подключение|Смирнова Е.В.|Петрова"),
                           QStringLiteral("Отключение|Смирнова Е.В.|Петрова")}));
    EXPECT_EQ(vesk::test::sqliteTexts(database, "select WHAT||'|'||PERIOD||'|'||CLERK||'|'||OPERATOR from JOURNAL"),
              QStringList{QStringLiteral("Закрытие|2024-02|Петрова|Смирнова Е.В.")});
}

} // namespace
