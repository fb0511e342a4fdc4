/*
 * Tests the text search helpers on Qt editors and the two-way Cyrillic and Latin Transliterate.
 * MemoFindNext is called in a loop with a shared position that each hit advances. HighlightWord
 * and HighlightRegion are likewise called until they set the position to -1, and their results are
 * read back as bold runs of the document's character formats. The hits found show that the search
 * ignores case and does not overlap.
 */
#include "foundation/ui/text_search.h"
#include "foundation/transliterate.h"
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Bold runs (start, length) of the editor's text; adjacent runs merge.
QList<QPair<int, int>> boldRuns(QTextEdit& edit)
{
    QList<QPair<int, int>> runs;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().fontWeight() != QFont::Bold)
                continue;
            // A fragment that starts where the last run ended extends it, so three touching hits
            // such as [X][X][X] read as one run (0, 9).
            if (!runs.isEmpty() && runs.last().first + runs.last().second == f.position())
                runs.last().second += f.length();
            else
                runs.append({f.position(), f.length()});
        }
    }
    return runs;
}

QList<QPair<int, int>> highlightAll(const QString& text, const QString& word, bool whole)
{
    QTextEdit edit;
    edit.setPlainText(text);
    int pos = 0;
    int guard = 0;
    // guard caps the loop at 99 calls, so a helper that never sets pos to -1 fails the check
    // instead of hanging.
    while (pos != -1 && ++guard < 100)
        HighlightWord(&edit, word, pos, Qt::blue, whole);
    return boldRuns(edit);
}

} // namespace

TEST(TextSearch, MemoFindNextWalksHits)
{
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("Кот и кОТ\nкот"));
    unsigned pos = 0;
    QList<int> hits;
    while (MemoFindNext(&memo, QStringLiteral("КОТ"), pos))
        hits << memo.textCursor().selectionStart();
    EXPECT_EQ(hits, (QList<int>{0, 6, 10}));
    // 14 is one past the end of the last hit (10 + 3 + 1); the failed call leaves pos there.
    EXPECT_EQ(pos, 14u);   // unchanged by the miss

    memo.setPlainText(QStringLiteral("AAA"));
    pos = 0;
    EXPECT_TRUE(MemoFindNext(&memo, QStringLiteral("aa"), pos));
    EXPECT_EQ(memo.textCursor().selectionStart(), 0);
    // After the hit at 0 the next search starts past it, so the overlapping match at 1 is not
    // found.
    EXPECT_FALSE(MemoFindNext(&memo, QStringLiteral("aa"), pos));

    memo.setPlainText(QStringLiteral("xax a"));
    pos = 0;
    int count = 0;
    while (MemoFindNext(&memo, QStringLiteral("A"), pos))
        ++count;
    // Two hits, at 1 and 4: the search for A also matches lower-case a.
    EXPECT_EQ(count, 2);
}

TEST(TextSearch, HighlightWordWholeWords)
{
    using Runs = QList<QPair<int, int>>;
    EXPECT_EQ(highlightAll(QStringLiteral("SELECTED select SELECTX"), QStringLiteral("select"), true), (Runs{{9, 6}}));
    // Repeated words with nothing between them are not whole words, so nothing is marked.
    EXPECT_EQ(highlightAll(QStringLiteral("SELECTSELECT"), QStringLiteral("SELECT"), true), Runs{});
    EXPECT_EQ(highlightAll(QStringLiteral("[X][X][X]"), QStringLiteral("[X]"), false), (Runs{{0, 9}}));
    // A comma and a parenthesis count as word breaks; the match on the next line starts at 10,
    // just after the newline.
    EXPECT_EQ(highlightAll(QStringLiteral("a,from(b)\nFROM"), QStringLiteral("from"), true), (Runs{{2, 4}, {10, 4}}));
}

TEST(TextSearch, HighlightRegionColoursCommentsToLineEnd)
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("a -- one\n-- two\nb -- last"));
    int pos = 0;
    int guard = 0;
    while (pos != -1 && ++guard < 10)
        HighlightRegion(&edit, QStringLiteral("--"), QStringLiteral("\r\n"), pos, Qt::darkGreen);
    // Each run goes from -- to the end of its line without the line break; the last has no break
    // after it and runs to the end of the text (18 + 7 = 25).
    EXPECT_EQ(boldRuns(edit), (QList<QPair<int, int>>{{2, 6}, {9, 6}, {18, 7}}));
}

TEST(Transliterate, BothDirections)
{
    const struct
    {
        const char* in;
        int toLatin;
        const char* out;
    } cases[] = {
        {"Щука", 1, "SHHuka"},  {"Shuka", 0, "Схука"},      {"Ёжик 7", 1, "JOzhik 7"},
        {"объём", 1, "ob'jom"}, {"Жь", 1, "ZH\""},          {"ZH", 0, "ЗХ"},
        {"Abc-1", 0, "Абц-1"},  {"Über", 1, "Über"},
    };
    // toLatin 1 turns Cyrillic into Latin and 0 does the reverse; digits and letters outside both
    // alphabets, such as Ü, pass through. The reverse maps letter by letter here, so Sh gives Сх
    // and ZH gives ЗХ rather than one letter.
    for (const auto& c : cases)
        EXPECT_EQ(Transliterate(QString::fromUtf8(c.in), c.toLatin), QString::fromUtf8(c.out)) << c.in;
}
