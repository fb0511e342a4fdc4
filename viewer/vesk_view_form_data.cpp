// The document window's data commands: preparing the visualizers, reading
// the sources again after transfers, clearing and scripts.
#include "viewer/vesk_view_form.h"
#include "viewer/source_positions.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "meta/meta_table.h"
#include "platform/dataset/dataset.h"
#include "platform/core/run_limit.h"
#include "platform/core/statement_limit.h"
#include "platform/db/sql_write_watch.h"
#include "platform/ui/ui_service.h"
#include "foundation/ui/container.h"
#include "visualizers/db_report.h"
#include "viewer/doc_grid.h"
#include "viewer/ext_container.h"
#include "viewer/layout_manager.h"
#include "viewer/source_follower.h"
#include "viewer/view_form_steps.h"
#include "viewer/written_sources.h"

#include <QScopeGuard>
#include <QSet>
#include <QTimer>

using viewer_steps::guarded;

namespace {

QString withoutAmpersands(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

bool browsing(const TDataSet* ds)
{
    return ds && ds->active() && ds->state() == TDataSetState::dsBrowse;
}

// A source's tables of other rows that read what was written (the names a
// reference shows): read anew before the source's own rows, which take
// their values from them.
QList<TDataSet*> writtenTablesOf(const TQnMetaSource* source, TQnWrittenSources& written)
{
    QList<TDataSet*> tables;
    for (const auto& table : source->Tables())
        if (TDataSet* other = table->DataSet.data(); other != source->dataSet() && other != source->EditDataSet()
                                                      && browsing(other) && written.ReadsDataSet(other))
            tables << other;
    return tables;
}

} // namespace

void TVeskViewForm::RefreshContainers()
{
    // Every source is read anew here.
    m_writtenUnread.clear();
    m_unreadWrites = TSqlWrites();
    // A source the user stopped is read once, not again for each view over it.
    for (int i = 0; i < m_metaSourceList.GetCount(); ++i)
        m_metaSourceList.GetItem(i)->HoldStop(true);
    const QPointer<TVeskViewForm> self(this);
    const auto release = qScopeGuard([this, self] {
        if (self)
            for (int i = 0; i < m_metaSourceList.GetCount(); ++i)
                m_metaSourceList.GetItem(i)->HoldStop(false);
    });
    // A visualizer whose source fails to open says so; the ones after it are
    // prepared all the same.
    for (int i = 0; i < m_containers.Count(); ++i)
        guarded([&] { RefreshContainer(m_containers.Items(i)); });
}

void TVeskViewForm::RefreshContainer(TQnContainer* container)
{
    IQnExtContainer* face = GetExtContainer(container);
    if (!face)
        return;
    face->ClearButtons();
    face->SetBitmapsBin(&m_bitmaps);
    face->FormEnabledButtons();
    if (auto* grid = qobject_cast<TQnExtDBGrid*>(container))
        grid->OnCallModal = [this](TAskWindowRec& request) { return CallLayoutWindow(request); };
    if (!face->GetMetaSource()) {
        face->BuildButtons();
        return;
    }
    if (auto* report = qobject_cast<TQnDBReport*>(container); report && face->GetKind() == ekReport) {
        // A report may name the data of every source of the document.
        report->ClearDataSetAliases();
        for (int k = 0; k < m_metaSourceList.GetCount(); ++k) {
            TQnMetaSource* source = m_metaSourceList.GetItem(k);
            if (!source->dataSet())
                continue;
            const QString caption = source->Caption().isEmpty()
                                        ? QStringLiteral("Источник__%1").arg(k)
                                        : source->Caption();
            report->AddDataSetAliases(source->dataSet(), caption);
        }
    }
    // A reading the user stopped, or that ran out of time, is said where the
    // data would stand (the source says so until it reads).
    try {
        face->Prepare();
    } catch (const ERunStopped& e) {
        const QString stopped = face->GetMetaSource()->ReadingStopped();
        const QString text = stopped.isEmpty() ? e.message() : stopped;
        // The user who stopped it knows; a time limit is a failure to tell.
        if (e.reason() == TRunLimit::srStopped)
            log(text);
        else
            throw EQnError(text);
    }
}

void TVeskViewForm::RefreshReconnected(const QList<QPointer<TQnMetaSource>>& sources)
{
    // Not from inside the preparing that connected: each is prepared whole.
    QTimer::singleShot(0, this, [this, sources] {
        for (int i = 0; i < m_containers.Count(); ++i) {
            TQnContainer* container = m_containers.Items(i);
            IQnExtContainer* face = GetExtContainer(container);
            TQnMetaSource* source = face ? face->GetMetaSource() : nullptr;
            if (source && sources.contains(source))
                guarded([&] { RefreshContainer(container); });
        }
    });
}

void TVeskViewForm::RefreshOnceRead(const QPointer<TQnMetaSource>& source, int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, source] {
        if (!source)
            return;
        // Not from the events its reading lets run: each view shows it whole.
        if (source->IsPreparing() || runLimitAsking()) {
            RefreshOnceRead(source, 50);
            return;
        }
        if (source->IsPrepared() && source->ReadingStopped().isEmpty())
            RefreshReconnected({source});
    });
}

