#pragma once
#include "data/connection_list.h"
#include "data/environment.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/command_line.h"
#include "foundation/notify_event.h"
#include "foundation/qn_types.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "platform/core/error.h"
#include "platform/db/sql_write_watch.h"
#include "viewer/container_list.h"
#include "viewer/layout_page_control.h"

#include <QPointer>
#include <QMenu>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class TQnCDSSession;
class TQnDBChargeList;
class TQnLogManager;
class TQnSQLScriptList;
class TQnVeskFile;
class TSqlWrites;
class TQnDesignerTree;
class TQnDesignerCommands;
class TScriptRunProgress;
class UiFailureTally;

// The document to open does not exist.
VESK_DECLARE_ERROR(EVeskFileNotFound, EQnError)
// The user cancelled the archive password: the window closes quietly.
VESK_DECLARE_ERROR(EVeskCannotOpenFile, EQnError)

// The window of one open document. It owns the document's whole model
// (connections, environment, meta sources with their coordinator, Pascal and
// SQL scripts, transfers, layout pages with their visualizers, the pictures
// and the document file), wires its parts to each other, and opens, saves and
// makes new documents.
class TVeskViewForm : public QWidget, public IQnLayoutHost
{
    Q_OBJECT
public:
    enum TBusyState : quint8 { bsIdle = 0, bsOpening = 1, bsSaving = 2, bsClosing = 3, bsTree = 4 };

    // Parses the process command line first: a parse error raises
    // "Ошибка при разборе коммандной строки: %s" and no window is made.
    explicit TVeskViewForm(QWidget* parent = nullptr);
    ~TVeskViewForm() override;

    // Loads the document into this window, then acts on the command-line
    // switches once. Raises EVeskFileNotFound for a missing file and the
    // message of any other load failure; a cancelled archive password closes
    // the window without an error. A switch's work that fails is shown, and
    // ends the switches. When anything failed from the start of the open on
    // (a message of an error or of a failed step was shown), "save" and
    // "saveas" write nothing: "Документ не сохранён: " and the first failure
    // is shown instead.
    void OpenFile(const QString& path);
    // After a run (the open with its switches) that failed: says once that
    // the document is not saved, with the first failure, and returns true;
    // the run's save (a switch, or an unattended close) is then not made.
    // False after a run without failure.
    bool RefuseFailedRunSave();
    // Makes this window a new empty document in designer mode.
    void NewDocument();
    // Saves into the document file's name. Refused over the window's own file
    // after a load that failed part-way. Raises on failure; Modified stays.
    // The save ends at the window's time limit (ERunStopped), the document
    // left as it was.
    void SaveFile();
    // Saves under a new name; on failure the former name comes back.
    void SaveFileAs(const QString& path);

    void LoadDocument();
    void AfterLoad();
    void RefreshContainers();
    // One visualizer of RefreshContainers: its commands, then its data.
    void RefreshContainer(TQnContainer* container);
    // A connection that had failed works again (a view's refresh tried it):
    // the visualizers over these sources, which said it failed, are prepared
    // again once the command that connected is over.
    void RefreshReconnected(const QList<QPointer<TQnMetaSource>>& sources);
    // A source whose reading was stopped is being read again (a view's
    // refresh): once it has read, every visualizer over it is prepared again
    // (RefreshReconnected).
    void RefreshOnceRead(const QPointer<TQnMetaSource>& source, int delayMs = 0);
    void RefreshSourceData();
    // A script run from a visualizer of the source ran wrote to databases:
    // every other open source that reads what was written reads its rows
    // anew, each back on its record (by its key fields, else its number); a
    // source whose visualizers are all on pages not shown is read when one
    // of those pages is next shown. A table read by its key reads only the
    // rows written. When ran reads what was written, its edit table is read
    // anew, and so are the rows written of its own table where they can be
    // told; whether its visualizer must still read its rows.
    // After a record of ran was written through its own data (readRan
    // false), ran keeps its rows: its views show the record already.
    bool RereadAfterScript(const TSqlWrites& writes, TQnMetaSource* ran, bool readRan = true);
    void SetEditMode(bool on);
    bool EditMode() const { return m_editMode; }
    void UpdateActions();
    // The layout (or anything else) changed.
    void SetModified(QObject* sender = nullptr);
    bool Modified() const { return m_modified; }
    TBusyState BusyState() const { return m_busy; }
    // Closing is refused while the window loads or saves (the message is shown).
    bool CanClose();

