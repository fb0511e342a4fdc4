/*
 * Tests the shared OK/Cancel/select-all button panel and the choice dialogs built on it: a
 * list-of-strings chooser with its list logic, a two-list picker with its model, and a calendar
 * date dialog. Each dialog test calls vesk::test::onNextModal before exec or execute. Its callback
 * runs while the dialog is modal, and can inspect or drive it. The driver then closes the dialog
 * with the given result if the callback left it open. Messages, prompts and answers go through a
 * ScriptedUiService made current by UiServiceScope, so shown() and lastMessage() record what a
 * dialog reported.
 */
#include "foundation/ui/com_panel.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/multi_string_dialog.h"
#include "foundation/ui/strings_dialog.h"
#include "modal_driver.h"
#include "platform/core/error.h"
#include "platform/ui/scripted_ui_service.h"
#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ComPanel, ButtonPlaces)
{
    TQnComPanel panel;
    // The panel's layout is fixed: 37 px high, OK at x 85 beside Cancel, and OK moved 80 px right
    // to 165 when Cancel is hidden.
    EXPECT_EQ(panel.height(), 37);
    EXPECT_EQ(panel.btnOk()->x(), 85);
    EXPECT_FALSE(panel.btnAll()->isVisibleTo(&panel));
    panel.setShowBtnCancel(false);
    EXPECT_EQ(panel.btnOk()->x(), 165);
    panel.setShowBtnAll(true);
    EXPECT_TRUE(panel.btnAll()->isVisibleTo(&panel));
    // Select-all sits at the left edge once shown, apart from the OK/Cancel pair.
    EXPECT_EQ(panel.btnAll()->x(), 5);
    panel.setShowBtnCancel(true);
    // Re-showing Cancel puts OK back at 85 while select-all is still shown, so select-all never
    // shifts OK.
    EXPECT_EQ(panel.btnOk()->x(), 85);
    EXPECT_EQ(panel.btnOk()->text(), QStringLiteral("Ок"));
    EXPECT_EQ(panel.btnCancel()->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(panel.btnAll()->text(), QStringLiteral("Выбрать все"));
}

// Esc in a dialog with the panel is the Cancel button: its handler runs and
// the dialog closes with mrCancel, wherever the focus is.
TEST(ComPanel, EscActsAsCancel)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    layout->addWidget(edit);
    auto* panel = new TQnComPanel(&dialog);
    layout->addWidget(panel);
    int cancels = 0;
    panel->setOnCancelClick([&] { ++cancels; });

    // Three focus owners: an ordinary editor, a button of the panel itself, and the dialog with no
    // child focused.
    for (QWidget* focus : std::initializer_list<QWidget*>{edit, panel->btnOk(), &dialog}) {
        // Reset on each pass so each focus owner must run the handler exactly once.
        cancels = 0;
        // The fallback result is mrOk, so an mrCancel from exec proves that Esc itself closed the
        // dialog.
        vesk::test::onNextModal([&](QDialog*) { QTest::keyClick(focus, Qt::Key_Escape); }, mrOk);
        EXPECT_EQ(dialog.exec(), mrCancel) << focus->metaObject()->className();
        EXPECT_EQ(cancels, 1) << focus->metaObject()->className();
    }

    // A failing Cancel handler is reported and keeps the dialog open.
    panel->setOnCancelClick([] { throw EQnError(QStringLiteral("Нельзя")); });
    // The dialog is still visible right after Esc, so only the driver's mrOk ends exec; the thrown
    // message reaches the UI service.
    vesk::test::onNextModal(
        [&](QDialog* d) {
            QTest::keyClick(edit, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible());
        },
        mrOk);
    EXPECT_EQ(dialog.exec(), mrOk);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Нельзя"));
}

TEST(StringsListLogic, EditsInPlace)
{
    QStringList list{QStringLiteral("A=first"), QStringLiteral("B"), QStringLiteral("C=third hint")};
    TStringsListLogic logic(list);
    // prepare appends "=" to each entry that lacks one ("B" becomes "B="), so every line reads as
    // name=hint.
    logic.prepare();
    EXPECT_EQ(list, (QStringList{QStringLiteral("A=first"), QStringLiteral("B="), QStringLiteral("C=third hint")}));
    // The hint is the text after the first "=", here "third hint".
    EXPECT_EQ(logic.hint(2), QStringLiteral("third hint"));
    // shortHint keeps at most 20 characters: 21 become the first 20 plus "...", and exactly 20
    // stay whole.
    EXPECT_EQ(TStringsListLogic::shortHint(QStringLiteral("123456789012345678901")),
              QStringLiteral("12345678901234567890..."));
    EXPECT_EQ(TStringsListLogic::shortHint(QStringLiteral("12345678901234567890")),
              QStringLiteral("12345678901234567890"));

    // The returned row is the one before the removed row, so removing row 0 leaves none selected
    // even though "B=" remains.
    EXPECT_EQ(logic.remove(2), 1);   // deleting the third selects the second
    EXPECT_EQ(logic.remove(0), -1);  // deleting the first selects nothing
    EXPECT_EQ(list, QStringList{QStringLiteral("B=")});
    // add and edit return the row they wrote and also append the "=", as in "E=" below.
    EXPECT_EQ(logic.add(QStringLiteral("D")), 1);
    EXPECT_EQ(logic.edit(1, QStringLiteral("E")), 1);
    EXPECT_EQ(list, (QStringList{QStringLiteral("B="), QStringLiteral("E=")}));
    // Added raw, without prepare, to show that cutToNames trims the name and drops everything from
    // the first "=".
    list << QStringLiteral(" F =x=y");
    logic.cutToNames();
    EXPECT_EQ(list, (QStringList{QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("F")}));
}

