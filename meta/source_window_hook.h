#pragma once

// Whether the program has installed the windows of its sources (the data,
// lookup and SQL windows): without them a source shows nothing.
bool MetaSourceWindowsInstalled();
