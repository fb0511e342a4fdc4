/*
 * Binds the form's actions by name to designer commands. Each handler catches EQnError, logs it
 * and shows it. Commands read the tree's selected node and dispatch on its kind and its parent's
 * kind. They change the model through the form (connections, sources, coordinator links, charges,
 * pages, visualizers) and then fix up the matching tree nodes. Most finish through done, which
 * marks the document modified, reselects a node and refreshes the tree actions. Link changes
 * capture DesignerLinkState before the change and hand it to DesignerApplyLinks afterwards.
 */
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

// Accepts a null node, so that SetActive and CreateTableSources can cast the node's object inside
// a single condition.
QObject* objectOf(TQnDesignerNode* node)
{
    return node ? node->Object() : nullptr;
}

} // namespace

TQnDesignerCommands::TQnDesignerCommands(TVeskViewForm& form, TQnDesignerTree& tree)
    : m_form(form), m_tree(tree)
{
    // Each name must match an action that FindAction returns. For a null action Qt's connect fails
    // with only a warning, and the command stays unbound.
    connectAction("actAddInnerNode", &TQnDesignerCommands::AddInner);
    connectAction("actAddNode", &TQnDesignerCommands::Add);
    connectAction("actAddMaketNode", &TQnDesignerCommands::AddBySample);
    connectAction("actEditNode", &TQnDesignerCommands::Edit);
    connectAction("actDeleteNode", &TQnDesignerCommands::Delete);
    connectAction("actUpNode", &TQnDesignerCommands::Up);
    connectAction("actDownNode", &TQnDesignerCommands::Down);
    connectAction("actPreviewNode", &TQnDesignerCommands::Preview);
    connectAction("actSetActive", &TQnDesignerCommands::SetActive);
    connectAction("actExecute", &TQnDesignerCommands::Execute);
    connectAction("actCreateTableSources", &TQnDesignerCommands::CreateTableSources);
    connectAction("actAddControl", &TQnDesignerCommands::AddVisualizer);
    connectAction("actDeleteControl", &TQnDesignerCommands::DeleteVisualizer);

    // Tool commands get the same EQnError handling as connectAction, but do not refresh the tree
    // actions afterwards.
    auto connectTool = [this](const char* name, std::function<void()> fn) {
        connect(action(name), &QAction::triggered, this, [this, fn] {
            try {
                fn();
            } catch (const EQnError& e) {
                m_form.log(QStringLiteral("Ошибка: ") + e.message());
                uiService().error(e.message());
            }
        });
    };
    connectTool("actTreeRefresh", [this] { m_tree.Refresh(); });
    connectTool("actTuneSource", [this] { DesignerTuneSource(m_form); });
    connectTool("actTuneControlButtons", [this] {
        // The layout manager's selection is tried first, so buttons can be chosen for a snapshot
        // selected on the page as well as for a tree node.
        if (TQnContainer* container = selectedContainer())
            DesignerChooseButtons(m_form, container);
    });
    // The action's checked state at the moment it triggers is passed on as the hide flag.
    connectTool("actHideButtons", [this] { DesignerHideButtons(m_form, action("actHideButtons")->isChecked()); });
    connectTool("actEditBitmapBin", [this] { DesignerEditBitmapBin(m_form); });
    connectTool("actSecurityMode", [this] {
        DesignerChangeAccessMode(m_form);
        // The actions are refreshed right after the mode change so that their states match it.
        m_form.UpdateActions();
    });
    connectTool("actProperty", [this] { EditDocumentProperties(m_form); });
    connectTool("actReplicationWizard", [this] {
        // What the wizard added before a failure or a Cancel is shown as well.
        struct Rebuild
        {
            // The destructor runs both on a normal return and while an EQnError propagates to
            // connectTool's catch. Either way the sources and charges are rebuilt and the document
            // is marked modified.
            TQnDesignerCommands* self;
            ~Rebuild()
            {
                self->m_tree.BuildSources();
                self->m_tree.BuildCharges();
                self->m_form.SetModified();
            }
        } rebuild{this};
        RunReplicationWizard(m_form);
    });
    connectTool("actSetPassword", [this] {
        // A password change marks the document modified and refreshes the actions, the same as
        // unsetting it below.
        m_form.VeskFile().setPassword();
        m_form.SetModified();
        m_form.UpdateActions();
    });
    connectTool("actUnsetPassword", [this] {
        m_form.VeskFile().unsetPassword();
        m_form.SetModified();
        m_form.UpdateActions();
    });
}

