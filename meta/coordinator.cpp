/*
 * Ties a list of meta sources together through links (TQnFilterStruct): each link takes a value
 * from a master source's field, from an environment variable or from an expression, and turns it
 * into a filter condition or a "[NAME]" macro value for a dependent source. Attach hooks every
 * source's SQL text, prepare, data change and new-record callbacks to the coordinator. Before a
 * source prepares, its closed masters are opened and its link filter is cleared; after it
 * prepares, the filter is built and applied. A data change in a master refilters or requeries its
 * dependents, and new records get defaults from "=" links. Name sets guard against re-entry, and
 * notes go to a report only in debug mode.
 */
#include "meta/coordinator.h"
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "foundation/sql_text_utils.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/ui/ui_service.h"

#include <QScopeGuard>

namespace {

// One editor is shared by every coordinator in the process. SetLinkEditor replaces it for all of
// them.
TQnMetaCoordinator::LinkEditor& linkEditor()
{
    static TQnMetaCoordinator::LinkEditor editor;
    return editor;
}

TQnMetaCoordinator::LinksEditor& linksEditor()
{
    static TQnMetaCoordinator::LinksEditor editor;
    return editor;
}

// These separators divide the debug report into parts.
const QString kStars = QString(45, QLatin1Char('*'));
const QString kDashes = QString(45, QLatin1Char('-'));
const QString kDeactivated = QStringLiteral("Связь деактивирована");

// The same line text is used in both LinksWithoutSource and the ApplyLinks report.
QString linkWithoutSource(const QString& link, const QString& source)
{
    return QStringLiteral("Связь \"%1\": не найден источник \"%2\"").arg(link, source);
}

// The condition of a pattern sign: "LIKE %" finds texts that start with the
// value, "LIKE %%" texts that hold it. Empty when the sign is no pattern sign.
QString likeCondition(const QString& field, const QString& sign, const QString& value)
{
    // The sign is simplified and upper-cased, so "like  %" matches as "LIKE %" and gives field
    // LIKE '<value>%'. "LIKE %%" gives field LIKE '%<value>%'.
    const QString s = sign.simplified().toUpper();
    const bool prefix = s == QLatin1String("LIKE %");
    if (!prefix && s != QLatin1String("LIKE %%"))
        return QString();
    return field + QStringLiteral(" LIKE '") + (prefix ? QString() : QStringLiteral("%")) + DoubleQuotes(value)
         + QStringLiteral("%'");
}

// For example, linkKey(3, "NAME") gives "FILTER_3_NAME".
QString linkKey(int i, const char* key)
{
    return QStringLiteral("FILTER_%1_").arg(i) + QLatin1String(key);
}

// Removes a name from a set when the scope ends, also on an exception.
struct ScopedMark
{
    QSet<QString>& set;
    QString name;
    ~ScopedMark() { set.remove(name); }
};

} // namespace

// The outcome of one value computation: ok false when the value could not
// be obtained (text then holds what stands in for it).
struct TQnMetaCoordinator::Value
{
    bool ok = false;
    // The text written into the condition or macro: a filter literal, a DoubleQuotes result,
    // "NULL", or DEFAULT_VALUE.
    QString text;
    QString plain;   // the value before it was written as a filter literal
};

TQnMetaCoordinator::TQnMetaCoordinator(QObject* owner) : QObject(owner) {}

TQnMetaCoordinator::~TQnMetaCoordinator() = default;

TQnMetaSourceList* TQnMetaCoordinator::SourceList() const
{
    return m_sourceList;
}

void TQnMetaCoordinator::SetSourceList(TQnMetaSourceList* list)
{
    m_sourceList = list;
}

TQnEnvironment* TQnMetaCoordinator::Environment() const
{
    return m_environment;
}

void TQnMetaCoordinator::SetEnvironment(TQnEnvironment* environment)
{
    m_environment = environment;
}

void TQnMetaCoordinator::SetLinkEditor(LinkEditor editor)
{
    linkEditor() = std::move(editor);
}

void TQnMetaCoordinator::SetLinksEditor(LinksEditor editor)
{
    linksEditor() = std::move(editor);
}

// Public entry points call this even when they ignore the result, so that a missing source list
// raises EQnError before any link is touched.
TQnMetaSourceList& TQnMetaCoordinator::requireList() const
{
    if (!m_sourceList)
        throw EQnError(QStringLiteral("Не инициализирован список источников"));
    return *m_sourceList;
}

