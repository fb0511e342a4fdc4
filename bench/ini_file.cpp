// TQnIniFile on a file of 20,000 sections with 8 encoded keys each (about the
// size of a client data set kept in ini sections): load and read every value,
// change one value per section and write the file. The reference is QSettings
// reading the same file in the same run.
//
// A part file of short lines ("P123=45", a few sections of many keys): the
// heap the loaded object holds per line and against the file's size, and the
// time to load it.
//
// A sources part of very many tiny sections ("[S123]" with one key each):
// the heap the loaded object holds and the peak of the process while it
// loads, both against the size of the text.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include "foundation/ini_file.h"

namespace {

constexpr int kSections = 20000;
constexpr int kKeys = 8;
QString g_path;
QString g_shortPath;
constexpr int kShortLines = 600000;
QString g_tinyPath;
constexpr int kTinySections = 3300000;

double nowSec()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void makeFile()
{
    TQnIniFile ini(g_path);
    for (int s = 0; s < kSections; ++s) {
        const QString section = QStringLiteral("Record_%1").arg(s);
        for (int k = 0; k < kKeys; ++k)
            ini.WriteString(section, QStringLiteral("FIELD_%1").arg(k),
                            QStringLiteral("Значение %1 'поля' %2").arg(s).arg(k));
    }
    ini.UpdateFile();
}

void makeShortLines()
{
    QFile f(g_shortPath);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray text;
    for (int i = 0; i < kShortLines; ++i) {
        if (i % (kShortLines / 3) == 0)
            text += "[SECTION_" + QByteArray::number(i) + "]\r\n";
        text += "P" + QByteArray::number(i) + "=" + QByteArray::number(i % 100) + "\r\n";
    }
    f.write(text);
}

void makeTinySections()
{
    QFile f(g_tinyPath);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray text;
    text.reserve(qsizetype(kTinySections) * 20);
    for (int i = 0; i < kTinySections; ++i)
        text += "[S" + QByteArray::number(i) + "]\r\nK=" + QByteArray::number(i % 1000) + "\r\n\r\n";
    f.write(text);
}

// The peak resident size of the process, in bytes; reset starts it again
// from what is resident now.
double peakResident(bool reset)
{
    if (reset) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        return 0;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

double residentNow()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// Bytes taken from the heap, large blocks mapped on their own included.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

int loadShortLines()
{
    TQnIniFile ini(g_shortPath);
    return ini.LineCount();
}

qsizetype readAllIni()
{
    TQnIniFile ini(g_path);
    qsizetype total = 0;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            total += ini.ReadString(section, key, QString()).size();
    return total;
}

qsizetype readAllSettings()
{
    QSettings settings(g_path, QSettings::IniFormat);
    qsizetype total = 0;
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        for (const QString& key : settings.childKeys())
            total += settings.value(key).toString().size();
        settings.endGroup();
    }
    return total;
}

void rewriteIni()
{
    TQnIniFile ini(g_path);
    for (int s = 0; s < kSections; ++s)
        ini.WriteInteger(QStringLiteral("Record_%1").arg(s), QStringLiteral("FIELD_0"), s);
    ini.UpdateFile();
}

template <class F> double bestOf(F f, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double t0 = nowSec();
        benchmark::DoNotOptimize(f());
        best = std::min(best, nowSec() - t0);
    }
    return best;
}

void BM_IniLoadRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllIni());
}
BENCHMARK(BM_IniLoadRead)->Unit(benchmark::kMillisecond);

void BM_QSettingsLoadRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllSettings());
}
BENCHMARK(BM_QSettingsLoadRead)->Unit(benchmark::kMillisecond);

void BM_IniChangeAndWrite(benchmark::State& state)
{
    for (auto _ : state)
        rewriteIni();
}
BENCHMARK(BM_IniChangeAndWrite)->Unit(benchmark::kMillisecond);

void BM_IniLoadShortLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadShortLines());
}
BENCHMARK(BM_IniLoadShortLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_path = dir.filePath(QStringLiteral("bench.ini"));
    makeFile();
    g_shortPath = dir.filePath(QStringLiteral("short.ini"));
    makeShortLines();
    {
        const size_t before = heapInUse();
        TQnIniFile ini(g_shortPath);
        const double held = double(heapInUse() - before);
        const double fileSize = double(QFileInfo(g_shortPath).size());
        std::printf("ini file of short lines, %d lines, %.0f bytes: %.1f bytes held per line, %.2f times the file\n",
                    ini.LineCount(), fileSize, held / ini.LineCount(), held / fileSize);
    }

    g_tinyPath = dir.filePath(QStringLiteral("sources.ini"));
    makeTinySections();
    {
        malloc_trim(0);
        const size_t before = heapInUse();
        const double residentBefore = residentNow();
        peakResident(true);
        const double t0 = nowSec();
        TQnIniFile ini(g_tinyPath);
        const double loadTime = nowSec() - t0;
        const double held = double(heapInUse() - before);
        const double peak = peakResident(false) - residentBefore;
        const double fileSize = double(QFileInfo(g_tinyPath).size());
        std::printf("ini file of %d one-key sections, %.0f bytes: load %.0f ms, %.2f times the file held, "
                    "peak %.2f times the file\n",
                    kTinySections, fileSize, loadTime * 1e3, held / fileSize, peak / fileSize);
    }
    QFile::remove(g_tinyPath);

    const double ini = bestOf(readAllIni);
    const double settings = bestOf(readAllSettings);
    const double write = bestOf([] { rewriteIni(); return 0; });
    std::printf("ini file, %d sections x %d keys: load+read %.1f ms, QSettings %.1f ms, ratio %.2f; "
                "change+write %.1f ms\n",
                kSections, kKeys, ini * 1e3, settings * 1e3, ini / settings, write * 1e3);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
