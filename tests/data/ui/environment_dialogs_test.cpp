/*
 * Checks that calling a variable whose action is INPUTLIST opens the strings dialog installed by
 * InstallEnvironmentDialogs. The dialog starts on the action's current choice, allows choosing
 * only, and the chosen row becomes the variable's value while the action's list stays as given.
 * The previous dialogs are restored at the end.
 */
#include <gtest/gtest.h>

#include "data/environment.h"
#include "data/ui/environment_dialogs.h"
#include "foundation/ui/modal_driver.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

TEST(EnvironmentDialogs, ListActionChoosesThroughTheStringsDialog)
{
    const TQnEnvDialogs saved = TQnEnvironment::Dialogs();
    InstallEnvironmentDialogs();
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnEnvironment env;
    const QStringList cities{"Москва", "Тула", "Орёл"};
    // "Тула" is the action's current value, so the dialog opens on row 1 of the list.
    TQnEnvAction* action = env.Actions().AddAction("Город", "INPUTLIST", &cities, "", "Тула", "VALUE");
    env.Variables().AddVariable("CITY", "Город", false, "", kEnvVarLocal, "", "VALUE");

    vesk::test::onNextModal(
        [](QDialog* d) {
            auto* dialog = qobject_cast<TQnStringsDialog*>(d);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Город");
            EXPECT_EQ(dialog->selectedRow(), 1);          // the current choice
            EXPECT_FALSE(dialog->actionAdd()->isEnabled()); // choosing only without eoListEdit
            // Row 2 is "Орёл", which CallVariable stores as the value of CITY.
            dialog->selectRow(2);
        },
        mrOk);
    EXPECT_TRUE(env.CallVariable("CITY"));
    EXPECT_EQ(env.GetVariableValue("CITY"), "Орёл");
    EXPECT_EQ(action->valueList, cities);
    TQnEnvironment::SetDialogs(saved);
}

} // namespace
