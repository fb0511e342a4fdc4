#pragma once
#include <QString>
#include <QStringList>

class TQnCommandLine;

// What the program makes of its parsed command line before anything acts on
// it. The document is the first plain value of the first switch; "cleardata",
// "loaddata" and "saveas" take the first plain value of their first
// occurrence; "edit", "save" and "autoexit" take none; "environment" takes
// name=value pairs (checked by EnvironmentSwitchFault).
struct TSwitchJudgement
{
    // Refuses the whole line, naming what is wrong: a switch that needs a
    // value and has none (or an empty one), or an empty document name.
    // Empty when the line may act.
    QString fault;
    // One line per argument the rules above leave unused (a second
    // document, a second value, a repeated "saveas", "loaddata" or
    // "cleardata", a value of a switch that takes none, a switch the
    // program does not know), in the order they were given.
    QStringList ignored;
};

TSwitchJudgement JudgeSwitches(const TQnCommandLine& commandLine);
