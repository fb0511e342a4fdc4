/*
 * Checks the bindings that tie Qt editors to a field of a TMemTable through a TDataSource. Memo
 * and editable combo bindings hold typed text until the editor loses focus or the record is
 * posted. Check-box bindings map a Boolean field or a pair of texts, and a lookup combo writes the
 * key field behind a lookup field. The fixture builds a lookup table and a main table with two
 * records, whose GROUP_TITLE is looked up from GROUP_ID.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include "meta/ui/field_binding.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"

// Placed outside the anonymous namespace so gtest finds it by argument-dependent lookup and prints
// QString values as quoted text in failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

void typeText(QWidget* widget, const QString& text)
{
    // Each character is sent as text with Key_unknown, so widgets take it as typed input rather
    // than as a key command.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void leave(QWidget* widget)
{
    // A FocusOut event is delivered straight to the widget without moving real focus. This is the
    // point at which the text bindings commit.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &out);
}

// Two records with a text, a Boolean and a key looked up in a second table.
class FieldBinding : public testing::Test
{
protected:
    void SetUp() override
    {
        groups.fieldDefs().add("GID", TFieldType::ftInteger);
        groups.fieldDefs().add("TITLE", TFieldType::ftString, 30);
        groups.createDataSet();
        groups.appendRecord({1, "Первая"});
        groups.appendRecord({2, "Вторая"});
        table.fieldDefs().add("NOTE", TFieldType::ftString, 100);
        table.fieldDefs().add("FLAG", TFieldType::ftBoolean);
        table.fieldDefs().add("MARK", TFieldType::ftString, 3);
        table.fieldDefs().add("GROUP_ID", TFieldType::ftInteger);
        for (const char* n : {"NOTE", "FLAG", "MARK", "GROUP_ID"})
            table.createField(n);
        // The lookup maps GROUP_ID onto groups.GID and shows groups.TITLE, so record one shows
        // Первая and record two Вторая.
        TField* lookup = table.addField("GROUP_TITLE", TFieldType::ftString, 30, TFieldKind::fkLookup);
        lookup->setLookupDataSet(&groups);
        lookup->setKeyFields("GROUP_ID");
        lookup->setLookupKeyFields("GID");
        lookup->setLookupResultField("TITLE");
        table.open();
        table.appendRecord({"один", true, "Да", 1});
        table.appendRecord({"два", false, "Нет", 2});
        // The table sits on record one before any binding exists, so each binding starts by
        // showing that record.
        table.first();
        source.setDataSet(&table);
    }

    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable groups;
    TMemTable table;
    TDataSource source;
    QWidget window;
};

TEST_F(FieldBinding, TypedValuesReachTheFieldWhenTheEditorIsLeft)
{
    auto* memo = new QPlainTextEdit(&window);
    TQnMemoBinding memoBinding(memo, &source, "NOTE");
    auto* list = new QComboBox(&window);
    list->setEditable(true);
    list->addItems({"a", "b"});
    TQnComboBinding listBinding(list, &source, "NOTE");
    EXPECT_EQ(memo->toPlainText(), "один");
    EXPECT_EQ(list->currentText(), "один");

    struct Case { const char* what; QWidget* typedInto; const char* text; const char* stored; };
    const Case cases[] = {
        {"memo", memo, " и ещё", "один и ещё"},
        {"editable list", list->lineEdit(), "b", "b"},
    };
    for (const Case& c : cases) {
        table.first();
        // The list's line edit is cleared so the typed "b" replaces its text, while the memo
        // cursor goes to the end so " и ещё" is appended.
        if (c.typedInto == list->lineEdit())
            list->lineEdit()->clear();
        memo->moveCursor(QTextCursor::End);
        typeText(c.typedInto, QString::fromUtf8(c.text));
        EXPECT_EQ(table.state(), TDataSetState::dsEdit) << c.what;
        EXPECT_EQ(table.fieldByName("NOTE")->asString(), "один") << c.what;   // not per keystroke
        leave(c.typedInto);
        EXPECT_EQ(table.fieldByName("NOTE")->asString(), QString::fromUtf8(c.stored)) << c.what;
        table.cancel();
        // Cancel shows the stored value again.
        EXPECT_EQ(memo->toPlainText(), "один") << c.what;
    }

    // A post writes what is still pending.
    memo->moveCursor(QTextCursor::End);
    typeText(memo, "!");
    // post writes the memo text still pending, even though focus never left the memo.
    table.post();
    EXPECT_EQ(table.fieldByName("NOTE")->asString(), "один!");
    table.next();
    EXPECT_EQ(memo->toPlainText(), "два");
    EXPECT_EQ(list->currentText(), "два");
}

TEST_F(FieldBinding, ClicksAndChoicesWriteAtOnce)
{
    auto* flag = new QCheckBox(&window);
    // FLAG is Boolean and MARK holds text, so the same binding stores true/false or "Да"/"Нет". A
    // click writes at once and calls the change handler once.
    TQnCheckBoxBinding flagBinding(flag, &source, "FLAG", "Да", "Нет");
    auto* mark = new QCheckBox(&window);
    TQnCheckBoxBinding markBinding(mark, &source, "MARK", "Да", "Нет");
    auto* lookup = new QComboBox(&window);
    TQnLookupComboBinding lookupBinding(lookup, &source, "GROUP_TITLE");
    int changes = 0;
    markBinding.setOnChange([&] { ++changes; });
    EXPECT_TRUE(flag->isChecked());
    EXPECT_TRUE(mark->isChecked());
    ASSERT_EQ(lookup->count(), 2);
    EXPECT_EQ(lookup->currentText(), "Первая");
    EXPECT_EQ(lookupBinding.keyFieldName(), "GROUP_ID");

    flag->click();
    mark->click();
    EXPECT_FALSE(table.fieldByName("FLAG")->asBoolean());
    EXPECT_EQ(table.fieldByName("MARK")->asString(), "Нет");
    EXPECT_EQ(changes, 1);
    lookup->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act like a
    // user's choice. Only then are the key and the looked-up title written.
    emit lookup->activated(1);
    EXPECT_EQ(table.fieldByName("GROUP_ID")->asInteger(), 2);
    EXPECT_EQ(table.fieldByName("GROUP_TITLE")->asString(), "Вторая");
    table.post();

    // A read-only field takes no click.
    table.fieldByName("FLAG")->setReadOnly(true);
    // The binding is told it may edit, yet the field's own read-only flag still blocks the click,
    // and the table stays in browse state.
    flagBinding.setDataReadOnly(false);
    QTest::mouseClick(flag, Qt::LeftButton);
    EXPECT_FALSE(table.fieldByName("FLAG")->asBoolean());
    EXPECT_EQ(table.state(), TDataSetState::dsBrowse);
}

} // namespace
