// The document window's open and save road: reading a document into the
// window, the command line's switches, saving and saving under a new name.
#include "viewer/vesk_view_form.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "meta/charge_list.h"
#include "platform/core/run_limit_due.h"
#include "platform/dataset/record_memory.h"
#include "platform/ui/ui_failure_tally.h"
#include "platform/ui/ui_service.h"
#include "viewer/designer_tree.h"
#include "viewer/missing_parts.h"
#include "viewer/script_run_progress.h"
#include "viewer/switch_rules.h"
#include "viewer/vesk_file.h"
#include "viewer/view_form_services.h"
#include "viewer/view_form_steps.h"

#include <QAction>
#include <QFileInfo>
#include <QScopeGuard>

using viewer_steps::guarded;

namespace {

// Transfers whose source the document no longer has are named once, each
// with the source it misses, before anyone runs them.
void sayChargesWithoutSource(const TQnDBChargeList& charges)
{
    QStringList lines;
    for (int i = 0; i < charges.Count(); ++i)
        if (const QString missing = charges.GetItem(i)->MissingSource(); !missing.isEmpty())
            lines << QStringLiteral("Передача \"%1\": не найден источник \"%2\"")
                         .arg(charges.GetItem(i)->ComponentCaption(), missing);
    if (!lines.isEmpty())
        uiService().warning(lines.join(QLatin1Char('\n')));
}

} // namespace

