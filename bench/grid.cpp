// The grid visualizer over a memory table of 1,000,000 rows, offscreen:
// opening, scrolling from the first to the last page, sorting by a column and
// searching a value that only the last row holds, each set against one plain
// pass over the rows through the data set (reading every value of a column
// without moving the cursor). Also the resident memory the grid adds and the
// export speed to .xlsx and text in rows per second.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/db_grid.h"
#include "visualizers/export_dialog.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRows = 1000000;

using vesk::bench::nowSec;

void BM_Grid(benchmark::State& state)
{
    for (auto _ : state) {
        TMemTable table;
        table.fieldDefs().add("ID", TFieldType::ftInteger);
        table.fieldDefs().add("NAME", TFieldType::ftString, 30);
        table.fieldDefs().add("QTY", TFieldType::ftFloat);
        table.createDataSet();
        for (int i = 0; i < kRows; ++i)
            table.appendRecord({kRows - i, QStringLiteral("Строка %1").arg(i), (i % 7) - 3.5});
        table.first();

        double t0 = nowSec();
        double sum = 0;
        TField* idField = table.fieldByName("ID");
        for (int r = 0; r < kRows; ++r)
            sum += table.valueAt(r, idField).toDouble();
        const double plain = nowSec() - t0;
        benchmark::DoNotOptimize(sum);

        // The first window of the process loads fonts and the style; a grid
        // over a few rows takes that cost so the figures below are the grid's own.
        {
            TMemTable few;
            few.fieldDefs().add("ID", TFieldType::ftInteger);
            few.createDataSet();
            few.appendRecord({1});
            TDataSource fewSource;
            fewSource.setDataSet(&few);
            TQnDBGrid warm;
            warm.SetDataSource(&fewSource);
            warm.formButtons();
            warm.prepare();
            warm.show();
            QApplication::processEvents();
        }

        const qint64 before = vesk::bench::residentBytes();
        t0 = nowSec();
        TDataSource source;
        source.setDataSet(&table);
        TQnDBGrid grid;
        grid.resize(800, 600);
        grid.SetDataSource(&source);
        grid.GridColor().AddRule("QTY", "0", 2, 0x00FFFF, 0x0000FF);
        grid.ShowNegative = true;
        grid.formButtons();
        grid.prepare();
        grid.show();
        QApplication::processEvents();
        const double open = nowSec() - t0;

        t0 = nowSec();
        QScrollBar* bar = grid.DBGrid()->verticalScrollBar();
        grid.RunEnd();
        QApplication::processEvents();
        grid.DBGrid()->viewport()->repaint();
        bar->setValue(bar->maximum());
        grid.DBGrid()->viewport()->repaint();
        const double scroll = nowSec() - t0;
        const qint64 added = vesk::bench::residentBytes() - before;

        t0 = nowSec();
        grid.SortByCaption("ID");
        QApplication::processEvents();
        const double sort = nowSec() - t0;

        t0 = nowSec();
        grid.RunHome();
        const bool found = grid.FindFrom({"NAME", QStringLiteral("Строка 0"), 2, 0}, 0);
        const double search = nowSec() - t0;

        QTemporaryDir dir;
        t0 = nowSec();
        RunGridExport(&table, {"xlsx", dir.filePath("rows.xlsx"), "rows", true, "rows"}, nullptr);
        const double xlsx = nowSec() - t0;
        t0 = nowSec();
        RunGridExport(&table, {"txt", dir.filePath("rows.txt"), "rows", true, "rows"}, nullptr);
        const double text = nowSec() - t0;

        std::printf("\nGrid over %d rows (seconds; plain = one pass reading a column through the data set)\n", kRows);
        std::printf("  plain pass:             %8.3f\n", plain);
        std::printf("  open and first paint:   %8.3f   ratio %.2f\n", open, open / plain);
        std::printf("  first to last page:     %8.3f   ratio %.2f\n", scroll, scroll / plain);
        std::printf("  sort by a column:       %8.3f   ratio %.2f\n", sort, sort / plain);
        std::printf("  search the last row:    %8.3f   ratio %.2f (%s)\n", search, search / plain,
                    found ? "found" : "NOT found");
        std::printf("  resident memory the grid adds: %.1f MB\n", double(added) / 1048576.0);
        std::printf("  export .xlsx: %.0f rows/s; text: %.0f rows/s\n", kRows / xlsx, kRows / text);
    }
}
BENCHMARK(BM_Grid)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return vesk::bench::runWidgetBenchmarks(argc, argv);
}
