// Reading a million rows from SQLite through TSqlQuery against a bare
// QSqlQuery loop over the same statement, in the same run: opening alone,
// opening and walking the cursor reading every field typed (as consumers
// read: asInteger, asString, asFloat, asDateTime, asBoolean), and the same
// walk reading every field as a QVariant.
#include "bench/bench_support.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Every benchmark compares its walked row count with this value and marks the run with an error on
// a mismatch instead of reporting a rate.
constexpr int kRows = 1000000;
// All four benchmarks share this statement, so the bare loop and TSqlQuery read the same six
// columns; the bare loop reads them by index 0 to 5 in this order.
const QString kSelect = QStringLiteral("SELECT id, name, amount, born, stamp, flag FROM big");

// Members are destroyed in reverse order, so the connection closes before the temporary directory
// and its database file are removed.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<TSqlDatabase> db;

    Fixture()
    {
        db = std::make_unique<TSqlDatabase>();
        db->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("bench.db"));
        db->setCreateFile(true);
        db->open();
        db->execute(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(50), amount DOUBLE, "
                                   "born DATE, stamp DATETIME, flag BOOLEAN)"));
        // The million inserts share this one transaction, committed after the loop, so SQLite does
        // not commit each row on its own.
        db->startTransaction();
        // The insert is prepared once and rebound for each row.
        QSqlQuery ins(db->qtDatabase());
        ins.prepare(QStringLiteral("INSERT INTO big VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            ins.addBindValue(i);
            // The name repeats every 5,000 rows; row 12345 gets the suffix 2345.
            ins.addBindValue(QStringLiteral("Наименование %1").arg(i % 5000));
            ins.addBindValue(i * 0.25);
            // Month 1 + i % 12 and day 1 + i % 28 always form a valid date, zero-padded; row 13
            // gives 2024-02-14.
            ins.addBindValue(QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            // Minute i % 60 and second i % 59; row 61 gives 2024-03-04 10:01:02.
            ins.addBindValue(QStringLiteral("2024-03-04 10:%1:%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 59, 2, 10, QLatin1Char('0')));
            ins.addBindValue(i % 2);
            // A failed insert aborts the process, since a short table would make every row-count
            // check fail.
            if (!ins.exec())
                qFatal("insert failed: %s", qPrintable(ins.lastError().text()));
        }
        db->commit();
    }
};

// The static is built on the first call; main calls this before the runs, so building the table is
// never inside a timed loop.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Best seconds per benchmark, with 0 meaning not yet run; main reads them after all runs.
double g_bareSeconds = 0;
double g_queryOpenSeconds = 0;
double g_queryScanSeconds = 0;
double g_queryValueScanSeconds = 0;

// Keeps the minimum and treats 0 as empty; runs of 2.1, 1.8 and 1.9 s leave 1.8.
void keepBest(double& slot, double seconds)
{
    if (slot == 0 || seconds < slot)
        slot = seconds;
}

void BM_BareQSqlQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QSqlQuery q(f.db->qtDatabase());
        // Forward-only mode lets QSqlQuery skip keeping rows for moving backwards.
        q.setForwardOnly(true);
        q.exec(kSelect);
        int rows = 0;
        while (q.next()) {
            // Six is the column count of kSelect.
            for (int c = 0; c < 6; ++c) {
                QVariant v = q.value(c);
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        // Timing uses its own clock, and only the best of the three iterations is kept for the
        // summary.
        keepBest(g_bareSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Open and read every row into the data set's rows.
void BM_TSqlQueryOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // A fresh TSqlQuery each iteration puts construction and open inside the timing.
        TSqlQuery q;
        q.setDatabase(f.db.get());
        q.setSql(kSelect);
        q.open();
        // Moves to the last record before recordCount is taken and compared with kRows.
        q.last();
        const int rows = q.recordCount();
        keepBest(g_queryOpenSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same, then every record visited through the cursor and every field
// read in its own type.
void BM_TSqlQueryOpenAndScan(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TSqlQuery q;
        q.setDatabase(f.db.get());
        q.setSql(kSelect);
        q.open();
        // Fields are looked up by name once, before the walk, not once per row.
        TField* id = q.fieldByName(QStringLiteral("id"));
        TField* name = q.fieldByName(QStringLiteral("name"));
        TField* amount = q.fieldByName(QStringLiteral("amount"));
        TField* born = q.fieldByName(QStringLiteral("born"));
        TField* stamp = q.fieldByName(QStringLiteral("stamp"));
        TField* flag = q.fieldByName(QStringLiteral("flag"));
        int rows = 0;
        for (q.first(); !q.eof(); q.next()) {
            benchmark::DoNotOptimize(id->asInteger());
            QString text = name->asString();
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(amount->asFloat());
            // born is declared DATE but is still read as a date-time, the same as stamp.
            benchmark::DoNotOptimize(born->asDateTime());
            benchmark::DoNotOptimize(stamp->asDateTime());
            benchmark::DoNotOptimize(flag->asBoolean());
            ++rows;
        }
        keepBest(g_queryScanSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The walk reading every field as a QVariant (dates as QDate and QDateTime).
void BM_TSqlQueryOpenAndScanValues(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TSqlQuery q;
        q.setDatabase(f.db.get());
        q.setSql(kSelect);
        q.open();
        int rows = 0;
        for (q.first(); !q.eof(); q.next()) {
            // The column count comes from the query's fields rather than a fixed 6.
            for (TField* field : q.fields()) {
                QVariant v = field->value();
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        keepBest(g_queryValueScanSeconds,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_BareQSqlQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TSqlQueryOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TSqlQueryOpenAndScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TSqlQueryOpenAndScanValues)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before any Qt SQL use.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the table before RunSpecifiedBenchmarks, so no benchmark pays for it.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary prints only when the bare loop ran, since every ratio divides by its rate.
    if (g_bareSeconds > 0) {
        using vesk::bench::printRatio;
        // 1,000,000 rows in a best time of 0.8 s give 1,250,000 rows/s.
        const double bare = kRows / g_bareSeconds;
        std::printf("\nSQLite, %d rows of 6 columns (best run, %s):\n", kRows, vesk::bench::timeZoneNote().c_str());
        std::printf("  bare QSqlQuery loop                 %12.0f rows/s\n", bare);
        // Skips a benchmark that did not run, whose seconds stay 0.
        auto line = [&](const char* label, double seconds, double goal) {
            if (seconds <= 0)
                return;
            const double rate = kRows / seconds;
            std::printf("  %-35s %12.0f rows/s\n", label, rate);
            // The TSqlQuery rate over the bare rate: 600,000 / 1,250,000 = 0.48, passed with the
            // goal 0.5.
            printRatio("  against the bare loop", rate / bare, goal, true);
        };
        line("TSqlQuery open, all rows", g_queryOpenSeconds, 0.5);
        line("TSqlQuery open + typed field scan", g_queryScanSeconds, 0.5);
        line("TSqlQuery open + QVariant field scan", g_queryValueScanSeconds, 0.5);
    }
    // Returns 0 whatever the ratios are.
    return 0;
}
