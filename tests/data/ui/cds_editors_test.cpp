/*
 * Tests the CDS database editor and the table (fields) editor forms against a `TQnCDSSession`
 * whose "Main" database holds an in-memory "goods" table. A SQLite file with two tables,
 * registered as connection "Shop", serves as the source for creating tables from a template. A
 * scripted UI service records messages, and `onNextModal` drives the next modal dialog and closes
 * it with a given result. Screenshots of the forms are saved along the way.
 */
#include <QHeaderView>
#include <QApplication>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "data/ui/cds_database_editor.h"
#include "data/ui/cds_table_editor.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_database.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Connection string pointing the SQLite provider at a file.
QString sqlite(const QString& file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// Rows of the field grid as "NAME:TYPE:SIZE:REQUIRED".
QStringList fieldRows(TfrmFieldsEditor& form)
{
    // Only `fieldRows()` is read, so the rows reflect the form's grid rather than the table.
    QStringList out;
    for (const TQnFieldRow& r : form.fieldRows())
        out << QStringLiteral("%1:%2:%3:%4").arg(r.name, r.type, r.size, r.required ? "Да" : "Нет");
    return out;
}

class CDSEditorsTest : public ::testing::Test
{
protected:
    // The SQLite file is created and filled with two tables, then closed. The "Shop" descriptor
    // later reaches it through its own connection string.
    void SetUp() override
    {
        TSqlDatabase db;
        db.setConnectionString(sqlite(dir.filePath("shop.db")));
        db.setCreateFile(true);
        db.open();
        db.execute("CREATE TABLE goods (id INTEGER, name VARCHAR(20))");
        db.execute("CREATE TABLE towns (code INTEGER, title VARCHAR(30), founded DATE)");
        db.close();
        auto shop = std::make_unique<TQnConnectionDescriptor>();
        shop->setAlias("Shop");
        shop->setKind(kConnectionADO);
        shop->setParameters(sqlite(dir.filePath("shop.db")));
        list.RegisterConnection(std::move(shop));
        // "Other" exists only to give the name check a duplicate.
        database = session.AddDatabase("Main");
        session.AddDatabase("Other");
        table = database->AddTable("goods");
        table->fieldDefs().add("ID", TFieldType::ftInteger);
        table->fieldDefs().add("NAME", TFieldType::ftString, 20);
        table->createDataSet();
        table->appendRecord({1, "Хлеб"});
        table->appendRecord({2, "Соль"});
    }

    // Declared first, so the temporary directory and its database file outlive every member
    // destroyed after it.
    QTemporaryDir dir;
    ScriptedUiService ui;
    // Routes the fixture's messages and modal dialogs to `ui` for the fixture's lifetime.
    UiServiceScope scope{ui};
    TQnConnectionList list;
    TQnCDSSession session;
    TQnCDSDatabase* database = nullptr;
    TMemTable* table = nullptr;
};

TEST_F(CDSEditorsTest, DatabaseEditorChecksTheName)
{
    struct Case
    {
        QString typed;
        QString error;    // empty: applied
        QString result;   // the database's name afterwards
    };
    // An empty `error` means the change must be applied. "MAIN" is accepted, since the duplicate
    // check against "Other" and the current name are case-sensitive.
    const Case cases[] = {
        {"Main", "", "Main"},
        {"", "Имя базы данных не может быть пустым", "Main"},
        {"Other", "База данных с именем Other уже существует", "Main"},
        {"MAIN", "", "MAIN"},   // letter case counts
        {"Sales", "", "Sales"},
    };
    for (const Case& c : cases) {
        TfrmCDSDatabaseEditor form;
        form.SetSession(&session);
        form.SetDatabase(database);
        // The session has no connection list here, so creating by template is unavailable.
        EXPECT_FALSE(form.createByTemplateBox()->isEnabled());   // no connection list
        form.nameEdit()->setText(c.typed);
        form.fileTypeBox()->setCurrentText("TXT");
        try {
            form.ApplyChanges();
            EXPECT_TRUE(c.error.isEmpty()) << c.typed.toStdString();
        } catch (const EQnError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_EQ(database->DatabaseName(), c.result);
        // On success the chosen "TXT" format is applied; on error the comparison is with itself,
        // so only the name is checked.
        EXPECT_EQ(database->FileFormat(), c.error.isEmpty() ? cffTXT : database->FileFormat());
        // Restore the name and format so each case starts from "Main" and XML.
        database->SetDatabaseName("Main");
        database->SetFileFormat(cffXML);
    }
}

TEST_F(CDSEditorsTest, DatabaseEditorCopiesTheTablesOfAConnection)
{
    session.SetConnectionList(&list);
    TfrmCDSDatabaseEditor form;
    EXPECT_EQ(form.windowTitle(), "Редактор виртуальной БД");
    form.SetSession(&session);
    form.SetDatabase(database);
    // Connection and table choice stay disabled until the template box is checked.
    EXPECT_FALSE(form.connectionBox()->isEnabled());
    EXPECT_FALSE(form.chooseTablesButton()->isEnabled());
    EXPECT_EQ(form.fileTypeBox()->count(), 2);
    // Checking it selects the only connection, "Shop", and selects both of its tables, hence "2 из
    // 2".
    form.createByTemplateBox()->click();
    EXPECT_EQ(form.connectionBox()->currentText(), "Shop");
    EXPECT_TRUE(form.chooseTablesButton()->isEnabled());
    EXPECT_EQ(form.countLabel()->text(), "2 из 2");

    // The handler only looks into the dialog, then cancels it; cancelling is expected to keep the
    // earlier selection.
    vesk::test::onNextModal([](QDialog* d) { d->findChild<QPushButton*>(); }, mrCancel);
    form.chooseTables();
    EXPECT_EQ(form.countLabel()->text(), "2 из 2");
    vesk::test::saveScreenshot(&form, "cds_database_editor");

    form.ApplyChanges();
    // Main goes from one table to three. The copied "towns" keeps its column names and gets an
    // added "CDS_ID" field.
    EXPECT_EQ(database->GetTableCount(), 3);
    ASSERT_TRUE(database->TableExists("towns"));
    EXPECT_EQ(database->FindTable("towns")->fieldDefs().names(), QStringList({"code", "title", "founded", "CDS_ID"}));

    // Unchecking the box clears the selection to "0 из 0" and disables the connection choice
    // again.
    form.createByTemplateBox()->click();
    EXPECT_EQ(form.countLabel()->text(), "0 из 0");
    EXPECT_FALSE(form.connectionBox()->isEnabled());
}

TEST_F(CDSEditorsTest, TableEditorLoadsAndAppliesTheFields)
{
    TfrmFieldsEditor form;
    form.SetDatabase(database);
    form.SetTable(table);
    EXPECT_EQ(form.windowTitle(), "Редактор таблицы");
    EXPECT_EQ(form.pages()->tabText(0), "Главная");
    EXPECT_EQ(form.pages()->tabText(1), "Поля");
    EXPECT_EQ(form.tableNameEdit()->text(), "goods");
    EXPECT_EQ(form.grid()->columnCaptions(),
              QStringList({"ID", "Имя поля", "Тип поля", "Размер поля", "Точность", "Обязательное"}));
    // Size is 0 for the integer field and 20 for NAME, and no field is required.
    EXPECT_EQ(fieldRows(form), QStringList({"ID:INTEGER:0:Нет", "NAME:STRING:20:Нет"}));
    // Every shown title is whole, the narrow "Обязательное" too.
    form.show();
    QApplication::processEvents();
    QHeaderView* header = form.grid()->horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column)) {
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << qPrintable(form.grid()->model()->headerData(column, Qt::Horizontal).toString());
        }

    // Swap the rows, make ID text, add a field that gets no values.
    form.grid()->dataSet()->setRecNo(2);
    form.moveFieldUp();
    TMemTable* g = form.grid()->dataSet();
    g->setRecNo(2);
    g->edit();
    g->fieldByName("TYPE")->setAsString("string");
    g->fieldByName("SIZE")->setAsString("6");
    g->post();
    // The new PRICE row gets an empty type, and it is expected to be applied as `ftString`.
    form.addField();
    g->fieldByName("NAME")->setAsString("PRICE");
    g->fieldByName("TYPE")->setAsString("");
    form.tableNameEdit()->setText("товары");
    // Applying renames the table and rebuilds it. Values follow fields by name, so ID 1 becomes
    // the text "1" and the new PRICE is null.
    form.ApplyStructure();
    EXPECT_EQ(database->GetNameOfTable(table), "товары");
    EXPECT_EQ(table->fieldDefs().names(), QStringList({"NAME", "ID", "PRICE"}));
    EXPECT_EQ(table->fieldDefs()[2].dataType, TFieldType::ftString);
    table->first();
    EXPECT_EQ(table->fieldByName("ID")->asString(), "1");
    EXPECT_TRUE(table->fieldByName("PRICE")->isNull());
}

