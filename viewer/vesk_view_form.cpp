/*
 * Builds the document window, a splitter with a tune panel on the left and the layout pages on the
 * right, and joins the connection list, SQL scripts, meta sources, coordinator, charges, script
 * runner and file object through callbacks set in the constructor. Commands are QActions kept in
 * one list and looked up by object name; their enabled state is worked out again in UpdateActions
 * from the busy state, the edit mode and the file's access mode. The busy state m_busy is shared
 * by most handlers: outside idle it blocks page handling, stored window state and marking the
 * document modified. Closing runs the end scripts in closeEvent, and the destructor tears the
 * parts down in a fixed order.
 */
#include "viewer/vesk_view_form.h"
#include "viewer/source_positions.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/cds_storage.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/log_manager.h"
#include "foundation/program_files.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/record_memory.h"
#include "platform/ui/ui_service.h"
#include "visualizers/db_report.h"
#include "viewer/designer_commands.h"
#include "viewer/designer_tree.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/pick_window.h"
#include "viewer/script_run_progress.h"
#include "viewer/source_follower.h"
#include "viewer/vesk_file.h"
#include "viewer/view_form_services.h"
#include "viewer/view_form_steps.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

using viewer_steps::guarded;

TVeskViewForm::TVeskViewForm(QWidget* parent)
    : QWidget(parent)
{
    // A command line that does not parse throws before anything else is built, so no half-made
    // window is left.
    if (!m_cmdLine.Parse())
        throw EQnError(QStringLiteral("Ошибка при разборе коммандной строки: %1").arg(m_cmdLine.errorText()));
    // 732 is the sum of the two splitter panes set below, 265 + 467.
    resize(732, 480);

    m_connectionList.setSeparatedSession(true);
    m_connectionList.setRestoreConnections(true);
    m_connectionList.setEnvironment(&m_environment);
    m_connectionList.setOnBeforeAliasReplace(
        [this](TQnConnectionDescriptor* sender, const QString& alias, QStringList& params) {
            ConnectionListBeforeAliasReplace(sender, alias, params);
        });
    // One handler is shared by the SQL scripts, the meta source list and the charges, so every
    // database connection they ask for goes through MetaSourceListDBConnect.
    const TDBConnectEvent connect = [this](QObject* sender, const QString& name) {
        MetaSourceListDBConnect(sender, name);
    };

    m_sqlScripts = std::make_unique<TQnSQLScriptList>();
    m_sqlScripts->setOnDBConnect(connect);

    m_metaSourceList.SetOwnerForm(this);
    m_metaSourceList.SetConnectionList(&m_connectionList);
    m_metaSourceList.SetBDESession(m_connectionList.BDESession());
    m_metaSourceList.SetCDSSession(CDSSession());
    m_metaSourceList.SetOnDBConnect(connect);
    m_metaSourceList.SetOnDBReconnect(
        [this](QObject* sender, const QString& name) { MetaSourceListDBReconnect(sender, name); });
    m_metaSourceList.SetOnExecuteScript(
        [this](QObject* source, const QString& name) { return ExecuteSourceScript(source, name); });
    m_metaSourceList.SetOnGetScript([this](QObject* source, QString& name) { return GetSourceScript(source, name); });
    // Without a CDS session the session is simply not linked to the sources and connections; the
    // sources and charges are still handed the null pointer.
    if (TQnCDSSession* session = CDSSession()) {
        session->SetMetaSourceList(&m_metaSourceList);
        session->SetConnectionList(&m_connectionList);
    }
    m_coordinator.SetSourceList(&m_metaSourceList);
    m_coordinator.SetEnvironment(&m_environment);
    m_coordinator.SetForcedFilter(false);
    m_metaScript.SetEnvironment(&m_environment);
    // An unattended run must end even when a script never does.
    m_scriptRuns = std::make_unique<TScriptRunProgress>(
        m_metaScript, this, ScriptTimeLimitMs(m_cmdLine.HasSwitch(QStringLiteral("autoexit"))));
    // Tells the script runner whether a database is the connection object of some connection in
    // the list, by a linear scan over all of them; any other database is not the window's.
    m_scriptRuns->setOwnsDatabase([this](const TSqlDatabase* db) {
        for (int i = 0; i < m_connectionList.GetConnectionCount(); ++i)
            if (m_connectionList.GetConnection(i)->GetConnectionObject() == db)
                return true;
        return false;
    });

    m_file = new TQnVeskFile(this);
    // The generator stays empty until SetGenerator passes a text to the file.
    m_file->setGenerator(QString());

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_pnlTune = new QWidget(splitter);
    m_pnlTune->setObjectName(QStringLiteral("pnlTune"));
    m_pnlTune->resize(265, m_pnlTune->height());
    new QVBoxLayout(m_pnlTune);
    m_pnlMain = new QWidget(splitter);
    m_pnlMain->setObjectName(QStringLiteral("pnlMain"));
    splitter->addWidget(m_pnlTune);
    splitter->addWidget(m_pnlMain);
    splitter->setStretchFactor(1, 1);
    // The tune panel gets 265 and the pages 467 pixels; stretch factor 1 on the second pane makes
    // the pages take any later growth.
    splitter->setSizes({265, 467});
    // Handle 1 lies between the two panes; SetEditMode and showEvent hide and show it together
    // with the tune panel.
    m_tuneSplitter = splitter->handle(1);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(splitter);

    m_pages = new TQnLayoutPageControl(m_pnlMain);
    m_pages->SetHost(this);
    auto* mainLayout = new QVBoxLayout(m_pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_pages);
    // Every change the pages report goes through SetModified, which decides from the busy state
    // whether it counts.
    m_pages->OnChangeControl = [this](QObject* sender) { SetModified(sender); };
    QObject::connect(m_pages, &TQnLayoutPageControl::currentChanged, this, [this](int index) { PageChanged(index); });

    m_charges = std::make_unique<TQnDBChargeList>();
    m_charges->SetMetaSourceList(&m_metaSourceList);
    m_charges->SetOnDBConnect(connect);
    m_charges->SetEnvironment(&m_environment);
    m_charges->SetOnGroupRemoved([this](QObject* sender, const QString& group) {
        if (OnChargeGroupRemoved)
            OnChargeGroupRemoved(sender, group);
    });
    m_charges->SetBDESession(m_connectionList.BDESession());
    m_charges->SetCDSSession(CDSSession());
    m_scriptRuns->watchSQLScripts(*m_sqlScripts);
    m_scriptRuns->watchTransfers(*m_charges);

    const QString bin = ProgramDataFile(QStringLiteral("bitmap.bin"));
    // A missing picture file is reported but the window is still built; a load that fails is
    // caught by guarded.
    if (!QFileInfo::exists(bin))
        uiService().error(QStringLiteral("Отсутсвует файл ресурсов %1").arg(bin));
    else
        guarded([&] { m_bitmaps.load(bin); });
    TQnVeskFile::ensureKavDir();

    m_actEditMode = addAction(QStringLiteral("actEditMode"), QStringLiteral("EditMode"), true);
    // The action is checkable, so triggered carries the new checked state straight into
    // SetEditMode.
    QObject::connect(m_actEditMode, &QAction::triggered, this, [this](bool on) { guarded([&] { SetEditMode(on); }); });
    // Must run before the context menu below is filled: FindAction returns null for a name not yet
    // added.
    addDesignerActions();

    m_pmComponent = new QMenu(this);
    m_pmComponent->setObjectName(QStringLiteral("pmComponent"));
    for (const char* name : {"actAddControl", "actDeleteControl", "actTuneSource", "actTuneControlButtons"})
        m_pmComponent->addAction(FindAction(QString::fromLatin1(name)));
    // The menu only appears in edit mode, when SetEditMode has switched both widgets to the custom
    // context menu policy.
    for (QWidget* target : {static_cast<QWidget*>(m_pages), m_pnlMain})
        QObject::connect(target, &QWidget::customContextMenuRequested, this, [this, target](const QPoint& pos) {
            if (m_editMode)
                m_pmComponent->popup(target->mapToGlobal(pos));
        });
    m_tree = std::make_unique<TQnDesignerTree>(*this, m_pnlTune);
    m_commands = std::make_unique<TQnDesignerCommands>(*this, *m_tree);
    OnDesignerMode = [this](bool on) { m_tree->DesignerModeChanged(on); };
    OnTreeCommandsUpdate = [this](QObject*) {
        UpdateTreeActions();
        UpdateControlActions();
    };
    OnChargeGroupRemoved = [this](QObject* sender, const QString& group) { ChargeGroupRemoved(sender, group); };
    OnDesignerPageChanged = [this](QWidget* page) { m_tree->PageChanged(page); };
    // Container moves and exchanges reach the designer tree only in edit mode; outside it they are
    // dropped.
    m_pages->OnMoveContainerToPage = [this](QObject*, QWidget* from, QWidget* to, TQnContainer* container) {
        if (m_editMode)
            m_tree->ContainerMoved(from, to, container);
    };
    m_pages->OnExchangeContainer = [this](QObject*, TQnContainer* first, TQnContainer* second) {
        if (m_editMode)
            m_tree->ContainersExchanged(first, second);
    };

    // Clears whatever the setup above may have marked, so a new window starts unmodified.
    m_modified = false;
    UpdateActions();
}

