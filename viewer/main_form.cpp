/*
 * Runs the viewer's main window: an MDI area of document windows, with a menu bar, a tool bar, a
 * status bar with progress, a daily log and the recent-files list. Each command is a QAction made
 * by makeAction, found again by object name through command(), and run through runGuarded.
 * Bindings mirror chosen actions of the active document window onto tool buttons and menu items;
 * UpdateCommands detaches and reattaches them whenever the active sub-window changes. The
 * constructor only judges the command line, and FormActivate acts on it once, on the window's
 * first activation, then honours /autoexit by closing. closeEvent closes the document windows in
 * creation order and stops at the first one that refuses.
 */
#include "viewer/main_form.h"
#include "viewer/main_form_parts.h"

#include "foundation/log_manager.h"
#include "foundation/program_files.h"
#include "platform/core/sibling_files.h"
#include "foundation/system_utils.h"
#include "foundation/ui/status_bar_progress.h"
#include "platform/core/error.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"
#include "viewer/about_module.h"
#include "viewer/help_window.h"
#include "viewer/save_as_question.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"
#include "viewer/switch_rules.h"
#include "viewer/view_form_services.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>

namespace {

// Gives each window an equal share of the area, the first taking the left
// column (columns) or the top row; shares are rounded so they meet exactly.
void tileEvenly(const QList<QMdiSubWindow*>& subs, const QRect& area, bool columns)
{
    // An empty list places nothing; the loop does not run.
    const int n = int(subs.size());
    const int length = columns ? area.width() : area.height();
    for (int i = 0; i < n; ++i) {
        // Each share ends where the next begins, so the shares add up to the whole length: length
        // 100 with n = 3 gives 0-33, 33-66 and 66-100, that is widths 33, 33 and 34.
        const int from = length * i / n;
        const int to = length * (i + 1) / n;
        // Brings a maximized window back to normal first, so the geometry set next is its own
        // rather than the maximized one.
        subs.at(i)->showNormal();
        if (columns)
            subs.at(i)->setGeometry(from, 0, to - from, area.height());
        else
            subs.at(i)->setGeometry(0, from, area.width(), to - from);
    }
}

} // namespace

// Removes every action, but frees only the ones this menu owns; actions parented elsewhere, such
// as the window's shared commands, stay alive. The freeing is deferred so that an item whose
// triggered handler is still running, such as a recent-file item whose open rebuilds this menu, is
// not freed under that handler.
void clearMenuLater(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
}

// The menu items and tool buttons that stand for one command of the active
// document window: they follow its enabled, checked and (for some) visible
// state, and run it when clicked. Detached, they are disabled.
struct TfrmMain::Binding
{
    // Object name looked up with FindAction on the active document window each time the binding is
    // attached.
    QString actionName;
    // Never empty: the first control is the context of the changed connection, so that connection
    // ends when that control is freed.
    QList<QAction*> controls;
    bool followVisible = false;
    // Turns null by itself if the document's action is freed, and sync then disables every
    // control.
    QPointer<QAction> target;
    QMetaObject::Connection changed;

    // A control is enabled only while a target exists and is enabled. The checked state is copied
    // with the control's signals blocked, so that copying it does not announce a change of its
    // own.
    void sync()
    {
        for (QAction* control : std::as_const(controls)) {
            control->setEnabled(target && target->isEnabled());
            if (followVisible && target)
                control->setVisible(target->isVisible());
            if (target && target->isCheckable()) {
                const QSignalBlocker block(control);
                control->setCheckable(true);
                control->setChecked(target->isChecked());
            }
        }
    }
    // Disconnects first, so that a later change of the old document's action can no longer resync
    // these controls.
    void detach()
    {
        QObject::disconnect(changed);
        target = nullptr;
        sync();
    }
    // Attaching null works like detach. The old connection is dropped before the new target is
    // stored, so at most one action drives the controls.
    void attach(QAction* action)
    {
        QObject::disconnect(changed);
        target = action;
        if (action)
            changed = QObject::connect(action, &QAction::changed, controls.first(), [this] { sync(); });
        sync();
    }
};