TEST(StringsDialog, ChooseAddAndDelete)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnStringsDialog dialog;
    QStringList list{QStringLiteral("A=first"), QStringLiteral("B")};
    int index = 1;
    vesk::test::onNextModal(
        [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Выбор"));
            EXPECT_EQ(dialog.selectedRow(), 1);
            EXPECT_TRUE(dialog.panel()->btnOk()->isVisible());
            // Options 1 leaves the add command disabled, so the list can only be chosen from.
            EXPECT_FALSE(dialog.actionAdd()->isEnabled());  // Options 1: choose only
            EXPECT_TRUE(vesk::test::saveScreenshot(d, QStringLiteral("strings_dialog")));
        },
        mrOk);
    // OK returns true, keeps the chosen index and cuts the list to names: "A=first" becomes "A".
    ASSERT_TRUE(dialog.execute(index, list, QStringLiteral("Выбор")));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // Editing callers allow everything; Cancel keeps the "=" added.
    dialog.setOptions(15);
    QStringList edited{QStringLiteral("x=1"), QStringLiteral("y"), QStringLiteral("z")};
    index = 2;
    // Scripted answers are used in order: "w" answers the add prompt captioned "Добавление", and
    // mrOk confirms the "Удалить z" question.
    ui.answerText(QStringLiteral("w"));
    ui.answer(mrOk);
    vesk::test::onNextModal(
        [&](QDialog*) {
            dialog.addItem();
            // The added item is appended as row 3 and becomes the selection.
            EXPECT_EQ(dialog.selectedRow(), 3);
            dialog.selectRow(2);
            dialog.deleteItem();
            // Deleting row 2 ("z") moves the selection to the row before it.
            EXPECT_EQ(dialog.selectedRow(), 1);
        },
        mrCancel);
    EXPECT_FALSE(dialog.execute(index, edited, QStringLiteral("Правка")));
    // Cancel only makes execute return false. The list was edited in place, so the add and the
    // delete stay as well.
    EXPECT_EQ(edited, (QStringList{QStringLiteral("x=1"), QStringLiteral("y="), QStringLiteral("w=")}));
    ASSERT_EQ(ui.shown().size(), 2);
    EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("Добавление"));
    EXPECT_EQ(ui.shown()[1].text, QStringLiteral("Удалить z"));

    // An empty list shows no OK button.
    QStringList empty;
    vesk::test::onNextModal([&](QDialog*) { EXPECT_FALSE(dialog.panel()->btnOk()->isVisible()); }, mrCancel);
    EXPECT_FALSE(dialog.execute(index, empty, QStringLiteral("Пусто")));
}

