// The clinic document of tests/fixtures/clinic, written by hand from the file
// format, closed month by month by the batch line a clinic runs:
//   veskviewer Клиника.vesk /environment PERIOD=… CLERK=… /cleardata Отчёты
//              /loaddata Закрытие /save /autoexit
// Its variables PERIOD and CLERK are dynamic outputs of one host action
// "OUTVARIABLE PARAM" whose field names name the parameters.
#include "support/handwritten_document.h"
#include "support/program_run_test.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <string>

using vesk::test::readBytes;
using vesk::test::zipEntries;

namespace {

class ClinicBatchRun : public vesk::test::ProgramRunTest
{
protected:
    ClinicBatchRun() : ProgramRunTest("Клиника.vesk") {}
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        vesk::test::makeHandwrittenDatabase(QStringLiteral("clinic"), database);
        vesk::test::makeHandwrittenDocument(QStringLiteral("clinic"), docPath);
    }

    // The clinic's batch line, the parameters of /environment given, and
    // the other switches in place of the usual clearing, loading and save.
    vesk::test::ProgramRun closeMonth(const QStringList& parameters,
                                      const QStringList& work = {"/cleardata", "Отчёты", "/loaddata", "Закрытие",
                                                                 "/save"})
    {
        QStringList arguments{docPath};
        if (!parameters.isEmpty())
            arguments += QStringList{"/environment"} + parameters;
        return run(arguments + work + QStringList{"/autoexit"});
    }

    // The saved virtual table CLOSING, "VISIT_ID|CLERK" of each record, in order.
    std::string closing() const
    {
        const QString xml = fromCp1251(zipEntries(docPath).value(QStringLiteral("data/Отчёты/CLOSING.xml")));
        static const QRegularExpression record(QStringLiteral("<record VISIT_ID=\"([^\"]*)\"[^>]* CLERK=\"([^\"]*)\""));
        QStringList rows;
        for (auto it = record.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            rows << m.captured(1) + QLatin1Char('|') + m.captured(2);
        }
        return rows.join(QLatin1Char(' ')).toStdString();
    }

    // The clinic database's record of closed months, "PERIOD|CLERK" in order.
    std::string closedMonths() const
    {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("clinic_check"));
            db.setDatabaseName(database);
            EXPECT_TRUE(db.open());
            QSqlQuery q(QStringLiteral("select PERIOD, CLERK from CLOSED_MONTHS order by rowid"), db);
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("clinic_check"));
        return rows.join(QLatin1Char(' ')).toStdString();
    }

    // A key of the saved variables part, decoded.
    std::string savedEnvironment(const char* key) const
    {
        return fromCp1251(vesk::test::archiveMap(docPath).value(QStringLiteral("environments.ini/[MAIN]") + key))
            .toStdString();
    }

    const QString database = tmp.filePath("clinic.sqlite");
};

// Month after month on the same file: each run closes the month its line
// names, with the clerk it names, in the virtual table and through the
// transfer's SQL; the names stay in the action's field names and its last
// output in the field values. A parameter the line leaves out is empty and
// never shifts the others: without PERIOD the month's link falls back to its
// default month, and the clerk stays the clerk.
TEST_F(ClinicBatchRun, EachRunClosesTheMonthItsLineNames)
{
    const struct
    {
        QStringList parameters;
        const char* closing;
        const char* closedMonth;
        const char* output;
    } runs[] = {
        {{"PERIOD=2024-02", "CLERK=Петрова"}, "4|Петрова 5|Петрова 6|Петрова 7|Петрова", "2024-02|Петрова",
         "2024-02|Петрова"},
        {{"PERIOD=2024-03", "CLERK=Сидоров"}, "8|Сидоров 9|Сидоров", "2024-03|Сидоров", "2024-03|Сидоров"},
        {{"CLERK=Орлова"}, "1|Орлова 2|Орлова 3|Орлова", "|Орлова", "|Орлова"},
    };
    std::string closed = closedMonths();
    ASSERT_EQ(closed, "2023-12|Иванова");
    for (const auto& r : runs) {
        SCOPED_TRACE(qPrintable(r.parameters.join(' ')));
        const vesk::test::ProgramRun ran = closeMonth(r.parameters);
        EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("Вставка записей в таблицу CLOSING")) << qPrintable(ran.err);
        EXPECT_EQ(closing(), r.closing);
        closed += std::string(" ") + r.closedMonth;
        EXPECT_EQ(closedMonths(), closed);
        EXPECT_EQ(savedEnvironment("ACTFIELDNAMES_Line_0"), "PERIOD;CLERK");
        EXPECT_EQ(savedEnvironment("ACTFIELDVALUES_Line_0"), r.output);
    }
}

