/*
 * Checks the function library that RegisterFunctionLibrary adds to a TPascalInterpreter. One test
 * checks the registered names, their order, the count per group and the description texts. The
 * other tests pass short scripts through run and compare the variable r with an expected text.
 * Each call to run builds a fresh interpreter, so variables and registrations never carry from one
 * case into the next. An expected value is one of three things: r's value, the word refused when
 * the interpreter reports CallRefused, or failed followed by the error message with its leading
 * part cut off.
 */
#include <gtest/gtest.h>
#include <QMap>
#include "meta/script_function_library.h"

namespace {

// Runs a script on an interpreter with the library and returns the variable
// r as number text or 'string', or "refused" / "failed: message".
QString run(const char* script)
{
    // A new interpreter per script keeps variables such as s, v or c from one case out of the
    // others.
    TPascalInterpreter in;
    RegisterFunctionLibrary(in);
    if (!in.run(QString::fromUtf8(script))) {
        // section(": ", 1) keeps everything after the first ": " separator, so a message "A: B: C"
        // is compared as "B: C".
        const QString msg = in.errorMessage().section(QStringLiteral(": "), 1);
        // A refused call maps to the single word refused whatever its message, so these cases only
        // pin that the call was rejected, not why.
        if (in.errorCode() == TPascalInterpreter::CallRefused)
            return QStringLiteral("refused");
        return QStringLiteral("failed: ") + msg;
    }
    TPasValue v;
    if (!in.getVariable("r", v))
        return QStringLiteral("<none>");
    // Strings get single quotes so that the text '42' and the number 42 stay distinct. A true
    // comparison comes out as the number 1.
    return v.isString() ? "'" + v.text + "'" : pasNumberToText(v.number);
}

struct Case
{
    const char* script;
    const char* expected;
};

// Each case is compared on its own and tagged with its script, so one failing line does not hide
// the rest.
void check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), QString::fromUtf8(c.expected)) << c.script;
}

// Names are checked by index, so inserting or reordering a registration shifts these slices as
// well as the total.
TEST(ScriptFunctionLibrary, RegistersTheLibraryInOrderWithGroups)
{
    TPascalInterpreter in;
    RegisterFunctionLibrary(in);
    // ASSERT rather than EXPECT, because the slices and index loops below assume 104 entries.
    ASSERT_EQ(in.functionCount(), 104);
    const QStringList names = in.functionNames();
    EXPECT_EQ(names.first(), "Val");
    EXPECT_EQ(names.mid(16, 3), QStringList({"Now", "Date", "Time"}));
    EXPECT_EQ(names.mid(57, 2), QStringList({"SetControlColor", "SetControlVisibility"}));
    EXPECT_EQ(names.mid(76, 2), QStringList({"true", "false"}));
    EXPECT_EQ(names.last(), "FileCreationDate");

    QMap<QString, int> perGroup;
    for (int i = 0; i < in.functionCount(); ++i)
        ++perGroup[in.functionGroup(i)];
    // The totals add up to 104. The index slices above fit groups laid out in the order written
    // here: strings 0-15, date/time 16-34, arithmetic 35-56, element properties 57-58, and on
    // through logic at 76-77 to files at 101-103.
    const QMap<QString, int> expected = {
        {"Строки", 16}, {"Дата/время", 19}, {"Арифметические операции", 22}, {"Свойства элементов", 2},
        {"Работа с источником", 5}, {"Работа с базой данных", 5}, {"Работа с переменными", 3}, {"Диалоги", 4},
        {"Логические", 2}, {"Цвета", 22}, {"Исключения", 1}, {"Файлы", 3}};
    EXPECT_EQ(perGroup, expected);

    // names is in registration order, so a name's position in it is the index that
    // functionDescription takes.
    auto description = [&](const QString& name) { return in.functionDescription(int(names.indexOf(name))); };
    // A full description is a phrase, two spaces, then the Pascal signature. The exact spacing is
    // compared, including the extra spaces inside the ExecSQL text.
    EXPECT_EQ(description("Val"), "Преобразование строки в число  Val(S; var V; var Code: Integer)");
    EXPECT_EQ(description("Delete"), "Удалить подстроку из строки  Delete(var S: string; Index, Count:Integer)");
    EXPECT_EQ(description("Format"), "Форматировать строку  Format(const Format: string; const Args: array of const): string");
    EXPECT_EQ(description("IncMonth"),
              "Увеличить месяц в заданной дате  IncMonth(const Date: TDateTime; NumberOfMonths: Integer = 1): TDateTime");
    EXPECT_EQ(description("YearsBetween"),
              "Приблизительное число лет между двумя датами  YearsBetween(const ANow, AThen: TDateTime): Integer");
    EXPECT_EQ(description("Inc"), "Увеличение значения на N  Inc(var X [ ; N: Longint ])");
    EXPECT_EQ(description("Length"), "Длина строки  Length(S): Integer");
    EXPECT_EQ(description("Round"), "Округдение до ближайшего целого");
    EXPECT_EQ(description("Max"), "Наибольшее из двух чисел");
    EXPECT_EQ(description("ExecSQL"), "Выполнить  модифицирующий SQL запрос   ExecSQL(Alias: string; SQL: string)");

    // No description: the trigonometry and its kin, the logic words and the colours;
    // every other standard function has "phrase  signature" (Abs..Trunc, Min, Max are phrases).
    const QStringList bare = {"Sin", "Cos", "Tan", "ArcSin", "ArcCos", "ArcTan", "Exp", "Ln", "IntPower", "Sqr", "Sqrt"};
    const QStringList phrases = {"Abs", "Int", "Frac", "Round", "Ceil", "Floor", "Trunc", "Min", "Max"};
    // There are three tiers. The two word-only groups and the bare list must have no description.
    // The phrases must have text without the two-space separator. Every other name in the three
    // standard groups must contain two spaces followed by its own name. Names in the remaining
    // groups are not checked.
    for (int i = 0; i < in.functionCount(); ++i) {
        const QString g = in.functionGroup(i);
        const QString n = names[i];
        const QString d = in.functionDescription(i);
        if (g == "Логические" || g == "Цвета" || bare.contains(n)) {
            EXPECT_TRUE(d.isEmpty()) << n.toStdString();
        } else if (phrases.contains(n)) {
            EXPECT_FALSE(d.isEmpty() || d.contains("  ")) << n.toStdString();
        } else if (g == "Строки" || g == "Дата/время" || g == "Арифметические операции") {
            // Prefixing n checks that the signature part starts with the function's own name, as
            // in "Length(S): Integer".
            EXPECT_TRUE(d.contains("  " + n)) << n.toStdString();
        }
    }
}