// Order matters here. The popup menus exist before createToolBar hangs them on drop-down buttons,
// and createActions runs before createMenus and createToolBar, because both of those fetch actions
// by name through command().
TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent), m_programDir(TQnVeskFile::getProgramDir())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kProgramTitle);
    resize(800, 600);
    // Centres the 800x600 window on the available area of the primary screen. Without a screen it
    // stays where Qt puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    // Every activation of a document window rebinds the mirrored controls and refreshes the Save
    // states for it.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { runGuarded([this] { UpdateCommands(); }); });

    m_status = new TQnStatusBarProgress(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setProgressCaptionWidth(150);
    setStatusBar(m_status);
    m_status->tuneStatus(this);

    m_pmCharge = new QMenu(this);
    m_pmCharge->setObjectName(QStringLiteral("pmCharge"));
    m_pmClearData = new QMenu(this);
    m_pmClearData->setObjectName(QStringLiteral("pmClearCDSDatabase"));

    createActions();
    createMenus();
    createToolBar();

    m_helpFile = ProgramDataFile(QStringLiteral("Help/VeskViewer.html"), m_programDir);
    // Default way of showing a file or folder with the desktop's program; it is a member, so it
    // can be replaced, and openInShell treats an empty one as a failure.
    OpenInShell = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    // Every log line of the program lands in the daily log from here on.
    setUiLogSink([this](const QString& line) { logLine(line); });
    // Any failure here leaves m_log empty, and logLine then writes no file.
    try {
        TQnVeskFile::ensureKavDir();
        const QString logDir = TQnVeskFile::getLogDir();
        if (QDir().mkpath(logDir))
            m_log = std::make_unique<TQnLogManager>(logDir);
    } catch (...) {
        // The program runs without a log.
    }

    // A save of the per-user settings that was stopped left its temporary file.
    RemoveLeftoverSiblings(ResolveLinkTarget(recentFilesIni()), QStringLiteral("~tmp"));
    // Loaded only after the leftover temporary file is removed, so the list is read from its
    // settled file.
    m_recent.load(recentFilesIni(), GetDocumentsFolder());
    rebuildRecentMenu();

    // A line that does not parse, or would not give a value whole, is acted
    // on in nothing: no document opens, and only an unattended run ends.
    QString refusal;
    // The checks run in turn and the first fault wins. The second branch stores JudgeSwitches'
    // fault and goes on to EnvironmentSwitchFault only when that fault is empty.
    if (!m_cmdLine.Parse())
        refusal = m_cmdLine.errorText();
    else if (refusal = JudgeSwitches(m_cmdLine).fault; refusal.isEmpty())
        refusal = EnvironmentSwitchFault(m_cmdLine);
    if (!refusal.isEmpty()) {
        // Clearing the line leaves no positional file or switch for FormActivate to act on.
        m_cmdLine.Clear();
        m_lineRefused = true;
        // Said at the start-up step, once the run's echo to stderr is set.
        m_lineRefusal = refusal;
    }
    // With no document yet, this leaves Save and Save As disabled, and Save All disabled because
    // nothing is modified.
    UpdateCommands();
}

// m_destroying is set first: deleting sub-windows can fire subWindowActivated, and UpdateCommands
// must not touch controls during teardown.
TfrmMain::~TfrmMain()
{
    m_destroying = true;
    // The document windows go first: they may still write to the log.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        delete sub;
    // Unhooked only after the document windows are gone, so their last lines still reach the log
    // and no later line reaches this form.
    setUiLogSink(nullptr);
    m_bindings.clear();
}

void TfrmMain::setProgramDir(const QString& dir)
{
    m_programDir = dir;
    m_helpFile = ProgramDataFile(QStringLiteral("Help/VeskViewer.html"), dir);
}

