/*
 * Runs Pascal scripts through TPascalInterpreter and checks the variables they leave behind. For
 * scripts that fail, it checks the error code, the message and the failing expression. It also
 * checks how registered host functions see and write their arguments, and how numbers turn into
 * text and back. The Interp helper registers host functions in its constructor: a callback returns
 * its result through its TPasValue, refuses a call by returning false, and fails it by throwing.
 * Variables stay in the interpreter between runs until clearVariables is called, so several tests
 * run more than one script on one object.
 */
#include <gtest/gtest.h>
#include "platform/core/error.h"
#include "platform/pascal/pascal_interpreter.h"

namespace {

// An interpreter with a few host functions that exercise the callback contract.
struct Interp : TPascalInterpreter
{
    // Filled by the Flags function with one character per argument, '1' where that argument was
    // passed by reference.
    QString flags;

    Interp()
    {
        // true and false are plain functions returning 1 and 0; given any argument they return
        // false, which refuses the call.
        registerFunction("true", [](TPascalInterpreter&, TPasArguments& a, TPasValue& r) {
            r.setNumber(1);
            return a.empty();
        });
        registerFunction("false", [](TPascalInterpreter&, TPasArguments& a, TPasValue& r) {
            r.setNumber(0);
            return a.empty();
        });
        registerFunction("Seven", [](TPascalInterpreter&, TPasArguments&, TPasValue& r) {
            r.setNumber(7);
            return true;
        });
        registerFunction("Refuse", [](TPascalInterpreter&, TPasArguments&, TPasValue&) { return false; });
        // The exception's text, taken from the first argument, becomes the run's error message
        // after the line prefix, with code FunctionFailed.
        registerFunction("Boom", [](TPascalInterpreter&, TPasArguments& a, TPasValue&) -> bool {
            throw EQnError(a.at(0).asString());
        });
        // Writes 42 into the first argument and "w" into the second.
        registerFunction("SetOut", [](TPascalInterpreter&, TPasArguments& a, TPasValue&) {
            // A literal or expression argument does not arrive by reference, so passing one makes
            // the call be refused.
            if (a.size() != 2 || !a[0].isByRef() || !a[1].isByRef())
                return false;
            a[0].setNumber(42);
            a[1].setString("w");
            return true;
        });
        // Captures this so the test can read which arguments the interpreter passed as references.
        registerFunction("Flags", [this](TPascalInterpreter&, TPasArguments& a, TPasValue&) {
            flags.clear();
            for (const TPasArgument& x : a)
                flags += x.isByRef() ? '1' : '0';
            return true;
        });
        // Sets an interpreter variable from inside a call; the tests read it after the run,
        // including after a failed run.
        registerFunction("SetGlobal", [](TPascalInterpreter& in, TPasArguments& a, TPasValue&) {
            in.setVariable(a.at(0).asString(), a.at(1).asString());
            return true;
        });
    }

