#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/notify_event.h"
#include "foundation/qn_types.h"
#include "platform/text/date_time.h"

class TQnIniFile;

// One variable of a document: its value is set by the action it names (the
// output of that action called fieldName).
struct TQnEnvVariable
{
    QString actionName;
    QString value;
    QString name;
    QString fieldName;
    QString varType;       // one of the variable types below
    QString defaultValue;
    bool detected = false; // a value was set
};

// One action: a type word (for OUTVARIABLE, WINDOW, HIDEWINDOW and GETENVVAR
// followed by a blank and an argument), the ";"-separated names of its
// outputs, their current "|"-separated values, the name (also the question or
// caption shown), a remark and the choices of an INPUTLIST action.
struct TQnEnvAction
{
    QString type;
    QString fieldNames;
    QString fieldValues;
    QString name;
    QString remark;
    QStringList valueList;
};

// Variable types.
inline const QString kEnvVarLocal = QStringLiteral("Локальная");
inline const QString kEnvVarServer = QStringLiteral("Серверная");
inline const QString kEnvVarDynamic = QStringLiteral("Динамическая");
inline const QString kEnvVarRestart = QStringLiteral("Рестаровая");

// The variables in order. Names are compared exactly; lookups take the first.
// Index access out of range raises EListError.
class TQnEnvVariables
{
public:
    int count() const { return int(m_items.size()); }
    TQnEnvVariable* GetVariable(int index) const;
    TQnEnvVariable* FindVariable(const QString& name) const;
    int indexOf(const QString& name) const;
    // Appends a variable; an empty name becomes "%NEW_VAR_N_<count before>%".
    TQnEnvVariable* AddVariable(const QString& name, const QString& actionName, bool detected,
                                const QString& defaultValue, const QString& varType,
                                const QString& value, const QString& fieldName);
    void removeAt(int index);
    void move(int from, int to);
    void ClearVariables() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQnEnvVariable>> m_items;
};

// The actions in order, looked up like the variables.
class TQnEnvActions
{
public:
    int count() const { return int(m_items.size()); }
    TQnEnvAction* GetAction(int index) const;
    TQnEnvAction* FindAction(const QString& name) const;
    int indexOf(const QString& name) const;
    // Appends an action with a copy of valueList (empty for nullptr).
    TQnEnvAction* AddAction(const QString& name, const QString& type, const QStringList* valueList,
                            const QString& remark, const QString& fieldValues,
                            const QString& fieldNames);
    void removeAt(int index);
    void move(int from, int to);
    void ClearActions() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQnEnvAction>> m_items;
};

// The host's answer for an OUTVARIABLE action: the new field values.
using TCallEnvActionEvent = std::function<QString(TQnEnvAction* action, const QString& varName)>;

// The dialogs that actions open; the widgets layer installs them. Each returns
// true on OK. Without one the action counts as cancelled.
struct TQnEnvDialogs
{
    // Date and time; value in: the preset (0: today), out: the choice.
    std::function<bool(TDateTime& value)> pickDate;
    // A date range of any kind; begin and end (date texts) in and out.
    std::function<bool(QString& begin, QString& end)> pickRange;
    // One line of a list under a caption; the list may be edited when editable.
    // index in: the preselection, out: the choice.
    std::function<bool(QStringList& list, int& index, const QString& caption, bool editable)> chooseFromList;
    // The variables editor on a working copy.
    std::function<bool(class TQnEnvironment& copy)> edit;
};

// The document's named variables, the actions that set them, and the
// replacement of "[name]" in texts by the variable's value. Stored in
// "environments.ini": the definitions in section "MAIN", the values of local
// variables in section "VARIABLES".
class TQnEnvironment : public QObject
{
    Q_OBJECT
public:
    enum Option { eoListEdit = 1 };   // the list of an INPUTLIST action may be edited

    explicit TQnEnvironment(QObject* owner = nullptr);
    ~TQnEnvironment() override;

