#pragma once
#include <QString>

// The name (without folder and extension) an export of a visualizer proposes
// for its file: the visualizer's caption, else its source's caption, made a
// plain file name; the fallback when both are empty.
QString ExportBaseName(const QString& caption, const QString& sourceCaption, const QString& fallback);
// The name an export gives what it writes (an HTML page's title): the
// visualizer's caption, else its source's caption.
QString ExportCaption(const QString& caption, const QString& sourceCaption);
