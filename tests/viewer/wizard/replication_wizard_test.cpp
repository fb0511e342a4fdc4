/*
 * Tests the replication wizard: its button rules, a full modal run, ApplyReplication,
 * CreateTableSource, and how tables move between lists and into the map. The fixture writes a
 * SQLite shop.db, and addConnections gives a window three virtual databases plus the SHOP and TAV
 * connections. A replication named R over chosen tables yields one meta source per table,
 * captioned "TABLE (R)". It also yields one charge per map row with a usable destination, all in
 * the charge group R.
 */
#include "viewer/replication_wizard.h"
#include "support/document_test.h"
#include "viewer/replication_wizard_form.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "foundation/command_line.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "meta/charge_list.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A column for addTable; string columns get width 40 and the others 0.
struct Column
{
    const char* name;
    TFieldType type;
};

// A virtual table with the given columns and rows.
TMemTable* addTable(TQnCDSDatabase* database, const char* name, std::initializer_list<Column> columns,
                    std::initializer_list<QVariantList> rows = {})
{
    TMemTable* table = database->AddTable(QString::fromUtf8(name));
    for (const Column& c : columns)
        table->fieldDefs().add(QString::fromUtf8(c.name), c.type, c.type == TFieldType::ftString ? 40 : 0);
    table->createDataSet();
    for (const QVariantList& row : rows)
        table->appendRecord(row);
    return table;
}

// Captions of all meta sources, in list order.
QStringList captions(TVeskViewForm& w)
{
    QStringList result;
    w.MetaSourceList().GetCaptions(&result);
    return result;
}

// The charge's field map as "SOURCE->DEST" lines, in its own order.
QStringList pairs(const TQnDBCharge* charge)
{
    QStringList result;
    for (const TQnAccordanceItem& item : charge->Accordance().items())
        result << item.SourceField + "->" + item.DestField;
    return result;
}

QStringList items(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// The plan's table map as "source->dest" lines.
QStringList rowsOf(const TReplicationPlan& plan)
{
    QStringList result;
    for (const auto& [source, dest] : plan.map)
        result << source + "->" + dest;
    return result;
}

// Exactly one item must match. It becomes both current and selected, so code that reads either one
// sees it.
void selectItem(QListWidget* list, const char* text)
{
    const auto found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    list->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

class ReplicationWizard : public vesk::test::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        makeShopDatabase();
    }
    // "shop.db": GOODS (ID, NAME, PRICE) with three rows and an empty CITIES.
    void makeShopDatabase()
    {
        shopPath = tmp.filePath(QStringLiteral("shop.db"));
        // A named connection, so it can be removed afterwards. The inner scope drops the handle
        // first, since Qt warns when a connection is removed while still in use.
        const QString name = QStringLiteral("wizard_fixture");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(shopPath);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("CREATE TABLE GOODS (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(10,2))"));
            ASSERT_TRUE(q.exec("CREATE TABLE CITIES (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))"));
            for (const char* goods : {"Чай", "Кофе", "Сахар"})
                ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GOODS (NAME, PRICE) VALUES ('%1', 10)").arg(QString::fromUtf8(goods))));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The document's virtual databases, the source SRC and the destinations
    // DST and TAV, and its connections: SHOP over the SQLite file, and TAV a
    // provider of the same name as the virtual database.
    void addConnections(TVeskViewForm& w)
    {
        TQnCDSDatabase* src = w.CDSSession()->AddDatabase(QStringLiteral("SRC"));
        // SRC.A has ONLY_SRC and DST.a has ONLY_DST under a lower-case table name. Only shared
        // fields may be mapped, and table names match regardless of case.
        addTable(src, "A", {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"ONLY_SRC", TFieldType::ftString}},
                 {{1, "один", "x"}, {2, "два", "y"}});
        addTable(src, "B", {{"ID", TFieldType::ftInteger}});
        addTable(src, "C", {{"ID", TFieldType::ftInteger}});
        addTable(src, "GOODS", {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"COLOR", TFieldType::ftString}},
                 {{7, "Чай", "чёрный"}});
        TQnCDSDatabase* dst = w.CDSSession()->AddDatabase(QStringLiteral("DST"));
        addTable(dst, "a", {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"ONLY_DST", TFieldType::ftString}});
        addTable(dst, "C", {{"ID", TFieldType::ftInteger}});
        addTable(dst, "GOODS", {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"STOCK", TFieldType::ftInteger}});
        // TAV is both a virtual database and a connection alias of the provider kind; the
        // technology tests rely on that.
        TQnCDSDatabase* provider = w.CDSSession()->AddDatabase(QStringLiteral("TAV"));
        addTable(provider, "GOODS", {{"ID", TFieldType::ftInteger}, {"COLOR", TFieldType::ftString}});
        auto shop = std::make_unique<TQnConnectionDescriptor>();
        shop->setAlias(QStringLiteral("SHOP"));
        shop->setKind(kConnectionADO);
        shop->setParameters(QStringLiteral("Provider=SQLite;Data Source=") + shopPath);
        w.ConnectionList().RegisterConnection(std::move(shop));
        auto tav = std::make_unique<TQnConnectionDescriptor>();
        tav->setAlias(QStringLiteral("TAV"));
        // The provider connection needs no parameters.
        tav->setKind(kConnectionTAVREL);
        w.ConnectionList().RegisterConnection(std::move(tav));
    }

    QString shopPath;
};

