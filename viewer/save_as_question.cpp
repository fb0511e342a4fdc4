/*
 * Alternates between the file chooser and a Yes/No/Cancel replace question, copying only the
 * chosen name back into the caller's request each round.
 */
#include "viewer/save_as_question.h"

#include <QFileInfo>

bool AskSaveAsName(UiFileRequest& request)
{
    for (;;) {
        // Each question starts from the caller's settings and the last name.
        UiFileRequest ask = request;
        if (!uiService().saveFile(ask))
            return false;
        // Storing the name before the existence check is what makes a "No" reopen the chooser on
        // the refused name.
        request.fileName = ask.fileName;
        if (!QFileInfo::exists(request.fileName))
            return true;
        UiMessage question;
        question.type = TMsgDlgType::mtConfirmation;
        question.caption = QStringLiteral("Заменить файл");
        question.text = QStringLiteral("Файл %1 уже существует. Заменить файл ?").arg(request.fileName);
        question.buttons = mbYesNoCancel;
        const int answer = uiService().messageBox(question);
        if (answer == mrYes)
            return true;
        // Any answer other than Yes or No, such as Cancel, counts as giving up.
        if (answer != mrNo)
            return false;
    }
}