// Sends a line to the log and also to the console.
void TfrmMain::tell(const QString& line)
{
    logLine(line);
    // An unattended run echoes its log lines there already.
    if (!m_logEcho) {
        // Converted with the local 8-bit encoding, which is the one the console expects.
        const QByteArray bytes = line.toLocal8Bit();
        std::fprintf(stderr, "%s\n", bytes.constData());
        // Flushed at once, so the line is out even if the process ends right after.
        std::fflush(stderr);
    }
}

// Writes to the file log when there is one, and then to the echo when one is set; either can be
// missing.
void TfrmMain::logLine(const QString& line)
{
    if (m_log) {
        try {
            m_log->Add(line);
        } catch (...) {
            // A log that cannot be written drops its lines.
        }
    }
    if (m_logEcho)
        m_logEcho(line);
}

QString TfrmMain::recentFilesIni() const
{
    return TQnRecentFiles::programIniPath();
}

// ---- actions and menus ----

QAction* TfrmMain::makeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                              const char* category, std::function<void()> run)
{
    // Parented to the window so command() can find it by object name. Kept in m_actions so
    // UpdateCommands can enable or disable all such commands together.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setProperty("category", QString::fromLatin1(category));
    // The handler runs inside runGuarded, never bare.
    connect(action, &QAction::triggered, this, [run] { runGuarded(run); });
    m_actions << action;
    return action;
}

// Unlike makeAction, this adds the item to no list and gives it no handler. It runs only through a
// binding, and the blanket enabling in UpdateCommands leaves it alone.
QAction* TfrmMain::makeItem(const char* name, const QString& caption)
{
    auto* item = new QAction(caption, this);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// Returns the first child QAction with that object name, or null. Callers use the result directly,
// so every name asked for must have been made.
QAction* TfrmMain::command(const QString& name) const
{
    return findChild<QAction*>(name);
}

void TfrmMain::createActions()
{
    QStyle* s = style();
    makeAction("actNew", QStringLiteral("Новый"), QKeySequence(Qt::CTRL | Qt::Key_N), "File", [this] { NewDocument(); })
        ->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    makeAction("actOpen", QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), "File", [this] {
        TQnCommandLine::resetProcessCommandLine();
        UiFileRequest request;
        // The filter is written as "description|pattern" pairs for uiService; the dialog starts in
        // the recent list's start folder.
        request.filter = QStringLiteral("VESK файл (*.vesk)|*.vesk");
        request.defaultExt = QStringLiteral("vesk");
        request.initialDir = m_recent.startFolder();
        if (uiService().openFile(request))
            OpenFile(request.fileName);
    })->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    makeAction("actSave", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), "File", [this] { Save(); })
        ->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    makeAction("actSaveAs", QStringLiteral("Сохранить как..."), {}, "File", [this] { SaveAs(activeDocument()); });
    makeAction("actSaveAll", QStringLiteral("Сохранить всё"), {}, "File", [this] { SaveAll(); })
        ->setIcon(s->standardIcon(QStyle::SP_DriveFDIcon));
    makeAction("actExit", QStringLiteral("Выход"), {}, "File", [this] { close(); });
    makeAction("actShowLog", QStringLiteral("Просмотреть лог файлы"), {}, "File", [this] { ShowLog(); })
        ->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    makeAction("actHelp", QStringLiteral("Справка"), {}, "Help", [this] { ShowHelp(); })
        ->setIcon(s->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    makeAction("actAbout", QStringLiteral("О программе"), {}, "Help", [this] { About(); })
        ->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    makeAction("actVerticalWindow", QStringLiteral("Окна вертикально"), {}, "Window", [this] { TileVertically(); });
    makeAction("actHorizontalWindow", QStringLiteral("Окна горизонтально"), {}, "Window",
               [this] { TileHorizontally(); });
    makeAction("actCascadeWindow", QStringLiteral("Окна каскадом"), {}, "Window", [this] { Cascade(); });
    makeAction("actMinimizeAllWindows", QStringLiteral("Свернуть все окна"), {}, "Window", [this] { MinimizeAll(); });
}

void TfrmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->addAction(command(QStringLiteral("actNew")));
    file->addAction(command(QStringLiteral("actOpen")));
    file->addSeparator();
    file->addAction(command(QStringLiteral("actSave")));
    file->addAction(command(QStringLiteral("actSaveAs")));
    file->addAction(command(QStringLiteral("actSaveAll")));
    file->addSeparator();
    // These items start disabled and get their state only once a binding attaches them to a
    // document's action.
    QAction* setPassword = makeItem("miSetPassword", QStringLiteral("Установить пароль"));
    QAction* unsetPassword = makeItem("miUnsetPassword", QStringLiteral("Снять пароль"));
    QAction* securityMode = makeItem("miChangeSecurityMode", QStringLiteral("Режим доступа"));
    file->addActions({setPassword, unsetPassword, securityMode, command(QStringLiteral("actShowLog"))});
    file->addSeparator();
    QAction* editBitmapBin = makeItem("miEditBitmapBin", QStringLiteral("Редактировать файл картинок"));
    QAction* property = makeItem("miProperty", QStringLiteral("Свойства"));
    file->addActions({editBitmapBin, property});
    file->addSeparator();
    m_recentMenu = file->addMenu(QStringLiteral("Последние файлы"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("miLastOpenFiles"));
    file->addSeparator();
    file->addAction(command(QStringLiteral("actExit")));

    QMenu* designer = bar->addMenu(QStringLiteral("Конструктор"));
    QAction* editMode = makeItem("miEditMode", QStringLiteral("Режим конструирования"));
    designer->addAction(editMode);
    designer->addSeparator();
    QAction* wizard = makeItem("miReplicationWizard", QStringLiteral("Мастер создания передач"));
    designer->addAction(wizard);

    QMenu* actions = bar->addMenu(QStringLiteral("Действия"));
    QAction* visibleButtons = makeItem("miVisibleButtons", QStringLiteral("Скрыть кнопки"));
    actions->addAction(visibleButtons);
    actions->addSeparator();
    m_miCharge = actions->addMenu(QStringLiteral("Заливка"));
    m_miCharge->menuAction()->setObjectName(QStringLiteral("miCharge"));
    m_miClearData = actions->addMenu(QStringLiteral("Очистка данных"));
    m_miClearData->menuAction()->setObjectName(QStringLiteral("miClearData"));

    m_windowsMenu = bar->addMenu(QStringLiteral("Окна"));
    m_windowsMenu->menuAction()->setObjectName(QStringLiteral("miWindows"));
    for (const char* name : {"actVerticalWindow", "actHorizontalWindow", "actCascadeWindow", "actMinimizeAllWindows"})
        m_windowsMenu->addAction(command(QString::fromLatin1(name)));
    // Marks where the list of open windows begins. rebuildWindowList removes everything after it
    // and adds the windows again.
    m_windowListSeparator = m_windowsMenu->addSeparator();
    // Rebuilt each time the menu opens, so it shows the windows and the current one as they are at
    // that moment.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, [this] { rebuildWindowList(); });

    QMenu* help = bar->addMenu(QStringLiteral("Помощь"));
    help->addAction(command(QStringLiteral("actHelp")));
    help->addSeparator();
    help->addAction(command(QStringLiteral("actAbout")));

    // Disabled until a binding's sync decides otherwise, so they stay inert while no document
    // window is active.
    for (QAction* item : {setPassword, unsetPassword, securityMode, editBitmapBin, property, editMode, wizard,
                          visibleButtons})
        item->setEnabled(false);
}

