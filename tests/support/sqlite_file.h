#pragma once
// An SQLite file for the end-to-end tests, made of SQL statements.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

namespace vesk::test {

// Runs the statements, in order, in the SQLite file at path (made when
// missing), then the insert once for each row, its values bound in order;
// the test fails at the first statement the database refuses.
inline void makeSqliteFile(const QString& path, const QStringList& statements, const QString& insert = QString(),
                           const QList<QVariantList>& rows = {})
{
    const QString name = QStringLiteral("sqlite_file_fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << qPrintable(path);
        QSqlQuery q(db);
        for (const QString& statement : statements)
            ASSERT_TRUE(q.exec(statement)) << qPrintable(q.lastError().text() + '\n' + statement);
        // One transaction: a row each would wait for the disk each time.
        ASSERT_TRUE(db.transaction());
        for (const QVariantList& row : rows) {
            q.prepare(insert);
            for (const QVariant& value : row)
                q.addBindValue(value);
            ASSERT_TRUE(q.exec()) << qPrintable(q.lastError().text() + '\n' + insert);
        }
        ASSERT_TRUE(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The first column of every row the query gives in the SQLite file at path,
// as texts; the test fails when the file does not open or the query is refused.
inline QStringList sqliteTexts(const QString& path, const QString& sql)
{
    const QString name = QStringLiteral("sqlite_file_texts");
    QStringList texts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << qPrintable(path);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << qPrintable(q.lastError().text() + '\n' + sql);
        while (q.next())
            texts << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return texts;
}

} // namespace vesk::test
