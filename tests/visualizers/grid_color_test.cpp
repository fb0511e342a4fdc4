/*
 * Tests the colour-code conversions, the matching of colour rules against field values, the saving
 * and loading of a colour scheme in an ini file, and the form that edits the rules. The scheme
 * test writes a file with SaveToFile and reads it back with LoadFromFile. It then edits keys by
 * hand to see how ReadFromIni treats flags, damaged counts and values that are not numbers. The
 * form tests share a fixture whose memory table has one hidden and two visible fields. Each form
 * test calls Initialize after adding any rules, drives the controls, and reads the result back
 * from GridColor(). A scripted UI service answers the form's questions and file dialogs, so each
 * answer is queued before the call that asks.
 */
#include "foundation/ini_file.h"
#include "foundation/ui/modal_driver.h"
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/ui_log_capture.h"
#include "visualizers/grid_color.h"
#include "visualizers/grid_color_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace colour_codes;

namespace {

TEST(ColourCodes, LowBytesAreBlueGreenRedAndSystemColoursComeFromThePalette)
{
    // Each palette role gets a distinct colour, so the cases below can tell which role a system
    // code reads.
    QPalette p;
    p.setColor(QPalette::Base, QColor(1, 2, 3));
    p.setColor(QPalette::Text, QColor(4, 5, 6));
    p.setColor(QPalette::Highlight, QColor(7, 8, 9));
    // The lowest byte is red, the next green and the third blue, so 0x123456 gives red 0x56, green
    // 0x34 and blue 0x12. System codes take their colour from the palette, and clNone and
    // clDefault give an invalid QColor.
    const struct { qint32 code; QColor colour; } cases[] = {
        {clBlue, QColor(0, 0, 255)}, {clRed, QColor(255, 0, 0)}, {0x123456, QColor(0x56, 0x34, 0x12)},
        {clWindow, QColor(1, 2, 3)}, {clWindowText, QColor(4, 5, 6)}, {clHighlight, QColor(7, 8, 9)},
        {clNone, QColor()}, {clDefault, QColor()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toColor(c.code, p), c.colour) << c.code;
    // An invalid QColor converts back to clNone, which closes the round trip for the case of no
    // colour.
    EXPECT_EQ(fromColor(QColor(0x56, 0x34, 0x12)), 0x123456);
    EXPECT_EQ(fromColor(QColor()), clNone);
    // System codes have the top bit set, so as a qint32 they are negative; this decimal text is
    // what the scheme file stores for them.
    EXPECT_EQ(clWindow, qint32(0x80000005u));
    EXPECT_EQ(QString::number(clWindow), QStringLiteral("-2147483643"));
}

TEST(GridColor, RulesMatchByCondition)
{
    // Conditions 0 to 3 compare numbers: 6 > 5 makes condition 1 true and 6 < 5 makes condition 2
    // false. The text cases show that condition 7 finds the value inside the field, 8 finds it at
    // the start and 9 at the end, so "a" in "abc" passes 8 but not 9. An empty value, the number 4
    // and a non-numeric value against a number give no match here.
    const struct { int condition; const char* value; QVariant field; bool match; } cases[] = {
        {0, "5", 5, true}, {1, "5", 6, true}, {2, "5", 6, false}, {3, "5", 6, true},
        {0, "abc", QStringLiteral("abc"), true}, {7, "b", QStringLiteral("abc"), true},
        {8, "a", QStringLiteral("abc"), true}, {9, "a", QStringLiteral("abc"), false},
        {7, "", QStringLiteral("abc"), false}, {4, "5", 5, false}, {1, "x", 5, false},
    };
    for (const auto& c : cases) {
        TRecordColor r;
        r.Condition = c.condition;
        r.Value = QString::fromUtf8(c.value);
        EXPECT_EQ(r.Matches(c.field), c.match) << c.condition << " " << c.value;
    }
    // Seven captions cover the condition numbers in use; the last one maps back to 9, and number 5
    // has no caption.
    EXPECT_EQ(conditionCaptions(), (QStringList{"=", ">", "<", "<>", "Внутри", "Внутри слева", "Внутри справа"}));
    EXPECT_EQ(conditionOfCaption(QStringLiteral("Внутри справа")), 9);
    EXPECT_EQ(conditionCaption(5), QString());
}

TEST(GridColor, SchemeRoundTripAndHandWrittenFlags)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scheme.color"));
    TGridColor colors;
    // AddRule takes the field, value, condition, background colour and font colour, and returns
    // the rule, so WholeRow can be set on it directly. The apostrophe checks that values survive
    // the file.
    colors.AddRule(QStringLiteral("Name"), QStringLiteral("O'Brien"), 7, clYellow, clRed)->WholeRow = true;
    colors.AddRule(QStringLiteral("Price"), QStringLiteral("0"), 2, clWindow, clNone);
    colors.FixedCols = 2;
    colors.FocusColumn = 1;
    colors.CommonBackground = clBtnFace;
    colors.SaveToFile(file, kColorSchemeSection);

    TGridColor back;
    back.LoadFromFile(file, kColorSchemeSection);
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TRecordColor* a = colors.GetRule(i);
        const TRecordColor* b = back.GetRule(i);
        // std::tie compares all six rule members in one step, so a failure prints both sets of
        // values.
        EXPECT_EQ(std::tie(a->FieldName, a->Value, a->Condition, a->FontColor, a->BackgroundColor, a->WholeRow),
                  std::tie(b->FieldName, b->Value, b->Condition, b->FontColor, b->BackgroundColor, b->WholeRow));
    }
    EXPECT_EQ(back.FixedCols, 2);
    EXPECT_EQ(back.FocusColumn, 1);
    EXPECT_EQ(back.CommonBackground, clBtnFace);
    {
        // Opens the saved file directly, first to check its raw keys and then to change them by
        // hand between reads.
        TQnIniFile ini(file);
        // A true flag is stored as -1, and the system colour is stored as its negative decimal
        // code.
        EXPECT_EQ(ini.ReadString(kColorSchemeSection, QStringLiteral("GRID_COLOR_WHOLE_ROW_Line_0"), {}), QStringLiteral("-1"));
        EXPECT_EQ(ini.ReadString(kColorSchemeSection, QStringLiteral("GRID_COLOR_BACKGOUND_COLOR_Line_1"), {}),
                  QStringLiteral("-2147483643"));
        EXPECT_TRUE(ini.ValueExists(kColorSchemeSection, QStringLiteral("GRID_COLOR_FOCUSCOULMN")));
        // Hand-written flags.
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_WHOLE_ROW_Line_0"), QStringLiteral("0"));
        // Flags written by hand are accepted in three forms: 0 reads as false, while True and 1
        // read as true.
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_WHOLE_ROW_Line_1"), QStringLiteral("True"));
        back.ReadFromIni(&ini, kColorSchemeSection);
        EXPECT_FALSE(back.GetRule(0)->WholeRow);
        EXPECT_TRUE(back.GetRule(1)->WholeRow);
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_WHOLE_ROW_Line_0"), QStringLiteral("1"));
        back.ReadFromIni(&ini, kColorSchemeSection);
        EXPECT_TRUE(back.GetRule(0)->WholeRow);

        // More values than fields: a damaged file, with a log line that names the list.
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_TYPE_Lines"), QStringLiteral("3"));
        {
            // Collects the UI log lines written while it exists, so the message of the failed read
            // can be checked.
            vesk::test::UiLogCapture log;
            // The count says three rules, but the field list holds only two, so the read stops
            // with EIniFileCorrupt.
            EXPECT_THROW(back.ReadFromIni(&ini, kColorSchemeSection), EIniFileCorrupt);
            ASSERT_FALSE(log.lines.isEmpty());
            EXPECT_EQ(log.lines.last(), QStringLiteral("Файл scheme.color, раздел [%1]: GRID_COLOR_TYPE_Lines=3, "
                                                       "а правил в списке GRID_COLOR_FIELD только 2")
                                            .arg(kColorSchemeSection));
        }
        // After the failed read, the object still holds two rules.
        EXPECT_EQ(back.Count(), 2);
        // No number where one belongs: a conversion error; the rules read so far stay.
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_TYPE_Lines"), QStringLiteral("2"));
        ini.WriteString(kColorSchemeSection, QStringLiteral("GRID_COLOR_FONT_COLOR_Line_0"), QStringLiteral("red"));
        EXPECT_THROW(back.ReadFromIni(&ini, kColorSchemeSection), EConvertError);
    }
    // No field list: no rules and the defaults.
    TQnIniFile empty(QString{});
    // An ini file with no path has no field list, so the read resets to no rules, the window
    // colour as common background and no fixed columns.
    back.ReadFromIni(&empty, QStringLiteral("X"));
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.CommonBackground, clWindow);
    EXPECT_EQ(back.FixedCols, 0);
    // A null ini pointer is accepted without an exception.
    back.ReadFromIni(nullptr, QStringLiteral("X"));
}

