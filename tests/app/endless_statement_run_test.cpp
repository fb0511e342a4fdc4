// A statement that never ends does not keep an unattended run going: the
// time limit of the per-user ini file reaches it in progress, whether a
// script runs it (ExecSQL, OpenQuery), a transfer reads its source, a source
// opens or a connection's begin script runs, on SQLite and on PostgreSQL; the
// run says why and ends with an error, and nothing the statement would have
// written is there.
#include "support/server_run_test.h"

namespace {

class EndlessStatementRun : public vesk::test::ServerRunTest
{
protected:
    EndlessStatementRun() : ServerRunTest("endless.vesk", "1") {}
};

TEST_P(EndlessStatementRun, TheTimeLimitEndsTheStatementAndTheRunFails)
{
    const struct
    {
        const char* what;
        const char* afterOpen;   // the script the goods' source runs on opening
        QStringList switches;
        QStringList said;
        int parts = 0;   // what else never ends
    } cases[] = {
        {"ExecSQL", "ExecEndless", {}, {"Ошибка выполнения скрипта 'ExecEndless'", "превышено время выполнения скрипта"}},
        {"OpenQuery", "OpenEndless", {}, {"Ошибка выполнения скрипта 'OpenEndless'", "превышено время выполнения скрипта"}},
        {"transfer", "", {"/loaddata", "Без конца"}, {"Превышено время выполнения передачи «Без конца» группы «Без конца»"}},
        {"source", "", {}, {"Превышено время чтения источника «Без конца»."}, vesk::test::eShownSource},
        {"begin script", "", {}, {"Превышено время выполнения запроса"}, vesk::test::eBeginScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vesk::test::EndlessDocument doc =
            vesk::test::makeEndlessDocument(docPath, server, QString::fromUtf8(c.afterOpen), c.parts);
        const vesk::test::ProgramRun result = runToItsLimit(QStringList{docPath} + c.switches + QStringList{"/autoexit"});
        ASSERT_TRUE(result.ended);
        EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
        for (const QString& line : c.said)
            EXPECT_TRUE(result.err.contains(line)) << qPrintable(line + "\n" + result.err);
        EXPECT_EQ(doc.goods(), (QStringList{"Чай", "Кофе", "Сахар"}));
        EXPECT_EQ(doc.activeOnServer(), 0);
        EXPECT_EQ(vesk::test::storedRecords(vesk::test::zipEntries(docPath), "Склад", "COPY"), -1);
        doc.dropTable();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, EndlessStatementRun, testing::Values("SQLite", "PostgreSQL"),
                         vesk::test::serverCaseName);

} // namespace
