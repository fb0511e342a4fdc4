#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>
#include "foundation/notify_event.h"
#include "foundation/qn_types.h"
#include "meta/meta_field.h"
#include "meta/meta_table.h"
#include "platform/dataset/data_source.h"

class EQnError;
class TQnIniFile;
class TQnCDSSession;
class TQnSQLDictionary;
class TMemTable;
class TSqlDatabase;
class TSqlQuery;
class TSqlSession;

// Runs a named Pascal script for a source; the script run's result.
using TExecuteScriptEvent = std::function<bool(QObject* sender, const QString& scriptName)>;
// Lets the user choose a script name (in: the current one); true when chosen.
using TGetScriptEvent = std::function<bool(QObject* sender, QString& scriptName)>;
// Replaces macros of a script text (held for the script runner).
using TReplaceScriptTextEvent = std::function<QString(const QString& text)>;
// The values a new record of a source takes from its links: field name and value.
using TNewRecordValues = QList<QPair<QString, QVariant>>;
using TNewRecordValuesEvent = std::function<TNewRecordValues(const QObject* sender)>;

// The scripts a meta source names, stored as "<KIND>_SCRIPT".
enum TQnMetaScriptKind {
    skAfterOpen, skBeforeEdit, skAfterEdit, skBeforeInsert, skAfterInsert, skBeforeDelete,
    skAfterDelete, skOnChange
};
inline constexpr int kMetaScriptCount = 8;

// A data source described by metadata: fields, tables with their relations,
// an SQL text, a data technology and a kind. Every visualizer, dialog, link
// and transfer binds to it; Prepare builds and opens the real data sets from
// the description. Its own OnDataChange hook applies the master-detail filter
// (the coordinator replaces it with link propagation).
class TQnMetaSource : public TDataSource
{
    Q_OBJECT
public:
    explicit TQnMetaSource(QObject* owner = nullptr);
    ~TQnMetaSource() override;

