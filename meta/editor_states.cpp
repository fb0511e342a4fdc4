/*
 * Computes the enabled states of the transfer, link, links, script and templates editors as plain
 * functions of their inputs. It also writes back what a change of state implies, either onto a
 * transfer's OnlySQL and AutoClear or onto a link's members. LinkEditorContext gathers source
 * names, variable names and a field lookup from a coordinator. UpdateLinkControls reads that
 * context to fill the link editor's lists and to bring the link's master, field and sign into line
 * with them.
 */
#include "meta/editor_states.h"
#include "data/environment.h"
#include "meta/charge.h"
#include "meta/coordinator.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"

#include <QPointer>

TTransferControlStates TransferControlStates(TDataTechnology technology, const QString& aliasText,
                                             bool addChecked, bool autoClearChecked)
{
    // Controls that a case does not set stay disabled, and a technology outside the switch leaves
    // everything off and keeps both check values as passed.
    TTransferControlStates s;
    s.addChecked = addChecked;
    s.autoClearChecked = autoClearChecked;
    switch (technology) {
    case dtBDE:
    case dtADO:
        s.alias = true;
        s.test = true;
        // Under ADO, only the alias text exactly "CUSTOM" enables configure, and it then disables
        // path.
        if (technology == dtADO) {
            s.configure = aliasText == QLatin1String("CUSTOM");
            s.path = !s.configure;
        }
        s.add = true;
        s.table = addChecked;
        s.destPreview = addChecked;
        s.autoClear = addChecked;
        // Unchecking add also forces auto-clear unchecked, since its box is disabled with the
        // other add-dependent controls.
        if (!addChecked)
            s.autoClearChecked = false;
        s.sqlButtons = true;
        s.mapping = addChecked;
        break;
    case dtCDE:
        s.alias = true;
        s.test = true;
        s.addChecked = true;
        s.table = true;
        s.destPreview = true;
        s.autoClear = true;
        s.mapping = true;
        break;
    // Client and Custom force both boxes checked; only Client enables alias and test.
    case dtClient:
    case dtCustom:
        s.alias = technology == dtClient;
        s.test = s.alias;
        s.addChecked = true;
        s.autoClearChecked = true;
        s.mapping = true;
        break;
    }
    return s;
}

void ApplyTransferStates(const TTransferControlStates& states, TQnDBCharge& charge)
{
    // OnlySQL is set to the inverse of the add box, so checking add turns OnlySQL off.
    charge.SetOnlySQL(!states.addChecked);
    charge.SetAutoClear(states.autoClearChecked);
}

QString VariablesSourceName()
{
    return QStringLiteral("Переменные");
}

TLinkEditorContext LinkEditorContext(const TQnMetaCoordinator& coordinator)
{
    TLinkEditorContext c;
    if (TQnMetaSourceList* list = coordinator.SourceList())
        for (int i = 0; i < list->GetCount(); ++i)
            c.sources << TQnMetaCoordinator::SourceName(list->GetItem(i));
    // Without an environment, hasEnvironment stays false and UpdateLinkControls offers no
    // variables entry.
    if (TQnEnvironment* env = coordinator.Environment()) {
        c.hasEnvironment = true;
        const TQnEnvVariables& vars = env->Variables();
        for (int i = 0; i < vars.count(); ++i)
            c.variables << vars.GetVariable(i)->name;
    }
    // The lookup holds the coordinator through a QPointer, so a call made after the coordinator is
    // destroyed returns an empty list instead of reaching it.
    const QPointer<const TQnMetaCoordinator> owner(&coordinator);
    c.fieldsOf = [owner](const QString& name) {
        QStringList names;
        if (!owner)
            return names;
        if (const TQnMetaSource* source = owner->FindSource(name))
            for (const auto& f : source->Fields())
                names << f->FieldName;
        return names;
    };
    return c;
}

namespace {

// The text to keep selected: the current one when listed, else the first item.
QString chooseListed(const QStringList& items, const QString& current)
{
    // With an empty list, value(0) gives an empty string, so the member is cleared.
    if (items.contains(current))
        return current;
    return items.value(0);
}

QStringList fieldsFor(const TLinkEditorContext& context, const QString& source)
{
    // The variables entry lists variable names instead of fields, and a context without fieldsOf
    // yields no fields.
    if (source == VariablesSourceName())
        return context.variables;
    return context.fieldsOf ? context.fieldsOf(source) : QStringList();
}

} // namespace

