/*
 * Implements an environment of named variables, each bound to an action whose type word (YESNO,
 * INPUTSTRING, WINDOW and so on) picks the dialog or callback that produces its value. Both lists
 * are saved as parallel ini string lists, one per field, and forced values are kept per variable
 * type under their own keys. Reading a dynamic variable runs CallVariable, which runs CallAction,
 * stores the output in the action's fieldValues and then SpreadOutputs hands it to the variables
 * bound to that action. ReplaceVariables substitutes "[name]" in texts. The dialogs are one
 * process-wide set installed through SetDialogs.
 */
#include "data/environment.h"
#include "platform/core/statement_limit.h"

#include "foundation/ini_file.h"
#include "foundation/sql_text_utils.h"
#include "platform/core/error.h"
#include "platform/text/stored_format.h"
#include "platform/ui/ui_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// Every index check in this file ends here: it throws EListError carrying the bad index and the
// count.
[[noreturn]] void raiseIndex(int index, int count)
{
    throw EListError(QStringLiteral("Индекс списка вне границ (%1 из %2)").arg(index).arg(count));
}

// Both indices are checked before anything moves, so a failed move leaves the list as it was. The
// item is erased and then inserted at to, so to is its final position: moving 0 to 2 in [A,B,C]
// gives [B,C] and then [B,C,A].
template <typename T>
void moveItem(std::vector<std::unique_ptr<T>>& items, int from, int to)
{
    const int n = int(items.size());
    if (from < 0 || from >= n)
        raiseIndex(from, n);
    if (to < 0 || to >= n)
        raiseIndex(to, n);
    auto item = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
}

// One set of dialog callbacks shared by every environment; SetDialogs replaces it, and an action
// whose callback is missing answers false.
TQnEnvDialogs& dialogs()
{
    static TQnEnvDialogs d;
    return d;
}

// The text after a leading type word ("WINDOW CODE" gives "CODE").
QString typeArgument(const QString& type, const QString& word)
{
    // With the type being just the word, as in "WINDOW", the result is empty.
    return type.mid(word.size()).trimmed();
}

// Saving: a path without a file name writes nothing; a read-only file is made writable.
bool prepareForSave(const QString& fileName)
{
    // A path ending in a separator, such as "data/", has an empty file name, so the caller neither
    // writes nor calls UpdateFile. Only the owner's write bit is added.
    if (QFileInfo(fileName).fileName().isEmpty())
        return false;
    QFile file(fileName);
    if (file.exists() && !(file.permissions() & QFileDevice::WriteOwner))
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    return true;
}

// A list whose length cannot be right: the file is refused as damaged,
// the log naming the list, its length and why.
[[noreturn]] void refuseList(const TQnIniFile& ini, const QString& section, const QString& name, int lines,
                             const QString& why)
{
    // The function is marked [[noreturn]], so RefuseValue must not return. The key reported is the
    // list name with "_Lines" appended, e.g. "VAR_TYPE_Lines", with the length given as text.
    ini.RefuseValue(section, name + QStringLiteral("_Lines"), QString::number(lines), why);
}

// Ini keys of the parallel lists: entry i of each VAR list belongs to variable i, and entry i of
// each ACT list to action i. The FORCE keys hold the forced values.
const QString kVarName = QStringLiteral("VARNAME");
const QString kVarActionName = QStringLiteral("VARACTIONNAME");
const QString kVarFieldName = QStringLiteral("VARFIELDNAME");
const QString kVarValue = QStringLiteral("VARVALUE");
const QString kVarType = QStringLiteral("VAR_TYPE");
const QString kVarDefault = QStringLiteral("VARDEFAULTVALUE");
const QString kVarDetected = QStringLiteral("VARDETECTED");
const QString kActName = QStringLiteral("ACTNAME");
const QString kActType = QStringLiteral("ACTTYPE");
const QString kActFieldNames = QStringLiteral("ACTFIELDNAMES");
const QString kActFieldValues = QStringLiteral("ACTFIELDVALUES");
const QString kActRemark = QStringLiteral("ACTREMARK");
const QString kForceName = QStringLiteral("FORCE_VARNAME");
const QString kForceValue = QStringLiteral("FORCE_VARVALUE");

} // namespace

