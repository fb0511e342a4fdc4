#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "foundation/qn_types.h"

class TQnIniFile;
class TQnMetaSource;
class TQnEnvironment;
class TQnCDSSession;
class TSqlSession;
class TSqlDatabase;
class TDataSet;
class TQnYoke;
struct TStatementTables;

// One pair of a transfer's field map: a field of the source data set and the
// destination field it goes to.
struct TQnAccordanceItem
{
    QString SourceField;
    QString DestField;
};

// The field map of a transfer, in order. Stored in the transfer's section:
// "RecordCount" and one section "<section>_<n>" per pair with the keys
// "SourceField" and "DestField".
class TQnAccordanceList
{
public:
    void Add(const TQnAccordanceItem& pair) { m_items.push_back(pair); }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    // Raises EListError out of range.
    const TQnAccordanceItem& Items(int index) const;
    // Exact comparison (letter case counts).
    bool ContainsDest(const QString& name) const;
    void CopyTo(TQnAccordanceList& target) const { target.m_items = m_items; }
    void LoadFromIni(const TQnIniFile& ini, const QString& section);
    void SaveToIni(TQnIniFile& ini, const QString& section) const;
    const std::vector<TQnAccordanceItem>& items() const { return m_items; }

private:
    std::vector<TQnAccordanceItem> m_items;
};

class TQnDBCharge;
// The transfer editor (installed by the editors' layer): edits a copy, true on OK.
using TQnDBChargeEditor = std::function<bool(TQnDBCharge& copy)>;

// A transfer: copies the records of a meta source into a table of an SQL
// database (BDE or ADO technology) or of a virtual database (CDE), with SQL
// statements before, per record and after the copy, an optional clearing of
// the destination and a field map.
//
// A run checks the destination and the map before anything is executed;
// clearing, copying and per-record statements then either all take effect or
// none does (one transaction on SQL databases; rows gathered aside and put
// into a virtual table only at the end), so a failure or a stop part-way
// leaves the destination as it was. One run at a time in the program.
class TQnDBCharge : public QObject
{
    Q_OBJECT
public:
    explicit TQnDBCharge(QObject* owner = nullptr);
    ~TQnDBCharge() override;

