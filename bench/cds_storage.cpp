// Saving and loading a 1,000,000-record virtual table as XML (one file, and
// parts of 100,000) and as text, against a bare streaming XML pass over the
// same file. Prints records per second, the load/bare ratio, the load/save
// ratio and peak memory.
//
// Loading tables of 4,000,000 empty records ("<record />", every field
// absent) of 20 and of 100 fields, and saving them again: the time, and the
// bytes written against the bytes read (an absent field stays absent).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <map>
#include "bench/bench_support.h"
#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "platform/text/cp1251.h"

namespace {

// Every per-second figure and the record-count check in runLoad use this count, so it must equal
// the number of rows fill appends.
constexpr int kRows = 1000000;

void fill(TMemTable* t)
{
    t->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    t->fieldDefs().add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    t->fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 50);
    t->fieldDefs().add(QStringLiteral("D"), TFieldType::ftDate);
    t->fieldDefs().add(QStringLiteral("DT"), TFieldType::ftDateTime);
    t->fieldDefs().add(QStringLiteral("OK"), TFieldType::ftBoolean);
    t->fieldDefs().add(QStringLiteral("SUM"), TFieldType::ftCurrency);
    t->fieldDefs().add(QStringLiteral("NOTE"), TFieldType::ftString, 100);
    t->createDataSet();
    t->disableControls();
    for (int i = 0; i < kRows; ++i) {
        // The values cycle with different periods (5000 names, 3000 dates, 7000 date-times, 1000
        // sums), so the data repeats without being uniform. NOTE is null on every third row: rows
        // 0, 3 and 6 have no note, while rows 1 and 2 do.
        t->appendRecord({i, i * 0.25, QStringLiteral("Товар номер %1").arg(i % 5000), 40000.0 + i % 3000,
                         40000.5 + i % 7000, i % 2 == 0, (i % 1000) * 1.5,
                         i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("примечание"))});
    }
    t->enableControls();
}

// The fixture is built once, on the first call to fixture(), and shared by every save, load and
// bare benchmark. Saves write into dataPath and the following loads and the bare pass read what
// was written there. The temporary folder goes away when the static object is destroyed at exit.
struct Fixture
{
    QTemporaryDir dir;
    TQnCDSSession session;
    QString dataPath;
    TQnCDSDatabase* db = nullptr;
    long tableKb = 0;

    Fixture()
    {
        dataPath = dir.path() + QStringLiteral("/data");
        QDir().mkpath(dataPath);
        const long before = vesk::bench::residentBytes() / 1024;
        db = session.AddDatabase(QStringLiteral("bench"));
        fill(db->AddTable(QStringLiteral("big")));
        // tableKb is the growth of resident memory while the table is filled. It is the base of
        // the peak ratios printed at the end.
        tableKb = vesk::bench::residentBytes() / 1024 - before;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Keys are "save ", "load " or "bare " followed by the format key. main prints every entry and
// pairs some of them into ratios.
std::map<std::string, double> g_seconds;
std::map<std::string, long> g_peakKb;

void runSave(benchmark::State& state, TQnCashFileFormat format, int packet, const std::string& key)
{
    Fixture& f = fixture();
    // Format and packet size are set on the shared database, so each save benchmark writes its own
    // layout into the same folder. A packet of 100000 cuts the million records into 10 parts, and
    // -1 keeps them in one file.
    f.db->SetFileFormat(format);
    f.db->GetTable(0)->setPacketRecords(packet);
    for (auto _ : state) {
        TQnCDSStorage storage;
        storage.SetDataPath(f.dataPath);
        storage.SetDatabase(f.db);
        QElapsedTimer t;
        t.start();
        // Only Save is timed; creating and wiring the storage stays outside the measurement.
        storage.Save();
        g_seconds["save " + key] = t.nsecsElapsed() / 1e9;
    }
    // With one iteration, the stored time is that run's. Records per second is kRows divided by
    // it, so 2.5 s gives 400000.
    state.counters["records/s"] = benchmark::Counter(kRows / g_seconds["save " + key]);
}

void runLoad(benchmark::State& state, const std::string& key)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TQnCDSSession session;
        // A new session and database receive the load, so the figures measure reading what the
        // latest runSave left in dataPath, not the fixture's table.
        TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("bench"));
        TQnCDSStorage storage;
        storage.SetDataPath(f.dataPath);
        storage.SetDatabase(db);
        // The peak is reset and the resident size read just before Load, so the reported peak
        // growth covers only the load.
        vesk::bench::resetPeakResident();
        const long before = vesk::bench::residentBytes() / 1024;
        QElapsedTimer t;
        t.start();
        storage.Load();
        g_seconds["load " + key] = t.nsecsElapsed() / 1e9;
        g_peakKb["load " + key] = vesk::bench::peakResidentBytes() / 1024 - before;
        // A different record count marks the benchmark as failed, but its time and peak are still
        // recorded.
        if (db->GetTable(0)->recordCount() != kRows)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(kRows / g_seconds["load " + key]);
}