QAction* TQnDesignerCommands::action(const char* name) const
{
    // Looks the action up by its Latin-1 object name. A null result makes the connect in the
    // callers fail.
    return m_form.FindAction(QString::fromLatin1(name));
}

void TQnDesignerCommands::connectAction(const char* name, void (TQnDesignerCommands::*command)())
{
    // The member pointer is captured by value and called on this. UpdateTreeActions runs after the
    // command returns or after its EQnError is handled.
    connect(action(name), &QAction::triggered, this, [this, command] {
        try {
            (this->*command)();
        } catch (const EQnError& e) {
            m_form.log(QStringLiteral("Ошибка: ") + e.message());
            uiService().error(e.message());
        }
        m_tree.UpdateTreeActions();
    });
}

// The model changed: the document is modified and the node selected.
void TQnDesignerCommands::done(TQnDesignerNode* select)
{
    m_form.SetModified();
    // A null node keeps the current selection. The deletions pass null because their node is
    // already gone.
    if (select)
        m_tree.SelectNode(select);
    m_tree.UpdateTreeActions();
}

TQnContainer* TQnDesignerCommands::selectedContainer() const
{
    // The active page's layout selection wins. Only when it is empty does a visualizer node
    // selected in the tree count.
    if (TQnLayoutManager* manager = m_form.PageControl()->ActiveManager())
        if (manager->Selected())
            return manager->Selected();
    TQnDesignerNode* node = m_tree.Selected();
    // Any other node kind, or an object that is not a container, gives null.
    return node && node->Kind() == dnVisualizer ? qobject_cast<TQnContainer*>(node->Object()) : nullptr;
}

// ---- the tree commands ----

void TQnDesignerCommands::AddInner()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    // Adds a child inside the selected node, dispatching on the node's own kind. A charge group
    // passes its text as the group of the new charge.
    switch (node->Kind()) {
    case dnConnectionList: AddConnection(false); break;
    case dnCDSDatabase: AddTable(node->Object()); break;
    case dnMetaSourceList: AddSource(nullptr); break;
    case dnPageControl: AddPage(); break;
    case dnCoordinator: AddLink(); break;
    case dnMetaScript: AddPascalScript(); break;
    case dnCDSSession: AddDatabase(); break;
    case dnChargeList: AddCharge(QString()); break;
    case dnChargeGroup: AddCharge(node->BaseText()); break;
    case dnPage:
        // The page is made current first because AddVisualizer adds to whatever page is current.
        if (auto* page = qobject_cast<QWidget*>(node->Object())) {
            m_form.PageControl()->setCurrentWidget(page);
            AddVisualizer();
        }
        break;
    case dnSQLScriptList: AddSQLScript(); break;
    default: break;
    }
}

void TQnDesignerCommands::Add()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnDesignerNode* parent = node->ParentNode();
    const TDesignerNodeKind kind = node->Kind();
    const TDesignerNodeKind parentKind = parent ? parent->Kind() : dnNone;
    // Adds a sibling of the selected node, so most tests look at the parent's kind. For example, a
    // table node under a database calls AddTable with that database. The first matching test wins.
    if (kind == dnCDSDatabase && parentKind == dnCDSSession)
        AddDatabase();
    else if (parentKind == dnCDSDatabase)
        AddTable(parent->Object());
    else if (parentKind == dnMetaSourceList)
        AddSource(nullptr);
    else if (kind == dnCharge && parentKind == dnChargeGroup)
        AddCharge(parent->BaseText());
    else if (kind == dnVisualizer && parentKind == dnPage) {
        if (auto* page = qobject_cast<QWidget*>(parent->Object())) {
            m_form.PageControl()->setCurrentWidget(page);
            AddVisualizer();
        }
    } else if (kind == dnPage)
        AddPage();
    else if (kind == dnLink)
        AddLink();
    else if (parentKind == dnConnectionList)
        AddConnection(false);
    else if (parentKind == dnMetaScript)
        AddPascalScript();
    else if (kind == dnSQLScript)
        AddSQLScript();
}

void TQnDesignerCommands::AddBySample()
{
    TQnDesignerNode* node = m_tree.Selected();
    // A sample needs a parent node: only children of the connection list or of the source list act
    // as templates. For sources, the selected source itself is the template.
    if (!node || !node->ParentNode())
        return;
    if (node->ParentNode()->Kind() == dnConnectionList)
        AddConnection(true);
    else if (node->ParentNode()->Kind() == dnMetaSourceList)
        AddSource(qobject_cast<TQnMetaSource*>(node->Object()));
}

