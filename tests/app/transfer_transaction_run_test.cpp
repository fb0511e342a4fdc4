// A transfer run on the command line is one transaction on its database
// destination: the demo's transfer «Продажи по городам», made to write into
// a table of the demo's own SQLite connection or of a PostgreSQL one, leaves
// that table and what its statements touched as they were when its
// statement after never ends (the time limit) or its rows break a UNIQUE
// key after its statement before deleted a journal line; the run fails,
// saying so once. Gone through, the run keeps all it did.
#include "support/demo_transfer_document.h"
#include "support/server_run_test.h"

namespace {

class TransferTransactionRun : public vesk::test::ServerRunTest
{
protected:
    TransferTransactionRun() : ServerRunTest("unused.vesk", "2") {}
};

TEST_P(TransferTransactionRun, AFailedOrStoppedTransferLeavesItsDatabaseAsItWas)
{
    const QString endless = QStringLiteral("UPDATE %T SET \"SALES\" = \"SALES\" WHERE 0 < (WITH RECURSIVE R(N) AS "
                                           "(SELECT 1 UNION ALL SELECT N + 1 FROM R) SELECT count(*) FROM R /* %M */)");
    const QString journalGone = QStringLiteral("DELETE FROM %J WHERE PERIOD = '2024-01'");
    const struct
    {
        const char* what;
        vesk::test::DemoTransferStatements statements;
        QString said;   // the failure, said once
    } cases[] = {
        {"the statement after never ends", {QString(), QString(), endless},
         QStringLiteral("Превышено время выполнения передачи «Продажи по городам» группы «Итоги»")},
        {"a row breaks a UNIQUE key", {journalGone + QStringLiteral("; INSERT INTO %T VALUES ('Москва', 0, 0)"), QString(), QString()},
         QStringLiteral("Ошибка выполнения запроса")},
        {"a per-record statement breaks a UNIQUE key", {journalGone, QStringLiteral("INSERT INTO %T VALUES ('Казань', 0, 0)"), QString()},
         QStringLiteral("Ошибка выполнения запроса")},
        {"the statement after fails", {journalGone, QString(), QStringLiteral("INSERT INTO NOWHERE VALUES (1)")},
         QStringLiteral("Ошибка выполнения запроса")},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::test::DemoTransferDocument doc;
        ASSERT_NO_FATAL_FAILURE(vesk::test::makeDemoTransferDocument(
            QStringLiteral(VESK_DEMO_DIR), tmp.filePath(QString::number(++folder)), server, c.statements, &doc));
        const QString logged = loggedText();
        // A limit that fails to end the statement fails the case in half a minute.
        const vesk::test::ProgramRun result = vesk::test::runToEnd(
            VESK_VIEWER_EXE, {doc.docPath, "/loaddata", "Итоги", "/save", "/autoexit"}, tmp.filePath("home"), 30000);
        EXPECT_NE(result.exitCode, 0) << qPrintable(result.err);
        // Said once, and once more as the reason nothing was saved.
        const QString unsaved = QStringLiteral("Документ не сохранён: ") + c.said;
        const QString runLog = loggedText().mid(logged.size());
        for (const QString& text : {result.err, runLog}) {
            EXPECT_EQ(text.count(c.said) - text.count(unsaved), 1) << qPrintable(text);
            EXPECT_EQ(text.count(unsaved), 1) << qPrintable(text);
        }
        EXPECT_EQ(doc.cities(), QStringList{"Омск"});
        EXPECT_EQ(doc.journalLines(), QStringList{"2024-01"});
        EXPECT_EQ(doc.activeOnServer(), 0);
        doc.drop();
    }
}

TEST_P(TransferTransactionRun, ATransferGoneThroughKeepsAllItDid)
{
    vesk::test::DemoTransferDocument doc;
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeDemoTransferDocument(
        QStringLiteral(VESK_DEMO_DIR), tmp.filePath("done"), server,
        {QStringLiteral("DELETE FROM %J WHERE PERIOD = '2024-01'"), QString(),
         QStringLiteral("INSERT INTO %J VALUES ('2024-02')")},
        &doc));
    const vesk::test::ProgramRun result = run({doc.docPath, "/loaddata", "Итоги", "/save", "/autoexit"});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_EQ(doc.cities(), (QStringList{"Архангельск", "Казань", "Москва", "Новосибирск", "Омск", "Санкт-Петербург"}));
    EXPECT_EQ(doc.journalLines(), QStringList{"2024-02"});
    doc.drop();
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferTransactionRun, testing::Values("SQLite", "PostgreSQL"),
                         vesk::test::serverCaseName);

} // namespace
