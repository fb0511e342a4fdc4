// The designer's commands on the document's objects: connections, virtual
// databases, meta sources, links, transfers, scripts and the variables.
#include "viewer/designer_commands.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/ui/container.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/ui/ui_service.h"
#include "viewer/designer_links.h"
#include "viewer/designer_page_commands.h"
#include "viewer/designer_tree.h"
#include "viewer/source_users.h"
#include "viewer/document_properties.h"
#include "viewer/ext_container.h"
#include "viewer/replication_wizard.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <memory>

namespace {

// Gives nullptr for a missing selection, so the qobject_cast that follows fails its check instead
// of dereferencing a null node.
QObject* objectOf(TQnDesignerNode* node)
{
    return node ? node->Object() : nullptr;
}

} // namespace

// ---- connections ----

void TQnDesignerCommands::AddConnection(bool bySample)
{
    TQnConnectionList& list = m_form.ConnectionList();
    TQnConnectionDescriptor* descriptor = nullptr;
    // By sample, the selected node's text picks the connection to copy. With no selection nothing
    // is added.
    if (bySample) {
        TQnDesignerNode* node = m_tree.Selected();
        if (!node)
            return;
        list.SelectConnection(node->BaseText());
        descriptor = list.AddConnectionBySample();
    } else {
        descriptor = list.AddConnection();
    }
    // With no descriptor, the tree, log and selection stay untouched.
    if (!descriptor)
        return;
    // The node goes under the connections root, labelled with the new alias.
    TQnDesignerNode* node = m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtConnections), dnNone, descriptor->alias());
    m_tree.Redraw();
    m_form.log(QStringLiteral("Добавлено подключение: %1").arg(descriptor->alias()));
    done(node);
}

void TQnDesignerCommands::EditConnection()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnConnectionList& list = m_form.ConnectionList();
    // The old alias is kept for the log line, because the edit may rename the connection; the node
    // takes the alias it has afterwards.
    const QString old = node->BaseText();
    list.SelectConnection(old);
    // An alias the list cannot match, or a refused edit, leaves the tree as it was.
    if (!list.CurrentConnection() || !list.EditConnection())
        return;
    m_tree.SetNodeText(node, list.CurrentConnection()->alias());
    m_tree.Redraw();
    m_form.log(QStringLiteral("Отредактировано подключение: %1").arg(old));
    done(node);
}

void TQnDesignerCommands::DeleteConnection()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnConnectionList& list = m_form.ConnectionList();
    const QString alias = node->BaseText();
    // The node's text selects the connection. The node is removed only after the list has deleted
    // the connection.
    list.SelectConnection(alias);
    if (!list.CurrentConnection() || !list.DeleteConnection())
        return;
    m_form.log(QStringLiteral("Удалено подключение: %1").arg(alias));
    m_tree.RemoveNode(node);
    done(nullptr);
}

// ---- virtual databases ----

void TQnDesignerCommands::AddDatabase()
{
    // Without a CDS session there is no database to create.
    TQnCDSSession* session = m_form.CDSSession();
    if (!session)
        return;
    TQnCDSDatabase* database = session->NewDatabase();
    if (!database)
        return;
    // The new database gets the document's meta source list before it gets its tree node and its
    // clear-data menu item, both named after it.
    database->SetMetaSourceList(&m_form.MetaSourceList());
    TQnDesignerNode* node = m_tree.AddDatabaseNode(database);
    m_form.AddClearDataMenuItem(database->DatabaseName());
    m_form.log(QStringLiteral("Добавлено вирутальная БД: %1").arg(database->DatabaseName()));
    done(node);
}