void TQnDesignerCommands::Edit()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    // List-level nodes and a few kinds are handled by their own kind and return. Every other node
    // falls through to the parent-kind tests below.
    switch (node->Kind()) {
    case dnConnectionList:
        // EditList reports whether the user accepted. Only then is the branch rebuilt and the
        // document marked modified.
        if (m_form.ConnectionList().EditList()) {
            m_tree.BuildConnections();
            done(node);
        }
        return;
    case dnCDSDatabase: EditDatabase(); return;
    case dnCharge: EditCharge(); return;
    case dnCoordinator: {
        // The link state is captured before the dialog opens so that DesignerApplyLinks can
        // compare it with the edited links.
        const TDesignerLinkState before = DesignerLinkState(m_form);
        if (m_form.Coordinator().EditLinks()) {
            m_tree.BuildLinks();
            m_form.Coordinator().ApplyLinks();
            DesignerApplyLinks(m_form, before);
            done(node);
        }
        return;
    }
    case dnEnvironment: EditEnvironment(); return;
    case dnMetaScript:
        if (m_form.MetaScript().EditScripts()) {
            m_tree.BuildPascalScripts();
            done(node);
        }
        return;
    default: break;
    }
    TQnDesignerNode* parent = node->ParentNode();
    const TDesignerNodeKind parentKind = parent ? parent->Kind() : dnNone;
    if (parentKind == dnConnectionList) {
        EditConnection();
    } else if (node->Kind() == dnVisualizer && parentKind == dnPage) {
        EditVisualizer();
    } else if (parentKind == dnVisualizer) {
        auto* container = qobject_cast<TQnContainer*>(parent->Object());
        if (!container)
            return;
        bool changed = false;
        // The children of a visualizer are told apart only by their text, so these strings must
        // match the texts the tree gives those nodes.
        if (node->BaseText() == QStringLiteral("Кнопки"))
            changed = DesignerChooseButtons(m_form, container);
        else if (node->BaseText() == QStringLiteral("Pascal скрипты"))
            changed = DesignerChooseScripts(m_form, container, false);
        else if (node->BaseText() == QStringLiteral("SQL скрипты"))
            changed = DesignerChooseScripts(m_form, container, true);
        if (changed)
            done(node);
    } else if (parentKind == dnMetaScript) {
        // ChooseScript can change the name through the reference. The node then shows the name it
        // returns.
        QString name = node->BaseText();
        if (m_form.MetaScript().ChooseScript(name, true)) {
            m_tree.SetNodeText(node, name);
            done(node);
        }
    } else if (node->Kind() == dnMetaSource) {
        EditSource();
    } else if (node->Kind() == dnCDSTable) {
        EditTable();
    } else if (node->Kind() == dnLink) {
        // Link nodes hold a plain pointer, not a QObject, so the pointer is checked against the
        // coordinator's list before it is used.
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        const TDesignerLinkState before = DesignerLinkState(m_form);
        if (m_form.Coordinator().Links().IndexOf(link) >= 0 && m_form.Coordinator().EditLink(link)) {
            m_tree.SetNodeText(node, link->NAME);
            m_tree.Redraw();
            DesignerApplyLinks(m_form, before);
            done(node);
        }
    } else if (node->Kind() == dnPage) {
        auto* page = qobject_cast<QWidget*>(node->Object());
        if (page && DesignerEditPage(m_form, page)) {
            // The node text is read back from the page's tab after DesignerEditPage.
            m_tree.SetNodeText(node, m_form.PageControl()->tabText(m_form.PageControl()->indexOf(page)));
            m_tree.SelectNode(node);
        }
    } else if (node->Kind() == dnSQLScript) {
        EditSQLScript();
    }
}

