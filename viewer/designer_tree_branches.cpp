// The designer tree's branches: each built from the document window's model.
#include "viewer/designer_tree.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/ui/container.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "viewer/ext_container.h"
#include "viewer/vesk_view_form.h"

#include <QMenu>
#include <QTreeWidget>

// Runs one branch filler with the window's busy state set to the tree state and every tree signal
// blocked, after emptying the root, so each filler starts from a root with no children. The
// Restore guard puts the former busy state back in its destructor, which happens on a normal
// return and also when fill throws; the blocker re-enables the tree's signals the same way.
void TQnDesignerTree::build(TRoot root, const std::function<void(TQnDesignerNode*)>& fill)
{
    const TVeskViewForm::TBusyState previous = m_form.m_busy;
    m_form.m_busy = TVeskViewForm::bsTree;
    struct Restore
    {
        TVeskViewForm& form;
        TVeskViewForm::TBusyState state;
        ~Restore() { form.m_busy = state; }
    } restore{m_form, previous};
    // Clearing and re-adding items would otherwise make the tree emit its signals once per item in
    // the middle of the build.
    const QSignalBlocker block(m_tree);
    clearChildren(m_roots[root]);
    fill(m_roots[root]);
}

void TQnDesignerTree::BuildConnections()
{
    // One node per alias name. The node is added before PictureOf and GreyOf run because both take
    // the node itself; as a dnNone node it carries no object.
    build(rtConnections, [this](TQnDesignerNode* root) {
        QStringList aliases;
        m_form.ConnectionList().GetAliasNames(&aliases);
        for (const QString& alias : aliases) {
            TQnDesignerNode* node = AddNode(root, dnNone, alias);
            setPicture(node, PictureOf(node));
            node->SetGrey(GreyOf(node));
        }
    });
}

// Returns nullptr for anything that is not a TQnCDSDatabase, null included; otherwise the database
// node with one child per table, in table order, each holding its table object.
TQnDesignerNode* TQnDesignerTree::AddDatabaseNode(QObject* object)
{
    auto* database = qobject_cast<TQnCDSDatabase*>(object);
    if (!database)
        return nullptr;
    TQnDesignerNode* node = AddNode(m_roots[rtDatabases], dnCDSDatabase, database->DatabaseName(), database);
    setPicture(node, PictureOf(node));
    for (int k = 0; k < database->GetTableCount(); ++k) {
        TQnDesignerNode* table =
            AddNode(node, dnCDSTable, database->GetTableName(k), database->GetTable(k));
        setPicture(table, PictureOf(table));
    }
    return node;
}

void TQnDesignerTree::BuildDatabases()
{
    build(rtDatabases, [this](TQnDesignerNode*) {
        // The clear-data menu is emptied first because the loop adds one item per database;
        // without this a rebuild would repeat them. With no session the loop never runs, leaving
        // the branch and the menu empty.
        if (QMenu* menu = m_form.ClearDataMenu())
            menu->clear();
        TQnCDSSession* session = m_form.CDSSession();
        for (int i = 0; session && i < session->GetDatabaseCount(); ++i) {
            TQnCDSDatabase* database = session->GetDatabase(i);
            AddDatabaseNode(database);
            m_form.AddClearDataMenuItem(database->DatabaseName());
        }
    });
}

void TQnDesignerTree::addChargeMenuItem(const QString& group)
{
    m_form.AddChargeMenuItem(group);
}

// Groups are matched by exact caption against Yoke(). Only a new group gets fixed picture 49 and a
// transfers-menu item, so two charges with the same Yoke share one group node and one menu item.
// The charge's own picture is set first, and markBrokenCharge may then replace it.
TQnDesignerNode* TQnDesignerTree::PlaceCharge(TQnDBCharge* charge)
{
    TQnDesignerNode* group = FindChildByText(m_roots[rtCharges], charge->Yoke());
    if (!group) {
        group = AddNode(m_roots[rtCharges], dnChargeGroup, charge->Yoke(), nullptr, nullptr, 49);
        addChargeMenuItem(charge->Yoke());
    }
    TQnDesignerNode* node = AddNode(group, dnCharge, charge->ComponentCaption(), charge);
    setPicture(node, PictureOf(node));
    markBrokenCharge(node);
    return node;
}

// The tooltip is rewritten every time and is empty when nothing is missing. Picture and grey
// change here only for a missing source. A node whose object is not a charge, or has died, counts
// as not missing.
void TQnDesignerTree::markBrokenCharge(TQnDesignerNode* node)
{
    const auto* charge = qobject_cast<const TQnDBCharge*>(node->Object());
    const QString missing = charge ? charge->MissingSource() : QString();
    node->setToolTip(0, missing.isEmpty() ? QString() : QStringLiteral("Не найден источник \"%1\"").arg(missing));
    if (missing.isEmpty())
        return;
    setPicture(node, 53);
    node->SetGrey(true);
}

void TQnDesignerTree::BuildCharges()
{
    build(rtCharges, [this](TQnDesignerNode*) {
        // PlaceCharge adds a menu item for each group it creates, so the menu must be empty before
        // the charges are placed again.
        if (QMenu* menu = m_form.ChargeMenu())
            menu->clear();
        TQnDBChargeList& list = m_form.ChargeList();
        for (int i = 0; i < list.Count(); ++i)
            PlaceCharge(list.GetItem(i));
    });
}

TQnDesignerNode* TQnDesignerTree::AddSourceNode(QObject* object)
{
    auto* source = qobject_cast<TQnMetaSource*>(object);
    if (!source)
        return nullptr;
    TQnDesignerNode* node = AddNode(m_roots[rtSources], dnMetaSource, source->Caption(), source);
    setPicture(node, PictureOf(node));
    return node;
}

