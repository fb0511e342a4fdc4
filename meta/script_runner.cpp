/*
 * Prepares script text before it runs and tracks which run context is active. A TQnScriptRunScope
 * makes a context current for its lifetime and then restores the previous one, so scopes nest.
 * ExpandMacros replaces bracketed macros from the script's tabs, the source's fields, the current
 * link's filter parameters, environment variables and the other links' parameters.
 * RewriteScriptAssignments turns "FIELD.x := e" and "VAR.x := e" into SetFieldValue and
 * SetVarValue calls. EncodeScriptText and DecodeScriptText swap quotes, tabs and CRLF for tags and
 * back.
 */
#include "meta/script_runner.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "data/environment.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

namespace {
// Null while no scope is alive.
TQnScriptRunContext* g_current = nullptr;

// Upper case one character at a time, so positions match the text.
QString upperSameLength(const QString& text)
{
    // Upper-casing each QChar keeps one character for one, so an index found in the copy is valid
    // in the original text.
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}
} // namespace

TQnScriptRunContext::TQnScriptRunContext() = default;
TQnScriptRunContext::~TQnScriptRunContext() = default;

TQnScriptRunContext* currentScriptRunContext()
{
    return g_current;
}

TQnScriptRunScope::TQnScriptRunScope(TQnScriptRunContext& context) : m_previous(g_current)
{
    // Scopes must end in reverse order of creation, since each restores the pointer it saw.
    g_current = &context;
}

TQnScriptRunScope::~TQnScriptRunScope()
{
    g_current = m_previous;
}

QString RewriteAssignmentPass(const QString& text, const QString& prefix, const QString& function)
{
    QString out = text;
    const QString upPrefix = upperSameLength(prefix);
    auto makeCopy = [](const QString& t) {
        QString c = upperSameLength(t);
        // CRLF becomes two spaces, keeping the length, so a line end acts as the space around END
        // and ELSE.
        c.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        return c;
    };
    QString copy = makeCopy(out);
    int p = copy.indexOf(upPrefix);
    while (p >= 0) {
        const int assign = copy.indexOf(QStringLiteral(":="), p);
        if (assign < 0)
            break;
        const int nameFrom = p + int(upPrefix.size());
        // The target is read from the original text, so its letter case is kept.
        const QString target = out.mid(nameFrom, assign - nameFrom).trimmed();
        const int exprFrom = assign + 2;
        int end = -1;
        // The expression ends at the earliest of these terms or at the text's end: "FIELD.Sum :=
        // A+B;" becomes "SetFieldValue('Sum', A+B);", the ";" being left in place.
        for (const QString& term : {QStringLiteral(" END "), QStringLiteral(" END;"), QStringLiteral(" ELSE "),
                                    QStringLiteral(";")}) {
            const int at = copy.indexOf(term, exprFrom);
            if (at >= 0 && (end < 0 || at < end))
                end = at;
        }
        if (end < 0)
            end = int(out.size());
        const QString expr = out.mid(exprFrom, end - exprFrom).trimmed();
        const QString call = function + QStringLiteral("('") + target + QStringLiteral("', ") + expr + QLatin1Char(')');
        out.replace(p, end - p, call);
        // The upper-case copy is rebuilt after each replacement because positions shift, and the
        // next search starts after p.
        copy = makeCopy(out);
        p = copy.indexOf(upPrefix, p + 1);
    }
    return out;
}

QString RewriteScriptAssignments(const QString& text)
{
    // FIELD. assignments are rewritten before VAR. ones.
    return RewriteAssignmentPass(RewriteAssignmentPass(text, QStringLiteral("FIELD."), QStringLiteral("SetFieldValue")),
                                 QStringLiteral("VAR."), QStringLiteral("SetVarValue"));
}

QString EncodeScriptText(const QString& text)
{
    QString out = text;
    // A lone "\n" without "\r" is not tagged.
    out.replace(QLatin1Char('\''), QStringLiteral("<QUOTE_0027>"));
    out.replace(QLatin1Char('\t'), QStringLiteral("<TAB_0015>"));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<RETURN_0013>"));
    return out;
}