void TQnDesignerCommands::AddTable(QObject* object)
{
    // The database arrives as a QObject. A non-database, or one with no node under the databases
    // root, returns before any table is created.
    auto* database = qobject_cast<TQnCDSDatabase*>(object);
    TQnDesignerNode* databaseNode =
        database ? m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtDatabases), database) : nullptr;
    if (!databaseNode)
        return;
    TMemTable* table = database->NewTable();
    if (!table)
        return;
    // The name is read back from the database after NewTable, so the node and the log show the
    // name the database gave the table.
    const QString name = database->GetNameOfTable(table);
    TQnDesignerNode* node = m_tree.AddNode(databaseNode, dnCDSTable, name, table);
    m_tree.Redraw();
    m_form.log(QStringLiteral("Добавлена вирутальная таблица: %1").arg(name));
    done(node);
}

void TQnDesignerCommands::EditDatabase()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node));
    if (!database || !m_form.CDSSession())
        return;
    // The old name is taken before the edit, so the clear-data menu item bearing that text can be
    // renamed.
    const QString old = node->BaseText();
    if (!m_form.CDSSession()->EditDatabase(database))
        return;
    // The clear-data menu follows a new name.
    if (QMenu* menu = m_form.ClearDataMenu())
        for (QAction* item : menu->actions())
            if (item->text() == old)
                item->setText(database->DatabaseName());
    // Child nodes are removed from the last index down, then rebuilt from the database's tables,
    // so tables added, renamed or dropped in the editor all show. With 3 children, indices 2, 1
    // and 0 go in turn, and each index stays valid.
    while (node->childCount() > 0)
        m_tree.RemoveNode(node->Child(node->childCount() - 1));
    for (int k = 0; k < database->GetTableCount(); ++k)
        m_tree.AddNode(node, dnCDSTable, database->GetTableName(k), database->GetTable(k));
    m_tree.SetNodeText(node, database->DatabaseName());
    m_tree.Redraw();
    m_form.UpdateActions();
    done(node);
}

void TQnDesignerCommands::EditTable()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* table = qobject_cast<TMemTable*>(objectOf(node));
    // A table's database is the object of its parent node; a table node under anything else
    // returns.
    auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node ? node->ParentNode() : nullptr));
    if (!table || !database || !database->EditTable(table))
        return;
    const QString name = database->GetNameOfTable(table);
    m_tree.SetNodeText(node, name);
    m_tree.Redraw();
    m_form.log(QStringLiteral("Отредактирована вирутальная таблица: %1").arg(name));
    done(node);
}

void TQnDesignerCommands::DeleteDatabase()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node));
    // The checks stop at a non-database selection or a missing session before the session is asked
    // to delete.
    if (!database || !m_form.CDSSession() || !m_form.CDSSession()->DeleteDatabase(database))
        return;
    m_tree.RemoveNode(node);
    done(nullptr);
}

void TQnDesignerCommands::DeleteTable()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* table = qobject_cast<TMemTable*>(objectOf(node));
    auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node ? node->ParentNode() : nullptr));
    if (!table || !database)
        return;
    // The name is taken while the table still belongs to the database, for the log line after
    // deletion.
    const QString name = database->GetNameOfTable(table);
    if (!database->DeleteTable(table))
        return;
    m_form.log(QStringLiteral("Удалена вирутальная таблица: %1").arg(name));
    m_tree.RemoveNode(node);
    done(nullptr);
}

// ---- meta sources ----

bool TQnDesignerCommands::RunSourceEditor(TQnMetaSource* source, const QString& remembered)
{
    TQnMetaSourceList& list = m_form.MetaSourceList();
    // Loops until the editor is cancelled (false) or yields an accepted caption (true).
    for (;;) {
        // Each run starts from `remembered`, so a refused caption is not what the editor reopens
        // with. In AddSource, `remembered` is read before the sample's settings are copied, so the
        // created caption replaces any caption the copy set.
        source->SetCaption(remembered);
        if (!source->EditComponent())
            return false;
        const QString caption = source->Caption();
        if (caption.trimmed().isEmpty()) {
            uiService().showMessage(QStringLiteral("Имя источника не может быть пустым"));
            continue;
        }
        bool taken = false;
        // Case-insensitive scan over every other source, stopping at the first match.
        for (int i = 0; i < list.GetCount() && !taken; ++i) {
            TQnMetaSource* other = list.GetItem(i);
            taken = other != source && other->Caption().compare(caption, Qt::CaseInsensitive) == 0;
        }
        // A clash passes when the caption equals `remembered` exactly. Example: with `remembered`
        // "Orders", typing "Orders" passes even if another source is "orders". Typing "Orders2"
        // when "orders2" exists is refused and the editor reopens.
        if (taken && caption != remembered) {
            uiService().showMessage(QStringLiteral("Источник с именем %1 уже существует").arg(caption));
            continue;
        }
        return true;
    }
}

