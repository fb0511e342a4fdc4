#pragma once
#include "foundation/command_line.h"
#include "viewer/recent_files.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TQnLogManager;
class TQnStatusBarProgress;
class TfrmHelp;
class TVeskViewForm;

// The program's main window "Kav": the document windows in an MDI area, the
// File, Designer, Actions, Windows and Help menus, the tool bar, the status
// bar with its progress area, the recent-files list, the daily log, and the
// start-up step that opens the document named on the command line.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    enum TBusyState : quint8 { bsIdle = 0, bsOpening = 1, bsSaving = 2 };

    // Makes the per-user folders and the log (without a log when that fails),
    // reads the recent files and parses the command line (a parse error is
    // shown and logged; the window is made anyway).
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The start-up step, once, at the first activation: opens the first plain
    // command-line argument, resets the process command line to the program
    // alone, and with "autoexit" closes the main window, saving modified
    // documents that have a path without a question.
    void FormActivate();

    // Opens path in a new document window. When a window is captioned path or
    // holds the same real file (through a link, a relative path or ".."), brings
    // that window to the front and raises "Файл %s уже открыт"; raises
    // "Файл %s не найден" for a missing file;
    // errors while the window loads are shown, and the window stays.
    TVeskViewForm* OpenFile(const QString& path);
    // A new empty document "New_<n>.vesk" in designer mode.
    TVeskViewForm* NewDocument();
    // Saves the active document (Save As when it has no path).
    void Save();
    // Asks for a name (again after a refused overwrite) and saves window under
    // it; false when cancelled or failed.
    bool SaveAs(TVeskViewForm* window);
    // Saves every document, modified or not; unnamed ones through Save As.
    void SaveAll();
    // The close question of a document window.
    void CloseQueryDocument(TVeskViewForm* window, bool& canClose);
    // Re-binds the document commands of the menus and tool bar to the active
    // window and enables the main window's own commands for the busy state.
    void UpdateCommands();
    void DocumentModified();
    void AddRecentFile(const QString& path);
    // The about box of the module "dll/libabout.so" in the program's folder.
    void About();
    QString GetAboutText() const;
    // Shows the help file "Help/VeskViewer.html" (beside the program or
    // installed with it) in the program's help window.
    void ShowHelp();
    QString helpFile() const { return m_helpFile; }
    TfrmHelp* helpWindow() const;
    void ShowLog();

    // Window arrangements of the "Окна" menu.
    void TileVertically();
    void TileHorizontally();
    void Cascade();
    void MinimizeAll();

    QMdiArea* mdiArea() const { return m_mdi; }
    // The document windows in the order they were made; the active one.
    QList<TVeskViewForm*> documents() const;
    TVeskViewForm* activeDocument() const;
    void activateDocument(TVeskViewForm* window);
    // Actions and menu items by object name (actNew, miEditMode, btnCharge ...).
    QAction* command(const QString& name) const;
    QMenu* recentMenu() const { return m_recentMenu; }
    QMenu* windowsMenu() const { return m_windowsMenu; }
    QMenu* chargeMenu() const { return m_pmCharge; }
    QMenu* clearDataMenu() const { return m_pmClearData; }
    TQnStatusBarProgress* progressBar() const { return m_status; }
    const TQnRecentFiles& recentFiles() const { return m_recent; }
    QString recentFilesIni() const;
    TQnLogManager* logManager() const { return m_log.get(); }
    TBusyState busyState() const { return m_busy; }
    bool autoExit() const { return m_autoExit; }

    // The program's folder (the about module, the help file, the proposed
    // folder of unnamed documents); tests point it elsewhere.
    QString programDir() const { return m_programDir; }
    void setProgramDir(const QString& dir);
    // Opens a file or folder with the desktop's program; replaceable for tests.
    std::function<bool(const QString& path)> OpenInShell;
    // Every log line also goes here (batch runs print them).
    void setLogEcho(std::function<void(const QString& line)> echo) { m_logEcho = std::move(echo); }
    void logLine(const QString& line);
    // A line for the log and for stderr (once, whether or not lines are echoed).
    void tell(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Binding;

    void createActions();
    void createMenus();
    void createToolBar();
    QAction* makeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                        const char* category, std::function<void()> run);
    QAction* makeItem(const char* name, const QString& caption);
    void bindCommand(const char* actionName, std::initializer_list<QAction*> controls, bool followVisible);
    TVeskViewForm* createDocument();
    void wireDocument(TVeskViewForm* window);
    bool saveWindow(TVeskViewForm* window);
    bool saveWindowAs(TVeskViewForm* window);
    void detachDocumentControls();
    void copyMenu(QMenu* from, QMenu* to);
    void rebuildRecentMenu();
    void rebuildWindowList();
    QList<QMdiSubWindow*> arrangeable() const;
    QMdiSubWindow* subWindowOf(TVeskViewForm* window) const;
    // Makes a document window the active one, with the keyboard focus.
    void bringToFront(QMdiSubWindow* sub);
    void saveRecentFiles();
    // Opens path through OpenInShell; when that fails, the warning failure
    // (with the path for "%1") says so.
    void openInShell(const QString& path, const QString& failure);

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolBar = nullptr;
    TQnStatusBarProgress* m_status = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QAction* m_windowListSeparator = nullptr;
    QMenu* m_pmCharge = nullptr;
    QMenu* m_pmClearData = nullptr;
    QMenu* m_miCharge = nullptr;
    QMenu* m_miClearData = nullptr;
    QList<QAction*> m_actions;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    TQnCommandLine m_cmdLine;
    std::unique_ptr<TQnLogManager> m_log;
    std::function<void(const QString&)> m_logEcho;
    TQnRecentFiles m_recent;
    QString m_programDir;
    QString m_helpFile;
    QPointer<TfrmHelp> m_help;
    TBusyState m_busy = bsIdle;
    bool m_autoExit = false;
    bool m_closeAllowed = true;
    bool m_started = false;
    bool m_lineRefused = false;  // the command line failed its parse or its check
    QString m_lineRefusal;       // and what was wrong with it
    bool m_destroying = false;
};