QString DecodeScriptText(const QString& text)
{
    QString out = text;
    // Any tag text already in the input is decoded as well.
    out.replace(QStringLiteral("<QUOTE_0027>"), QStringLiteral("'"));
    out.replace(QStringLiteral("<TAB_0015>"), QStringLiteral("\t"));
    out.replace(QStringLiteral("<RETURN_0013>"), QStringLiteral("\r\n"));
    return out;
}

QString ReplaceMacroIgnoringCase(const QString& text, const QString& name, const QString& value)
{
    QString out = text;
    // Case-insensitive, so [total] and [TOTAL] both match the name Total.
    out.replace(QLatin1Char('[') + name + QLatin1Char(']'), value, Qt::CaseInsensitive);
    return out;
}

QString ExpandMacros(TQnMetaScript& component, const TScript& script, const QString& textIn)
{
    QString text = textIn;
    // Every extra link gets the component's data-input dialog before any of its parameters can be
    // asked for below.
    for (int i = 0; i < component.GetExtraLinkCount(); ++i)
        component.GetExtraLink(i)->SetDataInputDlg(component.DataInputDlg());
    for (int i = 0; i < script.GetTabCount(); ++i) {
        const TSQLTab* tab = script.GetTab(i);
        // Tabs are expanded first, so macros inside inserted tab text are replaced by the later
        // steps.
        text = ReplaceMacroIgnoringCase(text, tab->Name, EncodeScriptText(tab->Text));
    }
    TQnMetaSource* source = component.MetaSource();
    // Field macros are replaced only while the source's edit data set is open.
    if (source && source->EditDataSet() && source->EditDataSet()->active()) {
        // The source's own field macros first, quotes tagged so they survive
        // inside Pascal string literals.
        text = source->ReplaceFieldMacros(text, true);
        // The source's replace callback runs after its own field macros and before the plain field
        // loop.
        if (source->OnReplaceScriptTextEvent())
            text = source->OnReplaceScriptTextEvent()(text);
        TDataSet* ds = source->EditDataSet();
        for (const auto& f : source->Fields()) {
            const QString name = f->GetDataFieldName();
            if (TField* field = ds->findField(name))
                text = ReplaceMacroIgnoringCase(text, name, field->asString());
        }
    }
    if (TQnExtraLink* current = component.CurrentExtraLink())
        for (int i = 0; i < current->FilterParameters().count(); ++i) {
            const TQnExtraParameter* p = current->FilterParameters().GetParameter(i);
            // Unlike the other steps, the current link's parameters are replaced case-sensitively.
            text.replace(QLatin1Char('[') + p->Name + QLatin1Char(']'), p->Value);
        }
    if (TQnEnvironment* env = component.Environment()) {
        TQnEnvVariables& vars = env->Variables();
        for (int i = 0; i < vars.count(); ++i) {
            TQnEnvVariable* v = vars.GetVariable(i);
            const QString macro = QLatin1Char('[') + v->name + QLatin1Char(']');
            // A variable with an action is called before its value is read, so the macro gets the
            // value the action leaves; this check is case-sensitive while the replace ignores
            // case.
            if (text.contains(macro) && !v->actionName.trimmed().isEmpty())
                env->CallVariable(v->name);
            text = ReplaceMacroIgnoringCase(text, v->name, v->value);
        }
    }
    for (int l = 0; l < component.GetExtraLinkCount(); ++l) {
        TQnExtraLink* link = component.GetExtraLink(l);
        bool activated = false;
        const TQnExtraParameters& params = link->FilterParameters();
        for (int i = 0; i < params.count(); ++i) {
            const TQnExtraParameter* p = params.GetParameter(i);
            // pkSpecial parameters are never substituted here.
            if (p->Kind == TQnExtraParameter::pkSpecial)
                continue;
            const QString name = link->objectName() + QLatin1Char('.') + p->Name;
            if (!text.contains(QLatin1Char('[') + name + QLatin1Char(']'), Qt::CaseInsensitive))
                continue;
            // A link asks for its values and fills the app variables at most once per expansion,
            // and only when one of its [linkName.param] macros appears.
            if (!activated) {
                link->AskValues();
                link->FillAppVariables();
                activated = true;
            }
            text = ReplaceMacroIgnoringCase(text, name, p->Value);
        }
    }
    return text;
}
