#include "viewer/script_run_progress.h"
#include "data/sql_script.h"
#include "foundation/ini_file.h"
#include "foundation/ui/status_bar_progress.h"
#include "meta/charge_list.h"
#include "meta/meta_script.h"
#include "platform/db/statement_stop.h"
#include "viewer/recent_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr int kUnattendedSeconds = 600;
// How long a statement outside the runs goes before it shows its progress.
constexpr auto kStatementMoment = std::chrono::milliseconds(250);

// The windows' progresses, the newest last.
std::vector<TScriptRunProgress*>& liveProgresses()
{
    static std::vector<TScriptRunProgress*> list;
    return list;
}

} // namespace

// One statement outside the runs: it shows the progress of the window whose
// document owns its database, found when it first asks (an ordinary
// statement ends before that, and touches no window).
class TStatementRun
{
public:
    static TStatementLimit::TBound make()
    {
        auto run = std::make_shared<TStatementRun>();
        TStatementLimit::TBound bound;
        bound.limit = std::make_unique<TRunLimit>(
            timeLimit(), [run] { return run->ask(); }, QStringLiteral("Превышено время выполнения запроса"),
            QStringLiteral("Выполнение запроса прервано"));
        bound.ended = [run] {
            if (run->m_progress)
                run->m_progress->runChanged(QString(), false);
        };
        return bound;
    }

private:
    // The program's limit, which every window has: the smallest, should
    // they differ.
    static int timeLimit()
    {
        int limit = 0;
        for (const TScriptRunProgress* p : liveProgresses())
            if (p->m_timeLimit > 0 && (limit == 0 || p->m_timeLimit < limit))
                limit = p->m_timeLimit;
        return limit;
    }

    // The window of the document whose database asks; without one that
    // tells (a database of no document), the newest window still shown.
    static TScriptRunProgress* owner(const TSqlDatabase* db)
    {
        const auto& live = liveProgresses();
        if (db)
            for (TScriptRunProgress* p : live)
                if (p->m_window && p->m_ownsDatabase && p->m_ownsDatabase(db))
                    return p;
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if ((*it)->m_window)
                return *it;
        return nullptr;
    }

    bool ask()
    {
        if (std::chrono::steady_clock::now() - m_started < kStatementMoment)
            return false;
        if (!m_placed) {
            m_placed = true;
            m_progress = owner(TStatementStop::askingDatabase());
            if (m_progress)
                m_progress->runChanged(QStringLiteral("Выполнение запроса"), true);
        }
        // Without a window to show it in, the log's timer still writes its lines.
        if (!m_progress || !m_progress->statusBar())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return m_progress && m_progress->askStop();
    }

    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    bool m_placed = false;
    QPointer<TScriptRunProgress> m_progress;
};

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
    QPointer<TScriptRunProgress> self(this);
    m_scripts.SetCancelCallback([self] { return self && self->askStop(); });
    m_scripts.SetRunWatch([self](const QString& name, bool running) {
        if (self)
            self->runChanged(QStringLiteral("Скрипт ") + name, running);
    });
    liveProgresses().push_back(this);
    TStatementLimit::setMaker(&TStatementRun::make);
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
    QPointer<TScriptRunProgress> self(this);
    scripts.setCancelCallback([self] { return self && self->askStop(); });
    scripts.setRunWatch([self](const QString& caption, bool running) {
        if (self)
            self->runChanged(QStringLiteral("SQL скрипт ") + caption, running);
    });
}

void TScriptRunProgress::watchTransfers(TQnDBChargeList& transfers)
{
    transfers.SetTimeLimit(m_timeLimit);
    QPointer<TScriptRunProgress> self(this);
    transfers.SetRunWatch([self](TQnDBCharge* charge, bool running) {
        if (self)
            self->transferChanged(charge, running);
    });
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
    QPointer<TScriptRunProgress> self(this);
    bar->setOnStop([self](QObject*) {
        if (!self)
            return;
        self->m_stop = true;
        if (self->m_transfer)
            self->m_transfer->Stop();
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