// ---- variables and actions ----

TQnEnvVariable* TQnEnvVariables::GetVariable(int index) const
{
    // Bounds-checked: an index outside 0..count-1 throws EListError instead of reading past the
    // vector.
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    return m_items[size_t(index)].get();
}

// A linear search with exact, case-sensitive comparison. The first match wins, so of two variables
// with the same name the later one is never found by name.
int TQnEnvVariables::indexOf(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->name == name)
            return i;
    return -1;
}

TQnEnvVariable* TQnEnvVariables::FindVariable(const QString& name) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_items[size_t(i)].get() : nullptr;
}

TQnEnvVariable* TQnEnvVariables::AddVariable(const QString& name, const QString& actionName,
                                             bool detected, const QString& defaultValue,
                                             const QString& varType, const QString& value,
                                             const QString& fieldName)
{
    auto v = std::make_unique<TQnEnvVariable>();
    // An empty name gets a placeholder numbered by the count before the add, so the third variable
    // added this way is "%NEW_VAR_N_2%".
    v->name = name.isEmpty() ? QStringLiteral("%NEW_VAR_N_%1%").arg(count()) : name;
    v->actionName = actionName;
    v->detected = detected;
    v->defaultValue = defaultValue;
    v->varType = varType;
    v->value = value;
    v->fieldName = fieldName;
    m_items.push_back(std::move(v));
    return m_items.back().get();
}

// The list owns its variables: removing one destroys it, and any pointer taken from GetVariable or
// FindVariable for it no longer points to a live object.
void TQnEnvVariables::removeAt(int index)
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    m_items.erase(m_items.begin() + index);
}

void TQnEnvVariables::move(int from, int to)
{
    moveItem(m_items, from, to);
}

TQnEnvAction* TQnEnvActions::GetAction(int index) const
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    return m_items[size_t(index)].get();
}

int TQnEnvActions::indexOf(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->name == name)
            return i;
    return -1;
}

TQnEnvAction* TQnEnvActions::FindAction(const QString& name) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_items[size_t(i)].get() : nullptr;
}

// valueList is copied only when given; with nullptr it stays empty. Duplicate names are accepted,
// and FindAction returns the first.
TQnEnvAction* TQnEnvActions::AddAction(const QString& name, const QString& type,
                                       const QStringList* valueList, const QString& remark,
                                       const QString& fieldValues, const QString& fieldNames)
{
    auto a = std::make_unique<TQnEnvAction>();
    a->name = name;
    a->type = type;
    if (valueList)
        a->valueList = *valueList;
    a->remark = remark;
    a->fieldValues = fieldValues;
    a->fieldNames = fieldNames;
    m_items.push_back(std::move(a));
    return m_items.back().get();
}

void TQnEnvActions::removeAt(int index)
{
    if (index < 0 || index >= count())
        raiseIndex(index, count());
    m_items.erase(m_items.begin() + index);
}

void TQnEnvActions::move(int from, int to)
{
    moveItem(m_items, from, to);
}

// ---- environment ----

TQnEnvironment::TQnEnvironment(QObject* owner) : QObject(owner) {}

TQnEnvironment::~TQnEnvironment() = default;

// Replaces the dialogs of every environment at once, since they are a single static set.
void TQnEnvironment::SetDialogs(TQnEnvDialogs d)
{
    dialogs() = std::move(d);
}

const TQnEnvDialogs& TQnEnvironment::Dialogs()
{
    return dialogs();
}

// The four variable types, in a fixed order; varType is compared against these constants exactly.
const QStringList& TQnEnvironment::VariableTypes()
{
    static const QStringList types{kEnvVarLocal, kEnvVarServer, kEnvVarDynamic, kEnvVarRestart};
    return types;
}

