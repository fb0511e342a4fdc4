#pragma once
// The lending-library document of tests/fixtures/library, written by hand from
// the file format (make_library.py): its SQLite database from library.sql and
// its part files packed as one archive.
#include "support/sqlite_file.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace vesk::test {

// The database from its SQL text, one statement per ";" at a line's end.
inline void makeLibraryDatabase(const QString& path)
{
    const QString sql = QString::fromUtf8(readBytes(fixturePath("library/library.sql")));
    ASSERT_FALSE(sql.isEmpty());
    makeSqliteFile(path, sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts));
}

// The part files, with their folders, as one archive.
inline void makeLibraryDocument(const QString& path)
{
    const QDir parts(fixturePath("library/parts"));
    QList<ZipFixtureEntry> entries;
    QDirIterator it(parts.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        entries.push_back({parts.relativeFilePath(file).toUtf8(), readBytes(file)});
    }
    ASSERT_GE(entries.size(), 11);
    makeZip(path, entries);
}

} // namespace vesk::test