    // ---- Description (stored) ----
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    TDataTechnology DataTechnology() const { return m_technology; }
    void SetDataTechnology(TDataTechnology t) { m_technology = t; }
    TDataType DataType() const { return m_dataType; }
    void SetDataType(TDataType t) { m_dataType = t; }
    // Database alias, connection alias, virtual database, or the name handed
    // to OnFindDataSetByName (custom sources).
    const QString& DataBaseName() const { return m_dataBaseName; }
    void SetDataBaseName(const QString& name) { m_dataBaseName = name; }
    // Put in place of "[PATH]" in connection templates.
    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }
    const QStringList& SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines) { m_sql = lines; }
    QString SQLText() const { return m_sql.join(QStringLiteral("\r\n")); }
    // All fields as one text: " NAME | caption | width | order | switch |"
    // per field, joined by the character code 15. Setting it replaces the fields.
    QString FieldsText() const;
    void SetFieldsText(const QString& text);
    const QString& DetailFieldNameFrom() const { return m_detailFrom; }
    void SetDetailFieldNameFrom(const QString& name) { m_detailFrom = name; }
    const QString& DetailFieldNameTo() const { return m_detailTo; }
    void SetDetailFieldNameTo(const QString& name) { m_detailTo = name; }
    TFilterType DetailFilterType() const { return m_detailFilterType; }
    void SetDetailFilterType(TFilterType t) { m_detailFilterType = t; }
    TQnGoAfterInsert GoAfterInsert() const { return m_goAfterInsert; }
    void SetGoAfterInsert(TQnGoAfterInsert g) { m_goAfterInsert = g; }
    bool CheckFilter() const { return m_checkFilter; }
    void SetCheckFilter(bool on) { m_checkFilter = on; }
    bool Editing() const { return m_editing; }
    void SetEditing(bool on) { m_editing = on; }
    bool RefreshAfterPost() const { return m_refreshAfterPost; }
    void SetRefreshAfterPost(bool on) { m_refreshAfterPost = on; }
    const QString& ScriptName(TQnMetaScriptKind kind) const { return m_scripts[kind]; }
    void SetScriptName(TQnMetaScriptKind kind, const QString& name) { m_scripts[kind] = name; }
    // The connection string used when DataBaseName is "CUSTOM".
    const QString& ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString& text) { m_connectionString = text; }

    TQnMetaFields& Fields() { return m_fields; }
    const TQnMetaFields& Fields() const { return m_fields; }
    TQnMetaTables& Tables() { return m_tables; }
    const TQnMetaTables& Tables() const { return m_tables; }
    TQnMetaTableRelations& Relations() { return m_relations; }
    const TQnMetaTableRelations& Relations() const { return m_relations; }

    // ---- Run-time settings (not stored) ----
    TQnMetaSource* DetailSource() const { return m_detailSource; }
    void SetDetailSource(TQnMetaSource* source) { m_detailSource = source; }
    bool UniDirectional() const { return m_uniDirectional; }
    void SetUniDirectional(bool on) { m_uniDirectional = on; }
    TMemTable* ClientDataSet() const;
    void SetClientDataSet(TMemTable* table);
    TSqlSession* BDESession() const;
    void SetBDESession(TSqlSession* session);
    TQnCDSSession* CurrentCDSSession() const;
    void SetCurrentCDSSession(TQnCDSSession* session);
    bool PrepareEnabled() const { return m_prepareEnabled; }
    void SetPrepareEnabled(bool on) { m_prepareEnabled = on; }
    const QString& DataSetPrefix() const { return m_dataSetPrefix; }
    void SetDataSetPrefix(const QString& prefix) { m_dataSetPrefix = prefix; }
    TQnSQLDictionary* SQLDictionary() const;
    void SetSQLDictionary(TQnSQLDictionary* dictionary);
    // Lines "name | ADO | connection string".
    QStringList& ConnectionTemplates() { return m_templates; }
    const QStringList& ConnectionTemplates() const { return m_templates; }
    // Lines "name=value" written by extra links.
    QStringList& LinkParameters() { return m_linkParameters; }
    const QStringList& LinkParameters() const { return m_linkParameters; }
    // The form of a modal window of the source while it is shown.
    QObject* ModalForm() const { return m_modalForm; }
    void SetModalForm(QObject* form) { m_modalForm = form; }
    // Owner of the data sets Prepare makes, where the source's own parent
    // is not the window (a list keeps its sources apart); nullptr: the source.
    void SetDataSetOwner(QObject* owner)
    {
        m_dataSetOwner = owner;
        m_dataSetOwnerSet = true;
    }

    // The data set edits go to (the query, or the main table) and a data
    // source owned by the meta source that shows it.
    TDataSet* EditDataSet() const { return m_editDataSet; }
    TDataSource* EditSource() const { return m_editSource; }
    // The database connection of connection-string sources (borrowed from the
    // document's connection, or the source's own).
    TSqlDatabase* ADOConnection() const;
    void SetADOConnection(TSqlDatabase* connection);

    // SQL terms of the connection: bracket pair around names, alias postfix.
    const QString& LeftBracket() const { return m_leftBracket; }
    const QString& RightBracket() const { return m_rightBracket; }
    const QString& AsPostfix() const { return m_asPostfix; }

    // ---- Events ----
    const TMacroReplaceEvent& OnSQLTextEvent() const { return m_onSQLText; }
    void SetOnSQLTextEvent(TMacroReplaceEvent fn) { m_onSQLText = std::move(fn); }
    const TGetScriptEvent& OnGetScriptEvent() const { return m_onGetScript; }
    void SetOnGetScriptEvent(TGetScriptEvent fn) { m_onGetScript = std::move(fn); }
    const TExecuteScriptEvent& OnExecuteScriptEvent() const { return m_onExecuteScript; }
    void SetOnExecuteScriptEvent(TExecuteScriptEvent fn) { m_onExecuteScript = std::move(fn); }
    const TReplaceScriptTextEvent& OnReplaceScriptTextEvent() const { return m_onReplaceScriptText; }
    void SetOnReplaceScriptTextEvent(TReplaceScriptTextEvent fn) { m_onReplaceScriptText = std::move(fn); }
    const TFindDataSetByName& OnFindDataSetByName() const { return m_onFindDataSet; }
    void SetOnFindDataSetByName(TFindDataSetByName fn) { m_onFindDataSet = std::move(fn); }
    const ::TNotifyEvent& OnBeforePrepare() const { return m_onBeforePrepare; }
    void SetOnBeforePrepare(::TNotifyEvent fn) { m_onBeforePrepare = std::move(fn); }
    const ::TNotifyEvent& OnAfterPrepare() const { return m_onAfterPrepare; }
    void SetOnAfterPrepare(::TNotifyEvent fn) { m_onAfterPrepare = std::move(fn); }
    // Fired by the meta source editor when its OK is accepted (sender: the form).
    const ::TNotifyEvent& OnSave() const { return m_onSave; }
    void SetOnSave(::TNotifyEvent fn) { m_onSave = std::move(fn); }
    const TDBConnectEvent& OnDBConnect() const { return m_onDBConnect; }
    void SetOnDBConnect(TDBConnectEvent fn) { m_onDBConnect = std::move(fn); }
    const TDBConnectEvent& OnDBReconnect() const { return m_onDBReconnect; }
    void SetOnDBReconnect(TDBConnectEvent fn) { m_onDBReconnect = std::move(fn); }
    const ::TNotifyEvent& OnBeforeExecuteScript() const { return m_onBeforeExecuteScript; }
    void SetOnBeforeExecuteScript(::TNotifyEvent fn) { m_onBeforeExecuteScript = std::move(fn); }
    // Asked right after a record is inserted (the coordinator's links answer).
    const TNewRecordValuesEvent& OnNewRecordValues() const { return m_onNewRecordValues; }
    void SetOnNewRecordValues(TNewRecordValuesEvent fn) { m_onNewRecordValues = std::move(fn); }

    // ---- Storage ----
    // One source in one ini section (the keys and defaults are in the .cpp).
    virtual void LoadFromFile(const QString& fileName, const QString& section);
    virtual void LoadFromIni(const TQnIniFile& ini, const QString& section);
    // Nothing for a name without a file part; clears the read-only flag first.
    virtual void SaveToFile(const QString& fileName, const QString& section);
    virtual void SaveToIni(TQnIniFile& ini, const QString& section) const;

    // Copies the description and the document's hooks into target (not the
    // run-time state: detail source, prepare events, filters, data sets).
    void CopySettingsTo(TQnMetaSource& target) const;

    // ---- Preparation (meta_source_prepare.cpp) ----
    // Builds and opens the data sets from the description. False when the
    // source is disabled or its settings are incomplete (a message is shown).
    bool Prepare();
    bool IsPrepared() const { return m_prepared; }
    // True while Prepare runs (also when it stops early or raises).
    bool IsPreparing() const { return m_preparing; }
    // True while the source follows a move of its master: its data is read
    // anew as a refresh is, and nothing of the document changes by it.
    bool IsFollowing() const { return m_following; }
    void SetFollowing(bool value) { m_following = value; }
    // The settings check; the first failure is shown when showMessages.
    bool CheckSettings(bool showMessages);
    // The connection string of the source from its templates.
    QString ResolveConnectionString() const;
    // Frees the data sets made by Prepare; DataSet becomes nil.
    void ReleaseDataSets();
    enum class TOpenMode { omOpen, omFieldDefs };
    // Opens (or reads the field definitions of) a data set; on a lost
    // connection reconnects once through OnDBReconnect and tries again.
    void OpenWithReconnect(TDataSet* dataSet, TOpenMode mode);
    // The filter the coordinator computes; applied by the next Prepare and
    // by RequeryQuery.
    void SetLinkFilter(const QString& text);
    // A new link filter put on the open data set at once, a user filter
    // kept on top of it.
    void ApplyLinkFilter(const QString& text);
    const QString& LinkFilter() const { return m_linkFilter; }
    // The filter dialog's filter, combined with the filter the data set had
    // before the first user filter (the base filter).
    void SetUserFilter(const QString& text);
    const QString& UserFilter() const { return m_userFilter; }
    const QString& BaseFilter() const { return m_baseFilter; }
    // What the data set said when it refused the filter it was given (the
    // source's caption, the filter and why); empty while the filter is taken.
    // A refused filter leaves the data open without a row: nothing it would
    // have hidden shows, and what shows the data keeps its columns.
    const QString& FilterRefusal() const { return m_filterRefusal; }
    // Why the database the source reads is not connected (the connection's
    // failure, told once where it failed); empty while it is. Prepare then
    // opens nothing: what shows the source says why it is empty.
    const QString& ConnectionFailure() const { return m_connectionFailure; }
    void SetConnectionFailure(const QString& text);
    // What the source says when Prepare's reading was stopped (the stop
    // button, Esc or the time limit), empty once it reads. Its data go as
    // with a failed connection: what shows the source says it where its rows
    // would be, and reads it again when asked to refresh.
    const QString& ReadingStopped() const { return m_readingStopped; }
    // While held (one reading of every view of the document), a source whose
    // reading was stopped during the hold is not read again for each view
    // over it: Prepare reads nothing and the stop stands.
    void HoldStop(bool on);
    bool StopHeld() const { return m_stopHeld; }
    // Rereads the data after a change.
    void RefreshData();
    // Reruns the main query with its text through OnSQLTextEvent, filtered
    // by the current link filter (a user filter on top); false when the data
    // set is no query.
    bool RequeryQuery();
    // OnDataChange of the source: filters the detail source by the current record.
    void ApplyDetailFilter();
    // AfterInsert of the detail's data set: the new detail record takes the master key.
    void CopyMasterKey(TDataSet* detail);
    // OnCalcFields of the main table: positions related tables and copies
    // their values into the calculated fields.
    void SyncRelatedTables();
    // GetAlias of the last table; raises "Нет основной таблицы" without tables.
    QString GetMainAlias() const;
    // Component name of a data set made by Prepare: the alias with blanks and
    // "$" made "_", prefixed, transliterated to Latin, without quotes.
    static QString MakeDataSetName(const QString& prefix, const QString& alias);
    // Captions, widths, visibility, formats and masks from the field descriptions.
    void ApplyFieldDisplay();
    // Takes the SQL terms from the dictionary.
    void ApplyDictionaryTerms();
    // Makes the relations from the tables' relation texts.
    void BuildRelations();

    // A value written into a filter text: strings and dates quoted with
    // their apostrophes doubled, numbers and Booleans bare, NULL for null.
    static QString FilterLiteral(const TField* field);

    // ---- Editing and filling the description (meta_source_keys.cpp) ----
    // Shows the source editor on a working copy; on OK the copy is written
    // back and the result is true. False when no editor is installed.
    bool EditComponent();
    using TEditorHook = std::function<bool(TQnMetaSource& copy)>;
    // The editor form (installed by the ui library): true when it ended with OK.
    static void SetEditorHook(TEditorHook hook);
    // Appends a field for each field definition of DataSet not described yet
    // (two per record-dialog line). Without a data set shows "Нет источника данных.".
    void AddMissingFields();
    // Writes the values its links give and then each field's Value into the
    // edit data set (right after an insert).
    void ApplyPresetValues();

    // ---- Lists for the editor (meta_source_sql.cpp) ----
    // Template names of that technology word ("ADO", "CDE"...); all for an empty word.
    QStringList ListTemplates(const QString& technology) const;
    // Tables of the source's database (connection, alias or virtual database).
    QStringList ListTables();
    QStringList ListTableFields(const QString& tableName);
    // ADO: the database the editor lists and tests: the document's connection
    // the source is bound to (opened when closed), which reads its connection
    // string as opening the document does; else one of its own over
    // ResolveConnectionString, made in temporary. Raises when it cannot open.
    TSqlDatabase& DesignDatabase(std::unique_ptr<TSqlDatabase>& temporary);

    // ---- SQL generation (meta_source_sql.cpp) ----
    // The SELECT text built from the tables, relations and fields; raises
    // "Нет основной таблицы" without tables.
    QString CollectSQL();
    // The drop-down query of a lookup field (LIKE on the typed text "[name]").
    QString BuildLookupSQL(const QString& dataFieldName) const;
    // Fills the fast-choice items of a lookup field from its DROPSQL (or the
    // lookup query), run on the source's own connection; keyCodes get the
    // key of each item. text is what the user typed. Only alias sources fill.
    void FillDropList(const QString& fieldName, const QString& text, QStringList& items,
                      QStringList& keyCodes);
    // Replaces "[data field]" macros (any case) by the edit record's values
    // with apostrophes doubled; with tagQuotes they become "<QUOTE_0027>".
    QString ReplaceFieldMacros(const QString& text, bool tagQuotes) const;
    // What the SQL window shows for a data set: a query's text, or a table's filter.
    static QString SQLWindowText(const TDataSet* dataSet);

    // ---- Lookups (meta_source_keys.cpp) ----
    // Picks the value of a lookup field in the lookup window over its table;
    // on OK the key field of the edit record takes the chosen key.
    void ChooseLookupValue(const QString& dataField);
    // Lookup tables ordered by their shown field while a record is edited, and back.
    void SetLookupIndexes();
    void RestoreLookupIndexes();

    // ---- Keys (fields with the KEY switch) ----
    QString GetKeyFieldNames() const;
    // Values of the current record joined by "|" (DataSet / EditDataSet).
    QString GetKeyValues() const;
    QString GetEditKeyValues() const;
    // Goes to the record whose KEY fields hold the "|"-separated values.
    void LocateByKeyValues(const QString& values);
    // Filters EditDataSet to DataSet's current record by the KEY fields;
    // without any shows "Не найдено ни одного ключевого поля.", leaves the
    // filter empty and gives false.
    bool FilterByKeyFields();
    // A query-with-table source edits a table of its own: brings that table,
    // while it browses, to DataSet's current record by the KEY fields (quietly
    // when there are none), so what reads the edit record reads the record
    // the user sees.
    void FollowCurrentRecord();
    // Reads the edit table of a query-with-table source anew, while it
    // browses: after the database changed under it (an SQL script, a re-read
    // of the grid) it holds what DataSet shows.
    void RefreshEditDataSet();
    // Locates values in ";"-separated fields of DataSet; shows "Не найдено..."
    // and stays when none matches.
    bool LocateValues(const QString& fieldNames, const QVariantList& values);

    // ---- Next numbers ----
    // Largest value of the field in the whole main table + 1 (1 for none),
    // asked of the database for sources over an alias or a connection
    // string, of the virtual table for a virtual one; -1 for the others.
    int NextKeyValue(const QString& fieldName);
    // The same over the records dated in the current year; -1 unless the
    // source reads an SQL database.
    int NextNumberInYear(const QString& fieldName, const QString& dateFieldName);

    // ---- Captions ----
    // The caption of the field a SORTBY switch names, or caption itself.
    QString GetSortCaption(const QString& caption) const;
    // FieldName of the first field with exactly this caption; empty when none.
    QString FieldNameByCaption(const QString& caption) const;
    // Field number of DataSet's first field with that display name; -1 when none.
    int FieldNoByDisplayName(const QString& name) const;

    // ---- Modal windows ----
    enum class TWindowKind { wkDataSet, wkLookup, wkSQL };
    // Shows a window over a data set; true when it ended with OK.
    using TWindowHook = std::function<bool(TQnMetaSource& source, TWindowKind kind, TDataSet* dataSet)>;
    // Installed by the ui library; without one nothing is shown and false returned.
    static void SetWindowHook(TWindowHook hook);
    bool ShowDataSetWindow(TDataSet* dataSet);
    bool ShowLookupWindow(TDataSet* dataSet);
    bool ShowSQLWindow(TDataSet* dataSet);