TVeskViewForm::~TVeskViewForm()
{
    // With bsClosing set, any SetModified raised by the teardown below only settles the
    // containers.
    m_busy = bsClosing;
    // The main window may be going too: statements from here on end only at
    // the time limit.
    m_scriptRuns->forgetWindow();
    // Commands go before the tree they were built on.
    m_commands.reset();
    m_tree.reset();
    // The visualizers go before the model they show.
    m_containers.Clear();
    delete m_pages;
    m_pages = nullptr;
    m_sqlScripts.reset();
    m_charges.reset();
    // The end scripts run while the variables they name (and the document
    // they are read from) still live.
    m_connectionList.DisconnectAll();
    // Deleted only after DisconnectAll, since the end scripts read from the document.
    delete m_file;
    m_file = nullptr;
}

// The category is kept as a dynamic property that UpdateActions reads; FindAction finds the action
// by its object name.
QAction* TVeskViewForm::addAction(const QString& name, const QString& category, bool checkable)
{
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setProperty("category", category);
    action->setCheckable(checkable);
    m_actions.append(action);
    return action;
}

void TVeskViewForm::addDesignerActions()
{
    // An empty category or caption gives an action with no category or text; an empty shortcut
    // gives none.
    struct Item
    {
        const char* name;
        const char* category;
        const char* caption;
        QKeySequence shortcut;
        bool checkable;
    };
    const Item items[] = {
        {"actHideButtons", "View", "Скрыть кнопки", {}, true},
        {"actReplicationWizard", "EditMode", "Мастер создания передач", {}, false},
        {"actEditBitmapBin", "EditMode", "Редактировать файл картинок", {}, false},
        {"actDBCharge", "", "", {}, false},
        {"actCDSDatabaseClear", "", "", {}, false},
        {"actSetPassword", "", "Установить пароль", {}, false},
        {"actUnsetPassword", "", "Снять пароль", {}, false},
        {"actSecurityMode", "", "Режим доступа", {}, false},
        {"actProperty", "", "Свойства", {}, false},
        {"actCashDatabase", "", "", {}, false},
        {"actAddInnerNode", "Tree", "Добавить внутрь", QKeySequence(Qt::SHIFT | Qt::Key_Insert), false},
        {"actAddNode", "Tree", "Добавить", QKeySequence(Qt::Key_Insert), false},
        {"actAddMaketNode", "Tree", "Добавление по образцу", QKeySequence(Qt::CTRL | Qt::Key_Insert), false},
        {"actEditNode", "Tree", "Редактировать", QKeySequence(Qt::Key_F2), false},
        {"actDeleteNode", "Tree", "Удалить", QKeySequence(Qt::Key_Delete), false},
        {"actUpNode", "Tree", "Поднять", QKeySequence(Qt::CTRL | Qt::Key_Up), false},
        {"actDownNode", "Tree", "Опустить", QKeySequence(Qt::CTRL | Qt::Key_Down), false},
        {"actPreviewNode", "Tree", "Просмотр", QKeySequence(Qt::Key_F3), false},
        {"actTreeRefresh", "Tree", "Обновить", QKeySequence(Qt::Key_F5), false},
        {"actSetActive", "Tree", "Включить/Выключить", {}, false},
        {"actExecute", "Tree", "Запустить", {}, false},
        {"actCreateTableSources", "Tree", "Создать источники по таблицам", {}, false},
        {"actAddControl", "AddControl", "Добавить визуализатор", {}, false},
        {"actDeleteControl", "Controls", "Удалить визуализатор", {}, false},
        {"actTuneSource", "Controls", "Настройка источника", {}, false},
        {"actTuneControlButtons", "Controls", "Настройка кнопок", {}, false},
    };
    for (const Item& item : items) {
        QAction* action = addAction(QString::fromLatin1(item.name), QString::fromLatin1(item.category), item.checkable);
        action->setText(QString::fromUtf8(item.caption));
        action->setShortcut(item.shortcut);
    }
    FindAction(QStringLiteral("actExecute"))->setToolTip(QStringLiteral("Запустить"));
    FindAction(QStringLiteral("actAddMaketNode"))->setToolTip(QStringLiteral("Добавление по образцу"));
}