void TfrmMain::createToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("ToolBar"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    for (const char* name : {"actNew", "actOpen", "actSave", "actSaveAll"})
        m_toolBar->addAction(command(QString::fromLatin1(name)));
    m_toolBar->addSeparator();

    // Tool buttons made here have no handler of their own; they act only through the bindings made
    // below.
    auto button = [this](const char* name, const QString& hint, QStyle::StandardPixmap picture) {
        QAction* b = makeItem(name, hint);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(picture));
        m_toolBar->addAction(b);
        return b;
    };
    QAction* btnEditMode = button("btnEditMode", QStringLiteral("Режим конструктора"), QStyle::SP_FileDialogDetailedView);
    QAction* btnVisibleButtons = button("btnVisibleButtons", QStringLiteral("Скрыть кнопки"), QStyle::SP_TitleBarShadeButton);
    QAction* btnReplicationWizard = button("btnReplicationWizard", QStringLiteral("Мастер создания передач"), QStyle::SP_ArrowForward);
    // Starts hidden. Its binding follows visibility, so it shows only when the document's wizard
    // action is visible.
    btnReplicationWizard->setVisible(false);
    QAction* btnCharge = button("btnCharge", QStringLiteral("Выгрузка"), QStyle::SP_ArrowDown);
    btnCharge->setMenu(m_pmCharge);
    QAction* btnClearData = button("btnClearData", QStringLiteral("Очистка данных"), QStyle::SP_TrashIcon);
    btnClearData->setMenu(m_pmClearData);
    // widgetForAction finds the button only after addAction has run. InstantPopup opens the menu
    // on any click, which matches bindCommand giving such controls no trigger handler.
    for (QAction* dropDown : {btnCharge, btnClearData})
        if (auto* tool = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(dropDown)))
            tool->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addSeparator();
    QAction* btnShowLog = command(QStringLiteral("actShowLog"));
    m_toolBar->addAction(btnShowLog);
    m_toolBar->addAction(command(QStringLiteral("actHelp")));
    m_toolBar->addAction(command(QStringLiteral("actAbout")));

    // The document-bound controls and the window command each stands for.
    bindCommand("actEditMode", {btnEditMode, command(QStringLiteral("miEditMode"))}, false);
    bindCommand("actCDSDatabaseClear", {btnClearData, m_miClearData->menuAction()}, false);
    bindCommand("actReplicationWizard", {btnReplicationWizard, command(QStringLiteral("miReplicationWizard"))}, true);
    bindCommand("actHideButtons", {btnVisibleButtons, command(QStringLiteral("miVisibleButtons"))}, false);
    bindCommand("actDBCharge", {btnCharge, m_miCharge->menuAction()}, false);
    bindCommand("actSetPassword", {command(QStringLiteral("miSetPassword"))}, false);
    bindCommand("actUnsetPassword", {command(QStringLiteral("miUnsetPassword"))}, false);
    bindCommand("actEditBitmapBin", {command(QStringLiteral("miEditBitmapBin"))}, true);
    bindCommand("actProperty", {command(QStringLiteral("miProperty"))}, false);
    bindCommand("actSecurityMode", {command(QStringLiteral("miChangeSecurityMode"))}, true);
}

void TfrmMain::bindCommand(const char* actionName, std::initializer_list<QAction*> controls, bool followVisible)
{
    // Owned by m_bindings for the window's lifetime. The raw pointer b captured below stays valid
    // because the connections use this as context and end with the window.
    auto binding = std::make_unique<Binding>();
    binding->actionName = QString::fromLatin1(actionName);
    binding->controls = controls;
    binding->followVisible = followVisible;
    Binding* b = binding.get();
    for (QAction* control : controls) {
        // A sub-menu or drop-down opens its menu; it runs nothing itself.
        if (control->menu())
            continue;
        connect(control, &QAction::triggered, this, [b] {
            // The click reaches the document only while its action is enabled. sync runs
            // afterwards in any case, so a checkable control that the click toggled takes back the
            // document's checked state.
            if (b->target && b->target->isEnabled())
                runGuarded([b] { b->target->trigger(); });
            b->sync();
        });
    }
    m_bindings.push_back(std::move(binding));
}

// ---- commands ----

void TfrmMain::detachDocumentControls()
{
    for (const auto& binding : m_bindings)
        binding->detach();
    // The bindings of these two follow visibility, but detach leaves visibility as it was when the
    // target is null, so they are hidden here by hand.
    for (const char* name : {"miEditBitmapBin", "miChangeSecurityMode"})
        command(QString::fromLatin1(name))->setVisible(false);
}