void TQnDesignerCommands::AddSource(TQnMetaSource* sample)
{
    TQnMetaSourceList& list = m_form.MetaSourceList();
    // The unique_ptr owns the source until it is accepted, so a cancelled editor frees it. After
    // acceptance, release hands it to the list.
    std::unique_ptr<TQnMetaSource> source(list.CreateSource());
    // The ADO connection templates are listed into the new source before the editor runs.
    m_form.ConnectionList().ListADOConnections(&source->ConnectionTemplates());
    const QString remembered = source->Caption();
    if (sample)
        sample->CopySettingsTo(*source);
    if (!RunSourceEditor(source.get(), remembered))
        return;
    TQnMetaSource* added = source.release();
    list.Add(added);
    // Links that name it (a source of that name deleted before) reach it now.
    m_form.Coordinator().Attach();
    TQnDesignerNode* node = m_tree.AddSourceNode(added);
    m_form.log(QStringLiteral("Добавлен источник: %1").arg(added->Caption()));
    done(node);
}

void TQnDesignerCommands::EditSource()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* source = qobject_cast<TQnMetaSource*>(objectOf(node));
    if (!source)
        return;
    const QString old = source->Caption();
    // `old` serves both as the caption restored on each editor run and as the name written to the
    // log.
    if (RunSourceEditor(source, old)) {
        DesignerShowSourceAnew(m_form, source);
        m_tree.SetNodeText(node, source->Caption());
        m_tree.Redraw();
        m_form.log(QStringLiteral("Отредактирован источник: %1").arg(old));
        done(node);
    }
    // Focus returns to the tree whether or not the edit was accepted.
    m_tree.Tree()->setFocus();
}

void TQnDesignerCommands::DeleteSource()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* source = qobject_cast<TQnMetaSource*>(objectOf(node));
    if (!source)
        return;
    const QString caption = source->Caption();
    // The users are gathered while the source still exists. Their visualizer, link and charge
    // lists decide what is refreshed after deletion.
    const TQnSourceUsers users(m_form, source);
    if (!uiService().confirmOk(users.DeleteQuestion(caption)))
        return;
    m_form.log(QStringLiteral("Удалён источник: %1").arg(caption));
    // The link state is taken before Release and delete, so the comparison afterwards includes
    // whatever they change in the links.
    const TDesignerLinkState before = DesignerLinkState(m_form);
    users.Release(caption);
    // The source is freed after Release, which is given the caption copied beforehand. Nothing
    // after this line reads `source`.
    delete source;
    DesignerRefreshPictures(m_form, users.Visualizers());
    m_tree.RemoveNode(node);
    // The links branch is rebuilt only when some link referred to the source, and the tree is
    // redrawn for charges only when a charge did.
    if (!users.Links().isEmpty())
        m_tree.BuildLinks();
    if (!users.Charges().isEmpty())
        m_tree.Redraw();
    // The sources it was a master of show all their rows at once.
    DesignerApplyLinks(m_form, before);
    done(nullptr);
}

// ---- links ----

void TQnDesignerCommands::AddLink()
{
    // The snapshot is taken before AddLink, so the new link's dependent source is re-read at once
    // by DesignerApplyLinks.
    const TDesignerLinkState before = DesignerLinkState(m_form);
    TQnFilterStruct* link = m_form.Coordinator().AddLink();
    if (!link)
        return;
    TQnDesignerNode* node = m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtLinks), dnLink, link->NAME, nullptr, link);
    m_tree.Redraw();
    DesignerApplyLinks(m_form, before);
    done(node);
}

