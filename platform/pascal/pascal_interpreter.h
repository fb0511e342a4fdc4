#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include "platform/pascal/pascal_value.h"

namespace pascal_detail { struct Engine; }

// The script interpreter: Pascal statements, routines with value and var
// parameters, one-dimensional arrays, strings and numbers, and the functions
// the host registers. A text is parsed once into a resolved tree and then
// run; a construct it does not know fails the run with an error naming it.
// Not re-entrant: a function called by a script must not start run() again.
class TPascalInterpreter
{
public:
    enum ErrorCode {
        NoError = 0,
        SyntaxError = 1,     // the text does not parse (or names something unknown)
        RuntimeError = 2,    // a statement failed while running
        CallRefused = 3,     // a registered function refused the call
        FunctionFailed = 4,  // a registered function threw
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