// The caption is used when set, and the object name otherwise. Links name their sources by this
// name, and a null source gives an empty name.
QString TQnMetaCoordinator::SourceName(const TQnMetaSource* source)
{
    if (!source)
        return QString();
    return source->Caption().isEmpty() ? source->objectName() : source->Caption();
}

// A caption match is preferred over an object-name match.
TQnMetaSource* TQnMetaCoordinator::FindSource(const QString& name) const
{
    TQnMetaSourceList& list = requireList();
    if (TQnMetaSource* s = list.FindByCaption(name))
        return s;
    return list.FindByName(name);
}

// Returns the first missing name: the dependent first, then the master (checked only for
// source-valued links). Empty when nothing is missing or there is no list. Inactive links are
// checked too.
QString TQnMetaCoordinator::MissingSourceOf(const TQnFilterStruct& link) const
{
    if (!m_sourceList)
        return QString();
    if (!link.SOURCE_NAME.isEmpty() && !FindSource(link.SOURCE_NAME))
        return link.SOURCE_NAME;
    if (link.TYPE_VALUE == TQnFilterStruct::kValueSource && !link.MASTER_SOURCE.isEmpty()
        && !FindSource(link.MASTER_SOURCE))
        return link.MASTER_SOURCE;
    return QString();
}

QStringList TQnMetaCoordinator::LinksWithoutSource() const
{
    QStringList lines;
    if (!m_sourceList)
        return lines;
    for (const auto& link : m_links) {
        if (!link->ACTIVE)
            continue;
        const bool dependentMissing = !link->SOURCE_NAME.isEmpty() && !FindSource(link->SOURCE_NAME);
        if (dependentMissing)
            lines << linkWithoutSource(link->NAME, link->SOURCE_NAME);
        // The master line is skipped when it names the same missing source as the dependent line,
        // so that one source is not reported twice for one link.
        if (link->TYPE_VALUE == TQnFilterStruct::kValueSource && !link->MASTER_SOURCE.isEmpty()
            && !FindSource(link->MASTER_SOURCE) && !(dependentMissing && link->MASTER_SOURCE == link->SOURCE_NAME))
            lines << linkWithoutSource(link->NAME, link->MASTER_SOURCE);
    }
    return lines;
}

void TQnMetaCoordinator::note(const QString& line)
{
    if (m_debug)
        m_report.append(line);
}

// ---- Hooks ----

void TQnMetaCoordinator::Attach()
{
    TQnMetaSourceList& list = requireList();
    // The hooks hold a guarded pointer. If the coordinator is destroyed, the SQL text passes
    // through unchanged, new-record values come back empty, and the other hooks do nothing.
    const QPointer<TQnMetaCoordinator> self(this);
    for (int i = 0; i < list.GetCount(); ++i) {
        TQnMetaSource* source = list.GetItem(i);
        source->SetOnSQLTextEvent([self](QObject* sender, const QString& text) {
            return self ? self->ReplaceMacros(sender, text) : text;
        });
        source->SetOnBeforePrepare([self](QObject* sender) {
            if (self)
                self->BeforeSourcePrepare(qobject_cast<TQnMetaSource*>(sender));
        });
        source->SetOnAfterPrepare([self](QObject* sender) {
            if (self)
                self->AfterSourcePrepare(qobject_cast<TQnMetaSource*>(sender));
        });
        source->setOnDataChange([self](TDataSource* sender, TField*) {
            if (self)
                self->SourceDataChange(qobject_cast<TQnMetaSource*>(sender));
        });
        source->SetOnNewRecordValues([self](const QObject* sender) {
            return self ? self->NewRecordValues(qobject_cast<const TQnMetaSource*>(sender)) : TNewRecordValues();
        });
    }
}

void TQnMetaCoordinator::Detach()
{
    TQnMetaSourceList& list = requireList();
    for (int i = 0; i < list.GetCount(); ++i) {
        TQnMetaSource* source = list.GetItem(i);
        source->SetOnSQLTextEvent(nullptr);
        source->SetOnBeforePrepare(nullptr);
        source->SetOnAfterPrepare(nullptr);
        source->setOnDataChange(nullptr);
        source->SetOnNewRecordValues(nullptr);
    }
}

