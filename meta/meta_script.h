#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include "meta/extra_link.h"
#include "platform/core/error.h"

class TQnEnvironment;
class TQnIniFile;
class TQnMetaSource;

// The error a script hands to the caller of RunScript through RaiseException.
VESK_DECLARE_ERROR(EScriptException, EQnError)

// A named text block of a script (usually SQL).
struct TSQLTab
{
    explicit TSQLTab(const QString& name) : Name(name.trimmed()) {}
    QString Name;
    QString Text;
};

// One named Pascal script with its description and text blocks.
class TScript
{
public:
    explicit TScript(const QString& name) : Name(name.trimmed()) {}
    QString Name;
    QString Text;
    QString Description;

    int GetTabCount() const { return int(m_tabs.size()); }
    TSQLTab* GetTab(int index) const;   // raises EListError out of range
    TSQLTab* FindTab(const QString& name) const;
    void AppendTab(std::unique_ptr<TSQLTab> tab) { m_tabs.push_back(std::move(tab)); }
    TSQLTab* AddTab(const QString& name);
    bool DeleteTab(const QString& name);
    bool RenameTab(const QString& oldName, const QString& newName);
    bool CheckTabName(const QString& oldName, const QString& newName) const;

private:
    std::vector<std::unique_ptr<TSQLTab>> m_tabs;
};

// A code template of the script editor.
struct TTemplate
{
    QString Name;
    QString Text;
    quint8 Language = 0;   // 0 Pascal, 1 SQL
};

// The document's Pascal scripts, their code templates and extra links,
// stored in "scripts.ini"; runs a script by name. One run at a time works on
// the published run context (script_runner.h).
class TQnMetaScript : public QObject
{
    Q_OBJECT
public:
    using TScriptEvent = std::function<void(TQnMetaScript* sender, QString& scriptName)>;

    explicit TQnMetaScript(QObject* owner = nullptr);
    ~TQnMetaScript() override;

    void Clear();

    int GetScriptCount() const { return int(m_scripts.size()); }
    TScript* GetScript(int index) const;
    TScript* FindScript(const QString& name) const;
    bool CheckScriptName(const QString& oldName, const QString& newName) const;
    bool AppendScript(std::unique_ptr<TScript> script);
    TScript* AddScript(const QString& name);
    bool DeleteScript(const QString& name);
    bool RenameScript(const QString& oldName, const QString& newName);
    QString NextScriptName() const;

    int GetTemplateCount() const { return int(m_templates.size()); }
    const TTemplate& GetTemplate(int index) const;
    void AddTemplate(const QString& name, const QString& text, quint8 language);

    int GetExtraLinkCount() const { return int(m_links.size()); }
    TQnExtraLink* GetExtraLink(int index) const;
    TQnExtraLink* FindExtraLink(const QString& name) const;
    void AppendExtraLink(std::unique_ptr<TQnExtraLink> link) { m_links.push_back(std::move(link)); }
    TQnExtraLink* AddExtraLink(const QString& name);
    bool DeleteExtraLink(const QString& name);
    bool RenameExtraLink(const QString& oldName, const QString& newName);
    bool CheckExtraLinkName(const QString& oldName, const QString& newName) const;

    // Setting a source hooks its script events to this component.
    TQnMetaSource* MetaSource() const;
    void SetMetaSource(TQnMetaSource* source);
    TQnEnvironment* Environment() const;
    void SetEnvironment(TQnEnvironment* environment);
    TQnExtraLink* CurrentExtraLink() const { return m_currentLink; }
    const TQnDataInputFn& DataInputDlg() const { return m_dataInput; }
    void SetDataInputDlg(TQnDataInputFn fn) { m_dataInput = std::move(fn); }
    void SetOnStartScript(TScriptEvent fn) { m_onStart = std::move(fn); }
    void SetOnEndScript(TScriptEvent fn) { m_onEnd = std::move(fn); }

    // Limits of every run: a stop flag (owned by the caller), a callback
    // asked about every 50 ms (true stops), a time limit in ms (0: none).
    // A stopped run ends with the interpreter's "выполнение скрипта прервано"
    // in the usual run-error message; a run past its time limit is shown as
    // an error (which fails an unattended run).
    void SetCancelFlag(const std::atomic<bool>* flag) { m_cancelFlag = flag; }
    void SetCancelCallback(std::function<bool()> fn) { m_cancelCallback = std::move(fn); }
    void SetTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int TimeLimit() const { return m_timeLimit; }
    // Told with true just before the interpreter runs a script and with false
    // once it has ended, however it ended (also for a run inside a run).
    using TRunWatch = std::function<void(const QString& scriptName, bool running)>;
    void SetRunWatch(TRunWatch fn) { m_runWatch = std::move(fn); }

    bool ExecuteScriptForSource(QObject* sender, const QString& scriptName);
    bool ChooseScriptForSource(QObject* sender, QString& scriptName);
    // Runs the script; failures are shown as "Ошибка выполнения скрипта '...".
    // Only a RaiseException of the script reaches the caller (EScriptException).
    // Always false.
    bool RunScript(const QString& name);
    // The text a run hands the interpreter: assignments rewritten, macros expanded.
    QString PrepareScriptText(const TScript& script);

    // The script editor (installed by the widgets layer) on a copy.
    using EditHook = std::function<bool(TQnMetaScript& copy, bool pickMode, const QString& onlyName,
                                        QString& selected)>;
    static void SetEditHook(EditHook hook);
    bool EditScripts();
    bool ChooseScript(QString& name, bool onlyThis);

    // Copies scripts and links through an in-memory ini, then the source,
    // environment, current link and input form (not the events).
    void CopyTo(TQnMetaScript& target) const;

    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section) const;
    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section) const;

private:
    void appendTemplates();
    void loadAll(const TQnIniFile& ini, const QString& section);
    void saveAll(TQnIniFile& ini, const QString& section) const;

    std::vector<std::unique_ptr<TScript>> m_scripts;
    std::vector<TTemplate> m_templates;
    std::vector<std::unique_ptr<TQnExtraLink>> m_links;
    QPointer<TQnMetaSource> m_source;
    QPointer<TQnEnvironment> m_environment;
    QPointer<TQnExtraLink> m_currentLink;
    TQnDataInputFn m_dataInput;
    TScriptEvent m_onStart;
    TScriptEvent m_onEnd;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    std::function<bool()> m_cancelCallback;
    int m_timeLimit = 0;
    TRunWatch m_runWatch;
};