// The members are built in order, so the scripted UI service is installed before the form exists
// and removed only after the form is destroyed.
class GridColorFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using enum TFieldType;
        // ID is hidden below, which leaves Name and Price as the visible fields, in that order.
        table.fieldDefs().add(QStringLiteral("ID"), ftInteger);
        table.fieldDefs().add(QStringLiteral("Name"), ftString, 20);
        table.fieldDefs().add(QStringLiteral("Price"), ftFloat);
        table.createDataSet();
        table.fieldByName(QStringLiteral("ID"))->setVisible(false);
        table.fieldByName(QStringLiteral("Name"))->setDisplayLabel(QStringLiteral("Имя"));
        // SetFields is called after the visibility and label changes so the form sees them; the
        // tests still call Initialize themselves.
        form.SetFields(&table);
    }
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable table;
    TfrmGridColor form;
};

TEST_F(GridColorFormTest, StartsWithADefaultRuleOnTheFirstVisibleField)
{
    // With no rules, Initialize adds one on the first visible field, which is Name because ID is
    // hidden.
    form.Initialize();
    ASSERT_EQ(form.GridColor().Count(), 1);
    const TRecordColor* r = form.GridColor().GetRule(0);
    EXPECT_EQ(r->FieldName, QStringLiteral("Name"));
    EXPECT_EQ(r->FontColor, clBlue);
    EXPECT_EQ(r->BackgroundColor, clWhite);
    EXPECT_EQ(r->Condition, 0);
    // The rule list shows the display label rather than the field name, and the field list offers
    // only the two visible fields.
    EXPECT_EQ(form.ruleList()->item(0)->text(), QStringLiteral("Имя"));
    EXPECT_EQ(form.fieldCombo()->count(), 2);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка цветов"));
    EXPECT_TRUE(vesk::test::saveScreenshot(&form, QStringLiteral("grid_color_form")));
}

