#include "foundation/ui/calculator_form.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/slot_guard.h"
#include "modal_driver.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(ComboEdit, LabelPlaces)
{
    const QRect control(100, 50, 140, 20);
    const QSize label(40, 13);
    EXPECT_EQ(comboLabelPosition(control, label, TLabelPosition::lpAbove, 5), QPoint(100, 32));
    EXPECT_EQ(comboLabelPosition(control, label, TLabelPosition::lpBelow, 5), QPoint(100, 75));
    EXPECT_EQ(comboLabelPosition(control, label, TLabelPosition::lpLeft, 5), QPoint(55, 52));
    EXPECT_EQ(comboLabelPosition(control, label, TLabelPosition::lpRight, 5), QPoint(245, 52));

    QWidget parent;
    TQnComboEdit edit(&parent);
    edit.setCaption(QStringLiteral("Дата начала"));
    parent.show();
    edit.move(150, 40);
    EXPECT_EQ(edit.label()->parentWidget(), &parent);
    EXPECT_EQ(edit.label()->geometry().right() + 1 + 5, 150);
    EXPECT_EQ(edit.size(), QSize(140, 20));
}

TEST(ComboEdit, ChooseByType)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QWidget parent;
    TQnComboEdit edit(&parent);
    QStringList order;
    edit.setBeforeChoose([&] { order << "before"; });
    edit.setAfterChoose([&] { order << "after"; });
    edit.setOnExecute([&] { order << "execute"; });
    QTest::keyClick(edit.edit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(order, (QStringList{"before", "execute", "after"}));

    // A text that is no date opens the calendar on today (fixed here).
    edit.setEditType(TEditType::etDate);
    edit.setText(QStringLiteral("99.99.9999"));
    edit.dateDialog()->setToday(QDate(2023, 12, 31));
    vesk::test::onNextModal(
        [&](QDialog*) {
            EXPECT_EQ(edit.dateDialog()->form()->date(), QDate(2023, 12, 31));
            edit.dateDialog()->form()->setDate(QDate(2024, 3, 5));
        },
        mrOk);
    edit.button()->click();
    EXPECT_EQ(edit.text(), QStringLiteral("05.03.2024"));

    edit.setEditType(TEditType::etFile);
    edit.setFilter(QStringLiteral("Текст|*.txt"));
    ui.answerText(QStringLiteral("/tmp/a.txt"));
    QTest::mouseDClick(edit.edit(), Qt::LeftButton);
    EXPECT_EQ(edit.text(), QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(ui.shown().last().filter, QStringLiteral("Текст|*.txt"));

    edit.setEditType(TEditType::etDirectory);
    ui.answerText(QStringLiteral("/tmp"));
    edit.choose();
    EXPECT_EQ(edit.text(), QStringLiteral("/tmp"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("Выбор каталога"));
    EXPECT_EQ(order.size(), 9);
}

TEST(DBComboEdit, CalculatorFastChoiceAndReadOnly)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TMemTable table;
    table.fieldDefs().add(QStringLiteral("SUM"), TFieldType::ftString, 40);
    table.fieldDefs().add(QStringLiteral("CLIENT_ID"), TFieldType::ftString, 10);
    table.createDataSet();
    table.append();
    table.post();
    TDataSource source;
    source.setDataSet(&table);

    QWidget window;
    TQnDBComboEdit edit(&window);
    edit.setDataSource(&source);
    edit.setDataField(QStringLiteral("SUM"));
    edit.setEditType(TDBEditType::etCalculator);
    window.show();
    edit.choose();
    auto* calculator = edit.findChild<TfrmCalculator*>();
    ASSERT_TRUE(calculator);
    for (const char* key : {"7", "+", "5", "Ok", "Ok"})
        calculator->press(QString::fromLatin1(key));
    EXPECT_EQ(table.fieldByName(QStringLiteral("SUM"))->asString(), QStringLiteral("12"));
    EXPECT_EQ(edit.dbEdit()->text(), QStringLiteral("12"));

    // Fast choice: a blank opens nothing, a Cyrillic letter opens the list;
    // choosing applies the chosen line's key code.
    QStringList applied;
    edit.setFastChoose(true);
    edit.setEditType(TDBEditType::etComplex);
    edit.setOnFillDropList([](QObject* list, const QString& field, QStringList& codes) {
        auto* combo = qobject_cast<QComboBox*>(list);
        combo->addItems({QStringLiteral("Иванов"), QStringLiteral("Петров")});
        codes << QStringLiteral("1") << QStringLiteral("2");
        return field == QLatin1String("SUM");
    });
    edit.setOnApplyKeyCode([&](TDataSource*, const QString& field, const QString& code) { applied << field + "=" + code; });
    QTest::keyClick(edit.dbEdit(), Qt::Key_Space);
    EXPECT_FALSE(edit.dropList()->isVisible());
    QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("П"));
    QApplication::sendEvent(edit.dbEdit(), &letter);
    EXPECT_TRUE(edit.dropList()->isVisible());
    EXPECT_EQ(edit.dropList()->currentText(), QStringLiteral("П"));
    EXPECT_EQ(edit.keyCodes(), (QStringList{"1", "2"}));
    edit.dropList()->setCurrentIndex(1);
    edit.dropList()->hidePopup();  // closing the drop-down applies the selected line
    EXPECT_EQ(applied, QStringList{"SUM=2"});
    EXPECT_FALSE(edit.dropList()->isVisible());
    edit.applyKeyCode(5);  // out of range: nothing
    EXPECT_EQ(applied.size(), 1);

    // Read-only: the button is off and choosing does nothing.
    int executed = 0;
    edit.setOnExecute([&] { ++executed; });
    edit.setReadOnly(true);
    EXPECT_FALSE(edit.button()->isEnabled());
    edit.choose();
    EXPECT_EQ(executed, 0);
    edit.setReadOnly(false);
    edit.choose();
    EXPECT_EQ(executed, 1);
}

