/*
 * Keeps a document's transfers (TQnDBCharge) in an owning list, together with a case-insensitively
 * sorted list of group names and a parallel vector of group objects (TQnYoke) that the transfers
 * point at. Settings given to the list (environment, connect, progress, time limit, run watch) are
 * stored and handed to each transfer as it is added or created, and the time limit, run watch and
 * progress handler are also pushed to transfers already held. NewCharge, EditCharge and
 * DeleteCharge wrap the transfer's own editor and a confirmation, and keep the group lists in
 * step. RunGroup runs the enabled transfers of one group in list order. Load and save go through
 * an ini file, with one section per transfer.
 */
#include "meta/charge_list.h"
#include "data/cds_session.h"
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/record_memory.h"
#include "platform/core/error.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"

TQnDBChargeList::TQnDBChargeList(QObject* owner) : QObject(owner) {}
TQnDBChargeList::~TQnDBChargeList() = default;

TQnMetaSourceList* TQnDBChargeList::MetaSourceList() const { return m_sources; }
void TQnDBChargeList::SetMetaSourceList(TQnMetaSourceList* list) { m_sources = list; }
void TQnDBChargeList::SetEnvironment(TQnEnvironment* environment) { m_environment = environment; }
void TQnDBChargeList::SetBDESession(TSqlSession* session) { m_bdeSession = session; }
void TQnDBChargeList::SetCDSSession(TQnCDSSession* session) { m_cdsSession = session; }

// The handler is stored for transfers added later and also pushed to every transfer already held.
void TQnDBChargeList::SetOnShowProgress(TProgressNotifyEvent handler)
{
    m_onShowProgress = std::move(handler);
    for (auto& c : m_items)
        c->SetOnShowProgress(m_onShowProgress);
}

void TQnDBChargeList::SetTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
    for (auto& c : m_items)
        c->SetTimeLimit(milliseconds);
}

void TQnDBChargeList::SetRunWatch(TQnDBCharge::TRunWatch handler)
{
    m_runWatch = std::move(handler);
    for (auto& c : m_items)
        c->SetRunWatch(m_runWatch);
}

// Linear search that ignores letter case, so "Daily" and "daily" name the same group. Returns -1
// when the name is absent.
int TQnDBChargeList::groupIndex(const QString& name) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Finds the first name that is not less than the new one (ignoring case) and inserts the name and
// the yoke at that same position, so that m_groups stays sorted and m_yokes stays parallel to it.
// For example, with groups [alpha, Gamma], inserting "beta" stops at pos 1. The list takes
// ownership of the yoke.
void TQnDBChargeList::insertGroup(const QString& name, TQnYoke* yoke)
{
    int pos = 0;
    while (pos < m_groups.size() && m_groups[pos].compare(name, Qt::CaseInsensitive) < 0)
        ++pos;
    m_groups.insert(pos, name);
    m_yokes.insert(m_yokes.begin() + pos, std::unique_ptr<TQnYoke>(yoke));
}

// Does nothing when the group is already known, and in that case the transfer's yoke object is
// left untouched. AddCharge handles the known-group case itself.
void TQnDBChargeList::RegisterGroup(TQnDBCharge* charge)
{
    if (groupIndex(charge->Yoke()) >= 0)
        return;
    auto* yoke = new TQnYoke(charge->Yoke());
    insertGroup(charge->Yoke(), yoke);
    charge->SetYokeObject(yoke);
}

void TQnDBChargeList::AddCharge(TQnDBCharge* charge)
{
    // The unique_ptr in m_items becomes the only owner, so the transfer is detached from any
    // QObject parent that could also delete it.
    charge->setParent(nullptr);
    charge->SetEnvironment(m_environment);
    charge->SetOnDBConnect(m_onDBConnect);
    charge->SetTimeLimit(m_timeLimit);
    charge->SetRunWatch(m_runWatch);
    if (!GroupExists(charge->Yoke()))
        RegisterGroup(charge);
    else
        charge->SetYokeObject(m_yokes[size_t(groupIndex(charge->Yoke()))].get());
    m_items.emplace_back(charge);
}

// Rebuilds the transfer's two parallel lists (captions and objects) in the source list's order.
// Without a source list, both lists are left empty.
void TQnDBChargeList::fillSources(TQnDBCharge* charge) const
{
    charge->SourceCaptions().clear();
    charge->SourceObjects().clear();
    if (!m_sources)
        return;
    for (int i = 0; i < m_sources->GetCount(); ++i) {
        TQnMetaSource* s = m_sources->GetItem(i);
        charge->SourceCaptions() << s->Caption();
        charge->SourceObjects().emplace_back(s);
    }
}

