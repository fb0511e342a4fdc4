#pragma once
// The set-up of the tests that run the real program (VESK_VIEWER_EXE, which
// their test program defines): a document test (support/document_test.h)
// whose temporary folder also holds the runs' per-user folder.
#include "support/document_test.h"
#include "support/program_run.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QDir>

namespace vesk::test {

class ProgramRunTest : public DocumentTest
{
protected:
    explicit ProgramRunTest(const char* docName = "document.vesk") : DocumentTest(docName) {}

    // The program (the built one unless another is named) run to its end,
    // with a test failure when it does not end in time.
    ProgramRun run(const QStringList& arguments, const QString& program = QStringLiteral(VESK_VIEWER_EXE))
    {
        return runToEnd(program, arguments, tmp.filePath("home"), 120000);
    }
    // A run that its time limit of a second or two must end: a limit that
    // fails fails the test in half a minute instead of hanging it.
    ProgramRun runToItsLimit(const QStringList& arguments)
    {
        return runToEnd(QStringLiteral(VESK_VIEWER_EXE), arguments, tmp.filePath("home"), 30000);
    }

    // The runs' per-user folder.
    const QString kav = tmp.filePath("home/Quenlor/Kav");

    // What the runs wrote to the day's log so far.
    QString loggedText() const
    {
        QString text;
        for (const QFileInfo& file : QDir(kav + "/Log").entryInfoList({"*.log"}, QDir::Files))
            text += fromCp1251(readBytes(file.filePath()));
        return text;
    }
};

// The same, with the shop document (support/shop_document.h) made at docPath.
class ShopDocumentRunTest : public ProgramRunTest
{
protected:
    ShopDocumentRunTest() : ProgramRunTest("shop.vesk") {}
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        makeShopDocument(docPath);
    }
};

} // namespace vesk::test
