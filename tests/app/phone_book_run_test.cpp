// The phone book of tests/fixtures/phonebook, written by hand from the file
// format, run by the real program: its connection writes "open" into SESSIONS
// right after connecting and "close" before disconnecting, once each per run.
#include "support/handwritten_document.h"
#include "support/program_run.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The events SESSIONS holds, in their order.
QString sessionsOf(const QString& path)
{
    QStringList events;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sessions_check");
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q("SELECT EVENT FROM SESSIONS ORDER BY SESSION_ID", db);
        while (q.next())
            events << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("sessions_check");
    return events.join(' ');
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
