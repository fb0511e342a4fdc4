// Unattended runs of the real program on the demo changed in one part: saved
// minimised, without its report's template, with a link whose sources the
// document has not. Each run ends well, closes the document and says, on
// stderr and in the log, what the document lacks; its save keeps what the
// document holds.
#include "support/demo_without_source.h"
#include "support/handwritten_document.h"
#include "support/program_run_test.h"
#include "support/test_support.h"

#include "foundation/ini_file.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using vesk::test::zipEntries;

class ChangedDemoRun : public vesk::test::ProgramRunTest
{
protected:
    ChangedDemoRun() : ProgramRunTest("demo.vesk") {}

    // A copy of the built demo at docPath; the day's log emptied.
    void copyDemo()
    {
        QFile::remove(docPath);
        QFile::remove(tmp.filePath(QStringLiteral("demo.sqlite")));
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        QDir(kav + "/Log").removeRecursively();
    }

    // The section of the part pages.ini of the archive at path, "key=value" as stored.
    QStringList pagesSection(const QString& path, const QString& section)
    {
        const QString part = tmp.filePath(QStringLiteral("pages.ini"));
        vesk::test::writeBytes(part, zipEntries(path).value(QStringLiteral("pages.ini")));
        return TQnIniFile(part).ReadSectionValues(section);
    }
};

// Saved minimised, the document opens, saves and closes as any other.
TEST_F(ChangedDemoRun, ADocumentSavedMinimisedIsSavedAndClosed)
{
    ASSERT_NO_FATAL_FAILURE(copyDemo());
    QByteArray settings = zipEntries(docPath).value(QStringLiteral("settings.ini"));
    ASSERT_EQ(settings.count("WINDOW_STATE=0"), 1);
    settings.replace("WINDOW_STATE=0", "WINDOW_STATE=1");
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(docPath, "settings.ini", settings));

    const vesk::test::ProgramRun result = run({docPath, "/save", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains("Сохранение файла")) << qPrintable(result.err);
    EXPECT_EQ(result.err.count("Закрытие файла"), 1) << qPrintable(result.err);
    EXPECT_EQ(loggedText().count("Закрытие файла"), 1) << qPrintable(loggedText());
    EXPECT_TRUE(zipEntries(docPath).value(QStringLiteral("settings.ini")).contains("WINDOW_STATE=1"));
}

// The demo without its report's template and the bakery whose report was
// never designed: the run names the template on stderr and in the log, once,
// and the save keeps the report's commands.
TEST_F(ChangedDemoRun, AReportWithoutItsTemplateKeepsItsCommandsAndTheRunSaysSo)
{
    const struct
    {
        const char* document;
        const char* section;
        QString said;
    } cases[] = {
        {"demo", "PAGE_2_CONTAINER_3", vesk::test::demoReportWithoutTemplate()},
        {"bakery", "PAGE_0_CONTAINER_1",
         QStringLiteral("Отчёт \"Партии за неделю\": не найден шаблон \"Reports/_PAGE_0_CONTAINER_1.frf\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        QString path = docPath;
        if (QByteArray(c.document) == "demo") {
            ASSERT_NO_FATAL_FAILURE(copyDemo());
            ASSERT_NO_FATAL_FAILURE(vesk::test::removeZipEntry(docPath, vesk::test::kDemoReportTemplate));
        } else {
            ASSERT_NO_FATAL_FAILURE(vesk::test::makeHandwrittenFixture(QStringLiteral("bakery"), QDir(tmp.path())));
            path = tmp.filePath(QStringLiteral("bakery.vesk"));
            QDir(kav + "/Log").removeRecursively();
        }
        const QString commands = QString::fromLatin1(c.section) + QStringLiteral("_BUTTONS");
        const QStringList before = pagesSection(path, commands);
        ASSERT_FALSE(before.contains(QStringLiteral("BUTTON_COUNT=0")));

        const vesk::test::ProgramRun result = run({path, "/save", "/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_EQ(result.err.count(c.said), 1) << qPrintable(result.err);
        EXPECT_EQ(loggedText().count(c.said), 1) << qPrintable(loggedText());
        EXPECT_EQ(pagesSection(path, commands).join('\n').toStdString(), before.join('\n').toStdString());
        EXPECT_TRUE(zipEntries(path).contains(QStringLiteral("Reports/_%1.frf").arg(QString::fromLatin1(c.section))));
    }
}

// coordinator.ini written as UTF-8, or its link's master renamed: the run
// names the link and each source it misses, on stderr and in the log, once.
TEST_F(ChangedDemoRun, ALinkWithoutItsSourcesIsToldAndTheRunEndsWell)
{
    using vesk::test::TLostLink;
    for (const TLostLink how : {TLostLink::Utf8, TLostLink::UnknownMaster}) {
        SCOPED_TRACE(int(how));
        ASSERT_NO_FATAL_FAILURE(copyDemo());
        ASSERT_NO_FATAL_FAILURE(vesk::test::loseDemoLink(docPath, how));
        const vesk::test::ProgramRun result = run({docPath, "/autoexit"});
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        for (const QString& line : vesk::test::lostLinkLines(how)) {
            EXPECT_EQ(result.err.count(line), 1) << qPrintable(line + QStringLiteral("\nstderr:\n") + result.err);
            EXPECT_EQ(loggedText().count(line), 1) << qPrintable(line + QStringLiteral("\nlog:\n") + loggedText());
        }
    }
}

} // namespace
