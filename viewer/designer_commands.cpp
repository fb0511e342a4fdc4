#include "viewer/designer_commands.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/ui/container.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/ui/ui_service.h"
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

QObject* objectOf(TQnDesignerNode* node)
{
    return node ? node->Object() : nullptr;
}

} // namespace

TQnDesignerCommands::TQnDesignerCommands(TVeskViewForm& form, TQnDesignerTree& tree)
    : m_form(form), m_tree(tree)
{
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
        if (TQnContainer* container = selectedContainer())
            DesignerChooseButtons(m_form, container);
    });
    connectTool("actHideButtons", [this] { DesignerHideButtons(m_form, action("actHideButtons")->isChecked()); });
    connectTool("actEditBitmapBin", [this] { DesignerEditBitmapBin(m_form); });
    connectTool("actSecurityMode", [this] {
        DesignerChangeAccessMode(m_form);
        m_form.UpdateActions();
    });
    connectTool("actProperty", [this] { EditDocumentProperties(m_form); });
    connectTool("actReplicationWizard", [this] {
        // What the wizard added before a failure or a Cancel is shown as well.
        struct Rebuild
        {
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
    return m_form.FindAction(QString::fromLatin1(name));
}

void TQnDesignerCommands::connectAction(const char* name, void (TQnDesignerCommands::*command)())
{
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
    if (select)
        m_tree.SelectNode(select);
    m_tree.UpdateTreeActions();
}

TQnContainer* TQnDesignerCommands::selectedContainer() const
{
    if (TQnLayoutManager* manager = m_form.PageControl()->ActiveManager())
        if (manager->Selected())
            return manager->Selected();
    TQnDesignerNode* node = m_tree.Selected();
    return node && node->Kind() == dnVisualizer ? qobject_cast<TQnContainer*>(node->Object()) : nullptr;
}

// ---- the tree commands ----

void TQnDesignerCommands::AddInner()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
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
    switch (node->Kind()) {
    case dnConnectionList:
        if (m_form.ConnectionList().EditList()) {
            m_tree.BuildConnections();
            done(node);
        }
        return;
    case dnCDSDatabase: EditDatabase(); return;
    case dnCharge: EditCharge(); return;
    case dnCoordinator:
        if (m_form.Coordinator().EditLinks()) {
            m_tree.BuildLinks();
            m_form.Coordinator().ApplyLinks();
            done(node);
        }
        return;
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
        if (node->BaseText() == QStringLiteral("Кнопки"))
            changed = DesignerChooseButtons(m_form, container);
        else if (node->BaseText() == QStringLiteral("Pascal скрипты"))
            changed = DesignerChooseScripts(m_form, container, false);
        else if (node->BaseText() == QStringLiteral("SQL скрипты"))
            changed = DesignerChooseScripts(m_form, container, true);
        if (changed)
            done(node);
    } else if (parentKind == dnMetaScript) {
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
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        if (m_form.Coordinator().Links().IndexOf(link) >= 0 && m_form.Coordinator().EditLink(link)) {
            m_tree.SetNodeText(node, link->NAME);
            m_tree.Redraw();
            done(node);
        }
    } else if (node->Kind() == dnPage) {
        auto* page = qobject_cast<QWidget*>(node->Object());
        if (page && DesignerEditPage(m_form, page)) {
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
        if (page && DesignerDeletePage(m_form, page)) {
            m_tree.RemoveNode(node);
            m_form.UpdateControlActions();
            done(nullptr);
        }
    } else if (node->Kind() == dnLink) {
        auto* link = static_cast<TQnFilterStruct*>(node->Plain());
        if (m_form.Coordinator().Links().IndexOf(link) >= 0 && m_form.Coordinator().DeleteLink(link)) {
            m_tree.RemoveNode(node);
            done(nullptr);
        }
    } else if (node->Kind() == dnCharge) {
        DeleteCharge();
    } else if (node->Kind() == dnSQLScript) {
        TQnSQLScriptList& scripts = m_form.SQLScriptList();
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
        if (from < 0 || from + step < 0 || from + step >= list.Count())
            return;
        list.Exchange(from, from + step);
        // The neighbour in the list may stand in another group: the branch
        // shows the list's order again.
        const bool expanded = parent->isExpanded();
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
        if (!page || pages->count() < 2)
            return;
        pages->setCurrentWidget(page);
        if (step < 0)
            pages->MovePageBack();
        else
            pages->MovePageForward();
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
            if (!source->dataSet())
                source->Prepare();
            if (source->dataSet())
                source->ShowDataSetWindow(source->dataSet());
        }
    } else if (node->Kind() == dnCharge) {
        if (auto* charge = qobject_cast<TQnDBCharge*>(node->Object()); TQnMetaSource* source = charge ? charge->MetaSource() : nullptr) {
            if (!source->IsPrepared() || !source->dataSet())
                source->Prepare();
            if (source->dataSet())
                source->ShowDataSetWindow(source->dataSet());
        }
    } else if (node->Kind() == dnCDSTable) {
        if (auto* table = qobject_cast<TMemTable*>(node->Object())) {
            TQnMetaSource viewer;
            viewer.SetCaption(node->BaseText());   // the window's title
            viewer.ShowDataSetWindow(table);
        }
    }
    m_tree.UpdateTreeActions();
}

void TQnDesignerCommands::SetActive()
{
    TQnDesignerNode* node = m_tree.Selected();
    if (!node)
        return;
    TQnDesignerNode* parent = node->ParentNode();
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
        link->ACTIVE = !link->ACTIVE;
    } else if (auto* source = qobject_cast<TQnMetaSource*>(objectOf(node)); source && node->Kind() == dnMetaSource) {
        source->SetPrepareEnabled(!source->PrepareEnabled());
    } else {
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
    QAction* run = action("actExecute");
    run->setEnabled(false);
    struct Enable
    {
        QAction* action;
        ~Enable() { action->setEnabled(true); }
    } enable{run};
    charge->Run();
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
        const TDataTechnology technology = descriptor->kind() == kConnectionBDE   ? dtBDE
                                           : descriptor->kind() == kConnectionADO ? dtADO
                                                                                  : dtCDE;
        QStringList tables;
        list.GetTableNames(&tables, false);
        for (const QString& table : tables)
            CreateTableSource(m_form, descriptor->alias(), table, technology, table);
    } else if (auto* database = qobject_cast<TQnCDSDatabase*>(objectOf(node)); database && node->Kind() == dnCDSDatabase) {
        for (int i = 0; i < database->GetTableCount(); ++i) {
            const QString table = database->GetTableName(i);
            CreateTableSource(m_form, database->DatabaseName(), table, dtCDE, table + QStringLiteral(" (CDS)"));
        }
    } else {
        return;
    }
    m_tree.BuildSources();
    done(nullptr);
}

