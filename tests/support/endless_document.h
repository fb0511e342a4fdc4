#pragma once
// A small document whose statements never end: the connection "DB" (the
// SQLite file "endless.db" beside the document, or the PostgreSQL server of
// VESK_TEST_PG), its table of three goods shown by a grid ("Товары"), the
// Pascal scripts "ExecEndless" (ExecSQL of an UPDATE of the goods that never
// ends) and "OpenEndless" (OpenQuery of a query that never ends), the SQL
// script "SQLEndless" (the same UPDATE), and the transfer group "Без конца"
// whose source ("Без конца") never ends, into the virtual table COPY of "Склад".
// Made with eShownSource, the page also shows "Без конца" in a grid; with
// eBeginScript, the connection's begin script never ends.
// Each endless statement carries the document's marker in a comment, so a
// test finds it on a server that other tests share.
#include "data/sql_script.h"
#include "support/shop_document.h"
#include "platform/db/sql_query.h"
#include "support/sqlite_file.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace vesk::test {

struct EndlessServer
{
    QString name;              // "SQLite" or "PostgreSQL"
    QString connectionString;  // empty for SQLite: the file beside the document
};

// The servers the tests run on: SQLite, and PostgreSQL when VESK_TEST_PG names one.
inline QList<EndlessServer> endlessServers()
{
    QList<EndlessServer> servers{{QStringLiteral("SQLite"), QString()}};
    const QString pg = qEnvironmentVariable("VESK_TEST_PG");
    if (!pg.isEmpty())
        servers << EndlessServer{QStringLiteral("PostgreSQL"), pg};
    return servers;
}

// A connection to the server, opened: on SQLite to the file sqliteFile.
inline std::unique_ptr<TSqlDatabase> openServerDatabase(const EndlessServer& server, const QString& sqliteFile)
{
    auto db = std::make_unique<TSqlDatabase>();
    db->setConnectionString(server.connectionString.isEmpty() ? QStringLiteral("Provider=SQLite;Data Source=") + sqliteFile
                                                              : server.connectionString);
    db->open();
    return db;
}

struct EndlessDocument
{
    QString docPath;
    QString table;       // the goods' table on the server
    QString marker;      // in a comment of every endless statement
    EndlessServer server;

    // A count that never ends (constant memory on both servers).
    QString endlessCount() const
    {
        return QStringLiteral("WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R) "
                              "SELECT count(*) AS N FROM R /* %1 */")
            .arg(marker);
    }
    QString endlessUpdate() const
    {
        return QStringLiteral("UPDATE %1 SET NAME = NAME || NAME WHERE ID > (%2)").arg(table, endlessCount());
    }
    // A database of the document's server, opened (for the checks).
    std::unique_ptr<TSqlDatabase> openDatabase() const
    {
        return openServerDatabase(server, QFileInfo(docPath).dir().filePath(QStringLiteral("endless.db")));
    }
    // The goods' names in ID order.
    QStringList goods() const
    {
        const std::unique_ptr<TSqlDatabase> db = openDatabase();
        TSqlQuery q;
        q.setDatabase(db.get());
        q.setSql(QStringLiteral("SELECT NAME FROM %1 ORDER BY ID").arg(table));
        q.open();
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.fieldByName(QStringLiteral("NAME"))->asString();
        return names;
    }
    // The goods' table goes from a shared server (nothing on SQLite).
    void dropTable() const
    {
        if (!server.connectionString.isEmpty())
            openDatabase()->execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    }
    // Statements carrying the marker that the server still runs (PostgreSQL; 0 on SQLite).
    int activeOnServer() const
    {
        if (server.connectionString.isEmpty())
            return 0;
        const std::unique_ptr<TSqlDatabase> db = openDatabase();
        TSqlQuery q;
        q.setDatabase(db.get());
        q.setSql(QStringLiteral("SELECT count(*) AS N FROM pg_stat_activity WHERE state = 'active' "
                                "AND pid <> pg_backend_pid() AND position('%1' in query) > 0")
                     .arg(marker));
        q.open();
        return q.fieldByName(QStringLiteral("N"))->asInteger();
    }
};

enum TEndlessPart : int { eShownSource = 1, eBeginScript = 2 };