signals:
    // Prepare has opened the data and given its fields their captions and
    // formats: what shows the data may show it now.
    void prepared();
    // The filter was refused, or a refused one was followed by one taken.
    void filterRefusalChanged();
    // The database was found not connected, or connected again.
    void connectionFailureChanged();
    // The reading was stopped, or read through after a stop.
    void readingStoppedChanged();

protected:
    // A data set opened anew with fields made for the opening (a query whose
    // text a sort or a filter changed) gets the display of the descriptions.
    void dataEvent(TDataEvent event, TField* field) override;

private:
    void PrepareQuery();
    void PrepareTables();
    void OpenTables();
    // The data sets built and opened from the description.
    void ReadData();
    void SetReadingStopped(const QString& text);
    // The source in the genitive, as its statements out of time name it.
    QString StatementSubject() const;
    void CreateFields();
    void CreateRelatedField(TDataSet* table, TDataSet* target, const QString& field,
                            const QString& alias);
    void CopyRequiredFlags();
    void SetTableIndexes();
    void ApplyDisplaySettings(TDataSet* dataSet);
    void ApplyRelatedCaptions();
    QObject* DataSetOwner();
    void SetEditDataSet(TDataSet* dataSet);
    // Puts the link filter, with a user filter on top, on a data set. A
    // filter the data refuses leaves it open without a row (no rows rather
    // than all of them, its fields kept), is kept as FilterRefusal and
    // raises a message naming the source and the filter; data that could not
    // stay open opens again under a filter it takes.
    void PutLinkFilter(TDataSet* dataSet);
    // Opens the source's data set; a refused filter is told as above.
    void OpenSourceData(TDataSet* dataSet);
    [[noreturn]] void RefuseFilter(TDataSet* dataSet, const QString& filter, const EQnError& error);
    void SetFilterRefusal(const QString& text);
    TDataSet* MainTableDataSet() const;
    // Puts a query on the database the source's tables come from.
    void BindToSourceDatabase(TSqlQuery& query) const;

    QString m_caption;
    TDataTechnology m_technology = dtCustom;
    TDataType m_dataType = dtTable;
    QString m_dataBaseName;
    QString m_path;
    QStringList m_sql;
    QString m_detailFrom;
    QString m_detailTo;
    TFilterType m_detailFilterType = ftFilter;
    TQnGoAfterInsert m_goAfterInsert = aiNone;
    bool m_checkFilter = false;
    bool m_editing = false;
    bool m_refreshAfterPost = false;
    std::array<QString, kMetaScriptCount> m_scripts;
    QString m_connectionString;

    TQnMetaFields m_fields;
    TQnMetaTables m_tables;
    TQnMetaTableRelations m_relations;

    QPointer<TQnMetaSource> m_detailSource;
    bool m_uniDirectional = false;
    QPointer<TMemTable> m_clientDataSet;
    QPointer<TSqlSession> m_bdeSession;
    QPointer<TQnCDSSession> m_cdsSession;
    bool m_prepareEnabled = true;
    QString m_dataSetPrefix;
    QPointer<TQnSQLDictionary> m_dictionary;
    QStringList m_templates;
    QStringList m_linkParameters;
    QPointer<QObject> m_modalForm;
    QPointer<QObject> m_dataSetOwner;
    bool m_dataSetOwnerSet = false;

    QPointer<TDataSet> m_editDataSet;
    TDataSource* m_editSource;                 // child
    QPointer<TSqlDatabase> m_adoConnection;    // borrowed or own
    TSqlDatabase* m_ownConnection = nullptr;   // child, made on first need

    QString m_leftBracket;
    QString m_rightBracket;
    QString m_asPostfix;

    QString m_linkFilter;
    QString m_userFilter;
    QString m_baseFilter;
    bool m_prepared = false;
    bool m_filterRefused = false;   // the data set refused its filter
    QString m_filterRefusal;
    QString m_connectionFailure;
    QString m_readingStopped;
    bool m_stopHeld = false;
    bool m_stoppedWhileHeld = false;
    bool m_preparing = false;
    bool m_following = false;
    bool m_dataSetActive = false;   // as the last state change found it

    TMacroReplaceEvent m_onSQLText;
    TGetScriptEvent m_onGetScript;
    TExecuteScriptEvent m_onExecuteScript;
    TReplaceScriptTextEvent m_onReplaceScriptText;
    TFindDataSetByName m_onFindDataSet;
    ::TNotifyEvent m_onBeforePrepare;
    ::TNotifyEvent m_onAfterPrepare;
    ::TNotifyEvent m_onSave;
    TDBConnectEvent m_onDBConnect;
    TDBConnectEvent m_onDBReconnect;
    ::TNotifyEvent m_onBeforeExecuteScript;
    TNewRecordValuesEvent m_onNewRecordValues;
};

// The script keys of the ini section, in stored order ("AFTEROPEN_SCRIPT"...).
const std::array<QString, kMetaScriptCount>& MetaScriptKeys();
