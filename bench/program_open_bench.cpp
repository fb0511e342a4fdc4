// Opening a document to its first painted page: the demo document as built,
// and a copy whose virtual-database tables were grown to 1,000,000 records
// each, against loading those tables alone from the same files in the same
// run (the storage's own load, as the document's open calls it). Saving the
// grown document is set against the same load, the two taken in turns and
// each side's best kept. Prints the figures and their ratios.
//
// Opening copies of the demo whose pages.ini or sources.ini holds many pages
// or sources, at growing counts: the time per item should not grow with the
// number of items.
//
// Opening copies of the demo whose pages.ini declares 200,000 or 4,000,000
// pages of which its 3 exist, filler lines backing the count: the time and
// the memory it takes to open or refuse each ("default pages 200000: X s,
// Y MB", "default pages 4000000: X s, Y MB").
//
// The demo document is found in "examples" beside this program (the build
// folder, where make_demo writes it) or in the folder VESK_DEMO_DIR names.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <cstdio>
#include <memory>
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "foundation/command_line.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "platform/zip/zip_archive.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

namespace {

constexpr int kRows = 1000000;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

struct Figures
{
    double demoOpen = 1e9, grownOpen = 1e9, tablesLoad = 1e9, grow = 0, save = 0, unpack = 1e9;
    double resave = 1e9, resaveLoad = 1e9;
    qint64 grownRecords = 0, loadedRecords = 0;
    QStringList tables;
} figures;

struct Setup
{
    QTemporaryDir tmp;
    QString demo, grown, dataPath;
    QString error;
};

Setup& setup()
{
    static Setup s;
    return s;
}

QString demoDir()
{
    const QByteArray env = qgetenv("VESK_DEMO_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/examples") : QString::fromLocal8Bit(env);
}

qint64 recordsOf(TQnCDSSession* session)
{
    qint64 n = 0;
    for (int d = 0; session && d < session->GetDatabaseCount(); ++d)
        for (int t = 0; t < session->GetDatabase(d)->GetTableCount(); ++t)
            n += session->GetDatabase(d)->GetTable(t)->recordCount();
    return n;
}

// Opens a document in a new shown window and paints its first page.
std::unique_ptr<TVeskViewForm> openToFirstPaint(const QString& path)
{
    auto w = std::make_unique<TVeskViewForm>();
    w->resize(1280, 800);
    w->show();
    w->OpenFile(path);
    QApplication::processEvents();
    w->grab();
    return w;
}

// The window reads its command pictures from bitmap.bin beside the program;
// the build writes it into "app", so a copy is put beside this program.
void providePictures()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString here = dir + QStringLiteral("/bitmap.bin");
    if (!QFile::exists(here))
        QFile::copy(dir + QStringLiteral("/app/bitmap.bin"), here);
}

// Copies the demo beside its database.
bool prepare()
{
    Setup& s = setup();
    const QString from = demoDir();
    for (const char* name : {"demo.vesk", "demo.sqlite"})
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), s.tmp.filePath(QLatin1String(name)))) {
            s.error = QStringLiteral("no %1 in %2 (build make_demo, or set VESK_DEMO_DIR)").arg(QLatin1String(name), from);
            return false;
        }
    s.demo = s.tmp.filePath(QStringLiteral("demo.vesk"));
    s.grown = s.tmp.filePath(QStringLiteral("grown.vesk"));
    return true;
}

// Makes the grown copy once, for the benchmarks that need it: every table of
// every virtual database filled up to kRows records and saved.
bool prepareGrown()
{
    Setup& s = setup();
    static int done = 0;   // 0 not yet, 1 made, -1 failed
    if (done != 0)
        return done > 0;
    done = -1;
    QFile::copy(s.demo, s.grown);

    const auto a = Clock::now();
    {
        auto w = openToFirstPaint(s.grown);
        TQnCDSSession* session = w->CDSSession();
        for (int d = 0; session && d < session->GetDatabaseCount(); ++d) {
            TQnCDSDatabase* db = session->GetDatabase(d);
            for (int t = 0; t < db->GetTableCount(); ++t) {
                TMemTable* table = db->GetTable(t);
                figures.tables << db->DatabaseName() + QLatin1Char('.') + db->GetTableName(t);
                table->disableControls();
                QVariantList values;
                for (int i = table->recordCount(); i < kRows; ++i) {
                    values.clear();
                    for (int f = 0; f < int(table->fieldDefs().count()); ++f) {
                        switch (table->fieldDefs().at(f).dataType) {
                        case TFieldType::ftString:
                            values << QStringLiteral("Запись %1").arg(i % 5000);
                            break;
                        case TFieldType::ftInteger:
                            values << i % 1000;
                            break;
                        default:
                            values << (i % 10000) * 1.25;
                            break;
                        }
                    }
                    table->appendRecord(values);
                }
                table->enableControls();
            }
        }
        figures.grownRecords = recordsOf(session);
        w->SetModified();
        const auto b = Clock::now();
        w->SaveFile();
        figures.save = seconds(b, Clock::now());
    }
    figures.grow = seconds(a, Clock::now());

    // The grown document's files as its open unpacks them.
    const QString unpacked = s.tmp.filePath(QStringLiteral("unpacked"));
    QString password;
    const auto u = Clock::now();
    if (!zipfile::extractAll(s.grown, unpacked, password, {})) {
        s.error = QStringLiteral("the grown document did not unpack");
        return false;
    }
    figures.unpack = seconds(u, Clock::now());
    s.dataPath = unpacked + QStringLiteral("/data");
    done = 1;
    return true;
}

