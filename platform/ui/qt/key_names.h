#pragma once
#include <QKeySequence>
#include <QString>

// Shortcut texts of the command lines: optional "Shift+", "Ctrl+", "Alt+"
// prefixes (any order, any letter case) and a key name such as "F2", "Ins",
// "Del", "Esc", "Return", "PgDn", "Up", "A", "1".

// The key sequence of a shortcut text; an empty sequence for an empty or
// unknown text.
QKeySequence shortCutFromText(const QString& text);

// The shortcut text of a key sequence in the same names ("Ctrl+PgDn");
// empty for an empty sequence or a key without a name.
QString shortCutToText(const QKeySequence& sequence);
