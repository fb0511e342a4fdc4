#pragma once
#include "platform/ui/ui_service.h"

// Asks for the name to save a document under until the user picks a file
// that does not exist, agrees to replace one that does, or gives up. After a
// "No" to replacing, the file chooser opens again on the refused name. The
// chosen name is left in request.fileName; false when the user cancelled.
bool AskSaveAsName(UiFileRequest& request);
