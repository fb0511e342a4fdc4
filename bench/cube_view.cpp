// The pivot view over a cube of 1,000,000 source rows (rows Region x City,
// columns Product, two facts): first paint and a scroll to the last row and
// column (each painted into the same image) against the engine's build time
// in the same run, and moving a
// dimension between the bars (with its repaint) against a fresh build of the
// same arrangement.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <memory>
#include "platform/dataset/mem_table.h"
#include "platform/dataset/record_store.h"
#include "visualizers/cube/cube_axis_edit.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube_dimension_bar.h"
#include "visualizers/cube_pivot_view.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kDims = 3;
const int kDistinct[kDims] = {50, 200, 12};
const char* kNames[kDims] = {"Region", "City", "Product"};

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

struct Data
{
    std::unique_ptr<TMemTable> table;
    std::unique_ptr<TCubeSource> source;
};

Data& data()
{
    static Data d = [] {
        Data out;
        out.table = std::make_unique<TMemTable>();
        for (const char* n : kNames)
            out.table->fieldDefs().add(QString::fromLatin1(n), TFieldType::ftString, 40);
        out.table->fieldDefs().add(QStringLiteral("Amount"), TFieldType::ftFloat);
        out.table->fieldDefs().add(QStringLiteral("Qty"), TFieldType::ftFloat);
        out.table->createDataSet();
        QStringList values[kDims];
        for (int k = 0; k < kDims; ++k)
            for (int i = 0; i < kDistinct[k]; ++i)
                values[k] << QStringLiteral("%1 %2").arg(QString::fromLatin1(kNames[k])).arg(i, 3, 10, QLatin1Char('0'));
        QRandomGenerator rnd(20261214);
        TRecordStore* s = out.table->store();
        s->reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            const TRowId id = s->appendRow();
            for (int k = 0; k < kDims; ++k)
                s->setString(id, k, values[k][int(rnd.bounded(quint32(kDistinct[k])))]);
            s->setFloat(id, 3, double(rnd.bounded(1000000u)) / 100);
            s->setFloat(id, 4, double(rnd.bounded(50u) + 1));
        }
        out.table->refresh();
        out.table->first();
        out.source = std::make_unique<TCubeSource>();
        out.source->setDataSet(out.table.get());
        for (const char* n : kNames)
            out.source->fields().add(QString::fromLatin1(n));
        out.source->fields().add(QStringLiteral("Amount"), cftCase, QStringLiteral("Сумма"));
        out.source->fields().add(QStringLiteral("Qty"), cftCase, QStringLiteral("Количество"));
        out.source->setActive(true);
        return out;
    }();
    return d;
}

void arrange(TCubeEngine& e, const QStringList& rows, const QStringList& cols)
{
    e.setCubeSource(data().source.get());
    e.rows().clear();
    e.cols().clear();
    e.cases().clear();
    for (const QString& r : rows)
        e.rows().add(r);
    for (const QString& c : cols)
        e.cols().add(c);
    e.cases().add(QStringLiteral("Amount"));
    e.cases().add(QStringLiteral("Qty"), atCount);
}

struct Figures
{
    double build = 1e9, firstPaint = 1e9, scroll = 1e9, move = 1e9, moveEngine = 1e9, freshMoved = 1e9, freeOld = 1e9;
    qint64 viewRows = 0, viewCols = 0;
} figures;

double timeBuild()
{
    TCubeEngine e;
    arrange(e, {QStringLiteral("Region"), QStringLiteral("City")}, {QStringLiteral("Product")});
    const auto a = Clock::now();
    e.build();
    return seconds(a, Clock::now());
}

// Paints the whole grid into one image kept for the run: what a repaint
// costs, without the first touch of a fresh screen-sized buffer that a
// grab() would allocate each time (on a virtual machine that alone can cost
// more than the painting).
void paintInto(QWidget& w)
{
    static QImage image;
    if (image.size() != w.size())
        image = QImage(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&image);
}