// Attaching first routes the prepares that follow through this coordinator.
bool TQnMetaCoordinator::ApplyLinks()
{
    Attach();
    // The report is cleared on each call, so it holds only this pass.
    m_report.clear();
    note(QStringLiteral("================== Отладка =================="));
    TQnMetaSourceList& list = requireList();
    bool ok = true;
    for (int i = 0; i < list.GetCount(); ++i) {
        TQnMetaSource* source = list.GetItem(i);
        const QString name = SourceName(source);
        try {
            note(QString());
            note(QStringLiteral("Источник: %1").arg(name));
            // A filter the source's data refused: its rows stay hidden.
            if (const QString refusal = source->FilterRefusal(); !refusal.isEmpty()) {
                const QStringList lines = refusal.split(QLatin1Char('\n'));
                note(QStringLiteral("Ошибка: %1").arg(lines.first()));
                for (qsizetype k = 1; k < lines.size(); ++k)
                    note(lines.at(k));
            } else if (source->PrepareEnabled())
                note(QStringLiteral("Успешно"));
            else
                note(QStringLiteral("Источник %1 не открыт").arg(name));
        } catch (const EQnError& e) {
            // Any source that raises EQnError makes the result false. The loop still goes on to
            // the remaining sources.
            ok = false;
            const QString text = QStringLiteral("Не удалось открыть источник %1").arg(name);
            // In debug mode the error goes only to the report. Otherwise it is shown as a message
            // together with the exception text.
            if (m_debug)
                note(QStringLiteral("Ошибка: %1").arg(text));
            else
                uiService().error(text + QLatin1Char('\n') + e.message());
        }
    }
    // Links left behind by a deleted source do nothing until they are mended.
    for (const auto& link : m_links) {
        const QString missing = MissingSourceOf(*link);
        if (missing.isEmpty())
            continue;
        note(QString());
        note(linkWithoutSource(link->NAME, missing));
        note(kDeactivated);
    }
    return ok;
}

// Opens the closed masters that feed a source through active source-valued links. The name set
// prevents endless recursion when a master's own prepare reads its masters in turn, as in chains
// or cycles.
void TQnMetaCoordinator::readMastersOf(TQnMetaSource* dependent)
{
    const QString name = SourceName(dependent);
    if (m_readingMasters.contains(name))
        return;
    m_readingMasters.insert(name);
    ScopedMark mark{m_readingMasters, name};
    for (const auto& link : m_links) {
        if (!link->ACTIVE || link->TYPE_VALUE != TQnFilterStruct::kValueSource || link->SOURCE_NAME != name)
            continue;
        TQnMetaSource* master = FindSource(link->MASTER_SOURCE);
        // The master is skipped when it is missing, is the dependent itself, is already preparing,
        // is disabled, or is being read higher up the call chain.
        if (!master || master == dependent || master->IsPreparing() || !master->enabled()
            || m_readingMasters.contains(SourceName(master)))
            continue;
        if (const TDataSet* ds = master->dataSet(); ds && ds->active())
            continue;
        // A master that cannot open says so where it is shown, once; its
        // dependent then takes the link's default value, as from a closed master.
        if (!master->CheckSettings(false))
            continue;
        // A failed prepare is noted and logged but not rethrown, so the dependent still opens and
        // takes the link's default value.
        try {
            master->Prepare();
        } catch (const EQnError& e) {
            note(QStringLiteral("Не удалось открыть источник %1").arg(SourceName(master)));
            uiLog(QStringLiteral("Не удалось открыть источник %1: %2").arg(SourceName(master), e.message()));
        }
    }
}

bool TQnMetaCoordinator::Preparing() const
{
    // True only while a prepare that BeforeSourcePrepare started is still running on that same
    // source.
    return m_preparing && m_preparingSource && m_preparingSource->IsPreparing();
}

void TQnMetaCoordinator::BeforeSourcePrepare(TQnMetaSource* source)
{
    // Read before the flag is set: the masters set and clear it themselves.
    if (source)
        readMastersOf(source);
    m_preparing = true;
    m_preparingSource = source;
    // The data set opens unfiltered: only an open data set tells which
    // fields the link filter may name, so the filter follows the opening.
    if (source)
        source->SetLinkFilter(QString());
}

void TQnMetaCoordinator::AfterSourcePrepare(TQnMetaSource* source)
{
    if (source) {
        const QString filter = BuildFilter(SourceName(source));
        const TDataTechnology technology = source->DataTechnology();
        // For BDE, ADO and CDE sources, ApplyLinkFilter is called. For any other technology, the
        // filter is only stored with SetLinkFilter.
        if (technology == dtBDE || technology == dtADO || technology == dtCDE)
            source->ApplyLinkFilter(filter);
        else
            source->SetLinkFilter(filter);
    }
    m_preparing = false;
    // The callback runs after the flag is cleared, so Preparing() is already false inside it.
    if (m_onAfterPrepared)
        m_onAfterPrepared(source);
}

