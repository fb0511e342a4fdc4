#include "viewer/designer_page_commands.h"

#include "platform/ui/ui_service.h"
#include "viewer/access_mode_form.h"
#include "viewer/md5.h"
#include "viewer/password_dialogs.h"
#include "viewer/save_as_question.h"
#include "viewer/vesk_file.h"
#include "viewer/vesk_view_form.h"

namespace {

// The access password, asked until it matches the stored digest or the user
// gives up. True when the last text entered (empty when none) matches.
bool accessPasswordMatches(const QString& digest)
{
    QString text;
    while (InputPassword(QStringLiteral("Введите пароль"), text)) {
        if (MD5String(text) == digest)
            break;
        uiService().showMessage(QStringLiteral("Пароль неверный"));
    }
    return MD5String(text) == digest;
}

// A document never saved gets its name first; false when the user gave none.
bool saveAsNew(TVeskViewForm& form)
{
    UiFileRequest request;
    request.filter = QStringLiteral("Файлы VESK|*.vesk");
    request.defaultExt = QStringLiteral("vesk");
    request.mustExist = false;
    request.fileName = TQnVeskFile::getProgramDir() + QLatin1Char('/') + form.windowTitle();
    if (!AskSaveAsName(request))
        return false;
    form.SaveFileAs(request.fileName);
    form.setWindowTitle(request.fileName);
    return true;
}

} // namespace

void DesignerChangeAccessMode(TVeskViewForm& form)
{
    TQnVeskFile& file = form.VeskFile();
    if (file.accessMode() != 0 && !accessPasswordMatches(file.accessPassword())) {
        form.UpdateActions();
        return;
    }
    {
        TfrmAccessMode dialog(&form);
        dialog.setAccessMode(file.accessMode());
        if (dialog.exec() == QDialog::Accepted) {
            file.setAccessMode(dialog.accessMode());
            file.setAccessPassword(dialog.digest());
        }
    }
    // A protected document is written at once, outside designer mode, so the
    // protection cannot be left unsaved.
    if (file.accessMode() != 0) {
        if (form.EditMode())
            form.SetEditMode(false);
        if (file.fileName().isEmpty())
            saveAsNew(form);
        else
            form.SaveFile();
    }
    form.UpdateActions();
}