namespace {

// A one-record table of a text, an integer, a float and a date field, all
// empty, shown through a data-aware combo edit beside a plain edit that can
// take the focus.
struct TypingFixture
{
    TMemTable table;
    TDataSource source;
    QWidget window;
    TQnDBComboEdit* edit;
    QLineEdit* other;

    TypingFixture()
    {
        table.fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("QTY"), TFieldType::ftInteger);
        table.fieldDefs().add(QStringLiteral("PRICE"), TFieldType::ftFloat);
        table.fieldDefs().add(QStringLiteral("DAY"), TFieldType::ftDate);
        table.createDataSet();
        table.append();
        table.post();
        source.setDataSet(&table);
        edit = new TQnDBComboEdit(&window);
        edit->setDataSource(&source);
        other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Types into the data edit at its end (or over all its text), as a user does.
    void type(const QString& text, bool replace = false)
    {
        edit->dbEdit()->setFocus(Qt::MouseFocusReason);
        if (replace)
            edit->dbEdit()->selectAll();
        else
            edit->dbEdit()->end(false);
        QTest::keyClicks(edit->dbEdit(), text);
    }
    void leave() { other->setFocus(Qt::TabFocusReason); }
};

// Posts as a dialog's OK does: a failure is reported and the record stays.
bool guardedPost(TDataSet& table)
{
    return guardedCall([&] { table.post(); });
}

} // namespace

// Typed text stays as typed and reaches the field when the edit is left, on
// Enter, or when the record is posted; the data set enters edit state on the
// first change.
TEST(DBComboEdit, TypedTextIsWrittenOnLeaveEnterOrPost)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TypingFixture f;

    struct Case
    {
        const char* field;
        const char* typed;
        const char* stored;  // the field's text afterwards
    };
    const Case cases[] = {
        {"NAME", "abc", "abc"},
        {"QTY", "-12", "-12"},
        {"PRICE", "2,5", "2,5"},
        {"PRICE", "-0.25", "-0,25"},
        {"DAY", "01.02.2024", "01.02.2024"},
        {"DAY", "2024-03-05", "05.03.2024"},
    };
    enum class Start { Browse, Edit, Insert };
    enum class Finish { Post, Leave, Enter };
    for (const Case& c : cases) {
        for (Start start : {Start::Browse, Start::Edit, Start::Insert}) {
            for (Finish finish : {Finish::Post, Finish::Leave, Finish::Enter}) {
                const QString label = QStringLiteral("%1 '%2' from state %3, finish %4")
                                          .arg(QString::fromLatin1(c.field), QString::fromUtf8(c.typed))
                                          .arg(int(start))
                                          .arg(int(finish));
                SCOPED_TRACE(label.toStdString());
                f.table.first();
                if (start == Start::Edit)
                    f.table.edit();
                else if (start == Start::Insert)
                    f.table.append();
                f.edit->setDataField(QString::fromLatin1(c.field));
                TField* field = f.table.fieldByName(QString::fromLatin1(c.field));
                ASSERT_EQ(f.edit->dbEdit()->text(), QString());

                f.type(QString::fromUtf8(c.typed));
                EXPECT_EQ(f.edit->dbEdit()->text(), QString::fromUtf8(c.typed));
                EXPECT_EQ(f.table.state(), start == Start::Insert ? TDataSetState::dsInsert : TDataSetState::dsEdit);
                EXPECT_TRUE(field->isNull());  // nothing written while typing
                if (finish == Finish::Leave)
                    f.leave();
                else if (finish == Finish::Enter)
                    QTest::keyClick(f.edit->dbEdit(), Qt::Key_Return);
                if (finish != Finish::Post) {
                    EXPECT_EQ(field->asString(), QString::fromUtf8(c.stored));
                    EXPECT_FALSE(f.edit->dbEdit()->pending());
                }
                EXPECT_TRUE(guardedPost(f.table));
                EXPECT_EQ(f.table.state(), TDataSetState::dsBrowse);
                EXPECT_EQ(field->asString(), QString::fromUtf8(c.stored));
                EXPECT_EQ(f.edit->dbEdit()->text(), QString::fromUtf8(c.stored));
                EXPECT_EQ(ui.messages().join(QLatin1Char('|')).toStdString(), "");
                ui.clear();

                // Back to an empty field for the next case.
                f.table.edit();
                field->clear();
                f.table.post();
            }
        }
    }
}