bool TQnDBChargeList::NewCharge(TQnDBCharge* charge)
{
    if (!charge)
        return false;
    charge->SetOnDBConnect(m_onDBConnect);
    charge->SetOnShowProgress(m_onShowProgress);
    charge->SetTimeLimit(m_timeLimit);
    charge->SetRunWatch(m_runWatch);
    // The name number starts one past the count and rises until no transfer has that caption. For
    // example, with 3 transfers where "Передача_4" already exists, the new transfer gets
    // "Передача_5".
    int n = Count() + 1;
    while (FindByCaption(QStringLiteral("Передача_%1").arg(n)))
        ++n;
    charge->SetEnvironment(m_environment);
    charge->SetComponentCaption(QStringLiteral("Передача_%1").arg(n));
    if (!m_sources || m_sources->GetCount() == 0) {
        charge->SourceCaptions().clear();
        charge->SourceObjects().clear();
        // The source lists are cleared before throwing, so the transfer holds no stale sources
        // when the caller catches the error.
        throw EQnError(QStringLiteral("Не создано ни одного источнка данных"));
    }
    fillSources(charge);
    // The first source is the default choice shown in the editor.
    charge->SetMetaSource(m_sources->GetItem(0));
    if (!charge->Edit())
        return false;
    AddCharge(charge);
    return true;
}

bool TQnDBChargeList::EditCharge(TQnDBCharge* charge)
{
    if (!charge)
        return false;
    // The group is read before Edit, because the editor may change it.
    const QString oldGroup = charge->Yoke();
    fillSources(charge);
    if (!charge->Edit())
        return false;
    const QString newGroup = charge->Yoke();
    if (newGroup == oldGroup)
        return true;
    // When the new group already exists, or no transfer still uses the old name, the old group's
    // line is dropped if it exists and is unused, and the transfer is joined to the new group's
    // yoke (which is created if absent). Otherwise the old group stays, and RegisterGroup adds the
    // new group. GroupInUse compares names exactly, while groupIndex ignores case.
    if (GroupExists(newGroup) || !GroupInUse(oldGroup)) {
        // The transfer's group object moves to the new name.
        std::unique_ptr<TQnYoke> moved;
        const int oldIndex = groupIndex(oldGroup);
        if (oldIndex >= 0 && !GroupInUse(oldGroup)) {
            moved = std::move(m_yokes[size_t(oldIndex)]);
            m_yokes.erase(m_yokes.begin() + oldIndex);
            m_groups.removeAt(oldIndex);
        }
        const int newIndex = groupIndex(newGroup);
        if (newIndex >= 0) {
            charge->SetYokeObject(m_yokes[size_t(newIndex)].get());
        } else {
            auto* yoke = new TQnYoke(newGroup);
            insertGroup(newGroup, yoke);
            charge->SetYokeObject(yoke);
        }
    } else {
        RegisterGroup(charge);
    }
    return true;
}

bool TQnDBChargeList::DeleteCharge(TQnDBCharge* charge)
{
    if (!charge || IndexOf(charge) < 0)
        return false;
    if (!uiService().confirmOk(QStringLiteral("Вы действительно хотите удалить передачу %1").arg(charge->ComponentCaption())))
        return false;
    // Erasing the owning pointer destroys the transfer. Group lines are not touched.
    Remove(charge);
    return true;
}

void TQnDBChargeList::RemoveGroup(const QString& name)
{
    const int i = groupIndex(name);
    if (i < 0)
        return;
    // Transfers that point at the yoke being erased are cleared first, so that none of them keeps
    // a pointer to a freed object.
    for (auto& c : m_items)
        if (c->YokeObject() == m_yokes[size_t(i)].get())
            c->SetYokeObject(nullptr);
    m_yokes.erase(m_yokes.begin() + i);
    m_groups.removeAt(i);
    if (m_onGroupRemoved)
        m_onGroupRemoved(this, name);
}

TQnDBCharge* TQnDBChargeList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[size_t(index)].get();
}

int TQnDBChargeList::IndexOf(const TQnDBCharge* charge) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == charge)
            return i;
    return -1;
}

