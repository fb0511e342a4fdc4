#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "meta/charge.h"

class TQnMetaSourceList;

// A group of transfers, known by its name.
class TQnYoke
{
public:
    explicit TQnYoke(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }

private:
    QString m_name;
};

// Called when a group line is removed (sender, group name).
using TGroupRemovedEvent = std::function<void(QObject* sender, const QString& name)>;

// The transfers of a document in order, and the sorted list of their group
// names (letter case ignored). Stored in "charges.ini": "COUNT" in the list's
// section, transfer i in "<section>_ITEM_<i>".
class TQnDBChargeList : public QObject
{
    Q_OBJECT
public:
    explicit TQnDBChargeList(QObject* owner = nullptr);
    ~TQnDBChargeList() override;

    TQnMetaSourceList* MetaSourceList() const;
    void SetMetaSourceList(TQnMetaSourceList* list);
    void SetEnvironment(TQnEnvironment* environment);
    void SetOnShowProgress(TProgressNotifyEvent handler);
    // The run limits and the run watch of every transfer, now and later (TQnDBCharge).
    void SetTimeLimit(int milliseconds);
    int TimeLimit() const { return m_timeLimit; }
    void SetRunWatch(TQnDBCharge::TRunWatch handler);
    void SetOnGroupRemoved(TGroupRemovedEvent handler) { m_onGroupRemoved = std::move(handler); }
    void SetOnDBConnect(TDBConnectEvent handler) { m_onDBConnect = std::move(handler); }
    void SetBDESession(TSqlSession* session);
    void SetCDSSession(TQnCDSSession* session);

    // Takes ownership; the transfer gets the environment and OnDBConnect, and
    // its group is registered when new.
    void AddCharge(TQnDBCharge* charge);
    void RegisterGroup(TQnDBCharge* charge);
    // Names the transfer "Передача_%d", gives it the sources and edits it; on
    // OK adds it (true). Raises "Не создано ни одного источнка данных" without
    // sources. On false the caller keeps the transfer.
    bool NewCharge(TQnDBCharge* charge);
    // Edits the transfer and keeps the group list in step with its group.
    bool EditCharge(TQnDBCharge* charge);
    // Asks, then removes and frees the transfer; the group line stays.
    bool DeleteCharge(TQnDBCharge* charge);
    void RemoveGroup(const QString& name);

    int Count() const { return int(m_items.size()); }
    // Raises EListError out of range.
    TQnDBCharge* GetItem(int index) const;
    int IndexOf(const TQnDBCharge* charge) const;
    void Remove(TQnDBCharge* charge);
    // Swaps two transfers of the list (their groups stay theirs); raises EListError out of range.
    void Exchange(int index1, int index2);
    void Clear();
    TQnDBCharge* FindByCaption(const QString& caption) const;
    // Sorted, letter case ignored.
    const QStringList& Groups() const { return m_groups; }
    bool GroupExists(const QString& name) const;
    bool GroupInUse(const QString& name) const;

    // Runs, in list order, every enabled transfer whose group is exactly
    // name. An empty name runs nothing. The first error ends the group; a
    // stop of one transfer ends the group too (false), and StopText says
    // which transfer of the group was stopped. Each transfer is done whole
    // or not at all; the ones before it stay done.
    bool RunGroup(const QString& name);
    // What the last group run that a stop ended says about it; empty otherwise.
    const QString& StopText() const { return m_stopText; }
    // Whether the last group run wrote into a virtual database of the document
    // (the transfers before a failure too).
    bool ChangedDocument() const { return m_changedDocument; }

    void LoadFromFile(const QString& path, const QString& section);
    void SaveToFile(const QString& path, const QString& section) const;
    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section) const;

private:
    void fillSources(TQnDBCharge* charge) const;
    int groupIndex(const QString& name) const;
    void insertGroup(const QString& name, TQnYoke* yoke);

    std::vector<std::unique_ptr<TQnDBCharge>> m_items;
    QStringList m_groups;                          // sorted, case ignored
    std::vector<std::unique_ptr<TQnYoke>> m_yokes; // parallel to m_groups
    QPointer<TQnMetaSourceList> m_sources;
    QPointer<TQnEnvironment> m_environment;
    QPointer<TSqlSession> m_bdeSession;
    QPointer<TQnCDSSession> m_cdsSession;
    TProgressNotifyEvent m_onShowProgress;
    TQnDBCharge::TRunWatch m_runWatch;
    int m_timeLimit = 0;
    TGroupRemovedEvent m_onGroupRemoved;
    QString m_stopText;
    bool m_changedDocument = false;
    TDBConnectEvent m_onDBConnect;
};