TEST(MultiStringModel, Moves)
{
    TMultiStringModel m;
    // load takes all items and the chosen ones: the left list holds the rest in source order, and
    // the right list keeps the given order.
    m.load({"a", "b", "c", "d"}, {"c", "a"});
    EXPECT_EQ(m.left(), (QStringList{"b", "d"}));
    EXPECT_EQ(m.right(), (QStringList{"c", "a"}));
    m.selectRight(0);
    m.moveLeft();  // "<" on c puts it back between b and d
    // moveLeft restores the item to its source-order place, not to the end.
    EXPECT_EQ(m.left(), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(m.right(), QStringList{"a"});
    EXPECT_EQ(m.rightSelection(), 0);
    m.selectLeft(2);
    m.moveRight();  // d to the end; the selection falls back to the last left item
    EXPECT_EQ(m.right(), (QStringList{"a", "d"}));
    // The left list was b,c,d; removing row 2 leaves b,c, and the selection clamps to the new last
    // row 1.
    EXPECT_EQ(m.leftSelection(), 1);
    m.moveAllRight();
    EXPECT_TRUE(m.left().isEmpty());
    // moveAllRight appends the left items in their order after the existing right items.
    EXPECT_EQ(m.right(), (QStringList{"a", "d", "b", "c"}));
    EXPECT_EQ(m.rightSelection(), 0);
    m.moveRight();  // nothing to move
    m.moveAllLeft();
    // moveAllLeft rebuilds the left list in source order a,b,c,d.
    EXPECT_EQ(m.left(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(m.right().isEmpty());
    EXPECT_EQ(m.leftSelection(), 0);
    m.moveLeft();  // nothing selected on the right
    EXPECT_EQ(m.left().size(), 4);
}

TEST(MultiStringDialog, OkReplacesSelected)
{
    TQnMultiStringDialog dialog;
    QStringList selected{"c"};
    vesk::test::onNextModal(
        [&](QDialog* d) {
            // "c" is already selected, so the left list shows the other three, with row 0 current.
            EXPECT_EQ(dialog.leftList()->count(), 3);
            EXPECT_EQ(dialog.leftList()->currentRow(), 0);
            dialog.moveRight();
            EXPECT_TRUE(vesk::test::saveScreenshot(d, QStringLiteral("multi_string_dialog")));
        },
        mrOk);
    ASSERT_TRUE(dialog.execute({"a", "b", "c", "d"}, selected, QStringLiteral("Поля"), QStringLiteral("Все"),
                               QStringLiteral("Выбранные")));
    // moveRight appended "a" after "c", and OK writes the right list back into selected.
    EXPECT_EQ(selected, (QStringList{"c", "a"}));
    vesk::test::onNextModal([&](QDialog*) { dialog.moveAllRight(); }, mrCancel);
    // Cancel leaves selected as it was, even after moveAllRight over different items and with
    // empty captions.
    EXPECT_FALSE(dialog.execute({"a", "b"}, selected, {}, {}, {}));
    EXPECT_EQ(selected, (QStringList{"c", "a"}));
}

TEST(DateDialog, KeysAndTime)
{
    // Home and End move a year back or forward, and PageUp and PageDown move a month. The day is
    // clamped to the target month: 29 Feb 2024 goes to 28 Feb 2023, and 31 Mar goes to 29 Feb.
    EXPECT_EQ(calendarKeyMove(QDate(2024, 2, 29), Qt::Key_Home), QDate(2023, 2, 28));
    EXPECT_EQ(calendarKeyMove(QDate(2024, 2, 29), Qt::Key_End), QDate(2025, 2, 28));
    EXPECT_EQ(calendarKeyMove(QDate(2024, 3, 31), Qt::Key_PageUp), QDate(2024, 2, 29));
    EXPECT_EQ(calendarKeyMove(QDate(2024, 12, 15), Qt::Key_PageDown), QDate(2025, 1, 15));
    // A key with no move gives an invalid date.
    EXPECT_FALSE(calendarKeyMove(QDate(2024, 1, 1), Qt::Key_A).isValid());
    // With time, milliseconds are dropped (10:30:15.500 adds as 10:30:15). Without time, only the
    // date counts.
    EXPECT_EQ(combineDateTime(QDate(2024, 1, 2), QTime(10, 30, 15, 500), true),
              dateToDateTime(QDate(2024, 1, 2)) + timeToDateTime(QTime(10, 30, 15)));
    EXPECT_EQ(combineDateTime(QDate(2024, 1, 2), QTime(10, 30, 15), false), dateToDateTime(QDate(2024, 1, 2)));

    // Today is fixed, so the test holds across midnight.
    const QDate today(2024, 6, 15);
    TQnDateDialog dialog;
    // Fixes the date the dialog and its today button treat as today.
    dialog.setToday(today);
    vesk::test::onNextModal(
        [&](QDialog*) {
            TfrmCalendar* form = dialog.form();
            EXPECT_EQ(form->date(), today);  // Date 0 starts on today
            EXPECT_FALSE(form->timeEdit()->isEnabled());
            EXPECT_EQ(form->calendar()->firstDayOfWeek(), Qt::Monday);
            EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Выбор даты - ")));
            EXPECT_TRUE(vesk::test::saveScreenshot(form, QStringLiteral("date_dialog")));
        },
        mrCancel);
    EXPECT_FALSE(dialog.execute());
    // Cancel leaves the date value at 0.
    EXPECT_EQ(dialog.date(), 0);

    dialog.setUseTime(true);
    dialog.setDate(dateToDateTime(QDate(2024, 2, 29)));
    vesk::test::onNextModal(
        [&](QDialog*) {
            TfrmCalendar* form = dialog.form();
            EXPECT_TRUE(form->timeEdit()->isEnabled());
            // The calendar's Home key goes through the same move, from 29 Feb 2024 to 28 Feb 2023.
            QTest::keyClick(form->calendar(), Qt::Key_Home);
            EXPECT_EQ(form->date(), QDate(2023, 2, 28));
            form->panel()->btnAll()->click();  // "&Сегодня" moves and closes nothing
            EXPECT_EQ(form->date(), today);
            EXPECT_TRUE(form->isVisible());
            form->setDate(QDate(2022, 7, 1));
            form->timeEdit()->setTime(QTime(10, 30, 15));
        },
        mrOk);
    ASSERT_TRUE(dialog.execute());
    // OK stores the form's date plus its time, since setUseTime(true) enabled the time editor.
    EXPECT_EQ(dialog.date(), dateToDateTime(QDate(2022, 7, 1)) + timeToDateTime(QTime(10, 30, 15)));
}