// A bare streaming pass over the table file: decode and read every attribute.
void runBare(benchmark::State& state, const std::string& key)
{
    Fixture& f = fixture();
    // This is the single-file XML, so this benchmark must run after BM_SaveXmlOneFile wrote it.
    const QString fileName = f.dataPath + QStringLiteral("/bench/big.xml");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader reader;
        qint64 attrs = 0;
        bool more = true;
        auto feed = [&] {
            // The file is fed in 1 MiB chunks. Windows-1251 is a single-byte encoding, so a chunk
            // boundary cannot split a character.
            const QByteArray bytes = file.read(1 << 20);
            if (bytes.isEmpty())
                more = false;
            else
                reader.addData(fromCp1251(bytes));
        };
        feed();
        while (true) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // A premature-end error while input remains means the reader ran out mid-document,
                // so it gets the next chunk. Any other error, or the end of the input, ends the
                // pass.
                if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
                    feed();
                    continue;
                }
                break;
            }
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::StartElement)
                for (const auto& a : reader.attributes())
                    attrs += a.value().size();
        }
        benchmark::DoNotOptimize(attrs);
        g_seconds["bare " + key] = t.nsecsElapsed() / 1e9;
    }
}

// ---- empty records ----

constexpr int kEmptyRows = 4000000;

struct EmptyFigures
{
    double load = 0, save = 0;
    qint64 readBytes = 0, writtenBytes = 0;
};
std::map<int, EmptyFigures> g_empty;   // by field count

// The fields a designer adds: strings, numbers, dates, flags in turn.
TFieldType emptyFieldType(int i)
{
    // Field i gets kinds[i % 5], so with 20 fields each kind appears 4 times, and with 100 fields
    // 20 times.
    constexpr TFieldType kinds[] = {TFieldType::ftString, TFieldType::ftInteger, TFieldType::ftFloat,
                                    TFieldType::ftDate, TFieldType::ftBoolean};
    return kinds[i % 5];
}

// A database "empty" holding the table "e": fields of every kind, records without attributes.
QString writeEmptyTable(const QString& root, int fields)
{
    const QString dataPath = root + QStringLiteral("/data%1").arg(fields);
    QDir().mkpath(dataPath + QStringLiteral("/empty"));
    QFile db(dataPath + QStringLiteral("/empty/database.xml"));
    db.open(QIODevice::WriteOnly);
    // The database file names one table, e, whose data is the e.xml written next in the same
    // folder.
    db.write("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n<database name=\"empty\" type=\"XML\" "
             "enabled=\"True\"><table name=\"e\"/></database>\r\n");
    QFile t(dataPath + QStringLiteral("/empty/e.xml"));
    t.open(QIODevice::WriteOnly);
    QByteArray head = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" ?>\r\n<table name=\"e\">\r\n<fields>\r\n";
    for (int i = 0; i < fields; ++i) {
        const TFieldType type = emptyFieldType(i);
        head += "<field name=\"F" + QByteArray::number(i) + "\" type=\"" + FieldTypeToName(type).toLatin1()
              + "\" size=\"" + (type == TFieldType::ftString ? "20" : "0") + "\" />\r\n";
    }
    head += "</fields>\r\n<data record_count=\"" + QByteArray::number(kEmptyRows)
          + "\" file_name=\"\" packet_size=\"-1\" >\r\n";
    t.write(head);
    t.write(QByteArray("<record />\r\n").repeated(kEmptyRows));
    t.write("</data>\r\n</table>\r\n");
    return dataPath;
}

