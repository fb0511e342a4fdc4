/*
 * Hooks TQnIniFile editing to a modal manager form over the active window; only accepting with
 * mrOk counts as success.
 */
#include "foundation/ini_file.h"
#include "foundation/ui/ini_file_manager.h"
#include "platform/ui/ui_service.h"
#include <QApplication>
#include <QFileInfo>

void InstallIniFileEditor()
{
    TQnIniFile::SetEditHook([](TQnIniFile& workingCopy) {
        TfrmQnIniFileManager form(&workingCopy, QApplication::activeWindow());
        return form.exec() == mrOk;
    });
}