    const QString& ComponentCaption() const { return m_caption; }
    void SetComponentCaption(const QString& text) { m_caption = text; }
    TQnMetaSource* MetaSource() const;
    // Also sets the source name to the source's caption.
    void SetMetaSource(TQnMetaSource* source);
    const QString& SourceName() const { return m_sourceName; }
    void SetSourceName(const QString& name) { m_sourceName = name; }
    // The name of the source the transfer reads and the document no longer
    // has (deleted, or named by the file and never found); empty otherwise.
    QString MissingSource() const;
    TDataTechnology DataTechnology() const { return m_technology; }
    void SetDataTechnology(TDataTechnology t) { m_technology = t; }
    QStringList& SQLBefore() { return m_sqlBefore; }
    QStringList& SQLAfter() { return m_sqlAfter; }
    QStringList& SQLNext() { return m_sqlNext; }
    const QStringList& SQLBefore() const { return m_sqlBefore; }
    const QStringList& SQLAfter() const { return m_sqlAfter; }
    const QStringList& SQLNext() const { return m_sqlNext; }
    const QString& DBAlias() const { return m_alias; }
    void SetDBAlias(const QString& alias) { m_alias = alias; }
    const QString& DestTableName() const { return m_destTable; }
    void SetDestTableName(const QString& name) { m_destTable = name; }
    TQnAccordanceList& Accordance() { return m_accordance; }
    const TQnAccordanceList& Accordance() const { return m_accordance; }
    const QString& ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString& text) { m_connectionString = text; }
    // Lines "name | technology | connection string".
    QStringList& ConnectionTemplates() { return m_templates; }
    const QStringList& ConnectionTemplates() const { return m_templates; }
    const QString& DataPath() const { return m_dataPath; }
    void SetDataPath(const QString& path) { m_dataPath = path; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool AutoClear() const { return m_autoClear; }
    void SetAutoClear(bool on) { m_autoClear = on; }
    const QString& Yoke() const { return m_yoke; }
    void SetYoke(const QString& name) { m_yoke = name; }
    bool OnlySQL() const { return m_onlySQL; }
    void SetOnlySQL(bool on) { m_onlySQL = on; }
    TQnYoke* YokeObject() const { return m_yokeObject; }
    void SetYokeObject(TQnYoke* yoke) { m_yokeObject = yoke; }

    TQnEnvironment* Environment() const;
    void SetEnvironment(TQnEnvironment* environment);
    TSqlSession* BDESession() const;
    void SetBDESession(TSqlSession* session);
    TQnCDSSession* CDSSession() const;
    void SetCDSSession(TQnCDSSession* session);
    // When set, ADO destinations and statements use it instead of a connection string.
    TSqlDatabase* ADOConnection() const;
    void SetADOConnection(TSqlDatabase* connection);

    // Meta-source captions for the editor, each with its source.
    QStringList& SourceCaptions() { return m_sourceCaptions; }
    std::vector<QPointer<TQnMetaSource>>& SourceObjects() { return m_sourceObjects; }

    const TDBConnectEvent& OnDBConnect() const { return m_onDBConnect; }
    void SetOnDBConnect(TDBConnectEvent fn) { m_onDBConnect = std::move(fn); }
    void SetOnSQLTextEvent(TReplaceTextEvent fn) { m_onSQLText = std::move(fn); }
    void SetOnMacroReplace(TMacroReplaceEvent fn) { m_onMacroReplace = std::move(fn); }
    // Called with (this, current, total, text) while a run goes on; the
    // handler may call Stop (the status bar's stop button).
    void SetOnShowProgress(TProgressNotifyEvent fn) { m_onShowProgress = std::move(fn); }
    const TProgressNotifyEvent& OnShowProgress() const { return m_onShowProgress; }

    // Limits of every run: a time limit in ms (0: none). A run past it ends
    // with an error; a stop (Stop, the stop button) ends it with false.
    // Both reach a statement in progress (of the source too).
    void SetTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    int TimeLimit() const { return m_timeLimit; }
    // Told with true when a run starts and with false once it has ended,
    // however it ended.
    using TRunWatch = std::function<void(TQnDBCharge* charge, bool running)>;
    void SetRunWatch(TRunWatch fn) { m_runWatch = std::move(fn); }

    // Asks the running transfer to stop: nothing it did to the destination stays.
    void Stop() { m_stopRequested = true; }
    bool StopRequested() const { return m_stopRequested; }
    // Whether the last run changed a table of a virtual database (the
    // document's own data): it went to its end and wrote or emptied one.
    bool WroteVirtualTable() const { return m_wroteVirtual; }
    // True while any transfer of the program runs.
    static bool AnyRunning();

    // Runs the transfer (nothing when disabled). False when it was stopped.
    // Raises "Передача уже выполняется" while another run goes on, "Источник
    // не инициализирован: ..." naming the transfer and the source it misses,
    // and the errors of the source, the destination and the statements.
    bool Run();

    // The connection string of the template named DBAlias (the last of that
    // name), "[PATH]" replaced by the data path once; for "CUSTOM" the own string.
    QString ResolveConnectionString() const;
    // The SQL database of a BDE or ADO destination, once the connect hook has
    // run: the alias's database in the session, the shared connection
    // (opened), or a connection over the resolved string, kept in own.
    // Raises when it cannot be opened. A missing SQLite file is made only
    // when createFile asks for it (a run that makes its table, never a look).
    TSqlDatabase& DestinationDatabase(std::unique_ptr<TSqlDatabase>& own, bool createFile = false);
    // The editor's drop-down lists.
    QStringList FillAliasList();
    QStringList FillTableList();

    void CopyTo(TQnDBCharge* target) const;
    // Edits a copy in the installed editor and takes it back on OK.
    bool Edit();
    static void SetEditor(TQnDBChargeEditor editor);

    // One transfer in one ini section; nothing for a nil ini file.
    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section) const;

    static QString TechnologyToStr(TDataTechnology t);
    static TDataTechnology StrToTechnology(const QString& text);
    // The per-record statement of the current record: "[FIELD]" (any letter
    // case) becomes the field's text with apostrophes doubled, or NULL.
    static QString RecordStatement(const QString& text, const TDataSet& source);

private:
    struct RunState;
    bool runBounded(RunState& rs);
    void runSqlDestination(TDataSet& source, RunState& rs);
    void runVirtualDestination(TDataSet& source, RunState& rs);
    // Runs the statements of a list on db, adding the tables they may write.
    void runSqlList(TSqlDatabase& db, const QStringList& lines, TStatementTables& written);
    // Ends the run here when a stop was asked or the time limit passed.
    void stopPoint(RunState& rs);
    QString replaceMacros(const QString& text);
    void progress(int current, int total, const QString& text);
    // The last progress again: lets the window's events run while a
    // statement lasts (the stop button among them).
    void repeatProgress();

    QString m_caption;
    QPointer<TQnMetaSource> m_source;
    QString m_sourceName;
    TDataTechnology m_technology = dtBDE;
    QStringList m_sqlBefore;
    QStringList m_sqlAfter;
    QStringList m_sqlNext;
    QString m_alias;
    QString m_destTable;
    TQnAccordanceList m_accordance;
    QString m_connectionString;
    QStringList m_templates;
    QString m_dataPath;
    QPointer<TQnEnvironment> m_environment;
    QPointer<TSqlSession> m_bdeSession;
    QPointer<TQnCDSSession> m_cdsSession;
    QPointer<TSqlDatabase> m_adoConnection;
    bool m_enabled = true;
    bool m_autoClear = false;
    QString m_yoke = QStringLiteral("Группа передач");
    bool m_onlySQL = false;
    TQnYoke* m_yokeObject = nullptr;
    QStringList m_sourceCaptions;
    std::vector<QPointer<TQnMetaSource>> m_sourceObjects;
    TDBConnectEvent m_onDBConnect;
    TReplaceTextEvent m_onSQLText;
    TMacroReplaceEvent m_onMacroReplace;
    TProgressNotifyEvent m_onShowProgress;
    TRunWatch m_runWatch;
    int m_timeLimit = 0;
    int m_progressCurrent = 0;
    int m_progressTotal = 0;
    QString m_progressText;
    bool m_stopRequested = false;
    bool m_wroteVirtual = false;
};
