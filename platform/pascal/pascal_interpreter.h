#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include "platform/pascal/pascal_value.h"

namespace pascal_detail { struct Engine; }

// The script interpreter: Pascal statements, routines with value and var
// parameters, one-dimensional arrays, strings and numbers, and the functions
// the host registers. A text is parsed once into a resolved tree and then
// run; a construct it does not know fails the run with an error naming it.
// Not re-entrant: a function called by a script must not start run() again.
//
// Nothing a script does takes the program down: recursion and nesting are
// bounded by the stack the run really has, the memory its variables hold by
// a limit, and a run stops when asked to or when its time is up; each ends
// the run with an error naming the line.
class TPascalInterpreter
{
public:
    enum ErrorCode {
        NoError = 0,
        SyntaxError = 1,     // the text does not parse (or names something unknown)
        RuntimeError = 2,    // a statement failed while running
        CallRefused = 3,     // a registered function refused the call
        FunctionFailed = 4,  // a registered function threw
        Cancelled = 5,       // stopped through the cancel flag or callback
        TimedOut = 6,        // ran longer than the time limit
    };

    TPascalInterpreter();
    ~TPascalInterpreter();
    TPascalInterpreter(const TPascalInterpreter&) = delete;
    TPascalInterpreter& operator=(const TPascalInterpreter&) = delete;

    // Adds a function scripts call by name (letter case ignored). The list
    // keeps registration order; a second function of the same name is listed
    // but never called. An empty callback fails the run when called.
    void registerFunction(const QString& name, TPasFunction callback,
                          const QString& description = QString(), const QString& group = QString());
    int functionCount() const;
    QString functionName(int index) const;
    QString functionDescription(int index) const;
    QString functionGroup(int index) const;
    QStringList functionNames() const;
    QStringList functionDescriptions() const;

    // Global variables: they outlive a run, so a host reads them afterwards
    // (also after a failed run). Names ignore letter case.
    void clearVariables();
    void setVariable(const QString& name, const QString& value);
    void setVariable(const QString& name, const TPasValue& value);
    // False when no variable of that name holds a value (or it is an array).
    bool getVariable(const QString& name, TPasValue& value) const;
    bool hasVariable(const QString& name) const;

    // Run limits; each holds for the runs that follow.
    //
    // A running script looks at the flag every thousand steps (loop turns
    // and routine calls) and stops once it is true. The flag belongs
    // to the caller, must outlive the runs and is not reset here; null
    // removes it.
    void setCancelFlag(const std::atomic<bool>* flag);
    // Called from the running script about every 50 ms (it may process
    // events, e.g. a stop button); true stops the script. Empty removes it.
    void setCancelCallback(std::function<bool()> callback);
    // A run taking longer than this stops; 0 (the default) sets no limit.
    void setTimeLimit(int milliseconds);
    int timeLimit() const;
    // Bytes the script's variables (arrays and strings) may hold; a run
    // that needs more stops. 1 GiB by default.
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const;
    // Stack bytes a run may use below the caller of run(); 0 (the default)
    // leaves only the bound taken from the thread's own stack size, which
    // always holds.
    void setStackBudget(qint64 bytes);

    // Parses and runs a text; false when it failed (see the error fields).
    bool run(const QString& text);

    int errorCode() const { return m_errorCode; }
    // Russian message starting with "Строка N: ".
    QString errorMessage() const { return m_errorMessage; }
    // Source text of the failing expression (the call for a refused call).
    QString errorExpression() const { return m_errorExpression; }
    int errorLine() const { return m_errorLine; }

private:
    friend struct pascal_detail::Engine;
    std::unique_ptr<pascal_detail::Engine> m_engine;
    int m_errorCode = NoError;
    QString m_errorMessage;
    QString m_errorExpression;
    int m_errorLine = 0;
};