// Positions and counts are truncated (Copy at 2.9 starts at 2). Out-of-range Copy, Delete and
// Insert clamp or do nothing instead of failing. Format leaves an empty slot for a missing
// argument and keeps a trailing lone %.
TEST(ScriptFunctionLibrary, StringFunctions)
{
    // Val puts into c the 1-based position of the first character it cannot read ('12a' gives 3,
    // an empty string 1) and 0 on success. Delete both changes its variable and returns the new
    // text, hence 'aef/aef'. A literal passed where a variable is needed is refused.
    check({
        {"r := FloatToStr(1/3)", "'0.333333333333333'"},
        {"r := FloatToStr(100)", "'100'"},
        {"r := FloatToStr(-2.5)", "'-2.5'"},
        {"r := FloatToStr('1')", "refused"},
        {"r := IntToStr(2.7)", "'2'"},
        {"r := IntToStr(-0.5)", "'-0'"},
        {"r := StrToInt('42')", "42"},
        {"r := StrToInt('4x')", "failed: '4x' не является корректным целым числом"},
        {"r := StrToFloat(' 2.5 ')", "2.5"},
        {"r := StrToFloat('2,5')", "refused"},
        {"r := Copy('abcdef', 2.9, 2)", "'bc'"},
        {"r := Copy('abc', 0, 2) + Copy('abc', 5, 1) + Copy('abc', 2, -1)", "'ab'"},
        {"r := Pos('cd', 'abcdef') * 10 + Pos('CD', 'abcdef')", "30"},
        {"r := Pos('', 'abc')", "0"},
        {"r := Length('абв')", "3"},
        {"r := Length(5)", "refused"},
        {"r := Trim(#9' a '#13) + '|' + TrimLeft('  a ') + '|' + TrimRight(' a  ')", "'a|a | a'"},
        {"r := UpperCase('абв abc') + LowerCase('ЁЖ XY')", "'АБВ ABCёж xy'"},
        {"r := Format('%d items, %s', 5, 'ok')", "'5 items, ok'"},
        {"r := Format('%.2f', 2)", "'2.00'"},
        {"r := Format('abc')", "refused"},
        {"r := Format(1, 2)", "refused"},
        {"r := Format('[%5d|%-4s|%x|%.3d]', 42, 'ab', 255, 7)", "'[   42|ab  |FF|007]'"},
        {"r := Format('%d and %d', 1)", "'1 and '"},
        {"r := Format('%d%', 5)", "'5%'"},
        {"r := Format('%d', 2.9) + Format(' %n', 1234567.891)", "'2 1,234,567.89'"},
        {"r := Format('%.3e', 1234.5)", "'1.23E+003'"},
        {"r := Format('%s', 5)", "failed: Формат '%s' неверен или несовместим с аргументом"},
        {"r := Format('%d', 'a')", "failed: Формат '%d' неверен или несовместим с аргументом"},
        {"Val('12.5', v, c); r := FloatToStr(v) + '/' + IntToStr(c)", "'12.5/0'"},
        {"Val('12a', v, c); r := c", "3"},
        {"Val('', v, c); r := c", "1"},
        {"Val('1', 2, c)", "refused"},
        {"s := 'abcdef'; r := Delete(s, 2, 3) + '/' + s", "'aef/aef'"},
        {"s := 'abcdef'; Delete(s, 10, 1); Delete(s, 0, 1); r := s", "'abcdef'"},
        {"s := 'abcdef'; Insert('XY', s, 3); r := s", "'abXYcdef'"},
        {"s := 'ab'; Insert('<', s, 0); Insert('>', s, 99); r := s", "'<ab>'"},
        {"Delete('abc', 1, 1)", "refused"},
    });
}