quint8 LinkValueKind(bool direct, const QString& masterSourceText)
{
    if (direct)
        return TQnFilterStruct::kValueExpression;
    if (masterSourceText == VariablesSourceName())
        return TQnFilterStruct::kValueVariable;
    return TQnFilterStruct::kValueSource;
}

TLinkControlStates UpdateLinkControls(TQnFilterStruct& link, const TLinkEditorContext& context)
{
    TLinkControlStates s;
    // The default edit is enabled only while CHECK_NULL is set.
    s.defaultEdit = link.CHECK_NULL;

    if (link.TYPE_VALUE == TQnFilterStruct::kValueExpression) {
        link.MASTER_SOURCE.clear();
        link.MASTER_FIELD.clear();
        s.valueEdit = true;
    } else {
        s.masterSource = true;
        s.masterSources = context.sources;
        if (context.hasEnvironment)
            s.masterSources << VariablesSourceName();
        // The master is snapped to a listed entry, and the kind is then recomputed from it, so
        // picking the variables entry turns a source link into a variable link and back again.
        // With sources {A, B}, an environment and MASTER_SOURCE "C", the master becomes A, the
        // kind becomes source, and MASTER_FIELD becomes A's first field unless it is already one
        // of A's fields.
        link.MASTER_SOURCE = chooseListed(s.masterSources, link.MASTER_SOURCE);
        link.TYPE_VALUE = LinkValueKind(false, link.MASTER_SOURCE);
        s.masterField = true;
        s.masterFields = fieldsFor(context, link.MASTER_SOURCE);
        link.MASTER_FIELD = chooseListed(s.masterFields, link.MASTER_FIELD);
    }

    const bool macro = link.TYPE_RELATION == TQnFilterStruct::kMacroLink;
    s.macroName = macro;
    // The recomputed kind is never expression, so only macro links and links that entered as
    // expressions lose their field; the others pick from the dependent's (SOURCE_NAME) fields.
    if (macro || link.TYPE_VALUE == TQnFilterStruct::kValueExpression) {
        link.FIELD_NAME.clear();
        link.SIGN = QStringLiteral("=");
    } else {
        s.field = true;
        s.fields = fieldsFor(context, link.SOURCE_NAME);
        link.FIELD_NAME = chooseListed(s.fields, link.FIELD_NAME);
        s.sign = true;
    }
    return s;
}

bool CanMoveLinkUp(int rowCount, int current)
{
    // With 3 rows, rows 1 and 2 can move up and rows 0 and 1 can move down; current -1 allows
    // neither.
    return rowCount >= 2 && current > 0 && current < rowCount;
}

bool CanMoveLinkDown(int rowCount, int current)
{
    return rowCount >= 2 && current >= 0 && current < rowCount - 1;
}

TScriptEditorStates ScriptEditorStates(const TScriptEditorInputs& in)
{
    TScriptEditorStates s;
    s.addScript = !in.restricted;
    s.renameScript = in.hasScripts;
    // Deleting is blocked only when pick mode and restriction hold together.
    s.deleteScript = in.hasScripts && !(in.pickMode && in.restricted);
    s.saveScript = in.modified;
    s.addTab = in.hasScripts;
    s.renameTab = in.sqlPageActive;
    s.deleteTab = in.sqlPageActive;
    s.editors = in.hasScripts;
    return s;
}

TExtraLinkActionStates ExtraLinkActionStates(bool linkSelected)
{
    TExtraLinkActionStates s;
    // add keeps its default of true whatever is selected.
    s.rename = linkSelected;
    s.remove = linkSelected;
    s.edit = linkSelected;
    return s;
}

QString InsertIntoLine(const QString& line, int column, const QString& text)
{
    // The clamp maps a negative column to the start and a column past the end to an append: "abc"
    // with column 1 and "X" gives "aXbc".
    const int at = std::clamp(column, 0, int(line.size()));
    return line.left(at) + text + line.mid(at);
}
