// A transfer of 200,000 rows of 8 fields from a SQLite table, read through
// TSqlQuery, into a SQLite table against SQLite's own INSERT INTO ... SELECT
// of the same rows, and into a virtual-database table against appending the
// same rows to a memory table directly, in the same run. The SQLite figures
// come twice: into a table emptied beforehand, and with the transfer's own
// clearing against DELETE and INSERT ... SELECT in one transaction (emptying
// a full table inside the transaction journals every page it frees).
#include "bench/bench_support.h"
#include "data/cds_session.h"
#include "meta/charge.h"
#include "meta/meta_source.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include "platform/dataset/mem_table.h"
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// The number of rows loaded into src and expected in dest after each transfer.
constexpr int kRows = 200000;
// The column list is used in the source select, in INSERT ... SELECT and, split on ", ", in map.
const char* kColumns = "id, name, amount, born, code, flag, note, qty";

// meta holds a pointer to source; members are destroyed in reverse order, so meta goes first and
// the directory last.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<TSqlDatabase> db;
    std::unique_ptr<TSqlQuery> source;
    TQnMetaSource meta;

    Fixture()
    {
        db = std::make_unique<TSqlDatabase>();
        db->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("bench.db"));
        db->setCreateFile(true);
        db->open();
        // src and dest share one definition, so INSERT ... SELECT and the name-to-name mapping
        // line up.
        const QString cols = QStringLiteral("(id INTEGER, name VARCHAR(50), amount DOUBLE, born DATE, "
                                            "code VARCHAR(10), flag BOOLEAN, note VARCHAR(50), qty INTEGER)");
        db->execute(QStringLiteral("CREATE TABLE src ") + cols);
        db->execute(QStringLiteral("CREATE TABLE dest ") + cols);
        db->startTransaction();
        QSqlQuery ins(db->qtDatabase());
        ins.prepare(QStringLiteral("INSERT INTO src VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            ins.addBindValue(i);
            ins.addBindValue(QStringLiteral("Наименование %1").arg(i % 5000));
            ins.addBindValue(i * 0.25);
            ins.addBindValue(QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            // code runs from K0 to K96.
            ins.addBindValue(QStringLiteral("K%1").arg(i % 97));
            ins.addBindValue(i % 2);
            ins.addBindValue(QStringLiteral("примечание"));
            ins.addBindValue(i % 1000);
            if (!ins.exec())
                qFatal("insert failed: %s", qPrintable(ins.lastError().text()));
        }
        db->commit();
        // The source is opened once here and shared by every benchmark, so reading it from the
        // database is never timed.
        source = std::make_unique<TSqlQuery>();
        source->setDatabase(db.get());
        source->setSql(QStringLiteral("SELECT %1 FROM src").arg(QLatin1String(kColumns)));
        source->open();
        source->last();   // every row fetched once, as a prepared source holds them
        // Transfers read their rows through this meta source, which wraps the already-filled
        // query.
        meta.setDataSet(source.get());
    }
    // Maps each column to the destination column of the same name; "id, name" yields id to id and
    // name to name.
    void map(TQnDBCharge& c)
    {
        for (const QString& f : QString::fromLatin1(kColumns).split(QStringLiteral(", ")))
            c.Accordance().Add({f, f});
    }
};

// main never calls this, so the first benchmark to run builds the fixture, before its timed
// section.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Each value holds the last iteration's seconds, not the best; the ratios in main compare last
// runs.
double g_insertSelect = 0, g_toSql = 0, g_clearInsertSelect = 0, g_clearToSql = 0, g_memAppend = 0, g_toVirtual = 0;