// Linear search over the actions added so far; null for an unknown name, so the fixed names used
// elsewhere must all be registered in addDesignerActions.
QAction* TVeskViewForm::FindAction(const QString& name) const
{
    for (QAction* action : m_actions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

TQnCDSSession* TVeskViewForm::CDSSession() const
{
    return m_connectionList.GetCDSSession();
}

// Without a log manager the line goes to the UI log instead.
void TVeskViewForm::log(const QString& line)
{
    if (m_log)
        m_log->Add(line);
    else
        uiLog(line);
}

void TVeskViewForm::notify(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

void TVeskViewForm::SetGenerator(const QString& text)
{
    m_generator = text;
    m_file->setGenerator(text);
}

// The charges and the storage get a handler that goes through ShowProgress rather than the
// caller's method; the storage only when the file has one.
void TVeskViewForm::SetOnProgress(TProgressNotifyEvent method)
{
    m_onProgress = std::move(method);
    const TProgressNotifyEvent handler = [this](QObject* sender, int current, int max, const QString& message) {
        ShowProgress(sender, current, max, message);
    };
    m_charges->SetOnShowProgress(handler);
    if (m_file->storage())
        m_file->storage()->SetOnProgress(handler);
}

void TVeskViewForm::UpdateActions()
{
    // While opening or saving, every action is disabled and nothing else is checked.
    if (m_busy == bsOpening || m_busy == bsSaving) {
        for (QAction* action : m_actions)
            action->setEnabled(false);
        return;
    }
    for (QAction* action : m_actions) {
        const QString category = action->property("category").toString();
        // Tree and Controls actions are left as they are here; the tree sets them at the end.
        if (category != QLatin1String("Tree") && category != QLatin1String("Controls"))
            action->setEnabled(true);
    }
    // Edit mode can only be entered when the file's access mode is 0.
    m_actEditMode->setEnabled(m_file->accessMode() == 0);
    for (const char* name : {"actReplicationWizard", "actEditBitmapBin"}) {
        QAction* action = FindAction(QString::fromLatin1(name));
        action->setEnabled(m_editMode);
        action->setVisible(m_editMode);
    }
    // Disabled first; the charge and clear-data actions come back below when their menus hold
    // items, the node actions through the tree update.
    for (const char* name : {"actDBCharge", "actCDSDatabaseClear", "actAddNode", "actAddInnerNode", "actEditNode",
                             "actDeleteNode"})
        FindAction(QString::fromLatin1(name))->setEnabled(false);
    if (m_chargeMenu)
        FindAction(QStringLiteral("actDBCharge"))->setEnabled(!m_chargeMenu->isEmpty() && !m_editMode);
    if (m_clearDataMenu)
        FindAction(QStringLiteral("actCDSDatabaseClear"))->setEnabled(!m_clearDataMenu->isEmpty() && !m_editMode);
    // A password can only be removed when the archive has one.
    FindAction(QStringLiteral("actUnsetPassword"))->setEnabled(!m_file->archivePassword().isEmpty());
    FindAction(QStringLiteral("actHideButtons"))->setEnabled(!m_actEditMode->isChecked());
    // The tree and visualizer commands follow the selection and the active page again.
    if (m_tree)
        m_tree->UpdateTreeActions();
    UpdateControlActions();
}

// During closing or while the data are let go (bsTree), a change only settles the containers; with
// access mode 2 it is settled without the document becoming modified.
void TVeskViewForm::SetModified(QObject*)
{
    // A change the window does not take leaves the visualizers ready to tell
    // the next one.
    if (m_busy == bsClosing || m_busy == bsTree) {
        settleContainers();
        return;
    }
    if (m_file->accessMode() == 2) {
        settleModified();
        return;
    }
    m_modified = true;
    notify(OnModified);
}

void TVeskViewForm::clearDocument()
{
    // The pages are hidden before the lists are emptied, so they do not show a document half
    // cleared.
    m_pages->hide();
    m_connectionList.Clear();
    m_environment.Actions().ClearActions();
    m_environment.Variables().ClearVariables();
    m_coordinator.Detach();
    m_pages->ClearPages();
    m_containers.Clear();
    m_metaSourceList.Clear();
}

// Each menu is rebuilt from scratch: the charge menu from the charge groups, the clear-data menu
// from the CDS database names, empty when there is no session.
void TVeskViewForm::fillMenus()
{
    if (m_chargeMenu) {
        m_chargeMenu->clear();
        for (const QString& group : m_charges->Groups())
            AddChargeMenuItem(group);
    }
    if (m_clearDataMenu) {
        m_clearDataMenu->clear();
        QStringList names;
        if (CDSSession())
            CDSSession()->GetDatabaseNames(&names);
        for (const QString& name : names)
            AddClearDataMenuItem(name);
    }
}

void TVeskViewForm::AddChargeMenuItem(const QString& group)
{
    if (!m_chargeMenu)
        return;
    QAction* item = m_chargeMenu->addAction(group);
    // The item's own text is the group name passed on at trigger time.
    QObject::connect(item, &QAction::triggered, this, [this, item] { guarded([&] { RunChargeGroup(item->text()); }); });
}

void TVeskViewForm::AddClearDataMenuItem(const QString& database)
{
    if (!m_clearDataMenu)
        return;
    QAction* item = m_clearDataMenu->addAction(database);
    QObject::connect(item, &QAction::triggered, this,
                     [this, item] { guarded([&] { ClearCDSDatabase(item->text()); }); });
}

void TVeskViewForm::RebuildTree()
{
    m_tree->RebuildTree();
}

void TVeskViewForm::UpdateTreeActions()
{
    m_tree->UpdateTreeActions();
}

void TVeskViewForm::UpdateControlActions()
{
    if (m_tree)
        m_tree->UpdateControlActions();
}

void TVeskViewForm::ChargeGroupRemoved(QObject*, const QString& group)
{
    m_tree->ChargeGroupRemoved(group);
}

void TVeskViewForm::SetEditMode(bool on)
{
    // The panel and its handle follow the flag even when the mode does not change, as on the first
    // call.
    m_pnlTune->setVisible(on);
    m_tuneSplitter->setVisible(on);
    if (on == m_editMode)
        return;
    m_editMode = on;
    // Each source goes back to the record it stood on before its data was let go.
    TQnSourcePositions positions;
    // The pages show their data in designer mode as they do outside it, so
    // only leaving lets go of the data, to open it anew with what was designed.
    if (!on) {
        // Grids that lose their data here report their columns as changed:
        // that is no change of the document.
        const TBusyState saved = m_busy;
        // bsTree makes SetModified settle the containers rather than mark the document; the
        // earlier state is put back once the data are released.
        m_busy = bsTree;
        // Positions are taken before the data sets go, since after that there is no record to
        // remember.
        positions.Remember(m_metaSourceList, m_coordinator);
        for (int i = 0; i < m_metaSourceList.GetCount(); ++i)
            m_metaSourceList.GetItem(i)->ReleaseDataSets();
        m_busy = saved;
    }
    if (on) {
        log(QStringLiteral("Вход в режим конструктора"));
        if (OnDesignerMode)
            OnDesignerMode(true);
        notify(OnTreeCommandsUpdate);
        m_pages->SetEditMode(true);
        m_pages->setContextMenuPolicy(Qt::CustomContextMenu);
        m_pnlMain->setContextMenuPolicy(Qt::CustomContextMenu);
    } else {
        m_pages->setContextMenuPolicy(Qt::DefaultContextMenu);
        m_pnlMain->setContextMenuPolicy(Qt::DefaultContextMenu);
        log(QStringLiteral("Выход из режима конструктора"));
        if (OnDesignerMode)
            OnDesignerMode(false);
        // Links are applied before the pages leave edit mode and before the containers are
        // refreshed.
        guarded([this] { m_coordinator.ApplyLinks(); });
        m_pages->SetEditMode(false);
        // Each container's prepared state is reset so the refresh below prepares it anew with the
        // designed settings.
        for (int i = 0; i < m_containers.Count(); ++i)
            if (IQnExtContainer* face = GetExtContainer(m_containers.Items(i)))
                face->ResetPrepared();
        // The hold lives to the end of this block, over both the refresh and the restore of
        // positions.
        const TQnConnectionList::TStopHold hold(m_connectionList);
        guarded([this] { RefreshContainers(); });
        guarded([&positions] { positions.Restore(); });
    }
    {
        // The blocker keeps the action's signals quiet while its check is set from code.
        const QSignalBlocker block(m_actEditMode);
        m_actEditMode->setChecked(on);
    }
    UpdateActions();
}

void TVeskViewForm::PageChanged(int index)
{
    // Page switches made while opening, saving, closing or releasing data are ignored.
    if (m_busy != bsIdle)
        return;
    // The sources written on the newly shown page are read first, in either mode.
    guarded([&] { readWrittenSourcesOf(m_pages->widget(index)); });
    if (m_editMode) {
        if (OnDesignerPageChanged)
            OnDesignerPageChanged(m_pages->widget(index));
        return;
    }
    // Outside edit mode the grid columns come back and, with a forced filter, the coordinator
    // filters again from the last master.
    m_pages->RestoreGridColumns();
    if (m_coordinator.ForcedFilter())
        m_coordinator.RefilterFromLastMaster();
}

// The window cannot close while a file is being opened or saved; the user is told why.
bool TVeskViewForm::CanClose()
{
    if (m_busy == bsSaving) {
        uiService().warning(QStringLiteral("Дождитесь пока файл будет сохранён"));
        return false;
    }
    if (m_busy == bsOpening) {
        uiService().warning(QStringLiteral("Дождитесь пока файл будет открыт"));
        return false;
    }
    return true;
}

void TVeskViewForm::closeEvent(QCloseEvent* event)
{
    if (!CanClose()) {
        event->ignore();
        return;
    }
    if (OnCloseQuery) {
        bool canClose = true;
        // The handler may clear canClose to keep the window open.
        OnCloseQuery(this, canClose);
        if (!canClose) {
            event->ignore();
            return;
        }
    }
    // Set before the end scripts run, so changes they cause settle instead of marking the document
    // modified.
    m_busy = bsClosing;
    log(QStringLiteral("Закрытие файла"));
    // The end scripts run while the window can still show their progress and
    // take their stop.
    guarded([this] { m_connectionList.DisconnectAll(); });
    event->accept();
}

void TVeskViewForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_editMode) {
        m_pnlTune->hide();
        m_tuneSplitter->hide();
    }
    m_pages->show();
}

void TVeskViewForm::applyWindowState(int state)
{
    // In the work area the frame takes the state: minimised there, the
    // window is a bar the user restores, not a window gone from view.
    QWidget* target = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    // 1 means minimised, 2 maximised, anything else normal.
    const Qt::WindowStates wanted = state == 1   ? Qt::WindowMinimized
                                    : state == 2 ? Qt::WindowMaximized
                                                 : Qt::WindowNoState;
    // Only the state changes: an active frame stays active.
    const Qt::WindowStates now = target->windowState();
    // Only the size flags are swapped: for now = Maximized|Active and state 1, next is
    // Active|Minimized, so the frame stays active.
    const Qt::WindowStates next = (now & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) | wanted;
    if (next != now)
        target->setWindowState(next);
}

int TVeskViewForm::currentWindowState() const
{
    // Minimised is checked first and wins when both flags are set; the codes match those
    // applyWindowState takes.
    if (windowState() & Qt::WindowMinimized)
        return 1;
    if (windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

void TVeskViewForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        notify(OnActivate);
    // Only in the idle state does a state change go into the file and mark the document modified,
    // so window changes made while opening do not.
    if (event->type() == QEvent::WindowStateChange && m_file && m_busy == bsIdle) {
        const int state = currentWindowState();
        if (state != m_file->windowState()) {
            m_file->setWindowState(state);
            SetModified();
        }
    }
}