TEST(ReplicationWizardRules, ButtonsPerStep)
{
    using B = TReplicationWizardButtons;
    const struct
    {
        const char* what;
        TReplicationWizardInputs in;
        B expected;
    } cases[] = {
        {"step 0 complete", {0, "R", "SRC", "DST"}, {false, true, false}},
        {"step 0 blank name", {0, "  ", "SRC", "DST"}, {false, false, false}},
        {"step 0 no destination", {0, "R", "SRC", ""}, {false, false, false}},
        {"step 1 nothing chosen", {1, "R", "SRC", "DST", 3, false, 0, false}, {true, false, false, true, false, false, false}},
        {"step 1 one chosen, an available one selected",
         {1, "R", "SRC", "DST", 2, true, 1, false},
         {true, true, false, true, true, false, true}},
        {"step 1 all chosen, a chosen one selected",
         {1, "R", "SRC", "DST", 0, false, 3, true},
         {true, true, false, false, false, true, true}},
        {"step 2 empty map", {2, "R", "SRC", "DST", 0, false, 1, false, 0}, {true, false, false, false, false, false, true}},
        {"step 2 one row", {2, "R", "SRC", "DST", 0, false, 1, false, 1}, {true, false, true, false, false, false, true}},
    };
    // Only step 1 compares the whole struct, since the list-move buttons matter there. Step 0
    // needs a non-blank name and a destination for Next, and step 2 needs at least one map row for
    // Finish.
    for (const auto& c : cases) {
        const B got = replicationWizardButtons(c.in);
        EXPECT_EQ(got.back, c.expected.back) << c.what;
        EXPECT_EQ(got.next, c.expected.next) << c.what;
        EXPECT_EQ(got.finish, c.expected.finish) << c.what;
        if (c.in.step == 1) {
            EXPECT_TRUE(got == c.expected) << c.what;
        }
    }
}

