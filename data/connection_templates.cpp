#include "data/connection_templates.h"
#include "foundation/ini_file.h"
#include "foundation/program_files.h"
#include <QFileInfo>
#include <optional>

namespace {

const char kBuiltInTemplates[] = ":/veskviewer/connection_templates.ini";

QString& fileOverride()
{
    static QString name;
    return name;
}

std::optional<QStringList>& cached()
{
    static std::optional<QStringList> list;
    return list;
}

} // namespace

QString ShippedConnectionTemplatesFile()
{
    if (!fileOverride().isEmpty())
        return fileOverride();
    // Beside the program or where it is installed, where a site may edit the
    // logins; else the copy built into the program, with the same values.
    const QString shipped = ProgramDataFile(QStringLiteral("connection_templates.ini"));
    return QFileInfo(shipped).isFile() ? shipped : QString::fromLatin1(kBuiltInTemplates);
}

void SetShippedConnectionTemplatesFile(const QString& fileName)
{
    fileOverride() = fileName;
    cached().reset();
}

QStringList ReadConnectionTemplates(const QString& fileName)
{
    // Reading never creates the file (the ini object would make a missing one).
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return {};
    TQnIniFile ini(fileName);
    return ini.ReadStringList(QStringLiteral("CONNECTION_TEMPLATES"), QStringLiteral("TEMPLATES"));
}

QStringList ShippedConnectionTemplates()
{
    if (!cached())
        cached() = ReadConnectionTemplates(ShippedConnectionTemplatesFile());
    return *cached();
}