// ---- Values ----

TQnMetaCoordinator::Value TQnMetaCoordinator::variableValue(TQnFilterStruct& link, bool forFilter)
{
    Q_UNUSED(forFilter);
    // A missing variable, or a missing environment, makes the value unobtainable: ok is false and
    // DEFAULT_VALUE is used.
    TQnEnvVariable* variable = m_environment ? m_environment->Variables().FindVariable(link.MASTER_FIELD) : nullptr;
    if (!variable) {
        note(QStringLiteral("Переменная %1 не найдена").arg(link.MASTER_FIELD));
        note(kDeactivated);
        return {false, link.DEFAULT_VALUE, link.DEFAULT_VALUE};
    }
    QString value = m_environment->GetVariableValue(link.MASTER_FIELD);
    if (value.isEmpty()) {
        note(QStringLiteral("Переменная %1 не инициализирована").arg(link.MASTER_FIELD));
        // An empty variable value falls back to the variable's own default, not to the link's
        // DEFAULT_VALUE, and ok stays true.
        value = variable->defaultValue;
    }
    // The obtained value is written back into the link, so VALUE holds the last value used.
    link.VALUE = value;
    return {true, value, value};
}

TQnMetaCoordinator::Value TQnMetaCoordinator::sourceValue(TQnFilterStruct& link, bool forFilter)
{
    TQnMetaSource* master = FindSource(link.MASTER_SOURCE);
    if (!master) {
        note(QStringLiteral("Источник %1 не найден").arg(link.MASTER_SOURCE));
        note(kDeactivated);
        return {false, link.DEFAULT_VALUE, link.DEFAULT_VALUE};
    }
    // A closed master gives the default, just as a missing master or field does.
    TDataSet* dataSet = master->dataSet();
    if (!dataSet || !dataSet->active()) {
        note(QStringLiteral("Источник %1 не открыт").arg(link.MASTER_SOURCE));
        note(kDeactivated);
        return {false, link.DEFAULT_VALUE, link.DEFAULT_VALUE};
    }
    TField* field = dataSet->findField(link.MASTER_FIELD);
    if (!field) {
        note(QStringLiteral("Поле %1.%2 не найдено").arg(link.MASTER_SOURCE, link.MASTER_FIELD));
        note(kDeactivated);
        return {false, link.DEFAULT_VALUE, link.DEFAULT_VALUE};
    }
    QString value;
    QString plain;
    // For a null field: with CHECK_NULL the link's default is used. Without it, a filter gets NULL
    // and a macro gets an empty text.
    if (field->isNull()) {
        if (link.CHECK_NULL) {
            note(QStringLiteral("%1.%2 = null").arg(link.MASTER_SOURCE, link.MASTER_FIELD));
            note(kDeactivated);
            value = link.DEFAULT_VALUE;
            plain = value;
        } else if (forFilter) {
            // A null compared in a filter text is written as NULL.
            value = QStringLiteral("NULL");
        }
    } else {
        // plain keeps the raw text for LIKE patterns. text is a filter literal for filters, or a
        // DoubleQuotes result for macros.
        plain = field->asString();
        value = forFilter ? TQnMetaSource::FilterLiteral(field) : DoubleQuotes(plain);
        if (forFilter)
            note(QStringLiteral("Значение связи: %1").arg(value));
    }
    link.VALUE = value;
    return {true, value, plain};
}

void TQnMetaCoordinator::reportLink(const TQnFilterStruct& link, bool macro)
{
    note(kStars);
    note(QStringLiteral("Тип связи: %1").arg(link.GetRelationCaption()));
    if (macro)
        note(QStringLiteral("Имя макроподстановки: %1").arg(QLatin1Char('[') + link.NAME + QLatin1Char(']')));
    note(QStringLiteral("Способ получения значения: %1").arg(link.GetValueKindCaption()));
    note(QStringLiteral("Выражение связи: %1").arg(link.GetExpressionText()));
    note(QStringLiteral("Активность: %1").arg(link.GetActiveCaption()));
}

