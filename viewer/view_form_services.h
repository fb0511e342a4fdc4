#pragma once
#include <QString>
#include <QStringList>

class TQnCommandLine;
struct TCommandLineSource;
class TQnEnvironment;
class TQnMetaSourceList;

// The services the document window offers its model, as plain functions that
// work without a window.

// The host action lines that offer the built-in variables to the environment.
const QStringList& SystemVariableActionLines();

// The value of a built-in variable (exact name); empty for any other name.
// fileName is the document's path (empty for a never-saved document);
// fieldNames is the action's field names (PARAM: the parameter names, split
// at ";"), never its field values, which the output overwrites;
// commandLine is parsed for its "environment" switch.
QString SystemVariableValue(const QString& name, const QString& fileName, const QString& fieldNames,
                            const QString& commandLine);
// The same for the command line the program was started with, as it came.
QString SystemVariableValue(const QString& name, const QString& fileName, const QString& fieldNames,
                            const TCommandLineSource& commandLine);

// PARAM: for each name of fieldNames (split at ";") the value the
// "environment" switch gives it (name=value pairs, names trimmed), joined by
// "|" so that each value stands at its name's place (an absent parameter
// gives an empty value there). Empty without the switch.
QString ParamVariableValue(const QString& fieldNames, TQnCommandLine& commandLine);

// The message that refuses a parsed command line whose "environment" switch
// gives a value holding "|": PARAM's outputs are cut at that sign, so the
// value could not arrive whole. Empty when every value can.
QString EnvironmentSwitchFault(const TQnCommandLine& commandLine);

// Every "[Source.Field]" macro replaced by the field's value of the meta
// source with that caption (ignoring case; a missing field or a null value
// gives NULL, quotes included when the macro is quoted), then the
// environment's bracketed variables. Macros without "." and sources
// without data set are left alone. environment may be null.
QString ReplaceSQLMacros(const QString& text, const TQnMetaSourceList& sources, TQnEnvironment* environment);

// Alias parameters about to be used: the environment's variables replaced
// (environment may be null), then every "[FILEPATH]" (ignoring case) by the
// document's folder with a trailing separator. In the lines of a connection
// string (connectionString true) an item whose value holds "[FILEPATH]" gets
// its value quoted when the result needs it, so that a folder's name never
// ends the item or adds items of its own.
void ReplaceAliasParams(QStringList& params, TQnEnvironment* environment, const QString& fileDir,
                        bool connectionString = false);

// What the command line asks for after an open, in the order it is done.
struct TViewSwitches
{
    bool clearData = false;
    QString clearDatabase;  // empty: nothing to clear
    bool loadData = false;
    QString loadGroup;      // empty: nothing to run
    bool edit = false;
    bool save = false;
    bool saveAs = false;
    QString saveAsPath;     // empty: no Save As
};
TViewSwitches ReadViewSwitches(const TQnCommandLine& commandLine);
