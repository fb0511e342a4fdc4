// What bounds a run: the stack it really has, the memory its variables hold,
// a cancel request and a time limit. Each ends the run with an error naming
// the line, and the interpreter runs the next script as usual.
#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "platform/core/run_limit.h"
#include "platform/pascal/pascal_interpreter.h"
#include "support/run_watchdog.h"

namespace {

using I = TPascalInterpreter;

QString numberVar(const TPascalInterpreter& in, const char* name)
{
    TPasValue v;
    if (!in.getVariable(name, v))
        return "<none>";
    return v.isString() ? "'" + v.text + "'" : pasNumberToText(v.number);
}

// The interpreter still runs an ordinary script after a failed run.
void expectUsable(TPascalInterpreter& in)
{
    ASSERT_TRUE(in.run("y := 0; for i := 1 to 10 do y := y + i")) << in.errorMessage().toStdString();
    EXPECT_EQ(numberVar(in, "y"), "55");
}

// The stack may run short in the condition (line 3) or in the call (line 4),
// depending on where the thread's stack happens to start.
bool isRecursionError(const QString& message)
{
    return (message.startsWith("Строка 3: ") || message.startsWith("Строка 4: "))
           && message.mid(10).startsWith("слишком глубокая рекурсия");
}

// A recursive function whose call sits inside `levels` nested parentheses
// (line 4): Result := (1 + (1 + ... F(n - 1) ...)).
QString nestedRecursion(int levels, int calls)
{
    QString open, close;
    for (int i = 0; i < levels; ++i) {
        open += "(1 + ";
        close += ")";
    }
    return QStringLiteral("function F(n: integer): integer;\nbegin\n  if n <= 0 then Result := 0\n"
                          "  else Result := %1F(n - 1)%2\nend;\nx := F(%3)")
        .arg(open, close)
        .arg(calls);
}

TEST(PascalLimits, DeepRecursionInsideNestedExpressionsEndsWithAnErrorNotACrash)
{
    // 1,990 calls (limit 2,000) inside 20, 60, 150 parentheses (limit 400).
    for (int levels : {20, 60, 150}) {
        TPascalInterpreter in;
        if (in.run(nestedRecursion(levels, 1990))) {
            EXPECT_EQ(numberVar(in, "x"), QString::number(levels * 1990)) << levels;
        } else {
            EXPECT_EQ(in.errorCode(), I::RuntimeError) << levels;
            EXPECT_TRUE(isRecursionError(in.errorMessage())) << levels << " " << in.errorMessage().toStdString();
        }
        expectUsable(in);

        // A smaller stack budget stops each of them at the same place: any
        // build takes more than 1 MiB for 1,990 calls with 20 additions open.
        in.setStackBudget(1024 * 1024);
        EXPECT_FALSE(in.run(nestedRecursion(levels, 1990))) << levels;
        EXPECT_EQ(in.errorCode(), I::RuntimeError) << levels;
        EXPECT_TRUE(isRecursionError(in.errorMessage())) << levels << " " << in.errorMessage().toStdString();
        expectUsable(in);
    }

    // The budget bounds stack use, not a call count: a shallow run passes.
    TPascalInterpreter in;
    in.setStackBudget(1024 * 1024);
    ASSERT_TRUE(in.run(nestedRecursion(3, 50))) << in.errorMessage().toStdString();
    EXPECT_EQ(numberVar(in, "x"), "150");
}

struct ThreadRun
{
    QString script;
    bool ok = true;
    int code = 0;
    QString message;
};

void* runOnThread(void* p)
{
    auto* r = static_cast<ThreadRun*>(p);
    TPascalInterpreter in;
    r->ok = in.run(r->script);
    r->code = in.errorCode();
    r->message = in.errorMessage();
    return nullptr;
}

TEST(PascalLimits, TheGuardFollowsTheThreadsOwnStackSize)
{
    // A thread with a small stack: the guard measures that stack, not 8 MB.
    const QString scripts[] = {nestedRecursion(150, 1990), nestedRecursion(20, 1990),
                               "procedure P(n: integer); begin P(n + 1) end;\nP(0)"};
    for (const QString& script : scripts) {
        ThreadRun r{script, true, 0, QString()};
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, runOnThread, &r), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_FALSE(r.ok) << script.left(40).toStdString();
        EXPECT_TRUE(r.message.startsWith("Строка ") && r.message.contains("слишком глубокая"))
            << r.message.toStdString();
    }
}

