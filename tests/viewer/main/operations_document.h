#pragma once
// The accounts-and-operations document of the main window's tests, written
// beside docPath with its SQLite file "ops.db".
#include "support/shop_document.h"
#include "support/sqlite_file.h"

#include "meta/coordinator.h"
#include "meta/coordinator_link.h"
#include "meta/meta_source.h"
#include "viewer/container_factory.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_page_control.h"
#include "viewer/vesk_view_form.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace vesk::test {

// Accounts and their operations over SQLite: the accounts' grid (a query)
// and two grids of the operations of the current account, one over the
// table, one over a query; both follow the account by a link.
// extra: what a test adds to the document before it is saved.
inline void makeOperationsDocument(const QString& docPath, const std::function<void(TVeskViewForm&)>& extra = {})
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("ops.db")),
        {"CREATE TABLE ACCOUNTS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))",
         "CREATE TABLE OPERATIONS (ID INTEGER PRIMARY KEY, ACCOUNT_ID INTEGER, KIND VARCHAR(20), AMOUNT REAL)",
         "INSERT INTO ACCOUNTS VALUES (1, 'Касса'), (2, 'Банк'), (3, 'Склад')",
         "INSERT INTO OPERATIONS VALUES (1, 1, 'Приход', 100), (2, 1, 'Расход', 40), "
         "(3, 2, 'Расход', 15), (4, 1, 'Приход', 250), (5, 2, 'Приход', 900), "
         "(6, 2, 'Расход', 70), (7, 3, 'Расход', 5), (8, 2, 'Приход', 13500)"}));

    TVeskViewForm w;
    vesk::test::addSqliteConnection(w, QStringLiteral("OPS"), QStringLiteral("ops.db"));
    auto fields = [](TQnMetaSource* source) {
        source->Fields().AddField("ID", "Номер", "6", "1", "KEY");
        source->Fields().AddField("ACCOUNT_ID", "Счёт", "6", "1", "");
        source->Fields().AddField("KIND", "Вид", "12", "1", "");
        source->Fields().AddField("AMOUNT", "Сумма", "12", "1", "CURRENCY");
    };
    TQnMetaSource* accounts = vesk::test::addAdoSource(w, QStringLiteral("Счета"), dtQuery, QStringLiteral("OPS"));
    accounts->SetSQL({QStringLiteral("select ID, NAME from ACCOUNTS order by ID")});
    accounts->Fields().AddField("ID", "Код", "6", "1", "KEY");
    accounts->Fields().AddField("NAME", "Счёт", "20", "1", "");

    TQnMetaSource* table = vesk::test::addAdoSource(w, QStringLiteral("Операции"), dtTable, QStringLiteral("OPS"));
    table->Tables().AddTable(QString(), QStringLiteral("OPERATIONS"), QStringLiteral("T"), QStringLiteral("ID"),
                             QString());
    fields(table);

    TQnMetaSource* query =
        vesk::test::addAdoSource(w, QStringLiteral("Операции запросом"), dtQuery, QStringLiteral("OPS"));
    query->SetSQL({QStringLiteral("select ID, ACCOUNT_ID, KIND, AMOUNT from OPERATIONS where 1=1"),
                   QStringLiteral("order by ID")});
    fields(query);

    for (const char* detail : {"Операции", "Операции запросом"}) {
        auto link = std::make_unique<TQnFilterStruct>();
        link->NAME = QString::fromUtf8(detail);
        link->SOURCE_NAME = QString::fromUtf8(detail);
        link->FIELD_NAME = QStringLiteral("ACCOUNT_ID");
        link->MASTER_SOURCE = QStringLiteral("Счета");
        link->MASTER_FIELD = QStringLiteral("ID");
        w.Coordinator().Links().Add(std::move(link));
    }

    QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Операции"));
    for (TQnMetaSource* source : {accounts, table, query})
        vesk::test::addContainer(w, sheet, ekGrid, source, TQnExtDBGrid::OfferedLines());
    if (extra)
        extra(w);
    w.SaveFileAs(docPath);
}

} // namespace vesk::test
