// A table read anew after writes reads only the rows written (by their row
// ids on SQLite, by their keys when a table of the program wrote them) and
// keeps the others; where the rows cannot be told, it reads nothing and
// says so, and the whole table is read instead.
#include "platform/db/sql_table.h"
#include "platform/db/sql_write_watch.h"
#include "platform/dataset/field.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SqlTableRows : public testing::Test
{
protected:
    void SetUp() override
    {
        db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("rows.db"));
        db.setCreateFile(true);
        db.open();
        for (const char* sql : {"CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, QTY INTEGER)",
                                "CREATE TABLE U (ID INTEGER PRIMARY KEY, NAME TEXT UNIQUE, QTY INTEGER)",
                                "INSERT INTO T VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3), (4, 'd', 4)",
                                "INSERT INTO U VALUES (1, 'a', 1), (2, 'b', 2)"})
            db.execute(QString::fromLatin1(sql));
        key = TSqlWrites::keyOf(db);
    }

    std::unique_ptr<TSqlTable> table(const char* name)
    {
        auto t = std::make_unique<TSqlTable>();
        t->setDatabase(&db);
        t->setTableName(QString::fromLatin1(name));
        t->open();
        return t;
    }

    // A row changed through a connection of its own, that no one watches.
    void changeUnseen(const char* sql)
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unseen"));
        other.setDatabaseName(dir.filePath("rows.db"));
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QString::fromLatin1(sql)));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("unseen"));
    }

    // What the statements wrote, watched as a script's are.
    TSqlWrites written(const QStringList& statements)
    {
        TSqlWriteLog log;
        {
            TSqlWriteWatch watch(db);
            for (const QString& sql : statements)
                db.execute(sql);
        }
        return log.writes();
    }

    // "id name qty" of every row, in the table's order.
    static std::string shownRows(TDataSet& ds)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(QStringLiteral("ID"))->asString() + QLatin1Char(' ')
                       + ds.fieldByName(QStringLiteral("NAME"))->asString() + QLatin1Char(' ')
                       + ds.fieldByName(QStringLiteral("QTY"))->asString();
        return out.join(QStringLiteral(", ")).toStdString();
    }

    QTemporaryDir dir;
    TSqlDatabase db;
    QString key;
};

struct WriteCase
{
    const char* sql;
    bool byRows;          // the rows could be told
    const char* shown;    // the reader's rows after it read them
};

TEST_F(SqlTableRows, AScriptsWrittenRowsAreReadByTheirRowIds)
{
    const WriteCase cases[] = {
        {"update T set QTY = 20 where ID = 2", true, "1 a 1, 2 b 20, 3 c 3, 4 d 4"},
        {"insert into T (NAME, QTY) values ('e', 5)", true, "1 a 1, 2 b 2, 3 c 3, 4 d 4, 5 e 5"},
        {"insert into T values (0, 'z', 0)", true, "0 z 0, 1 a 1, 2 b 2, 3 c 3, 4 d 4"},
        {"delete from T where ID in (1, 3)", true, "2 b 2, 4 d 4"},
        {"insert or replace into T values (2, 'bb', 22)", true, "1 a 1, 2 bb 22, 3 c 3, 4 d 4"},
        // A row moved to another row id is told by its new one only.
        {"update T set ID = 10 where ID = 4", false, nullptr},
        // Rows no hook reports.
        {"delete from T", false, nullptr},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.sql);
        db.execute(QStringLiteral("DELETE FROM T WHERE ID NOT IN (1, 2, 3, 4)"));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO T VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3), (4, 'd', 4)"));
        auto reader = table("T");
        // Read only what was written: a row changed unseen keeps its old values.
        ASSERT_NO_FATAL_FAILURE(changeUnseen("update T set NAME = 'unseen' where ID = 1"));
        const TSqlWrites writes = written({QString::fromLatin1(c.sql)});
        const TWrittenRows* rows = writes.rowsWritten(key, QStringLiteral("T"));
        const bool read = rows && reader->refreshRows(*rows);
        EXPECT_EQ(read, c.byRows);
        if (read) {
            EXPECT_EQ(shownRows(*reader), c.shown);
        }
    }
}

// A table with a unique index of its own may lose rows to a REPLACE that no
// hook reports: its rows are not told apart.
TEST_F(SqlTableRows, ATableWithAUniqueIndexIsReadWhole)
{
    auto reader = table("U");
    const TSqlWrites writes = written({QStringLiteral("insert or replace into U values (3, 'a', 3)")});
    const TWrittenRows* rows = writes.rowsWritten(key, QStringLiteral("U"));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(reader->refreshRows(*rows));
    reader->refresh();
    EXPECT_EQ(shownRows(*reader), "2 b 2, 3 a 3");
}

// A record posted through a table of the program tells its key: another
// table over the same rows reads that record, by its old and new keys.
TEST_F(SqlTableRows, ARecordPostedElsewhereIsReadByItsKey)
{
    auto writer = table("T");
    auto reader = table("T");
    ASSERT_NO_FATAL_FAILURE(changeUnseen("update T set NAME = 'unseen' where ID = 1"));
    TSqlWriteLog log;
    writer->locate(QStringLiteral("ID"), 2);
    writer->edit();
    writer->fieldByName(QStringLiteral("QTY"))->setAsInteger(25);
    writer->post();
    writer->locate(QStringLiteral("ID"), 3);
    writer->edit();
    writer->fieldByName(QStringLiteral("ID"))->setAsInteger(7);
    writer->post();
    writer->locate(QStringLiteral("ID"), 4);
    writer->deleteRecord();
    writer->append();
    writer->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("n"));
    writer->post();
    const TWrittenRows* rows = log.writes().rowsWritten(key, QStringLiteral("T"));
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(reader->refreshRows(*rows));
    // The new record takes the next row id after the moved one.
    EXPECT_EQ(shownRows(*reader), "1 a 1, 2 b 25, 7 c 3, 8 n ");
}

} // namespace