// ---- connections ----

void TQnDesignerCommands::AddConnection(bool bySample)
{
    TQnConnectionList& list = m_form.ConnectionList();
    TQnConnectionDescriptor* descriptor = nullptr;
    if (bySample) {
        TQnDesignerNode* node = m_tree.Selected();
        if (!node)
            return;
        list.SelectConnection(node->BaseText());
        descriptor = list.AddConnectionBySample();
    } else {
        descriptor = list.AddConnection();
    }
    if (!descriptor)
        return;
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
    const QString old = node->BaseText();
    list.SelectConnection(old);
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
    TQnCDSSession* session = m_form.CDSSession();
    if (!session)
        return;
    TQnCDSDatabase* database = session->NewDatabase();
    if (!database)
        return;
    database->SetMetaSourceList(&m_form.MetaSourceList());
    TQnDesignerNode* node = m_tree.AddDatabaseNode(database);
    m_form.AddClearDataMenuItem(database->DatabaseName());
    m_form.log(QStringLiteral("Добавлено вирутальная БД: %1").arg(database->DatabaseName()));
    done(node);
}

void TQnDesignerCommands::AddTable(QObject* object)
{
    auto* database = qobject_cast<TQnCDSDatabase*>(object);
    TQnDesignerNode* databaseNode =
        database ? m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtDatabases), database) : nullptr;
    if (!databaseNode)
        return;
    TMemTable* table = database->NewTable();
    if (!table)
        return;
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
    const QString old = node->BaseText();
    if (!m_form.CDSSession()->EditDatabase(database))
        return;
    // The clear-data menu follows a new name.
    if (QMenu* menu = m_form.ClearDataMenu())
        for (QAction* item : menu->actions())
            if (item->text() == old)
                item->setText(database->DatabaseName());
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
    for (;;) {
        source->SetCaption(remembered);
        if (!source->EditComponent())
            return false;
        const QString caption = source->Caption();
        if (caption.trimmed().isEmpty()) {
            uiService().showMessage(QStringLiteral("Имя источника не может быть пустым"));
            continue;
        }
        bool taken = false;
        for (int i = 0; i < list.GetCount() && !taken; ++i) {
            TQnMetaSource* other = list.GetItem(i);
            taken = other != source && other->Caption().compare(caption, Qt::CaseInsensitive) == 0;
        }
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
    std::unique_ptr<TQnMetaSource> source(list.CreateSource());
    m_form.ConnectionList().ListADOConnections(&source->ConnectionTemplates());
    const QString remembered = source->Caption();
    if (sample)
        sample->CopySettingsTo(*source);
    if (!RunSourceEditor(source.get(), remembered))
        return;
    TQnMetaSource* added = source.release();
    list.Add(added);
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
    if (RunSourceEditor(source, old)) {
        m_tree.SetNodeText(node, source->Caption());
        m_tree.Redraw();
        m_form.log(QStringLiteral("Отредактирован источник: %1").arg(old));
        done(node);
    }
    m_tree.Tree()->setFocus();
}