// Clearing or loading what the document does not have fails the run with
// a message: nothing is done after it, nothing saved, and the clinic's
// database keeps its record of closed months.
TEST_F(ClinicBatchRun, WorkTheDocumentLacksFailsTheRunAndSavesNothing)
{
    const struct
    {
        QStringList work;
        const char* said;
    } cases[] = {
        {{"/cleardata", "Архив", "/loaddata", "Закрытие", "/save"}, "Виртуальная БД Архив не найдена"},
        {{"/cleardata", "отчёты", "/save"}, "Виртуальная БД отчёты не найдена"},
        {{"/cleardata", "Отчёты", "/loaddata", "Закрыть", "/save"}, "Группа передач Закрыть не найдена"},
        {{"/loaddata", "закрытие", "/save"}, "Группа передач закрытие не найдена"},
    };
    const QByteArray before = readBytes(docPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.work.join(' ')));
        const vesk::test::ProgramRun ran = closeMonth({"PERIOD=2024-02", "CLERK=Петрова"}, c.work);
        EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains(QString::fromUtf8(c.said))) << qPrintable(ran.err);
        EXPECT_FALSE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(docPath), before);
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("Клиника.~vesk")));
        EXPECT_EQ(closedMonths(), "2023-12|Иванова");
    }
}

// Variable lists that do not pair up make the document damaged: the run ends
// with the damaged-document message before any switch acts, and the
// variables are not saved away.
TEST_F(ClinicBatchRun, ADamagedVariablesPartIsNotSavedOver)
{
    QByteArray environment = zipEntries(docPath).value(QStringLiteral("environments.ini"));
    ASSERT_EQ(environment.count("\r\nVAR_TYPE_Lines=2\r\n"), 1);
    environment.replace("\r\nVAR_TYPE_Lines=2\r\n", "\r\nVAR_TYPE_Lines=1\r\n");
    vesk::test::replaceZipEntry(docPath, "environments.ini", environment);
    const QByteArray damaged = readBytes(docPath);

    const vesk::test::ProgramRun ran = closeMonth({"PERIOD=2024-02", "CLERK=Петрова"});
    EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
    EXPECT_TRUE(ran.err.contains("Файл " + docPath + " повреждён или имеет неверный формат")) << qPrintable(ran.err);
    EXPECT_TRUE(ran.err.contains("VAR_TYPE_Lines=1, а в списке VARNAME 2 (Environment. Сбой. Не совпадает количество строк.)"))
        << qPrintable(ran.err);
    EXPECT_FALSE(ran.err.contains("Сохранение файла")) << qPrintable(ran.err);
    EXPECT_EQ(readBytes(docPath), damaged);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("Клиника.~vesk")));
    EXPECT_EQ(closedMonths(), "2023-12|Иванова");
}

// The clerk's name as a shell passes it (one argument each): a value
// arrives whole, as the shell gave it, quotes and all; an empty one is empty
// and takes nothing after it. Only a value holding "|" fails the run, with
// the message naming it, and nothing is done or saved.
TEST_F(ClinicBatchRun, EachValueArrivesAsTheShellGaveItOrTheRunFails)
{
    const struct
    {
        const char* clerk;       // the argument after "CLERK="
        const char* closedMonth; // empty: the run fails
        const char* said;
    } cases[] = {
        {"Анна Петрова", "2024-02|Анна Петрова", ""},
        {"\"Анна  Петрова\"", "2024-03|\"Анна  Петрова\"", ""},
        {"О/\"Хара", "2024-04|О/\"Хара", ""},
        {"О\"Хара", "2024-05|О\"Хара", ""},
        {"\"Петрова", "2024-06|\"Петрова", ""},
        {"", "2024-07|", ""},
        {"Петрова|Сидоров", "",
         "Значение параметра CLERK ключа /environment содержит знак \"|\", которым разделяются значения: "
         "Петрова|Сидоров"},
    };
    std::string closed = closedMonths();
    int month = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clerk);
        const QByteArray before = readBytes(docPath);
        const QString period = QStringLiteral("PERIOD=2024-%1").arg(month, 2, 10, QLatin1Char('0'));
        const vesk::test::ProgramRun ran = closeMonth({period, "CLERK=" + QString::fromUtf8(c.clerk)});
        if (*c.closedMonth) {
            EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
            closed += std::string(" ") + c.closedMonth;
            ++month;
        } else {
            EXPECT_NE(ran.exitCode, 0) << qPrintable(ran.err);
            EXPECT_TRUE(ran.err.contains(QString::fromUtf8(c.said))) << qPrintable(ran.err);
            EXPECT_FALSE(ran.err.contains("Открытие файла")) << qPrintable(ran.err);
            EXPECT_EQ(readBytes(docPath), before);
        }
        EXPECT_EQ(closedMonths(), closed);
    }
}

} // namespace
