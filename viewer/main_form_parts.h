#pragma once
// Shared by the main form's source files.

#include <QString>

class QMenu;

inline const QString kProgramTitle = QStringLiteral("Kav");

// Empties a menu whose item may be running right now: the items go once
// control is back in the event loop.
void clearMenuLater(QMenu* menu);
