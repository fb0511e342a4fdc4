// Script interpreter speed against the same programs compiled by Free Pascal
// (when fpc is on the machine), as time per executed statement and ratio; and
// the cost of one arithmetic operation (div, mod against +) on typed and on
// untyped variables.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include "platform/pascal/pascal_interpreter.h"

namespace {

struct Workload
{
    const char* key;
    const char* script;
    double statements;   // statements one run executes
    const char* baseline = nullptr;   // key of the workload whose time is subtracted
};

// fib(25) makes 242785 calls of two statements each (the if and one assignment).
const Workload kLoop{"loop", "s := 0; for i := 1 to 1000000 do s := s + 1", 1000000};
const Workload kString{"string", "s := ''; for i := 1 to 100000 do s := s + 'x'", 100000};
const Workload kFib{"fib",
                    "function Fib(n: integer): integer;\n"
                    "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
                    "x := Fib(25)",
                    242785.0 * 2};

// One assignment per turn; the difference to the "+" run is the operator's own
// cost. Typed variables take the numeric fast path, untyped ones hold any value.
#define TYPED_LOOP(expr) "var i, x: integer; begin for i := 1 to 1000000 do x := " expr " end."
#define UNTYPED_LOOP(expr) "for i := 1 to 1000000 do x := " expr
const Workload kOps[] = {
    {"add_typed", TYPED_LOOP("i + 7"), 1000000},
    {"div_typed", TYPED_LOOP("i div 7"), 1000000, "add_typed"},
    {"mod_typed", TYPED_LOOP("i mod 7"), 1000000, "add_typed"},
    {"add_untyped", UNTYPED_LOOP("i + 7"), 1000000},
    {"div_untyped", UNTYPED_LOOP("i div 7"), 1000000, "add_untyped"},
    {"mod_untyped", UNTYPED_LOOP("i mod 7"), 1000000, "add_untyped"},
};

const char* kFpcSource = R"(program bench;
{$mode objfpc}{$H+}
uses SysUtils;
var mode: string; t0, t1: QWord; reps, i: Int64; s: Extended; str: AnsiString; f: LongInt;
function Fib(n: LongInt): LongInt;
begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;
begin
  mode := ParamStr(1); reps := 0; t0 := GetTickCount64; s := 0; f := 0;
  repeat
    if mode = 'loop' then begin s := 0; for i := 1 to 1000000 do s := s + 1; end
    else if mode = 'string' then begin str := ''; for i := 1 to 100000 do str := str + 'x'; end
    else f := Fib(25);
    Inc(reps); t1 := GetTickCount64;
  until t1 - t0 >= 400;
  if (s < 0) or (f < 0) or (Length(str) < 0) then WriteLn(s);
  WriteLn(((t1 - t0) * 1000000.0 / reps):0:1);
end.
)";

// Nanoseconds per run of each compiled workload; empty when fpc is missing
// or fails.
const std::map<std::string, double>& fpcTimes()
{
    static const std::map<std::string, double> times = [] {
        std::map<std::string, double> out;
        const QString fpc = QStandardPaths::findExecutable("fpc");
        QTemporaryDir dir;
        if (fpc.isEmpty() || !dir.isValid())
            return out;
        QFile src(dir.filePath("bench.pas"));
        if (!src.open(QIODevice::WriteOnly))
            return out;
        src.write(kFpcSource);
        src.close();
        QProcess build;
        build.setWorkingDirectory(dir.path());
        build.start(fpc, {"-O2", "-obench", "bench.pas"});
        if (!build.waitForFinished(120000) || build.exitCode() != 0)
            return out;
        for (const Workload* w : {&kLoop, &kString, &kFib}) {
            QProcess run;
            run.start(dir.filePath("bench"), {QString::fromLatin1(w->key)});
            if (run.waitForFinished(60000) && run.exitCode() == 0)
                out[w->key] = run.readAllStandardOutput().trimmed().toDouble();
        }
        return out;
    }();
    return times;
}

void runWorkload(benchmark::State& state, const Workload& w)
{
    TPascalInterpreter in;
    for (auto _ : state) {
        if (!in.run(QString::fromLatin1(w.script))) {
            state.SkipWithError(in.errorMessage().toStdString().c_str());
            return;
        }
    }
}

std::vector<const Workload*> allWorkloads()
{
    std::vector<const Workload*> out = {&kLoop, &kString, &kFib};
    for (const Workload& w : kOps)
        out.push_back(&w);
    return out;
}

// Prints the per-statement times of both and their ratio after the runs, and
// for an operator run its cost above its baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Processor time: steadier than wall time on a busy machine.
            const double ours = r.GetAdjustedCPUTime();   // in the run's time unit
            const double perRunNs = ours * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
            const std::string name = r.benchmark_name();
            const Workload* w = nullptr;
            for (const Workload* c : allWorkloads())
                if (name == std::string("Pascal/") + c->key)
                    w = c;
            if (!w)
                continue;
            const double oursPerStmt = perRunNs / w->statements;
            m_perStatement[w->key] = oursPerStmt;
            const auto& fpc = fpcTimes();
            const auto it = fpc.find(w->key);
            if (it != fpc.end() && it->second > 0) {
                const double fpcPerStmt = it->second / w->statements;
                std::printf("  %-22s interpreter %8.2f ns/statement   fpc %8.3f ns/statement   ratio %6.1fx\n",
                            name.c_str(), oursPerStmt, fpcPerStmt, oursPerStmt / fpcPerStmt);
            } else if (w->baseline && m_perStatement.count(w->baseline)) {
                const double base = m_perStatement[w->baseline];
                std::printf("  %-22s interpreter %8.2f ns/statement   %+7.2f ns against '%s' (%.2fx)\n", name.c_str(),
                            oursPerStmt, oursPerStmt - base, w->baseline, oursPerStmt / base);
            } else {
                std::printf("  %-22s interpreter %8.2f ns/statement\n", name.c_str(), oursPerStmt);
            }
        }
    }

private:
    std::map<std::string, double> m_perStatement;
};

} // namespace

int main(int argc, char** argv)
{
    for (const Workload* w : allWorkloads())
        benchmark::RegisterBenchmark((std::string("Pascal/") + w->key).c_str(),
                                     [w](benchmark::State& state) { runWorkload(state, *w); })
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    fpcTimes();   // compile and time the reference before measuring
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
