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

// The demo in a folder whose name holds what a connection string or the
// command line's own syntax gives a meaning to (";", "=", quotes, blanks,
// "%1"), or whose path is longer than 260 characters, under a name with a
// quote: each argument arrives as the shell gave it, so the document still
// opens, reaches its database beside it, runs its transfer group and saves,
// under its own name or another holding "=".
TEST_F(FolderAndVariablesRun, TheDemoOpensInAFolderOfAnyName)
{
    const QString deep = QString(150, QLatin1Char('d')) + QLatin1Char('/') + QString(150, QLatin1Char('e'));
    const struct
    {
        QString folder;
        const char* document;
        const char* saveAs;   // empty: "/save"
    } cases[] = {
        {"dir;semi", "demo.vesk", "demo-out.vesk"},
        {"it's \"ours\"", "demo.vesk", "demo-out.vesk"},
        {" lead; Mode ", "demo.vesk", "demo-out.vesk"},
        {"eq=ual", "demo.vesk", ""},
        {"a;Mode=ro", "demo.vesk", "x=y.vesk"},
        {"%1 %2", "demo.vesk", ""},
        {"quote", "a\"b.vesk", ""},
        {deep, "demo.vesk", "x=y.vesk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.folder + QLatin1Char('/') + QString::fromUtf8(c.document)));
        const QString folder = tmp.filePath(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), folder));
        const QString document = QDir(folder).filePath(QString::fromUtf8(c.document));
        if (document != QDir(folder).filePath("demo.vesk")) {
            ASSERT_TRUE(QFile::rename(QDir(folder).filePath("demo.vesk"), document));
        }
        QStringList work{"/save"};
        QString out = document;
        if (*c.saveAs) {
            out = QDir(folder).filePath(QString::fromUtf8(c.saveAs));
            work = QStringList{"/saveas", out};
        }
        const vesk::test::ProgramRun result =
            run(QStringList{document, "/loaddata", "Итоги"} + work + QStringList{"/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_FALSE(result.err.contains("Не удалось подключиться")) << qPrintable(result.err);
        EXPECT_EQ(storedRecords(zipEntries(out), "Итоги", "CITY_TOTALS"), 5) << qPrintable(result.err);
    }
}

// A variable's value that the shell passes empty stays empty: the switch
// after it is still acted on, and the run saves and ends.
TEST_F(FolderAndVariablesRun, AnEmptyValueTakesNoSwitchAfterIt)
{
    ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
    const QString document = tmp.filePath("demo.vesk");
    const vesk::test::ProgramRun result =
        run({document, "/environment", "V=", "/loaddata", "Итоги", "/save", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Сохранение файла")) << qPrintable(result.err);
    EXPECT_EQ(storedRecords(zipEntries(document), "Итоги", "CITY_TOTALS"), 5) << qPrintable(result.err);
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
