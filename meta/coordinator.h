#pragma once
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include "foundation/notify_event.h"
#include "meta/coordinator_link.h"

class TDataSource;
class TField;
class TQnEnvironment;
class TQnIniFile;
class TQnMetaSource;
class TQnMetaSourceList;

// Holds the document's links between meta sources and hooks every source:
// before a source prepares its filter is computed from the active filter
// links, every query text passes through the macro links, and a change of a
// master's current record requeries (queries) or refilters (tables) the
// sources that depend on it. Sources are named by caption, or by component
// name when the caption is empty. Stored in "coordinator.ini".
//
// Values from master fields go into filter texts as literals of the field's
// type (texts and dates quoted, apostrophes doubled) and into SQL texts with
// their apostrophes doubled; variables and expressions go in as written.
class TQnMetaCoordinator : public QObject
{
    Q_OBJECT
public:
    explicit TQnMetaCoordinator(QObject* owner = nullptr);
    ~TQnMetaCoordinator() override;

    TQnMetaSourceList* SourceList() const;
    void SetSourceList(TQnMetaSourceList* list);
    TQnEnvironment* Environment() const;
    void SetEnvironment(TQnEnvironment* environment);
    bool ForcedFilter() const { return m_forcedFilter; }
    void SetForcedFilter(bool on) { m_forcedFilter = on; }
    const ::TNotifyEvent& OnSourceAfterPrepared() const { return m_onAfterPrepared; }
    void SetOnSourceAfterPrepared(::TNotifyEvent fn) { m_onAfterPrepared = std::move(fn); }

    TQnFilterList& Links() { return m_links; }
    const TQnFilterList& Links() const { return m_links; }
    // While on, computations write report lines.
    bool Debug() const { return m_debug; }
    void SetDebug(bool on) { m_debug = on; }
    const QStringList& Report() const { return m_report; }
    // Source names that forced filtering reaches (see SourceDataChange).
    QStringList& ForcedTargets() { return m_forcedTargets; }
    const QStringList& ReachableSources() const { return m_reachable; }
    const QString& LastMaster() const { return m_lastMaster; }
    // True from a source's OnBeforePrepare to its OnAfterPrepare; a Prepare
    // that stops early or raises ends it as well.
    bool Preparing() const;

    // Every operation that needs the source list raises
    // "Не инициализирован список источников" without one.

    // Hooks the SQL text, prepare and data-change events of every source
    // (replacing a source's own master-detail handler); Detach unhooks them.
    void Attach();
    void Detach();
    // Attach, then a fresh report (in debug mode the lines of each source:
    // "Успешно", or what its data said when it refused its filter). Opens nothing.
    bool ApplyLinks();
    // Before its own filter and macros are computed, a source's masters (of
    // its active links) that are not open yet are read, wherever their views
    // stand: the values come from their current records, not the defaults.
    void BeforeSourcePrepare(TQnMetaSource* source);
    void AfterSourcePrepare(TQnMetaSource* source);
    // A master's data changed: its dependents are requeried or refiltered.
    void SourceDataChange(TQnMetaSource* source);
    // The SQL text of a source with the macros of its macro links replaced.
    QString ReplaceMacros(QObject* sender, const QString& text);
    // With ForcedFilter on, propagates the last master's record again.
    void RefilterFromLastMaster();
    // The filter text of the active filter links of a source: "(A = 1) AND (B = 2)".
    QString BuildFilter(const QString& sourceName);
    // What a new record of a source takes from its active filter links that
    // compare for equality with a master's field or a variable: the field it
    // compares and the master's current value, so that the record belongs to
    // the master record its source follows.
    QList<QPair<QString, QVariant>> NewRecordValues(const TQnMetaSource* source) const;

    // Link editing through the editors the forms layer installs.
    // AddLink raises "Нет источников для связей" for an empty list; returns
    // the appended link or nullptr on cancel.
    TQnFilterStruct* AddLink();
    bool EditLink(TQnFilterStruct* link);
    // The sources stay hooked to this coordinator after the editor, whatever
    // its «Отладка» hooked them to meanwhile.
    bool EditLinks();
    // Asks "Вы действительно хотите удалить связь?" first.
    bool DeleteLink(TQnFilterStruct* link);
    bool MoveUp(TQnFilterStruct* link);
    bool MoveDown(TQnFilterStruct* link);
    // target gets the same environment and list, ForcedFilter and copies of the links.
    void CopyTo(TQnMetaCoordinator& target) const;

    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section);
    // Nothing for nullptr.
    void LoadFromIni(const TQnIniFile* ini, const QString& section);
    void SaveToIni(TQnIniFile* ini, const QString& section) const;

    // A source's name in links: its caption, or its component name when the caption is empty.
    static QString SourceName(const TQnMetaSource* source);
    // By caption first, then by component name.
    TQnMetaSource* FindSource(const QString& name) const;
    // The name of a source the link needs and the list no longer has (its
    // dependent, or its master when the value comes from one); empty when
    // the link has all it names, or without a source list.
    QString MissingSourceOf(const TQnFilterStruct& link) const;
    // One line for each source an active link names and the list has not,
    // its dependent before its master: "Связь "<link>": не найден источник
    // "<source>"". Said when the document opens: such a link filters nothing.
    QStringList LinksWithoutSource() const;

    // The editors (forms layer): one link ("Условие фильтрации") and the whole
    // set ("Связи источников") on a working copy; true on OK.
    using LinkEditor = std::function<bool(TQnMetaCoordinator& coordinator, TQnFilterStruct& link)>;
    using LinksEditor = std::function<bool(TQnMetaCoordinator& copy)>;
    static void SetLinkEditor(LinkEditor editor);
    static void SetLinksEditor(LinksEditor editor);

private:
    struct Value;
    TQnMetaSourceList& requireList() const;
    void readMastersOf(TQnMetaSource* dependent);
    void collectReachable(const QString& master, const QString& target, QSet<QString>& visited);
    Value variableValue(TQnFilterStruct& link, bool forFilter);
    Value sourceValue(TQnFilterStruct& link, bool forFilter);
    void reportLink(const TQnFilterStruct& link, bool macro);
    bool fieldMissing(const TQnFilterStruct& link);
    void note(const QString& line);

    QPointer<TQnMetaSourceList> m_sourceList;
    QPointer<TQnEnvironment> m_environment;
    bool m_forcedFilter = false;
    ::TNotifyEvent m_onAfterPrepared;
    TQnFilterList m_links;
    bool m_preparing = false;
    QPointer<TQnMetaSource> m_preparingSource;
    bool m_debug = false;
    QStringList m_report;
    QStringList m_forcedTargets;
    QStringList m_reachable;
    QString m_lastMaster;
    // Sources whose change is being propagated: a cycle of links stops here.
    QSet<QString> m_propagating;
    // Sources whose masters are being read: a cycle of links stops here.
    QSet<QString> m_readingMasters;
    // Links already reported for naming a field their dependent lacks: the
    // user hears of each once, not on every record move.
    QSet<QString> m_reportedMismatches;
};