// ---- transfers ----

void TQnDesignerCommands::AddCharge(const QString& group)
{
    // The unique_ptr owns the charge until NewCharge accepts it; a refusal frees it.
    auto charge = std::make_unique<TQnDBCharge>();
    // A non-empty group presets the charge's Yoke.
    if (!group.isEmpty())
        charge->SetYoke(group);
    TQnConnectionList& connections = m_form.ConnectionList();
    charge->SetBDESession(connections.BDESession());
    // The CDS session is attached only when the connection list has one.
    if (TQnCDSSession* session = connections.GetCDSSession())
        charge->SetCDSSession(session);
    connections.ListADOConnections(&charge->ConnectionTemplates());
    if (!m_form.ChargeList().NewCharge(charge.get()))
        return;
    TQnDBCharge* added = charge.release();
    // The node PlaceCharge returns is the one selected.
    TQnDesignerNode* node = m_tree.PlaceCharge(added);
    done(node);
}

void TQnDesignerCommands::EditCharge()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* charge = qobject_cast<TQnDBCharge*>(objectOf(node));
    if (!charge)
        return;
    const QString oldGroup = charge->Yoke();
    // The templates are cleared and then relisted, so the editor sees the current connections and
    // not those of an earlier edit.
    charge->ConnectionTemplates().clear();
    m_form.ConnectionList().ListADOConnections(&charge->ConnectionTemplates());
    if (!m_form.ChargeList().EditCharge(charge))
        return;
    // A changed Yoke moves the node. It is placed under its new group first, then the old node is
    // removed.
    if (charge->Yoke() != oldGroup) {
        TQnDesignerNode* placed = m_tree.PlaceCharge(charge);
        m_tree.RemoveNode(node);
        TQnDesignerNode* root = m_tree.Root(TQnDesignerTree::rtCharges);
        // Only the first group left with no children is reported, and then the loop stops.
        // Example: moving the only charge of group A into group B leaves A empty, and A is
        // reported.
        for (int i = 0; i < root->childCount(); ++i)
            if (root->Child(i)->childCount() == 0) {
                // A copy: the node holding the name goes on the way.
                const QString emptied = root->Child(i)->BaseText();
                m_tree.ChargeGroupRemoved(emptied);
                break;
            }
        m_tree.Redraw();
        done(placed);
        return;
    }
    // With the same group, only the label follows the caption.
    m_tree.SetNodeText(node, charge->ComponentCaption());
    m_tree.Redraw();
    done(node);
}

void TQnDesignerCommands::DeleteCharge()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* charge = qobject_cast<TQnDBCharge*>(objectOf(node));
    if (!charge)
        return;
    // The group is read before deletion. It is removed from the list once no remaining charge uses
    // it.
    const QString group = charge->Yoke();
    TQnDBChargeList& list = m_form.ChargeList();
    if (!list.DeleteCharge(charge))
        return;
    m_tree.RemoveNode(node);
    if (!list.GroupInUse(group))
        list.RemoveGroup(group);
    done(nullptr);
}

// ---- scripts ----

void TQnDesignerCommands::AddPascalScript()
{
    TQnMetaScript& scripts = m_form.MetaScript();
    // The default name is Script_N, where N is the current script count; with three scripts it is
    // Script_3.
    QString name = QStringLiteral("Script_%1").arg(scripts.GetScriptCount());
    TScript* script = nullptr;
    // A name refused is asked again as typed, for correction.
    while (!script) {
        // Cancelling the query ends the command without adding a script.
        if (!uiService().inputQuery(QStringLiteral("Добавление скрипта"), QStringLiteral("Имя скрипта"), name))
            return;
        script = scripts.AddScript(name);
    }
    TQnDesignerNode* node =
        m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtPascalScripts), dnNone, script->Name, nullptr, nullptr, 41);
    done(node);
}

