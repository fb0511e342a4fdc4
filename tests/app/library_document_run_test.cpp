// The lending-library document of tests/fixtures/library, written by hand from
// the file format (make_library.py): the real program opens it, saves it and
// opens the saved file again, each time without a single message.
#include "support/library_document.h"
#include "support/program_run.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What a run said beyond the lines of opening, loading, saving and closing,
// and beyond the log's note that a chart's own commands "Все данные" and
// "Данные по фрагменту" share their keys with "Объем" and "Белый фон" (the
// document enables every command of its charts).
QStringList messagesOf(const QString& err)
{
    QStringList said;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QStringLiteral("Открытие файла")) && !line.startsWith(QStringLiteral("Загрузка таблицы"))
            && !line.startsWith(QStringLiteral("Закрытие файла")) && !line.startsWith(QStringLiteral("Сохранение"))
            && !line.startsWith(QStringLiteral("QStandardPaths")) && !line.endsWith(QStringLiteral("уже занята другой командой")))
            said << line;
    return said;
}

TEST(LibraryDocumentRun, OpensSavesAndOpensAgainWithoutAWord)
{
    QTemporaryDir tmp;
    const QString doc = tmp.filePath("library.vesk");
    vesk::test::makeLibraryDatabase(tmp.filePath("library.sqlite"));
    vesk::test::makeLibraryDocument(doc);
    const QString home = tmp.filePath("home");
    const vesk::test::ProgramRun opened =
        vesk::test::runToEnd(QStringLiteral(VESK_VIEWER_EXE), {doc, "/save", "/autoexit"}, home, 60000);
    EXPECT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    EXPECT_EQ(messagesOf(opened.err), QStringList()) << qPrintable(opened.err);
    EXPECT_TRUE(opened.err.contains("Загрузка таблицы BRANCHES")) << qPrintable(opened.err);
    // The saved file is the program's own writing: it opens as quietly.
    const vesk::test::ProgramRun again =
        vesk::test::runToEnd(QStringLiteral(VESK_VIEWER_EXE), {doc, "/autoexit"}, home, 60000);
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_EQ(messagesOf(again.err), QStringList()) << qPrintable(again.err);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("library.~vesk")));
}

} // namespace
