#pragma once
#include <QString>
#include <functional>

class TDataSource;

// Applies a fast-choice key code to the record of a data source. The layer
// that knows meta sources installs the program-wide applier here, so the
// data-aware combo edit can use it without that layer linking widgets.
using TApplyKeyCodeEvent =
    std::function<void(TDataSource* source, const QString& dataField, const QString& keyCode)>;

// The installed applier (empty until a layer installs one).
const TApplyKeyCodeEvent& DefaultApplyKeyCode();
void SetDefaultApplyKeyCode(TApplyKeyCodeEvent handler);
