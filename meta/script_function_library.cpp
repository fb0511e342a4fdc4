/*
 * Fixes the order and grouping of the script functions and registers them on an interpreter.
 * scriptFunctionOrder flattens a table of group captions and names into one list, built once.
 * RegisterFunctionLibrary looks each name up in a map built once from the standard and host
 * function tables, then registers it with that callback and description under the group taken from
 * the order. A name found in neither table is still registered, with an empty callback and
 * description.
 */
#include "meta/script_function_library.h"
#include <QHash>
#include "meta/host_script_functions.h"

const std::vector<TScriptFunctionSlot>& scriptFunctionOrder()
{
    // The lambda runs only on the first call; every later call returns the same vector.
    static const std::vector<TScriptFunctionSlot> order = [] {
        const std::vector<std::pair<QString, QStringList>> groups = {
            {QStringLiteral("Строки"),
             {"Val", "IntToStr", "StrToInt", "FloatToStr", "StrToFloat", "Copy", "Pos", "Length", "Insert", "Delete",
              "Trim", "TrimLeft", "TrimRight", "UpperCase", "LowerCase", "Format"}},
            {QStringLiteral("Дата/время"),
             {"Now", "Date", "Time", "DateToStr", "StrToDate", "TimeToStr", "StrToTime", "FormatDateTime", "DayOfWeek",
              "IncMonth", "DecodeDate", "DecodeTime", "EncodeDate", "EncodeTime", "YearsBetween", "MonthsBetween",
              "DaysBetween", "HoursBetween", "MinutesBetween"}},
            {QStringLiteral("Арифметические операции"),
             {"Abs", "Int", "Frac", "Round", "Ceil", "Floor", "Trunc", "Sin", "Cos", "Tan", "ArcSin", "ArcCos", "ArcTan",
              "Exp", "Ln", "IntPower", "Sqr", "Sqrt", "Inc", "Dec", "Min", "Max"}},
            {QStringLiteral("Свойства элементов"), {"SetControlColor", "SetControlVisibility"}},
            {QStringLiteral("Работа с источником"), {"Append", "Post", "GetFieldValue", "SetFieldValue", "ActivateLink"}},
            {QStringLiteral("Работа с базой данных"),
             {"CURRENT_CONNECTION", "ExecSQL", "OpenQuery", "RecordCount", "FieldByName"}},
            {QStringLiteral("Работа с переменными"), {"GetVarValue", "SetVarValue", "CallVariable"}},
            {QStringLiteral("Диалоги"), {"ShowMessage", "InputQuery", "YesNo", "ColorDialog_Execute"}},
            {QStringLiteral("Логические"), {"true", "false"}},
            {QStringLiteral("Цвета"),
             {"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray", "clSilver", "clRed",
              "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clLtGray", "clDkGray", "clWhite", "clSkyBlue",
              "clCream", "clMedGray", "clMoneyGreen"}},
            {QStringLiteral("Исключения"), {"RaiseException"}},
            {QStringLiteral("Файлы"), {"FileExists", "FileAge", "FileCreationDate"}},
        };
        std::vector<TScriptFunctionSlot> out;
        // Groups keep their listed order and names their order within a group, so the slots read
        // group by group.
        for (const auto& [group, names] : groups)
            for (const QString& n : names)
                out.push_back({n, group});
        return out;
    }();
    return order;
}

void RegisterFunctionLibrary(TPascalInterpreter& interpreter)
{
    // Host functions are inserted after the standard ones, so a host entry with the same name
    // replaces the standard one; the map keeps pointers into the vectors the two functions return
    // by reference.
    static const QHash<QString, const TScriptFunctionInfo*> byName = [] {
        QHash<QString, const TScriptFunctionInfo*> h;
        for (const TScriptFunctionInfo& f : standardScriptFunctions())
            h.insert(f.name, &f);
        for (const TScriptFunctionInfo& f : hostScriptFunctions())
            h.insert(f.name, &f);
        return h;
    }();
    for (const TScriptFunctionSlot& slot : scriptFunctionOrder()) {
        const TScriptFunctionInfo* f = byName.value(slot.name, nullptr);
        // The group registered comes from the slot, never from the info's own group field.
        interpreter.registerFunction(slot.name, f ? f->callback : TPasFunction(), f ? f->description : QString(),
                                     slot.group);
    }
}
