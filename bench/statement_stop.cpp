// What the stop of statements in progress costs ordinary statements: a
// 500,000-row SQLite table read whole through TSqlQuery, and summed by group
// in SQLite, on a connection without the progress handler (the reference),
// with it and no bounded work (every ordinary statement), and inside bounded
// work (a script's or a transfer's statements), and with the limit the
// program's window places around every statement outside such work (its
// time limit and stop button); the four taken in turns and each side's best
// kept. Also 20,000 short statements without and with that limit. Also the limit's own check, which a transfer pays
// once a record, per call; and, with VESK_TEST_PG, short PostgreSQL queries
// on the ordinary road and on the road of bounded work.
#include "bench/bench_support.h"
#include "platform/core/run_limit.h"
#include "platform/core/statement_limit.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include "platform/db/sqlite_handle.h"
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kRows = 500000;
const QString kScan = QStringLiteral("SELECT id, name, amount FROM big");
const QString kGroup = QStringLiteral("SELECT name, sum(amount) AS total, count(*) AS n FROM big GROUP BY name");

using Clock = std::chrono::steady_clock;

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<TSqlDatabase> bare;       // the progress handler taken off
    std::unique_ptr<TSqlDatabase> ordinary;   // as the program opens every connection

    std::unique_ptr<TSqlDatabase> connect()
    {
        auto db = std::make_unique<TSqlDatabase>();
        db->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("bench.db"));
        db->setCreateFile(true);
        db->open();
        return db;
    }

    Fixture()
    {
        ordinary = connect();
        ordinary->execute(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(50), amount DOUBLE)"));
        ordinary->startTransaction();
        QSqlQuery ins(ordinary->qtDatabase());
        ins.prepare(QStringLiteral("INSERT INTO big VALUES (?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            ins.addBindValue(i);
            ins.addBindValue(QStringLiteral("Наименование %1").arg(i % 5000));
            ins.addBindValue(i * 0.25);
            if (!ins.exec())
                qFatal("insert failed: %s", qPrintable(ins.lastError().text()));
        }
        ordinary->commit();
        bare = connect();
        sqlite3_progress_handler(sqliteHandle(bare->qtDatabase()), 0, nullptr, nullptr);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

enum Side { sBare, sOrdinary, sStatementLimit, sBounded, kSides };
const char* const kSideNames[kSides] = {"no progress handler", "handler, no bounded work",
                                        "the window's statement limit", "inside bounded work"};
double g_best[2][kSides] = {};

// As the program's window makes it: the time limit, and a stop question
// that lets the window's events run (it is asked every 50 ms at most).
TStatementLimit::TBound windowStatementLimit()
{
    TStatementLimit::TBound bound;
    bound.limit = std::make_unique<TRunLimit>(
        600 * 1000,
        [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return false;
        },
        QString(), QString());
    bound.ended = [] {};
    return bound;
}

struct StatementLimits
{
    explicit StatementLimits(bool on)
    {
        if (on)
            TStatementLimit::setMaker(windowStatementLimit);
    }
    ~StatementLimits() { TStatementLimit::setMaker(nullptr); }
};

double runOnce(const QString& sql, Side side)
{
    Fixture& f = fixture();
    std::optional<TRunLimit> limit;
    if (side == sBounded)
        limit.emplace(3600 * 1000, [] { return false; }, QString(), QString());
    const StatementLimits limits(side == sStatementLimit);
    const auto t0 = Clock::now();
    TSqlQuery q;
    q.setDatabase(side == sBare ? f.bare.get() : f.ordinary.get());
    q.setSql(sql);
    q.open();
    q.last();
    benchmark::DoNotOptimize(q.recordCount());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Statements(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QString& sql = which == 0 ? kScan : kGroup;
    for (auto _ : state) {
        for (int side = 0; side < kSides; ++side) {
            const double s = runOnce(sql, Side(side));
            double& best = g_best[which][side];
            if (best == 0 || s < best)
                best = s;
        }
    }
}

// Short statements, one row each, without and with the window's statement limit.
constexpr int kShortSqlite = 20000;
double g_shortBest[2] = {};

void BM_ShortStatements(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (int limited = 0; limited < 2; ++limited) {
            const StatementLimits limits(limited == 1);
            const auto t0 = Clock::now();
            TSqlQuery q;
            q.setDatabase(f.ordinary.get());
            for (int i = 0; i < kShortSqlite; ++i) {
                q.close();
                q.setSql(QStringLiteral("SELECT amount FROM big WHERE id = %1").arg(i * 7));
                q.open();
                benchmark::DoNotOptimize(q.recordCount());
            }
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (g_shortBest[limited] == 0 || s < g_shortBest[limited])
                g_shortBest[limited] = s;
        }
    }
}

double g_checkNs = 0;

void BM_LimitCheck(benchmark::State& state)
{
    TRunLimit limit(3600 * 1000, [] { return false; }, QString(), QString());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRows; ++i)
            benchmark::DoNotOptimize(limit.check());
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kRows;
        if (g_checkNs == 0 || ns < g_checkNs)
            g_checkNs = ns;
    }
}