    void SetGenerator(const QString& text);
    void SetOnProgress(TProgressNotifyEvent method);
    void SetLogManager(TQnLogManager* log) { m_log = log; }
    // The main form's menus of transfer groups and of virtual databases to clear.
    void SetChargeMenu(QMenu* menu) { m_chargeMenu = menu; }
    void SetClearDataMenu(QMenu* menu) { m_clearDataMenu = menu; }

    // Transfer-menu and clear-data-menu commands, by item caption.
    void RunChargeGroup(const QString& caption);
    void ClearCDSDatabase(const QString& caption);

    // Services the model calls back.
    void AddSystemVariables();
    QString GetSystemVariable(TQnEnvAction* action, const QString& name);
    QString ReplaceSQLMacros(QObject* sender, const QString& text);
    void ConnectionListBeforeAliasReplace(TQnConnectionDescriptor* sender, const QString& alias, QStringList& params);
    void MetaSourceListDBConnect(QObject* sender, const QString& databaseName);
    void MetaSourceListDBReconnect(QObject* sender, const QString& databaseName);
    bool ExecuteSourceScript(QObject* source, const QString& scriptName);
    bool GetSourceScript(QObject* source, QString& scriptName);
    TAskWindowRec CallLayoutWindow(TAskWindowRec& request);
    void ShowProgress(QObject* sender, int current, int max, const QString& message);
    void PageChanged(int index);

    TQnConnectionList& ConnectionList() { return m_connectionList; }
    TQnEnvironment& Environment() { return m_environment; }
    TQnMetaSourceList& MetaSourceList() { return m_metaSourceList; }
    TQnMetaCoordinator& Coordinator() { return m_coordinator; }
    TQnMetaScript& MetaScript() { return m_metaScript; }
    TQnSQLScriptList& SQLScriptList() { return *m_sqlScripts; }
    TQnDBChargeList& ChargeList() { return *m_charges; }
    TQnCDSSession* CDSSession() const;
    TQnContainerList& ContainerList() { return m_containers; }
    TQnLayoutPageControl* PageControl() const { return m_pages; }
    TQnBitmapsBin& BitmapsBin() { return m_bitmaps; }
    TQnVeskFile& VeskFile() { return *m_file; }
    QAction* actEditMode() const { return m_actEditMode; }
    // Every command of the window; the category is the action's "category" property.
    const QList<QAction*>& Actions() const { return m_actions; }
    QAction* FindAction(const QString& name) const;
    // Panel of the designer tree (shown in designer mode).
    QWidget* TunePanel() const { return m_pnlTune; }
    // The designer tree and its commands, made with the window.
    TQnDesignerTree* DesignerTree() const { return m_tree.get(); }
    TQnDesignerCommands* DesignerCommands() const { return m_commands.get(); }
    // The popup menu of the pages in designer mode (the visualizer commands).
    QMenu* ComponentMenu() const { return m_pmComponent; }
    QMenu* ChargeMenu() const { return m_chargeMenu; }
    QMenu* ClearDataMenu() const { return m_clearDataMenu; }
    // Adds an item to the transfers menu (a click runs the group) / the
    // clear-data menu (a click empties the database); nothing without the menu.
    void AddChargeMenuItem(const QString& group);
    void AddClearDataMenuItem(const QString& database);

    // The designer tree: full rebuild, the tree and visualizer commands for
    // the selection and the active page, a transfer group that disappeared.
    void RebuildTree();
    void UpdateTreeActions();
    void UpdateControlActions();
    void ChargeGroupRemoved(QObject* sender, const QString& group);

