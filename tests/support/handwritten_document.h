#pragma once
// Documents written by hand from the file format under tests/fixtures/<name>
// (each by its make_<name>.py): a SQLite database from <name>.sql and the
// part files of parts/ packed as one archive.
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace vesk::test {

// The database from the fixture's SQL text, one statement per ";" at a line's end.
inline void makeHandwrittenDatabase(const QString& fixture, const QString& path)
{
    const QString sql = QString::fromUtf8(readBytes(fixturePath(fixture + QLatin1Char('/') + fixture + ".sql")));
    ASSERT_FALSE(sql.isEmpty());
    makeSqliteFile(path, sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts));
}

// The fixture's part files, with their folders, as one archive.
inline void makeHandwrittenDocument(const QString& fixture, const QString& path)
{
    const QDir parts(fixturePath(fixture + QStringLiteral("/parts")));
    QList<ZipFixtureEntry> entries;
    QDirIterator it(parts.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        entries.push_back({parts.relativeFilePath(file).toUtf8(), readBytes(file)});
    }
    // Every part file a document needs, settings.ini among them (the data
    // folder only when the document has virtual databases).
    ASSERT_GE(entries.size(), 9);
    makeZip(path, entries);
}

// Both in folder: <fixture>.sqlite beside <fixture>.vesk, as the document
// finds its database.
inline void makeHandwrittenFixture(const QString& fixture, const QDir& folder)
{
    ASSERT_NO_FATAL_FAILURE(makeHandwrittenDatabase(fixture, folder.filePath(fixture + QStringLiteral(".sqlite"))));
    ASSERT_NO_FATAL_FAILURE(makeHandwrittenDocument(fixture, folder.filePath(fixture + QStringLiteral(".vesk"))));
}

} // namespace vesk::test
