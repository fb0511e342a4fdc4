/*
 * Runs commands through the real main window and keeps a ledger of what went wrong under the label
 * in m_current. SetUp starts a 10 ms timer that calls answerModal, and showMainForm then builds
 * and shows the form. problem() files each line either as a known fault, keeping only the first
 * per reason, or as a problem. collect() reads the scripted messages and Qt warnings logged since
 * its last call. freshOpenCheck saves the document, copies it and opens the copy in a second
 * window to compare views and saved parts. It can also walk two longer roads on later copies.
 * report() finally prints the counts and turns every problem into a test failure.
 */
#include "viewer/commands/command_run.h"

#include "viewer/commands/saved_parts.h"
#include "viewer/commands/shown_views.h"

#include "platform/text/cp1251.h"
#include "support/shop_document.h"
#include "support/stored_pages.h"
#include "viewer/ext_container.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "platform/ui/qt/application.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"
#include "visualizers/db_grid.h"

#include <QHeaderView>

namespace {

// The last page with a grid other than the one the window shows, -1 for none.
int pageWithAGrid(TVeskViewForm* window)
{
    // Walks pages from last to first, skipping the current page and hidden tabs, and returns the
    // first one holding a TQnDBGrid; with four pages and page 3 current it checks 2, 1, then 0.
    TQnLayoutPageControl* pages = window->PageControl();
    for (int p = pages->count() - 1; p >= 0; --p)
        if (p != pages->currentIndex() && pages->isTabVisible(p))
            for (TQnContainer* container : shown_views::visualizersOn(window, p))
                if (qobject_cast<TQnDBGrid*>(container))
                    return p;
    return -1;
}

} // namespace

// The spans only view the caller's arrays, which must live as long as the run.
CommandRun::CommandRun(std::unique_ptr<ScriptedUiService> service, std::span<const vesk::test::AllowedMessage> allowed,
                       std::span<const vesk::test::KnownFault> known)
    : MainWindowTest(std::move(service)), m_allowed(allowed), m_known(known)
{
}

void CommandRun::SetUp()
{
    MainWindowTest::SetUp();
    // Qt timers keep firing inside the event loop a modal window runs, so answerModal is reached
    // while a command waits on its dialog.
    m_modals.setInterval(10);
    QObject::connect(&m_modals, &QTimer::timeout, [this] { answerModal(); });
    m_modals.start();
}

void CommandRun::TearDown()
{
    // Stopped first, so answerModal is not called while the base fixture tears the form down.
    m_modals.stop();
    MainWindowTest::TearDown();
}

void CommandRun::showMainForm(const std::function<void()>& prepare)
{
    // prepare runs once the form exists but before it shows.
    createForm(Hooks::Program);
    if (prepare)
        prepare();
    form->show();
    QApplication::setActiveWindow(form.get());
}

// The test's own folder is left out, so the list reads the same on every run.
void CommandRun::problem(const QString& text)
{
    const QString line = QStringLiteral("%1: %2").arg(m_current, text).replace(tmp.path(), QStringLiteral("<папка>"));
    // A known fault never reaches problems; the map is keyed by reason, so only the first place it
    // was seen is kept.
    if (const QString reason = vesk::test::knownFaultReason(m_known, m_current, text); !reason.isEmpty()) {
        if (!knownFaults.contains(reason))
            knownFaults.insert(reason, line);
        return;
    }
    problems << line;
}

bool CommandRun::allowed(const QString& message) const
{
    return vesk::test::isAllowedMessage(m_allowed, m_current, message);
}

void CommandRun::collect()
{
    // The two counters persist across calls, so each message and warning is told once; only
    // Message entries are checked, and warnings the platform itself emits are skipped.
    for (; m_messagesSeen < ui.shown().size(); ++m_messagesSeen) {
        const ScriptedUiService::Shown& s = ui.shown()[m_messagesSeen];
        if (s.kind == ScriptedUiService::Kind::Message && !allowed(s.text))
            problem(QStringLiteral("message «%1»").arg(s.text));
    }
    for (; m_warningsSeen < warnings.lines.size(); ++m_warningsSeen)
        if (!vesk::test::QtWarningLog::fromPlatform(warnings.lines[m_warningsSeen]))
            problem(QStringLiteral("Qt warning «%1»").arg(warnings.lines[m_warningsSeen]));
}

