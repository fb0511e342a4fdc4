#include "foundation/ini_file.h"
#include "foundation/ini_file_manager.h"
#include "platform/ui/ui_service.h"
#include <QApplication>
#include <QFileInfo>

namespace {

// The working copy's name: "~" right after the extension (sources.ini gives
// sources.ini~). The extension of the file name itself is meant, never a dot
// in a folder name above it.
QString workingCopyName(const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    return fileName + QLatin1Char('~');
}

} // namespace

bool TQnIniFile::Edit()
{
    // The working copy is written to its "~" file when it goes out of scope;
    // that file is left in place.
    TQnIniFile copy(workingCopyName(m_fileName));
    CopyTo(copy);
    TfrmQnIniFileManager form(&copy, QApplication::activeWindow());
    if (form.exec() != mrOk)
        return false;
    copy.CopyTo(*this);
    return true;
}