TEST_F(CDSEditorsTest, ARefusedStructureKeepsTheFormOpenAndTheTable)
{
    // After this, `EditTable` shows the fields editor modally, and the handler below works on that
    // form.
    InstallCDSTableEditor();
    vesk::test::onNextModal(
        [this](QDialog* d) {
            auto* form = qobject_cast<TfrmFieldsEditor*>(d);
            ASSERT_TRUE(form);
            TMemTable* g = form->grid()->dataSet();
            // Record 1 is the ID field; the unknown type "NUMBERX" must be refused when OK is
            // pressed.
            g->setRecNo(1);
            g->edit();
            g->fieldByName("TYPE")->setAsString("NUMBERX");
            g->post();
            // OK with an invalid type keeps the form open and reports the field and type through
            // the UI service.
            form->done(mrOk);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(ui.lastMessage(), "Неизвестный тип поля ID: \"NUMBERX\"");
            // Clearing "Разбивать" reaches the table at once.
            form->packetPartBox()->setChecked(true);
            form->packetSizeEdit()->setValue(50);
            EXPECT_EQ(table->packetRecords(), 50);
            form->packetPartBox()->click();
            EXPECT_EQ(form->packetSizeEdit()->value(), -1);
            vesk::test::saveScreenshot(form, "cds_table_editor");
            form->pages()->setCurrentIndex(1);
            vesk::test::saveScreenshot(form, "cds_table_editor_fields");
        },
        mrCancel);
    // The form was cancelled, so `EditTable` returns false, fields and records stay as they were,
    // and only the packet size of -1 set live remains.
    EXPECT_FALSE(database->EditTable(table));
    EXPECT_EQ(table->packetRecords(), -1);
    EXPECT_EQ(table->fieldDefs().names(), QStringList({"ID", "NAME"}));
    EXPECT_EQ(table->recordCount(), 2);
}