void TQnDBChargeList::Remove(TQnDBCharge* charge)
{
    const int i = IndexOf(charge);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

void TQnDBChargeList::Exchange(int index1, int index2)
{
    // Each GetItem call is made only for its range check: an EListError is raised before anything
    // is swapped.
    GetItem(index1);
    GetItem(index2);
    std::swap(m_items[size_t(index1)], m_items[size_t(index2)]);
}

void TQnDBChargeList::Clear() { m_items.clear(); }

// The caption match is exact and case-sensitive. The first match wins.
TQnDBCharge* TQnDBChargeList::FindByCaption(const QString& caption) const
{
    for (auto& c : m_items)
        if (c->ComponentCaption() == caption)
            return c.get();
    return nullptr;
}

bool TQnDBChargeList::GroupExists(const QString& name) const { return groupIndex(name) >= 0; }

// Unlike GroupExists, this compares the group names exactly, with letter case counted.
bool TQnDBChargeList::GroupInUse(const QString& name) const
{
    for (auto& c : m_items)
        if (c->Yoke() == name)
            return true;
    return false;
}

bool TQnDBChargeList::RunGroup(const QString& name)
{
    // Both results are reset on every call, so they always describe the latest run.
    m_stopText.clear();
    m_changedDocument = false;
    // No name is no group: running every transfer needs a name to ask for it.
    if (name.isEmpty())
        return true;
    // The list holds guarded pointers, so a transfer destroyed while an earlier one runs becomes
    // null and is skipped.
    std::vector<QPointer<TQnDBCharge>> members;
    for (auto& c : m_items)
        if (c->Enabled() && c->Yoke() == name)
            members.emplace_back(c.get());
    // Transfers empty tables and fill them again: the blocks freed serve the refill.
    const TRecordMemoryReuse reuse;
    bool stopAsked = false;
    for (const QPointer<TQnDBCharge>& c : members) {
        if (!c)
            continue;
        // A stop asked as the transfer before was done ends the group here.
        if (stopAsked) {
            m_stopText = QStringLiteral("Группа передач «%1» прервана перед передачей «%2»").arg(name, c->ComponentCaption());
            return false;
        }
        const QString caption = c->ComponentCaption();
        const bool done = c->Run();
        if (!done) {
            m_stopText = QStringLiteral("Передача «%1» группы «%2» прервана: её приёмник остался как был").arg(caption, name);
            return false;
        }
        // The transfer is checked again after Run, because Run could have destroyed it.
        if (c && c->WroteVirtualTable())
            m_changedDocument = true;
        stopAsked = c && c->StopRequested();
    }
    return true;
}

void TQnDBChargeList::LoadFromFile(const QString& path, const QString& section)
{
    TQnIniFile ini(path);
    LoadFromIni(&ini, section);
}

void TQnDBChargeList::SaveToFile(const QString& path, const QString& section) const
{
    TQnIniFile ini(path);
    SaveToIni(&ini, section);
    ini.UpdateFile();
}

void TQnDBChargeList::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    Clear();
    const auto itemSection = [&](int i) { return QStringLiteral("%1_ITEM_%2").arg(section).arg(i); };
    // The item count is read from COUNT, together with a predicate that tells whether the section
    // "<section>_ITEM_<i>" exists.
    const int count = ini->ReadItemCount(section, QStringLiteral("COUNT"),
                                         [&](int i) { return ini->SectionExists(itemSection(i)); });
    for (int i = 0; i < count; ++i) {
        auto charge = std::make_unique<TQnDBCharge>();
        charge->SetOnShowProgress(m_onShowProgress);
        if (m_bdeSession)
            charge->SetBDESession(m_bdeSession);
        if (m_cdsSession)
            charge->SetCDSSession(m_cdsSession);
        charge->LoadFromIni(ini, itemSection(i));
        charge->SetOnDBConnect(m_onDBConnect);
        const QString sourceName = charge->SourceName();
        if (m_sources)
            charge->SetMetaSource(m_sources->FindByCaption(sourceName));
        // The name read from the file is set again after SetMetaSource, so it is kept whatever
        // SetMetaSource does with it (FindByCaption may return null).
        charge->SetSourceName(sourceName);
        AddCharge(charge.release());
    }
}

void TQnDBChargeList::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    // The item index i here matches the section name that LoadFromIni reads back.
    ini->WriteInteger(section, QStringLiteral("COUNT"), Count());
    for (int i = 0; i < Count(); ++i)
        m_items[size_t(i)]->SaveToIni(ini, QStringLiteral("%1_ITEM_%2").arg(section).arg(i));
}
