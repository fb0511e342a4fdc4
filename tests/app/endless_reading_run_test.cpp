// A statement that never ends outside scripts and transfers does not keep an
// unattended run going: the time limit reaches a source opening, its
// lookup's table, the cube's source and a connection's begin and end scripts
// in progress; the run says why and ends with an error. The day's log gets
// its lines while such a statement runs.
#include "support/gated_document.h"
#include "support/program_run_test.h"
#include "support/test_support.h"

#include "foundation/ini_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class EndlessReadingRun : public vesk::test::ProgramRunTest
{
protected:
    EndlessReadingRun() : ProgramRunTest("gated.vesk") {}
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(kav));
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeGatedDocument(docPath));
    }
    void limit(const char* seconds) { TQnIniFile(kav + "/veskviewer.ini").WriteString("SCRIPTS", "TIME_LIMIT", seconds); }
};

TEST_F(EndlessReadingRun, TheTimeLimitEndsEachKindOfStatementAndTheRunFails)
{
    limit("1");
    const QMap<QString, QByteArray> before = vesk::test::zipEntries(docPath);
    const struct
    {
        const char* what;
        int gate;
        const char* said;
    } cases[] = {
        {"source", vesk::test::gSourceOpen, "Превышено время чтения источника «Итог»."},
        {"lookup's table", vesk::test::gLookup, "Превышено время чтения источника «Товары»."},
        {"cube's source", vesk::test::gCubeSource, "Превышено время чтения источника «Итоги куба»."},
        {"begin script", vesk::test::gBeginScript, "Превышено время выполнения запроса"},
        {"end script", vesk::test::gEndScript, "Превышено время выполнения запроса"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::test::setGate(docPath, c.gate);
        const vesk::test::ProgramRun result = runToItsLimit({docPath, "/autoexit"});
        ASSERT_TRUE(result.ended);
        EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.said))) << qPrintable(result.err);
        EXPECT_EQ(vesk::test::zipEntries(docPath), before);
    }
}

// A begin script past its limit fails its connection for the rest of the
// opening: the three sources over it do not run it again, each says it has no
// connection, and the run tells the failure once.
TEST_F(EndlessReadingRun, AStoppedBeginScriptRunsOnceForTheWholeOpening)
{
    limit("1");
    vesk::test::setGate(docPath, vesk::test::gBeginScript);
    vesk::test::keepForHand(tmp.path(), {"gated.vesk", "gated.db"});
    const QString stopped = QStringLiteral("Подключение DB: начальный скрипт остановлен: Превышено время выполнения запроса");
    const vesk::test::ProgramRun result = runToItsLimit({docPath, "/autoexit"});
    ASSERT_TRUE(result.ended);
    EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
    // The failure told once; its line in the log, once too.
    const QStringList lines = result.err.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.count(QStringLiteral("Превышено время выполнения запроса")), 1) << qPrintable(result.err);
    EXPECT_EQ(loggedText().count(stopped), 1) << qPrintable(loggedText());
    // The next opening tries again.
    vesk::test::setGate(docPath, vesk::test::gNone);
    EXPECT_EQ(run({docPath, "/autoexit"}).exitCode, 0);
    EXPECT_EQ(loggedText().count(stopped), 1);
}

// The document's opening is in the log while its first source never ends:
// the run is killed then.
TEST_F(EndlessReadingRun, TheLogGetsItsLinesWhileAStatementRuns)
{
    limit("0");
    vesk::test::setGate(docPath, vesk::test::gSourceOpen);
    QProcess process;
    process.setProcessEnvironment(vesk::test::programEnvironment(tmp.filePath("home")));
    process.start(QStringLiteral(VESK_VIEWER_EXE), {docPath});
    ASSERT_TRUE(process.waitForStarted());
    const QString wanted = QStringLiteral("Открытие файла gated.vesk");
    QString text;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        text = loggedText();
        if (text.contains(wanted))
            break;
        QThread::msleep(100);
    }
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(running);
    EXPECT_TRUE(text.contains(wanted)) << qPrintable(text);
}

} // namespace