    TQnEnvVariables& Variables() { return m_variables; }
    const TQnEnvVariables& Variables() const { return m_variables; }
    TQnEnvActions& Actions() { return m_actions; }
    const TQnEnvActions& Actions() const { return m_actions; }
    // Host action lines "name | type | field names | field values | remark".
    const QStringList& ExternalActions() const { return m_externalActions; }
    void AddExternalAction(const QString& line) { m_externalActions.append(line); }

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }
    int Options() const { return m_options; }
    void setOptions(int options) { m_options = options; }

    const TCallWindowEvent& OnCallWindow() const { return m_onCallWindow; }
    void setOnCallWindow(TCallWindowEvent fn) { m_onCallWindow = std::move(fn); }
    const TCallEnvActionEvent& OnCallVariable() const { return m_onCallVariable; }
    void setOnCallVariable(TCallEnvActionEvent fn) { m_onCallVariable = std::move(fn); }
    const TNotifyEvent& OnRestartApplication() const { return m_onRestart; }
    void setOnRestartApplication(TNotifyEvent fn) { m_onRestart = std::move(fn); }

    // Files. Saving does nothing for a path without a file name and clears
    // the file's read-only flag first.
    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section) const;
    void LoadForcedFromFile(const QString& fileName, const QString& section, const QString& varType);
    void SaveForcedToFile(const QString& fileName, const QString& section, const QString& varType) const;

    // Twelve parallel lists of variables and actions. Variable lists of
    // unequal length ("Environment. Сбой. Не совпадает количество строк." in
    // the log) and short action lists raise EIniFileCorrupt and change nothing.
    void SaveToIni(TQnIniFile& ini, const QString& section) const;
    void LoadFromIni(const TQnIniFile& ini, const QString& section);
    // Values of the variables of one type ("FORCE_VARNAME", "FORCE_VARVALUE").
    void SaveForcedValues(TQnIniFile& ini, const QString& section, const QString& varType) const;
    void LoadForcedValues(const TQnIniFile& ini, const QString& section, const QString& varType);

    // The value of a variable (a dynamic one runs its action first). An
    // unknown name shows "Переменная не найдена <name>" and gives empty text.
    void GetVariableValue(const QString& name, QString& value);
    QString GetVariableValue(const QString& name);
    int GetVariableIndex(const QString& name) const;
    // Runs the variable's action, starting from its value (its default value
    // while it has none), and spreads its outputs; the action's result.
    bool CallVariable(const QString& name);
    // Runs the action of that name by its type; value is the start value of
    // YESNO, INPUTSTRING and INPUTDIRECTORY (INPUTSTRING without one starts
    // from the action's last output). An unknown name shows
    // "Действие не найдено <name>" and gives false.
    bool CallAction(const QString& actionName, const QString& value);

    bool RunYesNo(TQnEnvAction& action);
    bool RunInputString(TQnEnvAction& action, const QString& value);
    bool RunInputFileName(TQnEnvAction& action);
    bool RunInputDirectory(TQnEnvAction& action, const QString& value);
    bool RunInputDate(TQnEnvAction& action);
    bool RunRangeDialog(TQnEnvAction& action);
    bool RunListDialog(TQnEnvAction& action);

    // Every "[name]" of a variable replaced by its value, in one pass: a
    // bracketed text that names no variable stays as written and the scan
    // goes on behind its "["; an inserted value is never scanned again. A
    // dynamic variable's action runs once per call however often it is named.
    QString ReplaceVariables(const QString& text);
    // The action's outputs go to every variable bound to it by field name.
    void SpreadOutputs(const TQnEnvAction& action);

    // Nothing for nullptr; otherwise the list is cleared and filled in variable order.
    void GetVariableNames(QStringList* strings) const;
    void GetVariableValues(QStringList* strings) const;
    void GetVariableActionNames(QStringList* strings) const;

    // Dest's caption, variables, actions, host lines, OnCallVariable,
    // OnCallWindow and Options become copies of these.
    void CopyTo(TQnEnvironment& dest) const;
    // The variables editor on a copy; the copy comes back on OK. True on OK.
    bool Edit();

    static void SetDialogs(TQnEnvDialogs dialogs);
    static const TQnEnvDialogs& Dialogs();

    // The editor's pick lists.
    static const QStringList& VariableTypes();
    static QString ActionTypePickList();

private:
    void setActionOutput(TQnEnvAction& action, const QString& output);

    TQnEnvVariables m_variables;
    TQnEnvActions m_actions;
    QStringList m_externalActions;
    QString m_caption;
    TCallWindowEvent m_onCallWindow;
    TCallEnvActionEvent m_onCallVariable;
    TNotifyEvent m_onRestart;
    int m_options = 0;
};