// Returns true only when the dependent is open and lacks the link's field. Expression links and
// links without a field never count as missing.
bool TQnMetaCoordinator::fieldMissing(const TQnFilterStruct& link)
{
    if (link.TYPE_VALUE == TQnFilterStruct::kValueExpression || link.FIELD_NAME.isEmpty())
        return false;
    TQnMetaSource* dependent = FindSource(link.SOURCE_NAME);
    TDataSet* dataSet = dependent ? dependent->dataSet() : nullptr;
    if (!dataSet || !dataSet->active() || dataSet->findField(link.FIELD_NAME))
        return false;
    note(QStringLiteral("Поле %1.%2 не найдено").arg(link.SOURCE_NAME, link.FIELD_NAME));
    note(kDeactivated);
    // The 0x1f separator keeps the parts apart, so that "A"+"BC" and "AB"+"C" give different keys.
    // The field is upper-cased, so a message is shown only once per link, source and field,
    // whatever the letter case, for the coordinator's lifetime.
    const QString key = link.NAME + QChar(0x1f) + link.SOURCE_NAME + QChar(0x1f) + link.FIELD_NAME.toUpper();
    if (!m_reportedMismatches.contains(key)) {
        m_reportedMismatches.insert(key);
        uiService().showMessage(QStringLiteral("Связь \"%1\": в источнике \"%2\" нет поля %3")
                                    .arg(link.NAME, link.SOURCE_NAME, link.FIELD_NAME));
    }
    return true;
}

QString TQnMetaCoordinator::BuildFilter(const QString& sourceName)
{
    requireList();
    QString filter;
    for (const auto& item : m_links) {
        TQnFilterStruct& link = *item;
        // Only active filter links whose dependent name matches exactly are used.
        if (link.SOURCE_NAME != sourceName || link.TYPE_RELATION != TQnFilterStruct::kFilterLink || !link.ACTIVE)
            continue;
        reportLink(link, false);
        // A condition on a field the dependent lacks would make its data set
        // refuse the whole filter: the link is left out instead.
        if (fieldMissing(link))
            continue;
        QString condition;
        if (link.TYPE_VALUE == TQnFilterStruct::kValueExpression) {
            // An expression link contributes its VALUE verbatim as the condition.
            condition = link.VALUE;
            note(QStringLiteral("Значение связи: %1").arg(link.VALUE));
        } else {
            // A value that cannot be obtained is replaced by DEFAULT_VALUE,
            // as macros do, so the condition stays one the filter accepts.
            const Value v = link.TYPE_VALUE == TQnFilterStruct::kValueVariable ? variableValue(link, true)
                                                                               : sourceValue(link, true);
            condition = likeCondition(link.FIELD_NAME, link.SIGN, v.plain);
            if (condition.isEmpty())
                condition = link.FIELD_NAME + QLatin1Char(' ') + link.SIGN + QLatin1Char(' ') + v.text;
        }
        // Each condition is wrapped in parentheses and joined with AND. For example, two links
        // give "(ID = 5) AND (NAME LIKE 'Ab%')".
        filter += filter.isEmpty() ? QStringLiteral("(") : QStringLiteral(" AND (");
        filter += condition + QLatin1Char(')');
    }
    if (!filter.isEmpty()) {
        note(kDashes);
        note(QStringLiteral("Выражение фильтра для источника: %1").arg(filter));
    }
    return filter;
}

QString TQnMetaCoordinator::ReplaceMacros(QObject* sender, const QString& text)
{
    requireList();
    const QString name = SourceName(qobject_cast<TQnMetaSource*>(sender));
    QString out = text;
    for (const auto& item : m_links) {
        TQnFilterStruct& link = *item;
        if (link.TYPE_RELATION != TQnFilterStruct::kMacroLink || link.SOURCE_NAME != name)
            continue;
        reportLink(link, true);
        QString value;
        // An expression link uses VALUE even when inactive. Any other inactive link gets
        // DEFAULT_VALUE without reading its master.
        if (link.TYPE_VALUE == TQnFilterStruct::kValueExpression)
            value = link.VALUE;
        else if (!link.ACTIVE)
            value = link.DEFAULT_VALUE;
        else if (link.TYPE_VALUE == TQnFilterStruct::kValueVariable)
            value = variableValue(link, false).text;
        else
            value = sourceValue(link, false).text;
        note(QStringLiteral("Значение связи: %1").arg(value));
        // The match ignores letter case, so a link named Id replaces both [id] and [ID]. Links are
        // applied in list order, so a value that contains a later link's [NAME] is replaced too.
        out.replace(QLatin1Char('[') + link.NAME + QLatin1Char(']'), value, Qt::CaseInsensitive);
    }
    return out;
}