void TVeskViewForm::RefreshSourceData()
{
    // Each visualizer shows what was read once, after every source was read.
    const TQnSourceFollower::Hold hold;
    QSet<TQnMetaSource*> done;
    for (int i = 0; i < m_containers.Count(); ++i) {
        IQnExtContainer* face = GetExtContainer(m_containers.Items(i));
        TQnMetaSource* source = face ? face->GetMetaSource() : nullptr;
        if (!source || done.contains(source))
            continue;
        done.insert(source);
        source->RefreshData();
        // A source that keeps its rows when asked to refresh (a query read
        // through a connection string) would go on showing the old ones.
        const TDataTechnology technology = source->DataTechnology();
        const bool reread = source->DataType() == dtTable ? technology == dtBDE || technology == dtCDE
                                                          : technology == dtBDE;
        TDataSet* ds = source->dataSet();
        if (browsing(ds) && !reread)
            ds->refresh();
    }
}

bool TVeskViewForm::RereadAfterScript(const TSqlWrites& writes, TQnMetaSource* ran, bool readRan)
{
    if (writes.isEmpty())
        return false;
    TQnWrittenSources written(writes);
    bool ranReads = readRan && written.Reads(ran);
    if (ranReads) {
        for (TDataSet* table : writtenTablesOf(ran, written))
            written.Reread(table);
        // The record window and the scripts read the source's edit table.
        TDataSet* data = ran->dataSet();
        if (TDataSet* edit = ran->EditDataSet(); ran->DataType() == dtQueryTable && edit && edit != data
                                                 && browsing(edit) && data && data->active())
            written.Reread(edit);
        // The rows of the source's own table that were written, where they
        // can be told; its visualizer reads the rest.
        if (browsing(data) && written.RereadRows(data))
            ranReads = false;
    }
    // Sources shown now are read now; the others when their page shows.
    QSet<const TQnMetaSource*> shown;
    QSet<const TQnMetaSource*> viewed;
    for (int i = 0; i < m_containers.Count(); ++i)
        if (IQnExtContainer* face = GetExtContainer(m_containers.Items(i)))
            viewed.insert(face->GetMetaSource());
    if (QWidget* page = m_pages->currentWidget())
        if (TQnLayoutManager* manager = m_pages->ManagerOf(page))
            for (int i = 0; i < manager->Containers()->Count(); ++i)
                if (IQnExtContainer* face = GetExtContainer(manager->Containers()->Items(i)))
                    shown.insert(face->GetMetaSource());
    QList<TQnMetaSource*> now;
    for (int i = 0; i < m_metaSourceList.GetCount(); ++i) {
        TQnMetaSource* source = m_metaSourceList.GetItem(i);
        TDataSet* ds = source->dataSet();
        if (source == ran || !browsing(ds) || !written.Reads(source))
            continue;
        // A source no visualizer shows may stand behind one that is shown.
        if (shown.contains(source) || !viewed.contains(source))
            now << source;
        else {
            if (!m_writtenUnread.contains(source))
                m_writtenUnread << source;
            m_unreadWrites.add(writes);
        }
    }
    rereadSources(now, writes);
    return ranReads;
}