// Copies only the text and the separators. Each copy forwards its click to the original through a
// QPointer, so a copy whose original was freed does nothing. The copies are owned by to, so the
// next clearMenuLater frees them.
void TfrmMain::copyMenu(QMenu* from, QMenu* to)
{
    clearMenuLater(to);
    for (QAction* item : from->actions()) {
        if (item->isSeparator()) {
            to->addSeparator();
            continue;
        }
        QAction* copy = to->addAction(item->text());
        QPointer<QAction> original(item);
        connect(copy, &QAction::triggered, this, [original] {
            if (original)
                runGuarded([original] { original->trigger(); });
        });
    }
}

void TfrmMain::UpdateCommands()
{
    if (m_destroying)
        return;
    // Detaches first, so no control stays bound to a window that is gone or no longer active.
    detachDocumentControls();
    command(QStringLiteral("actSave"))->setEnabled(false);
    command(QStringLiteral("actSaveAs"))->setEnabled(false);
    copyMenu(m_pmCharge, m_miCharge);
    copyMenu(m_pmClearData, m_miClearData);

    // While a document is being opened or saved, only Help and About remain usable. Save and Save
    // As were already disabled above.
    if (m_busy == bsOpening || m_busy == bsSaving) {
        for (QAction* action : std::as_const(m_actions))
            action->setEnabled(action->objectName() == QLatin1String("actHelp")
                               || action->objectName() == QLatin1String("actAbout"));
        return;
    }
    for (QAction* action : std::as_const(m_actions))
        action->setEnabled(true);

    const QList<TVeskViewForm*> windows = documents();
    TVeskViewForm* active = activeDocument();
    // A window that is closing gets no bindings, so its controls stay disabled.
    if (active && active->BusyState() != TVeskViewForm::bsClosing) {
        active->SetChargeMenu(m_pmCharge);
        active->SetClearDataMenu(m_pmClearData);
        active->UpdateActions();
        for (const auto& binding : m_bindings)
            binding->attach(active->FindAction(binding->actionName));
        command(QStringLiteral("actSave"))->setEnabled(active->Modified());
        command(QStringLiteral("actSaveAs"))->setEnabled(true);
    } else {
        // Nothing to save without a document window.
        command(QStringLiteral("actSave"))->setEnabled(false);
        command(QStringLiteral("actSaveAs"))->setEnabled(false);
    }
    // Save All is enabled when any document window, active or not, has unsaved changes.
    bool anyModified = false;
    for (TVeskViewForm* window : windows)
        anyModified = anyModified || window->Modified();
    command(QStringLiteral("actSaveAll"))->setEnabled(anyModified);
    command(QStringLiteral("actExit"))->setEnabled(true);
}

void TfrmMain::AddRecentFile(const QString& path)
{
    m_recent.add(path);
    saveRecentFiles();
    rebuildRecentMenu();
}

// Only EQnError is caught here; any other exception passes on to the caller.
void TfrmMain::saveRecentFiles()
{
    try {
        m_recent.save(recentFilesIni());
    } catch (const EQnError& e) {
        // The list is a convenience: a failed write costs no document, and
        // the run's result is its documents'.
        logLine(QStringLiteral("Предупреждение: ") + e.message());
    }
}

void TfrmMain::rebuildRecentMenu()
{
    clearMenuLater(m_recentMenu);
    for (int i = 0; i < m_recent.files().size(); ++i) {
        QAction* item = m_recentMenu->addAction(TQnRecentFiles::menuCaption(i, m_recent.files().at(i)));
        connect(item, &QAction::triggered, this, [this, item] {
            // The path is read back from the item's caption at click time, using the caption
            // format that menuCaption wrote.
            const QString path = TQnRecentFiles::pathOfCaption(item->text());
            runGuarded([this, path] { OpenFile(path); });
        });
    }
}

