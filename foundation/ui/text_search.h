#pragma once
#include <QColor>
#include <QString>

class QPlainTextEdit;
class QTextEdit;

// Searching and colouring in text editors. Positions count characters from
// 1 (0 means from the start), and after a hit point at the character right
// after it, where the next call goes on.

// Finds text in the memo ignoring case from position; selects the hit and
// moves position past it. False (position unchanged) when not found.
bool MemoFindNext(QPlainTextEdit* memo, const QString& text, unsigned& position);
bool MemoFindNext(QTextEdit* memo, const QString& text, unsigned& position);

// One occurrence of word (ignoring case) from position, made bold in color.
// With wholeWord a hit not standing between SQL delimiters is passed over
// uncoloured. Position becomes -1 when nothing more is found.
void HighlightWord(QTextEdit* edit, const QString& word, int& position, const QColor& color, bool wholeWord);

// The next region from openText to closeText (ignoring case; the text counts
// as ending in a line break, so a comment on the last line is found), made
// bold in color. Position becomes -1 when either end is not found.
void HighlightRegion(QTextEdit* edit, const QString& openText, const QString& closeText, int& position,
                     const QColor& color);
