// Unattended runs of the real program on copies of the demo whose part files
// hold a count that is no number in range.
#include "support/program_run.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <zip.h>

using vesk::test::readBytes;
using vesk::test::zipEntries;

namespace {

// Puts bytes in place of an entry of the archive.
void replaceEntry(const QString& archive, const char* name, const QByteArray& bytes)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), 0, &code);
    ASSERT_NE(z, nullptr) << "zip_open " << code;
    void* copy = malloc(size_t(bytes.size()) + 1);
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
    ASSERT_GE(zip_file_add(z, name, source, ZIP_FL_OVERWRITE), 0) << zip_strerror(z);
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

TEST(DamagedCountRun, TheRunEndsWithTheDamagedDocumentMessageAndSavesNothing)
{
    const struct
    {
        const char* entry;
        const char* line;       // the count line of the demo
        const char* damaged;    // what it is edited into
        QStringList switches;   // between the document and /autoexit
    } cases[] = {
        {"sources.ini", "COUNT=8", "COUNT=abc", {}},
        {"sources.ini", "COUNT=8", "COUNT=-5", {"/save"}},
        {"sql_scripts.ini", "COUNT_SQL=1", "COUNT_SQL=1e10", {"/save"}},
        {"charges.ini", "RecordCount=3", "RecordCount=-3", {"/loaddata", "Итоги", "/save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        QTemporaryDir tmp;
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        const QString doc = tmp.filePath("demo.vesk");
        QByteArray part = zipEntries(doc).value(c.entry);
        const QByteArray line = QByteArray(c.line) + "\r\n";
        ASSERT_EQ(part.count(line), 1);
        part.replace(line, QByteArray(c.damaged) + "\r\n");
        replaceEntry(doc, c.entry, part);
        const QByteArray damaged = readBytes(doc);
        const QByteArray database = readBytes(tmp.filePath("demo.sqlite"));

        const vesk::test::ProgramRun ran = vesk::test::runProgram(
            QStringLiteral(VESK_VIEWER_EXE), QStringList{doc} + c.switches + QStringList{"/autoexit"},
            tmp.filePath("home"), 30000);
        ASSERT_TRUE(ran.ended) << "the program did not end";
        const QString& err = ran.err;
        EXPECT_NE(ran.exitCode, 0) << qPrintable(err);
        EXPECT_NE(ran.exitCode, -1) << qPrintable(err);
        EXPECT_TRUE(err.contains("Файл " + doc + " повреждён или имеет неверный формат")) << qPrintable(err);
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.damaged))) << qPrintable(err);
        EXPECT_EQ(readBytes(doc), damaged);
        EXPECT_EQ(readBytes(tmp.filePath("demo.sqlite")), database);
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("demo.~vesk")));
    }
}

// Counts the file can back (padding keys enough for them) open as before,
// each lacking item made of its defaults: a run ends without a message.
TEST(DamagedCountRun, ACountOfThousandsTheFileBacksOpens)
{
    const struct
    {
        const char* entry;
        QByteArray head;   // the main section up to the padding
    } cases[] = {
        {"pages.ini", "[MAIN]\r\nPAGE_COUNT=3000\r\nACTIVE_PAGE_INDEX=-1\r\n"},
        {"sources.ini", "[MAIN]\r\nCOUNT=20000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QTemporaryDir tmp;
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        const QString doc = tmp.filePath("demo.vesk");
        QByteArray part = c.head + "[PAD]\r\n";
        for (int i = 0; i < 20000; ++i)
            part += "K" + QByteArray::number(i) + "=\r\n";
        replaceEntry(doc, c.entry, part);
        const QByteArray before = readBytes(doc);

        const vesk::test::ProgramRun ran = vesk::test::runProgram(
            QStringLiteral(VESK_VIEWER_EXE), QStringList{doc, "/autoexit"}, tmp.filePath("home"), 300000);
        ASSERT_TRUE(ran.ended) << "the program did not end";
        EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.err);
        EXPECT_FALSE(ran.err.contains("повреждён")) << qPrintable(ran.err);
        EXPECT_TRUE(ran.err.contains("прочитаны по умолчанию")) << qPrintable(ran.err);
        EXPECT_EQ(readBytes(doc), before);
    }
}

} // namespace
