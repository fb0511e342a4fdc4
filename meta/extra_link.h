#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "foundation/qn_types.h"

class TQnIniFile;
class TQnMetaSource;
class TQnExtraLink;

// One parameter of an extra link: a field, a comparison and a value.
struct TQnExtraParameter
{
    enum Kind : quint8 { pkFilter = 0, pkInfo = 1, pkSpecial = 2 };
    enum Sign : quint8 { psEqual = 0, psGreater, psLess, psNotEqual, psGreaterEqual, psLessEqual };

    QString Name;       // input caption, macro name, name of its name=value pair
    QString FieldTo;    // field the condition tests and whose preset it sets
    QString FieldFrom;  // application variable (APP_VARIABLE) or source field (external)
    QString Value;
    quint8 Kind = pkFilter;
    QString Switch;     // where the value comes from and how it is asked
    quint8 Sign = psEqual;

    bool HasSwitch(const QString& word) const;
    QString SwitchValue(const QString& word) const;
};

// Words of the TYPE and SIGN columns and of the stored lists.
const QStringList& ExtraParameterKindWords();   // FILTER, INFO, SPECIAL
const QStringList& ExtraParameterSignWords();   // EQUAL ... LESSEQUAL
const QStringList& ExtraParameterSignSymbols(); // =, >, <, <>, >=, <=
// The switch words with the hints the editor shows, in order.
const std::vector<std::pair<QString, QString>>& ExtraParameterSwitchWords();

// An owning list of parameters in order.
class TQnExtraParameters
{
public:
    int count() const { return int(m_items.size()); }
    // Raises EListError out of range.
    TQnExtraParameter* GetParameter(int index) const;
    TQnExtraParameter* AddParameter(const QString& name, quint8 kind, quint8 sign, const QString& switchText,
                                    const QString& value, const QString& fieldTo, const QString& fieldFrom);
    // Names compared trimmed and upper-cased.
    bool HasParameter(const QString& name) const;
    // Raises "Не найден параметер: " + name when absent.
    TQnExtraParameter* FindParameter(const QString& name) const;
    void ClearParameters() { m_items.clear(); }
    void removeAt(int index);
    void move(int from, int to);

private:
    std::vector<std::unique_ptr<TQnExtraParameter>> m_items;
};

// One row asked from the user: caption, value in and out, and the input
// kind (the parameter's whole switch text).
struct TQnInputRow
{
    QString caption;
    QString value;
    QString kind;
};
// Shows the rows in an input form; true on OK (values written back).
using TQnDataInputFn = std::function<bool(std::vector<TQnInputRow>& rows)>;

// A named set of filter and value parameters: filters a meta source,
// presets values of its new records and supplies values to script macros.
// The object name is the link's name.
class TQnExtraLink : public QObject
{
    Q_OBJECT
public:
    explicit TQnExtraLink(QObject* owner = nullptr);
    ~TQnExtraLink() override;

    // Letters, digits and "_", not starting with a digit.
    static bool IsValidName(const QString& name);
    QString Name() const { return objectName(); }

    TQnExtraParameters& FilterParameters() { return m_filter; }
    const TQnExtraParameters& FilterParameters() const { return m_filter; }
    TQnExtraParameters& ExternalParameters() { return m_external; }
    const TQnExtraParameters& ExternalParameters() const { return m_external; }

    TQnMetaSource* MetaSource() const;
    void SetMetaSource(TQnMetaSource* source);
    const TCallVariableEvent& OnVariableEvent() const { return m_onVariable; }
    void SetOnVariableEvent(TCallVariableEvent fn) { m_onVariable = std::move(fn); }
    const TQnDataInputFn& DataInputDlg() const { return m_dataInput; }
    void SetDataInputDlg(TQnDataInputFn fn) { m_dataInput = std::move(fn); }
    // The input form of links that have none of their own (the widgets
    // layer installs the program's data input dialog at start-up).
    static void SetDefaultDataInputDlg(TQnDataInputFn fn);
    const QString& CaptionTemplate() const { return m_captionTemplate; }
    void SetCaptionTemplate(const QString& text) { m_captionTemplate = text; }
    QStringList& VariablesList() { return m_variables; }
    const QString& SpecialClientDataSetName() const { return m_specialName; }
    void SetSpecialClientDataSetName(const QString& name) { m_specialName = name; }

    // The filter of the filter and external parameters on the source's data
    // set, the presets of new records and the source's name=value list.
    // Without a source or data set: "Не указан источник.".
    void ActivateParameters();
    // Presets the source's field descriptions from the EQUAL filter parameters.
    void SetNewValues(const TQnExtraParameters& parameters);
    // Asks the input parameters; false on cancel or without an input form.
    bool AskValues();
    // APP_VARIABLE parameters take the application variable named in FieldFrom.
    void FillAppVariables();
    QString ReplaceParamMacros(const QString& text) const;
    QString BuildCaption() const;
    // The filter text of one list (FILTER parameters only).
    QString FilterText(const TQnExtraParameters& parameters) const;
    // External parameters from the fields of the source's data set.
    void AddSpecialParameters();
    // Calls proc; raises "Метод  не найден." when it is empty.
    void RunProc(const std::function<void()>& proc);
    // The link's editor; true on OK. Without an installed editor false.
    bool EditComponent();
    using EditHook = std::function<bool(TQnExtraLink& link)>;
    static void SetEditHook(EditHook hook);

    void LoadFromIni(const TQnIniFile& ini, const QString& section);
    void SaveToIni(TQnIniFile& ini, const QString& section) const;
    // Nothing when the file does not exist.
    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section) const;

private:
    TQnExtraParameters m_filter;
    TQnExtraParameters m_external;
    QPointer<TQnMetaSource> m_source;
    TCallVariableEvent m_onVariable;
    TQnDataInputFn m_dataInput;
    QString m_captionTemplate;
    QStringList m_variables;
    QString m_specialName = QStringLiteral("SpecialClientDataSet");
};
