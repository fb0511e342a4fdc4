#include "viewer/script_run_progress.h"
#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/meta_script.h"
#include "viewer/recent_files.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr int kUnattendedSeconds = 600;
}

int ScriptTimeLimitMs(bool unattended)
{
    qint64 seconds = unattended ? kUnattendedSeconds : 0;
    const QString path = TQnRecentFiles::programIniPath();
    if (QFileInfo::exists(path)) {
        const TQnIniFile ini(path, TIniKind::User);
        const QString section = QStringLiteral("SCRIPTS"), key = QStringLiteral("TIME_LIMIT");
        // A value that is no number of seconds leaves the default.
        const int value = ini.ReadInteger(section, key, -1);
        if (value >= 0)
            seconds = value;
    }
    return int(std::min<qint64>(seconds * 1000, std::numeric_limits<int>::max()));
}

TScriptRunProgress::TScriptRunProgress(TQnMetaScript& scripts, QWidget* window, int timeLimitMs)
    : m_scripts(scripts), m_window(window)
{
    m_scripts.SetTimeLimit(timeLimitMs);
    m_scripts.SetCancelCallback([this] { return askStop(); });
    m_scripts.SetRunWatch([this](const QString& name, bool running) { runChanged(name, running); });
}

TScriptRunProgress::~TScriptRunProgress()
{
    releaseBar();
    m_scripts.SetCancelCallback(nullptr);
    m_scripts.SetRunWatch(nullptr);
}

TQnStatusBarProgress* TScriptRunProgress::statusBar() const
{
    QWidget* top = m_window ? m_window->window() : nullptr;
    return top ? top->findChild<TQnStatusBarProgress*>() : nullptr;
}

void TScriptRunProgress::runChanged(const QString& scriptName, bool running)
{
    if (running) {
        if (m_depth++ == 0) {
            m_stop = false;
            m_caption = QStringLiteral("Скрипт ") + scriptName;
        }
        return;
    }
    if (--m_depth > 0)
        return;
    releaseBar();
}

// The stop button goes back to whoever had it before the run.
void TScriptRunProgress::releaseBar()
{
    if (m_bar) {
        m_bar->setOnStop(std::exchange(m_formerStop, nullptr));
        if (m_startedBar)
            m_bar->stop();
    }
    m_formerStop = nullptr;
    m_bar = nullptr;
    m_startedBar = false;
}

// Asked by the running script about every 50 ms: the first time shows the
// progress (a short run never flashes it), then lets the window's events run.
bool TScriptRunProgress::askStop()
{
    if (!m_bar) {
        TQnStatusBarProgress* bar = statusBar();
        if (!bar)
            return m_stop;
        m_bar = bar;
        // A run inside a load or a save keeps that progress going.
        m_startedBar = !bar->running();
        m_formerStop = bar->onStop();
        bar->setOnStop([this](QObject*) { m_stop = true; });
        if (m_startedBar)
            bar->start();
    }
    m_bar->setProgress(nullptr, 0, 0, m_caption);
    return m_stop;
}
