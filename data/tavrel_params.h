#pragma once
#include <QString>
#include <QStringList>

// The parameter string of a provider connection: "ProgID=<ProgID>;
// ServerName=<computer>; Remote=True|False".
struct TQnProviderParams
{
    QString progId;
    QString serverName;
    bool remote = false;
};

// The string the provider connection editor writes.
QString BuildProviderParams(const TQnProviderParams& params);
// Reads a string of exactly three items (split at ";" and blanks): the names
// are dropped from each item ("Remote" is ticked only by "True" in that
// letter case). False, and params untouched, for any other number of items.
bool LoadProviderParams(const QString& text, TQnProviderParams& params);

// The ProgIDs of the providers installed on this computer that match the
// search criteria. A remote search names another computer: it cannot be
// made from here and raises; naming this computer searches here.
QStringList SearchProviders(bool remote, const QString& computerName, const QString& regKey,
                            const QString& regName, const QString& regValue);