void TQnDesignerCommands::CheckSQLScriptName(const TQnSQLScript& edited, const TQnSQLScript* own) const
{
    // An empty caption throws first. Then every listed script except `own` (compared by pointer)
    // is checked, ignoring letter case.
    const QString caption = edited.SQLCaption();
    if (caption.isEmpty())
        throw EQnError(QStringLiteral("Скрипт имеет пустое имя"));
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    // When `own` is null, as for a script not yet in the list, every listed script counts as a
    // clash candidate.
    for (int i = 0; i < scripts.count(); ++i) {
        const TQnSQLScript* other = scripts.GetScript(i);
        if (other != own && other->SQLCaption().compare(caption, Qt::CaseInsensitive) == 0)
            throw EQnError(QStringLiteral("SQL скрипт с именем %1 уже существует").arg(caption));
    }
}

void TQnDesignerCommands::prepareSQLScript(TQnSQLScript* script)
{
    // Before a change is applied, the edited object (sender) is checked with `script` as its own.
    // The script's present name is therefore no clash, and a bad name throws EQnError.
    script->setBeforeApplyChange([this, script](QObject* sender) {
        if (auto* edited = qobject_cast<TQnSQLScript*>(sender))
            CheckSQLScriptName(*edited, script);
    });
    // Macro text in the script is handed to the window's ReplaceSQLMacros.
    script->setOnMacroReplace(
        [this](QObject* sender, const QString& text) { return m_form.ReplaceSQLMacros(sender, text); });
    // The templates are cleared before relisting, so repeated edits do not accumulate entries.
    script->connectionTemplates().clear();
    m_form.ConnectionList().ListADOConnections(&script->connectionTemplates());
    // The editor offers and previews the variables with the values they have now
    // (actions may have set them since the document opened).
    giveVariables(script);
}

void TQnDesignerCommands::giveVariables(TQnSQLScript* script)
{
    // Names, values and action names are read from the environment separately and handed to the
    // script in one call.
    QStringList names, values, actions;
    m_form.Environment().GetVariableNames(&names);
    m_form.Environment().GetVariableValues(&values);
    m_form.Environment().GetVariableActionNames(&actions);
    script->SetVariables(names, values, actions);
}

void TQnDesignerCommands::AddSQLScript()
{
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    auto script = std::make_unique<TQnSQLScript>();
    script->setBdeSession(m_form.ConnectionList().BDESession());
    script->setOnDBConnect(
        [this](QObject* sender, const QString& name) { m_form.MetaSourceListDBConnect(sender, name); });
    // The default caption is SQL_N, where N is the current count; the first script gets SQL_0.
    script->setSQLCaption(QStringLiteral("SQL_%1").arg(scripts.count()));
    prepareSQLScript(script.get());
    // A cancelled edit frees the script through the unique_ptr. `added` keeps a raw pointer before
    // the move hands ownership to the list.
    if (!script->Edit())
        return;
    TQnSQLScript* added = script.get();
    scripts.Add(std::move(script));
    TQnDesignerNode* node = m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtSQLScripts), dnSQLScript,
                                           added->SQLCaption(), added, nullptr, 45);
    done(node);
}

void TQnDesignerCommands::EditSQLScript()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    // The script is found by the node's text; a name the list does not know returns.
    const int index = scripts.IndexOfName(node->BaseText());
    if (index < 0)
        return;
    TQnSQLScript* script = scripts.GetScript(index);
    // Scripts read from the document get the name check as well.
    prepareSQLScript(script);
    if (!script->Edit())
        return;
    m_tree.SetNodeText(node, script->SQLCaption());
    done(node);
}

void TQnDesignerCommands::EditEnvironment()
{
    TQnEnvironment& environment = m_form.Environment();
    if (!environment.Edit())
        return;
    // Each variable once, as it is now.
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    // Every SQL script gets the edited variables. Then the variables branch is rebuilt and its
    // root selected.
    for (int i = 0; i < scripts.count(); ++i)
        giveVariables(scripts.GetScript(i));
    m_tree.BuildVariables();
    done(m_tree.Root(TQnDesignerTree::rtVariables));
}
