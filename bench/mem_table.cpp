// TMemTable with 1,000,000 rows of 8 fields (integer, float, string(50), date,
// date-time, boolean, currency, memo): append through the cursor, sort by an
// index, filter with a two-condition text, locate by key. Each step is set
// against a plain loop over a std::vector of the same values in the same run
// (the append: the two in turns, the best of each).
// Memory: resident bytes per row of the live table against the raw bytes of
// the values, what its destruction gives back, and what a destroyed table of
// 1,000,000 rows (150-character text and a float) leaves resident.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include "platform/dataset/mem_table.h"

namespace {

constexpr int kRows = 1000000;

struct PlainRow
{
    int i;
    double f;
    QString s;
    double d;
    double dt;
    bool b;
    double c;
    QString memo;
};

struct Figures
{
    double appendNs = 0, appendPlainNs = 0;
    double sortStringNs = 0, sortIntNs = 0, sortPlainNs = 0;
    double filterNs = 0, filterPlainNs = 0;
    double locateScanNs = 0, locateIndexedUs = 0, locatePlainNs = 0;
    double rssPerRow = 0, storePerRow = 0, rawPerRow = 0, givenBackPerRow = 0;
    double leftAfterDestroyMb = 0;
    int filterHits = 0, filterPlainHits = 0;
};
Figures g;
std::vector<PlainRow> g_rows;
std::unique_ptr<TMemTable> g_table;

using vesk::bench::nowSec;
using vesk::bench::residentBytes;

// Resident bytes once the heap has handed back what it can.
double trimmedResidentBytes()
{
    malloc_trim(0);
    return double(residentBytes());
}

void makeValues()
{
    if (!g_rows.empty())
        return;
    QRandomGenerator rng(42);
    static const QString words[] = {QStringLiteral("Иванов"), QStringLiteral("Петрова"), QStringLiteral("Сидоренко"),
                                    QStringLiteral("Смирнов"), QStringLiteral("Кузнецова"), QStringLiteral("Попов")};
    g_rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        PlainRow row;
        row.i = int(rng.bounded(kRows * 4));
        row.f = rng.generateDouble() * 1000;
        const int len = 10 + int(rng.bounded(41));   // 10..50 characters
        QString s = words[rng.bounded(6)] + QLatin1Char(' ') + QString::number(r);
        while (s.size() < len)
            s += QLatin1Char('x');
        row.s = s.left(len);
        row.d = 40000 + rng.bounded(10000);
        row.dt = 40000 + rng.generateDouble() * 10000;
        row.b = rng.bounded(2) == 1;
        row.c = std::round(rng.generateDouble() * 1e6) / 100;
        row.memo = QStringLiteral("Примечание к записи номер %1: ").arg(r) + QString(int(rng.bounded(60)), QLatin1Char('z'));
        g_rows.push_back(std::move(row));
    }
    double raw = 0;
    for (const PlainRow& row : g_rows)
        raw += 4 + 8 + 2.0 * row.s.size() + 8 + 8 + 1 + 8 + 2.0 * row.memo.size();
    g.rawPerRow = raw / kRows;
}

// Plain vectors of the same values, the reference of the append.
double appendPlainNs()
{
    const double t0 = nowSec();
    std::vector<PlainRow> copy;
    for (const PlainRow& row : g_rows) {
        PlainRow r = row;
        r.s = QString(row.s.constData(), row.s.size());          // own copies, as a table holds
        r.memo = QString(row.memo.constData(), row.memo.size());
        copy.push_back(std::move(r));
    }
    const double ns = (nowSec() - t0) * 1e9 / kRows;
    benchmark::DoNotOptimize(copy.data());
    return ns;
}

