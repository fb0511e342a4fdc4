#pragma once
#include <QString>
#include <vector>
#include "platform/pascal/pascal_interpreter.h"

// One function of the script library: the name scripts write, the callback,
// the Russian description the script editor shows and the Russian group.
struct TScriptFunctionInfo
{
    QString name;
    TPasFunction callback;
    QString description;
    QString group;
};

// Registers the 104 script functions on a fresh interpreter, in their fixed
// order and groups: the standard functions and the host's (a host function
// whose callback is not filled yet fails a script that calls it).
void RegisterFunctionLibrary(TPascalInterpreter& interpreter);

// The library's names in registration order with their groups.
struct TScriptFunctionSlot
{
    QString name;
    QString group;
};
const std::vector<TScriptFunctionSlot>& scriptFunctionOrder();

// The standard functions (strings, date and time, arithmetic, logic,
// colours); order does not matter here, registration follows scriptFunctionOrder.
const std::vector<TScriptFunctionInfo>& standardScriptFunctions();

// Format of the script library: each "%" specifier is applied to the next
// argument in turn, the text between specifiers is kept. Throws
// EConvertError for a specifier that fits neither a number nor a string.
QString scriptFormat(const QString& format, const TPasArguments& args, size_t firstArg);
