/*
 * Keeps a document's meta sources in an owning component list and hands every source it creates or
 * loads the document's sessions, events and connection templates. Sources created directly belong
 * to the owner form, while sources loaded from an ini file are parented to one private object, so
 * that Clear can free them together. Clear frees every other source once, even when it appears in
 * the list several times. Saving erases the sections of the previous save and then writes one
 * section per source.
 */
#include "meta/meta_source_list.h"

#include <algorithm>

#include "data/cds_session.h"
#include "data/connection_list.h"
#include "foundation/ini_file.h"
#include "platform/db/sql_session.h"

// The list is created owning its objects, so clearing it frees the sources.
TQnMetaSourceList::TQnMetaSourceList(QObject* owner) : QObject(owner), m_items(true)
{
    if (owner && owner->isWidgetType())
        m_ownerForm = owner;
}

// Frees the sources through Clear, as long as the list still owns them.
TQnMetaSourceList::~TQnMetaSourceList()
{
    Clear();
}

TQnConnectionList* TQnMetaSourceList::ConnectionList() const
{
    return m_connectionList;
}

void TQnMetaSourceList::SetConnectionList(TQnConnectionList* list)
{
    m_connectionList = list;
}

TSqlSession* TQnMetaSourceList::BDESession() const
{
    return m_bdeSession;
}

void TQnMetaSourceList::SetBDESession(TSqlSession* session)
{
    m_bdeSession = session;
}

TQnCDSSession* TQnMetaSourceList::CDSSession() const
{
    return m_cdsSession;
}

void TQnMetaSourceList::SetCDSSession(TQnCDSSession* session)
{
    m_cdsSession = session;
}

// The counter rises on every Add, even when the source keeps its own prefix. The third Add gives
// "ds_3_" only to a source without a prefix.
int TQnMetaSourceList::Add(TQnMetaSource* source)
{
    ++m_counter;
    if (source->DataSetPrefix().isEmpty())
        source->SetDataSetPrefix(QStringLiteral("ds_%1_").arg(m_counter));
    source->SetOnDBConnect(m_onDBConnect);
    source->SetOnDBReconnect(m_onDBReconnect);
    return m_items.add(source);
}

// With two sources and "Источник_2" already taken, the caption becomes "Источник_3". OnDBReconnect
// is only given by Add, and AddNew calls Add.
TQnMetaSource* TQnMetaSourceList::CreateSource()
{
    auto* source = new TQnMetaSource(m_ownerForm);
    int n = GetCount();
    while (CaptionExists(QStringLiteral("Источник_%1").arg(n)))
        ++n;
    source->SetCaption(QStringLiteral("Источник_%1").arg(n));
    source->SetOnExecuteScriptEvent(m_onExecuteScript);
    source->SetOnGetScriptEvent(m_onGetScript);
    source->SetOnDBConnect(m_onDBConnect);
    if (m_bdeSession)
        source->SetBDESession(m_bdeSession);
    if (m_cdsSession)
        source->SetCurrentCDSSession(m_cdsSession);
    return source;
}

TQnMetaSource* TQnMetaSourceList::AddNew()
{
    TQnMetaSource* source = CreateSource();
    Add(source);
    return source;
}

// Sorting and then std::unique drop duplicate pointers, so a source listed twice is deleted once.
void TQnMetaSourceList::Clear()
{
    m_counter = 0;
    // The sources read from a file go with their parent; any other is
    // freed on its own, once however often it stands in the list.
    std::vector<QObject*> others;
    for (QObject* source : m_items)
        if (source && (!m_readSources || source->parent() != m_readSources.get()))
            others.push_back(source);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // Ownership is switched off while the list is emptied, so the list frees nothing itself. The
    // sources are then freed below, but only when the list owns them.
    const bool owns = m_items.ownsObjects();
    m_items.setOwnsObjects(false);
    m_items.clear();
    m_items.setOwnsObjects(owns);
    if (owns) {
        for (QObject* source : others)
            delete source;
        // Deleting the shared parent frees every source read from a file in one step.
        m_readSources.reset();
    }
}

TQnMetaSource* TQnMetaSourceList::GetItem(int index) const
{
    return static_cast<TQnMetaSource*>(m_items.items(index));
}

