/*
 * Builds one saved document for each test in SetUp and lets each test reopen it into a fresh
 * designer-mode window through open(). SetUp writes the shop database into the temporary directory
 * first, then buildDocument assembles everything in a throwaway window and saves it to docPath.
 * open() loads that file into the member form, and the remaining helpers find nodes by caption,
 * select them and trigger actions by object name. TearDown destroys the form before the base
 * fixture tears down.
 */
#pragma once
// A saved document for the designer tests, opened into a window in designer
// mode: an SQLite connection, a virtual database with a filled and an empty
// table, two sources, two links, a variable, two SQL scripts, a Pascal
// script, transfers in two groups and one page with two grids.
#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/sql_script.h"
#include "foundation/command_line.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/document_test.h"
#include "support/test_support.h"
#include "support/shop_document.h"
#include "viewer/container_factory.h"
#include "viewer/designer_commands.h"
#include "viewer/designer_tree.h"
#include "viewer/ext_container.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// Restores an editor hook of the model when the test ends.
template <typename Setter>
struct HookReset
{
    // The reset runs in the destructor, so the hook is restored even when a failed ASSERT returns
    // early from the test body.
    Setter reset;
    ~HookReset() { reset(); }
};
// The deduction guide lets a test write HookReset reset{lambda} without naming the lambda's type.
template <typename Setter>
HookReset(Setter) -> HookReset<Setter>;

class DesignerTest : public DocumentTest
{
protected:
    DesignerTest() : DocumentTest("designer.vesk") {}
    void SetUp() override
    {
        DocumentTest::SetUp();
#ifdef VESK_BITMAP_BIN
        // A window without its pictures says so: no other test program may be first to put them there.
        placeBesideProgram(QStringLiteral(VESK_BITMAP_BIN));
#endif
        // The database file must exist before buildDocument, because the SHOP connection
        // registered there names shop.db in its parameters.
        makeShopDatabase(tmp.filePath(QStringLiteral("shop.db")), {QStringLiteral("Чай")});
        buildDocument();
    }
    void TearDown() override
    {
        // The form goes first, while the base fixture's state still exists.
        form.reset();
        DocumentTest::TearDown();
    }

    // Opens the document in a window with both main-form menus, in designer mode.
    TVeskViewForm& open()
    {
        form = std::make_unique<TVeskViewForm>();
        // The menus are handed over before OpenFile, because loading the document is what fills
        // them.
        form->SetChargeMenu(&chargeMenu);
        form->SetClearDataMenu(&clearMenu);
        form->OpenFile(docPath);
        form->SetEditMode(true);
        // Clearing the scripted UI after loading means each test's queued answers start from
        // empty.
        ui.clear();
        return *form;
    }

    TQnDesignerTree& tree() { return *form->DesignerTree(); }
    TQnDesignerCommands& commands() { return *form->DesignerCommands(); }
    TQnDesignerNode* root(TQnDesignerTree::TRoot r) { return tree().Root(r); }
    TQnDesignerNode* child(TQnDesignerNode* parent, const char* text)
    {
        // The result is null when no child has that text, and several tests check for exactly
        // that.
        return tree().FindChildByText(parent, QString::fromUtf8(text));
    }
    void select(TQnDesignerNode* node)
    {
        // A failed ASSERT here returns only from select, not from the calling test, so the test
        // goes on running.
        ASSERT_NE(node, nullptr);
        tree().SelectNode(node);
    }
    // The action must exist, because the result of FindAction is dereferenced without a check.
    void trigger(const char* action) { form->FindAction(QString::fromLatin1(action))->trigger(); }
    static QStringList texts(QMenu& menu)
    {
        QStringList list;
        for (QAction* a : menu.actions())
            list << a->text();
        return list;
    }