// Dates are day numbers with the time of day as the fraction. DayOfWeek gives 7 for day 0 and 2
// for Monday 3 June 2024. IncMonth clamps to the month's last day (31 January plus one month is 29
// February) and keeps the fraction, so the 0.5 survives.
TEST(ScriptFunctionLibrary, DateAndTimeFunctions)
{
    // The decoded time is packed into one number: 13*1000000 + 45*10000 + 30*100 + 250/1000 =
    // 13453000.25. The Between functions count whole units in either argument order:
    // DaysBetween(1.75, 0) is 1, and the 60 days from 1 January to 1 March give 1 month.
    check({
        {"r := DayOfWeek(0)", "7"},
        {"r := DayOfWeek(EncodeDate(2024, 6, 3))", "2"},
        {"r := DateToStr(EncodeDate(2024, 2, 29))", "'29.02.2024'"},
        {"r := EncodeDate(2023, 2, 29)", "failed: Неверный аргумент для кодирования даты"},
        {"r := EncodeTime(25, 0, 0, 0)", "failed: Неверный аргумент для кодирования времени"},
        {"r := EncodeDate('2024', 1, 1)", "refused"},
        {"r := DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1))", "'29.02.2024'"},
        {"r := DateToStr(IncMonth(EncodeDate(2024, 3, 15), -3))", "'15.12.2023'"},
        {"r := IncMonth(EncodeDate(2024, 3, 15) + 0.5, 1) - EncodeDate(2024, 4, 15)", "0.5"},
        {"r := IncMonth(EncodeDate(2024, 3, 15))", "refused"},
        {"x := DecodeDate(EncodeDate(2023, 7, 9), y, m, d); r := y * 10000 + m * 100 + d", "20230709"},
        {"DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms); r := h * 1000000 + n * 10000 + s * 100 + ms / 1000",
         "13453000.25"},
        {"r := FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 0, 0))", "'2024-05-06 07:08'"},
        {"r := TimeToStr(EncodeTime(9, 5, 3, 0))", "'9:05:03'"},
        {"r := StrToDate('01.02.2024') = EncodeDate(2024, 2, 1)", "1"},
        {"r := StrToDate('xx')", "failed: 'xx' не является корректной датой"},
        {"r := StrToTime('12:30') = EncodeTime(12, 30, 0, 0)", "1"},
        {"r := StrToTime('25:99')", "failed: '25:99' не является корректным временем"},
        {"r := YearsBetween(EncodeDate(2020, 1, 1), EncodeDate(2024, 1, 1))", "4"},
        {"r := MonthsBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 1))", "1"},
        {"r := DaysBetween(1.75, 0)", "1"},
        {"r := HoursBetween(EncodeTime(1, 0, 0, 0), 0)", "1"},
        {"r := MinutesBetween(0, EncodeTime(0, 30, 0, 0))", "30"},
        {"r := DaysBetween(1)", "refused"},
        {"r := (Now - Date < 1) and (Time < 1) and (Date = Int(Now))", "1"},
        {"r := Now(1)", "refused"},
    });
}