    QString var(const QString& name) const
    {
        TPasValue v;
        if (!getVariable(name, v))
            return "<none>";
        // Strings are quoted so the cases can tell '42' from 42, and numbers go through
        // pasNumberToText, giving forms such as '3.5' or '-3'.
        return v.isString() ? "'" + v.text + "'" : pasNumberToText(v.number);
    }
};

struct RunCase
{
    const char* script;
    std::vector<std::pair<const char*, const char*>> vars;   // name -> number, or 'string'
};

TEST(PascalInterpreter, RunsEveryConstruct)
{
    // -7 div 2 is -3 and -7 mod 2 is -1, so division rounds toward zero. The while case adds the
    // odd numbers 1 to 9, giving 25, and stops with i at 11. In the repeat case, continue still
    // reaches the until test, so n is 1 + 3 + 4 = 8. for 5 to 1 runs no times. 'B' < 'a' holds
    // while 'a' = 'A' does not, although identifiers ignore case.
    const RunCase cases[] = {
        {"x := 1 + 2 * 3", {{"x", "7"}}},
        {"begin a := 10 div 3; b := 10 mod 3; c := 7 / 2; d := -a; e := -7 div 2; f := -7 mod 2 end.",
         {{"a", "3"}, {"b", "1"}, {"c", "3.5"}, {"d", "-3"}, {"e", "-3"}, {"f", "-1"}}},
        {"if 1 > 2 then x := 1 else x := 2;", {{"x", "2"}}},
        {"if 1 < 2 then if 2 < 1 then x := 1 else x := 2", {{"x", "2"}}},
        {"const N = 5; S = 'ab'; L = N * 2 + 1;\nvar i: integer; t: string;\nbegin i := L; t := S + 'c' end.",
         {{"i", "11"}, {"t", "'abc'"}}},
        {"var s: string; n: integer; c: char; b: boolean; r: real;\ns := 12.5; n := '42'; x := c + 'z'",
         {{"s", "'12.5'"}, {"n", "42"}, {"x", "'z'"}, {"b", "0"}, {"r", "0"}}},
        {"var a: array[1..5] of integer; i, sum: integer;\nbegin\n  for i := 1 to 5 do a[i] := i * i;\n"
         "  sum := 0; for i := 1 to 5 do sum := sum + a[i]\nend.",
         {{"sum", "55"}, {"i", "5"}}},
        {"x := 5; case x of 1: r := 'one'; 2, 3: r := 'few'; 4..6: r := 'some' else r := 'many' end",
         {{"r", "'some'"}}},
        {"x := 9; case x of 1: r := 1; else r := 2; r := r * 10 end", {{"r", "20"}}},
        {"s := 'b'; case s of 'a': r := 1; 'b', 'c': r := 2 end", {{"r", "2"}}},
        {"i := 0; n := 0;\nwhile true do begin\n  i := i + 1;\n  if i > 10 then break;\n"
         "  if i mod 2 = 0 then continue;\n  n := n + i\nend",
         {{"n", "25"}, {"i", "11"}}},
        {"i := 0; repeat i := i + 3 until i >= 10", {{"i", "12"}}},
        {"i := 0; n := 0; repeat i := i + 1; if i = 2 then continue; n := n + i until i = 4", {{"n", "8"}}},
        {"n := 0; for i := 3 downto 1 do n := n * 10 + i; for j := 5 to 1 do n := -1", {{"n", "321"}}},
        {"function Fact(n: integer): integer;\nbegin\n  if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1)\nend;\n"
         "function Sq(x: real): real; begin Result := x * x end;\n"
         "begin a := Fact(5); b := Sq(1.5) end.",
         {{"a", "120"}, {"b", "2.25"}}},
        {"procedure Swap(var a, b: integer); var t: integer; begin t := a; a := b; b := t end;\n"
         "x := 1; y := 2; Swap(x, y)",
         {{"x", "2"}, {"y", "1"}}},
        {"var arr: array[0..1] of string;\nprocedure SetIt(var s: string); begin s := s + 'set' end;\n"
         "begin arr[1] := '>'; SetIt(arr[1]); r := arr[1] end.",
         {{"r", "'>set'"}}},
        {"procedure Inner(var v: integer); begin v := v + 1 end;\n"
         "procedure Outer(var w: integer); begin Inner(w); Inner(w) end;\nk := 1; Outer(k)",
         {{"k", "3"}}},
        {"procedure P; begin g := 1; exit; g := 2 end;\nP; x := 1; exit; x := 2", {{"g", "1"}, {"x", "1"}}},
        {"function F(n: integer): integer; begin Result := n; if n > 0 then exit; Result := -1 end;\n"
         "a := F(3); b := F(0)",
         {{"a", "3"}, {"b", "-1"}}},
        {"s := 'it''s'#13#10; l := s[3]; u := 'abc' < 'abd'; v := 'B' < 'a'; w := 'a' = 'A'",
         {{"s", "'it's\r\n'"}, {"l", "'''"}, {"u", "1"}, {"v", "1"}, {"w", "0"}}},
        {"a := not 0; b := (1 = 1) and (2 > 3); c := (1 = 2) or not (3 = 4); d := not 1",
         {{"a", "1"}, {"b", "0"}, {"c", "1"}, {"d", "0"}}},
        {"i := 0; if (i <> 0) and (10 div i > 1) then x := 1 else x := 2", {{"x", "2"}}},
        {"{ one } (* two *) // three\nBEGIN X := 1; x := X + 1; { multi\nline } END.", {{"x", "2"}}},
        {"a := Seven; Seven; b := Seven() + 1; Flags", {{"a", "7"}, {"b", "8"}}},
        {"s := 'abc'; s[2] := 'X'", {{"s", "'aXc'"}}},
        {"a := $FF; b := 1.5e2; c := 2.5E-1", {{"a", "255"}, {"b", "150"}, {"c", "0.25"}}},
        {"s := ''; for i := 1 to 3 do s := s + 'ab'", {{"s", "'ababab'"}}},
        {"i := 0; while i < 2 do begin if i = 1 then y := x; x := 5; i := i + 1 end", {{"y", "5"}}},
        {"Seven := 3; a := Seven", {{"a", "3"}}},
        {"function Fib(n: integer): integer;\nbegin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2) end;\n"
         "x := Fib(15)",
         {{"x", "610"}}},
        {"function SumSq(n: integer): integer;\nvar a: array[1..10] of integer; i: integer;\n"
         "begin Result := 0; for i := 1 to n do begin a[i] := i * i; Result := Result + a[i] end end;\n"
         "function Fresh(k: integer): integer; var a: array[0..1] of integer; begin Result := a[0]; a[0] := k end;\n"
         "x := SumSq(3) + SumSq(2); y := Fresh(5) + Fresh(6)",
         {{"x", "19"}, {"y", "0"}}},
        {"function Twice(s: string): string; begin Twice := s + s end;\nconst T: integer = 5;\n"
         "r := Twice(12); T := T + 1",
         {{"r", "'1212'"}, {"T", "6"}}},
        {"begin end.", {}},
        {"", {}},
        {"begin x := 1 end. garbage follows", {{"x", "1"}}},
    };
    // Declared but unassigned b and r read 0, and a short-circuit and skips 10 div 0. Each call
    // gets a fresh local array, so Fresh gives 0 + 0. A string parameter turns 12 into '12', and
    // text after the final end. is ignored.
    for (const RunCase& c : cases) {
        // A fresh interpreter for each case keeps the variables of earlier scripts out of the next
        // one.
        Interp in;
        const bool ok = in.run(QString::fromUtf8(c.script));
        EXPECT_TRUE(ok) << c.script << "\n" << in.errorMessage().toStdString();
        for (const auto& [name, value] : c.vars)
            EXPECT_EQ(in.var(name), QString::fromUtf8(value)) << c.script << "\nvariable " << name;
    }
}

struct ErrorCase
{
    const char* script;
    int code;
    const char* message;      // expected prefix
    const char* expression;   // failing expression text
};

TEST(PascalInterpreter, ReportsErrorsWithLineAndExpression)
{
    using I = TPascalInterpreter;
    // Reading an unknown identifier is a SyntaxError, while reading a known but never-assigned
    // one, like z behind a false if, is a RuntimeError. Unsupported constructs such as try, with
    // or sets are rejected by name, with the offending token as the expression.
    const ErrorCase cases[] = {
        {"x := 1 +", I::SyntaxError, "Строка 1: ожидалось выражение, найдено конец текста", ""},
        {"x := 1;\nx := y + 1", I::SyntaxError, "Строка 2: неизвестный идентификатор 'y'", "y"},
        {"x := 1;\ny := x / 0", I::RuntimeError, "Строка 2: деление на ноль", "x / 0"},
        {"x := 1 mod 0", I::RuntimeError, "Строка 1: деление на ноль", "1 mod 0"},
        {"x := 'a' + 1", I::RuntimeError, "Строка 1: несовместимые типы в операции '+'", "'a' + 1"},
        {"x := 'a' * 'b'", I::RuntimeError, "Строка 1: операция '*' неприменима к строкам", "'a' * 'b'"},
        {"x := 1;\ntry x := 2 except end", I::SyntaxError, "Строка 2: конструкция 'try' не поддерживается", "try"},
        {"with a do b := 1", I::SyntaxError, "Строка 1: конструкция 'with' не поддерживается", "with"},
        {"x := 1 shl 2", I::SyntaxError, "Строка 1: конструкция 'shl' не поддерживается", "shl"},
        {"x := 1 in 2", I::SyntaxError, "Строка 1: конструкция 'in' не поддерживается", "in"},
        {"type T = integer;", I::SyntaxError, "Строка 1: конструкция 'type' не поддерживается", "type"},
        {"goto 10", I::SyntaxError, "Строка 1: конструкция 'goto' не поддерживается", "goto"},
        {"x := [1, 2]", I::SyntaxError, "Строка 1: конструкция 'множество' не поддерживается", "["},
        {"var a: array of integer;", I::SyntaxError, "Строка 1: конструкция 'array of' не поддерживается", "array"},
        {"var a: array[1..2, 1..2] of integer;", I::SyntaxError,
         "Строка 1: конструкция 'многомерный массив' не поддерживается", ","},
        {"x := Form1.Caption", I::SyntaxError, "Строка 1: конструкция '.' после 'Form1' не поддерживается", "."},
        {"procedure A; procedure B; begin end; begin end;", I::SyntaxError,
         "Строка 1: конструкция 'вложенная процедура' не поддерживается", "procedure"},
        {"var a: array[1..3] of integer;\nbegin\n  a[4] := 1\nend.", I::RuntimeError,
         "Строка 3: индекс 4 вне границ массива 'a' [1..3]", "a[4]"},
        {"function F(n: integer): integer; begin Result := F(n + 1) end;\nx := F(1)", I::RuntimeError,
         "Строка 1: слишком глубокая рекурсия при вызове 'F'", "F(n + 1)"},
        {"break", I::SyntaxError, "Строка 1: 'break' вне цикла", "break"},
        {"x := 1;\n  x := Refuse(1, 'a')", I::CallRefused, "Строка 2: функция 'Refuse' отклонила вызов", "Refuse(1, 'a')"},
        {"x := 1;\nBoom('bad thing')", I::FunctionFailed, "Строка 2: bad thing", "Boom('bad thing')"},
        {"s := 'abc'; c := s[5]", I::RuntimeError, "Строка 1: индекс 5 вне строки длиной 3", "s[5]"},
        {"if false then z := 1;\nx := z", I::RuntimeError, "Строка 2: переменной 'z' не присвоено значение", "z"},
        {"procedure P(var a: integer); begin end;\nP(5)", I::SyntaxError,
         "Строка 2: параметр-переменная 'P' требует переменную", "5"},
        {"procedure P(a: integer); begin end;\nP(1, 2)", I::SyntaxError,
         "Строка 2: неверное число параметров при вызове 'P': нужно 1, передано 2", "P(1, 2)"},
        {"x := 1 x := 2", I::SyntaxError, "Строка 1: ожидалось ';', найдено 'x'", "x"},
        {"s := 'abc", I::SyntaxError, "Строка 1: не закрыта строка", "'abc"},
        {"x := 1; { unclosed", I::SyntaxError, "Строка 1: не закрыт комментарий '{'", "{"},
        {"if 'a' then x := 1", I::RuntimeError, "Строка 1: условие должно быть логическим значением", "'a'"},
        {"var n: integer;\nn := 'abc'", I::RuntimeError, "Строка 2: нельзя преобразовать 'abc' в число", "n"},
        {"const C = 1;\nC := 2", I::SyntaxError, "Строка 2: нельзя присвоить значение константе 'C'", "C"},
        {"var a: array[1..2] of integer;\nx := a", I::SyntaxError, "Строка 2: массив 'a' используется без индекса", "a"},
        {"x := 1; x(2)", I::SyntaxError, "Строка 1: 'x' не является функцией", "x(2)"},
        {"x := 1; x", I::SyntaxError, "Строка 1: ожидался вызов процедуры, найдена переменная 'x'", "x"},
        {"procedure P; begin end;\nx := P + 1", I::SyntaxError, "Строка 2: процедура 'P' не возвращает значения", "P"},
        {"var x: integer; x: string;", I::SyntaxError, "Строка 1: повторное объявление 'x'", "x"},
        {"var x: TFoo;", I::SyntaxError, "Строка 1: неизвестный тип 'TFoo'", "TFoo"},
        {"x := 2 ^ 3", I::SyntaxError, "Строка 1: конструкция '^' не поддерживается", "^"},
        {"s := 'ab'; s[1] := 'xy'", I::RuntimeError, "Строка 1: символу строки можно присвоить только один символ", "s[1]"},
    };
    for (const ErrorCase& c : cases) {
        Interp in;
        EXPECT_FALSE(in.run(QString::fromUtf8(c.script))) << c.script;
        EXPECT_EQ(in.errorCode(), c.code) << c.script << "\n" << in.errorMessage().toStdString();
        // Only the prefix is compared, so any text the interpreter adds after it does not fail the
        // case.
        EXPECT_TRUE(in.errorMessage().startsWith(QString::fromUtf8(c.message)))
            << c.script << "\n" << in.errorMessage().toStdString();
        // The failing expression must match exactly; it is empty for the error at the end of the
        // text.
        EXPECT_EQ(in.errorExpression(), QString::fromUtf8(c.expression)) << c.script;
    }
}

TEST(PascalInterpreter, RegisteredFunctionsWriteBackAndSeeReferences)
{
    Interp in;
    // Flags sees n and arr[1] as references and 1, n + 1 and 'x' as values, giving 10010. n did
    // not exist before SetOut created it.
    ASSERT_TRUE(in.run("var arr: array[1..2] of string;\n"
                       "begin SetOut(n, arr[2]); r := arr[2]; Flags(n, 1, n + 1, arr[1], 'x') end."))
        << in.errorMessage().toStdString();
    EXPECT_EQ(in.var("n"), "42");   // created by the call, written back
    EXPECT_EQ(in.var("r"), "'w'");
    EXPECT_EQ(in.flags, "10010");

    // A typed target converts what the function writes.
    ASSERT_TRUE(in.run("var s: string; k: string; begin SetOut(s, k) end.")) << in.errorMessage().toStdString();
    EXPECT_EQ(in.var("s"), "'42'");
    // Writing 'w' into integer k cannot be converted, so the run fails with RuntimeError.
    EXPECT_FALSE(in.run("var k: integer; t: integer; begin SetOut(t, k) end."));
    EXPECT_EQ(in.errorCode(), TPascalInterpreter::RuntimeError);

    // Through a var parameter of a script routine to the caller's variable.
    ASSERT_TRUE(in.run("procedure P(var a, b: string); begin SetOut(a, b) end;\nx := ''; y := ''; P(x, y)"));
    EXPECT_EQ(in.var("x"), "42");
    EXPECT_EQ(in.var("y"), "'w'");
}

TEST(PascalInterpreter, VariablesOutliveTheRunAndFailures)
{
    Interp in;
    // A variable set before a run is visible to the script.
    in.setVariable("Preset", "abc");
    ASSERT_TRUE(in.run("r := Preset + '!'; SetGlobal('Made', 'yes')"));
    EXPECT_EQ(in.var("r"), "'abc!'");
    // Names are looked up ignoring case, so MADE finds Made.
    EXPECT_EQ(in.var("MADE"), "'yes'");

    // A throwing function ends the run; what ran before stays readable.
    EXPECT_FALSE(in.run("before := 1; SetGlobal('Ext', 'stop'); Boom('x'); after := 1"));
    EXPECT_EQ(in.errorCode(), TPascalInterpreter::FunctionFailed);
    EXPECT_EQ(in.var("before"), "1");
    EXPECT_EQ(in.var("Ext"), "'stop'");
    EXPECT_EQ(in.var("after"), "<none>");

    in.clearVariables();
    EXPECT_FALSE(in.hasVariable("before"));
    ASSERT_TRUE(in.run("x := 1"));
    // A successful run clears the error code and message left by the failed run.
    EXPECT_EQ(in.errorCode(), 0);
    EXPECT_TRUE(in.errorMessage().isEmpty());
}

TEST(PascalInterpreter, ListsFunctionsInRegistrationOrder)
{
    TPascalInterpreter in;
    // The arguments are name, callback, description and group; both callbacks here are empty.
    in.registerFunction("B", {}, "second", "G1");
    in.registerFunction("a", {}, "", "G2");
    EXPECT_EQ(in.functionNames(), QStringList({"B", "a"}));
    EXPECT_EQ(in.functionDescriptions(), QStringList({"second", ""}));
    // functionGroup takes an index in registration order, so 1 is the second function, a.
    EXPECT_EQ(in.functionGroup(1), "G2");
    // An empty callback fails the run when a script calls it.
    EXPECT_FALSE(in.run("x := A(1)"));
    EXPECT_EQ(in.errorCode(), TPascalInterpreter::CallRefused);
}

TEST(PascalInterpreter, NumbersToText)
{
    // Results keep 15 significant digits, as 1/3 shows, and whole numbers print without a point.
    EXPECT_EQ(pasNumberToText(1.0L / 3), "0.333333333333333");
    EXPECT_EQ(pasNumberToText(100), "100");
    EXPECT_EQ(pasNumberToText(-0.5), "-0.5");
    EXPECT_EQ(pasNumberToText(2.5), "2.5");
    long double n = 0;
    // Spaces around the text and an exponent are accepted, so ' -1.5e2 ' gives -150.
    EXPECT_TRUE(pasTextToNumber(" -1.5e2 ", n));
    EXPECT_EQ(double(n), -150.0);
    // Each of these fails: a decimal comma, hex, inf, a bare exponent, a lone point, trailing
    // letters and empty text.
    for (const char* bad : {"", "1,5", "0x10", "inf", "1e", ".", "12a"})
        EXPECT_FALSE(pasTextToNumber(bad, n)) << bad;
}

} // namespace
