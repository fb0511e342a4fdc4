#pragma once

// Installs the dialogs that environment actions open: the date dialog, the
// date-range dialog and the list choice. The variables editor is installed
// by its own form.
void InstallEnvironmentDialogs();