void CommandRun::saveDocument()
{
    // Nothing to do without a form, with a window that is no longer an open document, or when it
    // is unmodified.
    if (!form || !window || !form->documents().contains(window) || !window->Modified())
        return;
    QAction* save = form->command(QStringLiteral("actSave"));
    // The action is used only when this window is active and Save is enabled; otherwise SaveFile
    // is called directly, and an active window with Save disabled is itself a problem.
    if (form->activeDocument() == window && save->isEnabled()) {
        save->trigger();
    } else {
        if (form->activeDocument() == window)
            problem(QStringLiteral("the document is modified and «Сохранить» is off"));
        window->SaveFile();
    }
    collect();
    if (window->Modified())
        problem(QStringLiteral("the document stays modified after «Сохранить»"));
}

bool CommandRun::openAside(TVeskViewForm& aside, const QString& path)
{
    aside.resize(window->size());
    aside.show();
    bool opened = true;
    // Any exception from opening becomes a problem and a false result; collect and a short wait
    // then let queued events and messages settle.
    try {
        aside.OpenFile(path);
    } catch (...) {
        problem(QStringLiteral("the saved document does not open: %1").arg(exceptionMessage(std::current_exception())));
        opened = false;
    }
    collect();
    QTest::qWait(5);
    return opened;
}

