#pragma once
#include <QString>
#include <QStringList>

// The default connection templates of new meta sources and SQL scripts,
// lines "name | technology | connection string" ("[PATH]" stands for the
// data path). Some carry a login, so they are not part of the code: they come
// from the settings file "connection_templates.ini" (section
// "CONNECTION_TEMPLATES", string list "TEMPLATES") shipped with the program,
// read when first needed.
QStringList ShippedConnectionTemplates();

// The settings file: by default "connection_templates.ini" beside the program
// or in its installed data folder (ProgramDataFile), else the same file built
// into the program as a resource. Setting a name reads only that file and
// drops what was read; an empty name goes back to the default.
QString ShippedConnectionTemplatesFile();
void SetShippedConnectionTemplatesFile(const QString& fileName);

// The templates of one file; empty when the file or the list is missing.
QStringList ReadConnectionTemplates(const QString& fileName);
