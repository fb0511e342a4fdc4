/*
 * Checks the editing of an extra link's filter parameters. This covers the conversion between
 * TQnExtraLinkRow text rows and TQnExtraParameters, the choice lists per grid column, the
 * TfrmExtraLinkEdit form, and the input form that asks for values through TQnDataInputDlg. Modal
 * answers are queued beforehand with ui.answer or vesk::test::onNextModal, and ScriptedUiService
 * records the messages shown.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include "foundation/ui/data_input_dialog.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "meta/ui/extra_link_editor.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

TEST(ExtraLinkEditing, RowsRoundTripAndUnknownWordsKeepThePreviousRow)
{
    TQnExtraParameters params;
    std::vector<TQnExtraLinkRow> rows = {
        {"A", "INFO", "V", "F1", ">=", "1", "APP_VARIABLE"},
        {"B", "filter", "", "F2", "?", "2", ""},
        {"C", "SPECIAL", "", "F3", "<>", "3", ""},
    };
    ExtraLinkEditing::storeRows(rows, params);
    ASSERT_EQ(params.count(), 3);
    // Row B spells its type 'filter' and its sign '?'. Neither matches, the type match being
    // case-sensitive, so B takes INFO and >= from row A.
    EXPECT_EQ(params.GetParameter(1)->Kind, TQnExtraParameter::pkInfo);
    EXPECT_EQ(params.GetParameter(1)->Sign, TQnExtraParameter::psGreaterEqual);
    EXPECT_EQ(params.GetParameter(0)->FieldFrom, "V");
    const auto back = ExtraLinkEditing::rowsOf(params);
    EXPECT_EQ(back[1].type, "INFO");
    EXPECT_EQ(back[2].sign, "<>");
    // Choices are "name=value" for every row, followed by the extra rows in the order given.
    EXPECT_EQ(ExtraLinkEditing::parameterChoices(back, {{"X", "", "", "", "", "9", ""}}),
              (QStringList{"A=1", "B=2", "C=3", "X=9"}));
}

TEST(ExtraLinkEditor, OkWritesTheGridAndCaptionBack)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnExtraLink link;
    link.FilterParameters().AddParameter("A", 0, 0, "", "1", "F", "");
    link.SetCaptionTemplate("[A]");
    TfrmExtraLinkEdit form(link);
    EXPECT_EQ(form.windowTitle(), "Параметры фильтрации");
    ASSERT_EQ(form.grid()->rowCount(), 1);
    EXPECT_EQ(form.grid()->item(0, 4)->text(), "=");
    form.addParameter();
    form.grid()->item(1, 0)->setText("B");
    form.grid()->item(1, 5)->setText("2");
    form.grid()->setCurrentCell(1, 0);
    // Moving the current row up by one puts the new B before A in the grid.
    form.moveParameter(-1);
    form.captionEdit()->setText("[A]-[B]");
    // The caption preview stores first, after the user agrees.
    ui.answer(mrOk);
    // The preview stores the grid into the link first. That is why the link holds two parameters
    // with B first, and why [A]-[B] turns into "1-2" from the values.
    form.showCaption();
    EXPECT_EQ(form.resultEdit()->text(), "1-2");
    ASSERT_EQ(link.FilterParameters().count(), 2);
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->Name, "B");
    form.clearParameters();
    // store writes the now empty grid and the caption edit, so the link loses its parameters but
    // keeps the new template.
    form.store();
    EXPECT_EQ(link.FilterParameters().count(), 0);
    EXPECT_EQ(link.CaptionTemplate(), "[A]-[B]");
}

TEST(ExtraLinkEditor, ColumnsOfferTheirListsAndChoiceButtons)
{
    using namespace ExtraLinkEditing;
    const QStringList vars{"USER", "YEAR"};
    EXPECT_EQ(dropDownChoices(colType), (QStringList{"FILTER", "INFO", "SPECIAL"}));
    EXPECT_EQ(dropDownChoices(colSign), (QStringList{"=", ">", "<", "<>", ">=", "<="}));
    EXPECT_EQ(buttonChoices(colFrom, vars), vars);
    EXPECT_EQ(buttonChoices(colSwitch, vars).first(), "APP_VARIABLE=Переменная приложения");
    for (int column : {colName, colTo, colValue})
        EXPECT_TRUE(dropDownChoices(column).isEmpty() && buttonChoices(column, vars).isEmpty()) << column;

    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnExtraLink link;
    link.VariablesList() = vars;
    link.FilterParameters().AddParameter("A", 0, 0, "", "1", "F", "");
    TfrmExtraLinkEdit form(link);
    QTableWidget* grid = form.grid();
    // The editor is created outside any view, so the unique_ptr owns and deletes it.
    std::unique_ptr<QWidget> editor(
        grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), grid->model()->index(0, colSign)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 6);

    // The choice button: the chosen name replaces the cell; Cancel keeps it.
    const struct { int column, row; QString expected; } cases[] = {
        {colFrom, 1, "YEAR"},
        {colSwitch, 2, "INPUT_DATE"},
    };
    for (const auto& c : cases) {
        vesk::test::onNextModal([&](QDialog* d) { qobject_cast<TQnStringsDialog*>(d)->selectRow(c.row); }, mrOk);
        // Row 1 of the variable list is YEAR and row 2 of the switch list is INPUT_DATE. OK writes
        // that name into the cell, and Cancel returns false and leaves the cell alone.
        EXPECT_TRUE(form.chooseForCell(0, c.column));
        EXPECT_EQ(grid->item(0, c.column)->text(), c.expected);
        vesk::test::onNextModal({}, mrCancel);
        EXPECT_FALSE(form.chooseForCell(0, c.column));
        EXPECT_EQ(grid->item(0, c.column)->text(), c.expected);
    }
    // A column without a button list offers nothing to choose, so the call fails.
    EXPECT_FALSE(form.chooseForCell(0, colTo));
    form.store();
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->FieldFrom, "YEAR");
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->Switch, "INPUT_DATE");
}

TEST(ExtraLinkInputForm, AskedValuesComeFromTheDataInputDialog)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnDataInputDlg dialog;
    std::vector<TQnInputRow> rows = {{"Текст", "a", "INPUT_STRING"}, {"Число", "1", "INPUT_COUNTER 0-100"}};
    vesk::test::onNextModal({}, mrCancel);
    // Cancel leaves every row's value as it was.
    EXPECT_FALSE(AskInDataInputDialog(dialog, rows));
    EXPECT_EQ(rows[0].value, "a");
    vesk::test::onNextModal([&](QDialog*) { dialog.cells().getCell(0)->stringEdit()->setText("typed"); }, mrOk);
    EXPECT_TRUE(AskInDataInputDialog(dialog, rows));
    EXPECT_EQ(rows[0].value, "typed");
    EXPECT_EQ(rows[1].value, "1");

    // Installed, it serves every link without an input form of its own.
    InstallExtraLinkInputForm();
    TQnExtraLink link;
    link.FilterParameters().AddParameter("Имя", 0, 0, "INPUT_STRING", "old", "NAME", "");
    vesk::test::onNextModal(
        [](QDialog* d) {
            // The dialog's editors are found by their visible "old" text, so the answer does not
            // depend on how the form lays them out.
            auto edits = d->findChildren<QLineEdit*>();
            for (QLineEdit* e : edits)
                if (e->isVisible() && e->text() == "old")
                    e->setText("new");
        },
        mrOk);
    EXPECT_TRUE(link.AskValues());
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->Value, "new");
    // Clearing the default input form leaves the link nothing to ask with, so AskValues fails and
    // the missing-dialog message is shown.
    TQnExtraLink::SetDefaultDataInputDlg({});
    EXPECT_FALSE(link.AskValues());
    EXPECT_EQ(ui.messages().value(0), "Не указан компонент диалога с пользователем");
}

} // namespace
