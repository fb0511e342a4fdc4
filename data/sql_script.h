#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "data/sql_dictionary.h"
#include "foundation/notify_event.h"
#include "foundation/qn_types.h"
#include "platform/core/error.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"

class TQnConnectionList;
class TQnIniFile;

// A script whose technology cannot run.
VESK_DECLARE_ERROR(EQnScriptException, EQnError)

// A named text of SQL statements separated by a delimiter, run statement by
// statement on an alias of its database session (technology BDE) or on an ADO
// connection (technology ADO), each statement passing the document's text and
// macro replacement first. Stored in one section of "sql_scripts.ini".
class TQnSQLScript : public QObject
{
    Q_OBJECT
public:
    explicit TQnSQLScript(QObject* owner = nullptr);
    ~TQnSQLScript() override;

    // "BDE", "ADO", "CDE", "Client", "Custom"; the technology is an index into them.
    static const QStringList& TechnologyNames();
    // The connection templates a new script starts with ("name | ADO | string"):
    // those of the shipped settings file, else the ones that need no login.
    static QStringList DefaultConnectionTemplates();

    const QString& SQLCaption() const { return m_caption; }
    void setSQLCaption(const QString& caption) { m_caption = caption; }
    const QString& Delimiter() const { return m_delimiter; }
    void setDelimiter(const QString& delimiter) { m_delimiter = delimiter; }
    QStringList& SQL() { return m_sql; }
    const QStringList& SQL() const { return m_sql; }
    void setSQL(const QStringList& lines) { m_sql = lines; }

    int technology() const { return m_technology; }
    void setTechnology(int technology) { m_technology = technology; }
    QString technologyName() const;
    // The alias (BDE) or the ADO template name ("CUSTOM": the own connection
    // string). A different text fires OnChangeDatabaseName.
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    const QString& ownConnectionString() const { return m_ownConnectionString; }
    void setOwnConnectionString(const QString& text) { m_ownConnectionString = text; }
    const QString& dataPath() const { return m_dataPath; }
    void setDataPath(const QString& path) { m_dataPath = path; }
    QStringList& connectionTemplates() { return m_templates; }
    const QStringList& connectionTemplates() const { return m_templates; }
    void setConnectionTemplates(const QStringList& lines) { m_templates = lines; }

    // Where technology BDE finds its alias; the program's default session when unset.
    TSqlSession* bdeSession() const;
    void setBdeSession(TSqlSession* session) { m_bdeSession = session; }
    // When set, ADO statements run on it instead of a connection of their own.
    TSqlDatabase* ADOConnection() const { return m_adoConnection; }
    void setADOConnection(TSqlDatabase* connection) { m_adoConnection = connection; }
    // Not owned; its SQL terms are the editor's keywords.
    TQnSQLDictionary* Dictionary() const { return m_dictionary; }
    void setDictionary(TQnSQLDictionary* dictionary) { m_dictionary = dictionary; }

    // Variables the editor colours and offers (name, value, note).
    void AddVariable(const QString& name, const QString& value, const QString& note);
    // Replaces them all (the lists are parallel; a missing value or note is empty).
    void SetVariables(const QStringList& names, const QStringList& values, const QStringList& notes);
    const QStringList& variableNames() const { return m_varNames; }
    const QStringList& variableValues() const { return m_varValues; }
    const QStringList& variableNotes() const { return m_varNotes; }

    // Events.
    const TReplaceTextEvent& OnSQLTextReplace() const { return m_onSQLTextReplace; }
    void setOnSQLTextReplace(TReplaceTextEvent fn) { m_onSQLTextReplace = std::move(fn); }
    const TMacroReplaceEvent& OnMacroReplace() const { return m_onMacroReplace; }
    void setOnMacroReplace(TMacroReplaceEvent fn) { m_onMacroReplace = std::move(fn); }
    const TNotifyEvent& OnChangeDatabaseName() const { return m_onChangeDatabaseName; }
    void setOnChangeDatabaseName(TNotifyEvent fn) { m_onChangeDatabaseName = std::move(fn); }
    // Called by the editor with the edited copy before OK takes effect; raising refuses.
    const TNotifyEvent& BeforeApplyChange() const { return m_beforeApplyChange; }
    void setBeforeApplyChange(TNotifyEvent fn) { m_beforeApplyChange = std::move(fn); }
    // Asked before a run with the database name; the handler connects it.
    const TDBConnectEvent& OnDBConnect() const { return m_onDBConnect; }
    void setOnDBConnect(TDBConnectEvent fn) { m_onDBConnect = std::move(fn); }

    // Limits of every run: a callback asked about every 50 ms while a
    // statement lasts (it may let the window's events run; true stops) and
    // a time limit in ms (0: none). Either ends the statement in progress.
    void setCancelCallback(std::function<bool()> fn) { m_cancelCallback = std::move(fn); }
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int timeLimit() const { return m_timeLimit; }
    // Told with true when a run starts and with false once it has ended.
    using TRunWatch = std::function<void(const QString& caption, bool running)>;
    void setRunWatch(TRunWatch fn) { m_runWatch = std::move(fn); }

