#pragma once

// Installs the forms the connection list's editing operations open: the text
// editor of scripts and alias parameters (variables offered as "[name]") and
// the connection-string editor.
void InstallConnectionEditors();