void TQnDesignerCommands::Delete()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnDesignerNode* parent = node->ParentNode();
    const TDesignerNodeKind parentKind = parent ? parent->Kind() : dnNone;
    // Kinds with their own delete command are dispatched first, ahead of the parent-kind tests.
    switch (node->Kind()) {
    case dnCDSDatabase: DeleteDatabase(); return;
    case dnCDSTable: DeleteTable(); return;
    case dnMetaSource: DeleteSource(); return;
    case dnVisualizer: DeleteVisualizer(); return;
    default: break;
    }
    if (parentKind == dnConnectionList) {
        DeleteConnection();
    } else if (parentKind == dnMetaScript) {
        const QString name = node->BaseText();
        if (!uiService().confirmOk(QStringLiteral("Вы действительно хотите удалить %1").arg(name)))
            return;
        m_form.MetaScript().DeleteScript(name);
        m_tree.RemoveNode(node);
        done(nullptr);
    } else if (node->Kind() == dnPage) {
        auto* page = qobject_cast<QWidget*>(node->Object());
        // The node is removed only when DesignerDeletePage reports the page deleted. The control
        // actions update because the page count changed.
        if (page && DesignerDeletePage(m_form, page)) {
            m_tree.RemoveNode(node);
            m_form.UpdateControlActions();
            done(nullptr);
        }
    } else if (node->Kind() == dnLink) {
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        const TDesignerLinkState before = DesignerLinkState(m_form);
        if (m_form.Coordinator().Links().IndexOf(link) >= 0 && m_form.Coordinator().DeleteLink(link)) {
            m_tree.RemoveNode(node);
            DesignerApplyLinks(m_form, before);
            done(nullptr);
        }
    } else if (node->Kind() == dnCharge) {
        DeleteCharge();
    } else if (node->Kind() == dnSQLScript) {
        TQnSQLScriptList& scripts = m_form.SQLScriptList();
        // A script not found by name returns without asking the user.
        const int index = scripts.IndexOfName(node->BaseText());
        if (index < 0 ||
            !uiService().confirmOk(QStringLiteral("Вы действительно хотите удалить %1").arg(node->BaseText())))
            return;
        scripts.removeAt(index);
        m_tree.RemoveNode(node);
        done(nullptr);
    }
}

void TQnDesignerCommands::Up()
{
    moveSelected(-1);
}

void TQnDesignerCommands::Down()
{
    moveSelected(1);
}

// step is -1 for Up and 1 for Down. target is the node's new row among its siblings.
void TQnDesignerCommands::moveSelected(int step)
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node || !node->ParentNode())
        return;
    TQnDesignerNode* parent = node->ParentNode();
    const int index = parent->indexOfChild(node);
    const int target = index + step;
    switch (node->Kind()) {
    case dnMetaSource: {
        // Sources are bounded by the tree's sibling count. For example, the third source moving up
        // exchanges with its neighbour's source in the source list, and the node moves to row 1.
        if (target < 0 || target >= parent->childCount())
            return;
        auto* a = qobject_cast<TQnMetaSource*>(node->Object());
        auto* b = qobject_cast<TQnMetaSource*>(parent->Child(target)->Object());
        if (!a || !b)
            return;
        m_form.MetaSourceList().Exchange(a, b);
        m_tree.MoveNode(node, target);
        done(node);
        break;
    }
    case dnCDSTable: {
        auto* database = qobject_cast<TQnCDSDatabase*>(parent->Object());
        auto* table = qobject_cast<TMemTable*>(node->Object());
        if (!database || !table)
            return;
        // Bounds come from the database's own table list, while the tree node moves to its sibling
        // row plus step.
        const int from = database->IndexOfTableObject(table);
        if (from < 0 || from + step < 0 || from + step >= database->GetTableCount())
            return;
        database->ExchangeTables(from, from + step);
        m_tree.MoveNode(node, target);
        done(node);
        break;
    }
    case dnLink: {
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        TQnMetaCoordinator& coordinator = m_form.Coordinator();
        if (coordinator.Links().IndexOf(link) < 0)
            return;
        // MoveUp and MoveDown report whether the link moved. The tree follows only when they
        // succeed.
        if (step < 0 ? coordinator.MoveUp(link) : coordinator.MoveDown(link)) {
            m_tree.MoveNode(node, target);
            done(node);
        }
        break;
    }
    case dnCharge: {
        auto* charge = qobject_cast<TQnDBCharge*>(node->Object());
        TQnDBChargeList& list = m_form.ChargeList();
        const int from = charge ? list.IndexOf(charge) : -1;
        // For example, the first charge moving up gives from + step = -1 and returns with nothing
        // changed.
        if (from < 0 || from + step < 0 || from + step >= list.Count())
            return;
        list.Exchange(from, from + step);
        // The neighbour in the list may stand in another group: the branch
        // shows the list's order again.
        const bool expanded = parent->isExpanded();
        // Rebuilding recreates every charge node, so the moved charge is found again by its
        // object. Its group then gets the expanded state of the old group.
        m_tree.BuildCharges();
        TQnDesignerNode* moved = m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtCharges), charge);
        if (moved && moved->ParentNode())
            moved->ParentNode()->setExpanded(expanded);
        done(moved);
        break;
    }
    case dnPage: {
        auto* page = qobject_cast<QWidget*>(node->Object());
        TQnLayoutPageControl* pages = m_form.PageControl();
        // A lone page cannot move. The page is made current because MovePageBack and
        // MovePageForward are issued on the current page.
        if (!page || pages->count() < 2)
            return;
        pages->setCurrentWidget(page);
        if (step < 0)
            pages->MovePageBack();
        else
            pages->MovePageForward();
        // The node follows the page's index read after the move, whatever the page control did
        // with it.
        m_tree.MoveNode(node, pages->indexOf(page));
        done(node);
        break;
    }
    default:
        break;
    }
}