void BM_InsertSelect(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool clear = state.range(0) != 0;
    for (auto _ : state) {
        // Range 0 empties dest before t0 and outside the transaction, so that delete is untimed;
        // range 1 deletes inside the timed transaction.
        if (!clear)
            f.db->execute(QStringLiteral("DELETE FROM dest"));
        const auto t0 = std::chrono::steady_clock::now();
        f.db->startTransaction();
        if (clear)
            f.db->execute(QStringLiteral("DELETE FROM dest"));
        f.db->execute(QStringLiteral("INSERT INTO dest (%1) SELECT %1 FROM src").arg(QLatin1String(kColumns)));
        f.db->commit();
        (clear ? g_clearInsertSelect : g_insertSelect) =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // With UseManualTime, this measured time is what gets reported, leaving out the untimed
        // DELETE.
        state.SetIterationTime(clear ? g_clearInsertSelect : g_insertSelect);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The charge is configured once, outside the loop, and Run is called on it again in each
// iteration.
void BM_TransferToSql(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool clear = state.range(0) != 0;
    TQnDBCharge c;
    c.SetDataTechnology(dtADO);
    c.SetADOConnection(f.db.get());
    c.SetDestTableName(QStringLiteral("dest"));
    c.SetMetaSource(&f.meta);
    // Range 1 sets it, to match the cleared INSERT ... SELECT case; range 0 empties dest untimed
    // before each run instead.
    c.SetAutoClear(clear);
    f.map(c);
    for (auto _ : state) {
        if (!clear)
            f.db->execute(QStringLiteral("DELETE FROM dest"));
        const auto t0 = std::chrono::steady_clock::now();
        c.Run();
        (clear ? g_clearToSql : g_toSql) = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(clear ? g_clearToSql : g_toSql);
    }
    // Counts dest once, after the loop, which checks only the last run's result.
    TSqlQuery count;
    count.setDatabase(f.db.get());
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM dest"));
    count.open();
    // Field 0 is the COUNT(*) value.
    if (count.field(0)->asInteger() != kRows)
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The reference for the virtual transfer: the same rows appended straight into a memory table.
void BM_MemAppend(benchmark::State& state)
{
    Fixture& f = fixture();
    TDataSet& src = *f.source;
    for (auto _ : state) {
        // A new table with the source's structure is made each iteration, before t0, so creating
        // it is untimed.
        TMemTable t;
        t.copyStructure(src);
        t.createDataSet();
        const auto t0 = std::chrono::steady_clock::now();
        // first() rewinds the shared source, so each iteration reads all 200,000 rows.
        for (src.first(); !src.eof(); src.next()) {
            t.append();
            for (int i = 0; i < src.fieldCount(); ++i)
                t.field(i)->setValue(src.field(i)->value());
            t.post();
        }
        g_memAppend = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(g_memAppend);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The session holds one database under the alias DB, which the charge names as its target.
void BM_TransferToVirtual(benchmark::State& state)
{
    Fixture& f = fixture();
    TQnCDSSession session;
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("DB"));
    TQnDBCharge c;
    c.SetCDSSession(&session);
    c.SetDataTechnology(dtCDE);
    c.SetDBAlias(QStringLiteral("DB"));
    c.SetDestTableName(QStringLiteral("dest"));
    c.SetMetaSource(&f.meta);
    // Clearing happens inside the timed Run; unlike the SQLite runs, there is no untimed DELETE
    // here.
    c.SetAutoClear(true);
    f.map(c);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        c.Run();
        g_toVirtual = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(g_toVirtual);
    }
    // Checks the row count in dest after the last run.
    if (db->FindTable(QStringLiteral("dest"))->recordCount() != kRows)
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_InsertSelect)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferToSql)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferToVirtual)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // No fixture() call here, unlike the other benchmarks' mains; the first benchmark builds it.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using vesk::bench::printRatio;
    std::printf("Transfer of %d rows of 8 fields (speed against the reference):\n", kRows);
    // Reference time over transfer time, so above 1 means the transfer is faster; 0.4 s against
    // 1.2 s gives 0.33, checked against the goal 0.25.
    if (g_toSql > 0)
        printRatio("into SQLite vs INSERT ... SELECT", g_insertSelect / g_toSql, 0.25, true);
    if (g_clearToSql > 0)
        printRatio("cleared first, same transaction", g_clearInsertSelect / g_clearToSql, 0.25, true);
    // Direct append time over virtual transfer time, checked against the goal 0.5.
    if (g_toVirtual > 0)
        printRatio("into a virtual table vs append", g_memAppend / g_toVirtual, 0.5, true);
    return 0;
}