// Pairs "TYPE=caption" separated by ';'. The type words are the ones CallAction dispatches on;
// HIDEWINDOW and GETENVVAR take an argument after a space.
QString TQnEnvironment::ActionTypePickList()
{
    return QStringLiteral(
        "YESNO=Задать простой вопрос Да/Нет;INPUTSTRING=Ввод строки;INPUTFILENAME=Выбрать файл;"
        "INPUTDIRECTORY=Выбрать папку;INPUTDATE=Указать дату;INPUTRANGEDLG=Ввести диапазон дат;"
        "INPUTLIST=Выбрать из списка;OUTVARIABLE=Внешняя переменная;WINDOW=Окно;"
        "HIDEWINDOW=Скрытое окно. HIDEWINDOW XXX, где XXX - имя окна;"
        "GETENVVAR=Значение переменной окружения Windows. GETENVVAR XXX, где XXX - имя переменной");
}

void TQnEnvironment::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    LoadFromIni(ini, section);
}

// Nothing is written for a path without a file name. Otherwise the lists go into the ini object
// and UpdateFile writes the file.
void TQnEnvironment::SaveToFile(const QString& fileName, const QString& section) const
{
    if (!prepareForSave(fileName))
        return;
    TQnIniFile ini(fileName);
    SaveToIni(ini, section);
    ini.UpdateFile();
}

void TQnEnvironment::LoadForcedFromFile(const QString& fileName, const QString& section,
                                        const QString& varType)
{
    TQnIniFile ini(fileName);
    LoadForcedValues(ini, section, varType);
}

// The same rules as SaveToFile, but only the forced values of variables of varType are written.
void TQnEnvironment::SaveForcedToFile(const QString& fileName, const QString& section,
                                      const QString& varType) const
{
    if (!prepareForSave(fileName))
        return;
    TQnIniFile ini(fileName);
    SaveForcedValues(ini, section, varType);
    ini.UpdateFile();
}

// Values and the detected flag ("TRUE"/"FALSE") are written, but LoadFromIni reads neither, so
// loaded variables start empty and undetected. Action value lists are not among the lists saved.
void TQnEnvironment::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    QStringList names, actionNames, fieldNames, values, types, defaults, detected;
    for (int i = 0; i < m_variables.count(); ++i) {
        const TQnEnvVariable* v = m_variables.GetVariable(i);
        names.append(v->name);
        actionNames.append(v->actionName);
        fieldNames.append(v->fieldName);
        values.append(v->value);
        types.append(v->varType);
        defaults.append(v->defaultValue);
        detected.append(v->detected ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    QStringList actNames, actTypes, actFieldNames, actFieldValues, actRemarks;
    for (int i = 0; i < m_actions.count(); ++i) {
        const TQnEnvAction* a = m_actions.GetAction(i);
        actNames.append(a->name);
        actTypes.append(a->type);
        actFieldNames.append(a->fieldNames);
        actFieldValues.append(a->fieldValues);
        actRemarks.append(a->remark);
    }
    ini.WriteStrings(section, kVarName, names);
    ini.WriteStrings(section, kVarActionName, actionNames);
    ini.WriteStrings(section, kVarFieldName, fieldNames);
    ini.WriteStrings(section, kVarValue, values);
    ini.WriteStrings(section, kVarType, types);
    ini.WriteStrings(section, kVarDefault, defaults);
    ini.WriteStrings(section, kVarDetected, detected);
    ini.WriteStrings(section, kActName, actNames);
    ini.WriteStrings(section, kActType, actTypes);
    ini.WriteStrings(section, kActFieldNames, actFieldNames);
    ini.WriteStrings(section, kActFieldValues, actFieldValues);
    ini.WriteStrings(section, kActRemark, actRemarks);
}

// Example: three names with two types raises before any change, and the log names VAR_TYPE_Lines
// with length 2.
void TQnEnvironment::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    const QStringList names = ini.ReadStringList(section, kVarName);
    const QStringList actionNames = ini.ReadStringList(section, kVarActionName);
    const QStringList fieldNames = ini.ReadStringList(section, kVarFieldName);
    const QStringList types = ini.ReadStringList(section, kVarType);
    const QStringList defaults = ini.ReadStringList(section, kVarDefault);
    // A variable list of another length than the names belongs to no
    // variable list the program wrote: the part is damaged, and nothing of
    // it is taken, so a save never writes the variables away.
    for (const auto& [list, key] : {std::pair{&actionNames, kVarActionName}, std::pair{&fieldNames, kVarFieldName},
                                    std::pair{&types, kVarType}})
        if (list->size() != names.size())
            refuseList(ini, section, key, int(list->size()),
                       QStringLiteral("а в списке %1 %2 (Environment. Сбой. Не совпадает количество строк.)")
                           .arg(kVarName)
                           .arg(names.size()));
    const QStringList actNames = ini.ReadStringList(section, kActName);
    const QStringList actTypes = ini.ReadStringList(section, kActType);
    const QStringList actFieldNames = ini.ReadStringList(section, kActFieldNames);
    const QStringList actFieldValues = ini.ReadStringList(section, kActFieldValues);
    const QStringList actRemarks = ini.ReadStringList(section, kActRemark);
    // Short action lists are refused before anything changes, so the
    // definitions already held survive a damaged file.
    for (const auto& [list, key] : {std::pair{&actTypes, kActType}, std::pair{&actFieldNames, kActFieldNames},
                                    std::pair{&actFieldValues, kActFieldValues}, std::pair{&actRemarks, kActRemark}})
        if (list->size() < actNames.size())
            refuseList(ini, section, key, int(list->size()),
                       QStringLiteral("а в списке %1 %2").arg(kActName).arg(actNames.size()));

    // The old definitions are cleared only here, after every check has passed. Defaults are read
    // with value(i), so a default list shorter than the names gives empty defaults rather than a
    // refusal.
    m_variables.ClearVariables();
    for (int i = 0; i < names.size(); ++i)
        m_variables.AddVariable(names[i], actionNames[i], false, defaults.value(i), types[i],
                                QString(), fieldNames[i]);
    // Action lists longer than ACTNAME are accepted; their extra entries are ignored.
    m_actions.ClearActions();
    for (int i = 0; i < actNames.size(); ++i)
        m_actions.AddAction(actNames[i], actTypes[i], nullptr, actRemarks[i], actFieldValues[i],
                            actFieldNames[i]);
}