TEST(PascalLimits, ExpressionTreesDeeperThanTheStackFailCleanly)
{
    // Each level is a parenthesised chain of 2,000 additions whose first term
    // is the next level: the tree is 2,000 x levels deep.
    QString expr = "1";
    for (int level = 0; level < 10; ++level)
        expr = "(" + expr + ")" + QString(" + 1").repeated(2000);
    const QString script = "x := 0;\nx := " + expr;
    TPascalInterpreter in;
    if (in.run(script)) {
        EXPECT_EQ(numberVar(in, "x"), "20001");
    } else {
        EXPECT_TRUE(in.errorMessage().startsWith("Строка 2: слишком глубокая вложенность выражения"))
            << in.errorMessage().toStdString();
    }
    in.setStackBudget(64 * 1024);
    EXPECT_FALSE(in.run(script));
    EXPECT_EQ(in.errorCode(), I::SyntaxError);
    EXPECT_TRUE(in.errorMessage().startsWith("Строка 2: слишком глубокая вложенность выражения"))
        << in.errorMessage().toStdString();
    expectUsable(in);
}

// Loops and recursion that never end by themselves; each step is on `line`.
struct Endless
{
    const char* script;
    int line;
};

const Endless kEndless[] = {
    {"x := 0;\nwhile 1 = 1 do x := 1;", 2},
    {"repeat\n  x := 1\nuntil 1 = 2", 1},
    {"var i: integer;\nbegin\n  for i := 1 to 1000000000000 do x := i\nend.", 3},
    {"for i := 9000000000000 downto 1 do x := i", 1},
    {"function F(n: integer): integer;\nbegin\n  if n < 2 then Result := n else Result := F(n - 1) + F(n - 2)\nend;\n"
     "x := F(90)",
     3},
};

TEST(PascalLimits, TheTimeLimitStopsEveryKindOfEndlessScript)
{
    for (const Endless& c : kEndless) {
        TPascalInterpreter in;
        in.setTimeLimit(100);
        EXPECT_EQ(in.timeLimit(), 100);
        // A time limit that fails ends at the test's stop.
        const vesk::test::RunWatchdog watchdog;
        in.setCancelCallback(watchdog.question());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(in.run(c.script)) << c.script;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(100)) << c.script;
        ASSERT_EQ(in.errorCode(), I::TimedOut) << c.script;
        EXPECT_EQ(in.errorMessage(), QStringLiteral("Строка %1: превышено время выполнения скрипта").arg(c.line))
            << c.script;
        expectUsable(in);
    }
}

