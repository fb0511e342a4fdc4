#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include "foundation/notify_event.h"
#include "platform/core/statement_limit.h"

class QWidget;
class TQnDBCharge;
class TQnDBChargeList;
class TQnMetaScript;
class TQnSQLScriptList;
class TQnStatusBarProgress;
class TSqlDatabase;

// Time limit of every script run in ms: section "SCRIPTS", key "TIME_LIMIT"
// (seconds) of the program's per-user ini file; 0 sets none. Without the key
// an interactive run has none and an unattended run 600 seconds. SQL scripts
// and transfers of the window have the same limit.
int ScriptTimeLimitMs(bool unattended);

// Keeps a document window alive while its scripts, SQL scripts and transfers
// run, and while any statement of its databases runs outside them (a source
// opening or read anew, a lookup's table, a record posted, a connection's
// begin or end script): a run that lasts shows the status-bar progress of the
// window's own main window with its stop button (Esc too); a stop ends the
// run (a script with "выполнение скрипта прервано"), also in the middle of a
// statement. A transfer shows its own progress and has the stop button from
// its start. A run inside another stoppable operation (an export) gives the
// stop button back to that operation when it ends. Every run gets the time
// limit it was made with. Without a status bar the runs go without progress
// and stop only at the time limit.
class TScriptRunProgress : public QObject
{
    Q_OBJECT
public:
    TScriptRunProgress(TQnMetaScript& scripts, QWidget* window, int timeLimitMs);
    ~TScriptRunProgress() override;

    // The SQL scripts and the transfers of the window get the same limit,
    // progress and stop. Both lists must outlive their runs, not this object.
    void watchSQLScripts(TQnSQLScriptList& scripts);
    void watchTransfers(TQnDBChargeList& transfers);
    // Tells the databases of the window's document: their statements show
    // this window's progress.
    void setOwnsDatabase(std::function<bool(const TSqlDatabase*)> owns) { m_ownsDatabase = std::move(owns); }
    // The window is going: no progress is shown from now on.
    void forgetWindow();
    // The time limit the runs are made with (0: none).
    int timeLimitMs() const { return m_timeLimit; }

private:
    friend class TStatementRun;
    void runChanged(const QString& caption, bool running);
    void transferChanged(TQnDBCharge* charge, bool running);
    bool takeBar();
    void releaseBar();
    bool askStop();
    TQnStatusBarProgress* statusBar() const;

    TQnMetaScript& m_scripts;
    QPointer<QWidget> m_window;
    int m_timeLimit;
    std::function<bool(const TSqlDatabase*)> m_ownsDatabase;
    QPointer<TQnStatusBarProgress> m_bar;   // set while the progress shows
    TNotifyEvent m_formerStop;               // the bar's stop handler before the run took it
    QPointer<TQnDBCharge> m_transfer;        // the outermost run when it is a transfer
    QString m_caption;
    int m_depth = 0;
    bool m_stop = false;
    bool m_startedBar = false;
};