// ---- many pages, many sources ----

enum class Many { Pages, Sources };

struct ManyFigures
{
    double seconds = 1e9;
    int items = 0;
};
std::map<std::pair<int, int>, ManyFigures> manyFigures;   // (kind, count)

// The demo with its pages.ini or sources.ini replaced by one that holds
// count items, each a section of its own with nothing in it.
QString manyDocument(Many kind, int count)
{
    Setup& s = setup();
    const QString name = QStringLiteral("%1_%2").arg(kind == Many::Pages ? "pages" : "sources").arg(count);
    const QString doc = s.tmp.filePath(name + QStringLiteral(".vesk"));
    if (QFile::exists(doc))
        return doc;
    const QString folder = s.tmp.filePath(name);
    QString password;
    if (!zipfile::extractAll(s.demo, folder, password, {}))
        return QString();
    QByteArray text = kind == Many::Pages
                          ? "[MAIN]\r\nPAGE_COUNT=" + QByteArray::number(count) + "\r\nACTIVE_PAGE_INDEX=-1\r\n"
                          : "[MAIN]\r\nCOUNT=" + QByteArray::number(count) + "\r\n";
    const QByteArray section = kind == Many::Pages ? "[PAGE_" : "[MAIN_SECTION_";
    for (int i = 0; i < count; ++i)
        text += section + QByteArray::number(i) + "]\r\n";
    QFile part(folder + (kind == Many::Pages ? QStringLiteral("/pages.ini") : QStringLiteral("/sources.ini")));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate) || part.write(text) != text.size())
        return QString();
    part.close();
    zipfile::packFolder(folder, doc, QString());
    return doc;
}

