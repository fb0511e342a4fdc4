#pragma once
#include <QString>

// Hides the whole value of every "Password=" and "PWD=" item (letter case
// ignored, blanks around "=" allowed) as "***": a value runs to the next ";"
// or line end, a quoted or braced value to its closing mark. Every message
// and log line that may carry a connection text passes through it.
QString maskSecrets(const QString& text);
