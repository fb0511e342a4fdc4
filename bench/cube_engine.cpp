// Cube engine over 1,000,000 rows of a TMemTable (two row dimensions, one
// column dimension, two facts, all subtotals), against SQLite's GROUP BY
// over the same rows and against a plain hash-and-flat-array loop.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include <malloc.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>
#include "platform/dataset/mem_table.h"
#include "platform/dataset/record_store.h"
#include "visualizers/cube/cube_cache_columns.h"
#include "visualizers/cube/cube_engine.h"

namespace {

// With 50 regions, 200 cities and 12 products, drawn independently, the finest grouping has at
// most 50×200×12 = 120000 cells.
constexpr int kRows = 1000000;
constexpr int kDims = 3;
const int kDistinct[kDims] = {50, 200, 12};

// Holds one generated row: the three dimension texts in field order, then the Amount and Qty
// facts.
struct Row
{
    QString d[kDims];
    double f[2];
};

struct Tables
{
    // The rows are kept in generated order, and SQLite inserts them from here.
    std::vector<Row> rows;                 // shuffled
    std::unique_ptr<TMemTable> shuffled;
    std::unique_ptr<TMemTable> sorted;     // by the first dimension
};

// The store is filled by column index: 0 to 2 are the dimension strings and 3 to 4 the facts,
// matching the order of the field definitions. Reordering the fields means changing these indices.
// The table is refreshed and set on its first row before any reader uses it.
std::unique_ptr<TMemTable> makeTable(const std::vector<Row>& rows)
{
    auto t = std::make_unique<TMemTable>();
    t->fieldDefs().add(QStringLiteral("Region"), TFieldType::ftString, 40);
    t->fieldDefs().add(QStringLiteral("City"), TFieldType::ftString, 40);
    t->fieldDefs().add(QStringLiteral("Product"), TFieldType::ftString, 40);
    t->fieldDefs().add(QStringLiteral("Amount"), TFieldType::ftFloat);
    t->fieldDefs().add(QStringLiteral("Qty"), TFieldType::ftFloat);
    t->createDataSet();
    TRecordStore* s = t->store();
    s->reserve(int(rows.size()));
    for (const Row& r : rows) {
        const TRowId id = s->appendRow();
        for (int k = 0; k < kDims; ++k)
            s->setString(id, k, r.d[k]);
        s->setFloat(id, 3, r.f[0]);
        s->setFloat(id, 4, r.f[1]);
    }
    t->refresh();
    t->first();
    return t;
}

Tables& tables()
{
    // The tables are built once, on the first call. main calls it before the benchmarks, so
    // generating a million rows is not timed inside any of them.
    static Tables t = [] {
        Tables out;
        // A fixed seed makes every run produce the same rows and the same totals.
        QRandomGenerator rnd(20261214);
        QStringList values[kDims];
        const char* stems[kDims] = {"Регион", "Город", "Товар"};
        for (int k = 0; k < kDims; ++k)
            for (int i = 0; i < kDistinct[k]; ++i)
                values[k].append(QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(stems[k])).arg(i)
                                     .arg(QStringLiteral("обл.")));
        out.rows.resize(kRows);
        for (Row& r : out.rows) {
            for (int k = 0; k < kDims; ++k) {
                QString v = values[k][int(rnd.bounded(quint32(kDistinct[k])))];
                // A few per cent in another letter case: the same value to the cube.
                if (rnd.bounded(100u) < 3)
                    v = rnd.bounded(2u) ? v.toUpper() : v.toLower();
                r.d[k] = v;
            }
            r.f[0] = double(rnd.bounded(1000000u)) / 100;
            r.f[1] = double(rnd.bounded(50u) + 1);
        }
        out.shuffled = makeTable(out.rows);
        std::vector<Row> byFirst = out.rows;
        // The copy is stably sorted by region, ignoring case, so case variants of one region sit
        // together. The sorted table holds exactly the same rows as the shuffled one.
        std::stable_sort(byFirst.begin(), byFirst.end(), [](const Row& a, const Row& b) {
            return a.d[0].compare(b.d[0], Qt::CaseInsensitive) < 0;
        });
        out.sorted = makeTable(byFirst);
        return out;
    }();
    return t;
}