void CommandRun::freshOpenCheck()
{
    if (!form || !window || !form->documents().contains(window))
        return;
    QElapsedTimer clock;
    clock.start();
    ++freshOpens;
    // Kept because m_current takes suffixed labels during the check and is restored from this at
    // the end.
    const QString where = m_current;
    saveDocument();
    // Beside the document, where its connections find their databases.
    const QFileInfo original(window->VeskFile().fileName());
    // For /d/shop.vesk the copy is /d/shop (открыт заново).vesk, in the same folder.
    const QString copy = original.absolutePath() + QStringLiteral("/") + original.completeBaseName()
                         + QStringLiteral(" (открыт заново).") + original.suffix();
    // QFile::copy does not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(copy);
    if (!QFile::copy(original.absoluteFilePath(), copy)) {
        problem(QStringLiteral("the saved document cannot be copied"));
        return;
    }
    collect();
    m_current = where + QStringLiteral(" (открыт заново)");
    int otherPage = -1;
    // A window of its own, beside the main form: the live window stays the
    // main form's active document, and the copy stays out of the recent files.
    {
        // The fresh window lives only in this scope, so it is closed before the later steps reopen
        // the copy.
        TVeskViewForm fresh;
        openAside(fresh, copy);
        // Each page as the user shows it: a page's views are read and drawn
        // once it shows.
        for (const QString& difference : shown_views::differencesOnEveryPage(window, &fresh))
            problem(difference);
        // Saved again with no change, the document holds what it held.
        const QMap<QString, QByteArray> saved = saved_parts::partsOf(copy);
        try {
            fresh.SaveFile();
        } catch (...) {
            problem(QStringLiteral("the document opened afresh does not save: %1")
                        .arg(exceptionMessage(std::current_exception())));
        }
        collect();
        for (const QString& difference : saved_parts::differences(saved, saved_parts::partsOf(copy)))
            problem(QStringLiteral("saved, opened and saved again: ") + difference);
        if (walkRoads) {
            // The longer road opens the document twice more: every third time.
            otherPage = freshOpens % 3 == 1 ? pageWithAGrid(&fresh) : -1;
            onAnotherPage += otherPage >= 0 ? 1 : 0;
            if (otherPage >= 0) {
                // The user shows another page and saves: the document opens on it next time.
                fresh.PageControl()->setCurrentIndex(otherPage);
                QTest::qWait(5);
                try {
                    fresh.SaveFile();
                } catch (...) {
                    problem(QStringLiteral("the document opened afresh does not save on another page: %1")
                                .arg(exceptionMessage(std::current_exception())));
                }
                collect();
            }
            m_current = where + QStringLiteral(" (открыт заново, режим конструирования включён и выключен)");
            // Each trigger toggles designer mode, so the first must leave it on and the second
            // off.
            for (const bool on : {true, false}) {
                fresh.actEditMode()->trigger();
                QTest::qWait(5);
                collect();
                if (fresh.EditMode() != on)
                    problem(QStringLiteral("designer mode is not %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
            }
            for (const QString& difference : shown_views::differencesOnEveryPage(window, &fresh))
                problem(difference);
            collect();
        }
    }
    collect();
    // The grids' sources lost from a copy of the copy, as the window opened
    // afresh saved it: the first fresh open, then one in three.
    if (walkRoads && (freshOpens == 1 || freshOpens % 3 == 2))
        reopenedWithoutTheGridsSources(where, copy);
    if (otherPage >= 0)
        reopenedOnAnotherPage(where, copy, otherPage);
    m_current = where;
    QFile::remove(copy);
    // Also removes the .~vesk file named after the copy's base name.
    QFile::remove(QFileInfo(copy).path() + QLatin1Char('/') + QFileInfo(copy).completeBaseName() + QStringLiteral(".~vesk"));
    freshOpenMs += clock.elapsed();
}

void CommandRun::reopenedOnAnotherPage(const QString& where, const QString& copy, int page)
{
    // Grid name to the first line that grid shows after widening, handed to the final comparison.
    QMap<QString, QString> widened;
    {
        TVeskViewForm reopened;
        m_current = where + QStringLiteral(" (открыт на закладке «%1»)").arg(window->PageControl()->tabText(page));
        if (!openAside(reopened, copy))
            return;
        // When the saved page is not the one that opens, the widen and save steps are skipped.
        if (reopened.PageControl()->currentIndex() != page) {
            problem(QStringLiteral("the document opens on page %1, saved on %2")
                        .arg(reopened.PageControl()->currentIndex())
                        .arg(page));
            return;
        }
        // The first column of the page's first grid, a little wider.
        for (TQnContainer* container : shown_views::visualizersOn(&reopened, page))
            if (auto* grid = qobject_cast<TQnDBGrid*>(container)) {
                QHeaderView* header = grid->DBGrid()->horizontalHeader();
                // Visual positions are walked so the leftmost visible column is the one widened by
                // 30 pixels; only the page's first grid is changed.
                for (int v = 0; v < header->count(); ++v)
                    if (const int logical = header->logicalIndex(v); !header->isSectionHidden(logical)) {
                        header->resizeSection(logical, header->sectionSize(logical) + 30);
                        break;
                    }
                QTest::qWait(5);
                widened.insert(shown_views::nameOf(grid), shown_views::lines(grid).value(0));
                break;
            }
        try {
            reopened.SaveFile();
        } catch (...) {
            problem(QStringLiteral("the document does not save: %1").arg(exceptionMessage(std::current_exception())));
        }
        collect();
    }
    m_current = where + QStringLiteral(" (сохранён на закладке «%1» с колонкой шире, открыт заново)")
                            .arg(window->PageControl()->tabText(page));
    {
        TVeskViewForm again;
        if (!openAside(again, copy))
            return;
        for (const QString& difference : shown_views::differencesOnEveryPage(window, &again, widened))
            problem(difference);
    }
    collect();
}

void CommandRun::reopenedWithoutTheGridsSources(const QString& where, const QString& copy)
{
    m_current = where + QStringLiteral(" (открыт заново без источников таблиц)");
    const QFileInfo info(copy);
    const QString lost = info.absolutePath() + QStringLiteral("/") + info.completeBaseName()
                         + QStringLiteral(" без источников.") + info.suffix();
    QFile::remove(lost);
    if (!QFile::copy(copy, lost)) {
        problem(QStringLiteral("the saved document cannot be copied"));
        return;
    }
    // Each grid's source named as the document names none. Sections of
    // visualizers the document no longer holds stay in the part unread.
    QSet<QString> held;
    {
        // Collects headers such as [PAGE_0_CONTAINER_2] for every container the stored pages
        // count, so sections of visualizers no longer held are left alone.
        const vesk::test::StoredPages stored(lost);
        const int pages = stored.value(QStringLiteral("MAIN"), QStringLiteral("PAGE_COUNT")).toInt();
        for (int p = 0; p < pages; ++p) {
            const QString page = QStringLiteral("PAGE_%1").arg(p);
            const int containers = stored.value(page, QStringLiteral("CONTAINER_COUNT")).toInt();
            for (int k = 0; k < containers; ++k)
                held << QStringLiteral("[%1_CONTAINER_%2]").arg(page).arg(k);
        }
    }
    const QString gone = QStringLiteral("_НЕТ");
    // Splitting just before each line that starts with '[' keeps every header with its lines, so
    // joining with no separator gives the text back apart from the edits.
    QStringList sections = fromCp1251(vesk::test::zipEntries(lost).value(QStringLiteral("pages.ini")))
                               .split(QRegularExpression(QStringLiteral("(?m)^(?=\\[)")));
    QStringList lostGrids;
    // A section counts when it is held, is a Grid and has a non-empty METASOURCE_NAME; the name
    // gets the marker before any \r, so METASOURCE_NAME=Goods\r becomes
    // METASOURCE_NAME=Goods_НЕТ\r.
    for (QString& section : sections)
        if (const QString name = section.section(QLatin1Char('\n'), 0, 0).trimmed();
            held.contains(name) && section.contains(QRegularExpression(QStringLiteral("(?m)^CONTAINER_TYPE=Grid\\s*$")))
            && section.replace(QRegularExpression(QStringLiteral("(?m)^(METASOURCE_NAME=\\S.*?)(\\r?)$")),
                               QStringLiteral("\\1") + gone + QStringLiteral("\\2"))
                   .contains(gone))
            lostGrids << name;
    const int grids = int(lostGrids.size());
    // Without such a grid the road cannot be walked: the problem is told and the copy removed.
    if (grids == 0) {
        problem(QStringLiteral("no grid with a source to lose"));
        QFile::remove(lost);
        return;
    }
    vesk::test::replaceZipEntry(lost, "pages.ini", toCp1251(sections.join(QString())));
    // Taken after the rewrite, so both later saves must reproduce the copy as it was edited.
    const QMap<QString, QByteArray> written = saved_parts::partsOf(lost);
    {
        TVeskViewForm opened;
        openAside(opened, lost);
        // Saved as it opened, and again once every page has shown: each
        // grid then says which source it misses.
        for (const bool shown : {false, true}) {
            // Every page is shown in turn, then the first one again; the count of grids whose
            // missing source ends with the marker must match the grids edited.
            if (shown) {
                const int current = opened.PageControl()->currentIndex();
                for (int p = 0; p < opened.PageControl()->count(); ++p) {
                    opened.PageControl()->setCurrentIndex(p);
                    QTest::qWait(5);
                }
                opened.PageControl()->setCurrentIndex(current);
                QStringList found;
                for (int i = 0; i < opened.ContainerList().Count(); ++i)
                    if (auto* grid = qobject_cast<TQnDBGrid*>(opened.ContainerList().Items(i));
                        grid && GetExtContainer(grid)->GetMissingSource().endsWith(gone))
                        found << GetExtContainer(grid)->GetMissingSource();
                if (found.size() != grids)
                    problem(QStringLiteral("%1 grids of %2 (%3) say which source they miss: %4")
                                .arg(found.size())
                                .arg(grids)
                                .arg(lostGrids.join(QStringLiteral(", ")), found.join(QStringLiteral(", "))));
            }
            try {
                opened.SaveFile();
            } catch (...) {
                problem(QStringLiteral("the document does not save: %1").arg(exceptionMessage(std::current_exception())));
            }
            collect();
            for (const QString& difference : saved_parts::differences(written, saved_parts::partsOf(lost)))
                problem(QStringLiteral("saved %1: %2")
                            .arg(shown ? QStringLiteral("after every page showed") : QStringLiteral("as it opened"),
                                 difference));
        }
    }
    collect();
    // Counted even when problems were found, since the road itself was walked.
    ++withoutSources;
    QFile::remove(lost);
    QFile::remove(info.absolutePath() + QLatin1Char('/') + QFileInfo(lost).completeBaseName() + QStringLiteral(".~vesk"));
}

void CommandRun::report()
{
    // Each known fault once, with the line where it first appeared.
    for (auto known = knownFaults.cbegin(); known != knownFaults.cend(); ++known)
        std::printf("  known fault: %s; first at %s\n", qPrintable(known.key()), qPrintable(known.value()));
    std::printf("%d fresh opens (%d on another page, %d without the grids' sources), %lld ms\n", freshOpens,
                onAnotherPage, withoutSources, freshOpenMs);
    // Each road is walked in every run.
    if (walkRoads && freshOpens > 0) {
        EXPECT_GT(onAnotherPage, 0) << "no fresh open took the road of another page";
        EXPECT_GT(withoutSources, 0) << "no fresh open took the road of the grids' sources lost";
    }
    // Problems become failures only here, so a run goes on past each one and reports them all.
    for (const QString& p : problems)
        ADD_FAILURE() << qPrintable(p);
}