// The table filled through the cursor; kept for the steps after.
double appendTableNs()
{
    // The previous table goes first, and its memory with it: the figure is
    // what this table holds, not what it took over from the one before.
    g_table.reset();
    const double rssBefore = trimmedResidentBytes();
    auto t = std::make_unique<TMemTable>();
    t->fieldDefs().add("I", TFieldType::ftInteger);
    t->fieldDefs().add("F", TFieldType::ftFloat);
    t->fieldDefs().add("S", TFieldType::ftString, 50);
    t->fieldDefs().add("D", TFieldType::ftDate);
    t->fieldDefs().add("DT", TFieldType::ftDateTime);
    t->fieldDefs().add("B", TFieldType::ftBoolean);
    t->fieldDefs().add("C", TFieldType::ftCurrency);
    t->fieldDefs().add("M", TFieldType::ftMemo);
    t->createDataSet();
    TField* f[8];
    for (int k = 0; k < 8; ++k)
        f[k] = t->field(k);
    const double t0 = nowSec();
    t->disableControls();
    for (const PlainRow& row : g_rows) {
        t->append();
        f[0]->setAsInteger(row.i);
        f[1]->setAsFloat(row.f);
        f[2]->setAsString(row.s);
        f[3]->setAsDateTime(row.d);
        f[4]->setAsDateTime(row.dt);
        f[5]->setAsBoolean(row.b);
        f[6]->setAsFloat(row.c);
        f[7]->setAsString(row.memo);
        t->post();
    }
    t->enableControls();
    const double ns = (nowSec() - t0) * 1e9 / kRows;
    g.rssPerRow = (residentBytes() - rssBefore) / kRows;
    g.storePerRow = double(t->store()->memoryBytes()) / kRows;
    g_table = std::move(t);
    return ns;
}

// The table and the plain vectors in turns, each side's best kept, so a
// busy neighbour slows both or neither.
void BM_Append(benchmark::State& state)
{
    makeValues();
    g.appendNs = g.appendPlainNs = 1e18;
    for (auto _ : state) {
        g.appendPlainNs = std::min(g.appendPlainNs, appendPlainNs());
        g.appendNs = std::min(g.appendNs, appendTableNs());
    }
}

void BM_Sort(benchmark::State& state)
{
    for (auto _ : state) {
        double t0 = nowSec();
        g_table->setIndexFieldNames("S");
        g_table->first();
        g.sortStringNs = (nowSec() - t0) * 1e9 / kRows;
        t0 = nowSec();
        g_table->setIndexFieldNames("I");
        g_table->first();
        g.sortIntNs = (nowSec() - t0) * 1e9 / kRows;
        g_table->setIndexFieldNames("");
    }
}