// The whole road: the wizard run as the window runs it, its pages driven as
// a user would, and the result applied and run.
TEST_F(ReplicationWizard, TwoVirtualDatabasesMakeSourcesAndOneTransfer)
{
    TVeskViewForm w;
    addConnections(w);
    bool driven = false;
    vesk::test::onNextModal(
        [&](QDialog* dialog) {
            auto* wizard = qobject_cast<TfrmReplicationWizard*>(dialog);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(wizard->windowTitle(), "Мастер настройки репликации");
            EXPECT_EQ(wizard->pcWizard()->currentIndex(), 0);
            // Connection aliases first; the first of each list is chosen.
            EXPECT_EQ(wizard->cbxDBSource()->currentText(), "SHOP");
            EXPECT_EQ(items(wizard->lstTables()), QStringList({"CITIES", "GOODS"}));
            EXPECT_FALSE(wizard->btnNext()->isEnabled()) << "no name yet";

            // Switching to virtual databases refills the combo, and SRC comes first.
            wizard->chkVirtualDBSource()->setChecked(true);
            wizard->chkVirtualDBDest()->setChecked(true);
            EXPECT_EQ(wizard->cbxDBSource()->currentText(), "SRC");
            wizard->cbxDBDest()->setCurrentText(QStringLiteral("DST"));
            wizard->edtReplicationName()->setText(QStringLiteral("R"));
            EXPECT_EQ(items(wizard->lstTables()), QStringList({"A", "B", "C", "GOODS"}));
            EXPECT_FALSE(wizard->btnBack()->isEnabled());
            EXPECT_TRUE(wizard->btnNext()->isEnabled());
            EXPECT_FALSE(wizard->btnOk()->isEnabled());
            EXPECT_TRUE(vesk::test::saveScreenshot(wizard, QStringLiteral("replication_wizard_0")));

            wizard->btnNext()->click();
            EXPECT_EQ(wizard->pcWizard()->currentIndex(), 1);
            EXPECT_FALSE(wizard->btnNext()->isEnabled()) << "no table chosen";
            selectItem(wizard->lstTables(), "A");
            // Each click moves the selected table into the chosen list.
            wizard->btnAdd()->click();
            selectItem(wizard->lstTables(), "B");
            wizard->btnAdd()->click();
            EXPECT_EQ(items(wizard->lstReplicationTables()), QStringList({"A", "B"}));
            EXPECT_TRUE(wizard->btnNext()->isEnabled());
            EXPECT_TRUE(vesk::test::saveScreenshot(wizard, QStringLiteral("replication_wizard_1")));

            wizard->btnNext()->click();
            EXPECT_EQ(wizard->pcWizard()->currentIndex(), 2);
            EXPECT_FALSE(wizard->btnOk()->isEnabled()) << "the map starts empty";
            EXPECT_EQ(wizard->grdTables()->columnCaptions(), QStringList({"Источнки", "Приёмники"}));
            // Pick lists: the chosen source tables, and the destination database's tables.
            EXPECT_EQ(wizard->grdTables()->columnPickText(0), "A;B");
            EXPECT_EQ(wizard->grdTables()->columnPickText(1), "a;C;GOODS");
            wizard->fillMap();   // B is no destination table: only A gets a row
            EXPECT_TRUE(wizard->btnOk()->isEnabled());
            EXPECT_FALSE(wizard->btnNext()->isEnabled());
            EXPECT_TRUE(vesk::test::saveScreenshot(wizard, QStringLiteral("replication_wizard_2")));
            wizard->btnOk()->click();
            driven = true;
        },
        QDialog::Rejected);
    // Shows the wizard modally and applies the plan only when accepted, which the OK click above
    // does.
    RunReplicationWizard(w);
    ASSERT_TRUE(driven);

    // Every chosen table gets a source, even B, which has no map row.
    EXPECT_EQ(captions(w), QStringList({"A (R)", "B (R)"}));
    TQnMetaSource* a = w.MetaSourceList().FindByCaption(QStringLiteral("A (R)"));
    EXPECT_EQ(a->DataTechnology(), dtCDE);
    EXPECT_EQ(a->DataBaseName(), "SRC");
    EXPECT_EQ(a->DataType(), dtTable);
    ASSERT_EQ(a->Tables().Count(), 1);
    EXPECT_EQ(a->Tables()[0]->TableName, "A");
    EXPECT_EQ(a->Tables()[0]->AliasName, "A");
    EXPECT_EQ(a->Fields().Count(), 3) << "the table's fields are described";
    EXPECT_EQ(a->ConnectionTemplates(), QStringList({"SHOP | ADO | Provider=SQLite;Data Source=" + shopPath}));

    // Only A has a map row, so only one charge is built.
    ASSERT_EQ(w.ChargeList().Count(), 1);
    TQnDBCharge* charge = w.ChargeList().GetItem(0);
    EXPECT_EQ(charge->ComponentCaption(), "A (R)");
    EXPECT_EQ(charge->SourceName(), "A (R)");
    // The charge group is the replication's name.
    EXPECT_EQ(charge->Yoke(), "R");
    EXPECT_TRUE(w.ChargeList().GroupExists(QStringLiteral("R")));
    EXPECT_EQ(charge->MetaSource(), a);
    EXPECT_EQ(charge->DataTechnology(), dtCDE);
    EXPECT_EQ(charge->DBAlias(), "DST");
    EXPECT_EQ(charge->DestTableName(), "A");
    // ONLY_SRC and ONLY_DST each exist on one side only, so neither is mapped.
    EXPECT_EQ(pairs(charge), QStringList({"ID->ID", "NAME->NAME"})) << "fields only one side has stay out";

    // The transfer works: the rows arrive in the destination table.
    ASSERT_TRUE(w.ChargeList().RunGroup(QStringLiteral("R")));
    TMemTable* dest = w.CDSSession()->FindDatabase(QStringLiteral("DST"))->FindTable(QStringLiteral("a"));
    ASSERT_EQ(dest->recordCount(), 2);
    dest->first();
    EXPECT_EQ(dest->fieldByName(QStringLiteral("NAME"))->asString(), "один");
    EXPECT_TRUE(dest->fieldByName(QStringLiteral("ONLY_DST"))->isNull());
}

