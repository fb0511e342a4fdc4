#pragma once
#include "platform/ui/ui_service.h"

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

// Lets uiService() pick the Qt service on a windowed platform (offscreen and
// minimal ones keep the batch service). The application object calls it.
void useQtUiServiceWhenWindowed();