void TfrmMain::rebuildWindowList()
{
    const QList<QAction*> all = m_windowsMenu->actions();
    // Starts just past the separator. The four arrange commands occupy indexes 0 to 3 and the
    // separator 4, so removal begins at index 5.
    for (qsizetype i = all.indexOf(m_windowListSeparator) + 1; i < all.size(); ++i) {
        m_windowsMenu->removeAction(all.at(i));
        all.at(i)->deleteLater();
    }
    const QList<QMdiSubWindow*> subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    m_windowListSeparator->setVisible(!subs.isEmpty());
    for (int i = 0; i < subs.size(); ++i) {
        QPointer<QMdiSubWindow> sub = subs.at(i);
        // Numbered from 1 in creation order, and "&" makes the number the item's mnemonic.
        QAction* item = m_windowsMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(sub->windowTitle()));
        item->setCheckable(true);
        item->setChecked(sub == m_mdi->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, sub] {
            // The window may have closed while the menu was open; the QPointer then reads null and
            // the click does nothing.
            if (!sub)
                return;
            if (sub->isMinimized())
                sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
        });
    }
}

// Only visible windows that are not minimized take part in tiling and cascading, and they come in
// creation order.
QList<QMdiSubWindow*> TfrmMain::arrangeable() const
{
    QList<QMdiSubWindow*> result;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized())
            result << sub;
    return result;
}

void TfrmMain::TileVertically()
{
    // Side by side: one full-height column per window.
    tileEvenly(arrangeable(), m_mdi->viewport()->rect(), true);
}

void TfrmMain::TileHorizontally()
{
    // One above the other: one full-width row per window.
    tileEvenly(arrangeable(), m_mdi->viewport()->rect(), false);
}

void TfrmMain::Cascade()
{
    // Each window one title bar lower and further right than the one before,
    // all inside the area; the active window goes last, on top, so it covers
    // no other window's title bar.
    QList<QMdiSubWindow*> subs = arrangeable();
    if (subs.isEmpty())
        return;
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    // Moved to the end so it is placed and raised last, and ends up on top.
    if (active && subs.removeOne(active))
        subs << active;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = subs.at(i);
        QStyleOptionTitleBar option;
        option.initFrom(sub);
        // Each step is one title-bar height plus one frame width, in the window's own style.
        const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub)
                         + sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
        const int offset = step * i;
        // For an 800x600 area, three windows and a step of 30, each window is 740x540 at offsets
        // 0, 30 and 60, so the last one ends exactly at 800 and 600. A minimum size larger than
        // that share wins over the area.
        const QSize size(qMax(area.width() - step * (n - 1), sub->minimumWidth()),
                         qMax(area.height() - step * (n - 1), sub->minimumHeight()));
        sub->showNormal();
        sub->setGeometry(QRect(QPoint(offset, offset), size));
        // Raised in list order, so each window covers the one before it but not its title bar.
        sub->raise();
    }
    // Raising does not activate, so the active window is made active again here.
    if (active)
        m_mdi->setActiveSubWindow(active);
}

void TfrmMain::MinimizeAll()
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        sub->showMinimized();
}

QString TfrmMain::GetAboutText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // The empty third argument leaves a trailing space on the title line. The build date is the
    // program file's modification time, and lines end with CRLF.
    return QStringLiteral("%1 %2 %3").arg(kProgramTitle, GetShortVersionText(), QString()) + crlf
           + QStringLiteral("Версия программы %1").arg(GetFileVersionText()) + crlf
           + QStringLiteral("Дата сборки %1").arg(program.lastModified().toString(QStringLiteral("dd.MM.yyyy")))
           + crlf + crlf + QStringLiteral("Программа просмотра и настройки файлов VESK") + crlf;
}

void TfrmMain::About()
{
    // The strings handed to AboutApplication are UTF-8 copies kept in locals, so their pointers
    // stay valid for the whole call.
    const TAboutModule module = TAboutModule::load(TAboutModule::pathFor(m_programDir));
    const QByteArray title = kProgramTitle.toUtf8();
    const QByteArray text = GetAboutText().toUtf8();
    const QByteArray picture = QDir(m_programDir).filePath(QStringLiteral("splash.jpg")).toUtf8();
    module.AboutApplication(title.constData(), text.constData(), picture.constData(), true, true);
}

