/*
 * Tests the data-input dialog in two parts. First, parseInputKind turns a kind string into a
 * TInputKindSpec. Then TQnInputCells builds one TQnInputCell per caption, with an editor widget
 * chosen by that spec. The dialog part runs inside a ScriptedUiService scope, so messages are
 * recorded rather than shown. It also queues an answer with onNextModal before each execute.
 * Values entered in a run are remembered by caption, so after clear the cells added again under
 * old captions take those values instead of the defaults passed in.
 */
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/data_input_dialog.h"
#include "modal_driver.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <climits>
#include <gtest/gtest.h>

TEST(InputKind, KindsAndParameters)
{
    // Each case pairs a kind string with the kind it must parse to; an empty string falls back to
    // ikString, and "input_date" shows the keyword match ignores case.
    struct Case
    {
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {"INPUT_STRING", ikString},   {"", ikString},
        {"input_date", ikDate},       {"INPUT_FLOAT", ikFloat},
        {"INPUT_CHECKBOX", ikCheckBox}, {"INPUT_WINDOW W1-NAME-ID", ikWindow},
        {"INPUT_EDITMASK 000", ikEditMask}, {"INPUT_LISTBOX A-B", ikListBox},
        {"INPUT_COUNTER 1-10", ikCounter},
        // Later words override earlier ones, in the dialog's order of tests.
        {"INPUT_LISTBOX A;INPUT_DATE", ikListBox}, {"INPUT_CHECKBOX;INPUT_STRING", ikCheckBox},
    };
    // The input text is streamed into a failure so each failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(parseInputKind(QString::fromLatin1(c.text)).kind, c.kind) << c.text;

    // List items are the '-'-separated pieces after the keyword.
    EXPECT_EQ(parseInputKind(QStringLiteral("INPUT_LISTBOX A-B-C")).listItems, (QStringList{"A", "B", "C"}));
    // "A--C" gives only "A": the list ends at the first empty piece instead of keeping it or
    // skipping on to "C".
    EXPECT_EQ(parseInputKind(QStringLiteral("INPUT_LISTBOX A--C")).listItems, QStringList{"A"});
    // Counter bounds come from "min-max", and each has-flag is set only when its side parses as a
    // number.
    const TInputKindSpec both = parseInputKind(QStringLiteral("INPUT_COUNTER 1-10"));
    EXPECT_TRUE(both.hasMinimum && both.hasMaximum);
    EXPECT_EQ(both.minimum, 1);
    EXPECT_EQ(both.maximum, 10);
    // A non-numeric minimum leaves both flags unset, so the maximum 10 after it is dropped too.
    const TInputKindSpec none = parseInputKind(QStringLiteral("INPUT_COUNTER x-10"));
    EXPECT_FALSE(none.hasMinimum || none.hasMaximum);
    const TInputKindSpec minOnly = parseInputKind(QStringLiteral("INPUT_COUNTER 1-x"));
    EXPECT_TRUE(minOnly.hasMinimum);
    EXPECT_FALSE(minOnly.hasMaximum);
    // A window kind splits into window code, display field and key field, in that order.
    const TInputKindSpec window = parseInputKind(QStringLiteral("INPUT_WINDOW CLIENTS-NAME-ID"));
    EXPECT_EQ(window.windowCode, QStringLiteral("CLIENTS"));
    EXPECT_EQ(window.displayField, QStringLiteral("NAME"));
    EXPECT_EQ(window.keyField, QStringLiteral("ID"));
}

