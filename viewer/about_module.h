#pragma once
#include "about/about_exports.h"

#include <QString>

// The about module ("dll/libabout.so" in the program's folder, or
// lib/veskviewer/libabout.so of an installed program), loaded by its absolute
// path only and never unloaded.
struct TAboutModule
{
    AboutApplicationProc AboutApplication = nullptr;
    ShowAboutProc ShowAbout = nullptr;
    ProgrammAboutProc ProgrammAbout = nullptr;

    // The module's path for a program folder (with or without a trailing "/"):
    // the first place that holds it, else the one in the program's folder.
    static QString pathFor(const QString& programDir);
    // Loads the module at path. Raises "Модуль отсутствует или поврежден:\r%s"
    // when it cannot be loaded and "Модуль поврежден:\r%s" when it lacks
    // AboutApplication; the other two entry points may be absent (nullptr).
    static TAboutModule load(const QString& path);
};
