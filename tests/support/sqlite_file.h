#pragma once
// An SQLite file for the end-to-end tests, made of SQL statements.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace vesk::test {

// Runs the statements, in order, in the SQLite file at path (made when
// missing); the test fails at the first one the database refuses.
inline void makeSqliteFile(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("sqlite_file_fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << qPrintable(path);
        QSqlQuery q(db);
        for (const QString& statement : statements)
            ASSERT_TRUE(q.exec(statement)) << qPrintable(q.lastError().text() + '\n' + statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace vesk::test