void TQnDesignerCommands::DeleteSource()
{
    TQnDesignerNode* node = m_tree.Selected();
    auto* source = qobject_cast<TQnMetaSource*>(objectOf(node));
    if (!source)
        return;
    const QString caption = source->Caption();
    const TQnSourceUsers users(m_form, source);
    if (!uiService().confirmOk(users.DeleteQuestion(caption)))
        return;
    m_form.log(QStringLiteral("Удалён источник: %1").arg(caption));
    users.Release(caption);
    delete source;
    m_tree.RemoveNode(node);
    if (!users.Links().isEmpty())
        m_tree.BuildLinks();
    done(nullptr);
}

// ---- links ----

void TQnDesignerCommands::AddLink()
{
    TQnFilterStruct* link = m_form.Coordinator().AddLink();
    if (!link)
        return;
    TQnDesignerNode* node = m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtLinks), dnLink, link->NAME, nullptr, link);
    m_tree.Redraw();
    done(node);
}

// ---- transfers ----

void TQnDesignerCommands::AddCharge(const QString& group)
{
    auto charge = std::make_unique<TQnDBCharge>();
    if (!group.isEmpty())
        charge->SetYoke(group);
    TQnConnectionList& connections = m_form.ConnectionList();
    charge->SetBDESession(connections.BDESession());
    if (TQnCDSSession* session = connections.GetCDSSession())
        charge->SetCDSSession(session);
    connections.ListADOConnections(&charge->ConnectionTemplates());
    if (!m_form.ChargeList().NewCharge(charge.get()))
        return;
    TQnDBCharge* added = charge.release();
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
    charge->ConnectionTemplates().clear();
    m_form.ConnectionList().ListADOConnections(&charge->ConnectionTemplates());
    if (!m_form.ChargeList().EditCharge(charge))
        return;
    if (charge->Yoke() != oldGroup) {
        TQnDesignerNode* placed = m_tree.PlaceCharge(charge);
        m_tree.RemoveNode(node);
        TQnDesignerNode* root = m_tree.Root(TQnDesignerTree::rtCharges);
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
    QString name = QStringLiteral("Script_%1").arg(scripts.GetScriptCount());
    if (!uiService().inputQuery(QStringLiteral("Добавление скрипта"), QStringLiteral("Имя скрипта"), name))
        return;
    TScript* script = scripts.AddScript(name);
    if (!script)
        return;
    TQnDesignerNode* node =
        m_tree.AddNode(m_tree.Root(TQnDesignerTree::rtPascalScripts), dnNone, script->Name, nullptr, nullptr, 41);
    done(node);
}

void TQnDesignerCommands::CheckSQLScriptName(const TQnSQLScript& edited, const TQnSQLScript* own) const
{
    const QString caption = edited.SQLCaption();
    if (caption.isEmpty())
        throw EQnError(QStringLiteral("Скрипт имеет пустое имя"));
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    for (int i = 0; i < scripts.count(); ++i) {
        const TQnSQLScript* other = scripts.GetScript(i);
        if (other != own && other->SQLCaption().compare(caption, Qt::CaseInsensitive) == 0)
            throw EQnError(QStringLiteral("SQL скрипт с именем %1 уже существует").arg(caption));
    }
}

void TQnDesignerCommands::prepareSQLScript(TQnSQLScript* script)
{
    script->setBeforeApplyChange([this, script](QObject* sender) {
        if (auto* edited = qobject_cast<TQnSQLScript*>(sender))
            CheckSQLScriptName(*edited, script);
    });
    script->setOnMacroReplace(
        [this](QObject* sender, const QString& text) { return m_form.ReplaceSQLMacros(sender, text); });
    script->connectionTemplates().clear();
    m_form.ConnectionList().ListADOConnections(&script->connectionTemplates());
}

void TQnDesignerCommands::AddSQLScript()
{
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    auto script = std::make_unique<TQnSQLScript>();
    script->setBdeSession(m_form.ConnectionList().BDESession());
    script->setOnDBConnect(
        [this](QObject* sender, const QString& name) { m_form.MetaSourceListDBConnect(sender, name); });
    QStringList names, values;
    m_form.Environment().GetVariableNames(&names);
    m_form.Environment().GetVariableValues(&values);
    for (int i = 0; i < names.size(); ++i)
        script->AddVariable(names.at(i), values.value(i), QString());
    script->setSQLCaption(QStringLiteral("SQL_%1").arg(scripts.count()));
    prepareSQLScript(script.get());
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
    QStringList names, values, actions;
    environment.GetVariableNames(&names);
    environment.GetVariableValues(&values);
    environment.GetVariableActionNames(&actions);
    TQnSQLScriptList& scripts = m_form.SQLScriptList();
    for (int i = 0; i < scripts.count(); ++i)
        for (int k = 0; k < names.size(); ++k)
            scripts.GetScript(i)->AddVariable(names.at(k), values.value(k), actions.value(k));
    m_tree.BuildVariables();
    done(m_tree.Root(TQnDesignerTree::rtVariables));
}

// ---- pages and visualizers ----

void TQnDesignerCommands::AddPage()
{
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
    TQnDesignerNode* node = m_tree.Selected();
    if (node && node->Kind() == dnVisualizer)
        if (TQnLayoutManager* manager = m_form.PageControl()->ActiveManager())
            if (auto* container = qobject_cast<TQnContainer*>(node->Object()))
                manager->SelectContainer(container);
    TQnContainer* before = selectedContainer();
    TQnDesignerNode* visualizerNode = before ? m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtPages), before) : nullptr;
    TQnContainer* now = DesignerEditVisualizer(m_form);
    if (!now || !visualizerNode)
        return;
    visualizerNode->SetObject(now);
    visualizerNode->SetPicture(TQnDesignerTree::VisualizerPicture(now));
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
    const bool deleted = DesignerDeleteVisualizer(m_form, [this](TQnContainer* container) {
        m_tree.RemoveNode(m_tree.FindNode(m_tree.Root(TQnDesignerTree::rtPages), container));
    });
    m_form.UpdateControlActions();
    if (deleted)
        done(nullptr);
}
