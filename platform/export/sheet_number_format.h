#pragma once
#include "platform/dataset/field_type.h"

#include <QString>

// The spreadsheet number format that shows a value as the program's grid
// shows it: a field's display picture ("0", "#", ".", ",", "E+", quoted
// text, sections; date letters for date fields) written in the sheet's own
// notation, so the cell keeps its number and shows "540,00" where the grid
// does. Empty when the grid shows the value in its general form.
QString sheetNumberFormat(const QString& displayFormat, TFieldType type);
