#pragma once
#include <QPointer>
#include <QString>
#include <map>
#include <memory>

class TDataSet;
class TPascalInterpreter;
class TQnEnvironment;
class TQnMetaScript;
class TQnMetaSource;

// What the host script functions work on during one script run: the meta
// source, the document's variables, the script component and the
// interpreter, and the queries the run opened (by id, never by address).
struct TQnScriptRunContext
{
    QPointer<TQnMetaSource> metaSource;
    QPointer<TQnEnvironment> environment;
    QPointer<TQnMetaScript> scriptComponent;
    TPascalInterpreter* interpreter = nullptr;
    std::map<int, std::unique_ptr<TDataSet>> queries;
    int nextQueryId = 1;

    TQnScriptRunContext();
    ~TQnScriptRunContext();
    TQnScriptRunContext(const TQnScriptRunContext&) = delete;
    TQnScriptRunContext& operator=(const TQnScriptRunContext&) = delete;
};

// The context of the run under way; nullptr outside a run.
TQnScriptRunContext* currentScriptRunContext();

// Makes a context current for its lifetime; a nested run restores the outer
// run's context when it ends. The run's queries are freed with the context.
class TQnScriptRunScope
{
public:
    explicit TQnScriptRunScope(TQnScriptRunContext& context);
    ~TQnScriptRunScope();
    TQnScriptRunScope(const TQnScriptRunScope&) = delete;
    TQnScriptRunScope& operator=(const TQnScriptRunScope&) = delete;

private:
    TQnScriptRunContext* m_previous;
};

// Rewrites "FIELD.name := expr" into SetFieldValue('name', expr), then
// "VAR.name := expr" into SetVarValue('name', expr). The expression runs to
// the nearest " END ", " END;", " ELSE " or ";" (kept), else to the end.
QString RewriteScriptAssignments(const QString& text);
// One pass of the rewriting for one prefix and function.
QString RewriteAssignmentPass(const QString& text, const QString& prefix, const QString& function);

// SQL inside quoted script strings: "'" <-> "<QUOTE_0027>", TAB <->
// "<TAB_0015>", CR LF <-> "<RETURN_0013>", in that order both ways.
QString EncodeScriptText(const QString& text);
QString DecodeScriptText(const QString& text);

// Every "[" + name + "]" in text, ignoring case, replaced by value.
QString ReplaceMacroIgnoringCase(const QString& text, const QString& name, const QString& value);

class TScript;
// The macros of a run expanded in text (assignments left as written): the
// script's SQL tabs, the fields of the source's current record, the current
// extra link's parameters, the document's variables and the extra links'
// parameters. The script editor's preview and SQL tab runs use it.
QString ExpandMacros(TQnMetaScript& component, const TScript& script, const QString& text);