    // Static, so tests can also add a transfer to an already open form behind the tree's back.
    // Each transfer copies ID into COPY in Склад, and its yoke is the group it is listed under.
    static void addCharge(TVeskViewForm& w, TQnMetaSource* source, const char* caption, const char* group)
    {
        auto* charge = new TQnDBCharge;
        charge->SetComponentCaption(QString::fromUtf8(caption));
        charge->SetDataTechnology(dtCDE);
        charge->SetDBAlias(QStringLiteral("Склад"));
        charge->SetDestTableName(QStringLiteral("COPY"));
        charge->SetMetaSource(source);
        charge->SetYoke(QString::fromUtf8(group));
        charge->Accordance().Add({QStringLiteral("ID"), QStringLiteral("ID")});
        w.ChargeList().AddCharge(charge);
    }

    void buildDocument()
    {
        // This window exists only to assemble and save the document, and it is destroyed when the
        // method returns.
        TVeskViewForm w;
        auto connection = std::make_unique<TQnConnectionDescriptor>();
        connection->setAlias(QStringLiteral("SHOP"));
        connection->setKind(kConnectionADO);
        connection->setActive(true);
        connection->setParameters(QStringLiteral("Provider=SQLite;Data Source=[FILEPATH]shop.db"));
        w.ConnectionList().RegisterConnection(std::move(connection));

        TQnCDSDatabase* store = w.CDSSession()->AddDatabase(QStringLiteral("Склад"));
        for (const char* name : {"REST", "EMPTY"}) {
            TMemTable* table = store->AddTable(QString::fromLatin1(name));
            table->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
            table->createDataSet();
        }
        // Only REST gets a record, so EMPTY stays empty and keeps its own picture in the tree.
        store->FindTable(QStringLiteral("REST"))->appendRecord({1});

        TQnMetaSource* goods = addShopSource(w, "Товары", dtADO, "SHOP", "GOODS", {"ID"});
        TQnMetaSource* rest = addShopSource(w, "Остатки", dtCDE, "Склад", "REST", {"ID"});

        for (const char* name : {"По товару", "По складу"}) {
            auto link = std::make_unique<TQnFilterStruct>();
            link->NAME = QString::fromUtf8(name);
            link->SOURCE_NAME = QStringLiteral("Остатки");
            link->FIELD_NAME = QStringLiteral("ID");
            link->MASTER_SOURCE = QStringLiteral("Товары");
            link->MASTER_FIELD = QStringLiteral("ID");
            // Both links are saved inactive, which is why their nodes start out grey.
            link->ACTIVE = false;
            w.Coordinator().Links().Add(std::move(link));
        }

        w.Environment().Variables().AddVariable(QStringLiteral("CITY"), QString(), false, QString(), QString(),
                                                QStringLiteral("Москва"), QString());
        for (const char* caption : {"Очистка", "Пересчёт"}) {
            auto script = std::make_unique<TQnSQLScript>();
            script->setSQLCaption(QString::fromUtf8(caption));
            w.SQLScriptList().Add(std::move(script));
        }
        w.MetaScript().AddScript(QStringLiteral("Main"));

        addCharge(w, goods, "Копия", "Загрузка");
        addCharge(w, goods, "Архив", "Загрузка");
        addCharge(w, rest, "Отчёт", "Выгрузка");

        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Главная"));
        for (TQnMetaSource* source : {goods, rest}) {
            TQnContainer* grid = CreateExtContainer(&w, ekGrid);
            GetExtContainer(grid)->SetMetaSource(source);
            GetExtContainer(grid)->SetCaption(source->Caption());
            // Each grid is registered with the page's layout manager and also with the form's
            // container list.
            w.PageControl()->ManagerOf(sheet)->AddContainer(grid);
            w.ContainerList().Add(grid);
        }
        w.SaveFileAs(docPath);
    }

    // The menus are declared before form, so they are destroyed after the form that points at
    // them.
    QMenu chargeMenu;
    QMenu clearMenu;
    std::unique_ptr<TVeskViewForm> form;
};

} // namespace vesk::test