TEST(PascalLimits, TheCancelFlagStopsARunFromAnotherThread)
{
    for (const Endless& c : kEndless) {
        std::atomic<bool> stop{false};
        TPascalInterpreter in;
        in.setCancelFlag(&stop);
        // A stop that fails ends at this limit.
        in.setTimeLimit(vesk::test::kStopCaseLimitMs);
        std::thread button([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        EXPECT_FALSE(in.run(c.script)) << c.script;
        button.join();
        ASSERT_EQ(in.errorCode(), I::Cancelled) << c.script;
        EXPECT_EQ(in.errorMessage(), QStringLiteral("Строка %1: выполнение скрипта прервано").arg(c.line)) << c.script;

        // The flag stays the caller's: once cleared, scripts run again.
        stop = false;
        expectUsable(in);
        in.setCancelFlag(nullptr);
    }
}

// Work of a registered function (a statement) that the run's limits ended
// ends the run as the limits end the script itself.
TEST(PascalLimits, AFunctionEndedByTheRunLimitsEndsTheRunTheSameWay)
{
    const struct
    {
        TRunLimit::TStopReason reason;
        int code;
        const char* message;
    } cases[] = {
        {TRunLimit::srTimedOut, I::TimedOut, "Строка 2: превышено время выполнения скрипта"},
        {TRunLimit::srStopped, I::Cancelled, "Строка 2: выполнение скрипта прервано"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TPascalInterpreter in;
        in.registerFunction("Statement", [&](TPascalInterpreter&, TPasArguments&, TPasValue&) -> bool {
            throw ERunStopped(c.reason, QString::fromUtf8(c.message).mid(10));
        });
        EXPECT_FALSE(in.run("x := 1;\nStatement();\nx := 2;"));
        EXPECT_EQ(in.errorCode(), c.code);
        EXPECT_EQ(in.errorMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(in.errorExpression(), "Statement()");
        EXPECT_EQ(numberVar(in, "x"), "1");
    }
}

TEST(PascalLimits, TheCancelCallbackIsAskedWhileTheScriptRuns)
{
    int calls = 0;
    TPascalInterpreter in;
    in.setCancelCallback([&calls] { return ++calls == 3; });
    // A stop that fails ends at this limit.
    in.setTimeLimit(vesk::test::kStopCaseLimitMs);
    EXPECT_FALSE(in.run(kEndless[0].script));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(in.errorCode(), I::Cancelled);
    EXPECT_EQ(in.errorMessage(), "Строка 2: выполнение скрипта прервано");

    // A script that ends by itself is not disturbed by a callback saying no.
    in.setCancelCallback([] { return false; });
    in.setTimeLimit(60000);
    ASSERT_TRUE(in.run("x := 0; for i := 1 to 200000 do x := x + 1")) << in.errorMessage().toStdString();
    EXPECT_EQ(numberVar(in, "x"), "200000");
}

struct MemoryCase
{
    const char* script;
    const char* message;      // expected prefix
    const char* expression;   // failing expression text
};

TEST(PascalLimits, VariablesStayWithinTheMemoryLimit)
{
    // 100,000 elements take about 4.6 MiB; the limit below is 8 MiB.
    const MemoryCase cases[] = {
        // A local array in each of a chain of calls.
        {"procedure P(n: integer);\nvar a: array[0..99999] of integer;\nbegin\n  if n > 0 then P(n - 1)\nend;\nP(2000)",
         "Строка 4: недостаточно памяти: переменные скрипта превышают предел 8 МБ", "P(n - 1)"},
        {"var a: array[0..99999] of integer;\n    b: array[0..99999] of string;\nx := 1",
         "Строка 2: недостаточно памяти: переменные скрипта превышают предел 8 МБ", ""},
        // Strings of about 2 KiB kept in an array.
        {"var a: array[1..100000] of string;\ns := 'x';\nfor i := 1 to 10 do s := s + s;\n"
         "for i := 1 to 100000 do a[i] := s + 'y'",
         "Строка 4: недостаточно памяти: переменные скрипта превышают предел 8 МБ", "s + 'y'"},
        // A string that doubles, in both forms of the assignment.
        {"s := 'x';\nwhile 1 = 1 do s := s + s", "Строка 2: недостаточно памяти: переменные скрипта превышают предел 8 МБ",
         "s + s"},
        {"s := 'xxxxxxxxxxxxxxxx';\nt := '';\nwhile 1 = 1 do t := t + s",
         "Строка 3: недостаточно памяти: переменные скрипта превышают предел 8 МБ", "t + s"},
    };
    for (const MemoryCase& c : cases) {
        TPascalInterpreter in;
        in.setMemoryLimit(8 * 1024 * 1024);
        EXPECT_EQ(in.memoryLimit(), 8 * 1024 * 1024);
        EXPECT_FALSE(in.run(c.script)) << c.script;
        EXPECT_EQ(in.errorCode(), I::RuntimeError) << c.script;
        EXPECT_TRUE(in.errorMessage().startsWith(QString::fromUtf8(c.message)))
            << c.script << "\n" << in.errorMessage().toStdString();
        EXPECT_EQ(in.errorExpression(), QString::fromUtf8(c.expression)) << c.script;
        in.clearVariables();
        expectUsable(in);
    }
}

TEST(PascalLimits, ArraysOfFinishedCallsAndRunsAreGivenBack)
{
    TPascalInterpreter in;
    in.setMemoryLimit(8 * 1024 * 1024);
    // Each array alone fits; both at once would not. Their slots differ, so
    // only freeing on return lets the calls take turns.
    const char* turns = "procedure A; var a: array[0..99999] of integer; begin a[5] := 1 end;\n"
                        "procedure B; var k: integer; b: array[0..99999] of integer; begin b[5] := k end;\n"
                        "for i := 1 to 3 do begin A; B end";
    ASSERT_TRUE(in.run(turns)) << in.errorMessage().toStdString();
    // A failed run leaves nothing behind for the next one.
    EXPECT_FALSE(in.run("procedure P(n: integer); var a: array[0..99999] of integer;\n"
                        "begin if n > 0 then P(n - 1) end;\nP(5)"));
    ASSERT_TRUE(in.run(turns)) << in.errorMessage().toStdString();
    // Global arrays outlive their run like every global, and count; clearing
    // the variables gives them back.
    ASSERT_TRUE(in.run("var g: array[0..99999] of integer; begin g[1] := 2 end."));
    ASSERT_TRUE(in.run("var g: array[0..99999] of integer; begin g[1] := 3 end.")) << in.errorMessage().toStdString();
    EXPECT_FALSE(in.run("var h: array[0..99999] of integer; begin h[1] := 2 end."));
    in.clearVariables();
    ASSERT_TRUE(in.run("var h: array[0..99999] of integer; begin h[1] := 2 end.")) << in.errorMessage().toStdString();
}

TEST(PascalLimits, TheDefaultMemoryLimitIsOneGibibyte)
{
    // (The 8 MiB cases above are the same scripts scaled down: with 1 GiB a
    // call holding 16,000,001 integers, about 0.75 GB, stops at the second.)
    TPascalInterpreter in;
    EXPECT_EQ(in.memoryLimit(), qint64(1) << 30);
    ASSERT_TRUE(in.run("procedure P(n: integer); var a: array[0..9999] of integer;\n"
                       "begin a[n] := n; if n > 0 then P(n - 1) end;\nP(20)"))
        << in.errorMessage().toStdString();
}

struct DivCase
{
    const char* expr;
    const char* value;   // or "error"
};

TEST(PascalLimits, DivisionGivesTheSameOnTypedAndUntypedVariables)
{
    // Typed variables take the numeric fast path, untyped ones the general one.
    const DivCase cases[] = {
        {"a div b", "3"},   // a = 7, b = 2, c = -7, z = 0, m = -1, r = 7.9, q = 2.1
        {"a mod b", "1"},
        {"c div b", "-3"},
        {"c mod b", "-1"},
        {"a div c", "-1"},
        {"a mod c", "0"},
        {"r div q", "3"},
        {"r mod q", "1"},
        {"c div m", "7"},
        {"c mod m", "0"},
        {"a / b", "3.5"},
        {"(a + 1) div (b * 2) mod 3", "2"},
        {"a div z", "error"},
        {"a mod z", "error"},
        {"a / z", "error"},
        {"a div (q - 2.1 + 0.5)", "error"},
    };
    for (const DivCase& c : cases) {
        for (const char* decl : {"var a, b, c, z, m: integer; r, q, x: real; ", ""}) {
            TPascalInterpreter in;
            const QString script = QStringLiteral("%1begin a := 7; b := 2; c := -7; z := 0; m := -1; r := 7.9; q := 2.1;\n"
                                                  "x := %2 end.")
                                       .arg(QString::fromUtf8(decl), QString::fromUtf8(c.expr));
            const bool ok = in.run(script);
            if (QByteArray(c.value) == "error") {
                EXPECT_FALSE(ok) << c.expr << " " << decl;
                EXPECT_EQ(in.errorMessage(), "Строка 2: деление на ноль") << c.expr << " " << decl;
                EXPECT_EQ(in.errorExpression(), QString::fromUtf8(c.expr)) << c.expr << " " << decl;
            } else {
                EXPECT_TRUE(ok) << c.expr << " " << decl << in.errorMessage().toStdString();
                EXPECT_EQ(numberVar(in, "x"), QString::fromUtf8(c.value)) << c.expr << " " << decl;
            }
        }
    }
}

TEST(PascalLimits, NegativeZeroReadsAsZero)
{
    EXPECT_EQ(pasNumberToText(-0.0L), "0");
    EXPECT_EQ(pasNumberToText(-1e-20L), "0");
    EXPECT_EQ(pasNumberToText(-1e-15L), "-0.000000000000001");
    TPascalInterpreter in;
    ASSERT_TRUE(in.run("var s: string; begin s := -0; t := 0 * -1; u := -0.5 * 0 end."));
    EXPECT_EQ(numberVar(in, "s"), "'0'");
    EXPECT_EQ(numberVar(in, "t"), "0");
    EXPECT_EQ(numberVar(in, "u"), "0");
}

} // namespace

struct RangeCase
{
    const char* script;
    const char* message;   // empty: the script runs
};

// Numbers beyond what an array bound or an index can be are errors naming the
// line and the number as written, never an array of some other size.
TEST(PascalLimits, OutOfRangeBoundsAndIndexesAreErrors)
{
    const RangeCase cases[] = {
        {"x := 1;\nvar a: array[0..1e20] of integer;", "Строка 2: граница массива вне допустимых пределов: 1e20"},
        {"var a: array[-1e20..0] of integer;", "Строка 1: граница массива вне допустимых пределов: -1e20"},
        {"var a: array[0..1e5000] of integer;", "Строка 1: граница массива вне допустимых пределов: 1e5000"},
        {"var a: array[0..9223372036854775808] of integer;",
         "Строка 1: граница массива вне допустимых пределов: 9223372036854775808"},
        {"var a: array[-9000000000000000000..9000000000000000000] of integer;",
         "Строка 1: неверные границы массива [-9000000000000000000..9000000000000000000]"},
        {"var a: array[-9223372036854775808..9223372036854775807] of integer;",
         "Строка 1: неверные границы массива [-9223372036854775808..9223372036854775807]"},
        {"const N = 1e19;\nvar a: array[1..N * 2] of integer;", "Строка 2: граница массива вне допустимых пределов: N * 2"},
        {"var a: array[0..16777216] of integer;", "Строка 1: неверные границы массива [0..16777216]"},
        {"var a: array[5..4] of integer;", "Строка 1: неверные границы массива [5..4]"},
        {"var a: array[9223372036854775806..9223372036854775807] of integer;\nbegin a[9223372036854775807] := 1 end.",
         ""},
        {"var a: array[-2..2] of integer;\nbegin a[-2] := 1; a[2] := 1 end.", ""},
        {"var a: array[1..3] of integer;\nbegin a[1e5000 - 1e5000] := 1 end.",
         "Строка 2: индекс NAN вне границ массива 'a' [1..3]"},
        {"s := 'abc';\nc := s[1e5000 - 1e5000]", "Строка 2: индекс NAN вне строки длиной 3"},
    };
    for (const RangeCase& c : cases) {
        TPascalInterpreter in;
        const bool ok = in.run(QString::fromUtf8(c.script));
        if (!*c.message) {
            EXPECT_TRUE(ok) << c.script << " " << in.errorMessage().toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.script;
        EXPECT_EQ(in.errorMessage().toStdString(), c.message) << c.script;
    }
}
