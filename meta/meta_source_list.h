#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>
#include "foundation/component_list.h"
#include "data/connection_list.h"
#include "meta/meta_source.h"

// The meta sources of one document. New sources get a free caption
// ("Источник_%d") and a unique data-set prefix ("ds_%d_"), the document's
// connect and script events and sessions. Stored in "sources.ini": COUNT in
// the list's section, source i in section "<section>_SECTION_<i>".
class TQnMetaSourceList : public QObject
{
    Q_OBJECT
public:
    // A widget owner becomes the owner form of the sources.
    explicit TQnMetaSourceList(QObject* owner = nullptr);
    ~TQnMetaSourceList() override;

    // Owner of every source the list creates (the document window).
    QObject* OwnerForm() const { return m_ownerForm; }
    void SetOwnerForm(QObject* form) { m_ownerForm = form; }
    TQnConnectionList* ConnectionList() const;
    void SetConnectionList(TQnConnectionList* list);
    // Handed to new and loaded sources when set.
    TSqlSession* BDESession() const;
    void SetBDESession(TSqlSession* session);
    TQnCDSSession* CDSSession() const;
    void SetCDSSession(TQnCDSSession* session);

    const TDBConnectEvent& OnDBConnect() const { return m_onDBConnect; }
    void SetOnDBConnect(TDBConnectEvent fn) { m_onDBConnect = std::move(fn); }
    const TDBConnectEvent& OnDBReconnect() const { return m_onDBReconnect; }
    void SetOnDBReconnect(TDBConnectEvent fn) { m_onDBReconnect = std::move(fn); }
    const TGetScriptEvent& OnGetScript() const { return m_onGetScript; }
    void SetOnGetScript(TGetScriptEvent fn) { m_onGetScript = std::move(fn); }
    const TExecuteScriptEvent& OnExecuteScript() const { return m_onExecuteScript; }
    void SetOnExecuteScript(TExecuteScriptEvent fn) { m_onExecuteScript = std::move(fn); }

    // Appends a source (the list owns it from now on): the running number
    // goes up, an empty prefix becomes "ds_%d_" with it, and the source gets
    // OnDBConnect and OnDBReconnect. Returns its index.
    int Add(TQnMetaSource* source);
    // A new source owned by the owner form, not added: caption "Источник_%d"
    // with the first free number counting up from the number of sources.
    TQnMetaSource* CreateSource();
    TQnMetaSource* AddNew();
    // Frees every source; the running number starts again.
    void Clear();

    int GetCount() const { return m_items.count(); }
    // Raises EListError out of range.
    TQnMetaSource* GetItem(int index) const;
    int IndexOf(const TQnMetaSource* source) const;
    // Exact, case-sensitive; -1 for none and for an empty text.
    int IndexOfCaption(const QString& text) const;
    int IndexOfName(const QString& text) const;
    bool CaptionExists(const QString& text) const { return IndexOfCaption(text) >= 0; }
    // The first source with exactly that caption (an empty text finds a
    // source with an empty caption), or nullptr.
    TQnMetaSource* FindByCaption(const QString& text) const;
    // The source with that component name, or nullptr.
    TQnMetaSource* FindByName(const QString& text) const;
    // The captions in list order (nothing for nullptr); sources, when given,
    // gets the source of each line.
    void GetCaptions(QStringList* captions, std::vector<TQnMetaSource*>* sources = nullptr) const;
    // Swaps two sources. Raises "Источник не инициализирован" for nullptr and
    // "Источник %s не найден в списке" for a source not in the list.
    void Exchange(TQnMetaSource* a, TQnMetaSource* b);

    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section);
    // Nothing for nullptr. Loading stops at the first source that fails,
    // keeping the sources loaded before it.
    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    // Erases the sections of the previous save before writing.
    void SaveToIni(TQnIniFile* ini, const QString& section) const;

    static QString SourceSection(const QString& section, int index);

private:
    int m_counter = 0;
    TQnComponentList m_items;
    QPointer<QObject> m_ownerForm;
    // Parent of the sources read from a file, freed with them in one pass
    // (freeing them one by one from the window searched its children each time).
    std::unique_ptr<QObject> m_readSources;
    QPointer<TSqlSession> m_bdeSession;
    QPointer<TQnCDSSession> m_cdsSession;
    QPointer<TQnConnectionList> m_connectionList;
    TDBConnectEvent m_onDBConnect;
    TDBConnectEvent m_onDBReconnect;
    TGetScriptEvent m_onGetScript;
    TExecuteScriptEvent m_onExecuteScript;
};