TEST_F(ReplicationWizard, CancelAddsNothing)
{
    TVeskViewForm w;
    addConnections(w);
    // No handler and a rejected result: the wizard closes as cancelled and nothing is added.
    vesk::test::onNextModal(nullptr, QDialog::Rejected);
    RunReplicationWizard(w);
    EXPECT_EQ(w.MetaSourceList().GetCount(), 0);
    EXPECT_EQ(w.ChargeList().Count(), 0);
}

// Technologies follow the connection type; fields map by name, in the
// source's field order, whatever the letter case of the destination's.
TEST_F(ReplicationWizard, TechnologiesAndMappingByConnectionType)
{
    const struct
    {
        const char* what;
        const char* source;
        bool sourceVirtual;
        const char* dest;
        bool destVirtual;
        TDataTechnology sourceTechnology;
        TDataTechnology destTechnology;
        QStringList pairs;
    } cases[] = {
        {"virtual to a connection-string database", "SRC", true, "SHOP", false, dtCDE, dtADO, {"ID->ID", "NAME->NAME"}},
        {"virtual to a provider connection", "SRC", true, "TAV", false, dtCDE, dtCDE, {"ID->ID", "COLOR->COLOR"}},
        {"connection-string database to virtual", "SHOP", false, "DST", true, dtADO, dtCDE, {"ID->ID", "NAME->NAME"}},
    };
    for (const auto& c : cases) {
        TVeskViewForm w;
        addConnections(w);
        TReplicationPlan plan;
        plan.name = QStringLiteral("Копия");
        plan.sourceAlias = QString::fromUtf8(c.source);
        plan.sourceVirtual = c.sourceVirtual;
        plan.destAlias = QString::fromUtf8(c.dest);
        plan.destVirtual = c.destVirtual;
        plan.tables = {QStringLiteral("GOODS")};
        // The lower-case map source must still find the GOODS source.
        plan.map = {{QStringLiteral("goods"), QStringLiteral("GOODS")}};
        ApplyReplication(w, plan);
        ASSERT_EQ(captions(w), QStringList({"GOODS (Копия)"})) << c.what;
        TQnMetaSource* source = w.MetaSourceList().GetItem(0);
        EXPECT_EQ(source->DataTechnology(), c.sourceTechnology) << c.what;
        ASSERT_NE(source->dataSet(), nullptr) << c.what;
        ASSERT_EQ(w.ChargeList().Count(), 1) << c.what;
        const TQnDBCharge* charge = w.ChargeList().GetItem(0);
        EXPECT_EQ(charge->MetaSource(), source) << c.what << ": the source is found ignoring case";
        EXPECT_EQ(charge->DataTechnology(), c.destTechnology) << c.what;
        EXPECT_EQ(pairs(charge), c.pairs) << c.what;
    }
}

