#pragma once
#include <QString>

// Files the program ships with. In the build tree they sit beside the program
// (bitmap.bin, connection_templates.ini; the about module under "dll/"); an
// installed program (cmake --install) finds them in the FHS places under its
// prefix: data files in share/veskviewer, modules in lib/veskviewer.
// programDir empty: the running program's folder.

// The first of "<programDir>/<name>" and the installed data file that exists;
// with neither, the one beside the program (so a message names that place).
QString ProgramDataFile(const QString& name, const QString& programDir = QString());

// The same for a module: "<programDir>/dll/<name>", then the installed one.
QString ProgramModuleFile(const QString& name, const QString& programDir = QString());
