// The day's log of a run that never ends as it should: killed while it
// waits, the run leaves in Log/ the lines it had written, each with its date
// and time.
#include "support/program_run_test.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class LogAfterKillRun : public vesk::test::ShopDocumentRunTest
{
protected:
    // The program started with the arguments and left running, as a user's
    // window is (no "/autoexit").
    void start(const QStringList& arguments)
    {
        process.setProcessEnvironment(vesk::test::programEnvironment(tmp.filePath("home")));
        process.start(QStringLiteral(VESK_VIEWER_EXE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        ShopDocumentRunTest::TearDown();
    }

    // The text of the log files once one holds wanted, or when the (generous)
    // wait is over.
    QString logHolding(const QString& wanted)
    {
        const QDeadlineTimer deadline(60000);
        QString text;
        do {
            text.clear();
            for (const QFileInfo& file : QDir(kav + "/Log").entryInfoList({"*.log"}, QDir::Files))
                text += fromCp1251(vesk::test::readBytes(file.filePath()));
            if (text.contains(wanted))
                break;
            QThread::msleep(100);
        } while (!deadline.hasExpired() && process.state() == QProcess::Running);
        return text;
    }

    // Killed as a crash or the system would end it: nothing of its own runs.
    void killHard()
    {
        process.kill();  // SIGKILL
        ASSERT_TRUE(process.waitForFinished(60000));
    }

    QProcess process;
};

const QRegularExpression kStamped(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}\\t\\d{1,2}:\\d\\d:\\d\\d\\t"));

// Every line of the log text, without its date and time; a line without
// them is kept whole with a mark.
QStringList textsOf(const QString& log)
{
    QStringList texts;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = kStamped.match(line);
        texts << (m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("(без даты) ") + line);
    }
    return texts;
}

// The error of a command line that is refused is written at once: the run
// is killed while its message waits for a click.
TEST_F(LogAfterKillRun, AnErrorLineOutlivesAKill)
{
    ASSERT_NO_FATAL_FAILURE(start({docPath, "/environment", "V=a|b", "/save"}));
    const QString wanted = QStringLiteral("Ошибка: Значение параметра V ключа /environment содержит знак \"|\", "
                                          "которым разделяются значения: a|b");
    ASSERT_TRUE(logHolding(wanted).contains(wanted));
    ASSERT_NO_FATAL_FAILURE(killHard());
    EXPECT_EQ(textsOf(logHolding(wanted)), QStringList{wanted});
}

// A document opened and shown: its lines reach the file though far fewer
// than a batch wait, and stay there when the run is killed.
TEST_F(LogAfterKillRun, TheLinesOfAnOpenDocumentOutliveAKill)
{
    ASSERT_NO_FATAL_FAILURE(start({docPath}));
    const QString wanted = QStringLiteral("Открытие файла shop.vesk");
    ASSERT_TRUE(logHolding(wanted).contains(wanted));
    ASSERT_NO_FATAL_FAILURE(killHard());
    const QStringList texts = textsOf(logHolding(wanted));
    EXPECT_LT(texts.size(), 21) << qPrintable(texts.join('\n'));
    EXPECT_TRUE(texts.contains(wanted)) << qPrintable(texts.join('\n'));
    EXPECT_TRUE(texts.filter(QStringLiteral("(без даты)")).isEmpty()) << qPrintable(texts.join('\n'));
}

} // namespace