// Only variables of varType are written, as a name list and a value list in step.
void TQnEnvironment::SaveForcedValues(TQnIniFile& ini, const QString& section,
                                      const QString& varType) const
{
    QStringList names, values;
    for (int i = 0; i < m_variables.count(); ++i) {
        const TQnEnvVariable* v = m_variables.GetVariable(i);
        if (v->varType != varType)
            continue;
        names.append(v->name);
        values.append(v->value);
    }
    ini.WriteStrings(section, kForceName, names);
    ini.WriteStrings(section, kForceValue, values);
}

// Values shorter than names are refused before anything changes. Each variable of varType is reset
// to its default and then takes the value of every matching name in turn, so the last match wins:
// names [A,A] with values [x,y] give A the value "y". Names with no variable are ignored.
void TQnEnvironment::LoadForcedValues(const TQnIniFile& ini, const QString& section,
                                      const QString& varType)
{
    const QStringList names = ini.ReadStringList(section, kForceName);
    const QStringList values = ini.ReadStringList(section, kForceValue);
    if (values.size() < names.size())
        refuseList(ini, section, kForceValue, int(values.size()),
                   QStringLiteral("а в списке %1 %2").arg(kForceName).arg(names.size()));
    for (int i = 0; i < m_variables.count(); ++i) {
        TQnEnvVariable* v = m_variables.GetVariable(i);
        if (v->varType != varType)
            continue;
        v->value = v->defaultValue;
        for (int j = 0; j < names.size(); ++j)
            if (names[j] == v->name)
                v->value = values[j];
        // Only a non-empty value sets detected; an empty one leaves the flag as it was.
        if (!v->value.isEmpty())
            v->detected = true;
    }
}

// The value is cleared first, so an unknown name yields an empty value after the failure message.
// A dynamic variable runs its action on every read; other types return the stored value.
void TQnEnvironment::GetVariableValue(const QString& name, QString& value)
{
    value.clear();
    TQnEnvVariable* v = m_variables.FindVariable(name);
    if (!v) {
        uiService().failure(QStringLiteral("Переменная не найдена ") + name);
        return;
    }
    if (v->varType == kEnvVarDynamic) {
        CallVariable(name);
        // The action may have changed the list; look the variable up again.
        v = m_variables.FindVariable(name);
        if (!v)
            return;
    }
    value = v->value;
}