// Bytes the heap hands out right now.
qint64 heapBytes()
{
    // This is glibc's count of bytes in use: arena allocations plus blocks mapped separately.
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

using vesk::bench::residentBytes;

struct Figures
{
    // The times start at 1e9 so the first std::min takes the measured value. sqlite starts at 0
    // and is set once at the end of its benchmark.
    double engineShuffled = 1e9, engineSorted = 1e9, loadShuffled = 1e9, loadSorted = 1e9;
    double sqlite = 0, plain = 1e9;
    double residentPerRow = 0, heapPerRow = 0, accountedPerRow = 0;
    qint64 cells = 0;
    double checkEngine = 0, checkSqlite = 0, checkPlain = 0;
    qint64 groupsSqlite = 0, groupsPlain = 0;
} figures;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One source open and build; keeps each figure's minimum.
void runEngine(bool sorted)
{
    TMemTable& table = sorted ? *tables().sorted : *tables().shuffled;
    double& best = sorted ? figures.engineSorted : figures.engineShuffled;
    double& bestLoad = sorted ? figures.loadSorted : figures.loadShuffled;
    {
        const qint64 before = residentBytes();
        const qint64 heapBefore = heapBytes();
        auto t0 = std::chrono::steady_clock::now();
        TCubeSource source;
        source.setDataSet(&table);
        source.fields().add(QStringLiteral("Region"));
        source.fields().add(QStringLiteral("City"));
        source.fields().add(QStringLiteral("Product"));
        source.fields().add(QStringLiteral("Amount"), cftCase);
        source.fields().add(QStringLiteral("Qty"), cftCase);
        source.open();
        auto t1 = std::chrono::steady_clock::now();
        TCubeEngine engine;
        engine.setCubeSource(&source);
        engine.rows().add(QStringLiteral("Region"));
        engine.rows().add(QStringLiteral("City"));
        engine.cols().add(QStringLiteral("Product"));
        engine.cases().add(QStringLiteral("Amount"));
        engine.cases().add(QStringLiteral("Qty"));
        engine.build();
        auto t2 = std::chrono::steady_clock::now();
        // t0 to t1 covers opening the source over the table, and t1 to t2 the build. best keeps
        // the lowest open-plus-build total over every call for this table.
        best = std::min(best, seconds(t0, t2));
        std::fprintf(stderr, "  (%s: load %.3f s, build %.3f s)\n", sorted ? "sorted" : "shuffled",
                     seconds(t0, t1), seconds(t1, t2));
        bestLoad = std::min(bestLoad, seconds(t0, t1));
        const qint64 after = residentBytes();
        // Resident growth keeps the largest value seen over the rounds. The heap, engine-counted
        // and cell figures are overwritten by the latest call, the sorted one.
        figures.residentPerRow = std::max(figures.residentPerRow, double(after - before) / kRows);
        figures.heapPerRow = double(heapBytes() - heapBefore) / kRows;
        figures.accountedPerRow = double(engine.memoryBytes()) / kRows;
        figures.cells = engine.matrix().cellCount();
        // The cell addressed at the header sizes is read as the grand total. Its sum(0) is Amount,
        // printed at the end beside the SQLite and plain totals.
        const auto* total = engine.matrix().getCell(engine.colHeader().size(), engine.rowHeader().size());
        figures.checkEngine = total ? total->sum(0) : 0;
        benchmark::DoNotOptimize(total);
    }
}

// Lower-cases per character, as the cube compares texts.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL argument gives NULL. Other text is lower-cased one UTF-16 unit at a time, the same
    // per-character rule as the cube, so "ABC" and "abc" fall into one group.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (!text) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = QString::fromUtf8(text, bytes);
    for (QChar& c : s)
        c = c.toLower();
    const QByteArray out = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because out is freed when the function
    // returns.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void BM_SqliteGroupBy(benchmark::State& state)
{
    const std::vector<Row>& rows = tables().rows;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_create_function(db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                            nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(region TEXT, city TEXT, product TEXT, amount REAL, qty REAL)",
                 nullptr, nullptr, nullptr);
    // The million inserts run in one transaction through one prepared statement, which is reset
    // after each step.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &ins, nullptr);
    for (const Row& r : rows) {
        for (int k = 0; k < kDims; ++k) {
            const QByteArray u = r.d[k].toUtf8();
            // The bound text is copied because u is destroyed at the end of each pass of the loop.
            sqlite3_bind_text(ins, k + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_double(ins, 4, r.f[0]);
        sqlite3_bind_double(ins, 5, r.f[1]);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // One GROUP BY per (row prefix, column prefix) pair.
    const char* aggs = "count(*), sum(amount), min(amount), max(amount), sum(qty), min(qty), max(qty)";
    // The six groupings cross the engine's row prefixes (none, region, region+city) with its
    // column prefixes (none, product), 3×2 in all. Every text is folded, as the cube folds it.
    const char* groupings[] = {"", "fold(product)", "fold(region)", "fold(region), fold(product)",
                               "fold(region), fold(city)", "fold(region), fold(city), fold(product)"};
    QByteArray sql;
    for (const char* g : groupings) {
        if (!sql.isEmpty())
            sql += " UNION ALL ";
        // The result reads "SELECT <aggs> FROM t UNION ALL SELECT <aggs> FROM t GROUP BY
        // fold(product) UNION ALL ..." with the ungrouped SELECT first.
        sql += QByteArray("SELECT ") + aggs + " FROM t";
        if (*g)
            sql += QByteArray(" GROUP BY ") + g;
    }
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sqlite3_stmt* q = nullptr;
        // The statement is prepared inside the timed span, so parsing the query counts toward
        // SQLite's time.
        sqlite3_prepare_v2(db, sql.constData(), -1, &q, nullptr);
        qint64 groups = 0;
        double grand = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            // The first row comes from the ungrouped SELECT, so its column 1, sum(amount), is the
            // grand total. groups counts the rows of all six selects.
            if (groups++ == 0)
                grand = sqlite3_column_double(q, 1);
        }
        sqlite3_finalize(q);
        best = std::min(best, seconds(t0, std::chrono::steady_clock::now()));
        figures.groupsSqlite = groups;
        figures.checkSqlite = grand;
    }
    sqlite3_close(db);
    figures.sqlite = best;
    state.counters["seconds"] = best;
}

void runPlainReference()
{
    TMemTable& table = *tables().shuffled;
    const TRecordStore* store = table.store();
    double& best = figures.plain;
    {
        // The timed span covers all of it: folding and mapping the texts, copying the facts and
        // the aggregation pass. That is the same work the engine's open and build cover.
        auto t0 = std::chrono::steady_clock::now();
        // Text -> ordinal through a hash on the folded text.
        std::unordered_map<std::u16string, int> maps[kDims];
        std::vector<QString> names[kDims];
        std::vector<int> ords[kDims];
        QVarLengthArray<char16_t, 128> folded;
        std::u16string key;
        // The loop walks the store in its order(), so position i in every array here means row
        // order[i].
        const std::vector<TRowId>& order = store->order();
        for (int k = 0; k < kDims; ++k) {
            ords[k].resize(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                const QStringView text = store->stringValue(order[i], k);
                cubeFoldCase(text, folded);
                key.assign(folded.data(), size_t(folded.size()));
                auto it = maps[k].find(key);
                if (it == maps[k].end()) {
                    // The first spelling met becomes the group's name, and later case variants map
                    // to its ordinal.
                    it = maps[k].emplace(key, int(names[k].size())).first;
                    names[k].push_back(text.toString());
                }
                ords[k][i] = it->second;
            }
        }
        std::vector<double> f0(order.size()), f1(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            f0[i] = store->floatValue(order[i], 3);
            f1[i] = store->floatValue(order[i], 4);
        }
        // Six groupings in flat arrays: count, then sum/min/max of both facts.
        const size_t n0 = names[0].size(), n1 = names[1].size(), n2 = names[2].size();
        // When every value occurs, the arrays hold 1, 12, 50, 600, 10000 and 120000 accumulators.
        const size_t sizes[6] = {1, n2, n0, n0 * n2, n0 * n1, n0 * n1 * n2};
        struct Acc { qint64 count = 0; double s[2] = {0, 0}, lo[2], hi[2]; };
        std::vector<Acc> acc[6];
        for (int g = 0; g < 6; ++g)
            acc[g].assign(sizes[g], Acc());
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t a = size_t(ords[0][i]), b = size_t(ords[1][i]), c = size_t(ords[2][i]);
            // The indices are row-major. Region 3, city 7 and product 5 give a last index of
            // (3×200+7)×12+5 = 7289.
            const size_t idx[6] = {0, c, a, a * n2 + c, a * n1 + b, (a * n1 + b) * n2 + c};
            const double v[2] = {f0[i], f1[i]};
            for (int g = 0; g < 6; ++g) {
                Acc& x = acc[g][idx[g]];
                for (int j = 0; j < 2; ++j) {
                    // lo and hi start uninitialised, and a zero count makes the first value set
                    // them.
                    if (x.count == 0 || v[j] < x.lo[j]) x.lo[j] = v[j];
                    if (x.count == 0 || v[j] > x.hi[j]) x.hi[j] = v[j];
                    x.s[j] += v[j];
                }
                ++x.count;
            }
        }
        best = std::min(best, seconds(t0, std::chrono::steady_clock::now()));
        qint64 groups = 0;
        // Only non-empty accumulators count, which makes the total comparable with SQLite's number
        // of result rows.
        for (auto& a : acc)
            for (auto& x : a)
                groups += x.count > 0;
        figures.groupsPlain = groups;
        // acc[0][0] is the single ungrouped accumulator, so its first sum is the grand total of
        // Amount.
        figures.checkPlain = acc[0][0].s[0];
    }
}

// The engine and the plain loop take turns, so a busy neighbour slows both
// sides alike; each keeps its minimum over the rounds.
void BM_EngineAndPlainRounds(benchmark::State& state)
{
    for (auto _ : state) {
        runEngine(false);
        runPlainReference();
        runEngine(true);
    }
    // The counters carry the minimums over all rounds, not the last round's times.
    state.counters["engine_seconds"] = figures.engineShuffled;
    state.counters["load_seconds"] = figures.loadShuffled;
    state.counters["plain_seconds"] = figures.plain;
    state.counters["heap_bytes_per_row"] = figures.heapPerRow;
}

// The engine rounds run five times. The SQLite benchmark builds its million-row table inside the
// benchmark, so it runs once.
BENCHMARK(BM_EngineAndPlainRounds)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteGroupBy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tables();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures& f = figures;
    std::printf("\nCube over %d rows (dimensions of %d, %d and %d values; 2 facts; 6 groupings)\n",
                kRows, kDistinct[0], kDistinct[1], kDistinct[2]);
    std::printf("  engine, shuffled rows:        %8.3f s (load %.3f s)\n", f.engineShuffled, f.loadShuffled);
    std::printf("  engine, sorted by dimension 1:%8.3f s (load %.3f s)\n", f.engineSorted, f.loadSorted);
    std::printf("  SQLite GROUP BY ... UNION ALL:%8.3f s (%lld groups)\n", f.sqlite, qint64(f.groupsSqlite));
    std::printf("  plain hash + flat arrays:     %8.3f s (%lld groups)\n", f.plain, qint64(f.groupsPlain));
    std::printf("  engine cells: %lld\n", qint64(f.cells));
    if (f.sqlite > 0)
        std::printf("  ratio engine / SQLite:          %.3f (goal <= 0.1)\n", f.engineShuffled / f.sqlite);
    // The ratio must stay at or below 1.0, meaning the engine is no slower than the hand-written
    // loop. For example, 0.9 s against 1.2 s gives 0.75, which is met.
    vesk::bench::printRatio("open + build / plain reference", f.engineShuffled / f.plain, 1.0, false);
    if (f.engineShuffled > 0)
        std::printf("  ratio sorted / shuffled:        %.3f (goal <= 1)\n", f.engineSorted / f.engineShuffled);
    std::printf("  engine resident bytes per row:  %.1f held on the heap (%.1f counted by the engine,"
                " %.1f growth of the process)\n", f.heapPerRow, f.accountedPerRow, f.residentPerRow);
    // The three totals print side by side, so a difference in grouping or case folding shows up as
    // a mismatch.
    std::printf("  grand total of Amount: engine %.2f, SQLite %.2f, plain %.2f\n", f.checkEngine,
                f.checkSqlite, f.checkPlain);
    return 0;
}