// Writes the document at docPath (and, on SQLite, its database beside it).
// afterOpen: the script the goods' source runs when it opens (none when empty);
// parts: what else never ends (TEndlessPart flags).
inline EndlessDocument makeEndlessDocument(const QString& docPath, const EndlessServer& server,
                                           const QString& afterOpen = QString(), int parts = 0)
{
    EndlessDocument doc;
    doc.docPath = docPath;
    doc.server = server;
    doc.marker = QStringLiteral("endless-") + QUuid::createUuid().toString(QUuid::Id128);
    // A table of its own on a shared server.
    doc.table = server.connectionString.isEmpty() ? QStringLiteral("GOODS")
                                                  : QStringLiteral("GOODS_") + doc.marker.mid(8, 12);
    {
        const QString file = QFileInfo(docPath).dir().filePath(QStringLiteral("endless.db"));
        if (server.connectionString.isEmpty())
            QFile::remove(file);
        TSqlDatabase db;
        db.setConnectionString(server.connectionString.isEmpty() ? QStringLiteral("Provider=SQLite;Data Source=") + file
                                                                 : server.connectionString);
        db.setCreateFile(true);
        db.open();
        db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(doc.table));
        db.execute(QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))").arg(doc.table));
        db.execute(QStringLiteral("INSERT INTO %1 (ID, NAME) VALUES (1, 'Чай'), (2, 'Кофе'), (3, 'Сахар')")
                       .arg(doc.table));
    }

    TVeskViewForm w;
    auto connection = std::make_unique<TQnConnectionDescriptor>();
    connection->setAlias(QStringLiteral("DB"));
    connection->setKind(kConnectionADO);
    connection->setParameters(server.connectionString.isEmpty()
                                  ? QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]endless.db")
                                  : server.connectionString);
    if (parts & eBeginScript)
        connection->setBeginScript(doc.endlessCount());
    w.ConnectionList().RegisterConnection(std::move(connection));
    w.CDSSession()->AddDatabase(QStringLiteral("Склад"));

    TQnMetaSource* goods = addAdoSource(w, QStringLiteral("Товары"), dtTable, QStringLiteral("DB"));
    goods->Tables().AddTable(QString(), doc.table, QStringLiteral("T"), QStringLiteral("ID"), QString());
    for (const char* field : {"ID", "NAME"})
        goods->Fields().AddField(QString::fromLatin1(field), QString::fromLatin1(field), QStringLiteral("10"),
                                 QStringLiteral("1"), QString());
    TQnMetaSource* endless = addAdoSource(w, QStringLiteral("Без конца"), dtQuery, QStringLiteral("DB"));
    endless->SetSQL({doc.endlessCount()});
    endless->Fields().AddField(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("10"), QStringLiteral("1"),
                               QString());

    w.MetaScript().AddScript(QStringLiteral("ExecEndless"))->Text =
        QStringLiteral("ExecSQL(CURRENT_CONNECTION, '%1');").arg(doc.endlessUpdate());
    w.MetaScript().AddScript(QStringLiteral("OpenEndless"))->Text =
        QStringLiteral("q := OpenQuery(CURRENT_CONNECTION, '%1');").arg(doc.endlessCount());
    if (!afterOpen.isEmpty())
        goods->SetScriptName(skAfterOpen, afterOpen);

    auto sql = std::make_unique<TQnSQLScript>();
    sql->setSQLCaption(QStringLiteral("SQLEndless"));
    sql->setTechnology(dtADO);
    sql->setDatabaseName(QStringLiteral("DB"));
    sql->setSQL({doc.endlessUpdate()});
    w.SQLScriptList().Add(std::move(sql));

    auto* charge = new TQnDBCharge;
    charge->SetComponentCaption(QStringLiteral("Без конца"));
    charge->SetDataTechnology(dtCDE);
    charge->SetDBAlias(QStringLiteral("Склад"));
    charge->SetDestTableName(QStringLiteral("COPY"));
    charge->SetMetaSource(endless);
    charge->SetYoke(QStringLiteral("Без конца"));
    charge->Accordance().Add({QStringLiteral("N"), QStringLiteral("N")});
    w.ChargeList().AddCharge(charge);

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
    addContainer(w, sheet, ekGrid, goods);
    if (parts & eShownSource)
        addContainer(w, sheet, ekGrid, endless);
    w.SaveFileAs(docPath);
    return doc;
}

} // namespace vesk::test
