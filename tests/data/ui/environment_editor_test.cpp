/*
 * Tests the environment editor form, which shows an environment's variables and actions in two
 * grids, edits them with row commands and writes them back through StoreGrids. The fixture builds
 * a YESNO and an INPUTLIST action, a dynamic and a local variable bound to them, and two external
 * action lines. env.Edit runs the form modally through the installed editor and applies the grids
 * only when the dialog ends with OK. The grids hold a copy, so changes made inside a cancelled run
 * never reach the environment.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include "data/environment.h"
#include "data/ui/environment_editor.h"
#include "foundation/ui/cool_db_grid.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/dataset/field.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/header_titles.h"

namespace {

// Rows of a grid as "|"-joined texts of its fields.
QStringList rows(TQnCoolDBGrid* grid)
{
    QStringList out;
    TMemTable* t = grid->dataSet();
    for (t->first(); !t->eof(); t->next()) {
        QStringList cells;
        for (TField* f : t->fields())
            cells << f->asString();
        out << cells.join('|');
    }
    return out;
}

// Selects the 1-based record, then edits and posts one field, as a user edit in the grid would.
void setCell(TQnCoolDBGrid* grid, int recNo, const char* field, const QString& text)
{
    TMemTable* t = grid->dataSet();
    t->setRecNo(recNo);
    t->edit();
    t->fieldByName(QString::fromLatin1(field))->setAsString(text);
    t->post();
}

class EnvironmentEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = TQnEnvironment::Dialogs();
        env.setCaption("Переменные отчёта");
        const QStringList cities{"Москва", "Тула"};
        env.Actions().AddAction("Подтвердить", "YESNO", nullptr, "вопрос", "", "VALUE");
        env.Actions().AddAction("Город", "INPUTLIST", &cities, "", "Тула", "VALUE");
        env.Variables().AddVariable("OK_FLAG", "Подтвердить", false, "0", kEnvVarDynamic, "", "VALUE");
        env.Variables().AddVariable("CITY", "Город", true, "", kEnvVarLocal, "Тула", "VALUE");
        // The fields are split on "|"; the text after the fourth separator stays whole as the
        // description, so "из | программы" keeps its inner bar.
        env.AddExternalAction("Отдел | OUTVARIABLE | DEPT | 12 | из | программы");
        // An action named "Город" already exists, so this line adds no row.
        env.AddExternalAction("Город | OUTVARIABLE | X | | другой");
    }
    void TearDown() override { TQnEnvironment::SetDialogs(saved); }

    TQnEnvDialogs saved;
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TQnEnvironment env;
};

TEST_F(EnvironmentEditorTest, EveryColumnShowsItsWholeTitle)
{
    TfrmQnEnvironmentEdit form;
    form.setEnvironment(&env);
    for (TQnCoolDBGrid* grid : {form.variableGrid(), form.actionGrid()}) {
        // cutHeaderTitles lists each header whose title does not fit its column; an empty list
        // means every title is shown whole.
        const QStringList cut = vesk::test::cutHeaderTitles(grid);
        EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join('\n'));
    }
}

TEST_F(EnvironmentEditorTest, GridsShowTheEnvironmentAndStoreItBack)
{
    TfrmQnEnvironmentEdit form;
    form.setEnvironment(&env);
    EXPECT_EQ(form.windowTitle(), "Переменные отчёта");
    EXPECT_EQ(form.pages()->tabText(0), "Перемнные");
    EXPECT_EQ(form.pages()->tabText(1), "Действия");
    EXPECT_EQ(form.variableGrid()->columnCaptions(),
              QStringList({"Название", "Действие", "Имя поля", "Значение", "Тип", "Знач.по-умолчанию", "Указано"}));
    EXPECT_EQ(form.actionGrid()->columnCaptions(),
              QStringList({"Название", "Тип", "Выходные поля", "Выходные значения", "Описание", "Список значений"}));
    // Variable rows read name, action, field name, value, type, default and detected; OK_FLAG was
    // added with an empty value and default "0", so its row is "…||Динамическая|0|FALSE".
    EXPECT_EQ(rows(form.variableGrid()),
              QStringList({"OK_FLAG|Подтвердить|VALUE||Динамическая|0|FALSE", "CITY|Город|VALUE|Тула|Локальная||TRUE"}));
    EXPECT_EQ(rows(form.actionGrid()).at(1), "Город|INPUTLIST|VALUE|Тула||Москва\r\nТула");
    EXPECT_TRUE(form.variableGrid()->dataSet()->fieldByName("VARDETECTED")->readOnly());

    // Rows move with their read-only "Указано".
    form.variableGrid()->dataSet()->setRecNo(2);
    form.moveVariableUp();
    EXPECT_EQ(rows(form.variableGrid()).first(), "CITY|Город|VALUE|Тула|Локальная||TRUE");
    form.variableGrid()->dataSet()->setRecNo(1);
    form.moveVariableDown();
    EXPECT_EQ(rows(form.variableGrid()).first(), "OK_FLAG|Подтвердить|VALUE||Динамическая|0|FALSE");

    // An empty type and field name are stored as the defaults.
    form.addVariable();
    setCell(form.variableGrid(), 3, "VARNAME", "EMPTY");
    form.StoreGrids();
    ASSERT_EQ(env.Variables().count(), 3);
    const TQnEnvVariable* v = env.Variables().GetVariable(2);
    EXPECT_EQ(v->varType, kEnvVarLocal);
    EXPECT_EQ(v->fieldName, "VALUE");
    EXPECT_FALSE(v->detected);
    // GetVariable and GetAction count from 0, unlike the grids' record numbers.
    EXPECT_EQ(env.Variables().GetVariable(1)->value, "Тула");
    EXPECT_EQ(env.Actions().GetAction(1)->valueList, QStringList({"Москва", "Тула"}));
}

TEST_F(EnvironmentEditorTest, HostActionsAreAddedOnce)
{
    TfrmQnEnvironmentEdit form;
    form.setEnvironment(&env);
    form.fillExternalActions();
    // A second fill must not add the external action again, leaving the two own actions plus
    // "Отдел".
    form.fillExternalActions();
    const QStringList actions = rows(form.actionGrid());
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(2), "Отдел|OUTVARIABLE|DEPT|12|из | программы|");

    // The "Действие" choices follow the action rows when the variables page shows again.
    form.pages()->setCurrentIndex(1);
    form.pages()->setCurrentIndex(0);
    EXPECT_EQ(form.variableGrid()->columnPickText(1), "Подтвердить;Город;Отдел");
    EXPECT_EQ(rows(form.variableGrid()).size(), 2);
}

TEST_F(EnvironmentEditorTest, DeletesAskFirst)
{
    TfrmQnEnvironmentEdit form;
    form.setEnvironment(&env);
    // The queued Cancel refuses the deletion, so both variable rows remain; the later OK lets
    // every action row go.
    ui.answer(mrCancel);
    form.deleteVariable();
    EXPECT_EQ(ui.lastMessage(), "Удалить текущую строку?");
    EXPECT_EQ(rows(form.variableGrid()).size(), 2);
    ui.answer(mrOk);
    form.deleteAllActions();
    EXPECT_EQ(ui.lastMessage(), "Удалить все строки?");
    EXPECT_TRUE(rows(form.actionGrid()).isEmpty());
}

TEST_F(EnvironmentEditorTest, RunsActOnTheCopyAndCancelDropsThem)
{
    InstallEnvironmentEditor();
    vesk::test::onNextModal(
        [this](QDialog* d) {
            auto* form = qobject_cast<TfrmQnEnvironmentEdit*>(d);
            ASSERT_TRUE(form);
            // The value list dialog: choose "Москва".
            form->actionGrid()->dataSet()->setRecNo(2);
            vesk::test::onNextModal(
                [](QDialog* s) {
                    auto* strings = qobject_cast<TQnStringsDialog*>(s);
                    ASSERT_TRUE(strings);
                    EXPECT_EQ(strings->windowTitle(), "Город");
                    strings->selectRow(0);
                },
                mrOk);
            form->editValueList();
            EXPECT_EQ(form->actionGrid()->dataSet()->fieldByName("ACTFIELDVALUES")->asString(), "Москва");
            // A dynamic variable read through its YESNO action.
            ui.answer(mrOk);
            form->variableGrid()->dataSet()->setRecNo(1);
            form->readVariable();
            // Reading a variable leaves the current row and the variable's position unchanged.
            EXPECT_EQ(form->variableGrid()->dataSet()->recNo(), 1);
            EXPECT_EQ(form->environment()->GetVariableIndex("OK_FLAG"), 0);
            ASSERT_EQ(ui.shown().size(), 2);   // the question and the value
            EXPECT_EQ(ui.shown().at(0).text, "Подтвердить");
            EXPECT_EQ(ui.lastMessage(), "Да");
            vesk::test::saveScreenshot(form, "environment_editor");
        },
        mrCancel);
    // The dialog ends with Cancel, so the chosen list value and the value read stay out of the
    // environment.
    EXPECT_FALSE(env.Edit());
    EXPECT_EQ(env.Actions().GetAction(1)->fieldValues, "Тула");
    EXPECT_EQ(env.Variables().GetVariable(0)->value, "");

    vesk::test::onNextModal(
        [](QDialog* d) {
            auto* form = qobject_cast<TfrmQnEnvironmentEdit*>(d);
            ASSERT_TRUE(form);
            // Record 2 is CITY; with OK the new value is stored into the environment.
            setCell(form->variableGrid(), 2, "VARVALUE", "Орёл");
        },
        mrOk);
    EXPECT_TRUE(env.Edit());
    EXPECT_EQ(env.Variables().GetVariable(1)->value, "Орёл");
}

} // namespace