void BM_SortPlain(benchmark::State& state)
{
    for (auto _ : state) {
        const double t0 = nowSec();
        std::vector<int> order(kRows);
        for (int i = 0; i < kRows; ++i)
            order[size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(),
                         [](int a, int b) { return g_rows[size_t(a)].s < g_rows[size_t(b)].s; });
        g.sortPlainNs = (nowSec() - t0) * 1e9 / kRows;
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_Filter(benchmark::State& state)
{
    for (auto _ : state) {
        const double t0 = nowSec();
        g_table->setFilter(QStringLiteral("I > 2000000 AND S LIKE 'Иванов 1%'"));
        g_table->setFiltered(true);
        g.filterHits = g_table->recordCount();
        g.filterNs = (nowSec() - t0) * 1e9 / kRows;
        g_table->setFiltered(false);
    }
}

void BM_FilterPlain(benchmark::State& state)
{
    for (auto _ : state) {
        const double t0 = nowSec();
        int hits = 0;
        const QString prefix = QStringLiteral("Иванов 1");
        for (const PlainRow& row : g_rows)
            if (row.i > 2000000 && row.s.startsWith(prefix))
                ++hits;
        g.filterPlainHits = hits;
        g.filterPlainNs = (nowSec() - t0) * 1e9 / kRows;
    }
}

void BM_Locate(benchmark::State& state)
{
    for (auto _ : state) {
        // Without an index: a scan to the last row.
        const int key = g_rows.back().i;
        const int at = int(std::find_if(g_rows.begin(), g_rows.end(), [&](const PlainRow& r) { return r.i == key; })
                           - g_rows.begin()) + 1;
        double t0 = nowSec();
        if (!g_table->locate("I", key))
            std::printf("locate failed\n");
        g.locateScanNs = (nowSec() - t0) * 1e9 / at;
        t0 = nowSec();
        const PlainRow* hit = nullptr;
        for (const PlainRow& r : g_rows)
            if (r.i == key) { hit = &r; break; }
        benchmark::DoNotOptimize(hit);
        g.locatePlainNs = (nowSec() - t0) * 1e9 / at;
        // With an index on the key: a binary search per locate.
        g_table->setIndexFieldNames("I");
        constexpr int kLocates = 10000;
        t0 = nowSec();
        for (int n = 0; n < kLocates; ++n)
            g_table->locate("I", g_rows[size_t(n * 97)].i);
        g.locateIndexedUs = (nowSec() - t0) * 1e6 / kLocates;
        g_table->setIndexFieldNames("");
    }
}

// A table of 1,000,000 rows of a 150-character text and a float, filled and
// destroyed: what stays resident after it (nothing of it should).
void BM_DestroyedTable(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = trimmedResidentBytes();
        {
            TMemTable t;
            t.fieldDefs().add("S", TFieldType::ftString, 150);
            t.fieldDefs().add("F", TFieldType::ftFloat);
            t.createDataSet();
            TField* s = t.field(0);
            TField* f = t.field(1);
            const QString text(150, QLatin1Char('x'));
            t.disableControls();
            for (int r = 0; r < kRows; ++r) {
                t.append();
                s->setAsString(text);
                f->setAsFloat(r);
                t.post();
            }
            t.enableControls();
        }
        g.leftAfterDestroyMb = (trimmedResidentBytes() - before) / 1e6;
    }
}

BENCHMARK(BM_Append)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPlain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPlain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyedTable)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The live table's resident bytes come back when it goes.
    if (g_table) {
        const double live = trimmedResidentBytes();
        g_table.reset();
        g.givenBackPerRow = (live - trimmedResidentBytes()) / kRows;
    }
    std::printf("\nTMemTable, %d rows of 8 fields (ns per row; plain = std::vector of the same values; %s)\n", kRows,
                vesk::bench::timeZoneNote().c_str());
    std::printf("  append through the cursor:   %8.1f   plain %6.1f   ratio %.2f\n", g.appendNs, g.appendPlainNs,
                g.appendNs / g.appendPlainNs);
    vesk::bench::printRatio("  append + set 8 fields + post", g.appendNs / g.appendPlainNs, 1.2, false);
    std::printf("  sort by string index:        %8.1f   plain %6.1f   ratio %.2f\n", g.sortStringNs, g.sortPlainNs,
                g.sortStringNs / g.sortPlainNs);
    std::printf("  sort by integer index:       %8.1f\n", g.sortIntNs);
    std::printf("  filter, two conditions:      %8.1f   plain %6.1f   ratio %.2f (%d and %d rows)\n", g.filterNs,
                g.filterPlainNs, g.filterNs / g.filterPlainNs, g.filterHits, g.filterPlainHits);
    std::printf("  locate by key, no index:     %8.1f   plain %6.1f   ratio %.2f (per row scanned)\n",
                g.locateScanNs, g.locatePlainNs, g.locateScanNs / g.locatePlainNs);
    std::printf("  locate by key, indexed:      %8.2f us per locate\n", g.locateIndexedUs);
    std::printf("  bytes per row of the live table: resident %.1f, held by the rows %.1f, raw values %.1f\n",
                g.rssPerRow, g.storePerRow, g.rawPerRow);
    std::printf("  ratio resident / raw:        %.2f (goal <= 2)\n", g.rssPerRow / g.rawPerRow);
    std::printf("  given back when it is destroyed: %.1f bytes per row\n", g.givenBackPerRow);
    std::printf("  resident left by a destroyed table of %d rows (150 characters, a float): %.1f MB\n", kRows,
                g.leftAfterDestroyMb);
    return 0;
}