void TQnDesignerCommands::Preview()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    if (node->Kind() == dnMetaSource && node->ParentNode() && node->ParentNode()->Kind() == dnMetaSourceList) {
        if (auto* source = qobject_cast<TQnMetaSource*>(node->Object())) {
            // A source without a data set is prepared first. The window opens only if preparing
            // produced a data set.
            if (!source->dataSet())
                source->Prepare();
            if (source->dataSet())
                source->ShowDataSetWindow(source->dataSet());
        }
    } else if (node->Kind() == dnCharge) {
        if (auto* charge = qobject_cast<TQnDBCharge*>(node->Object()); TQnMetaSource* source = charge ? charge->MetaSource() : nullptr) {
            // The charge's source is prepared when it is not prepared yet or has no data set.
            if (!source->IsPrepared() || !source->dataSet())
                source->Prepare();
            if (source->dataSet())
                source->ShowDataSetWindow(source->dataSet());
        }
    } else if (node->Kind() == dnCDSTable) {
        if (auto* table = qobject_cast<TMemTable*>(node->Object())) {
            // A local TQnMetaSource is created only to open its data-set window on the table.
            TQnMetaSource viewer;
            viewer.SetCaption(node->BaseText());   // the window's title
            viewer.ShowDataSetWindow(table);
        }
    }
    // Preview changes nothing in the model, so only the action states are refreshed, not done.
    m_tree.UpdateTreeActions();
}

void TQnDesignerCommands::SetActive()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnDesignerNode* parent = node->ParentNode();
    // SelectConnection makes the named connection current. That connection's active flag is then
    // toggled.
    if (parent && parent->Kind() == dnConnectionList) {
        TQnConnectionList& list = m_form.ConnectionList();
        list.SelectConnection(node->BaseText());
        TQnConnectionDescriptor* descriptor = list.CurrentConnection();
        if (!descriptor)
            return;
        descriptor->setActive(!descriptor->active());
    } else if (auto* charge = qobject_cast<TQnDBCharge*>(objectOf(node)); charge && node->Kind() == dnCharge) {
        charge->SetEnabled(!charge->Enabled());
    } else if (auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node)); database && node->Kind() == dnCDSDatabase) {
        database->SetEnabled(!database->Enabled());
    } else if (node->Kind() == dnLink) {
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        if (m_form.Coordinator().Links().IndexOf(link) < 0)
            return;
        const TDesignerLinkState before = DesignerLinkState(m_form);
        // The flag is toggled between the state capture and DesignerApplyLinks, so that call sees
        // the state before and after.
        link->ACTIVE = !link->ACTIVE;
        DesignerApplyLinks(m_form, before);
    } else if (auto* source = qobject_cast<TQnMetaSource*>(objectOf(node)); source && node->Kind() == dnMetaSource) {
        source->SetPrepareEnabled(!source->PrepareEnabled());
    } else {
        // Nothing was toggled: no redraw, and the document stays unmodified.
        return;
    }
    m_tree.Redraw();
    done(node);
}

void TQnDesignerCommands::Execute()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* charge = node && node->Kind() == dnCharge ? qobject_cast<TQnDBCharge*>(node->Object()) : nullptr;
    if (!charge)
        return;
    // The action stays disabled while the charge runs. The guard's destructor re-enables it even
    // when Run throws.
    QAction* run = action("actExecute");
    run->setEnabled(false);
    struct Enable
    {
        QAction* action;
        ~Enable() { action->setEnabled(true); }
    } enable{run};
    charge->Run();
    // done is not used here, so the selection stays as it is while the document is marked modified
    // and the tree redrawn.
    m_form.SetModified();
    m_tree.Redraw();
}

