/*
 * Implements the part every document-level visualizer shares: it keeps the enabled command lines
 * and script lists, turns them into buttons on the wrapped TQnContainer, and runs the document's
 * Pascal and SQL scripts chosen from drop-down lists. A kind's class builds its commands through
 * ResetEnabledButtons, addEnabled and addScriptCommands, then calls markScriptButtons once the
 * container has built its buttons. A script run goes through offerScripts, then choiceName, then
 * rereadAfterWrites, which hands the logged writes to the enclosing document window or refreshes
 * the source's edit data set. Preparing the meta source is gated by takeNeedsPrepare, which
 * consumes the flag that ResetPrepared sets.
 */
#include "viewer/ext_container.h"

#include "data/sql_script.h"
#include "foundation/bitmaps_bin.h"
#include "foundation/button_list.h"
#include "foundation/ini_file.h"
#include "foundation/ui/container.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/db/sql_write_watch.h"
#include "viewer/source_follower.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <exception>

// Both script lines are matched by exact text against the enabled list and the container's bill
// lines, so a line saved in settings with other text is no longer enabled.
const char* const kRunPascalLine = " Ctrl+R  | Запуск Pascal  | RUN_PASCALSCRIPT        | NOSELECT   |";
const char* const kRunSQLLine = " Ctrl+Q  | Запуск SQL | RUN_SQLSCRIPT        | NOSELECT   |";

namespace {

// Indexed by TQnExtContainerKind values 0..3, so the order must follow the enum.
const char* const kKindWords[] = {"Grid", "Chart", "Cube", "Report"};

// A choice of a drop-down list: an action that knows its place in the list.
QAction* dropChoice(QObject* sender)
{
    auto* choice = qobject_cast<QAction*>(sender);
    // Only an action carrying a valid "dropIndex" property counts as a choice; any other sender,
    // or a null one, gives nullptr.
    return choice && choice->property("dropIndex").isValid() ? choice : nullptr;
}

// The script name of a drop choice: its text without accelerator marks;
// empty for any other sender (the command's own action or key).
QString choiceName(QObject* sender)
{
    QAction* choice = dropChoice(sender);
    if (!choice)
        return QString();
    // For example, "&Report" becomes "Report", the form the document's script names are compared
    // in.
    return choice->text().remove(QLatin1Char('&'));
}

} // namespace

IQnExtContainer* GetExtContainer(TQnContainer* container)
{
    // dynamic_cast gives nullptr both for a null container and for one that is no provider.
    if (auto* provider = dynamic_cast<IQnExtContainerProvider*>(container))
        return provider->extContainer();
    return nullptr;
}

QString MissingSourceText(const QString& caption)
{
    return QStringLiteral("Не найден источник \"%1\".").arg(caption);
}

QString ExtKindToStr(int kind)
{
    // Values outside 0..3, such as 4 or -1, give an empty string instead of reading past
    // kKindWords.
    if (kind < ekGrid || kind > ekReport)
        return QString();
    return QString::fromLatin1(kKindWords[kind]);
}

TQnExtContainerKind StrToExtKind(const QString& text)
{
    // Both sides are lowercased, so "CHART" and "chart" both give ekChart; text matching no word
    // falls through to ekGrid.
    const QString lower = text.toLower();
    for (int kind = ekGrid; kind <= ekReport; ++kind)
        if (lower == QString::fromLatin1(kKindWords[kind]).toLower())
            return TQnExtContainerKind(kind);
    return ekGrid;
}

TQnExtContainerBase::TQnExtContainerBase(TQnContainer* container)
    : m_container(container),
      m_enabledButtons(std::make_unique<TQnButtonList>()),
      m_allButtons(std::make_unique<TQnButtonList>())
{
}

TQnExtContainerBase::~TQnExtContainerBase() = default;

void TQnExtContainerBase::ResetEnabledButtons()
{
    // Without a pictures bin, neither the buttons nor the enabled list change.
    if (!m_container->bitmapsBin())
        return;
    m_container->clearButtons();
    formDefaultButtons();
    // The enabled list is rebuilt from the bill after the kind has refilled its default commands,
    // so afterwards it holds exactly the default lines.
    m_enabledButtons->clear();
    for (int i = 0; i < m_container->bill().count(); ++i)
        m_enabledButtons->add(m_container->bill().getItem(i)->line);
}

