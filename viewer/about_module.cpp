#include "viewer/about_module.h"

#include "foundation/program_files.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString TAboutModule::pathFor(const QString& programDir)
{
    return ProgramModuleFile(QStringLiteral("libabout.so"), programDir);
}

TAboutModule TAboutModule::load(const QString& path)
{
    // Only an absolute path: a bare name would be searched along the
    // library path, where anyone could put a module of that name.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QLibrary library(absolute);
    if (!QFileInfo(absolute).isFile() || !library.load())
        throw EQnError(QStringLiteral("Модуль отсутствует или поврежден:\r%1").arg(absolute));
    TAboutModule module;
    module.AboutApplication = reinterpret_cast<AboutApplicationProc>(library.resolve("AboutApplication"));
    if (!module.AboutApplication)
        throw EQnError(QStringLiteral("Модуль поврежден:\r%1").arg(absolute));
    module.ShowAbout = reinterpret_cast<ShowAboutProc>(library.resolve("ShowAbout"));
    module.ProgrammAbout = reinterpret_cast<ProgrammAboutProc>(library.resolve("ProgrammAbout"));
    return module;
}
