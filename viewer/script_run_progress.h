#pragma once
#include <QPointer>
#include <QString>
#include "foundation/notify_event.h"

class QWidget;
class TQnMetaScript;
class TQnStatusBarProgress;

// Time limit of every script run in ms: section "SCRIPTS", key "TIME_LIMIT"
// (seconds) of the program's per-user ini file; 0 sets none. Without the key
// an interactive run has none and an unattended run 600 seconds.
int ScriptTimeLimitMs(bool unattended);

// Keeps a document window alive while its scripts run: a run that lasts
// shows the status-bar progress of the window's main window with its stop
// button (Esc too), and a stop ends the run with "выполнение скрипта
// прервано". A run inside another stoppable operation (an export) gives
// the stop button back to that operation when it ends. Every run gets the time limit it was made with. Without a
// status bar the runs go without progress and stop only at the time limit.
class TScriptRunProgress
{
public:
    TScriptRunProgress(TQnMetaScript& scripts, QWidget* window, int timeLimitMs);
    ~TScriptRunProgress();
    TScriptRunProgress(const TScriptRunProgress&) = delete;
    TScriptRunProgress& operator=(const TScriptRunProgress&) = delete;

private:
    void runChanged(const QString& scriptName, bool running);
    void releaseBar();
    bool askStop();
    TQnStatusBarProgress* statusBar() const;

    TQnMetaScript& m_scripts;
    QPointer<QWidget> m_window;
    QPointer<TQnStatusBarProgress> m_bar;   // set while the progress shows
    TNotifyEvent m_formerStop;               // the bar's stop handler before the run took it
    QString m_caption;
    int m_depth = 0;
    bool m_stop = false;
    bool m_startedBar = false;
};