// A value the field refuses is reported once when the edit is left and once
// when a post is tried; the edit keeps the text and the record stays in edit
// state until the text is mended.
TEST(DBComboEdit, RefusedValueIsReportedOnceAndKept)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TypingFixture f;
    f.edit->setDataField(QStringLiteral("QTY"));
    TField* qty = f.table.fieldByName(QStringLiteral("QTY"));

    f.type(QStringLiteral("1x"));
    EXPECT_TRUE(ui.messages().isEmpty());
    f.leave();
    EXPECT_EQ(ui.messages().join("|").toStdString(), "'1x' не является допустимым целым значением (поле 'QTY')");
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("1x"));
    EXPECT_TRUE(qty->isNull());

    EXPECT_FALSE(guardedPost(f.table));
    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(f.table.state(), TDataSetState::dsEdit);
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("1x"));

    // Enter reports it too and keeps the key from the window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.edit->dbEdit(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(ui.messages().size(), 3);
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("1x"));

    f.type(QStringLiteral("7"), true);
    EXPECT_TRUE(guardedPost(f.table));
    EXPECT_EQ(qty->asInteger(), 7);
    EXPECT_EQ(ui.messages().size(), 3);

    // A date typed digit by digit raises nothing on the way.
    ui.clear();
    f.edit->setDataField(QStringLiteral("DAY"));
    f.type(QStringLiteral("3"));
    f.type(QStringLiteral("1.12.20"));
    f.type(QStringLiteral("23"));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(guardedPost(f.table));
    EXPECT_EQ(f.table.fieldByName(QStringLiteral("DAY"))->asDateTime(), dateToDateTime(QDate(2023, 12, 31)));
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Typed text gives way to the record: a cancel, a move, and a value chosen
// with the button replace it.
TEST(DBComboEdit, CancelMoveAndChoiceReplaceTypedText)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TypingFixture f;
    f.table.appendRecord({QStringLiteral("second"), 2, 2.0, QVariant()});
    f.table.first();
    f.edit->setDataField(QStringLiteral("NAME"));

    f.type(QStringLiteral("typed"));
    f.table.cancel();
    EXPECT_EQ(f.table.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(f.edit->dbEdit()->text(), QString());
    EXPECT_FALSE(f.edit->dbEdit()->pending());

    // A move posts the typed text first.
    f.type(QStringLiteral("first"));
    f.table.next();
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("second"));
    f.table.first();
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("first"));

    // The calendar starts on the typed date and its choice wins.
    f.edit->setDataField(QStringLiteral("DAY"));
    f.edit->setEditType(TDBEditType::etDate);
    f.type(QStringLiteral("05.05.2020"));
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* calendar = qobject_cast<TfrmCalendar*>(d);
            ASSERT_TRUE(calendar);
            EXPECT_EQ(calendar->date(), QDate(2020, 5, 5));
            calendar->setDate(QDate(2024, 3, 5));
        },
        mrOk);
    f.edit->button()->click();
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("05.03.2024"));
    EXPECT_FALSE(f.edit->dbEdit()->pending());
    f.table.post();
    EXPECT_EQ(f.table.fieldByName(QStringLiteral("DAY"))->asDateTime(), dateToDateTime(QDate(2024, 3, 5)));

    // Without AutoEdit a browsing data set takes no typing.
    f.source.setAutoEdit(false);
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.edit->dbEdit()->text(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(f.table.state(), TDataSetState::dsBrowse);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST(Screenshots, InputControls)
{
    QWidget window;
    window.resize(320, 120);
    TQnComboEdit date(&window);
    date.setEditType(TEditType::etDate);
    date.setCaption(QStringLiteral("Дата"));
    date.setGeometry(100, 10, 140, 20);
    date.setText(QStringLiteral("01.02.2024"));
    TQnComboEdit file(&window);
    file.setEditType(TEditType::etFile);
    file.setLabelPosition(TLabelPosition::lpAbove);
    file.setCaption(QStringLiteral("Файл"));
    file.setGeometry(100, 60, 200, 20);
    window.show();
    EXPECT_TRUE(vesk::test::saveScreenshot(&window, QStringLiteral("combo_edits")));

    auto* calculator = new TfrmCalculator;
    calculator->show();
    for (const char* key : {"1", "2", ",", "5", "*"})
        calculator->press(QString::fromLatin1(key));
    EXPECT_TRUE(vesk::test::saveScreenshot(calculator, QStringLiteral("calculator")));
    calculator->close();
}
