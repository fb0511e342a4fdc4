#pragma once
#include <QString>

// The program's per-user folder: "Quenlor/Kav" under the per-user data folder
// (~/.local/share/Quenlor/Kav/), always with a trailing "/". Tests and
// portable runs point it elsewhere with setKavFolder.
QString kavFolder();
// The log folder inside it ("Log/").
QString kavLogFolder();
// Replaces the folder; an empty text goes back to the standard one.
void setKavFolder(const QString& folder);