QString TQnEnvironment::GetVariableValue(const QString& name)
{
    QString value;
    GetVariableValue(name, value);
    return value;
}

int TQnEnvironment::GetVariableIndex(const QString& name) const
{
    return m_variables.indexOf(name);
}

// The action name and type are copied before CallAction, because the dialog or a callback may
// change the lists and invalidate v.
bool TQnEnvironment::CallVariable(const QString& name)
{
    TQnEnvVariable* v = m_variables.FindVariable(name);
    if (!v) {
        uiService().failure(QStringLiteral("Переменная не найдена ") + name);
        return false;
    }
    const QString actionName = v->actionName;
    const QString varType = v->varType;
    // A variable not set yet starts from its default value.
    const bool result = CallAction(actionName, v->value.isEmpty() ? v->defaultValue : v->value);
    // The outputs are spread even when CallAction answered false, e.g. after a cancel, so
    // variables get whatever fieldValues holds. The restart handler runs only for a restart-type
    // variable whose action answered true.
    const TQnEnvAction* action = m_actions.FindAction(actionName);
    if (!action)
        return false;
    SpreadOutputs(*action);
    if (result && varType == kEnvVarRestart && m_onRestart)
        m_onRestart(this);
    return result;
}

// The first seven types are matched exactly; the rest by prefix, with the argument after the word.
// True means a dialog was confirmed. OUTVARIABLE and GETENVVAR answer false even though they set
// an output, WINDOW answers whether the window was hidden, and an unknown type answers false.
bool TQnEnvironment::CallAction(const QString& actionName, const QString& value)
{
    TQnEnvAction* action = m_actions.FindAction(actionName);
    if (!action) {
        uiService().failure(QStringLiteral("Действие не найдено ") + actionName);
        return false;
    }
    const QString type = action->type;
    if (type == QLatin1String("YESNO"))
        return RunYesNo(*action);
    if (type == QLatin1String("INPUTSTRING"))
        return RunInputString(*action, value);
    if (type == QLatin1String("INPUTFILENAME"))
        return RunInputFileName(*action);
    if (type == QLatin1String("INPUTDIRECTORY"))
        return RunInputDirectory(*action, value);
    if (type == QLatin1String("INPUTDATE"))
        return RunInputDate(*action);
    if (type == QLatin1String("INPUTRANGEDLG"))
        return RunRangeDialog(*action);
    if (type == QLatin1String("INPUTLIST"))
        return RunListDialog(*action);
    // The callback gets the action and the text after OUTVARIABLE. The action is looked up again
    // because the callback may have changed the list.
    if (type.startsWith(QLatin1String("OUTVARIABLE"))) {
        if (m_onCallVariable) {
            const QString output = m_onCallVariable(action, typeArgument(type, QStringLiteral("OUTVARIABLE")));
            if (TQnEnvAction* a = m_actions.FindAction(actionName))
                a->fieldValues = output;
        }
        return false;
    }
    const bool hidden = type.startsWith(QLatin1String("HIDEWINDOW"));
    // A visible WINDOW asks for a choice (Chosen true) and a HIDEWINDOW does not. The answer's
    // KeyValue becomes the output only when the answer says Chosen.
    if (hidden || type.startsWith(QLatin1String("WINDOW"))) {
        if (m_onCallWindow) {
            TAskWindowRec request;
            request.WindowCode = typeArgument(type, hidden ? QStringLiteral("HIDEWINDOW")
                                                           : QStringLiteral("WINDOW"));
            request.KeyField = action->fieldNames;
            request.KeyValue = action->fieldValues;
            request.Chosen = !hidden;
            TAskWindowRec answer;
            {
                // The TRunPause is held only while waiting for the callback.
                const TRunPause waitingForUser;
                answer = m_onCallWindow(request);
            }
            if (answer.Chosen)
                if (TQnEnvAction* a = m_actions.FindAction(actionName))
                    a->fieldValues = answer.KeyValue;
        }
        return hidden;
    }
    if (type.startsWith(QLatin1String("GETENVVAR"))) {
        // Reads the process environment variable named after the word; an unset one gives an empty
        // output.
        action->fieldValues = qEnvironmentVariable(typeArgument(type, QStringLiteral("GETENVVAR")).toLocal8Bit().constData());
        return false;
    }
    return false;
}

