#pragma once
#include <QList>
#include <QPointer>
#include <QStatusBar>
#include "foundation/notify_event.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;

// The main window's status bar: command buttons on the left and a progress
// area (caption, bar, pause / stop / run buttons) shown while a long
// operation runs. SetProgress lets the event loop run inside the operation,
// so between Start and Stop the windows shown at Start take no user input
// but what stops the operation: the stop button, and Esc anywhere in them.
// Boxes and prompts the operation opens meanwhile stay usable. A close the
// user asks of one of those windows (its close button, Alt+F4, Ctrl+F4)
// presses the stop button and closes the window once the operation has
// ended and no box of it is open any more.
class TQnStatusBarProgress : public QStatusBar
{
    Q_OBJECT
public:
    explicit TQnStatusBarProgress(QWidget* owner = nullptr);
    ~TQnStatusBarProgress() override;

    int progressCaptionWidth() const { return m_captionWidth; }
    void setProgressCaptionWidth(int width);

    void setOnPause(TNotifyEvent handler);
    void setOnStop(TNotifyEvent handler);
    // The stop handler now in place: one who takes the button over for a
    // while puts this back when done.
    const TNotifyEvent& onStop() const { return m_onStop; }
    void setOnRun(TNotifyEvent handler);
    void setOnDisableApplication(TNotifyEvent handler) { m_onDisable = std::move(handler); }
    void setOnEnableApplication(TNotifyEvent handler) { m_onEnable = std::move(handler); }

    // Shows the pause, stop and run buttons that have handlers and fits the
    // progress area to the form.
    void tuneStatus(QWidget* form);
    // A flat button of the buttons area: the resource picture, or the caption
    // as its text when there is no such picture.
    QToolButton* addButton(const QString& caption, const QString& pictureName, TNotifyEvent onClick);

    void start();
    void stop();
    // The progress handler of long operations: shows the position and lets
    // pending events run.
    void setProgress(QObject* sender, int current, int max, const QString& message);

    bool running() const { return m_running; }
    QWidget* buttonsArea() const { return m_buttonsArea; }
    QWidget* progressArea() const { return m_progressArea; }
    QLabel* progressCaption() const { return m_caption; }
    QProgressBar* progressBar() const { return m_bar; }
    QToolButton* pauseButton() const { return m_pause; }
    QToolButton* stopButton() const { return m_stop; }
    QToolButton* runButton() const { return m_run; }
    const QList<QToolButton*>& buttons() const { return m_buttons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeFlatButton(QWidget* parent, const QString& picture, const QString& hint);
    bool allowed(QObject* target) const;
    void pressStop();
    // A close of window asked while the progress runs: done after Stop; a
    // close the user asked also stops the operation.
    void deferClose(QWidget* window, bool byUser);
    void closeDeferred();

    int m_captionWidth = 150;
    QWidget* m_buttonsArea;
    QHBoxLayout* m_buttonsLayout;
    QWidget* m_progressArea;
    QLabel* m_caption;
    QProgressBar* m_bar;
    QWidget* m_rightPanel;
    QToolButton* m_pause;
    QToolButton* m_stop;
    QToolButton* m_run;
    QList<QToolButton*> m_buttons;
    TNotifyEvent m_onPause;
    TNotifyEvent m_onStop;
    TNotifyEvent m_onRun;
    TNotifyEvent m_onDisable;
    TNotifyEvent m_onEnable;
    bool m_running = false;
    // Starts made while the progress ran, each still to be stopped.
    int m_nestedStarts = 0;
    // The windows shown when the progress started: they wait for its end.
    QList<QPointer<QWidget>> m_blocked;
    QList<QPointer<QWidget>> m_deferredClose;
};
