#pragma once
#include <QString>
#include <QStringList>

// The default connection templates of new meta sources and SQL scripts,
// lines "name | technology | connection string" ("[PATH]" stands for the
// data path). Some carry a login, so they are not part of the code: they come
// from the settings file "connection_templates.ini" shipped beside the
// program (section "CONNECTION_TEMPLATES", string list "TEMPLATES"), read
// when first needed.
QStringList ShippedConnectionTemplates();

// The settings file (default: "connection_templates.ini" in the program's
// folder). Setting a name drops what was read; an empty name goes back to the
// default place.
QString ShippedConnectionTemplatesFile();
void SetShippedConnectionTemplatesFile(const QString& fileName);

// The templates of one file; empty when the file or the list is missing.
QStringList ReadConnectionTemplates(const QString& fileName);