int TQnMetaSourceList::IndexOf(const TQnMetaSource* source) const
{
    return m_items.indexOf(source);
}

int TQnMetaSourceList::IndexOfCaption(const QString& text) const
{
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->Caption() == text)
            return i;
    return -1;
}

int TQnMetaSourceList::IndexOfName(const QString& text) const
{
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->objectName() == text)
            return i;
    return -1;
}

TQnMetaSource* TQnMetaSourceList::FindByCaption(const QString& text) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->Caption() == text)
            return GetItem(i);
    return nullptr;
}

TQnMetaSource* TQnMetaSourceList::FindByName(const QString& text) const
{
    const int i = IndexOfName(text);
    return i >= 0 ? GetItem(i) : nullptr;
}

void TQnMetaSourceList::GetCaptions(QStringList* captions, std::vector<TQnMetaSource*>* sources) const
{
    if (!captions)
        return;
    captions->clear();
    if (sources)
        sources->clear();
    for (int i = 0; i < GetCount(); ++i) {
        captions->append(GetItem(i)->Caption());
        if (sources)
            sources->push_back(GetItem(i));
    }
}

void TQnMetaSourceList::Exchange(TQnMetaSource* a, TQnMetaSource* b)
{
    if (!a || !b)
        throw EQnError(QStringLiteral("Источник не инициализирован"));
    const int ia = IndexOf(a);
    if (ia < 0)
        throw EQnError(QStringLiteral("Источник %1 не найден в списке").arg(a->Caption()));
    const int ib = IndexOf(b);
    if (ib < 0)
        throw EQnError(QStringLiteral("Источник %1 не найден в списке").arg(b->Caption()));
    m_items.exchange(ia, ib);
}

// For example, section "SRC" and index 2 give "SRC_SECTION_2".
QString TQnMetaSourceList::SourceSection(const QString& section, int index)
{
    return QStringLiteral("%1_SECTION_%2").arg(section).arg(index);
}

void TQnMetaSourceList::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    LoadFromIni(&ini, section);
}

void TQnMetaSourceList::SaveToFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    SaveToIni(&ini, section);
}

// Replaces the list's contents with the sources of the file. A source that fails to load is
// deleted and the error is rethrown.
void TQnMetaSourceList::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    Clear();
    const int count = ini->ReadItemCount(section, QStringLiteral("COUNT"),
                                         [&](int i) { return ini->SectionExists(SourceSection(section, i)); });
    // One list of the connections, shared by every source: a list per
    // source would cost sources times connections.
    QStringList connections;
    if (m_connectionList)
        m_connectionList->ListADOConnections(&connections);
    if (!m_readSources)
        m_readSources = std::make_unique<QObject>();
    for (int i = 0; i < count; ++i) {
        // Loaded sources are children of the private parent, while their data sets belong to the
        // owner form.
        auto* source = new TQnMetaSource(m_readSources.get());
        source->SetDataSetOwner(m_ownerForm);
        source->SetOnExecuteScriptEvent(m_onExecuteScript);
        source->SetOnGetScriptEvent(m_onGetScript);
        source->SetOnDBConnect(m_onDBConnect);
        try {
            source->LoadFromIni(*ini, SourceSection(section, i));
        } catch (...) {
            delete source;
            throw;
        }
        if (m_bdeSession)
            source->SetBDESession(m_bdeSession);
        if (m_cdsSession)
            source->SetCurrentCDSSession(m_cdsSession);
        // Every source gets the same connection list that was read once above.
        if (m_connectionList)
            source->ConnectionTemplates() = connections;
        Add(source);
    }
}

void TQnMetaSourceList::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    // Sections of the sources saved before go; no more can exist than the file has lines.
    const int oldCount = std::min(ini->ReadInteger(section, QStringLiteral("COUNT"), 0), ini->LineCount());
    // The list's own section is erased as well and rewritten with the new COUNT.
    QStringList old{section};
    for (int i = 0; i < oldCount; ++i)
        old << SourceSection(section, i);
    ini->EraseSections(old);
    ini->WriteInteger(section, QStringLiteral("COUNT"), GetCount());
    for (int i = 0; i < GetCount(); ++i)
        GetItem(i)->SaveToIni(*ini, SourceSection(section, i));
}