void timeView()
{
    TCubeEngine e;
    arrange(e, {QStringLiteral("Region"), QStringLiteral("City")}, {QStringLiteral("Product")});
    e.build();
    TCubeGrid grid;
    grid.resize(1280, 800);
    grid.show();
    QApplication::processEvents();
    const auto a = Clock::now();
    grid.setCubeEngine(&e);
    QApplication::processEvents();
    paintInto(grid);
    const auto b = Clock::now();
    QTableView* view = grid.dataView();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    paintInto(grid);
    const auto c = Clock::now();
    figures.firstPaint = std::min(figures.firstPaint, seconds(a, b));
    figures.scroll = std::min(figures.scroll, seconds(b, c));
    figures.viewRows = view->model()->rowCount();
    figures.viewCols = view->model()->columnCount();
    grid.setCubeEngine(nullptr);
}

// City goes from the row bar to the column bar, after Product.
bool timeMove()
{
    TCubeEngine e;
    arrange(e, {QStringLiteral("Region"), QStringLiteral("City")}, {QStringLiteral("Product")});
    e.build();
    TCubeGrid grid;
    grid.resize(1280, 800);
    grid.setCubeEngine(&e);
    grid.show();
    QApplication::processEvents();
    const auto a = Clock::now();
    grid.colBar()->dropFrom(grid.rowBar(), 1, QPoint(grid.colBar()->sectionRect(0).right() - 1, 5));
    figures.moveEngine = std::min(figures.moveEngine, seconds(a, Clock::now()));
    QApplication::processEvents();
    paintInto(grid);
    figures.move = std::min(figures.move, seconds(a, Clock::now()));
    grid.setCubeEngine(nullptr);

    // What the move pays beyond a build: letting go of the previous cube.
    TCubeEngine old;
    arrange(old, {QStringLiteral("Region"), QStringLiteral("City")}, {QStringLiteral("Product")});
    old.build();
    const auto f0 = Clock::now();
    old.close();
    figures.freeOld = std::min(figures.freeOld, seconds(f0, Clock::now()));
    return e.cols().count() == 2;
}

double timeFreshMoved()
{
    TCubeEngine fresh;
    arrange(fresh, {QStringLiteral("Region")}, {QStringLiteral("Product"), QStringLiteral("City")});
    const auto b = Clock::now();
    fresh.build();
    return seconds(b, Clock::now());
}

// One round measures every side in turn, so a busy neighbour slows both
// sides of a ratio alike; each side keeps its minimum over the rounds.
void BM_Rounds(benchmark::State& state)
{
    for (auto _ : state) {
        figures.build = std::min(figures.build, timeBuild());
        timeView();
        if (!timeMove())
            state.SkipWithError("the move did not happen");
        figures.freshMoved = std::min(figures.freshMoved, timeFreshMoved());
    }
    state.counters["build_seconds"] = figures.build;
    state.counters["first_paint_seconds"] = figures.firstPaint;
    state.counters["scroll_seconds"] = figures.scroll;
    state.counters["move_seconds"] = figures.move;
    state.counters["fresh_build_seconds"] = figures.freshMoved;
}

BENCHMARK(BM_Rounds)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Figures& f = figures;
    std::printf("\nPivot view over %d rows (rows Region x City, columns Product, 2 facts): %lld x %lld cells\n",
                kRows, f.viewRows, f.viewCols);
    std::printf("  engine build:                   %8.4f s\n", f.build);
    std::printf("  first paint of the view:        %8.4f s\n", f.firstPaint);
    std::printf("  scroll to last row and column:  %8.4f s\n", f.scroll);
    std::printf("  move City to the columns:       %8.4f s (rearrange and repaint)\n", f.move);
    std::printf("  of which the drop (rearranged cells and the views' refresh): %8.4f s\n", f.moveEngine);
    std::printf("  fresh build of that arrangement:%8.4f s\n", f.freshMoved);
    std::printf("  closing the previous cube:      %8.4f s (part of the move)\n", f.freeOld);
    vesk::bench::printRatio("first paint / build", f.firstPaint / f.build, 0.05, false);
    vesk::bench::printRatio("scroll / build", f.scroll / f.build, 0.05, false);
    vesk::bench::printRatio("move and repaint / fresh build", f.move / f.freshMoved, 0.1, false);
    return 0;
}