TEST_F(CDSEditorsTest, FillFromAMetaSourceKeepsValuesOfSameNamedFields)
{
    TMemTable source;
    source.fieldDefs().add("CODE", TFieldType::ftInteger);
    source.fieldDefs().add("NAME", TFieldType::ftString, 40);
    source.createDataSet();
    QObject metaSources;
    // Process-wide hooks: one lists captions of meta sources for an object, the other returns the
    // table for a caption, here only "Товары".
    TfrmFieldsEditor::SetFieldSourceAccess(
        {[](QObject*) { return QStringList({"Товары"}); },
         [&source](QObject*, const QString& caption) { return caption == "Товары" ? &source : nullptr; }});
    TfrmFieldsEditor form;
    form.SetDatabase(database);
    form.SetTable(table);
    form.setMetaSourceList(&metaSources);
    // The strings dialog picks its first caption and confirms, so the fields of `source` replace
    // the grid.
    vesk::test::onNextModal([](QDialog* d) { qobject_cast<TQnStringsDialog*>(d)->selectRow(0); }, mrOk);
    form.fillFromMetaSource();
    EXPECT_EQ(fieldRows(form), QStringList({"CODE:INTEGER:0:Нет", "NAME:STRING:40:Нет"}));
    form.ApplyStructure();
    table->first();
    // Values are carried by field name, not position: CODE takes nothing from the former ID, and
    // NAME keeps its text.
    EXPECT_TRUE(table->fieldByName("CODE")->isNull());   // not the former ID at its position
    EXPECT_EQ(table->fieldByName("NAME")->asString(), "Хлеб");
    // Reset the static hooks so later tests do not see this source.
    TfrmFieldsEditor::SetFieldSourceAccess({});
}

} // namespace

namespace {

// Finds a toolbar action by its visible text, or returns null when none matches.
QAction* toolAction(TfrmFieldsEditor& form, const char* text)
{
    for (QAction* a : form.toolBar()->actions())
        if (a->text() == QString::fromUtf8(text))
            return a;
    return nullptr;
}

// "Добавить" shows its row at once, on a filled and on an empty grid; a row left
// as it was added is dropped on OK instead of becoming a field.
TEST_F(CDSEditorsTest, AddShowsANewRowAndAnUntouchedOneIsDropped)
{
    // Run once on a table with two fields and once on "blank", which has no field definitions or
    // data set.
    for (bool empty : {false, true}) {
        TMemTable* t = database->AddTable(empty ? "blank" : "stock");
        if (!empty) {
            t->fieldDefs().add("LOAN_ID", TFieldType::ftInteger);
            t->fieldDefs().add("TITLE", TFieldType::ftString, 20);
            t->createDataSet();
        }
        TfrmFieldsEditor form;
        form.SetDatabase(database);
        form.SetTable(t);
        form.show();
        form.pages()->setCurrentIndex(1);
        const int before = empty ? 0 : 2;
        ASSERT_EQ(form.grid()->model()->rowCount(), before);
        QAction* add = toolAction(form, "Добавить");
        ASSERT_NE(add, nullptr);
        add->trigger();
        EXPECT_EQ(form.grid()->model()->rowCount(), before + 1) << "empty " << empty;
        EXPECT_EQ(form.grid()->currentIndex().row(), before) << "empty " << empty;
        const QModelIndex name = form.grid()->model()->index(before, 0);
        EXPECT_EQ(form.grid()->model()->data(name).toString(), QString()) << "empty " << empty;
        if (!empty)
            vesk::test::saveScreenshot(&form, QStringLiteral("cds_table_editor_new_row"));
        // A row left as added is dropped on OK: the field count stays the same and no message is
        // shown.
        form.done(mrOk);
        EXPECT_EQ(t->fieldDefs().count(), before) << "empty " << empty;
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    }
}

} // namespace
