/*
 * Fills the environment's dialog hooks with concrete dialogs and writes them back through
 * SetDialogs, keeping any hook already set. Each hook changes its arguments in place only when its
 * dialog is confirmed. Otherwise it returns false and leaves the values untouched. The list choice
 * allows adding, editing and deleting entries only when editable is true.
 */
#include "data/ui/environment_dialogs.h"

#include "data/environment.h"
#include "foundation/strings_list_logic.h"
#include "foundation/ui/date_dialog.h"
#include "foundation/ui/range_dialog.h"
#include "foundation/ui/strings_dialog.h"

#include <QApplication>

void InstallEnvironmentDialogs()
{
    TQnEnvDialogs dialogs = TQnEnvironment::Dialogs();
    dialogs.pickDate = [](TDateTime& value) {
        TQnDateDialog dialog;
        // The dialog picks a time as well as the date.
        dialog.setUseTime(true);
        dialog.setDate(value);
        if (!dialog.execute())
            return false;
        value = dialog.date();
        return true;
    };
    dialogs.pickRange = [](QString& begin, QString& end) {
        TQnRangeDialog dialog;
        dialog.setRangeType(Any);
        dialog.setDateBegin(begin);
        dialog.setDateEnd(end);
        if (!dialog.execute())
            return false;
        begin = dialog.dateBegin();
        end = dialog.dateEnd();
        return true;
    };
    dialogs.chooseFromList = [](QStringList& list, int& index, const QString& caption, bool editable) {
        TQnStringsDialog dialog(QApplication::activeWindow());
        dialog.setOptions(editable ? (TStringsListLogic::ooChoose | TStringsListLogic::ooAdd
                                      | TStringsListLogic::ooEdit | TStringsListLogic::ooDelete)
                                   : TStringsListLogic::ooChoose);
        return dialog.execute(index, list, caption);
    };
    TQnEnvironment::SetDialogs(dialogs);
}
