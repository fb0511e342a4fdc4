#include "data/connection_templates.h"
#include "foundation/ini_file.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <optional>

namespace {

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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/connection_templates.ini");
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