// The output goes to the action and to every variable bound to it, whatever their field names.
void TQnEnvironment::setActionOutput(TQnEnvAction& action, const QString& output)
{
    action.fieldValues = output;
    for (int i = 0; i < m_variables.count(); ++i) {
        TQnEnvVariable* v = m_variables.GetVariable(i);
        if (v->actionName == action.name)
            v->value = output;
    }
}

// Always answers true, so "No" is a result too; the output is "Да" or "Нет".
bool TQnEnvironment::RunYesNo(TQnEnvAction& action)
{
    const bool ok = uiService().confirmOk(action.name);
    setActionOutput(action, ok ? QStringLiteral("Да") : QStringLiteral("Нет"));
    return true;
}

bool TQnEnvironment::RunInputString(TQnEnvAction& action, const QString& value)
{
    // Nothing to start from: the box shows the action's last output.
    QString text = value.isEmpty() ? action.fieldValues : value;
    // A cancel leaves both the action's output and the variables unchanged.
    if (!uiService().inputQuery(QStringLiteral("Ввод строки"), action.name, text))
        return false;
    setActionOutput(action, text);
    return true;
}

// A save-file dialog with mustExist false, so a new file name can be chosen. Only fieldValues
// changes; variables get it through SpreadOutputs.
bool TQnEnvironment::RunInputFileName(TQnEnvAction& action)
{
    UiFileRequest request;
    request.fileName = action.fieldValues;
    request.mustExist = false;
    if (!uiService().saveFile(request))
        return false;
    action.fieldValues = request.fileName;
    return true;
}

// The dialog starts from the value passed in, not from the action's last output.
bool TQnEnvironment::RunInputDirectory(TQnEnvAction& action, const QString& value)
{
    QString folder = value;
    if (!uiService().chooseFolder(QStringLiteral("Выбор каталога"), folder))
        return false;
    // The folder ends in a separator, so texts can append a file name to it.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    action.fieldValues = folder;
    return true;
}

bool TQnEnvironment::RunInputDate(TQnEnvAction& action)
{
    // Stored text that does not parse starts the picker at 0. With no pickDate callback, or on a
    // cancel, the stored value stays.
    TDateTime value = 0;
    TDateTime parsed = 0;
    if (parseStoredDateTime(action.fieldValues, parsed))
        value = parsed;
    const TRunPause waitingForUser;
    if (!dialogs().pickDate || !dialogs().pickDate(value))
        return false;
    action.fieldValues = storedDateTime(value);
    return true;
}

bool TQnEnvironment::RunRangeDialog(TQnEnvAction& action)
{
    // fieldValues holds "begin|end|text". On a cancel begin and end are restored and text is
    // empty, so "A|B|caption" becomes "A|B|".
    const QStringList parts = action.fieldValues.split(QLatin1Char('|'));
    QString begin = parts.value(0);
    QString end = parts.value(1);
    QString text;
    bool ok = false;
    {
        const TRunPause waitingForUser;
        ok = dialogs().pickRange && dialogs().pickRange(begin, end);
    }
    if (ok)
        text = QStringLiteral("Диапазон дат с %1 по %2").arg(begin, end);
    else {
        begin = parts.value(0);
        end = parts.value(1);
    }
    action.fieldValues = begin + QLatin1Char('|') + end + QLatin1Char('|') + text;
    return ok;
}

bool TQnEnvironment::RunListDialog(TQnEnvAction& action)
{
    // The last occurrence of the current output is preselected, else the first line. With
    // eoListEdit set the dialog may edit the list.
    QStringList list = action.valueList;
    int index = int(list.lastIndexOf(action.fieldValues));
    if (index < 0)
        index = 0;
    bool ok = false;
    {
        const TRunPause waitingForUser;
        ok = dialogs().chooseFromList
             && dialogs().chooseFromList(list, index, action.name, (m_options & eoListEdit) != 0);
    }
    bool changed = ok;
    // A cancel that left the list empty asks whether to keep it that way; yes stores the empty
    // list.
    if (!ok && list.isEmpty() && !action.valueList.isEmpty()
        && uiService().confirmOk(QStringLiteral("Были удалены все стоки. Сохранить?")))
        changed = true;
    if (changed) {
        action.valueList = list;
        // The index is clamped into the list. An empty list clears valueList but keeps the
        // previous output.
        if (!list.isEmpty())
            setActionOutput(action, list.value(qBound(0, index, int(list.size()) - 1)));
    }
    return ok;
}