void TQnDesignerTree::BuildSources()
{
    build(rtSources, [this](TQnDesignerNode*) {
        TQnMetaSourceList& list = m_form.MetaSourceList();
        for (int i = 0; i < list.GetCount(); ++i)
            AddSourceNode(list.GetItem(i));
    });
}

void TQnDesignerTree::BuildLinks()
{
    // A link is no QObject: it is kept as the node's plain pointer, with a null object, and each
    // one is checked for a missing source.
    build(rtLinks, [this](TQnDesignerNode* root) {
        const TQnFilterList& links = m_form.Coordinator().Links();
        for (int i = 0; i < links.Count(); ++i) {
            TQnFilterStruct* link = links.GetItem(i);
            TQnDesignerNode* node = AddNode(root, dnLink, link->NAME, nullptr, link);
            setPicture(node, PictureOf(node));
            markBrokenLink(node);
        }
    });
}

void TQnDesignerTree::markBrokenLink(TQnDesignerNode* node)
{
    // Plain() is cast back to TQnFilterStruct, so this may only be called on dnLink nodes, whose
    // plain pointer BuildLinks sets.
    const QString missing =
        m_form.Coordinator().MissingSourceOf(*static_cast<const TQnFilterStruct*>(node->Plain()));
    node->setToolTip(0, missing.isEmpty() ? QString() : QStringLiteral("Не найден источник \"%1\"").arg(missing));
    if (missing.isEmpty())
        return;
    setPicture(node, 53);
    node->SetGrey(true);
}

void TQnDesignerTree::BuildVariables()
{
    // Variables, Pascal scripts and SQL scripts get fixed pictures (1, 41, 45). Only SQL script
    // nodes carry their script as the object.
    build(rtVariables, [this](TQnDesignerNode* root) {
        QStringList names;
        m_form.Environment().GetVariableNames(&names);
        for (const QString& name : names)
            AddNode(root, dnNone, name, nullptr, nullptr, 1);
    });
}

void TQnDesignerTree::BuildPascalScripts()
{
    build(rtPascalScripts, [this](TQnDesignerNode* root) {
        TQnMetaScript& scripts = m_form.MetaScript();
        for (int i = 0; i < scripts.GetScriptCount(); ++i)
            AddNode(root, dnNone, scripts.GetScript(i)->Name, nullptr, nullptr, 41);
    });
}

void TQnDesignerTree::BuildSQLScripts()
{
    build(rtSQLScripts, [this](TQnDesignerNode* root) {
        TQnSQLScriptList& scripts = m_form.SQLScriptList();
        for (int i = 0; i < scripts.count(); ++i) {
            TQnSQLScript* script = scripts.GetScript(i);
            AddNode(root, dnSQLScript, script->SQLCaption(), script, nullptr, 45);
        }
    });
}

TQnDesignerNode* TQnDesignerTree::AddVisualizerNode(TQnDesignerNode* pageNode, TQnContainer* container, int index)
{
    // The caption comes from the container's ext interface and is empty when it has none. Each
    // visualizer gets three fixed dnNone sub-nodes, whose pictures 41 and 45 match the Pascal and
    // SQL script roots; commands tell them apart by their parent.
    IQnExtContainer* face = GetExtContainer(container);
    const QString caption = face ? face->GetCaption() : QString();
    TQnDesignerNode* node =
        AddNode(pageNode, dnVisualizer, caption, container, nullptr, VisualizerPicture(container), index);
    AddNode(node, dnNone, QStringLiteral("Кнопки"), nullptr, nullptr, 12);
    AddNode(node, dnNone, QStringLiteral("Pascal скрипты"), nullptr, nullptr, 41);
    AddNode(node, dnNone, QStringLiteral("SQL скрипты"), nullptr, nullptr, 45);
    return node;
}

TQnDesignerNode* TQnDesignerTree::AddPageNode(QWidget* page, int index)
{
    // The caption is the page's tab text and the picture is fixed at 6. Visualizer nodes follow
    // the layout manager's container order. A page without a manager gets none.
    TQnLayoutPageControl* pages = m_form.PageControl();
    TQnDesignerNode* node = AddNode(m_roots[rtPages], dnPage, pages->tabText(pages->indexOf(page)), page, nullptr,
                                    6, index);
    if (TQnLayoutManager* manager = pages->ManagerOf(page))
        for (int k = 0; k < manager->Containers()->Count(); ++k)
            AddVisualizerNode(node, manager->Containers()->Items(k));
    return node;
}

void TQnDesignerTree::BuildPages()
{
    build(rtPages, [this](TQnDesignerNode*) {
        TQnLayoutPageControl* pages = m_form.PageControl();
        for (int i = 0; i < pages->count(); ++i)
            AddPageNode(pages->widget(i));
    });
}

void TQnDesignerTree::RebuildTree()
{
    // Each builder runs its own build(), so the busy state is set and restored once per branch
    // rather than once for the whole rebuild.
    BuildConnections();
    BuildDatabases();
    BuildCharges();
    BuildSources();
    BuildLinks();
    BuildVariables();
    BuildPascalScripts();
    BuildSQLScripts();
    BuildPages();
}

// RemoveNode also updates the root's count caption. In the menu only the first action whose text
// equals group exactly is deleted, and deleting a QAction takes it out of the menu. The break
// stops the loop right after the delete. An unknown group leaves both untouched.
void TQnDesignerTree::ChargeGroupRemoved(const QString& group)
{
    if (TQnDesignerNode* node = FindChildByText(m_roots[rtCharges], group))
        RemoveNode(node);
    if (QMenu* menu = m_form.ChargeMenu())
        for (QAction* item : menu->actions())
            if (item->text() == group) {
                delete item;
                break;
            }
}