// PostgreSQL (VESK_TEST_PG): short statements on the ordinary road and on
// the road of bounded work, which waits for the server without blocking.
constexpr int kShort = 2000;
double g_pgBest[2] = {};

void BM_PostgresShortStatements(benchmark::State& state)
{
    const QString server = qEnvironmentVariable("VESK_TEST_PG");
    if (server.isEmpty()) {
        state.SkipWithError("VESK_TEST_PG is not set");
        for (auto _ : state) {
        }
        return;
    }
    TSqlDatabase db;
    db.setConnectionString(server);
    db.open();
    for (auto _ : state) {
        for (int bounded = 0; bounded < 2; ++bounded) {
            std::optional<TRunLimit> limit;
            if (bounded)
                limit.emplace(3600 * 1000, [] { return false; }, QString(), QString());
            const auto t0 = Clock::now();
            for (int i = 0; i < kShort; ++i) {
                TSqlQuery q;
                q.setDatabase(&db);
                q.setSql(QStringLiteral("SELECT %1 AS n").arg(i));
                q.open();
                benchmark::DoNotOptimize(q.fieldByName(QStringLiteral("n"))->asInteger());
            }
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (g_pgBest[bounded] == 0 || s < g_pgBest[bounded])
                g_pgBest[bounded] = s;
        }
    }
}

BENCHMARK(BM_Statements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ShortStatements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgresShortStatements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LimitCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* const what[2] = {"read whole (3 columns)", "summed by 5,000 groups"};
    for (int which = 0; which < 2; ++which) {
        if (g_best[which][sBare] <= 0)
            continue;
        std::printf("\nSQLite, %d rows %s (best run):\n", kRows, what[which]);
        for (int side = 0; side < kSides; ++side)
            std::printf("  %-28s %8.1f ms\n", kSideNames[side], g_best[which][side] * 1000);
        vesk::bench::printRatio("  handler, no bounded work / none", g_best[which][sOrdinary] / g_best[which][sBare],
                                1.02, false);
        vesk::bench::printRatio("  the window's statement limit / handler", g_best[which][sStatementLimit]
                                / g_best[which][sOrdinary], 1.05, false);
        vesk::bench::printRatio("  inside bounded work / none", g_best[which][sBounded] / g_best[which][sBare], 1.05,
                                false);
    }
    if (g_shortBest[0] > 0) {
        std::printf("\nSQLite, %d one-row statements (best run):\n", kShortSqlite);
        std::printf("  %-28s %8.1f ms\n", "no statement limit", g_shortBest[0] * 1000);
        std::printf("  %-28s %8.1f ms\n", "the window's statement limit", g_shortBest[1] * 1000);
        vesk::bench::printRatio("  limited / not", g_shortBest[1] / g_shortBest[0], 1.05, false);
    }
    if (g_pgBest[0] > 0) {
        std::printf("\nPostgreSQL, %d short queries (best run):\n", kShort);
        std::printf("  %-28s %8.1f ms\n", "ordinary road", g_pgBest[0] * 1000);
        std::printf("  %-28s %8.1f ms\n", "inside bounded work", g_pgBest[1] * 1000);
        vesk::bench::printRatio("  bounded / ordinary", g_pgBest[1] / g_pgBest[0], 1.10, false);
    }
    if (g_checkNs > 0)
        std::printf("\nThe limit's check: %.1f ns a call (a transfer of %d records: %.1f ms)\n", g_checkNs, kRows,
                    g_checkNs * kRows / 1e6);
    return 0;
}