    // Runs the script: OnDBConnect, then every statement in order. The first
    // failure stops the run, is shown and gives false; statements before it
    // stay done. What the statements wrote goes to the write logs alive
    // (TSqlWriteLog). A run past its time limit is shown as an error, a
    // stopped one as a failed step.
    bool Execute();
    // Runs one statement on a connection of its own for this call; raises on failure.
    void ExecuteStatement(const QString& text);
    // The editor's connection test: OnDBConnect, then whether the database the
    // script runs on is connected (a connection opened only for the test when
    // none is held). A failure to open raises.
    bool TestConnection();

    // The statements of a text: split at every delimiter that stands outside
    // quoted text ('...', "...", PostgreSQL $tag$...$tag$) and comments (--,
    // /* */), ignoring letter case; a delimiter made of word characters (GO)
    // counts only as a whole word. Line breaks stay as written; pieces that
    // hold nothing but blanks and comments are dropped.
    static QStringList SplitStatements(const QString& text, const QString& delimiter);

    // The string of the template named like the database name (the last one
    // when several are), its first "[PATH]" replaced by the data path; the
    // own string for "CUSTOM"; empty when no template matches.
    QString ResolveConnectionString() const;
    // Names of the templates of a technology (every template for an empty one).
    void TemplateNames(QStringList* strings, const QString& technology) const;

    // The script editor on a copy; on OK the copy comes back. True on OK.
    bool Edit();
    using EditHook = std::function<bool(TQnSQLScript& script)>;
    static void SetEditHook(EditHook hook);

    // Copies everything but BeforeApplyChange (the run limits and the run
    // watch too); nothing for nullptr.
    void CopyTo(TQnSQLScript* target) const;

    // One section of "sql_scripts.ini" (the writer erases it first); nothing for nullptr.
    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section) const;

    // What the editor's "Настроить" button and path edit allow for the
    // script's technology and database name.
    struct ControlStates
    {
        bool configureEnabled = false;
        bool pathEnabled = false;
    };
    ControlStates controlStates() const;

    // An OnDBConnect handler that connects the named connection of the list
    // and hands its database object to the script as ADOConnection.
    static TDBConnectEvent ConnectThrough(TQnConnectionList* list);

private:
    class Target;

    QString m_caption;
    QPointer<TSqlSession> m_bdeSession;
    QStringList m_varNames;
    QStringList m_varValues;
    QStringList m_varNotes;
    QPointer<TQnSQLDictionary> m_dictionary;
    QString m_delimiter = QStringLiteral(";");
    QStringList m_sql;
    int m_technology = dtBDE;
    QString m_databaseName;
    TReplaceTextEvent m_onSQLTextReplace;
    TMacroReplaceEvent m_onMacroReplace;
    QStringList m_templates;
    QString m_ownConnectionString;
    QString m_dataPath;
    TNotifyEvent m_onChangeDatabaseName;
    TNotifyEvent m_beforeApplyChange;
    TDBConnectEvent m_onDBConnect;
    QPointer<TSqlDatabase> m_adoConnection;
    std::function<bool()> m_cancelCallback;
    int m_timeLimit = 0;
    TRunWatch m_runWatch;
};

// The document's SQL scripts in order; the list owns them and hands each
// script added its OnDBConnect handler.
class TQnSQLScriptList
{
public:
    TQnSQLScriptList() = default;
    TQnSQLScriptList(const TQnSQLScriptList&) = delete;
    TQnSQLScriptList& operator=(const TQnSQLScriptList&) = delete;

    const TDBConnectEvent& OnDBConnect() const { return m_onDBConnect; }
    void setOnDBConnect(TDBConnectEvent fn) { m_onDBConnect = std::move(fn); }
    // The run limits and run watch of every script, now and later (TQnSQLScript).
    void setCancelCallback(std::function<bool()> fn);
    void setTimeLimit(int milliseconds);
    int timeLimit() const { return m_timeLimit; }
    void setRunWatch(TQnSQLScript::TRunWatch fn);

    // Takes the script, gives it OnDBConnect and the run limits, appends it; its index.
    int Add(std::unique_ptr<TQnSQLScript> script);
    int count() const { return int(m_scripts.size()); }
    TQnSQLScript* GetScript(int index) const;   // raises EListError out of range
    // The first script whose caption equals caption ignoring letter case; -1 when none.
    int IndexOfName(const QString& caption) const;
    void removeAt(int index);
    void clear() { m_scripts.clear(); }

    // "sql_scripts.ini": [MAIN] COUNT_SQL and one section "SCRIPT_%d" per script.
    // Sections beyond the count stay in the file unread.
    void SaveToIni(TQnIniFile& ini) const;
    // Empties the list and reads the scripts, each on that database session.
    void LoadFromIni(const TQnIniFile& ini, TSqlSession* bdeSession);

private:
    std::vector<std::unique_ptr<TQnSQLScript>> m_scripts;
    TDBConnectEvent m_onDBConnect;
    std::function<bool()> m_cancelCallback;
    int m_timeLimit = 0;
    TQnSQLScript::TRunWatch m_runWatch;
};
