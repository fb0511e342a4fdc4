// Saving and loading a 1,000,000-record virtual table as XML (one file, and
// parts of 100,000) and as text, against a bare streaming XML pass over the
// same file. Prints records per second, the load/bare ratio and peak memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <map>
#include "bench/bench_support.h"
#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "platform/text/cp1251.h"

namespace {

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
        t->appendRecord({i, i * 0.25, QStringLiteral("Товар номер %1").arg(i % 5000), 40000.0 + i % 3000,
                         40000.5 + i % 7000, i % 2 == 0, (i % 1000) * 1.5,
                         i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("примечание"))});
    }
    t->enableControls();
}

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
        tableKb = vesk::bench::residentBytes() / 1024 - before;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

std::map<std::string, double> g_seconds;
std::map<std::string, long> g_peakKb;

void runSave(benchmark::State& state, TQnCashFileFormat format, int packet, const std::string& key)
{
    Fixture& f = fixture();
    f.db->SetFileFormat(format);
    f.db->GetTable(0)->setPacketRecords(packet);
    for (auto _ : state) {
        TQnCDSStorage storage;
        storage.SetDataPath(f.dataPath);
        storage.SetDatabase(f.db);
        QElapsedTimer t;
        t.start();
        storage.Save();
        g_seconds["save " + key] = t.nsecsElapsed() / 1e9;
    }
    state.counters["records/s"] = benchmark::Counter(kRows / g_seconds["save " + key]);
}

void runLoad(benchmark::State& state, const std::string& key)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TQnCDSSession session;
        TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("bench"));
        TQnCDSStorage storage;
        storage.SetDataPath(f.dataPath);
        storage.SetDatabase(db);
        vesk::bench::resetPeakResident();
        const long before = vesk::bench::residentBytes() / 1024;
        QElapsedTimer t;
        t.start();
        storage.Load();
        g_seconds["load " + key] = t.nsecsElapsed() / 1e9;
        g_peakKb["load " + key] = vesk::bench::peakResidentBytes() / 1024 - before;
        if (db->GetTable(0)->recordCount() != kRows)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(kRows / g_seconds["load " + key]);
}

// A bare streaming pass over the table file: decode and read every attribute.
void runBare(benchmark::State& state, const std::string& key)
{
    Fixture& f = fixture();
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

void BM_SaveXmlOneFile(benchmark::State& s) { runSave(s, cffXML, -1, "xml -1"); }
void BM_LoadXmlOneFile(benchmark::State& s) { runLoad(s, "xml -1"); }
void BM_BareXmlOneFile(benchmark::State& s) { runBare(s, "xml -1"); }
void BM_SaveXmlParts(benchmark::State& s) { runSave(s, cffXML, 100000, "xml 100000"); }
void BM_LoadXmlParts(benchmark::State& s) { runLoad(s, "xml 100000"); }
void BM_SaveText(benchmark::State& s) { runSave(s, cffTXT, -1, "txt"); }
void BM_LoadText(benchmark::State& s) { runLoad(s, "txt"); }

} // namespace

BENCHMARK(BM_SaveXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXmlOneFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXmlParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXmlParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-22s %10s %14s\n", "", "seconds", "records/s");
    for (const auto& [key, seconds] : g_seconds)
        std::printf("%-22s %10.3f %14.0f\n", key.c_str(), seconds, kRows / seconds);
    if (g_seconds.count("bare xml -1") && g_seconds.count("load xml -1"))
        std::printf("XML load speed / bare XML pass: %.2f (goal >= 0.5)\n",
                    g_seconds["bare xml -1"] / g_seconds["load xml -1"]);
    std::printf("table in memory: %.1f MB\n", fixture().tableKb / 1024.0);
    for (const auto& [key, kb] : g_peakKb)
        std::printf("peak growth during %s: %.1f MB (%.2fx the table)\n", key.c_str(), kb / 1024.0,
                    fixture().tableKb > 0 ? double(kb) / fixture().tableKb : 0.0);
    return 0;
}