void TVeskViewForm::rereadSources(const QList<TQnMetaSource*>& sources, const TSqlWrites& writes)
{
    if (sources.isEmpty())
        return;
    const TQnSourceFollower::Hold hold;
    // Grids laying out their columns again as their rows come back change
    // nothing of the document.
    const TBusyState saved = m_busy;
    m_busy = bsTree;
    const auto back = qScopeGuard([this, saved] { m_busy = saved; });
    TQnSourcePositions positions;
    positions.Remember(m_metaSourceList, m_coordinator);
    TQnWrittenSources written(writes);
    for (TQnMetaSource* source : sources) {
        for (TDataSet* table : writtenTablesOf(source, written))
            guarded([&written, table] { written.Reread(table); });
        if (TDataSet* ds = source->dataSet(); browsing(ds))
            guarded([&written, ds] { written.Reread(ds); });
    }
    guarded([&positions] { positions.Restore(); });
}

void TVeskViewForm::readWrittenSourcesOf(QWidget* page)
{
    TQnLayoutManager* manager = page ? m_pages->ManagerOf(page) : nullptr;
    if (m_writtenUnread.isEmpty() || !manager)
        return;
    QSet<const TQnMetaSource*> onPage;
    for (int i = 0; i < manager->Containers()->Count(); ++i)
        if (IQnExtContainer* face = GetExtContainer(manager->Containers()->Items(i)))
            onPage.insert(face->GetMetaSource());
    QList<TQnMetaSource*> due;
    for (auto it = m_writtenUnread.begin(); it != m_writtenUnread.end();) {
        if (*it && !onPage.contains(it->data())) {
            ++it;
            continue;
        }
        if (*it)
            due << it->data();
        it = m_writtenUnread.erase(it);
    }
    rereadSources(due, m_unreadWrites);
    if (m_writtenUnread.isEmpty())
        m_unreadWrites = TSqlWrites();
}

void TVeskViewForm::RunChargeGroup(const QString& caption)
{
    m_charges->SetOnShowProgress([this](QObject* sender, int current, int max, const QString& message) {
        ShowProgress(sender, current, max, message);
    });
    const QString group = withoutAmpersands(caption);
    if (group.isEmpty())
        return;
    notify(OnShowProgress);
    const auto hide = qScopeGuard([this] { notify(OnHideProgress); });
    log(QStringLiteral("Запуск передачи: %1").arg(group));
    const TQnSourceFollower::Hold hold;
    // What the transfers wrote on databases: after a stop or a failure it is
    // undone there, and views that may have read it read the database again.
    const TSqlWriteLog writes;
    const auto settle = [this, &writes](bool finished) {
        // Only a virtual table changes the document; databases keep their own.
        if (m_charges->ChangedDocument())
            SetModified();
        if (finished)
            RefreshSourceData();
        else
            guarded([&] { RereadAfterScript(writes.writes(), nullptr, false); });
    };
    bool finished = false;
    try {
        finished = m_charges->RunGroup(group);
    } catch (...) {
        settle(false);
        throw;
    }
    settle(finished);
    if (!finished)
        uiReportStop(m_charges->StopText());
}

void TVeskViewForm::ClearCDSDatabase(const QString& caption)
{
    if (!m_batch && !uiService().confirmOk(QStringLiteral("Вы уверены что хотите стереть данные в виртуальной БД?")))
        return;
    const QString name = withoutAmpersands(caption);
    if (name.isEmpty() || !CDSSession())
        return;
    if (TQnCDSDatabase* database = CDSSession()->FindDatabase(name)) {
        const TQnSourceFollower::Hold hold;
        database->EmptyAllTables();
        RefreshSourceData();
    }
}