void BM_EmptyRecords(benchmark::State& state)
{
    const int fields = int(state.range(0));
    // Each field count gets its own temporary folder, removed when the benchmark returns.
    QTemporaryDir dir;
    const QString dataPath = writeEmptyTable(dir.path(), fields);
    EmptyFigures& f = g_empty[fields];
    // readBytes is taken before the load, and writtenBytes after the save has written the same
    // path again.
    f.readBytes = QFileInfo(dataPath + QStringLiteral("/empty/e.xml")).size();
    for (auto _ : state) {
        TQnCDSSession session;
        TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("empty"));
        TQnCDSStorage storage;
        storage.SetDataPath(dataPath);
        storage.SetDatabase(db);
        QElapsedTimer t;
        t.start();
        storage.Load();
        f.load = t.nsecsElapsed() / 1e9;
        if (db->GetTable(0)->recordCount() != kEmptyRows)
            state.SkipWithError("wrong record count");
        // The timer restarts, so the save time excludes the load.
        t.start();
        storage.Save();
        f.save = t.nsecsElapsed() / 1e9;
        f.writtenBytes = QFileInfo(dataPath + QStringLiteral("/empty/e.xml")).size();
    }
}

void BM_SaveXmlOneFile(benchmark::State& s) { runSave(s, cffXML, -1, "xml -1"); }
void BM_LoadXmlOneFile(benchmark::State& s) { runLoad(s, "xml -1"); }
void BM_BareXmlOneFile(benchmark::State& s) { runBare(s, "xml -1"); }
void BM_SaveXmlParts(benchmark::State& s) { runSave(s, cffXML, 100000, "xml 100000"); }
void BM_LoadXmlParts(benchmark::State& s) { runLoad(s, "xml 100000"); }
void BM_SaveText(benchmark::State& s) { runSave(s, cffTXT, -1, "txt"); }
void BM_LoadText(benchmark::State& s) { runLoad(s, "txt"); }

} // namespace

// The benchmarks run in registration order, which keeps each load right after the save it reads.
// The bare pass also follows the one-file save and load.
BENCHMARK(BM_SaveXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXmlParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXmlParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRecords)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary prints after every benchmark has finished. Each records/s figure divides kRows
    // by that entry's time, including the bare pass.
    std::printf("\n%-22s %10s %14s\n", "", "seconds", "records/s");
    for (const auto& [key, seconds] : g_seconds)
        std::printf("%-22s %10.3f %14.0f\n", key.c_str(), seconds, kRows / seconds);
    // The ratio is bare time over load time, i.e. load speed relative to the bare pass. A 1.2 s
    // bare pass and a 2.0 s load give 0.60, which meets the 0.5 goal.
    if (g_seconds.count("bare xml -1") && g_seconds.count("load xml -1"))
        std::printf("XML load speed / bare XML pass: %.2f (goal >= 0.5)\n",
                    g_seconds["bare xml -1"] / g_seconds["load xml -1"]);
    if (g_seconds.count("save xml -1") && g_seconds.count("load xml -1"))
        std::printf("ratio load / save of %d records in one XML file: %.2f\n", kRows,
                    g_seconds["load xml -1"] / g_seconds["save xml -1"]);
    for (const auto& [fields, e] : g_empty)
        std::printf("%d empty records of %d fields: load %.3f s, save %.3f s, %lld bytes read, %lld written "
                    "(%.2fx)\n",
                    kEmptyRows, fields, e.load, e.save, e.readBytes, e.writtenBytes,
                    e.readBytes > 0 ? double(e.writtenBytes) / e.readBytes : 0.0);
    // When the save and load benchmarks were filtered out, this call builds the fixture only now,
    // filling the million rows.
    std::printf("table in memory: %.1f MB\n", fixture().tableKb / 1024.0);
    for (const auto& [key, kb] : g_peakKb)
        std::printf("peak growth during %s: %.1f MB (%.2fx the table)\n", key.c_str(), kb / 1024.0,
                    fixture().tableKb > 0 ? double(kb) / fixture().tableKb : 0.0);
    return 0;
}
