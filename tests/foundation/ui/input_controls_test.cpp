#include "foundation/ui/calculator_form.h"
#include "foundation/ui/combo_edit.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/db_combo_edit.h"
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

    // A text that is no date opens the calendar on today.
    edit.setEditType(TEditType::etDate);
    edit.setText(QStringLiteral("99.99.9999"));
    vesk::test::onNextModal(
        [&](QDialog*) {
            EXPECT_EQ(edit.dateDialog()->form()->date(), QDate::currentDate());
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
