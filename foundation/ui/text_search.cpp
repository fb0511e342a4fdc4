/*
 * Search and highlight helpers for Qt text editors. Each carries a 1-based position that the
 * caller passes back in to continue after the last match. MemoFindNext selects the next match in a
 * plain or rich editor, comparing copies upper-cased by ansiUpperCase. HighlightWord and
 * HighlightRegion search case-insensitively and paint a match bold in a colour through selection
 * and paint. They set position to -1 when nothing more is found.
 */
#include "foundation/ui/text_search.h"
#include "foundation/qn_types.h"
#include "platform/text/cp1251.h"
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Search start (0-based) for a 1-based position, 0 meaning the start.
qsizetype startOf(qint64 position)
{
    // Example: position 5 starts the search at index 4; 0 and negative values start at 0.
    return position > 0 ? qsizetype(position - 1) : 0;
}

QTextCursor selection(QTextDocument* doc, qsizetype from, qsizetype to)
{
    QTextCursor cursor(doc);
    // characterCount includes the final paragraph separator, so count - 1 is the last valid cursor
    // position. Clamping keeps an end past the text, such as one produced by the LF
    // HighlightRegion appends, from being rejected.
    const int last = doc->characterCount() - 1;
    cursor.setPosition(int(qMin<qsizetype>(from, last)));
    cursor.setPosition(int(qMin<qsizetype>(to, last)), QTextCursor::KeepAnchor);
    return cursor;
}

void paint(QTextEdit* edit, qsizetype from, qsizetype to, const QColor& color)
{
    QTextCursor cursor = selection(edit->document(), from, to);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(color);
    cursor.mergeCharFormat(format);
    // The painted range is left selected, so the editor shows the last match.
    edit->setTextCursor(cursor);
}

template <typename Edit>
bool findNext(Edit* memo, const QString& text, unsigned& position)
{
    if (!memo || text.isEmpty())
        return false;
    const QString all = ansiUpperCase(memo->toPlainText());
    const qsizetype at = all.indexOf(ansiUpperCase(text), startOf(position));
    if (at < 0)
        return false;
    memo->setTextCursor(selection(memo->document(), at, at + text.size()));
    // The new position is one past the end in 1-based terms, so the next search starts right after
    // the match.
    position = unsigned(at + text.size() + 1);
    return true;
}

bool isDelimiter(QChar c)
{
    for (const QString& d : SQLDelimiters())
        if (d.size() == 1 && d[0] == c)
            return true;
    return false;
}

} // namespace

bool MemoFindNext(QPlainTextEdit* memo, const QString& text, unsigned& position)
{
    return findNext(memo, text, position);
}

bool MemoFindNext(QTextEdit* memo, const QString& text, unsigned& position)
{
    return findNext(memo, text, position);
}

void HighlightWord(QTextEdit* edit, const QString& word, int& position, const QColor& color, bool wholeWord)
{
    if (!edit || word.isEmpty()) {
        position = -1;
        return;
    }
    const QString all = edit->toPlainText();
    const qsizetype at = all.indexOf(word, startOf(position), Qt::CaseInsensitive);
    if (at < 0) {
        position = -1;
        return;
    }
    const qsizetype end = at + word.size();
    // A match is whole when it has a single-character SQL delimiter or a text end on both sides.
    const bool whole = (at == 0 || isDelimiter(all[at - 1])) && (end >= all.size() || isDelimiter(all[end]));
    if (!wholeWord || whole)
        paint(edit, at, end, color);
    // Position advances even when a non-whole match is not painted, so the next call moves past
    // it.
    position = int(end + 1);
}

void HighlightRegion(QTextEdit* edit, const QString& openText, const QString& closeText, int& position,
                     const QColor& color)
{
    if (!edit || openText.isEmpty() || closeText.isEmpty()) {
        position = -1;
        return;
    }
    // The editor keeps line breaks as LF: a CR LF in the delimiters means one.
    const QString open = QString(openText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString close = QString(closeText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The appended LF lets a close delimiter ending in a line break match on the last line.
    const QString all = edit->toPlainText() + QLatin1Char('\n');
    const qsizetype from = all.indexOf(open, startOf(position), Qt::CaseInsensitive);
    if (from < 0) {
        position = -1;
        return;
    }
    // The close delimiter is searched only after the opening one, so the two never overlap.
    const qsizetype closeAt = all.indexOf(close, from + open.size(), Qt::CaseInsensitive);
    if (closeAt < 0) {
        position = -1;
        return;
    }
    const qsizetype end = closeAt + close.size();
    paint(edit, from, end, color);
    position = int(end + 1);
}