// A failing row frees its transfer and stops; what was built before stays.
TEST_F(ReplicationWizard, FailingRowKeepsEarlierTransfers)
{
    const struct
    {
        const char* what;
        const char* dest;
        bool destVirtual;
        QList<QPair<QString, QString>> map;
        // When empty, any error from the database counts.
        QString message;   // empty: the database's own message
    } cases[] = {
        {"empty destination table", "DST", true, {{"A", "a"}, {"B", ""}}, "Не указана таблица приёмник"},
        {"table that was not chosen", "DST", true, {{"A", "a"}, {"C", "C"}}, "Таблица C не выбрана для копирования"},
        {"missing table of a connection-string database", "SHOP", false, {{"A", "GOODS"}, {"B", "NOPE"}}, {}},
    };
    for (const auto& c : cases) {
        TVeskViewForm w;
        addConnections(w);
        TReplicationPlan plan;
        plan.name = QStringLiteral("R");
        plan.sourceAlias = QStringLiteral("SRC");
        plan.sourceVirtual = true;
        plan.destAlias = QString::fromUtf8(c.dest);
        plan.destVirtual = c.destVirtual;
        plan.tables = {QStringLiteral("A"), QStringLiteral("B")};
        plan.map = c.map;
        QString message = QStringLiteral("(no error)");
        // ApplyReplication reports failures by throwing EQnError.
        try {
            ApplyReplication(w, plan);
        } catch (const EQnError& e) {
            message = e.message();
        }
        if (c.message.isEmpty()) {
            EXPECT_NE(message, "(no error)") << c.what;
        } else {
            EXPECT_EQ(message, c.message) << c.what;
        }
        // Both sources exist before any charge is built, and A's charge survives the failure of
        // the second row.
        EXPECT_EQ(captions(w), QStringList({"A (R)", "B (R)"})) << c.what;
        ASSERT_EQ(w.ChargeList().Count(), 1) << c.what;
        EXPECT_EQ(w.ChargeList().GetItem(0)->ComponentCaption(), "A (R)") << c.what;
    }
}

// A caption some source already has exactly is not taken twice.
TEST_F(ReplicationWizard, TableSourceCaptionAlreadyTaken)
{
    TVeskViewForm w;
    addConnections(w);
    TQnMetaSource* first = CreateTableSource(w, QStringLiteral("SRC"), QStringLiteral("A"), dtCDE, QStringLiteral("Таблица A"));
    TQnMetaSource* second = CreateTableSource(w, QStringLiteral("SRC"), QStringLiteral("A"), dtCDE, QStringLiteral("Таблица A"));
    // Caption comparison is exact: the duplicate gets a generated name, while the case-different
    // caption is kept.
    TQnMetaSource* third = CreateTableSource(w, QStringLiteral("SRC"), QStringLiteral("A"), dtCDE, QStringLiteral("таблица a"));
    EXPECT_EQ(first->Caption(), "Таблица A");
    EXPECT_EQ(second->Caption(), "Источник_1");
    EXPECT_EQ(third->Caption(), "таблица a");
    EXPECT_EQ(w.MetaSourceList().GetCount(), 3);
    ASSERT_NE(second->dataSet(), nullptr);
    // The renamed source still opens SRC.A with its 2 rows.
    EXPECT_EQ(second->dataSet()->recordCount(), 2);
}

