/*
 * Tests the record edit dialog TQnDBEditDlg over SQLite tables that a TQnMetaSource describes
 * through fields and their switches. Each fixture's SetUp creates the table, the source and the
 * dialog in that order. A test queues a callback with onNextModal that runs while the dialog is
 * open, then calls Add, Edit or Delete. It checks the stored row, the messages and queued answers
 * of the scripted UI service, and the script names the source ran. RecordDialog covers pages,
 * editor kinds, defaults, required fields, file copying, scripts and query-backed sources.
 * PaymentDialog covers check boxes, Cancel and how cells fit their contents.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "foundation/ui/com_panel.h"
#include "foundation/ui/db_combo_edit.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "meta/ui/record_edit_dialog.h"
#include "meta/ui/record_edit_layout.h"
#include "platform/db/db_test_support.h"
#include "platform/db/sql_query.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "support/typing.h"

// Readable texts in failure reports.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// These PrintTo overloads let gtest print QString and QVariant values as text in failure reports,
// rather than as raw bytes.
inline void PrintTo(const QVariant& value, std::ostream* os) { *os << '<' << value.toString().toStdString() << '>'; }

namespace {

using vesk::test::typeText;

// Clients in a SQLite file, described with one field per kind of editor.
class RecordDialog : public testing::Test
{
protected:
    // The table and its row with ID 7 must exist before Prepare opens the source, and the dialog
    // is prepared only after the source, since it builds its editors from the source's fields.
    void SetUp() override
    {
        ASSERT_TRUE(t.db);
        TSqlDatabase& db = *t.db;
        db.execute("CREATE TABLE CLIENTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
                   "NOTE VARCHAR(200), BORN DATE, ACTIVE VARCHAR(3), KIND VARCHAR(10), SAVED VARCHAR(3), "
                   "STATUS VARCHAR(10), PRICE DOUBLE PRECISION, DOC VARCHAR(200))");
        // Only row 7 exists at the start, so AUTOCODE gives 8 to the first record a test adds.
        db.execute("INSERT INTO CLIENTS (ID, NAME, KIND) VALUES (?, ?, ?)", {7, "Иванов", "a"});
        source = new TQnMetaSource(&owner);
        source->SetDataTechnology(dtADO);
        source->SetDataType(dtTable);
        source->SetDataBaseName("DEMO");
        source->SetDataSetPrefix("ds_1_");
        TSqlDatabase* raw = t.db.get();
        // The source reaches the test database only through this callback, which runs when the
        // source connects.
        source->SetOnDBConnect([this, raw](QObject*, const QString&) { source->SetADOConnection(raw); });
        source->Tables().AddTable("", "CLIENTS", "", "ID", "");
        // The fourth argument places the editor on a line. Fields with an empty line (SAVED,
        // STATUS and DOC) get no editor, as BuildsEditorsOnPagesAndLines checks.
        source->Fields().AddField("ID", "Код", "5", "1", "KEY;AUTOCODE;READONLY");
        source->Fields().AddField("NAME", "Имя", "20", "1", "FOCUS");
        source->Fields().AddField("BORN", "Родился", "10", "2", "AUTOTODAY");
        source->Fields().AddField("KIND", "Вид", "10", "2", "LISTBOX a - b - c;DEFAULT b");
        source->Fields().AddField("ACTIVE", "Активен", "10", "3", "CHECKBOX;AFTERCHANGE KIND-c");
        source->Fields().AddField("PRICE", "Цена", "10", "3", "CALCULATOR");
        source->Fields().AddField("NOTE", "Примечание", "40", "1", "MEMO 3;PAGE Прочее");
        // On OK, ASKOK asks the question before the dash. A Yes answer writes the text after the
        // dash into SAVED, a No answer saves without writing it, and a Cancel answer keeps the
        // window open.
        source->Fields().AddField("SAVED", "Сохранено", "5", "", "ASKOK Сохранить запись?-Да");
        source->Fields().AddField("STATUS", "Статус", "5", "", "BEFOREOK новый");
        // FILENAME is the name pattern for the copied file, with [NAME] taken from the record.
        // FILEPATH is the temporary folder the copy goes into.
        source->Fields().AddField("DOC", "Документ", "20", "", "FILENAME Договор [NAME];FILEPATH " + files.path());
        // Records every script name the source runs, in order; returning true lets each action go
        // on.
        source->SetOnExecuteScriptEvent([this](QObject*, const QString& name) {
            scripts << name;
            return true;
        });
        source->SetScriptName(skBeforeInsert, "ДоВставки");
        source->SetScriptName(skAfterInsert, "ПослеВставки");
        source->SetScriptName(skBeforeEdit, "ДоПравки");
        source->SetScriptName(skAfterEdit, "ПослеПравки");
        source->SetScriptName(skOnChange, "Изменение");
        ASSERT_TRUE(source->Prepare());
        // Clears the names of scripts that Prepare may have run, so each test sees only the
        // scripts caused by its own actions.
        scripts.clear();
        dialog = new TQnDBEditDlg(&owner);
        dialog->SetMetaSource(source);
        dialog->Prepare();
    }

    // Returns the record's columns as strings in SELECT order (NAME is index 0, SAVED 4, DOC 7),
    // with SQL NULL as an invalid QVariant. The list is empty when no record has that ID.
    QVariantList row(int id)
    {
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql(QString("SELECT NAME, NOTE, KIND, ACTIVE, SAVED, STATUS, PRICE, DOC FROM CLIENTS WHERE ID=%1").arg(id));
        q.open();
        QVariantList out;
        if (!q.isEmpty())
            for (TField* f : q.fields())
                out << (f->isNull() ? QVariant() : QVariant(f->asString()));
        return out;
    }

    // Returns the dialog's editor for the field cast to W, or null when the field has no editor or
    // its editor is of another type.
    template <class W> W* editor(const char* field) { return qobject_cast<W*>(dialog->Editor(field)); }

    ScriptedUiService ui;
    // While the fixture lives, this scope routes messages and questions to ui, which records the
    // messages and replies with queued answers.
    UiServiceScope scope{ui};
    QTemporaryDir files;
    TestDatabase t{TestServer::SQLite};
    // owner is declared after the database and the UI scope, so owner, and with it the source and
    // dialog it parents, is destroyed before them.
    QObject owner;
    TQnMetaSource* source = nullptr;
    TQnDBEditDlg* dialog = nullptr;
    QStringList scripts;
};

TEST_F(RecordDialog, BuildsEditorsOnPagesAndLines)
{
    QTabWidget* pages = dialog->PageControl();
    // The first page is the default one; the second exists only because NOTE names it with PAGE.
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "Основное");
    EXPECT_EQ(pages->tabText(1), "Прочее");
    EXPECT_TRUE(pages->tabBar()->isVisibleTo(dialog->EditDlg()));
    EXPECT_NE(editor<TQnDBEdit>("NAME"), nullptr);
    ASSERT_NE(editor<TQnDBComboEdit>("BORN"), nullptr);
    EXPECT_EQ(editor<TQnDBComboEdit>("BORN")->editType(), TDBEditType::etDate);
    EXPECT_EQ(editor<TQnDBComboEdit>("PRICE")->editType(), TDBEditType::etCalculator);
    ASSERT_NE(editor<QComboBox>("KIND"), nullptr);
    EXPECT_EQ(editor<QComboBox>("KIND")->count(), 3);
    EXPECT_EQ(editor<QCheckBox>("ACTIVE")->text(), "Активен");
    EXPECT_EQ(editor<QPlainTextEdit>("NOTE")->height(), 54);
    EXPECT_EQ(dialog->Editor("NAME")->objectName(), "edtNAME");
    // No line, no cell.
    EXPECT_EQ(dialog->Editor("SAVED"), nullptr);
    EXPECT_EQ(dialog->Page(0)->lineCount(), 3);
    EXPECT_EQ(dialog->Page(1)->lineCount(), 1);
}

TEST_F(RecordDialog, AddTypesIntoEachEditorAndRunsTheOkSequence)
{
    bool shown = false;
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        shown = true;
        EXPECT_EQ(window->windowTitle(), "Добавление");
        TDataSet* edit = source->EditDataSet();
        // Defaults of a new record: DEFAULT after AUTOTODAY, the list shows it.
        EXPECT_EQ(edit->fieldByName("KIND")->asString(), "b");
        EXPECT_EQ(dateTimeToDate(edit->fieldByName("BORN")->asDateTime()), QDate::currentDate());
        // FOCUS puts the caret into the name.
        EXPECT_EQ(window->focusWidget(), dialog->Editor("NAME"));
        vesk::test::saveScreenshot(window, "record_edit_dialog");

        auto* name = editor<TQnDBEdit>("NAME");
        typeText(name, "Петров");
        // Typed text is not yet in the field: it goes there when the edit is left.
        EXPECT_TRUE(edit->fieldByName("NAME")->isNull());
        name->clearFocus();
        // Moving the focus to the price edit is what leaves the name edit and writes its text into
        // the field.
        editor<TQnDBComboEdit>("PRICE")->dbEdit()->setFocus();
        EXPECT_EQ(edit->fieldByName("NAME")->asString(), "Петров");
        typeText(editor<TQnDBComboEdit>("PRICE")->dbEdit(), "2,5");

        // AFTERCHANGE of the check box sets the kind.
        editor<QCheckBox>("ACTIVE")->click();
        EXPECT_EQ(edit->fieldByName("ACTIVE")->asString(), "Да");
        EXPECT_EQ(edit->fieldByName("KIND")->asString(), "c");

        dialog->PageControl()->setCurrentIndex(1);
        auto* note = editor<QPlainTextEdit>("NOTE");
        note->setFocus();
        typeText(note, "тихий");
        // The answer is queued before OK, so the ASKOK question finds it waiting.
        ui.answer(mrYes);   // ASKOK
        // done(mrOk) runs the dialog's OK checks and the writes of BEFOREOK and ASKOK before the
        // record is posted; the callback's mrCancel is not used because the window is closed here.
        window->done(mrOk);
    }, mrCancel);
    EXPECT_TRUE(dialog->Add());
    EXPECT_TRUE(shown);
    EXPECT_EQ(ui.messages(), QStringList{"Сохранить запись?"});
    // AUTOCODE takes the largest code + 1; BEFOREOK and ASKOK write their values.
    EXPECT_EQ(row(8), (QVariantList{"Петров", "тихий", "c", "Да", "Да", "новый", "2,5", QVariant()}));
    // The insert scripts bracket the sequence, and the change script ran in between, for the
    // edits.
    EXPECT_EQ(scripts.first(), "ДоВставки");
    EXPECT_EQ(scripts.last(), "ПослеВставки");
    EXPECT_TRUE(scripts.contains("Изменение"));
}

TEST_F(RecordDialog, OkStopsAtMissingRequiredFieldsAndAnAnswerOfCancel)
{
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        // With NAME empty, OK is refused: the window stays open, a message names the field's
        // caption, and the focus moves to that field's editor.
        window->done(mrOk);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ui.lastMessage(), "Не указано поле: Имя");
        EXPECT_EQ(window->focusWidget(), dialog->Editor("NAME"));

        typeText(editor<TQnDBEdit>("NAME"), "Сидоров");
        ui.answer(mrCancel);   // ASKOK: Cancel keeps the window open
        window->done(mrOk);
        EXPECT_TRUE(window->isVisible());
        // The Cancel answer leaves the new record unposted, so the data set is still inserting.
        EXPECT_EQ(source->EditDataSet()->state(), TDataSetState::dsInsert);

        ui.answer(mrNo);       // No saves without writing the value
        window->done(mrOk);
        EXPECT_FALSE(window->isVisible());
    }, mrCancel);
    EXPECT_TRUE(dialog->Add());
    // The record takes ID 8 (the largest code 7, plus 1). SAVED, at index 4, stays NULL because
    // the answer was No.
    EXPECT_EQ(row(8).value(0), "Сидоров");
    EXPECT_EQ(row(8).value(4), QVariant());
}

TEST_F(RecordDialog, EditWritesOnLeavingAndCancelDropsTheChange)
{
    // Edit works on the current record, so the test moves to row 7, the only one.
    source->EditDataSet()->first();
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        EXPECT_EQ(window->windowTitle(), "Редактирование");
        auto* name = editor<TQnDBEdit>("NAME");
        name->selectAll();
        typeText(name, "Кузнецов");
        // Typing alone does not reach the field while the edit keeps the focus.
        EXPECT_EQ(source->EditDataSet()->fieldByName("NAME")->asString(), "Иванов");
        // A read-only editor takes no typing.
        typeText(editor<TQnDBEdit>("ID"), "9");
        EXPECT_EQ(editor<TQnDBEdit>("ID")->text(), "7");
        // The script macros see the text being typed.
        EXPECT_EQ(source->OnReplaceScriptTextEvent()("[name]/[KIND]"), "Кузнецов/a");
    }, mrCancel);
    // Cancel makes Edit return false and leaves the stored row untouched.
    EXPECT_FALSE(dialog->Edit());
    EXPECT_EQ(row(7).value(0), "Иванов");
    // Only the first entry is pinned: BeforeEdit runs first, whatever scripts follow it.
    EXPECT_EQ(scripts, QStringList{"ДоПравки"} + QStringList(scripts.mid(1)));

    ui.answer(mrYes);
    vesk::test::onNextModal([&](QDialog*) {
        typeText(editor<TQnDBEdit>("NAME"), "а");
    }, mrOk);
    // OK still writes the text held by the focused edit, even though that edit was never left.
    EXPECT_TRUE(dialog->Edit());
    // The focused name starts all selected, so typing replaces it.
    EXPECT_EQ(row(7).value(0), "а");
    EXPECT_EQ(scripts.last(), "ПослеПравки");
}

TEST_F(RecordDialog, ChosenFileIsCopiedIntoItsFolderUnderTheRecordsName)
{
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath("скан.pdf");
    vesk::test::writeBytes(chosen, "PDF");
    // Sets NAME and DOC straight into the edit data set, queues the given answers in order, and
    // runs Add with OK. The first answer always goes to ASKOK.
    auto addWithFile = [&](const QString& name, QList<int> answers) {
        vesk::test::onNextModal([&](QDialog*) {
            TDataSet* edit = source->EditDataSet();
            edit->fieldByName("NAME")->setAsString(name);
            edit->fieldByName("DOC")->setAsString(chosen);
        }, mrOk);
        for (int a : answers)
            ui.answer(a);
        return dialog->Add();
    };
    // A record value cannot lead the copy out of the folder.
    ASSERT_TRUE(addWithFile("../../Иванов", {mrYes}));
    // The name's leading path parts become underscores, so the copy stays directly inside files.
    // The chosen file's extension is kept.
    const QString target = files.filePath("Договор ____Иванов.pdf");
    EXPECT_EQ(vesk::test::readBytes(target), "PDF");
    // DOC stores only the file name of the copy, not its folder.
    EXPECT_EQ(row(8).value(7), "Договор ____Иванов.pdf");

    // The same target again: asked before it is replaced.
    vesk::test::writeBytes(target, "OLD");
    // Yes answers ASKOK and Cancel answers the replace question. The old file stays, yet Add still
    // returns true.
    ASSERT_TRUE(addWithFile("../../Иванов", {mrYes, mrCancel}));
    EXPECT_EQ(ui.lastMessage(), "Файл уже существует: " + target + ". Заменить?");
    EXPECT_EQ(vesk::test::readBytes(target), "OLD");
    // OK to the replace question overwrites the old file with the chosen one.
    ASSERT_TRUE(addWithFile("../../Иванов", {mrYes, mrOk}));
    EXPECT_EQ(vesk::test::readBytes(target), "PDF");
}

TEST_F(RecordDialog, ChangeScriptDoesNotRunInsideItself)
{
    int runs = 0;
    source->SetOnExecuteScriptEvent([&](QObject*, const QString& name) {
        if (name == "Изменение") {
            ++runs;
            // The script writes another field whose editor reports a change.
            source->EditDataSet()->fieldByName("NAME")->setAsString("из скрипта");
        }
        return true;
    });
    vesk::test::onNextModal([&](QDialog*) {
        runs = 0;
        editor<QCheckBox>("ACTIVE")->click();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(editor<TQnDBEdit>("NAME")->text(), "из скрипта");
    }, mrCancel);
    // Cancelling the insert makes Add return false and returns the data set to browsing.
    EXPECT_FALSE(dialog->Add());
    EXPECT_EQ(source->EditDataSet()->state(), TDataSetState::dsBrowse);
}

TEST_F(RecordDialog, PreparationProblemsAndPageKeys)
{
    TQnDBEditDlg empty;
    // Without a source, Prepare only shows a message. Add on the same dialog then throws EQnError.
    empty.Prepare();
    EXPECT_EQ(ui.lastMessage(), "Не указан источник");
    EXPECT_THROW(empty.Add(), EQnError);

    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        QTabWidget* pages = dialog->PageControl();
        // Ctrl+PageDown on the last page wraps to the first, and Ctrl+PageUp on the first wraps to
        // the last.
        QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 1);
        QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 0);
        QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 1);
    }, mrCancel);
    // The result is not checked here; the window is cancelled after the page keys.
    dialog->Add();

    // Deleting asks nothing and runs both scripts.
    scripts.clear();
    source->EditDataSet()->first();
    // Delete removes the current record (ID 7) without a question, and runs exactly two scripts.
    EXPECT_TRUE(dialog->Delete());
    EXPECT_TRUE(row(7).isEmpty());
    EXPECT_EQ(scripts.size(), 2);
}

// A grid that keeps nothing: the query-with-table operations need one.
struct PlainGrid : TQnRecordDialogGrid
{
    // The column and refresh hooks are empty, since these tests check stored data only.
    void StoreColumns() override {}
    void RestoreColumns() override {}
    void Refresh() override {}
};

// Rows 7 and 8, the link filter showing only 7: the new code and number
// come from the whole table, and the new record, hidden by the filter, is
// reported as not found.
TEST_F(RecordDialog, NewCodesAndNumbersCountRowsTheLinkFilterHides)
{
    const QDate today = QDate::currentDate();
    t.db->execute("UPDATE CLIENTS SET BORN = ?, PRICE = 3 WHERE ID = 7", {today});
    t.db->execute("INSERT INTO CLIENTS (ID, NAME, BORN, PRICE) VALUES (8, 'Петров', ?, 5)", {today});
    source->Fields().FindDataField("NAME")->Switch = "FOCUS;POSITION";
    // AUTONUMBER BORN takes the largest PRICE among rows with the same BORN, plus 1. Rows 7 (3)
    // and 8 (5) are both dated today, and the new record's BORN is today through AUTOTODAY, so it
    // gets 6, although the filter hides row 8.
    source->Fields().FindDataField("PRICE")->Switch = "CALCULATOR;AUTONUMBER BORN";
    // After an insert the source goes to the inserted record. The link filter hides that record,
    // hence the not-found message.
    source->SetGoAfterInsert(aiInserted);
    source->SetLinkFilter("ID = 7");
    ASSERT_TRUE(source->Prepare());
    dialog->Prepare();
    // Only row 7 passes the link filter.
    ASSERT_EQ(source->dataSet()->recordCount(), 1);

    vesk::test::onNextModal([&](QDialog*) {
        EXPECT_EQ(source->EditDataSet()->fieldByName("PRICE")->asInteger(), 6);
        source->EditDataSet()->fieldByName("NAME")->setAsString("Сидоров");
    }, mrOk);
    ui.answer(mrNo);   // ASKOK
    // The new record takes ID 9: AUTOCODE looks past the filter to ID 8.
    EXPECT_TRUE(dialog->Add());
    EXPECT_EQ(row(9).value(0), "Сидоров");
    EXPECT_EQ(ui.messages(), (QStringList{"Сохранить запись?", "Не найденоСидоров"}));
}

// A query over the table: the record is found, edited and gone back to by
// the source's KEY fields; without a KEY field nothing is deleted.
TEST_F(RecordDialog, QueryWithTableUsesTheSourcesKeys)
{
    t.db->execute("INSERT INTO CLIENTS (ID, NAME) VALUES (8, 'Петров')");
    // The rows come from the SQL text, while edits and deletes go to CLIENTS through the KEY
    // field.
    source->SetDataType(dtQueryTable);
    source->SetSQL({"SELECT * FROM CLIENTS ORDER BY ID"});
    ASSERT_TRUE(source->Prepare());
    dialog->Prepare();
    PlainGrid grid;

    source->dataSet()->last();
    vesk::test::onNextModal([&](QDialog*) {
        // The edit data set is narrowed to the current row by its KEY value, here ID 8.
        EXPECT_EQ(source->EditDataSet()->filter(), "ID = 8");
        source->EditDataSet()->fieldByName("NAME")->setAsString("Кузнецов");
    }, mrOk);
    ui.answer(mrNo);   // ASKOK
    EXPECT_TRUE(dialog->Edit(&grid));
    EXPECT_EQ(row(8).value(0), "Кузнецов");
    // After the edit, the source goes back to the same record by its key.
    EXPECT_EQ(source->dataSet()->fieldByName("ID")->asInteger(), 8);

    // Dropping KEY from ID leaves the source with no key field, so Delete and Edit both refuse and
    // nothing is removed.
    source->Fields().FindDataField("ID")->Switch = "AUTOCODE;READONLY";
    source->dataSet()->first();
    EXPECT_FALSE(dialog->Delete(&grid));
    EXPECT_EQ(ui.lastMessage(), "Не найдено ни одного ключевого поля.");
    EXPECT_FALSE(row(7).isEmpty());
    EXPECT_FALSE(row(8).isEmpty());
    EXPECT_FALSE(dialog->Edit(&grid));
}

// Payments in a SQLite file: a number and a text behind check boxes, short
// widths under long captions, a date and a list of long items.
class PaymentDialog : public testing::Test
{
protected:
    // One payment: PAID is a number holding 1 and SENT is a text holding its unticked value. ID
    // has no line, so it gets no editor.
    void SetUp() override
    {
        ASSERT_TRUE(t.db);
        t.db->execute("CREATE TABLE PAYMENTS (ID INTEGER NOT NULL PRIMARY KEY, CLIENT_CODE INTEGER, OP VARCHAR(10), "
                      "PAID_ON DATE, METHOD VARCHAR(30), PAID INTEGER, SENT VARCHAR(3))");
        t.db->execute("INSERT INTO PAYMENTS VALUES (1, 15, 'П', ?, 'Безналичный расчёт', 1, 'Нет')",
                      {QDate(2023, 7, 1)});
        source = new TQnMetaSource(&owner);
        source->SetDataTechnology(dtADO);
        source->SetDataType(dtTable);
        source->SetDataBaseName("DEMO");
        TSqlDatabase* raw = t.db.get();
        source->SetOnDBConnect([this, raw](QObject*, const QString&) { source->SetADOConnection(raw); });
        source->Tables().AddTable("", "PAYMENTS", "", "ID", "");
        source->Fields().AddField("ID", "Номер", "5", "", "KEY");
        source->Fields().AddField("CLIENT_CODE", "Код клиента", "6", "1", "");
        source->Fields().AddField("OP", "Операция", "3", "1", "");
        source->Fields().AddField("PAID_ON", "Дата", "8", "1", "");
        source->Fields().AddField("METHOD", "Способ оплаты", "10", "2", "LISTBOX Наличные-Безналичный расчёт");
        source->Fields().AddField("PAID", "Оплачен", "10", "2", "CHECKBOX");
        source->Fields().AddField("SENT", "Отправлен", "10", "2", "CHECKBOX");
        ASSERT_TRUE(source->Prepare());
        dialog = new TQnDBEditDlg(&owner);
        dialog->SetMetaSource(source);
        dialog->Prepare();
        // Edit works on the current record, which is payment 1.
        source->EditDataSet()->first();
    }

    // Returns CLIENT_CODE, PAID and SENT of payment 1 as strings, with NULL as an invalid
    // QVariant.
    QVariantList row()
    {
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql("SELECT CLIENT_CODE, PAID, SENT FROM PAYMENTS WHERE ID = 1");
        q.open();
        QVariantList out;
        for (TField* f : q.fields())
            out << (f->isNull() ? QVariant() : QVariant(f->asString()));
        return out;
    }

    template <class W> W* editor(const char* field) { return qobject_cast<W*>(dialog->Editor(field)); }
    // Finds the command panel inside the dialog's window and returns its Cancel button.
    QPushButton* cancelButton() { return dialog->EditDlg()->findChild<TQnComPanel*>()->btnCancel(); }

    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TestDatabase t{TestServer::SQLite};
    QObject owner;
    TQnMetaSource* source = nullptr;
    TQnDBEditDlg* dialog = nullptr;
};

// A box over a number shows 1 ticked and stores 1 or 0; over a text it
// stores the dialog's two texts. A click on Cancel leaves the editor without
// writing or checking what it holds.
TEST_F(PaymentDialog, CheckBoxesStoreWhatTheirFieldHoldsAndCancelChecksNothing)
{
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        auto* paid = editor<QCheckBox>("PAID");
        auto* sent = editor<QCheckBox>("SENT");
        ASSERT_TRUE(paid && sent);
        EXPECT_TRUE(paid->isChecked());
        EXPECT_FALSE(sent->isChecked());
        paid->setFocus();
        QTest::mouseClick(paid, Qt::LeftButton);
        EXPECT_FALSE(paid->isChecked());
        // Unticking a box over a number field stores 0.
        EXPECT_EQ(source->EditDataSet()->fieldByName("PAID")->asString(), "0");
        QTest::mouseClick(sent, Qt::LeftButton);
        // Ticking a box over a text field stores the dialog's checked text.
        EXPECT_EQ(source->EditDataSet()->fieldByName("SENT")->asString(), "Да");
        // A number the field refuses, still being typed when Cancel is clicked.
        auto* code = editor<TQnDBEdit>("CLIENT_CODE");
        code->setFocus();
        code->selectAll();
        typeText(code, "абв");
        // Cancel is clicked while the focused edit still holds "абв", which a number field
        // refuses; the window closes without any message.
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
    }, mrCancel);
    EXPECT_FALSE(dialog->Edit());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join('\n').toStdString();
    // The cancelled changes leave the stored row as it was.
    EXPECT_EQ(row(), (QVariantList{"15", "1", "Нет"}));

    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        editor<QCheckBox>("PAID")->click();
        editor<QCheckBox>("SENT")->click();
    }, mrOk);
    // OK posts both toggles: PAID goes from 1 to 0 and SENT from its unticked to its ticked text.
    EXPECT_TRUE(dialog->Edit());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join('\n').toStdString();
    EXPECT_EQ(row(), (QVariantList{"15", "0", "Да"}));
}

// A box stores the dialog's texts where its field can hold them: a number
// field takes a text that is a number (-1) as it is and 1 or 0 for others,
// and the change script gets what the field holds. A box over a date takes
// no click.
TEST_F(PaymentDialog, BoxesStoreWhatTheirFieldCanHold)
{
    source->Fields().FindDataField("PAID_ON")->Switch = "CHECKBOX";
    source->SetScriptName(skOnChange, "Изменение");
    QStringList handed;
    source->SetOnExecuteScriptEvent([&](QObject*, const QString& name) {
        if (name == "Изменение")
            handed << dialog->ReplaceScriptText("[PAID]|[SENT]");
        return true;
    });
    auto stored = [this] {
        TSqlQuery q;
        q.setDatabase(t.db.get());
        q.setSql("SELECT PAID, SENT, PAID_ON FROM PAYMENTS WHERE ID = 1");
        q.open();
        return q.fields()[0]->asString() + "|" + q.fields()[1]->asString() + "|" + q.fields()[2]->asString();
    };
    // Captures the stored date before the edit, so the date column can be checked as unchanged
    // afterwards.
    const QString before = stored();

    // Prepare again so the dialog rebuilds PAID_ON as a check box.
    dialog->Prepare();
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        auto* date = editor<QCheckBox>("PAID_ON");
        ASSERT_NE(date, nullptr);
        // A box over a date takes no focus, and a click leaves it unticked.
        EXPECT_EQ(date->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(date, Qt::LeftButton);
        EXPECT_FALSE(date->isChecked());
        QTest::mouseClick(editor<QCheckBox>("PAID"), Qt::LeftButton);
        QTest::mouseClick(editor<QCheckBox>("SENT"), Qt::LeftButton);
    }, mrOk);
    EXPECT_TRUE(dialog->Edit());
    // The first change is PAID becoming 0 while SENT still holds its old text; the second is SENT
    // ticked.
    EXPECT_EQ(handed, (QStringList{"0|Нет", "0|Да"}));
    EXPECT_EQ(stored(), "0|Да|" + before.section('|', 2));

    // With numeric texts, a box over the number field stores -1 or 0 as they are.
    dialog->SetValueChecked("-1");
    dialog->SetValueUnChecked("0");
    dialog->Prepare();
    handed.clear();
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        auto* paid = editor<QCheckBox>("PAID");
        // PAID holds 0, which equals the unchecked text, so the box starts unticked.
        EXPECT_FALSE(paid->isChecked());
        EXPECT_FALSE(editor<QCheckBox>("SENT")->isChecked());   // "Да" is neither text now
        QTest::mouseClick(paid, Qt::LeftButton);
        EXPECT_TRUE(paid->isChecked());
    }, mrOk);
    EXPECT_TRUE(dialog->Edit());
    EXPECT_EQ(handed, (QStringList{"-1|Да"}));
    EXPECT_EQ(stored(), "-1|Да|" + before.section('|', 2));
}

// At the window's default size every caption shows whole, the date and the
// list show their values whole and the boxes their captions.
TEST_F(PaymentDialog, CaptionsAndValuesFitTheirCells)
{
    vesk::test::onNextModal([&](QDialog* window) {
        QApplication::setActiveWindow(window);
        // Lets the layout settle before widths are measured.
        QTest::qWait(20);
        for (const char* name : {"CLIENT_CODE", "OP", "PAID_ON", "METHOD", "PAID", "SENT"}) {
            TQnDBCell* cell = dialog->Cell(name);
            ASSERT_NE(cell, nullptr) << name;
            QLabel* label = cell->label();
            if (label->isVisible()) {
                // Each visible caption must have room for its whole text.
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << name;
            }
            // The cell shows whole inside the window.
            const QRect inWindow(cell->mapTo(window, QPoint(0, 0)), cell->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << name;
        }
        auto* date = editor<TQnDBComboEdit>("PAID_ON");
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->dbEdit()->text(), "01.07.2023");
        // The date edit must show its whole value plus a 4-pixel margin.
        EXPECT_GE(date->dbEdit()->width(), date->dbEdit()->fontMetrics().horizontalAdvance("01.07.2023") + 4);
        auto* method = editor<QComboBox>("METHOD");
        EXPECT_EQ(method->currentText(), "Безналичный расчёт");
        QStyleOptionComboBox option;
        option.initFrom(method);
        option.editable = method->isEditable();
        // Asks the style for the combo box's text area, excluding the arrow, to measure the room
        // left for the item.
        const QRect text = method->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, method);
        EXPECT_GE(text.width(), method->fontMetrics().horizontalAdvance(method->currentText()))
            << method->width() << " " << method->sizeHint().width() << " " << dialog->Cell("METHOD")->width();
        for (const char* name : {"PAID", "SENT"})
            EXPECT_GE(editor<QCheckBox>(name)->width(), editor<QCheckBox>(name)->sizeHint().width()) << name;
        vesk::test::saveScreenshot(window, "record_dialog_payment");
    }, mrCancel);
    EXPECT_FALSE(dialog->Edit());
}

} // namespace
