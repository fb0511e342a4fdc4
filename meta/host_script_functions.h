#pragma once
#include <vector>
#include "meta/script_function_library.h"

// The script functions that reach the document (data source, databases,
// variables, dialogs, controls, files, exceptions), with their descriptions
// and groups. Their callbacks are filled in here by the host layer; an entry
// without a callback fails the script that calls it.
const std::vector<TScriptFunctionInfo>& hostScriptFunctions();