TEST_F(ReplicationWizard, ListsMoveAndFillTwiceAddsNoDuplicates)
{
    TVeskViewForm w;
    addConnections(w);
    // Built directly on the window's connection list and session, so the test can step through the
    // pages itself.
    TfrmReplicationWizard wizard(w.ConnectionList(), w.CDSSession(), &w);
    wizard.show();
    wizard.chkVirtualDBSource()->setChecked(true);
    wizard.chkVirtualDBDest()->setChecked(true);
    wizard.cbxDBDest()->setCurrentText(QStringLiteral("DST"));
    wizard.edtReplicationName()->setText(QStringLiteral("R"));
    wizard.btnNext()->click();
    ASSERT_EQ(wizard.step(), 1);

    // ">" selects the table before the moved one, or the first.
    selectItem(wizard.lstTables(), "B");
    wizard.btnAdd()->click();
    // After B moves, the item before it, A, becomes current. After A moves, nothing precedes it,
    // so the first item, C, becomes current.
    EXPECT_EQ(wizard.lstTables()->currentItem()->text(), "A");
    wizard.btnAdd()->click();
    EXPECT_EQ(wizard.lstTables()->currentItem()->text(), "C");
    EXPECT_EQ(items(wizard.lstReplicationTables()), QStringList({"B", "A"}));
    selectItem(wizard.lstReplicationTables(), "B");
    wizard.btnRemove()->click();
    // A removed table goes to the end of the available list.
    EXPECT_EQ(items(wizard.lstTables()), QStringList({"C", "GOODS", "B"}));
    // A drop moves the selected item of the other list; a list's own items
    // dropped on itself move nothing.
    auto* available = static_cast<TReplicationTableList*>(wizard.lstTables());
    auto* chosen = static_cast<TReplicationTableList*>(wizard.lstReplicationTables());
    selectItem(available, "GOODS");
    EXPECT_FALSE(chosen->dropFrom(chosen));
    EXPECT_FALSE(available->dropFrom(available));
    EXPECT_TRUE(chosen->dropFrom(available));
    EXPECT_EQ(items(chosen), QStringList({"A", "GOODS"}));
    selectItem(chosen, "GOODS");
    EXPECT_TRUE(available->dropFrom(chosen));
    EXPECT_EQ(items(available), QStringList({"C", "B", "GOODS"}));

    // Add all appends the remaining tables in list order, and then no table is left to add.
    wizard.btnAddAll()->click();
    EXPECT_EQ(items(wizard.lstReplicationTables()), QStringList({"A", "C", "B", "GOODS"}));
    EXPECT_FALSE(wizard.btnAddAll()->isEnabled());
    EXPECT_TRUE(wizard.btnRemoveAll()->isEnabled());

    wizard.btnNext()->click();
    ASSERT_EQ(wizard.step(), 2);
    wizard.fillMap();
    // A second fill adds no duplicates. B has no destination table and gets no row.
    wizard.fillMap();
    EXPECT_EQ(rowsOf(wizard.plan()), QStringList({"A->A", "C->C", "GOODS->GOODS"}));

    // B, which the destination lacks, can still be mapped by hand.
    wizard.addMapRow();
    TMemTable* map = wizard.grdTables()->dataSet();
    map->edit();
    map->fieldByName(QStringLiteral("SOURCE"))->setAsString(QStringLiteral("B"));
    map->fieldByName(QStringLiteral("DEST"))->setAsString(QStringLiteral("C"));
    wizard.fillMap();
    EXPECT_EQ(rowsOf(wizard.plan()), QStringList({"A->A", "C->C", "GOODS->GOODS", "B->C"}));
    EXPECT_EQ(map->recNo(), 4) << "the grid stays on the row that was current";

    // Deletes the current row, the hand-made B->C.
    wizard.deleteMapRow();
    EXPECT_EQ(wizard.plan().map.size(), 3);
    wizard.clearMap();
    EXPECT_TRUE(wizard.plan().map.isEmpty());
    EXPECT_FALSE(wizard.btnOk()->isEnabled());

    // "Готово" posts the cell still being edited.
    wizard.addMapRow();
    TQnCoolDBGrid* grid = wizard.grdTables();
    const QModelIndex cell = grid->model()->index(0, 0);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = grid->viewport()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    editor->setEditText(QStringLiteral("B"));
    // Closing with OK posts the combo's pending text, leaving B with an empty destination.
    wizard.done(QDialog::Accepted);
    EXPECT_EQ(rowsOf(wizard.plan()), QStringList({"B->"}));
    // done() hid the wizard, so it is shown again to go on driving its pages.
    wizard.show();

    // Back and forward again rebuilds the map empty.
    wizard.fillMap();
    wizard.btnBack()->click();
    // Returning to the map page rebuilds it empty, dropping rows filled before.
    wizard.btnNext()->click();
    EXPECT_TRUE(wizard.plan().map.isEmpty());

    // A new source empties the chosen tables.
    wizard.btnBack()->click();
    wizard.btnBack()->click();
    // Changing the source clears the chosen tables and lists the new source's tables.
    wizard.chkVirtualDBSource()->setChecked(false);
    EXPECT_EQ(wizard.cbxDBSource()->currentText(), "SHOP");
    EXPECT_TRUE(items(wizard.lstReplicationTables()).isEmpty());
    EXPECT_EQ(items(wizard.lstTables()), QStringList({"CITIES", "GOODS"}));
}

} // namespace
