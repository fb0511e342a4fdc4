#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTableWidget>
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
    EXPECT_EQ(params.GetParameter(1)->Kind, TQnExtraParameter::pkInfo);
    EXPECT_EQ(params.GetParameter(1)->Sign, TQnExtraParameter::psGreaterEqual);
    EXPECT_EQ(params.GetParameter(0)->FieldFrom, "V");
    const auto back = ExtraLinkEditing::rowsOf(params);
    EXPECT_EQ(back[1].type, "INFO");
    EXPECT_EQ(back[2].sign, "<>");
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
    form.moveParameter(-1);
    form.captionEdit()->setText("[A]-[B]");
    // The caption preview stores first, after the user agrees.
    ui.answer(mrOk);
    form.showCaption();
    EXPECT_EQ(form.resultEdit()->text(), "1-2");
    ASSERT_EQ(link.FilterParameters().count(), 2);
    EXPECT_EQ(link.FilterParameters().GetParameter(0)->Name, "B");
    form.clearParameters();
    form.store();
    EXPECT_EQ(link.FilterParameters().count(), 0);
    EXPECT_EQ(link.CaptionTemplate(), "[A]-[B]");
}

} // namespace