    // Hooks for the designer tree: designer mode went on or off, the tree's
    // commands should be re-evaluated, a transfer group disappeared.
    std::function<void(bool on)> OnDesignerMode;
    TNotifyEvent OnTreeCommandsUpdate;
    std::function<void(QObject* sender, const QString& group)> OnChargeGroupRemoved;
    // In designer mode the active page changed (the tree selects its node).
    std::function<void(QWidget* page)> OnDesignerPageChanged;
    // The main form: starts and stops its progress display, updates its commands.
    TNotifyEvent OnShowProgress;
    TNotifyEvent OnHideProgress;
    TNotifyEvent OnModified;
    // The main form's close question; CanClose starts true.
    std::function<void(TVeskViewForm* sender, bool& canClose)> OnCloseQuery;
    // The window became the active one.
    TNotifyEvent OnActivate;

    // IQnLayoutHost
    QWidget* LayoutOwnerForm() override { return this; }
    TQnMetaScript* LayoutMetaScript() override { return &m_metaScript; }
    TQnSQLScriptList* LayoutSQLScriptList() override { return m_sqlScripts.get(); }
    TQnMetaSourceList* LayoutMetaSourceList() override { return &m_metaSourceList; }
    TQnContainerList* LayoutContainerList() override { return &m_containers; }

protected:
    friend class TQnDesignerTree;
    friend class TQnDesignerCommands;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void clearDocument();
    // The document matches its file: the window and every visualizer.
    void settleModified();
    void settleContainers();
    void runSwitches(const UiFailureTally& run);
    // Reads the rows of the sources anew, each back on its record, with
    // their tables of other rows that read what was written.
    void rereadSources(const QList<TQnMetaSource*>& sources, const TSqlWrites& writes);
    // The sources written while no page showing them was shown, of those
    // the page shows, read anew.
    void readWrittenSourcesOf(QWidget* page);
    void fillMenus();
    void log(const QString& line);
    void notify(const TNotifyEvent& event);
    QAction* addAction(const QString& name, const QString& category, bool checkable = false);
    void addDesignerActions();
    int currentWindowState() const;
    // The state stored with the document (0 normal, 1 minimised, 2 maximised).
    void applyWindowState(int state);

    TQnConnectionList m_connectionList;
    TQnEnvironment m_environment;
    TQnMetaSourceList m_metaSourceList;
    TQnMetaCoordinator m_coordinator;
    TQnMetaScript m_metaScript;
    TQnBitmapsBin m_bitmaps;
    TQnCommandLine m_cmdLine;
    std::unique_ptr<TQnSQLScriptList> m_sqlScripts;
    std::unique_ptr<TQnDBChargeList> m_charges;
    TQnContainerList m_containers;
    TQnVeskFile* m_file = nullptr;
    QWidget* m_pnlTune = nullptr;
    QWidget* m_tuneSplitter = nullptr;
    QWidget* m_pnlMain = nullptr;
    TQnLayoutPageControl* m_pages = nullptr;
    QList<QAction*> m_actions;
    QAction* m_actEditMode = nullptr;
    QPointer<QMenu> m_chargeMenu;
    QPointer<QMenu> m_clearDataMenu;
    QMenu* m_pmComponent = nullptr;
    std::unique_ptr<TQnDesignerTree> m_tree;
    std::unique_ptr<TQnDesignerCommands> m_commands;
    TQnLogManager* m_log = nullptr;
    TProgressNotifyEvent m_onProgress;
    QString m_generator;
    QString m_lastProgress;
    // The file whose load failed part-way; it is never saved over.
    QString m_incompleteFile;
    // The first failure of the last open and its switches; whether the
    // refused save was said.
    QString m_runFailure;
    bool m_notSavedSaid = false;
    TBusyState m_busy = bsIdle;
    bool m_modified = false;
    bool m_editMode = false;
    bool m_batch = false;
    // Sources a script wrote to while no page showing them was shown, and
    // what was written.
    QList<QPointer<TQnMetaSource>> m_writtenUnread;
    TSqlWrites m_unreadWrites;
    // The progress, stop and time limit of the script runs (goes first).
    std::unique_ptr<TScriptRunProgress> m_scriptRuns;
};