void BM_OpenMany(benchmark::State& state, Many kind)
{
    const int count = int(state.range(0));
    const QString doc = manyDocument(kind, count);
    if (doc.isEmpty()) {
        state.SkipWithError("the document was not made");
        return;
    }
    ManyFigures& f = manyFigures[{int(kind), count}];
    for (auto _ : state) {
        const auto a = Clock::now();
        auto w = openToFirstPaint(doc);
        f.seconds = std::min(f.seconds, seconds(a, Clock::now()));
        f.items = kind == Many::Pages ? w->PageControl()->count() : w->MetaSourceList().GetCount();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    if (f.items != count)
        state.SkipWithError("the document opened with another number of items");
    state.counters["us_per_item"] = f.seconds / count * 1e6;
}

// ---- a great many default pages ----

// Declared pages of which the demo's 3 exist: a count a hand edit could
// reach, and one far past it.
constexpr int kDefaultPageCounts[] = {200000, 4000000};
struct DefaultPages
{
    double seconds = 1e9;
    double megabytes = 0;
    int pages = -1;
    QString refusal;   // the message of a refused open
    qint64 packedBytes = 0;
};
std::map<int, DefaultPages> defaultPages;

// The demo whose own pages.ini (3 pages) declares that many pages, with as
// many filler lines after its last section, so the count is within the
// file's lines.
QString defaultPagesDocument(int count)
{
    Setup& s = setup();
    const QString folder = s.tmp.filePath(QStringLiteral("default_pages_%1").arg(count));
    const QString doc = folder + QStringLiteral(".vesk");
    if (QFile::exists(doc))
        return doc;
    QString password;
    if (!zipfile::extractAll(s.demo, folder, password, {}))
        return QString();
    QFile part(folder + QStringLiteral("/pages.ini"));
    if (!part.open(QIODevice::ReadWrite))
        return QString();
    QByteArray text = part.readAll();
    if (text.count("\r\nPAGE_COUNT=3\r\n") != 1)
        return QString();
    text.replace("\r\nPAGE_COUNT=3\r\n", "\r\nPAGE_COUNT=" + QByteArray::number(count) + "\r\n");
    text += "[FILLER]\r\n";
    text += QByteArray("F=\r\n").repeated(count);
    if (!part.resize(0) || part.write(text) != text.size())
        return QString();
    part.close();
    zipfile::packFolder(folder, doc, QString());
    return doc;
}

// Opening (or refusing) it in a shown window; memory is the peak resident
// size during the open over the size before it.
void BM_OpenDefaultPages(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString doc = defaultPagesDocument(count);
    if (doc.isEmpty()) {
        state.SkipWithError("the document was not made");
        return;
    }
    DefaultPages& figure = defaultPages[count];
    figure.packedBytes = QFileInfo(doc).size();
    for (auto _ : state) {
        const qint64 before = vesk::bench::residentBytes();
        vesk::bench::resetPeakResident();
        const auto a = Clock::now();
        std::unique_ptr<TVeskViewForm> w;
        try {
            w = openToFirstPaint(doc);
        } catch (const EQnError& e) {
            figure.refusal = e.message();
        }
        figure.seconds = std::min(figure.seconds, seconds(a, Clock::now()));
        figure.megabytes = std::max(figure.megabytes, double(vesk::bench::peakResidentBytes() - before) / (1 << 20));
        figure.pages = w ? w->PageControl()->count() : 0;
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["seconds"] = figure.seconds;
    state.counters["MB"] = figure.megabytes;
}

constexpr int kManyPages = 1000;
constexpr int kManySources = 25000;

void BM_OpenDemo(benchmark::State& state)
{
    for (auto _ : state) {
        const auto a = Clock::now();
        auto w = openToFirstPaint(setup().demo);
        figures.demoOpen = std::min(figures.demoOpen, seconds(a, Clock::now()));
        if (w->ContainerList().Count() == 0)
            state.SkipWithError("the demo opened without visualizers");
    }
    state.counters["seconds"] = figures.demoOpen;
}

void BM_OpenGrown(benchmark::State& state)
{
    if (!prepareGrown()) {
        state.SkipWithError(qPrintable(setup().error));
        return;
    }
    for (auto _ : state) {
        const auto a = Clock::now();
        auto w = openToFirstPaint(setup().grown);
        figures.grownOpen = std::min(figures.grownOpen, seconds(a, Clock::now()));
        state.PauseTiming();
        if (recordsOf(w->CDSSession()) != figures.grownRecords)
            state.SkipWithError("the grown tables did not come back whole");
        w.reset();
        state.ResumeTiming();
    }
    state.counters["seconds"] = figures.grownOpen;
}

// The reference: the same database folders read by the storage alone.
double loadTablesAlone()
{
    TQnCDSSession session;
    TQnCDSStorage storage;
    const auto a = Clock::now();
    storage.SetDataPath(setup().dataPath);
    for (const QString& name : TQnCDSStorage::ListDatabaseFolders(setup().dataPath)) {
        storage.SetDatabase(session.AddDatabase(name));
        storage.Load();
    }
    const double t = seconds(a, Clock::now());
    figures.loadedRecords = recordsOf(&session);
    return t;
}

void BM_LoadTablesAlone(benchmark::State& state)
{
    if (!prepareGrown()) {
        state.SkipWithError(qPrintable(setup().error));
        return;
    }
    for (auto _ : state)
        figures.tablesLoad = std::min(figures.tablesLoad, loadTablesAlone());
    state.counters["seconds"] = figures.tablesLoad;
}

// Saving the open grown document (its tables written, packed and checked),
// in turns with loading its tables alone.
void BM_SaveGrown(benchmark::State& state)
{
    if (!prepareGrown()) {
        state.SkipWithError(qPrintable(setup().error));
        return;
    }
    auto w = openToFirstPaint(setup().grown);
    for (auto _ : state) {
        w->SetModified();
        const auto a = Clock::now();
        w->SaveFile();
        figures.resave = std::min(figures.resave, seconds(a, Clock::now()));
        figures.resaveLoad = std::min(figures.resaveLoad, loadTablesAlone());
    }
    if (recordsOf(w->CDSSession()) != figures.grownRecords)
        state.SkipWithError("the grown tables are not whole");
    state.counters["seconds"] = figures.resave;
}

BENCHMARK(BM_OpenDemo)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDefaultPages)->Arg(kDefaultPageCounts[0])->Arg(kDefaultPageCounts[1])->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTablesAlone)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGrown)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGrown)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenMany, pages, Many::Pages)
    ->Arg(kManyPages)->Arg(4 * kManyPages)->Arg(16 * kManyPages)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenMany, sources, Many::Sources)
    ->Arg(kManySources)->Arg(4 * kManySources)->Arg(8 * kManySources)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TQnVeskFile::setAppDataFolder(setup().tmp.filePath(QStringLiteral("appdata")));
    TQnCommandLine::setProcessCommandLine(QStringLiteral("veskviewer"));
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    providePictures();
    if (!prepare()) {
        std::fprintf(stderr, "program_open_bench: %s\n", qPrintable(setup().error));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const Many kind : {Many::Pages, Many::Sources}) {
        const int n = kind == Many::Pages ? kManyPages : kManySources;
        const int most = kind == Many::Pages ? 16 * n : 8 * n;
        const auto small = manyFigures.find({int(kind), n});
        const auto large = manyFigures.find({int(kind), most});
        if (small == manyFigures.end() || large == manyFigures.end())
            continue;
        const char* what = kind == Many::Pages ? "pages" : "sources";
        std::printf("\nOpening a document that declares many %s, to its first painted page\n", what);
        for (const auto& [key, figure] : manyFigures)
            if (key.first == int(kind))
                std::printf("  %7d %s: %8.4f s, %8.2f us per item\n", key.second, what, figure.seconds,
                            figure.seconds / key.second * 1e6);
        vesk::bench::printRatio(kind == Many::Pages ? "time per item at 16N / at N" : "time per item at 8N / at N",
                                (large->second.seconds / most) / (small->second.seconds / n), 1.5, false);
        // What each item adds, without the document's own part: the items
        // from N to 4N against those from 4N on.
        const auto middle = manyFigures.find({int(kind), 4 * n});
        if (middle != manyFigures.end()) {
            const double early = (middle->second.seconds - small->second.seconds) / (3 * n);
            const double late = (large->second.seconds - middle->second.seconds) / (most - 4 * n);
            std::printf("  time an item adds: %.2f us from N to 4N, %.2f us from 4N on\n", early * 1e6, late * 1e6);
            vesk::bench::printRatio("time an item adds, late / early", late / early, 1.5, false);
        }
    }
    for (const auto& [count, figure] : defaultPages) {
        if (figure.pages < 0)
            continue;
        std::printf("\nOpening a document of %d declared pages of which 3 exist, filler lines backing the count"
                    " (%.1f KB)\n",
                    count, double(figure.packedBytes) / 1024);
        std::printf("  default pages %d: %.2f s, %.1f MB\n", count, figure.seconds, figure.megabytes);
        const QString outcome = figure.refusal.isEmpty() ? QStringLiteral("opened with %1 pages").arg(figure.pages)
                                                         : QStringLiteral("refused: ") + figure.refusal;
        std::printf("  (%s; MB: the peak resident size during the open over the size before it)\n",
                    qPrintable(outcome));
    }
    const Figures& f = figures;
    if (f.grownRecords > 0) {
        std::printf("\nOpening a document to its first painted page (%s)\n", vesk::bench::timeZoneNote().c_str());
        std::printf("  demo document as built:             %8.4f s\n", f.demoOpen);
        std::printf("  virtual tables grown to %d records each: %s (%lld records)\n", kRows,
                    qPrintable(f.tables.join(QStringLiteral(", "))), f.grownRecords);
        std::printf("  growing and saving the copy:        %8.4f s (the save %.4f s; not timed below)\n", f.grow, f.save);
        std::printf("  unpacking the grown document alone: %8.4f s\n", f.unpack);
        std::printf("  grown document, open to first paint:%8.4f s\n", f.grownOpen);
        std::printf("  its tables loaded alone (%lld rec): %8.4f s\n", f.loadedRecords, f.tablesLoad);
        if (!ui.messages().isEmpty())
            std::printf("  messages shown: %s\n", qPrintable(ui.messages().join(QStringLiteral(" | "))));
        std::printf("  grown document saved (best of turns):%8.4f s, its tables loaded alone in the same turns %.4f s\n",
                    f.resave, f.resaveLoad);
        vesk::bench::printRatio("grown open / tables alone", f.grownOpen / f.tablesLoad, 1.5, false);
        vesk::bench::printRatio("grown save / tables alone", f.resave / f.resaveLoad, 1.0, false);
    }
    TQnCommandLine::resetProcessCommandLine();
    TQnVeskFile::setAppDataFolder(QString());
    return 0;
}