void TQnDesignerCommands::CreateTableSources()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    if (node->ParentNode() && node->ParentNode()->Kind() == dnConnectionList) {
        TQnConnectionList& list = m_form.ConnectionList();
        list.SelectConnection(node->BaseText());
        TQnConnectionDescriptor* descriptor = list.CurrentConnection();
        if (!descriptor)
            return;
        // The connection kind picks the technology: BDE and ADO map to their own value, and any
        // other kind maps to dtCDE.
        const TDataTechnology technology = descriptor->kind() == kConnectionBDE   ? dtBDE
                                           : descriptor->kind() == kConnectionADO ? dtADO
                                                                                  : dtCDE;
        QStringList tables;
        list.GetTableNames(&tables, false);
        // Each table name from the current connection becomes a source, with the table name as the
        // last argument.
        for (const QString& table : tables)
            CreateTableSource(m_form, descriptor->alias(), table, technology, table);
    } else if (auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node)); database && node->Kind() == dnCDSDatabase) {
        for (int i = 0; i < database->GetTableCount(); ++i) {
            const QString table = database->GetTableName(i);
            // CDS tables always use dtCDE, and the last argument gets " (CDS)" appended. For
            // example, table ORDERS gives "ORDERS (CDS)".
            CreateTableSource(m_form, database->DatabaseName(), table, dtCDE, table + QStringLiteral(" (CDS)"));
        }
    } else {
        return;
    }
    // After the sources are created, the coordinator is attached again and the sources branch is
    // rebuilt.
    m_form.Coordinator().Attach();
    m_tree.BuildSources();
    done(nullptr);
}

// ---- pages and visualizers ----

void TQnDesignerCommands::AddPage()
{
    // DesignerAddPage returns null when no page was added, and the tree is left alone.
    QWidget* page = DesignerAddPage(m_form);
    if (!page)
        return;
    TQnDesignerNode* node = m_tree.AddPageNode(page);
    done(node);
    m_form.UpdateControlActions();
}

void TQnDesignerCommands::AddVisualizer()
{
    QWidget* page = m_form.PageControl()->currentWidget();
    // The page's node is looked up before adding. If the page has none, the visualizer is still
    // added but gets no tree node, and done receives null.
    TQnDesignerNode* pageNode = page ? m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtPages), page) : nullptr;
    if (!page)
        return;
    TQnContainer* container = DesignerAddVisualizer(m_form);
    if (!container)
        return;
    TQnDesignerNode* node = pageNode ? m_tree.AddVisualizerNode(pageNode, container) : nullptr;
    done(node);
    m_form.UpdateControlActions();
}

void TQnDesignerCommands::EditVisualizer()
{
    // Selecting the tree's visualizer in the layout manager first makes it the one
    // DesignerEditVisualizer works on.
    TQnDesignerNode* node = m_tree.Selected();
    if (node && node->Kind() == dnVisualizer)
        if (TQnLayoutManager* manager = m_form.PageControl()->ActiveManager())
            if (auto* container = qobject_cast<TQnContainer*>(node->Object()))
                manager->SelectContainer(container);
    TQnContainer* before = selectedContainer();
    // The node is found before the edit, because the node is afterwards pointed at whatever
    // container DesignerEditVisualizer returns.
    TQnDesignerNode* visualizerNode = before ? m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtPages), before) : nullptr;
    TQnContainer* now = DesignerEditVisualizer(m_form);
    if (!now || !visualizerNode)
        return;
    visualizerNode->SetObject(now);
    visualizerNode->SetPicture(TQnDesignerTree::VisualizerPicture(now));
    // A container without the extended interface gets an empty caption.
    IQnExtContainer* face = GetExtContainer(now);
    m_tree.SetNodeText(visualizerNode, face ? face->GetCaption() : QString());
    m_tree.Redraw();
    done(visualizerNode);
}

void TQnDesignerCommands::DeleteVisualizer()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (node && node->Kind() == dnVisualizer)
        if (TQnLayoutManager* manager = m_form.PageControl()->ActiveManager())
            if (auto* container = qobject_cast<TQnContainer*>(node->Object()))
                manager->SelectContainer(container);
    // The callback removes the tree node of the container being deleted, found under the pages
    // root.
    const bool deleted = DesignerDeleteVisualizer(m_form, [this](TQnContainer* container) {
        m_tree.RemoveNode(m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtPages), container));
    });
    // The control actions are refreshed whether or not anything was deleted.
    m_form.UpdateControlActions();
    if (deleted)
        done(nullptr);
}
