// The lending-library document of tests/fixtures/library, written by hand from
// the file format (make_library.py): the real program opens it, saves it and
// opens the saved file again, each time without a single message.
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The database from its SQL text, one statement per ";" at a line's end.
void makeLibraryDatabase(const QString& path)
{
    const QString sql = QString::fromUtf8(vesk::test::readBytes(vesk::test::fixturePath("library/library.sql")));
    ASSERT_FALSE(sql.isEmpty());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("library_fixture"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
            ASSERT_TRUE(q.exec(statement)) << qPrintable(q.lastError().text() + '\n' + statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("library_fixture"));
}

// The part files, with their folders, as one archive.
void makeLibraryDocument(const QString& path)
{
    const QDir parts(vesk::test::fixturePath("library/parts"));
    QList<vesk::test::ZipFixtureEntry> entries;
    QDirIterator it(parts.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        entries.push_back({parts.relativeFilePath(file).toUtf8(), vesk::test::readBytes(file)});
    }
    ASSERT_GE(entries.size(), 11);
    vesk::test::makeZip(path, entries);
}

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
    makeLibraryDatabase(tmp.filePath("library.sqlite"));
    makeLibraryDocument(doc);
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
