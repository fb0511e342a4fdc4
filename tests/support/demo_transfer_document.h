#pragma once
// The built demo whose transfer «Продажи по городам» (group «Итоги») writes
// through ADO into a table of a database instead of its virtual table: the
// demo's own SQLite connection DEMO (so the transfer reads and writes on one
// connection), or the PostgreSQL server of VESK_TEST_PG through a connection
// "PG" added to the document. The table holds the row «Омск» and its city is
// unique; a journal table beside it holds the line «2024-01». The transfer's
// statements before, per record and after are given, "%T" in them naming
// the table, "%J" the journal and "%M" a marker of the document's own.
#include "support/endless_document.h"
#include "support/shop_document.h"
#include "support/test_support.h"

#include "platform/text/cp1251.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace vesk::test {

struct DemoTransferStatements
{
    QString before, next, after;
};

struct DemoTransferDocument
{
    QString docPath;
    EndlessServer server;
    QString table;     // the transfer's destination
    QString journal;   // a table the statements may touch
    QString marker;    // a word the statements may carry in a comment

    std::unique_ptr<TSqlDatabase> openDatabase() const
    {
        return openServerDatabase(server, QFileInfo(docPath).dir().filePath(QStringLiteral("demo.sqlite")));
    }
    // The rows of a query, each as its values joined by "|".
    QStringList rows(const QString& sql) const
    {
        const std::unique_ptr<TSqlDatabase> db = openDatabase();
        TSqlQuery q;
        q.setDatabase(db.get());
        q.setSql(QString(sql).replace(QStringLiteral("%T"), table).replace(QStringLiteral("%J"), journal));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (TField* f : q.fields())
                cells << f->asString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Statements carrying the marker that the server still runs (PostgreSQL; 0 on SQLite).
    int activeOnServer() const
    {
        if (server.connectionString.isEmpty())
            return 0;
        return rows(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> "
                                   "pg_backend_pid() AND position('%1' in query) > 0")
                        .arg(marker))
            .value(0)
            .toInt();
    }
    QStringList cities() const { return rows(QStringLiteral("SELECT \"CITY\" FROM %T ORDER BY \"CITY\"")); }
    QStringList journalLines() const { return rows(QStringLiteral("SELECT PERIOD FROM %J")); }
    // The tables go from a shared server (nothing on SQLite).
    void drop() const
    {
        if (server.connectionString.isEmpty())
            return;
        const std::unique_ptr<TSqlDatabase> db = openDatabase();
        for (const QString& t : {table, journal})
            db->execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    }
};

// Writes the document in folder (a copy of the built demo from demoDir).
inline void makeDemoTransferDocument(const QString& demoDir, const QString& folder, const EndlessServer& server,
                                     const DemoTransferStatements& statements, DemoTransferDocument* made)
{
    DemoTransferDocument& doc = *made;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(copyBuiltDemo(demoDir, folder));
    doc.docPath = QDir(folder).filePath(QStringLiteral("demo.vesk"));
    doc.server = server;
    doc.marker = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128);
    const bool pg = !server.connectionString.isEmpty();
    doc.table = pg ? QStringLiteral("CITY_TOTALS_") + doc.marker.mid(5, 12) : QStringLiteral("CITY_TOTALS");
    doc.journal = pg ? QStringLiteral("JOURNAL_") + doc.marker.mid(5, 12) : QStringLiteral("JOURNAL");
    {
        const std::unique_ptr<TSqlDatabase> db = doc.openDatabase();
        db->execute(QStringLiteral("CREATE TABLE %1 (\"CITY\" VARCHAR(40) UNIQUE, \"AMOUNT\" NUMERIC(12,2), \"SALES\" INTEGER)")
                       .arg(doc.table));
        db->execute(QStringLiteral("INSERT INTO %1 VALUES ('Омск', 1, 1)").arg(doc.table));
        db->execute(QStringLiteral("CREATE TABLE %1 (PERIOD VARCHAR(10))").arg(doc.journal));
        db->execute(QStringLiteral("INSERT INTO %1 VALUES ('2024-01')").arg(doc.journal));
    }

    const QMap<QString, QByteArray> entries = zipEntries(doc.docPath);
    QString charges = fromCp1251(entries.value(QStringLiteral("charges.ini")));
    const auto put = [&](const char* key, const QString& text) {
        const QString empty = QStringLiteral("%1_Lines=0\r\n%1=\r\n").arg(QLatin1String(key));
        ASSERT_TRUE(charges.contains(empty)) << key;
        if (text.isEmpty())
            return;
        QString line = text;
        line.replace(QStringLiteral("%T"), doc.table).replace(QStringLiteral("%J"), doc.journal);
        line.replace(QStringLiteral("%M"), doc.marker);
        charges.replace(empty, QStringLiteral("%1_Lines=1\r\n%1=\r\n%1_Line_0=%2\r\n").arg(QLatin1String(key), line));
    };
    for (const auto& [from, to] : {std::pair{"TECHNOLOGY=CDE_TYPE", QStringLiteral("TECHNOLOGY=ADO_TYPE")},
                                   std::pair{"AUTOCLEAR=1", QStringLiteral("AUTOCLEAR=0")},
                                   std::pair{"ALIAS=Итоги", QStringLiteral("ALIAS=") + (pg ? "PG" : "DEMO")},
                                   std::pair{"DEST_TABLENAME=CITY_TOTALS", QStringLiteral("DEST_TABLENAME=") + doc.table}}) {
        ASSERT_TRUE(charges.contains(QString::fromUtf8(from))) << from;
        charges.replace(QString::fromUtf8(from), to);
    }
    ASSERT_NO_FATAL_FAILURE(put("SQL_BEFORE_INSERT", statements.before));
    ASSERT_NO_FATAL_FAILURE(put("SQL_NEXT_RECORD", statements.next));
    ASSERT_NO_FATAL_FAILURE(put("SQL_AFTER_INSERT", statements.after));
    ASSERT_NO_FATAL_FAILURE(replaceZipEntry(doc.docPath, "charges.ini", toCp1251(charges)));
    if (pg) {
        QString connections = fromCp1251(entries.value(QStringLiteral("connections.ini")));
        ASSERT_TRUE(connections.contains(QStringLiteral("CONNECTION_COUNT=1\r\n")));
        connections.replace(QStringLiteral("CONNECTION_COUNT=1\r\n"), QStringLiteral("CONNECTION_COUNT=2\r\n"));
        connections.replace(QStringLiteral("REGKEY="), QStringLiteral("ALIAS_1=PG\r\nTYPE_1=ADO\r\nPARAM_1=%1\r\n"
                                                                      "ACTIVE_1=1\r\nAUTH_TYPE_1=0\r\nREGKEY=")
                                                           .arg(server.connectionString));
        ASSERT_NO_FATAL_FAILURE(replaceZipEntry(doc.docPath, "connections.ini", toCp1251(connections)));
    }
}

} // namespace vesk::test
