#pragma once
// Clock and memory readings and ratio lines the benchmarks print beside
// their times, and the main of the benchmarks that show widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vesk::bench {

// Seconds on a steady clock, for differences.
inline double nowSec()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident bytes of this process now.
inline qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

// Highest resident bytes since the start or the last resetPeakResident().
inline qint64 peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            qint64 kb = 0;
            status >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What TZ says for this run: date-time paths must cost the same either way,
// so the figures say which one they were taken under.
inline std::string timeZoneNote()
{
    const char* tz = std::getenv("TZ");
    return tz ? "TZ=" + std::string(tz) : std::string("TZ unset");
}

// One line "  <label>  ratio r (goal <op> g, met|NOT met)". atLeast: the
// ratio must reach the goal (a speed against a reference), else stay under it
// (a time against a reference).
inline void printRatio(const char* label, double ratio, double goal, bool atLeast)
{
    const bool met = atLeast ? ratio >= goal : ratio <= goal;
    std::printf("  %-34s ratio %.2f (goal %s %.2f, %s)\n", label, ratio, atLeast ? ">=" : "<=", goal,
                met ? "met" : "NOT met");
}

// Runs the registered benchmarks under a QApplication on the offscreen
// platform; the main of a benchmark that shows widgets.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vesk::bench
