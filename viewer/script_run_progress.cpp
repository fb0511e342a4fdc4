#include "viewer/script_run_progress.h"
#include "data/sql_script.h"
#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/charge_list.h"
#include "meta/meta_script.h"
#include "viewer/recent_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace {
constexpr int kUnattendedSeconds = 600;
// How long a statement outside the runs goes before it shows its progress.
constexpr auto kStatementMoment = std::chrono::milliseconds(250);

// The windows' progresses, the newest last: statements outside any run show
// the newest one's progress (every document window shares the main window's
// status bar and the program's time limit).
std::vector<TScriptRunProgress*>& liveProgresses()
{
    static std::vector<TScriptRunProgress*> list;
    return list;
}

} // namespace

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
    : m_scripts(scripts), m_window(window), m_timeLimit(timeLimitMs)
{
    m_scripts.SetTimeLimit(timeLimitMs);
    m_scripts.SetCancelCallback([this] { return askStop(); });
    m_scripts.SetRunWatch(
        [this](const QString& name, bool running) { runChanged(QStringLiteral("Скрипт ") + name, running); });
    liveProgresses().push_back(this);
    TStatementLimit::setMaker([] { return liveProgresses().back()->statementLimit(); });
}

TScriptRunProgress::~TScriptRunProgress()
{
    auto& live = liveProgresses();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (live.empty())
        TStatementLimit::setMaker(nullptr);
    releaseBar();
    m_scripts.SetCancelCallback(nullptr);
    m_scripts.SetRunWatch(nullptr);
}

void TScriptRunProgress::watchSQLScripts(TQnSQLScriptList& scripts)
{
    scripts.setTimeLimit(m_timeLimit);
    scripts.setCancelCallback([this] { return askStop(); });
    scripts.setRunWatch(
        [this](const QString& caption, bool running) { runChanged(QStringLiteral("SQL скрипт ") + caption, running); });
}

void TScriptRunProgress::watchTransfers(TQnDBChargeList& transfers)
{
    transfers.SetTimeLimit(m_timeLimit);
    transfers.SetRunWatch([this](TQnDBCharge* charge, bool running) { transferChanged(charge, running); });
}

TStatementLimit::TBound TScriptRunProgress::statementLimit()
{
    runChanged(QStringLiteral("Выполнение запроса"), true);
    // An ordinary statement ends before its progress would show: it lets no
    // event of the window run in the middle of it.
    const auto started = std::chrono::steady_clock::now();
    TStatementLimit::TBound bound;
    bound.limit = std::make_unique<TRunLimit>(
        m_timeLimit,
        [this, started] {
            if (std::chrono::steady_clock::now() - started < kStatementMoment)
                return false;
            // Without a window to show it in, the log's timer still writes its lines.
            if (!statusBar())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return askStop();
        },
        QStringLiteral("Превышено время выполнения запроса"), QStringLiteral("Выполнение запроса прервано"));
    bound.ended = [this] { runChanged(QString(), false); };
    return bound;
}

void TScriptRunProgress::forgetWindow()
{
    releaseBar();
    m_window = nullptr;
}

TQnStatusBarProgress* TScriptRunProgress::statusBar() const
{
    QWidget* top = m_window ? m_window->window() : nullptr;
    return top ? top->findChild<TQnStatusBarProgress*>() : nullptr;
}

void TScriptRunProgress::runChanged(const QString& caption, bool running)
{
    if (running) {
        if (m_depth++ == 0) {
            m_stop = false;
            m_caption = caption;
        }
        return;
    }
    if (--m_depth > 0)
        return;
    releaseBar();
    m_transfer = nullptr;
}

// A transfer reports its own progress; the stop button is its from the start.
void TScriptRunProgress::transferChanged(TQnDBCharge* charge, bool running)
{
    const bool outermost = running && m_depth == 0;
    runChanged(charge ? QStringLiteral("Передача ") + charge->ComponentCaption() : QString(), running);
    if (outermost) {
        m_transfer = charge;
        takeBar();
    }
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

// Takes the stop button of the main window's status bar for the runs now
// going on; false without a status bar.
bool TScriptRunProgress::takeBar()
{
    if (m_bar)
        return true;
    TQnStatusBarProgress* bar = statusBar();
    if (!bar)
        return false;
    m_bar = bar;
    // A run inside a load or a save keeps that progress going.
    m_startedBar = !bar->running();
    m_formerStop = bar->onStop();
    bar->setOnStop([this](QObject*) {
        m_stop = true;
        if (m_transfer)
            m_transfer->Stop();
    });
    if (m_startedBar)
        bar->start();
    return true;
}

// Asked by the running script about every 50 ms: the first time shows the
// progress (a short run never flashes it), then lets the window's events run.
bool TScriptRunProgress::askStop()
{
    if (!takeBar())
        return m_stop;
    m_bar->setProgress(nullptr, 0, 0, m_caption);
    return m_stop;
}
