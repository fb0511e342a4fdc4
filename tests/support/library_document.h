#pragma once
// The lending-library document of tests/fixtures/library, written by hand from
// the file format (make_library.py): its SQLite database from library.sql and
// its part files packed as one archive.
#include "support/handwritten_document.h"

namespace vesk::test {

inline void makeLibraryDatabase(const QString& path)
{
    makeHandwrittenDatabase(QStringLiteral("library"), path);
}

inline void makeLibraryDocument(const QString& path)
{
    makeHandwrittenDocument(QStringLiteral("library"), path);
}

} // namespace vesk::test