// ---- Propagation ----

void TQnMetaCoordinator::collectReachable(const QString& master, const QString& target,
                                          QSet<QString>& visited)
{
    if (master == target || visited.contains(target))
        return;
    visited.insert(target);
    for (const auto& link : m_links) {
        if (link->SOURCE_NAME != target)
            continue;
        if (link->MASTER_SOURCE == master) {
            if (!m_reachable.contains(target))
                m_reachable.append(target);
        } else {
            collectReachable(master, link->MASTER_SOURCE, visited);
        }
    }
}

void TQnMetaCoordinator::SourceDataChange(TQnMetaSource* source)
{
    requireList();
    // Data changes during a coordinated prepare are ignored, because AfterSourcePrepare builds the
    // filter then.
    if (Preparing() || !source)
        return;
    const QString master = SourceName(source);
    // A source's changes are not propagated again while its own propagation is running, such as
    // when a dependent's refilter feeds back into it.
    if (m_propagating.contains(master))
        return;
    m_propagating.insert(master);
    ScopedMark mark{m_propagating, master};

    // The master is remembered for RefilterFromLastMaster.
    m_lastMaster = master;
    if (m_forcedFilter) {
        m_reachable.clear();
        for (const QString& target : std::as_const(m_forcedTargets)) {
            QSet<QString> visited;
            collectReachable(master, target, visited);
        }
    }
    QStringList dependents;
    // The dependents are collected from active links, without duplicates, in link order.
    for (const auto& link : m_links)
        if (link->ACTIVE && link->MASTER_SOURCE == master && !dependents.contains(link->SOURCE_NAME))
            dependents.append(link->SOURCE_NAME);

    for (const QString& name : std::as_const(dependents)) {
        // In forced mode, only dependents that lead towards a forced target are refreshed.
        if (m_forcedFilter && !m_reachable.contains(name))
            continue;
        TQnMetaSource* dependent = FindSource(name);
        if (!dependent)
            continue;
        // A query dependent reruns its text with new macro values, filtered by
        // its filter links' new values too; any other data set is refiltered.
        const QString filter = BuildFilter(name);
        dependent->SetLinkFilter(filter);
        // A follow inside another follow of the same source leaves it
        // following until the outer one ends.
        struct Following {
            TQnMetaSource* source;
            bool previous;
            // The source's previous following state is saved and following is turned on. The
            // destructor restores the previous state even when an exception leaves the block.
            explicit Following(TQnMetaSource* s) : source(s), previous(s->IsFollowing()) { source->SetFollowing(true); }
            ~Following() { source->SetFollowing(previous); }
        } following(dependent);
        if (dependent->DataType() == dtTable || !dependent->RequeryQuery())
            dependent->ApplyLinkFilter(filter);
    }
}

TNewRecordValues TQnMetaCoordinator::NewRecordValues(const TQnMetaSource* source) const
{
    TNewRecordValues values;
    if (!source)
        return values;
    const QString name = SourceName(source);
    for (const auto& item : m_links) {
        const TQnFilterStruct& link = *item;
        // Only active filter links with an "=" sign and a field name give defaults for new
        // records.
        if (link.SOURCE_NAME != name || link.TYPE_RELATION != TQnFilterStruct::kFilterLink || !link.ACTIVE
            || link.SIGN.trimmed() != QLatin1String("=") || link.FIELD_NAME.trimmed().isEmpty())
            continue;
        QVariant value;
        if (link.TYPE_VALUE == TQnFilterStruct::kValueSource) {
            const TQnMetaSource* master = FindSource(link.MASTER_SOURCE);
            const TDataSet* dataSet = master ? master->dataSet() : nullptr;
            const TField* field = dataSet && dataSet->active() ? dataSet->findField(link.MASTER_FIELD) : nullptr;
            // Unlike sourceValue, a closed or missing master gives no value at all, not the
            // default.
            if (!field)
                continue;
            if (!field->isNull())
                value = field->value();
            else if (link.CHECK_NULL)
                value = link.DEFAULT_VALUE;
            else
                continue;
        } else if (link.TYPE_VALUE == TQnFilterStruct::kValueVariable && m_environment) {
            const TQnEnvVariable* variable = m_environment->Variables().FindVariable(link.MASTER_FIELD);
            if (!variable)
                continue;
            QString text = m_environment->GetVariableValue(link.MASTER_FIELD);
            value = text.isEmpty() ? variable->defaultValue : text;
        } else {
            continue;
        }
        // The value is added under the trimmed field name.
        values.append({link.FIELD_NAME.trimmed(), value});
    }
    return values;
}

