#pragma once
#include "platform/db/sql_database.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Servers the shared cases run on: SQLite always, PostgreSQL when
// VESK_TEST_PG names one.
enum class TestServer { SQLite, PostgreSQL };

inline std::string serverName(const testing::TestParamInfo<TestServer>& info)
{
    return info.param == TestServer::SQLite ? "SQLite" : "PostgreSQL";
}

// A connected database on the server, or nullptr (with the reason) when the
// server is not available.
class TestDatabase
{
public:
    explicit TestDatabase(TestServer server)
    {
        if (server == TestServer::PostgreSQL) {
            const QString cs = qEnvironmentVariable("VESK_TEST_PG");
            if (cs.isEmpty()) {
                skipReason = "VESK_TEST_PG is not set: PostgreSQL cases skipped";
                return;
            }
            db = std::make_unique<TSqlDatabase>();
            db->setConnectionString(cs);
        } else {
            db = std::make_unique<TSqlDatabase>();
            db->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("test.db"));
            db->setCreateFile(true);
        }
        db->open();
    }
    // Drops the tables (if there) so each case starts clean on a shared server.
    void dropTables(const QStringList& tables)
    {
        for (const QString& t : tables)
            if (db->tableExists(t))
                db->dropTable(t);
    }

    QTemporaryDir dir;
    std::unique_ptr<TSqlDatabase> db;
    std::string skipReason;
};

#define VESK_REQUIRE_DB(t)                    \
    if (!(t).db)                              \
        GTEST_SKIP() << (t).skipReason;
