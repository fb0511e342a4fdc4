#pragma once
// A small SQLite document each of whose kinds of statement can be made to
// never end: the database "gated.db" beside the document holds the row
// SWITCH.FLAG, and each gated statement counts a recursion without end
// (the view ENDLESS) only while FLAG holds its number, so a test sets the
// flag and then lets the program run that statement.
//
// The page "Главная" shows the grids of "Товары" (table GOODS with the lookup
// K.TITLE from the view KINDS_V) and of "Итог" (a query), and the cube of
// "Итоги куба" (a query). The connection "DB" has a begin and an end script.
// GOODS has a trigger on update. The Pascal script "Enable" and the SQL
// script "Включить" (offered by the grid of "Товары") write FLAG = 1, so
// "Итог", which reads SWITCH, is read anew and never ends.
#include "support/shop_document.h"
#include "support/sqlite_file.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

namespace vesk::test {

enum TGate : int {
    gNone = 0,
    gSourceOpen = 1,     // "Итог" opening or read again
    gLookup = 2,         // the lookup table KINDS_V of "Товары"
    gPost = 3,           // the trigger of GOODS on update
    gCubeSource = 4,     // "Итоги куба"
    gBeginScript = 5,    // the begin script of "DB"
    gEndScript = 6,      // the end script of "DB"
};

// "... WHEN the flag holds gate THEN a count without end ELSE 0 END"
inline QString gatedCount(int gate)
{
    return QStringLiteral("CASE WHEN (SELECT FLAG FROM SWITCH) = %1 THEN (SELECT N FROM ENDLESS) ELSE 0 END").arg(gate);
}

inline QString gatedDatabasePath(const QString& docPath)
{
    return QFileInfo(docPath).dir().filePath(QStringLiteral("gated.db"));
}

// Sets the flag in the database beside the document.
inline void setGate(const QString& docPath, int gate)
{
    const QString name = QStringLiteral("gate-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(gatedDatabasePath(docPath));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE SWITCH SET FLAG = %1").arg(gate)));
    }
    QSqlDatabase::removeDatabase(name);
}

// The goods' names in ID order, as the database holds them.
inline QStringList gatedGoods(const QString& docPath)
{
    const QString name = QStringLiteral("goods-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(gatedDatabasePath(docPath));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT NAME FROM GOODS ORDER BY ID")));
        while (q.next())
            names << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return names;
}

// Writes the document at docPath and its database beside it, the flag at
// gate; more adds to the document before it is saved.
inline void makeGatedDocument(const QString& docPath, int gate = gNone,
                              const std::function<void(TVeskViewForm&)>& more = {})
{
    const QString file = gatedDatabasePath(docPath);
    QFile::remove(file);
    ASSERT_NO_FATAL_FAILURE(makeSqliteFile(
        file,
        {"CREATE TABLE SWITCH (FLAG INTEGER)",
         "INSERT INTO SWITCH VALUES (0)",
         "CREATE VIEW ENDLESS AS WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R) "
         "SELECT count(*) AS N FROM R",
         "CREATE TABLE KINDS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(20))",
         "INSERT INTO KINDS VALUES (1, 'Напитки'), (2, 'Бакалея')",
         "CREATE VIEW KINDS_V AS SELECT ID, TITLE FROM KINDS WHERE " + gatedCount(gLookup) + " = 0",
         "CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), KIND_ID INTEGER)",
         "INSERT INTO GOODS VALUES (1, 'Чай', 1), (2, 'Кофе', 1), (3, 'Сахар', 2)",
         "CREATE TRIGGER GOODS_GATE BEFORE UPDATE ON GOODS WHEN (SELECT FLAG FROM SWITCH) = 3 "
         "BEGIN SELECT N FROM ENDLESS; END"}));

    TVeskViewForm w;
    {
        auto connection = std::make_unique<TQnConnectionDescriptor>();
        connection->setAlias(QStringLiteral("DB"));
        connection->setKind(kConnectionADO);
        connection->setParameters(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]gated.db"));
        connection->setBeginScript(QStringLiteral("SELECT ") + gatedCount(gBeginScript));
        connection->setEndScript(QStringLiteral("SELECT ") + gatedCount(gEndScript));
        w.ConnectionList().RegisterConnection(std::move(connection));
    }

    TQnMetaSource* goods = addAdoSource(w, QStringLiteral("Товары"), dtTable, QStringLiteral("DB"));
    goods->Tables().AddTable(QString(), QStringLiteral("KINDS_V"), QStringLiteral("K"), QStringLiteral("ID"), QString());
    goods->Tables().AddTable(QString(), QStringLiteral("GOODS"), QString(), QStringLiteral("ID"),
                             QStringLiteral("KIND_ID-K"));
    goods->Fields().AddField("ID", "Код", "5", "", "KEY");
    goods->Fields().AddField("NAME", "Название", "20", "1", "");
    goods->Fields().AddField("KIND_ID", "Код вида", "6", "2", "");
    goods->Fields().AddField("K.TITLE", "Вид", "20", "2", "SMALLREF");

    TQnMetaSource* total = addAdoSource(w, QStringLiteral("Итог"), dtQuery, QStringLiteral("DB"));
    total->SetSQL({QStringLiteral("SELECT ") + gatedCount(gSourceOpen) + QStringLiteral(" AS N FROM SWITCH")});
    total->Fields().AddField("N", "Итог", "10", "1", "");

    TQnMetaSource* cube = addAdoSource(w, QStringLiteral("Итоги куба"), dtQuery, QStringLiteral("DB"));
    cube->SetSQL({QStringLiteral("SELECT NAME, ") + gatedCount(gCubeSource) + QStringLiteral(" + ID AS N FROM GOODS")});
    cube->Fields().AddField("NAME", "Товар", "20", "1", "CUBE_DIM");
    cube->Fields().AddField("N", "Число", "10", "2", "CUBE_SUM");

    w.MetaScript().AddScript(QStringLiteral("Enable"))->Text =
        QStringLiteral("ExecSQL(CURRENT_CONNECTION, 'UPDATE SWITCH SET FLAG = 1');");

    addSqlScript(w, "Включить", "DB", "UPDATE SWITCH SET FLAG = 1");

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
    GetExtContainer(addContainer(w, sheet, ekGrid, goods, TQnExtDBGrid::OfferedLines()))
        ->GetEnabledSQLScripts()
        ->append(QStringLiteral("Включить"));
    addContainer(w, sheet, ekGrid, total, TQnExtDBGrid::OfferedLines());
    addContainer(w, sheet, ekCube, cube, TQnExtDBCube::OfferedLines());
    if (more)
        more(w);
    w.SaveFileAs(docPath);
    if (gate != gNone)
        setGate(docPath, gate);
}

} // namespace vesk::test