void TQnMetaCoordinator::RefilterFromLastMaster()
{
    requireList();
    // Does nothing outside forced mode, or before any master has changed.
    if (!m_forcedFilter || m_lastMaster.isEmpty())
        return;
    if (TQnMetaSource* source = FindSource(m_lastMaster))
        SourceDataChange(source);
}

// ---- Editing ----

TQnFilterStruct* TQnMetaCoordinator::AddLink()
{
    // Throws when there are no sources. Returns null, and discards the new link, when there is no
    // editor or the editor cancels.
    if (requireList().GetCount() == 0)
        throw EQnError(QStringLiteral("Нет источников для связей"));
    auto link = std::make_unique<TQnFilterStruct>();
    if (!linkEditor() || !linkEditor()(*this, *link))
        return nullptr;
    const int next = m_links.NextFreeID();
    // The ID is raised to the next free one when lower. For example, with NextFreeID 7 and ID 0,
    // the link gets ID 7 and the name Связь_7.
    if (link->ID < next)
        link->ID = next;
    if (link->NAME.isEmpty())
        link->NAME = QStringLiteral("Связь_%1").arg(next);
    return m_links.Add(std::move(link));
}

bool TQnMetaCoordinator::EditLink(TQnFilterStruct* link)
{
    if (!link || !linkEditor())
        return false;
    // The editor works on a copy, so a cancel leaves the link unchanged.
    TQnFilterStruct copy;
    CopyLink(*link, copy);
    if (!linkEditor()(*this, copy))
        return false;
    CopyLink(copy, *link);
    return true;
}

bool TQnMetaCoordinator::EditLinks()
{
    if (!linksEditor())
        return false;
    // The copy has no owner, is destroyed on return, and is copied back only when the editor
    // confirms.
    TQnMetaCoordinator copy;
    CopyTo(copy);
    // The editor's «Отладка» hooks the sources to the copy: they come back to
    // this coordinator however the editor ends.
    const auto back = qScopeGuard([this] {
        if (m_sourceList)
            Attach();
    });
    if (!linksEditor()(copy))
        return false;
    copy.CopyTo(*this);
    return true;
}

bool TQnMetaCoordinator::DeleteLink(TQnFilterStruct* link)
{
    if (!link)
        return false;
    if (!uiService().askYesNo(QStringLiteral("Вы действительно хотите удалить связь?")))
        return false;
    return m_links.Remove(link);
}

bool TQnMetaCoordinator::MoveUp(TQnFilterStruct* link)
{
    const int i = m_links.IndexOf(link);
    // i <= 0 covers both a link that is not in the list (-1) and the first link.
    if (!link || i <= 0)
        return false;
    m_links.Exchange(i, i - 1);
    return true;
}

bool TQnMetaCoordinator::MoveDown(TQnFilterStruct* link)
{
    const int i = m_links.IndexOf(link);
    // A link that is not in the list, or the last link, cannot move down.
    if (!link || i < 0 || i >= m_links.Count() - 1)
        return false;
    m_links.Exchange(i, i + 1);
    return true;
}

void TQnMetaCoordinator::CopyTo(TQnMetaCoordinator& target) const
{
    // A copy onto itself would clear the links before reading them, so it is skipped.
    if (&target == this)
        return;
    // Only the environment, the source list, the forced flag and deep copies of the links are
    // copied. Debug state, the report and the guard sets stay as they were.
    target.m_environment = m_environment;
    target.m_sourceList = m_sourceList;
    target.m_forcedFilter = m_forcedFilter;
    target.m_links.Clear();
    for (const auto& link : m_links)
        target.m_links.Add(std::make_unique<TQnFilterStruct>(*link));
}

// ---- Storage ----

void TQnMetaCoordinator::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    LoadFromIni(&ini, section);
}

void TQnMetaCoordinator::SaveToFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    SaveToIni(&ini, section);
}