void TVeskViewForm::OpenFile(const QString& path)
{
    log(QStringLiteral("Открытие файла ") + QFileInfo(path).fileName());
    if (!QFileInfo(path).isFile())
        throw EVeskFileNotFound(QStringLiteral("Файл %1 не найден").arg(path));
    m_busy = bsOpening;
    UpdateActions();
    // Whatever fails from here on fails the run: its switches save nothing.
    const UiFailureTally run;
    m_runFailure.clear();
    m_notSavedSaid = false;
    bool cancelled = false;
    bool shown = false;
    QString failure;
    try {
        // The blocks of the tables let go here serve the tables loaded next.
        const TRecordMemoryReuse reuse;
        clearDocument();
        // An open always ends outside designer mode.
        if (m_editMode) {
            m_editMode = false;
            m_pnlTune->hide();
            m_tuneSplitter->hide();
            m_pages->SetEditMode(false);
            if (OnDesignerMode)
                OnDesignerMode(false);
        }
        m_actEditMode->setChecked(false);
        m_actEditMode->setEnabled(false);
        m_file->deleteWorkDir();
        m_file->setFileName(path);
        m_incompleteFile.clear();
        notify(OnShowProgress);
        shown = true;
        try {
            LoadDocument();
        } catch (...) {
            // What was loaded so far stays on view, but never goes back over this file.
            m_incompleteFile = path;
            throw;
        }
        AfterLoad();
    } catch (const EVeskCannotOpenFile& e) {
        uiService().error(e.message());
        cancelled = true;
    } catch (const EQnError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    m_pages->show();
    guarded([this] { m_pages->RestoreGridColumns(); });
    m_actEditMode->setEnabled(true);
    m_busy = bsIdle;
    settleModified();
    if (shown)
        notify(OnHideProgress);

    if (cancelled) {
        m_cmdLine.Clear();
        close();
        return;
    }
    if (!failure.isNull()) {
        m_runFailure = failure;
        m_cmdLine.Clear();
        throw EQnError(failure);
    }
    runSwitches(run);
}

void TVeskViewForm::runSwitches(const UiFailureTally& run)
{
    m_batch = true;
    const auto done = qScopeGuard([this] {
        m_batch = false;
        m_cmdLine.Clear();
    });
    const TViewSwitches switches = ReadViewSwitches(m_cmdLine);
    // Work the line names but the document lacks fails the run before
    // anything is saved: done without it, the job would pass for done.
    // The first step that fails ends the steps.
    guarded([&] {
        if (const QString fault = JudgeSwitches(m_cmdLine).fault; !fault.isEmpty())
            throw EQnError(fault);
        if (switches.clearData) {
            TQnCDSSession* session = CDSSession();
            bool found = false;
            for (int i = 0; session && i < session->GetDatabaseCount(); ++i)
                if (session->GetDatabase(i)->DatabaseName() == switches.clearDatabase) {
                    session->GetDatabase(i)->EmptyAllTables();
                    found = true;
                }
            if (!found)
                throw EQnError(QStringLiteral("Виртуальная БД %1 не найдена").arg(switches.clearDatabase));
        }
        if (switches.loadData) {
            if (!m_charges->GroupInUse(switches.loadGroup))
                throw EQnError(QStringLiteral("Группа передач %1 не найдена").arg(switches.loadGroup));
            m_charges->RunGroup(switches.loadGroup);
        }
        if (switches.edit)
            SetEditMode(true);
    });
    if (run.failed())
        m_runFailure = run.first();
    if ((switches.save || switches.saveAs) && RefuseFailedRunSave())
        return;
    try {
        if (switches.save)
            SaveFile();
        if (switches.saveAs)
            SaveFileAs(switches.saveAsPath);
    } catch (const EQnError& e) {
        // Said by whoever shows the failure; the close of the run tries no other save.
        m_runFailure = e.message();
        m_notSavedSaid = true;
        throw;
    }
}

bool TVeskViewForm::RefuseFailedRunSave()
{
    if (m_runFailure.isEmpty())
        return false;
    if (!m_notSavedSaid) {
        m_notSavedSaid = true;
        viewer_steps::showFailure(QStringLiteral("Документ не сохранён: ") + m_runFailure);
    }
    return true;
}

void TVeskViewForm::LoadDocument()
{
    if (!m_file->open())
        throw EVeskCannotOpenFile(QStringLiteral("Открытие файла отменено"));
    m_file->LoadEnvironment(&m_environment);
    m_file->LoadConnections(&m_connectionList);
    m_file->LoadScripts(&m_metaScript);
    m_file->LoadSQLScripts(m_sqlScripts.get(), m_connectionList.BDESession());
    m_file->LoadSources(&m_metaSourceList);
    m_file->LoadCoordinator(&m_coordinator);
    m_file->LoadPages(m_pages);
    m_file->LoadCharges(m_charges.get());
    m_file->LoadData(CDSSession());

    applyWindowState(m_file->windowState());

    QStringList names, values, actions;
    m_environment.GetVariableNames(&names);
    m_environment.GetVariableValues(&values);
    m_environment.GetVariableActionNames(&actions);
    for (int i = 0; i < m_sqlScripts->count(); ++i) {
        TQnSQLScript* script = m_sqlScripts->GetScript(i);
        m_connectionList.ListADOConnections(&script->connectionTemplates());
        script->setOnMacroReplace([this](QObject* sender, const QString& text) { return ReplaceSQLMacros(sender, text); });
        for (int k = 0; k < names.size(); ++k)
            script->AddVariable(names.at(k), values.value(k), actions.value(k));
    }
    for (int i = 0; i < m_charges->Count(); ++i)
        m_connectionList.ListADOConnections(&m_charges->GetItem(i)->ConnectionTemplates());
    fillMenus();
}

void TVeskViewForm::AfterLoad()
{
    guarded([this] { AddSystemVariables(); });
    // A begin script stopped here is not run again for each source.
    const TQnConnectionList::TStopHold hold(m_connectionList);
    guarded([this] { m_connectionList.ConnectActive(); });
    m_pages->show();
    guarded([this] { m_coordinator.ApplyLinks(); });
    guarded([this] { RefreshContainers(); });
    sayChargesWithoutSource(*m_charges);
    TellMissingParts(m_coordinator.LinksWithoutSource());
    TellMissingParts(ReportsWithoutTemplate(m_containers));
    // The page last current, unless it is hidden (the designer may have left
    // a hidden page current): then the page the load chose stays.
    const int active = m_pages->ActivePageIndexRead();
    if (active >= 0 && active < m_pages->count() && m_pages->isTabVisible(active))
        m_pages->setCurrentIndex(active);
    guarded([this] { UpdateActions(); });
}

void TVeskViewForm::SaveFile()
{
    if (!m_incompleteFile.isEmpty() && m_file->fileName() == m_incompleteFile)
        throw EQnError(QStringLiteral("Документ %1 открыт не полностью: сохранение в этот файл невозможно")
                           .arg(m_incompleteFile));
    m_file->checkWritable();
    log(QStringLiteral("Сохранение файла"));
    notify(OnShowProgress);
    // Each show of the progress is hidden once: an outer progress stays.
    bool shown = true;
    m_busy = bsSaving;
    const auto done = qScopeGuard([this, &shown] {
        m_busy = bsIdle;
        if (shown)
            notify(OnHideProgress);
        UpdateActions();
        notify(OnTreeCommandsUpdate);
    });
    UpdateActions();
    // A save ends at the time limit as any other work does: the tables'
    // progress, the packing and the check ask it.
    const TRunLimit limit(m_scriptRuns->timeLimitMs(), {},
                          QStringLiteral("Превышено время сохранения файла %1").arg(m_file->fileName()),
                          QStringLiteral("Сохранение файла %1 прервано").arg(m_file->fileName()));
    const TRecordMemoryReuse reuse;
    m_file->setWindowState(currentWindowState());
    m_file->createWorkDir();
    m_file->createDataDir();
    m_file->SaveEnvironment(&m_environment);
    m_file->SaveScripts(&m_metaScript);
    m_file->SaveSQLScripts(m_sqlScripts.get());
    m_file->SaveConnections(&m_connectionList);
    m_file->SaveSources(&m_metaSourceList);
    m_file->SaveCoordinator(&m_coordinator);
    m_file->SavePages(m_pages);
    m_file->SaveCharges(m_charges.get());
    m_file->SaveData(CDSSession());
    RaiseIfRunLimitDue();
    shown = false;
    notify(OnHideProgress);
    m_file->save();
    settleModified();
}

void TVeskViewForm::settleModified()
{
    m_modified = false;
    settleContainers();
}

void TVeskViewForm::settleContainers()
{
    // A visualizer tells its changes only when its own flag turns on, so the
    // flags go back with the window's; else a change after a save is lost.
    for (int i = 0; i < m_containers.Count(); ++i)
        m_containers.Items(i)->setModified(false);
}

void TVeskViewForm::SaveFileAs(const QString& path)
{
    const QString former = m_file->fileName();
    m_file->deleteWorkDir();
    m_file->setFileName(path);
    try {
        SaveFile();
    } catch (...) {
        m_file->deleteWorkDir();
        m_file->setFileName(former);
        throw;
    }
}

void TVeskViewForm::NewDocument()
{
    log(QStringLiteral("Создание документа"));
    AddSystemVariables();
    SetEditMode(true);
    m_pages->AddPage(QStringLiteral("Закладка_1"));
    m_tree->BuildPages();
    notify(OnTreeCommandsUpdate);
    UpdateActions();
    m_modified = true;
    notify(OnModified);
}

