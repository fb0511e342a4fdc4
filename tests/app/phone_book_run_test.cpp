// The phone book of tests/fixtures/phonebook, written by hand from the file
// format, run by the real program: its connection writes "open" into SESSIONS
// right after connecting and "close" before disconnecting, once each per run.
#include "support/handwritten_document.h"
#include "support/program_run.h"
#include "support/sqlite_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The events SESSIONS holds, in their order.
QString sessionsOf(const QString& path)
{
    return vesk::test::sqliteTexts(path, QStringLiteral("SELECT EVENT FROM SESSIONS ORDER BY SESSION_ID")).join(' ');
}

TEST(PhoneBookRun, TheConnectionsBeginAndEndScriptsRunOncePerRun)
{
    QTemporaryDir tmp;
    const QString doc = tmp.filePath("phonebook.vesk");
    const QString db = tmp.filePath("phonebook.sqlite");
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenDatabase(QStringLiteral("phonebook"), db));
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenDocument(QStringLiteral("phonebook"), doc));
    ASSERT_EQ(sessionsOf(db).toStdString(), "");
    const QString home = tmp.filePath("home");
    for (const char* expected : {"open close", "open close open close"}) {
        const vesk::test::ProgramRun run =
            vesk::test::runToEnd(QStringLiteral(VESK_VIEWER_EXE), {doc, "/autoexit"}, home, 60000);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(sessionsOf(db).toStdString(), expected) << qPrintable(run.err);
    }
}

} // namespace
