/*
 * Tests the editors for links between meta sources: the single-link form TfrmFilterEditor and the
 * list form TfrmMetaCoordinatorEditor, both working on one TQnMetaCoordinator. The Document struct
 * connects two captioned sources and two environment variables to the coordinator. Its add method
 * puts in links from Клиенты.C.ID to Заказы.CLIENT_ID. InstallLinkEditors runs before each test,
 * so the coordinator's EditLink and EditLinks open these forms, and onNextModal answers them. The
 * tests check how the controls fill and enable for each link kind, when edits reach the link
 * objects, moving links by ID, and that shortcuts are unique.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include "data/environment.h"
#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "meta/meta_source_list.h"
#include "meta/ui/data_set_panel.h"
#include "meta/ui/link_editors.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/header_titles.h"

namespace {

// Returns a combo's item texts in order, or an empty list for an empty combo.
QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Two sources with described fields, two variables and links between them.
struct Document
{
    // Links name sources by caption, so both sources are captioned. The variables ГОД and МЕСЯЦ
    // become the fields of the master source Переменные.
    Document()
    {
        TQnMetaSource* clients = list.AddNew();
        clients->SetCaption("Клиенты");
        clients->Fields().AddField("C.ID", "", "10", "1", "");
        clients->Fields().AddField("C.NAME", "", "10", "1", "");
        TQnMetaSource* orders = list.AddNew();
        orders->SetCaption("Заказы");
        orders->Fields().AddField("CLIENT_ID", "", "10", "1", "");
        orders->Fields().AddField("NOTE", "", "10", "1", "");
        environment.Variables().AddVariable("ГОД", "", false, "", "", "2026", "");
        environment.Variables().AddVariable("МЕСЯЦ", "", false, "", "", "12", "");
        coordinator.SetSourceList(&list);
        coordinator.SetEnvironment(&environment);
    }
    // The link moves into the coordinator's list, and the returned pointer refers to the stored
    // link. The kind defaults to a value taken from a source.
    TQnFilterStruct* add(int id, const QString& name, quint8 kind = TQnFilterStruct::kValueSource)
    {
        auto link = std::make_unique<TQnFilterStruct>();
        link->ID = id;
        link->NAME = name;
        link->TYPE_VALUE = kind;
        link->SOURCE_NAME = "Заказы";
        link->FIELD_NAME = "CLIENT_ID";
        link->MASTER_SOURCE = "Клиенты";
        link->MASTER_FIELD = "C.ID";
        link->VALUE = "7";
        return coordinator.Links().Add(std::move(link));
    }
    // Returns link names in the coordinator's current order, which the tests use to check moves
    // and deletions.
    QStringList names() const
    {
        QStringList out;
        for (const auto& l : coordinator.Links())
            out << l->NAME;
        return out;
    }
    // list and environment are declared before coordinator, so they outlive it.
    TQnMetaSourceList list;
    TQnEnvironment environment;
    TQnMetaCoordinator coordinator;
};

class LinkEditors : public testing::Test
{
protected:
    // Registers the link editor forms before any test opens one.
    void SetUp() override { InstallLinkEditors(); }
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    Document doc;
};

TEST_F(LinkEditors, LinkEditorControlsFollowTheLinkKind)
{
    TQnFilterStruct* link = doc.add(0, "L");
    TfrmFilterEditor form(&doc.coordinator, link);
    EXPECT_EQ(items(form.sourceCombo()), QStringList({"Клиенты", "Заказы"}));
    // The master list has Переменные after the two sources.
    EXPECT_EQ(items(form.masterSourceCombo()), QStringList({"Клиенты", "Заказы", "Переменные"}));
    EXPECT_EQ(items(form.fieldCombo()), QStringList({"CLIENT_ID", "NOTE"}));
    // A value-from-source link starts with the value edit disabled.
    EXPECT_FALSE(form.valueEdit()->isEnabled());
    form.resize(576, 348);
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, "link_editor"));

    // The choice changes the link at once, before the form closes: the link becomes a variable
    // link with the first variable picked.
    form.masterSourceCombo()->setCurrentText("Переменные");
    EXPECT_EQ(items(form.masterFieldCombo()), QStringList({"ГОД", "МЕСЯЦ"}));
    EXPECT_EQ(link->TYPE_VALUE, TQnFilterStruct::kValueVariable);
    EXPECT_EQ(link->MASTER_FIELD, "ГОД");

    form.signCombo()->setCurrentText(">");
    // Checking the macro box empties and disables the field combo, and resets the sign to = and
    // locks it, even though > was chosen.
    form.macroBox()->setChecked(true);
    EXPECT_FALSE(form.fieldCombo()->isEnabled());
    EXPECT_EQ(form.fieldCombo()->count(), 0);
    EXPECT_FALSE(form.signCombo()->isEnabled());
    EXPECT_EQ(form.signCombo()->currentText(), "=");
    EXPECT_TRUE(form.macroNameEdit()->isEnabled());
    form.macroBox()->setChecked(false);

    // A direct value disables both master combos and clears MASTER_SOURCE at once.
    form.directBox()->setChecked(true);
    EXPECT_FALSE(form.masterSourceCombo()->isEnabled());
    EXPECT_FALSE(form.masterFieldCombo()->isEnabled());
    EXPECT_TRUE(form.valueEdit()->isEnabled());
    EXPECT_TRUE(link->MASTER_SOURCE.isEmpty());
    form.valueEdit()->setText("42");
    form.reject();
    // Closing reads the controls back, whatever the button.
    EXPECT_EQ(link->TYPE_VALUE, TQnFilterStruct::kValueExpression);
    EXPECT_EQ(link->TYPE_RELATION, TQnFilterStruct::kFilterLink);
    EXPECT_EQ(link->VALUE, "42");
}

TEST_F(LinkEditors, EditLinkKeepsAnExpressionOnOkAndNothingOnCancel)
{
    TQnFilterStruct* link = doc.add(0, "L", TQnFilterStruct::kValueExpression);
    // An expression link has no master, so both master fields are cleared before editing.
    link->MASTER_SOURCE.clear();
    link->MASTER_FIELD.clear();
    bool directShown = false;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmFilterEditor*>(d);
            directShown = form->directBox()->isChecked();
            form->valueEdit()->setText("5");
        },
        QDialog::Accepted);
    // When accepted, EditLink returns true, the direct box was shown checked for an expression
    // link, and the typed 5 reaches VALUE.
    EXPECT_TRUE(doc.coordinator.EditLink(link));
    EXPECT_TRUE(directShown);
    EXPECT_EQ(link->TYPE_VALUE, TQnFilterStruct::kValueExpression);
    EXPECT_EQ(link->VALUE, "5");

    vesk::test::onNextModal(
        [](QDialog* d) {
            auto* form = qobject_cast<TfrmFilterEditor*>(d);
            form->directBox()->setChecked(false);
            form->macroBox()->setChecked(true);
        },
        QDialog::Rejected);
    // When rejected, EditLink returns false, and the link keeps its kind and relation even though
    // the boxes were changed.
    EXPECT_FALSE(doc.coordinator.EditLink(link));
    EXPECT_EQ(link->TYPE_VALUE, TQnFilterStruct::kValueExpression);
    EXPECT_EQ(link->TYPE_RELATION, TQnFilterStruct::kFilterLink);
}

TEST_F(LinkEditors, MovedLinksAreFoundAgainById)
{
    // IDs 5, 3 and 9 differ from the row positions, so following the moved row tests lookup by ID.
    doc.add(5, "A");
    doc.add(3, "B");
    doc.add(9, "C");
    TfrmMetaCoordinatorEditor form(&doc.coordinator);
    TMemTable* rows = form.rows();
    auto currentId = [&] { return rows->fieldByName("ID")->asInteger(); };
    EXPECT_EQ(currentId(), 5);
    // Row 2 is B with ID 3. Moving it up swaps it with A, and the cursor follows it to row 1.
    rows->setRecNo(2);
    form.moveUp();
    EXPECT_EQ(doc.names(), QStringList({"B", "A", "C"}));
    EXPECT_EQ(currentId(), 3);
    EXPECT_EQ(rows->recNo(), 1);
    // On the first row up does nothing; on the last, down does nothing.
    form.moveUp();
    EXPECT_EQ(doc.names(), QStringList({"B", "A", "C"}));
    rows->setRecNo(3);
    form.moveDown();
    EXPECT_EQ(doc.names(), QStringList({"B", "A", "C"}));
    rows->setRecNo(2);
    // From row 2, which holds A with ID 5, moving down swaps it with C, and the cursor stays on A
    // at row 3.
    form.moveDown();
    EXPECT_EQ(doc.names(), QStringList({"B", "C", "A"}));
    EXPECT_EQ(currentId(), 5);
    EXPECT_EQ(rows->recNo(), 3);
    EXPECT_EQ(rows->fieldByName("NAME")->asString(), "A");
    EXPECT_EQ(rows->fieldByName("TYPE_VALUE")->asString(), "Источник");
    form.resize(575, 507);
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, "links_editor"));
}

TEST_F(LinkEditors, LinksEditorWorksOnACopyUntilOk)
{
    doc.add(0, "A");
    doc.add(1, "B");
    // The same script runs first rejected, which leaves the links unchanged, and then accepted.
    for (int result : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(result);
        vesk::test::onNextModal(
            [this](QDialog* d) {
                auto* form = qobject_cast<TfrmMetaCoordinatorEditor*>(d);
                // Accepted trace: moving A down gives B, A; adding appends Связь_2; deleting the
                // first row, B, leaves A, Связь_2.
                form->moveDown();
                form->toggleForced();
                // "Добавить" opens the link editor over this one.
                vesk::test::onNextModal(nullptr, QDialog::Accepted);
                form->addLink();
                // mrYes answers the delete confirmation.
                ui.answer(mrYes);
                form->rows()->first();
                form->deleteLink();
            },
            result);
        doc.coordinator.EditLinks();
    }
    EXPECT_EQ(doc.names(), QStringList({"A", "Связь_2"}));
    EXPECT_TRUE(doc.coordinator.ForcedFilter());
}

TEST_F(LinkEditors, DebugReportAndOneCommandPerKey)
{
    doc.add(0, "A");
    TfrmMetaCoordinatorEditor form(&doc.coordinator);
    // Building the report leaves the coordinator's Debug flag off.
    const QStringList report = form.debugReport(false);
    EXPECT_FALSE(report.isEmpty());
    EXPECT_FALSE(doc.coordinator.Debug());
    QStringList keys;
    for (QAction* a : form.grid()->actions())
        if (!a->shortcut().isEmpty())
            keys << a->shortcut().toString();
    // The set is the same size as the list only if no shortcut repeats. A failure prints all the
    // keys.
    EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains("Ctrl+F"));
    EXPECT_TRUE(keys.contains("Ctrl+F2"));
}

TEST_F(LinkEditors, EveryColumnShowsItsWholeTitle)
{
    doc.add(0, "A");
    TfrmMetaCoordinatorEditor form(&doc.coordinator);
    // cutHeaderTitles returns the titles that do not fit their columns, and the failure message
    // lists them.
    const QStringList cut = vesk::test::cutHeaderTitles(form.grid()->view());
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join('\n'));
}

} // namespace
