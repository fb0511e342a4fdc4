#include "platform/ui/qt/application.h"
#include "viewer/program_hooks.h"
#include "viewer/vesk_file.h"

int main(int argc, char** argv)
{
    VeskApplication app(argc, argv);
    VeskApplication::setApplicationName(QStringLiteral("VeskViewer"));
    VeskApplication::setOrganizationName(QStringLiteral("Quenlor"));
    // Work folders of runs that were killed hold unpacked, possibly decrypted
    // documents: they go before anything else starts.
    TQnVeskFile::RemoveStaleWorkFolders();
    InstallProgramHooks();
    return 0;
}