TEST(DataInputDialog, RowsValuesAndMemory)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnDataInputDlg dialog;
    TQnInputCells& cells = dialog.cells();
    // addCell takes caption, initial value and kind string, and returns the new cell, which the
    // test keeps to inspect its widgets.
    TQnInputCell* list = cells.addCell(QStringLiteral("Список"), QStringLiteral("B"), QStringLiteral("INPUT_LISTBOX A-B-C"));
    TQnInputCell* check = cells.addCell(QStringLiteral("Флаг"), QStringLiteral("Да"), QStringLiteral("INPUT_CHECKBOX"));
    // The value 50 lies outside the 1-10 range; only the spin box bounds are checked below.
    TQnInputCell* counter = cells.addCell(QStringLiteral("Счетчик"), QStringLiteral("50"), QStringLiteral("INPUT_COUNTER 1-10"));
    // With no parsed minimum the spin box minimum is INT_MIN, so -5 is kept as given.
    TQnInputCell* loose = cells.addCell(QStringLiteral("Без границ"), QStringLiteral("-5"), QStringLiteral("INPUT_COUNTER x-10"));
    TQnInputCell* date = cells.addCell(QStringLiteral("Дата"), QStringLiteral("01.02.2024"), QStringLiteral("INPUT_DATE"));
    TQnInputCell* text = cells.addCell(QStringLiteral("Текст"), QStringLiteral("abc"), QStringLiteral("INPUT_STRING"));
    TQnInputCell* window = cells.addCell(QStringLiteral("Клиент"), QStringLiteral("7"), QStringLiteral("INPUT_WINDOW CLIENTS-NAME-ID"));

    EXPECT_EQ(list->listBox()->count(), 3);
    EXPECT_EQ(list->getValue(), QStringLiteral("B"));
    list->setValue(QStringLiteral("Z"));  // no such item: unchanged
    EXPECT_EQ(list->getValue(), QStringLiteral("B"));
    EXPECT_EQ(check->getValue(), QStringLiteral("Да"));
    // The checkbox compares the value case-sensitively: "да" does not equal "Да", so the box is
    // cleared and reads back "Нет".
    check->setValue(QStringLiteral("да"));
    EXPECT_EQ(check->getValue(), QStringLiteral("Нет"));
    EXPECT_EQ(counter->counter()->minimum(), 1);
    EXPECT_EQ(counter->counter()->maximum(), 10);
    EXPECT_EQ(loose->counter()->minimum(), INT_MIN);
    EXPECT_EQ(loose->getValue(), QStringLiteral("-5"));
    EXPECT_EQ(date->getValue(), QStringLiteral("01.02.2024"));
    // A date cell shows its date editor and hides the plain string editor it also owns.
    EXPECT_TRUE(date->dateEdit()->isVisibleTo(date));
    EXPECT_FALSE(date->stringEdit()->isVisibleTo(date));
    EXPECT_EQ(window->getValue(), QStringLiteral("7"));
    EXPECT_EQ(window->getCaption(), QStringLiteral("Клиент"));
    // Rows are 50 pixels high starting at y = 10 and x = 20, 400 wide; the seventh cell (index 6)
    // sits at 10 + 50 * 6 = 310.
    EXPECT_EQ(window->geometry(), QRect(20, 10 + 50 * 6, 400, 50));
    // The form is 50 pixels per row plus 87, so seven rows give 437.
    EXPECT_EQ(dialog.form()->height(), 50 * 7 + 87);
    EXPECT_EQ(dialog.form()->windowTitle(), QStringLiteral("Введите данные"));
    // Seven cells mean indexes 0 to 6, so index 7 raises EListError.
    EXPECT_THROW(cells.getCell(7), EListError);

    // No pick-window handler: the message; with one, its answer.
    window->callWindow();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Не указано окно для вызова."));
    TAskWindowRec asked;
    // The handler gets the request by reference and returns the record to apply; here it copies
    // the request and sets a new key and display value.
    dialog.setOnCallWindow([&](TAskWindowRec& request) {
        asked = request;
        TAskWindowRec answer = request;
        answer.KeyValue = QStringLiteral("9");
        answer.DisplayValue = QStringLiteral("Иванов");
        return answer;
    });
    window->callWindow();
    EXPECT_EQ(asked.WindowCode, QStringLiteral("CLIENTS"));
    EXPECT_EQ(asked.KeyField, QStringLiteral("ID"));
    EXPECT_EQ(asked.DisplayField, QStringLiteral("NAME"));
    // The request carries the cell's current value 7 as its key value.
    EXPECT_EQ(asked.KeyValue, QStringLiteral("7"));
    EXPECT_EQ(asked.Caption, QStringLiteral("Введите значения"));
    EXPECT_TRUE(asked.Chosen);
    // The returned key value becomes the cell value, and the display value is shown in the window
    // edit.
    EXPECT_EQ(window->getValue(), QStringLiteral("9"));
    EXPECT_EQ(window->windowEdit()->text(), QStringLiteral("Иванов"));

    text->stringEdit()->setText(QStringLiteral("typed"));
    // onNextModal runs the callback once the next modal form opens and then closes it with mrOk,
    // so execute returns true and the typed values are kept.
    vesk::test::onNextModal(
        [&](QDialog* form) { EXPECT_TRUE(vesk::test::saveScreenshot(form, QStringLiteral("data_input_dialog"))); },
        mrOk);
    EXPECT_TRUE(dialog.execute());

    // A later run with the same captions shows the values entered then.
    cells.clear();
    TQnInputCell* again = cells.addCell(QStringLiteral("Текст"), QStringLiteral("new"), QStringLiteral("INPUT_STRING"));
    TQnInputCell* client = cells.addCell(QStringLiteral("Клиент"), QStringLiteral("1"), QStringLiteral("INPUT_WINDOW CLIENTS-NAME-ID"));
    TQnInputCell* fresh = cells.addCell(QStringLiteral("Новое"), QStringLiteral("n"), QStringLiteral("INPUT_STRING"));
    // "Текст" comes back as "typed", the text entered in the first run, not the "new" passed here.
    EXPECT_EQ(again->getValue(), QStringLiteral("typed"));
    // A window cell restores both its key and its display text.
    EXPECT_EQ(client->getValue(), QStringLiteral("9"));
    EXPECT_EQ(client->windowEdit()->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(fresh->getValue(), QStringLiteral("n"));
    // Three rows: 50 * 3 + 87 = 237.
    EXPECT_EQ(dialog.form()->height(), 50 * 3 + 87);
    vesk::test::onNextModal({}, mrCancel);
    EXPECT_FALSE(dialog.execute());
    // Only the three current captions, in order of addition, are listed after the cancelled run;
    // captions used only in the first run are gone.
    EXPECT_EQ(dialog.rememberedCaptions(), (QStringList{"Текст", "Клиент", "Новое"}));
}