void TQnExtContainerBase::ClearButtons()
{
    m_container->clearButtons();
}

void TQnExtContainerBase::BuildButtons()
{
    m_container->buildButtons();
}

void TQnExtContainerBase::ResetPrepared()
{
    // The flag is only set while a source is bound; without one there is nothing to prepare again.
    m_resetPrepared = GetMetaSource() != nullptr;
}

bool TQnExtContainerBase::takeNeedsPrepare()
{
    TQnMetaSource* source = GetMetaSource();
    // A source whose data was let go (designer mode ended, a preview
    // closed) is prepared again as one never prepared.
    const bool needed = source && (!source->IsPrepared() || !source->dataSet() || m_resetPrepared);
    // Cleared on every call, even when no source is bound, so one ResetPrepared forces exactly one
    // prepare: the next call gives true, the one after gives false again.
    m_resetPrepared = false;
    return needed;
}

void TQnExtContainerBase::prepareThen(const std::function<void()>& show)
{
    // The failure is held rather than propagated so that show still runs and the view gets its
    // commands even when Prepare throws.
    std::exception_ptr failure;
    if (takeNeedsPrepare()) {
        try {
            // takeNeedsPrepare gives true only with a source bound, so this pointer is not null
            // here.
            GetMetaSource()->Prepare();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    show();
    if (failure)
        std::rethrow_exception(failure);
}

TQnBitmapsBin* TQnExtContainerBase::GetBitmapsBin()
{
    return m_container->bitmapsBin();
}

QString TQnExtContainerBase::GetCaption()
{
    return m_container->componentCaption();
}

TQnMetaScript* TQnExtContainerBase::GetMetaScript()
{
    return m_metaScript;
}

void TQnExtContainerBase::SetBitmapsBin(TQnBitmapsBin* bin)
{
    m_container->setBitmapsBin(bin);
}

void TQnExtContainerBase::SetCaption(const QString& caption)
{
    m_container->setComponentCaption(caption);
}

void TQnExtContainerBase::SetPrepareEnabled(bool value)
{
    // Kept whether or not a source is bound; a bound source gets the value at once.
    m_prepareEnabled = value;
    if (TQnMetaSource* source = GetMetaSource())
        source->SetPrepareEnabled(value);
}

void TQnExtContainerBase::SetMissingSource(const QString& caption)
{
    m_missingSource = caption;
    // An empty caption clears the notice; any other caption shows MissingSourceText of it.
    m_container->setNotice(caption.isEmpty() ? QString() : MissingSourceText(caption));
}

void TQnExtContainerBase::SetMetaScript(TQnMetaScript* script)
{
    m_metaScript = script;
}

bool TQnExtContainerBase::isEnabled(const QString& line) const
{
    return m_enabledButtons->contains(line);
}

bool TQnExtContainerBase::addEnabled(const char* line, std::function<void(QObject*)> proc)
{
    const QString text = QString::fromUtf8(line);
    if (!isEnabled(text))
        return false;
    // The container gets the same text the enabled list matched.
    m_container->addButton(text, std::move(proc));
    return true;
}

QString TQnExtContainerBase::pascalScriptItems() const
{
    QString items;
    if (!m_metaScript)
        return items;
    // Items follow the document's script order, not the enabled list's order: scripts A, B, C with
    // enabled {C, A} give "A;C;". Enabled names the document no longer has are left out.
    for (int i = 0; i < m_metaScript->GetScriptCount(); ++i) {
        const QString& name = m_metaScript->GetScript(i)->Name;
        if (m_enabledScripts.contains(name))
            items += name + QLatin1Char(';');
    }
    return items;
}

QString TQnExtContainerBase::sqlScriptItems() const
{
    QString items;
    // With no SQL script list bound, the list is empty and the command is disabled later by
    // markScriptButtons.
    if (!m_sqlScripts)
        return items;
    for (int i = 0; i < m_sqlScripts->count(); ++i) {
        const QString& caption = m_sqlScripts->GetScript(i)->SQLCaption();
        if (m_enabledSQLScripts.contains(caption))
            items += caption + QLatin1Char(';');
    }
    return items;
}

void TQnExtContainerBase::addScriptCommands(std::function<void()> afterWrite)
{
    if (isEnabled(kRunPascalLine)) {
        m_container->addButtonLine();
        m_container->addDropButton(QString::fromUtf8(kRunPascalLine), pascalScriptItems(),
                                   [this, afterWrite](QObject* sender) {
                                       // afterWrite runs only when a run reports a write the
                                       // source reads; a press that only opened the list returns
                                       // false.
                                       if (runPascalScript(sender) && afterWrite)
                                           afterWrite();
                                   },
                                   -1);
    }
    if (isEnabled(kRunSQLLine)) {
        m_container->addButtonLine();
        m_container->addDropButton(QString::fromUtf8(kRunSQLLine), sqlScriptItems(),
                                   [this, afterWrite](QObject* sender) {
                                       if (runSQLScript(sender) && afterWrite)
                                           afterWrite();
                                   },
                                   -1);
    }
}

bool TQnExtContainerBase::offerScripts(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    // Anything that is not a command's own action returns false, so the caller goes on to treat it
    // as a choice.
    if (!action || dropChoice(action))
        return false;
    const TQnBillItem* item = nullptr;
    // Finds the bill item whose action is this one; the loop stops at the first match.
    for (int i = 0; i < m_container->bill().count() && !item; ++i)
        if (m_container->bill().getItem(i)->action == action)
            item = m_container->bill().getItem(i);
    QMenu* menu = item ? item->dropMenu.data() : nullptr;
    // True even with no menu or an empty one, so the command's own action never runs a script
    // itself.
    if (!menu || menu->isEmpty())
        return true;
    // The list opens under its button (at the visualizer when the tool bar is
    // hidden) on the script run last, so that Enter runs it again.
    QAction* current = nullptr;
    // The last checked choice is taken if there is one; otherwise the first choice that is not a
    // separator.
    for (QAction* choice : menu->actions())
        if (!choice->isSeparator() && (!current || choice->isChecked()))
            current = choice;
    QToolButton* button = item->toolButton;
    // Under the button's bottom-left corner when it is visible; otherwise at the centre of the
    // container.
    const QPoint at = button && button->isVisible() ? button->mapToGlobal(QPoint(0, button->height()))
                                                    : m_container->mapToGlobal(m_container->rect().center());
    menu->popup(at);
    // Set after popup so that the highlighted choice is the one Enter runs.
    menu->setActiveAction(current);
    return true;
}

bool TQnExtContainerBase::runPascalScript(QObject* sender)
{
    if (offerScripts(sender))
        return false;
    const QString name = choiceName(sender);
    // An empty name means the sender was not a choice.
    if (name.isEmpty() || !m_metaScript)
        return false;
    // What the script changes is shown once, when it has ended.
    const TQnSourceFollower::Hold hold;
    // Both guards are declared before the run so they cover all of it; the log is read at the end,
    // while it still lives.
    const TSqlWriteLog writes;
    // The script's record functions read the record this visualizer shows.
    TQnMetaSource* source = GetMetaSource();
    if (source) {
        source->FollowCurrentRecord();
        m_metaScript->ExecuteScriptForSource(source, name);
    }
    else
        m_metaScript->RunScript(name);
    // Statements the script wrote change the data as an SQL script does.
    return rereadAfterWrites(writes.writes());
}

namespace {

TVeskViewForm* documentWindowOf(QWidget* widget)
{
    // Starts at the parent and walks up to the first document window; gives nullptr when there is
    // none, including for a null widget.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* window = qobject_cast<TVeskViewForm*>(w))
            return window;
    return nullptr;
}

} // namespace

bool TQnExtContainerBase::rereadAfterWrites(const TSqlWrites& writes)
{
    // No writes: nothing is reread and the caller's afterWrite does not run.
    if (writes.isEmpty())
        return false;
    TQnMetaSource* source = GetMetaSource();
    if (TVeskViewForm* window = documentWindowOf(m_container))
        return window->RereadAfterScript(writes, source);
    // Outside a document window a write counts for the visualizer's source.
    if (source)
        source->RefreshEditDataSet();
    // Outside a window, any write counts as true, even when no source is bound.
    return true;
}

void TQnExtContainerBase::rereadOthersAfterWrites(const TSqlWrites& writes)
{
    // Nothing happens without writes or without an enclosing document window.
    if (TVeskViewForm* window = writes.isEmpty() ? nullptr : documentWindowOf(m_container))
        window->RereadAfterScript(writes, GetMetaSource(), false);
}

bool TQnExtContainerBase::runSQLScript(QObject* sender)
{
    if (offerScripts(sender))
        return false;
    const QString name = choiceName(sender);
    if (name.isEmpty() || !m_sqlScripts)
        return false;
    const int index = m_sqlScripts->IndexOfName(name);
    // A name the SQL list does not hold returns false without running anything.
    if (index < 0)
        return false;
    const TQnSourceFollower::Hold hold;
    const TSqlWriteLog writes;
    m_sqlScripts->GetScript(index)->Execute();
    // The visualizer reads its data anew after this when the script wrote
    // what its source reads; the record window and the scripts read the
    // source's edit table, so it is read anew too.
    return rereadAfterWrites(writes.writes());
}

void TQnExtContainerBase::rereadSource()
{
    TQnMetaSource* source = GetMetaSource();
    TDataSet* ds = source ? source->dataSet() : nullptr;
    // Every view of the source follows the rows read anew.
    if (ds && ds->active() && ds->state() == TDataSetState::dsBrowse)
        ds->refresh();
    m_container->update();
}

void TQnExtContainerBase::markScriptButtons()
{
    const QString pascal = QString::fromUtf8(kRunPascalLine);
    const QString sql = QString::fromUtf8(kRunSQLLine);
    for (int i = 0; i < m_container->bill().count(); ++i) {
        const TQnBillItem* item = m_container->bill().getItem(i);
        // Only the two script commands are touched, recognized by their exact line text.
        if (item->line != pascal && item->line != sql)
            continue;
        // An empty list builds no drop menu: the button becomes one here.
        if (item->toolButton) {
            item->toolButton->setPopupMode(QToolButton::MenuButtonPopup);
            // With no drop items, both the button and the action are disabled, so the command's
            // key does nothing either.
            item->toolButton->setEnabled(!item->dropItems.isEmpty());
        }
        if (item->action)
            item->action->setEnabled(!item->dropItems.isEmpty());
    }
}

void TQnExtContainerBase::readCaption(TQnIniFile* ini, const QString& section)
{
    // The current caption is the default, so a section without CONTAINER_CAPTION leaves it
    // unchanged.
    m_container->setComponentCaption(ini->ReadString(section, QStringLiteral("CONTAINER_CAPTION"),
                                                     m_container->componentCaption()));
}

void TQnExtContainerBase::writeCaption(TQnIniFile* ini, const QString& section)
{
    ini->WriteString(section, QStringLiteral("CONTAINER_CAPTION"), m_container->componentCaption());
}

void TQnExtContainerBase::ReadSettings(TQnIniFile* ini, const QString& section)
{
    // A null ini reads nothing and leaves every setting as it is.
    if (!ini)
        return;
    readCaption(ini, section);
    readLists(ini, section);
}

void TQnExtContainerBase::WriteSettings(TQnIniFile* ini, const QString& section)
{
    // A null ini writes nothing.
    if (!ini)
        return;
    writeCaption(ini, section);
    writeLists(ini, section);
}

void TQnExtContainerBase::readLists(TQnIniFile* ini, const QString& section)
{
    // The buttons have a section of their own: "PAGE_1_CONTAINER_2" keeps them in
    // "PAGE_1_CONTAINER_2_BUTTONS".
    m_enabledButtons->loadFromIni(ini, section + QStringLiteral("_BUTTONS"));
    ini->ReadStrings(section, QStringLiteral("ENABLED_SCRIPTS"), &m_enabledScripts);
    ini->ReadStrings(section, QStringLiteral("ENABLED_SQL_SCRIPTS"), &m_enabledSQLScripts);
}

void TQnExtContainerBase::writeLists(TQnIniFile* ini, const QString& section)
{
    ini->WriteStrings(section, QStringLiteral("ENABLED_SCRIPTS"), m_enabledScripts);
    ini->WriteStrings(section, QStringLiteral("ENABLED_SQL_SCRIPTS"), m_enabledSQLScripts);
    m_enabledButtons->saveToIni(ini, section + QStringLiteral("_BUTTONS"));
}