TEST_F(GridColorFormTest, EditsMovesAndDeletesRules)
{
    form.GridColor().AddRule(QStringLiteral("Name"), QStringLiteral("a"), 0, clWhite, clBlue);
    form.GridColor().AddRule(QStringLiteral("Price"), QStringLiteral("10"), 1, clWhite, clRed);
    form.Initialize();
    // The first rule is selected after Initialize, so its value fills the edit.
    EXPECT_EQ(form.valueEdit()->text(), QStringLiteral("a"));

    form.ruleList()->setCurrentRow(1);
    // Selecting row 1 loads the Price rule, whose condition 1 is shown by its caption.
    EXPECT_EQ(form.signCombo()->currentText(), QStringLiteral(">"));
    form.signCombo()->setCurrentIndex(form.signCombo()->findText(QStringLiteral("Внутри слева")));
    form.valueEdit()->setText(QStringLiteral("1"));
    // setText does not emit textEdited, so the signal is sent by hand to make the form store the
    // value in the rule.
    emit form.valueEdit()->textEdited(QStringLiteral("1"));
    // Index 0 of the field list is Name, because the hidden ID is not offered.
    form.fieldCombo()->setCurrentIndex(0);
    form.wholeRowBox()->setChecked(true);
    const TRecordColor* r = form.GridColor().GetRule(1);
    // Each control change is written into rule 1 at once, with the caption mapped to condition 8.
    EXPECT_EQ(r->Condition, 8);
    EXPECT_EQ(r->Value, QStringLiteral("1"));
    EXPECT_EQ(r->FieldName, QStringLiteral("Name"));
    EXPECT_TRUE(r->WholeRow);

    form.moveDown();   // last rule: nothing
    EXPECT_EQ(form.GridColor().GetRule(1)->Value, QStringLiteral("1"));
    // Moving up swaps rules 0 and 1, and the selection follows the moved rule to row 0.
    form.moveUp();
    EXPECT_EQ(form.GridColor().GetRule(0)->Value, QStringLiteral("1"));
    EXPECT_EQ(form.ruleList()->currentRow(), 0);
    form.moveUp();     // first rule: nothing
    EXPECT_EQ(form.GridColor().GetRule(0)->Value, QStringLiteral("1"));

    // The Cancel answer leaves both rules in place; the Ok answer that follows lets the delete go
    // through.
    ui.answer(mrCancel);
    form.deleteRule();
    EXPECT_EQ(form.GridColor().Count(), 2);
    ui.answer(mrOk);
    form.deleteRule();
    EXPECT_EQ(form.GridColor().Count(), 1);
    EXPECT_EQ(ui.shown().back().text, QStringLiteral("Удалить запись"));
    ui.answer(mrOk);
    form.deleteAllRules();
    EXPECT_EQ(form.GridColor().Count(), 0);
    EXPECT_EQ(ui.shown().back().text, QStringLiteral("Удалить все?"));

    // Text that is not a number sets FixedCols to 0, while a valid number is stored as typed.
    form.fixedColsEdit()->setText(QStringLiteral("x"));
    emit form.fixedColsEdit()->textEdited(QStringLiteral("x"));
    EXPECT_EQ(form.GridColor().FixedCols, 0);
    emit form.fixedColsEdit()->textEdited(QStringLiteral("3"));
    EXPECT_EQ(form.GridColor().FixedCols, 3);
}

TEST_F(GridColorFormTest, ExportAndImportSchemes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mine.color"));
    form.GridColor().AddRule(QStringLiteral("Price"), QStringLiteral("10"), 1, clWhite, clRed);
    form.Initialize();
    // A cancelled file dialog writes nothing.
    ui.answerCancel();
    form.exportScheme();
    EXPECT_FALSE(QFile::exists(file));
    // Once a file name is given, the scheme is written and a message is shown.
    ui.answerText(file);
    form.exportScheme();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(ui.shown().back().text, QStringLiteral("Цветовая схема"));

    // Clearing the rules first shows that the import restores them from the file and refills the
    // list to match.
    form.GridColor().ClearRules();
    ui.answerText(file);
    form.importScheme();
    ASSERT_EQ(form.GridColor().Count(), 1);
    // clRed was passed as the font colour when this rule was added.
    EXPECT_EQ(form.GridColor().GetRule(0)->FontColor, clRed);
    EXPECT_EQ(form.ruleList()->count(), 1);
}

} // namespace