// Matching is exact, spaces and case included. A "[" without a following "]" stops the scan and
// the rest is copied as is. Example: with A = "1", "x[A]y[B" gives "x1y[B", and "[[A]" gives "[1".
QString TQnEnvironment::ReplaceVariables(const QString& text)
{
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    // Caching means a dynamic variable used twice in one text runs its action only once.
    QHash<QString, QString> values;   // each name is read once per call
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        out += QStringView(text).mid(pos, open - pos);
        const QString name = text.mid(open + 1, close - open - 1);
        if (m_variables.indexOf(name) < 0) {
            // Not a variable (perhaps a bracketed identifier): keep the "[" and go on after it.
            out += QLatin1Char('[');
            pos = open + 1;
            continue;
        }
        auto it = values.constFind(name);
        if (it == values.constEnd())
            it = values.insert(name, GetVariableValue(name));
        out += *it;
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

// Names split on ';' and values split on '|' are taken in step, so names "A;B" with values "1|2"
// give a variable with field name B the value "2". A variable whose field name is not listed keeps
// its value.
void TQnEnvironment::SpreadOutputs(const TQnEnvAction& action)
{
    const QString actionName = action.name;
    const QString fieldNames = action.fieldNames;
    const QString fieldValues = action.fieldValues;
    for (int i = 0; i < m_variables.count(); ++i) {
        TQnEnvVariable* v = m_variables.GetVariable(i);
        if (v->actionName != actionName)
            continue;
        QString names = fieldNames;
        QString values = fieldValues;
        while (!names.isEmpty()) {
            const QString name = CutToken(names, QLatin1Char(';'));
            const QString value = CutToken(values, QLatin1Char('|'));
            if (name == v->fieldName) {
                v->value = value;
                v->detected = true;
                break;
            }
        }
    }
}

// A null target is ignored; otherwise the list is cleared and refilled in variable order, so entry
// i matches GetVariable(i).
void TQnEnvironment::GetVariableNames(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (int i = 0; i < m_variables.count(); ++i)
        strings->append(m_variables.GetVariable(i)->name);
}

void TQnEnvironment::GetVariableValues(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (int i = 0; i < m_variables.count(); ++i)
        strings->append(m_variables.GetVariable(i)->value);
}

void TQnEnvironment::GetVariableActionNames(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (int i = 0; i < m_variables.count(); ++i)
        strings->append(m_variables.GetVariable(i)->actionName);
}

// Copying onto itself is skipped, since clearing dest would destroy the source. Each item is added
// and then overwritten by a full copy, so dest owns separate objects. The restart handler is not
// among the things copied.
void TQnEnvironment::CopyTo(TQnEnvironment& dest) const
{
    if (&dest == this)
        return;
    dest.m_caption = m_caption;
    dest.m_variables.ClearVariables();
    for (int i = 0; i < m_variables.count(); ++i) {
        const TQnEnvVariable* v = m_variables.GetVariable(i);
        *dest.m_variables.AddVariable(v->name, {}, false, {}, {}, {}, {}) = *v;
    }
    dest.m_actions.ClearActions();
    for (int i = 0; i < m_actions.count(); ++i)
        *dest.m_actions.AddAction({}, {}, nullptr, {}, {}, {}) = *m_actions.GetAction(i);
    dest.m_externalActions = m_externalActions;
    dest.m_onCallVariable = m_onCallVariable;
    dest.m_onCallWindow = m_onCallWindow;
    dest.m_options = m_options;
}

// The dialog edits a copy, so a cancel leaves this environment untouched; OK copies the result
// back in full.
bool TQnEnvironment::Edit()
{
    if (!dialogs().edit)
        return false;
    TQnEnvironment copy;
    CopyTo(copy);
    if (!dialogs().edit(copy))
        return false;
    copy.CopyTo(*this);
    return true;
}
