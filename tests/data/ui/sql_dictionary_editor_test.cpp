/*
 * Tests the SQL dictionary editor form and the dictionary's Edit, which opens it. The fixture
 * installs the editor, seeds two items and queues replies to the form's confirmations through
 * ScriptedUiService. TearDown removes the edit and choose hooks so no later test opens this form.
 * gridNames reads the grid's dataset row by row without moving its current record, which matters
 * inside dialogs where addLine, moveUp and deleteLine act on that record. The tests check the
 * columns and commands, that Cancel discards grid changes, that OK stores rows in grid order, and
 * importing from the predefined file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include "data/ui/sql_dictionary_editor.h"
#include "foundation/ini_file.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Columns 0 and 2 are the name and the value, giving one "NAME=value" per row in dataset order.
QStringList gridNames(TfrmQnSQLDictionary& form)
{
    QStringList out;
    TMemTable* t = form.grid()->dataSet();
    const int recNo = t->recNo();
    t->first();
    while (!t->eof()) {
        out << t->field(0)->asString() + "=" + t->field(2)->asString();
        t->next();
    }
    // The saved record number is restored, so the caller's current row is unchanged.
    t->setRecNo(recNo);
    return out;
}

class SqlDictionaryEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSqlDictionaryEditor();
        // The arguments are name, group, value and remark, matching the grid's four columns.
        AddDictItem(dictionary.Items(), "TERM_FIELD_LEFTBRACKET", "SQL", "(", "");
        AddDictItem(dictionary.Items(), "MY", "MODE", "1", "note");
    }
    void TearDown() override
    {
        TQnSQLDictionary::SetEditHook({});
        TQnSQLDictionary::SetChooseHook({});
    }

    // ui is declared before scope, which takes it by reference; members are destroyed in reverse
    // order, so the scope ends while ui still exists.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TQnSQLDictionary dictionary;
};

TEST_F(SqlDictionaryEditorTest, GridShowsTermsAndCommandsHaveTheirKeys)
{
    TfrmQnSQLDictionary form;
    form.setDictionary(dictionary);
    EXPECT_EQ(form.windowTitle(), "Настройка словаря");
    EXPECT_EQ(form.grid()->columnCaptions(), QStringList({"Название", "Группа", "Значение", "Примечания"}));
    // The group column offers each group once, in the order first seen, each followed by ";".
    EXPECT_EQ(form.grid()->columnPickText(1), "SQL;MODE;");
    EXPECT_EQ(gridNames(form), QStringList({"TERM_FIELD_LEFTBRACKET=(", "MY=1"}));
    // Each command is found by its caption and must carry the listed shortcut (none for two of
    // them) and appear in the popup menu.
    struct Case { const char* caption; QKeySequence key; };
    const Case cases[] = {
        {"Добавить строку", QKeySequence(Qt::SHIFT | Qt::Key_F2)},
        {"Удалить строку", QKeySequence(Qt::Key_F8)},
        {"Удалить все", QKeySequence(Qt::SHIFT | Qt::Key_F8)},
        {"Заполнить словарь", QKeySequence()},
        {"Строку вверх", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"Строку вниз", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {"Импорт из стандартных", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"Экспорт в стандартные", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Управление словарями", QKeySequence()},
    };
    for (const Case& c : cases) {
        QAction* a = form.command(QString::fromUtf8(c.caption));
        ASSERT_TRUE(a) << c.caption;
        EXPECT_EQ(a->shortcut(), c.key) << c.caption;
        EXPECT_TRUE(form.popupMenu()->actions().contains(a)) << c.caption;
    }
}

TEST_F(SqlDictionaryEditorTest, CancelAfterFillingLeavesTheDictionaryAlone)
{
    // The queued OK answers the question the fill command asks before it fills.
    ui.answer(mrOk);   // "Заполнить словарь?"
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmQnSQLDictionary*>(d);
            ASSERT_TRUE(form);
            form->command("Заполнить словарь")->trigger();
            // Filling takes the grid from two rows to five without overwriting an existing value.
            EXPECT_EQ(gridNames(*form).size(), 5);
            EXPECT_EQ(gridNames(*form)[0], "TERM_FIELD_LEFTBRACKET=(");   // an existing value is kept
        },
        mrCancel);
    // Edit returns false on Cancel, and the dictionary still has its two items, so filling changed
    // only the grid.
    EXPECT_FALSE(dictionary.Edit());
    EXPECT_EQ(ui.lastMessage(), "Заполнить словарь?");
    EXPECT_EQ(dictionary.Items().count(), 2);
}

TEST_F(SqlDictionaryEditorTest, OkStoresTheGridInItsOrder)
{
    // Answers are used in queue order: the first delete question is refused and the second
    // accepted.
    ui.answer(mrCancel);   // "Удалить строку?" refused
    ui.answer(mrOk);       // "Удалить строку?" accepted
    vesk::test::onNextModal(
        [&](QDialog* d) {
            auto* form = qobject_cast<TfrmQnSQLDictionary*>(d);
            ASSERT_TRUE(form);
            TMemTable* t = form->grid()->dataSet();
            // The new row goes last, after MY, as the final order after a single moveUp shows.
            form->addLine();
            t->edit();
            t->field(0)->setAsString("NEW");
            t->field(1)->setAsString("SQL");
            t->field(2)->setAsString("v");
            t->post();
            form->moveUp();                   // NEW before MY
            // Moving to the first record makes TERM_FIELD_LEFTBRACKET the row both deletes ask
            // about.
            t->first();
            form->deleteLine();               // refused
            form->deleteLine();               // TERM_FIELD_LEFTBRACKET goes
        },
        mrOk);
    EXPECT_TRUE(dictionary.Edit());
    EXPECT_EQ(dictionary.Items().names(), QStringList({"NEW", "MY"}));
    // MY keeps its remark, so OK stores every column, not only names and values.
    EXPECT_EQ(dictionary.Items().at(1).remark, "note");
    EXPECT_EQ(dictionary.GetValue("NEW"), "v");
}

TEST_F(SqlDictionaryEditorTest, ImportAndExportNeedThePredefinedFile)
{
    QTemporaryDir dir;
    TfrmQnSQLDictionary form;
    dictionary.setReadyDictFileName(dir.filePath("ready.ini"));
    form.setDictionary(dictionary);
    form.importFromReady();
    // With no file present only a message naming the path is shown; note the two blanks before the
    // path.
    EXPECT_EQ(ui.lastMessage(), "Не найден файл с предустановленными словарями  " + dir.filePath("ready.ini"));
    // Cancel refuses the replace question; the test only checks that the question is asked.
    ui.answer(mrCancel);
    form.exportToReady();
    EXPECT_EQ(ui.lastMessage(), "Вы уверены, что хотите заменить словарь?");

    {
        // The block destroys ready and pg before the import reads the file.
        TQnIniFile ready(dir.filePath("ready.ini"));
        TQnSQLDictionary pg;
        AddDictItem(pg.Items(), "TERM_UPPERCASE", "SQL", "upper", "");
        pg.SaveToIni(ready, "PG");
    }
    // The section choice: the one section is offered and taken.
    vesk::test::onNextModal([](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Вберите откуда загрузить словарь"); },
                            mrOk);
    // With the single "PG" section the chooser is shown and its OK takes that section.
    form.importFromReady();
    // The import replaces the grid: both seeded rows are gone.
    EXPECT_EQ(gridNames(form), QStringList{"TERM_UPPERCASE=upper"});
}

} // namespace
