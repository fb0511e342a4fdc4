#pragma once
#include "platform/ui/ui_service.h"

#include <functional>

class QWidget;

// The service of the windowed program: Qt message boxes and dialogs, modal to
// the active window, captioned with the application title.
class QtUiService : public UiService
{
public:
    int messageBox(const UiMessage& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool inputPassword(const QString& caption, QString& password) override;
    bool inputNewPassword(const QString& caption, QString& password) override;
    bool openFile(UiFileRequest& request) override;
    bool saveFile(UiFileRequest& request) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

private:
    static QWidget* parentWidget();
};

// The program's own password form, asked for one password (newPassword false;
// it opens with password) or for a new one with its confirmation; true on OK
// with password the typed text. The viewer installs it at start; without it
// the windowed service shows a plain form of its own.
using TPasswordPrompt = std::function<bool(const QString& caption, QString& password, bool newPassword)>;
void setPasswordPrompt(TPasswordPrompt prompt);
const TPasswordPrompt& passwordPrompt();

// Lets uiService() pick the Qt service on a windowed platform (offscreen and
// minimal ones keep the batch service). The application object calls it.
void useQtUiServiceWhenWindowed();