void TfrmMain::ShowHelp()
{
    // Looked for at each call: beside the program first, then where it is installed.
    m_helpFile = ProgramDataFile(QStringLiteral("Help/VeskViewer.html"), m_programDir);
    if (!QFileInfo::exists(m_helpFile)) {
        uiService().warning(QStringLiteral("Файл справки %1 не найден").arg(m_helpFile));
        return;
    }
    // One help window, brought back to the front by every later call.
    if (!m_help) {
        m_help = new TfrmHelp(this);
        // Frees itself when the user closes it; a later call then makes a new window.
        m_help->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_help->ShowFile(m_helpFile);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

TfrmHelp* TfrmMain::helpWindow() const
{
    return m_help;
}

void TfrmMain::ShowLog()
{
    const QString folder = TQnVeskFile::getLogDir();
    // Made first, so there is always a folder to open, even before any log exists.
    QDir().mkpath(folder);
    openInShell(folder, QStringLiteral("Не удалось открыть папку журналов %1: не найдена программа для её просмотра"));
}

void TfrmMain::openInShell(const QString& path, const QString& failure)
{
    // Without a program of the desktop to show it, only the user can be told.
    if (!OpenInShell || !OpenInShell(path))
        uiService().warning(failure.arg(QDir::toNativeSeparators(path)));
}

// ---- start-up and closing ----

void TfrmMain::FormActivate()
{
    // Runs at most once, even when several queued calls arrive from early activations.
    if (m_started)
        return;
    m_started = true;
    // A refused line is said, or else what its rules leave unused, before
    // anything acts.
    if (m_lineRefused)
        runGuarded([this] { throw EQnError(m_lineRefusal); });
    else
        for (const QString& line : JudgeSwitches(m_cmdLine).ignored)
            tell(QStringLiteral("Предупреждение: ") + line);
    const QString first = m_cmdLine.GetPositional(0);
    if (!first.isEmpty()) {
        runGuarded([&] {
            try {
                // The first positional word is taken to its long form and made absolute before
                // opening.
                OpenFile(QFileInfo(GetLongFileName(first)).absoluteFilePath());
            } catch (...) {
                // A failed open still leaves the recent menu built; the error is then rethrown for
                // runGuarded to report.
                rebuildRecentMenu();
                throw;
            }
        });
    } else {
        rebuildRecentMenu();
    }
    TQnCommandLine::resetProcessCommandLine();
    UpdateCommands();
    // A refused line still names its switches among its words.
    const bool autoExit = m_lineRefused
        ? m_cmdLine.argumentText().split(QLatin1Char(' ')).contains(QStringLiteral("/autoexit"), Qt::CaseInsensitive)
        : m_cmdLine.HasSwitch(QStringLiteral("autoexit"));
    if (autoExit) {
        m_autoExit = true;
        // A document that could not be saved keeps the window open; an
        // unattended run ends anyway, with a failure.
        if (!close()) {
            logLine(QStringLiteral("Ошибка: программа завершена, не все документы сохранены"));
            // Only a running loop can be left; exit() outside one would make
            // every later modal loop of the process return at once.
            if (QThread::currentThread()->loopLevel() > 0)
                QCoreApplication::exit(1);
        }
    }
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The start-up step is posted rather than called, so it runs after the activation event has
    // finished being handled. It is posted only while m_started is still false.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_started)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Creation order: the first window that refuses stops the close, and any windows closed before
    // it stay closed.
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        // Set before each window's close; code run during that close can clear it to refuse the
        // whole close even when the window itself closed.
        m_closeAllowed = true;
        if (!sub->close() || !m_closeAllowed) {
            event->ignore();
            // Reset for the next attempt. UpdateCommands then refreshes the controls, since some
            // windows may already be gone.
            m_closeAllowed = true;
            UpdateCommands();
            return;
        }
    }
    // Also reached at once when no document window is open.
    event->accept();
}