// Round sends halves to the even neighbour: 2.5→2, 3.5→4, 2.6→3, giving 2*1000+4*100+3 = 2403.
// Int(-2.7) is -2 and Trunc(-2.9) is -2, so -20 + -2 = -22. Ceil(2.1)*10 + Floor(-2.1) = 30 - 3 =
// 27.
TEST(ScriptFunctionLibrary, ArithmeticFunctions)
{
    // Inc and Dec truncate their step: 5+1+10 = 16, minus 2 (from 2.9) is 14, minus 1 is 13.
    // IntPower likewise uses 10 for 10.9. Min and Max take one or more values of a single kind and
    // compare strings by code point, so 'B' is less than 'a'.
    check({
        {"r := Round(2.5) * 1000 + Round(3.5) * 100 + Round(2.6)", "2403"},
        {"r := Round(-2.5)", "-2"},
        {"r := Round(-2.6)", "-3"},
        {"r := Int(-2.7) * 10 + Trunc(-2.9)", "-22"},
        {"r := Frac(2.75)", "0.75"},
        {"r := Ceil(2.1) * 10 + Floor(-2.1)", "27"},
        {"r := Format('%.0f %.0f %.0f', Trunc(-0.5), Ceil(-0.5), Int(-0.5))", "'0 0 0'"},
        {"r := Abs(-3) + Sqr(3) + Sqrt(16)", "16"},
        {"r := IntPower(2, 10.9)", "1024"},
        {"r := Exp(0) + Ln(1) + Sin(0) + Cos(0) + Tan(0) + ArcSin(0) + ArcCos(1) + ArcTan(0)", "2"},
        {"r := Sqrt(-1)", "failed: Недопустимая операция с плавающей точкой"},
        {"r := Ln(0)", "failed: Недопустимая операция с плавающей точкой"},
        {"r := Abs('1')", "refused"},
        {"r := 5; Inc(r); Inc(r, 10); Dec(r, 2.9); Dec(r)", "13"},
        {"Inc(5)", "refused"},
        {"s := 'a'; Inc(s)", "refused"},
        {"r := Max(3, 7, 5)", "7"},
        {"r := Max('b', 'a')", "'b'"},
        {"r := Max(3, 'a')", "refused"},
        {"r := Min('B', 'a') + Min('x')", "'Bx'"},
        {"r := Min(2, 1, 1)", "1"},
        {"r := Max()", "refused"},
    });
}

// true and false act as the numbers 1 and 0, and colour names are plain numbers with red in the
// low byte (clRed is 255, clBlue is $FF0000). Both kinds are refused when called with arguments.
TEST(ScriptFunctionLibrary, LogicColoursAndHostPlaceholders)
{
    check({
        {"r := true * 10 + false", "10"},
        {"if true then r := 'yes'", "'yes'"},
        {"r := true(1)", "refused"},
        {"r := clRed", "255"},
        {"r := clBlue = $FF0000", "1"},
        {"r := clSkyBlue + clMoneyGreen - $F0CAA6 - $C0DCC0", "0"},
        {"r := clWhite + clBlack", "16777215"},
        {"r := clMedGray = $A4A0A0", "1"},
        {"r := clRed(1)", "refused"},
    });
    // Outside a script run a host function has nothing to work on and ends
    // the run, saying why.
    TPascalInterpreter in;
    RegisterFunctionLibrary(in);
    EXPECT_FALSE(in.run("x := GetVarValue('A')"));
    // A host call that cannot do its work reports FunctionFailed, not CallRefused. errorExpression
    // holds the call's own text, not the whole assignment statement.
    EXPECT_EQ(in.errorCode(), TPascalInterpreter::FunctionFailed);
    EXPECT_TRUE(in.errorMessage().contains("Не указан объект переменных окружения.")) << qPrintable(in.errorMessage());
    EXPECT_EQ(in.errorExpression(), "GetVarValue('A')");
}

} // namespace
