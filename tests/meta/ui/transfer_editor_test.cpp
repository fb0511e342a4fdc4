/*
 * Tests the data transfer editor form against a TQnDBCharge built by the Transfer fixture. The
 * source is an in-memory table with fields A, B and C, and the destination is table DEST (A, C) in
 * a fresh SQLite file. The form shows the charge's pairs in a mapping table that storeAccordance
 * or the OK button writes back; a rejected dialog leaves the charge as it was. Technology and the
 * add box switch the controls, and pair and SQL editing go through lambdas set on the form.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include "foundation/ui/com_panel.h"
#include "foundation/ui/modal_driver.h"
#include "meta/charge.h"
#include "meta/meta_source.h"
#include "meta/ui/data_set_panel.h"
#include "meta/ui/transfer_editor.h"
#include "platform/core/error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// A source of fields A, B, C and a transfer of it into DEST (A, C) of a SQLite file.
struct Transfer
{
    Transfer()
    {
        // The table is created and the connection closed at once. After that, only the charge's
        // connection string points at the file.
        const QString file = dir.filePath("dest.db");
        TSqlDatabase db;
        db.setConnectionString("Provider=SQLite;Data Source=" + file);
        db.setCreateFile(true);
        db.open();
        db.execute("CREATE TABLE DEST (A VARCHAR(10), C INTEGER)");
        db.close();
        rows.fieldDefs().add("A", TFieldType::ftString, 10);
        rows.fieldDefs().add("B", TFieldType::ftString, 10);
        rows.fieldDefs().add("C", TFieldType::ftInteger);
        // createDataSet must follow the field definitions. The single row x, y, 1 is the source's
        // only data.
        rows.createDataSet();
        rows.appendRecord({"x", "y", 1});
        source.SetCaption("Клиенты");
        source.SetDataTechnology(dtCustom);
        source.setDataSet(&rows);
        charge.SourceCaptions() << "Клиенты";
        // This caption is what the source combo shows when the form opens.
        charge.SourceObjects().emplace_back(&source);
        charge.SetMetaSource(&source);
        charge.SetComponentCaption("Выгрузка");
        charge.SetDataTechnology(dtADO);
        charge.SetDBAlias("CUSTOM");
        charge.SetConnectionString("Provider=SQLite;Data Source=" + file);
        charge.SetDestTableName("DEST");
        // The charge starts with one pair, A to A. The fill tests keep it and add B and C.
        charge.Accordance().Add({"A", "A"});
    }
    // Reads the pairs stored in the charge, whereas tablePairs reads the form's mapping table.
    Pairs pairs() const
    {
        Pairs out;
        for (const auto& p : charge.Accordance().items())
            out.emplace_back(p.SourceField, p.DestField);
        return out;
    }
    QTemporaryDir dir;
    TMemTable rows;
    TQnMetaSource source;
    TQnDBCharge charge;
};

// Walks the table from its first row and moves its cursor, so tests that act on the current row
// call first() again.
Pairs tablePairs(TMemTable* t)
{
    Pairs out;
    for (t->first(); !t->eof(); t->next())
        out.emplace_back(t->fieldByName("FIELD_SOURCE")->asString(), t->fieldByName("FIELD_DEST")->asString());
    return out;
}

class TransferEditor : public testing::Test
{
protected:
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    Transfer t;
};

TEST_F(TransferEditor, TechnologyAndAddingSetTheControls)
{
    TQnDBChargeEditorForm form(&t.charge);
    EXPECT_EQ(form.sourceCombo()->currentText(), "Клиенты");
    // "CUSTOM" is one of the built-in ADO templates: its string is set up, not typed as a path.
    EXPECT_EQ(form.aliasCombo()->currentText(), "CUSTOM");
    EXPECT_FALSE(form.pathEdit()->isEnabled());
    // Setting the index fires the change handler. With dtCDE, adding is forced on and locked,
    // auto-clear turns on, and the before-SQL button is disabled. The charge itself changes at
    // once.
    form.technologyCombo()->setCurrentIndex(dtCDE);
    EXPECT_TRUE(form.addBox()->isChecked());
    EXPECT_FALSE(form.addBox()->isEnabled());
    EXPECT_TRUE(form.autoClearBox()->isChecked());
    EXPECT_FALSE(form.sqlBeforeButton()->isEnabled());
    EXPECT_TRUE(t.charge.AutoClear());
    EXPECT_FALSE(t.charge.OnlySQL());

    form.technologyCombo()->setCurrentIndex(dtBDE);
    // Unchecking add under BDE makes the transfer SQL-only. Auto-clear goes off, and the table,
    // preview and mapping controls are disabled.
    form.addBox()->setChecked(false);
    EXPECT_FALSE(form.autoClearBox()->isChecked());
    EXPECT_FALSE(form.tableCombo()->isEnabled());
    EXPECT_FALSE(form.destPreviewButton()->isEnabled());
    EXPECT_FALSE(form.mappingGrid()->isEnabled());
    EXPECT_TRUE(form.sqlBeforeButton()->isEnabled());
    EXPECT_TRUE(t.charge.OnlySQL());
    EXPECT_FALSE(t.charge.AutoClear());
}

TEST_F(TransferEditor, FillPairsSourceFieldsWithTheDestinationsOfTheSameName)
{
    // Matching ignores case and keeps the source spelling, so "name" pairs with NAME as "name". ID
    // has no match and gets an empty destination.
    EXPECT_EQ(FillAccordance({"ID", "name"}, {"NAME"}), Pairs({{"ID", ""}, {"name", "name"}}));
    TQnDBChargeEditorForm form(&t.charge);
    EXPECT_EQ(tablePairs(form.mapping()), Pairs({{"A", "A"}}));
    // fillPairs keeps the existing A pair and adds each other source field matched against DEST's
    // columns: B finds none, and C finds C.
    form.fillPairs();
    EXPECT_EQ(tablePairs(form.mapping()), Pairs({{"A", "A"}, {"B", ""}, {"C", "C"}}));
    form.pages()->setCurrentIndex(2);
    form.resize(520, 430);
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, "transfer_editor"));
    form.storeAccordance();
    EXPECT_EQ(t.pairs(), Pairs({{"A", "A"}, {"B", ""}, {"C", "C"}}));
}

TEST_F(TransferEditor, PairAndSqlCommands)
{
    TQnDBChargeEditorForm form(&t.charge);
    QString answerSource = "B", answerDest = "BB";
    // The pair editor answers both addPair and editPair; returning true accepts its values.
    form.setPairEditor([&](QString& s, QString& d) {
        s = answerSource;
        d = answerDest;
        return true;
    });
    form.addPair();
    // editPair and deletePair act on the current row, so first() puts the cursor on the A row
    // before each of them.
    form.mapping()->first();
    answerSource = "A2";
    answerDest = "A";
    form.editPair();
    EXPECT_EQ(tablePairs(form.mapping()), Pairs({{"A2", "A"}, {"B", "BB"}}));
    form.mapping()->first();
    form.deletePair();
    EXPECT_EQ(tablePairs(form.mapping()), Pairs({{"B", "BB"}}));
    form.clearPairs();
    EXPECT_TRUE(form.mapping()->isEmpty());

    QString title;
    form.setSqlEditor([&](const QString& caption, QString& text) {
        title = caption;
        // The text is split at the line break into the two SQLBefore lines.
        text = "DELETE FROM DEST\nWHERE A = [A]";
        return true;
    });
    form.editSqlBefore();
    EXPECT_EQ(title, "Запрос перед передачей");
    EXPECT_EQ(t.charge.SQLBefore(), QStringList({"DELETE FROM DEST", "WHERE A = [A]"}));
}

TEST_F(TransferEditor, EditTakesTheCopyBackOnlyOnOk)
{
    InstallTransferEditor();
    // The dialog is rejected after these changes, so Edit returns false and the charge keeps its
    // caption, technology and pairs.
    vesk::test::onNextModal([&](QDialog* d) {
        auto* form = qobject_cast<TQnDBChargeEditorForm*>(d);
        form->nameEdit()->setText("Новая");
        form->technologyCombo()->setCurrentIndex(dtCDE);
        form->clearPairs();
    }, QDialog::Rejected);
    EXPECT_FALSE(t.charge.Edit());
    EXPECT_EQ(t.charge.ComponentCaption(), "Выгрузка");
    EXPECT_EQ(t.charge.DataTechnology(), dtADO);
    EXPECT_EQ(t.pairs(), Pairs({{"A", "A"}}));

    vesk::test::onNextModal([&](QDialog* d) {
        auto* form = qobject_cast<TQnDBChargeEditorForm*>(d);
        form->nameEdit()->setText("Новая");
        form->groupEdit()->setText("Группа 2");
        form->fillPairs();
        // Clicking OK accepts the dialog even though the fallback result is Rejected, and the
        // group text is stored as Yoke.
        form->panel()->btnOk()->click();
    }, QDialog::Rejected);
    EXPECT_TRUE(t.charge.Edit());
    EXPECT_EQ(t.charge.ComponentCaption(), "Новая");
    EXPECT_EQ(t.charge.Yoke(), "Группа 2");
    EXPECT_EQ(t.pairs(), Pairs({{"A", "A"}, {"B", ""}, {"C", "C"}}));
}

TEST_F(TransferEditor, RefusesToOpenWithoutATransfer)
{
    // A null charge makes the constructor throw EQnError.
    EXPECT_THROW(TQnDBChargeEditorForm(nullptr), EQnError);
}

} // namespace
