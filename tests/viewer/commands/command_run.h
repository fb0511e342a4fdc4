#pragma once
// A run of commands through the real main window: a timer answers every
// modal window a command opens, and a ledger keeps what went wrong under the
// command that was running (known faults told apart, not failed). Each
// command starts on a saved, unmodified document, and a command that changes
// data or design is followed by a fresh-open check: the document saved to a
// copy and opened in a second window shows what the live window shows.
#include "viewer/main/main_window_fixture.h"

#include "support/command_ledger.h"
#include "support/qt_warning_log.h"

#include <QTimer>
#include <functional>
#include <span>

class CommandRun : public vesk::test::MainWindowTest
{
protected:
    CommandRun(std::unique_ptr<ScriptedUiService> service, std::span<const vesk::test::AllowedMessage> allowed,
               std::span<const vesk::test::KnownFault> known);

    void SetUp() override;
    void TearDown() override;

    // The modal window on top, each time the timer fires.
    virtual void answerModal() = 0;

    // The main form with the program's editors and windows, shown as the
    // user's active window; before showing it, prepare sets what the test needs.
    void showMainForm(const std::function<void()>& prepare = {});

    // A problem of the command running now.
    void problem(const QString& text);
    bool allowed(const QString& message) const;
    // Messages and Qt warnings not yet told, under the command running now.
    virtual void collect();

    // The document as the user leaves it with «Сохранить»: unmodified.
    void saveDocument();
    // The document saved to a copy beside it and opened in a second window:
    // each visualizer shows there, page by page, what it shows in the live
    // window; the copy saved again holds what it held, byte for byte. With
    // walkRoads, the same after the roads a user takes: designer mode on and
    // off in that window; the copy saved there with another page shown,
    // opened on that page alone, a column of a grid there widened and saved,
    // then opened afresh once more; and the copy opened with the sources of
    // its grids lost, saved as it opened and again after every page showed.
    // The first fresh open walks every road, later ones take the two longer
    // roads by turns, one in three each.
    void freshOpenCheck();

    // The known faults seen, then every problem as a failure.
    void report();

    vesk::test::QtWarningLog warnings;
    QStringList problems;
    QMap<QString, QString> knownFaults;  // known fault -> where it was seen first
    QString m_current;                   // the command or check running now
    int freshOpens = 0;
    qint64 freshOpenMs = 0;
    bool walkRoads = false;
    int onAnotherPage = 0;       // fresh opens that took the road of another page
    int withoutSources = 0;      // ... and of the grids' sources lost

private:
    // The saved document opened in a window of its own beside the main form,
    // as large as the live window; false, the problem told, when it does not open.
    bool openAside(TVeskViewForm& aside, const QString& path);
    // The copy, saved with page shown, opened on it: a column of a grid there
    // widened, saved, and opened afresh to compare.
    void reopenedOnAnotherPage(const QString& where, const QString& copy, int page);
    // A copy of the copy whose grids name sources the document has not (each
    // name changed in pages.ini), opened: every grid says which source it
    // misses, and each save holds what the copy held, the grids' columns
    // among it.
    void reopenedWithoutTheGridsSources(const QString& where, const QString& copy);

    std::span<const vesk::test::AllowedMessage> m_allowed;
    std::span<const vesk::test::KnownFault> m_known;
    QTimer m_modals;
    qsizetype m_messagesSeen = 0;
    qsizetype m_warningsSeen = 0;
};