void TQnMetaCoordinator::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    // The section is erased first, so keys left from a longer earlier list do not survive.
    ini->EraseSection(section);
    ini->WriteBool(section, QStringLiteral("FORCE"), m_forcedFilter);
    ini->WriteInteger(section, QStringLiteral("COUNT_FILTER"), m_links.Count());
    for (int i = 0; i < m_links.Count(); ++i) {
        const TQnFilterStruct& l = *m_links.GetItem(i);
        ini->WriteInteger(section, linkKey(i, "ID"), l.ID);
        ini->WriteString(section, linkKey(i, "NAME"), l.NAME);
        ini->WriteInteger(section, linkKey(i, "TYPE_RELATION"), l.TYPE_RELATION);
        ini->WriteString(section, linkKey(i, "SOURCE_NAME"), l.SOURCE_NAME);
        ini->WriteString(section, linkKey(i, "FIELD_NAME"), l.FIELD_NAME);
        ini->WriteString(section, linkKey(i, "SIGN"), l.SIGN);
        ini->WriteInteger(section, linkKey(i, "TYPE_VALUE"), l.TYPE_VALUE);
        ini->WriteString(section, linkKey(i, "VALUE"), l.VALUE);
        ini->WriteString(section, linkKey(i, "DEFAULT_VALUE"), l.DEFAULT_VALUE);
        ini->WriteBool(section, linkKey(i, "ACTIVE"), l.ACTIVE);
        ini->WriteString(section, linkKey(i, "MASTER_SOURCE"), l.MASTER_SOURCE);
        ini->WriteString(section, linkKey(i, "MASTER_FIELD"), l.MASTER_FIELD);
        ini->WriteBool(section, linkKey(i, "CHECK_NULL"), l.CHECK_NULL);
    }
}

void TQnMetaCoordinator::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // A link is there when any of its keys is.
    const auto linkExists = [&](int i) {
        for (const char* key : {"ID", "NAME", "TYPE_RELATION", "SOURCE_NAME", "FIELD_NAME", "SIGN", "TYPE_VALUE",
                                "VALUE", "DEFAULT_VALUE", "ACTIVE", "MASTER_SOURCE", "MASTER_FIELD", "CHECK_NULL"})
            if (ini->ValueExists(section, linkKey(i, key)))
                return true;
        return false;
    };
    const int count = ini->ReadItemCount(section, QStringLiteral("COUNT_FILTER"), linkExists);
    m_forcedFilter = ini->ReadBool(section, QStringLiteral("FORCE"), false);
    m_links.Clear();
    for (int i = 0; i < count; ++i) {
        auto l = std::make_unique<TQnFilterStruct>();
        // A missing ID reads as -1, so a link with no ID and no NAME gets the name "Связь_-1". An
        // empty stored name is also replaced by that default.
        l->ID = ini->ReadNumber(section, linkKey(i, "ID"), -1);
        const QString defaultName = QStringLiteral("Связь_%1").arg(l->ID);
        l->NAME = ini->ReadString(section, linkKey(i, "NAME"), defaultName);
        if (l->NAME.isEmpty())
            l->NAME = defaultName;
        // The type numbers are read with bounds 0 and 255 and narrowed to quint8.
        l->TYPE_RELATION = quint8(ini->ReadNumber(section, linkKey(i, "TYPE_RELATION"), 0, 0, 255));
        l->SOURCE_NAME = ini->ReadString(section, linkKey(i, "SOURCE_NAME"), QString());
        l->FIELD_NAME = ini->ReadString(section, linkKey(i, "FIELD_NAME"), QString());
        l->SIGN = ini->ReadString(section, linkKey(i, "SIGN"), QStringLiteral("="));
        l->TYPE_VALUE = quint8(ini->ReadNumber(section, linkKey(i, "TYPE_VALUE"), 1, 0, 255));
        l->VALUE = ini->ReadString(section, linkKey(i, "VALUE"), QString());
        // The defaults for missing keys are "=", value type 1, default value "0", and true for
        // ACTIVE and CHECK_NULL.
        l->DEFAULT_VALUE = ini->ReadString(section, linkKey(i, "DEFAULT_VALUE"), QStringLiteral("0"));
        l->ACTIVE = ini->ReadBool(section, linkKey(i, "ACTIVE"), true);
        l->MASTER_SOURCE = ini->ReadString(section, linkKey(i, "MASTER_SOURCE"), QString());
        l->MASTER_FIELD = ini->ReadString(section, linkKey(i, "MASTER_FIELD"), QString());
        l->CHECK_NULL = ini->ReadBool(section, linkKey(i, "CHECK_NULL"), true);
        m_links.Add(std::move(l));
    }
}
