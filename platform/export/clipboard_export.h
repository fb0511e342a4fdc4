#pragma once
#include "platform/export/export_format.h"

class QMimeData;

// The table as the clipboard takes it: tab-separated text and an HTML table;
// nullptr when progress stopped it.
QMimeData* exportMimeData(const TExportSource& source, const TExportOptions& options);
// Puts the table on the system clipboard; false when progress stopped it.
bool copyToClipboard(const TExportSource& source, const TExportOptions& options);
