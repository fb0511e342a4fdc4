#pragma once
#include <QDateTime>
#include <functional>
#include <vector>
#include "meta/script_function_library.h"

// The script functions that reach the document (data source, databases,
// variables, dialogs, controls, files, exceptions), with their descriptions
// and groups. They work on the context of the run under way (script_runner.h).
const std::vector<TScriptFunctionInfo>& hostScriptFunctions();

// What the widgets layer lends the control and colour functions. Each gives
// true when done; error (preset to the form message) says why not.
struct TQnScriptControlHost
{
    // A control of the application's main form takes the colour (0x00BBGGRR).
    std::function<bool(const QString& control, int color, QString& error)> setColor;
    // A control of the open form of that name is shown or hidden.
    std::function<bool(const QString& form, const QString& control, bool visible, QString& error)> setVisible;
    // The colour dialog; true with the chosen colour.
    std::function<bool(int& color)> chooseColor;
};
void SetScriptControlHost(TQnScriptControlHost host);

// The file's birth time where the file system records it, else its last
// modification time; local time.
QDateTime FileCreationTime(const QString& fileName);
