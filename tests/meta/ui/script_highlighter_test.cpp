#include "foundation/crayons.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/crayon_highlighter.h"
#include "meta/ui/script_colouring.h"
#include "platform/text/cp1251.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);

// The script editor's own rules (keywords, strings, names in brackets,
// comments to the line end and over lines, braces) and a variable.
void scriptRules(TQnRichEdit& editor)
{
    SetupScriptColouring(editor, nullptr);
    editor.crayons().addVariable(QStringLiteral("DATE"), QStringLiteral("2012"), QString(), kRed);
}

// The colour of each character of a text (LF line ends) when the rules read
// the text whole, each rule from its start in turn: keywords as whole words,
// regions from an opening to the closing text after it (the search ends at
// an opening with none), then variables; a later hit wins. No colour: plain.
QList<QColor> wholeTextColours(const TQnCrayons& rules, const QString& text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QString upper = ansiUpperCase(crlf);
    QList<QColor> colours(crlf.size());
    const auto pass = [&](int kind, auto step) {
        for (int r = 0; r < rules.count(); ++r) {
            const TQnCrayon& rule = rules.rule(r);
            if (rule.kind != kind)
                continue;
            int position = 0;
            while (position != -1) {
                TQnCrayons::Span span;
                if (step(rule, position, span))
                    std::fill_n(colours.begin() + span.start, span.length, rule.colour);
            }
        }
    };
    pass(TQnCrayon::ckKeyword, [&](const TQnCrayon& r, int& p, TQnCrayons::Span& s) {
        return TQnCrayons::highlightWordStep(upper, ansiUpperCase(r.text), p, true, s);
    });
    pass(TQnCrayon::ckRegion, [&](const TQnCrayon& r, int& p, TQnCrayons::Span& s) {
        return TQnCrayons::highlightRegionStep(upper, ansiUpperCase(r.openText), ansiUpperCase(r.closeText), p, s);
    });
    pass(TQnCrayon::ckVariable, [&](const TQnCrayon& r, int& p, TQnCrayons::Span& s) {
        return TQnCrayons::highlightWordStep(upper, ansiUpperCase(r.text), p, false, s);
    });
    QList<QColor> result;
    for (qsizetype i = 0; i < crlf.size(); ++i)
        if (crlf.at(i) != QLatin1Char('\r'))
            result << colours[i];
    return result;
}

QColor shownColour(const QTextCharFormat& format)
{
    return format.fontWeight() == QFont::Bold ? format.foreground().color() : QColor();
}

// The first character the editor colours otherwise than a whole reading of
// its text does, as "line:column ...", empty when there is none.
QString firstDifference(TQnRichEdit& editor)
{
    const QString text = editor.text();
    const QList<QColor> expected = wholeTextColours(editor.crayons(), text);
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            continue;
        const QColor shown = shownColour(editor.formatAt(i));
        if (shown != expected[i]) {
            const QTextBlock block = editor.edit()->document()->findBlock(i);
            return QStringLiteral("%1:%2 of \"%3\": %4 instead of %5")
                .arg(block.blockNumber() + 1)
                .arg(i - block.position() + 1)
                .arg(block.text(), shown.name(), expected[i].name());
        }
    }
    return {};
}

// The colour a line shows at a column now, without colouring it first.
QColor colourShown(const QTextBlock& block, int column)
{
    QColor colour;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length)
            colour = shownColour(range.format);
    return colour;
}

TQnCrayonHighlighter* highlighterOf(TQnRichEdit& editor)
{
    return editor.edit()->findChild<TQnCrayonHighlighter*>();
}

// A script of that many lines, each with a string, a comment, braces and a
// keyword, and a line every forty with a comment over three lines.
QString longScript(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 40) {
        case 20: text += QStringLiteral("/* a comment over\n"); break;
        case 21: text += QStringLiteral("   three lines\n"); break;
        case 22: text += QStringLiteral("   ends here */ begin\n"); break;
        default:
            text += QStringLiteral("x%1 := 'город %1'; { note } y := \"b\" // line %1\n").arg(i);
        }
    }
    return text;
}

void moveTo(QPlainTextEdit* edit, int line, int column)
{
    QTextCursor c(edit->document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    edit->setTextCursor(c);
}

} // namespace

// A quote, a brace or a comment mark left open colours nothing: the text
// below it keeps its colours ("don't" in a comment takes no string to the
// end of the text). Closed over lines, a region colours all of them.
TEST(CrayonHighlighter, RegionsColourOnlyWhenClosed)
{
    const struct
    {
        const char* text;
        const char* openMark;   // nothing after it takes the region's colour
        QColor region;
    } cases[] = {
        {"// don't stop\nbegin x := 1;\nend", "don", kGreen},
        {"x := 'abc;\nbegin\ny := 2 end", "'", kGreen},
        {"{ unclosed\nbegin\nend", "{", kMaroon},
        {"/* unclosed\nbegin */x\n/* again\nend", "again", kGreen},
        {"a := [field;\nbegin end", "[", kRed},
        {"s := \"two\nlines\" begin\n\"open\nend", "open", kGreen},
    };
    TQnRichEdit editor;
    scriptRules(editor);
    editor.resize(400, 200);
    editor.show();
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        editor.setText(text);
        EXPECT_EQ(firstDifference(editor), QString());
        const int mark = int(text.indexOf(QString::fromUtf8(c.openMark)));
        ASSERT_GE(mark, 0);
        for (int i = mark; i < text.size(); ++i)
            if (text.at(i) != QLatin1Char('\n')) {
                EXPECT_NE(shownColour(editor.formatAt(i)), c.region) << i;
            }
        const int end = int(text.lastIndexOf(QStringLiteral("end")));
        EXPECT_EQ(shownColour(editor.formatAt(end)), kBlack);
    }
    // Closed two lines on, the string colours the lines between.
    editor.setText(QStringLiteral("s := \"two\nlines\" begin"));
    for (int i = 5; i < 16; ++i)
        if (i != 9) {
            EXPECT_EQ(shownColour(editor.formatAt(i)), kGreen) << i;
        }
    EXPECT_EQ(shownColour(editor.formatAt(17)), kBlack);
    // Its closing quote deleted, the string is open again and colours nothing.
    QTextCursor c(editor.edit()->document());
    c.setPosition(15);
    c.deleteChar();
    EXPECT_EQ(editor.text(), QStringLiteral("s := \"two\nlines begin"));
    EXPECT_EQ(shownColour(editor.formatAt(5)), QColor());
    EXPECT_EQ(shownColour(editor.formatAt(7)), QColor());
    EXPECT_EQ(firstDifference(editor), QString());
}

// Typed keys, deletions, pasted lines, undo and scrolling in any order leave
// every character coloured as a whole reading of the text colours it.
TEST(CrayonHighlighter, EqualsAWholeReadingAfterRandomEdits)
{
    TQnRichEdit editor;
    scriptRules(editor);
    editor.resize(420, 160);   // some lines in sight, most out of it
    editor.show();
    editor.setText(longScript(90));
    QPlainTextEdit* edit = editor.edit();
    const QStringList pieces = {QStringLiteral("'"),     QStringLiteral("\""),   QStringLiteral("{"),
                                QStringLiteral("}"),     QStringLiteral("/*"),   QStringLiteral("*/"),
                                QStringLiteral("//"),    QStringLiteral("--"),   QStringLiteral("["),
                                QStringLiteral("]"),     QStringLiteral("\n"),   QStringLiteral("begin"),
                                QStringLiteral(" end "), QStringLiteral("x"),    QStringLiteral("[DATE]"),
                                QStringLiteral("a\n'b\nc"), QStringLiteral("} {\n/* x */")};
    std::mt19937 random(54);
    const auto pick = [&](int n) { return int(random() % unsigned(std::max(n, 1))); };
    for (int step = 1; step <= 1500; ++step) {
        const int size = int(editor.text().size());
        QTextCursor c(edit->document());
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            c.setPosition(pick(size + 1));
            c.insertText(pieces[pick(int(pieces.size()))]);
            break;
        case 4:
        case 5: {
            const int at = pick(size + 1);
            c.setPosition(at);
            c.setPosition(std::min(size, at + 1 + pick(6)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        }
        case 6: {
            // A key typed where the caret is, as the user types it.
            moveTo(edit, pick(edit->document()->blockCount()), 0);
            QTest::keyClicks(edit, pieces[pick(10)]);
            break;
        }
        case 7:
            edit->undo();
            break;
        default:
            edit->verticalScrollBar()->setValue(pick(edit->verticalScrollBar()->maximum() + 1));
            break;
        }
        if (step % 100 == 0) {
            const QString difference = firstDifference(editor);
            ASSERT_EQ(difference, QString()) << "after " << step << " edits";
        }
    }
    // A fresh editor colours the text the same.
    TQnRichEdit fresh;
    scriptRules(fresh);
    fresh.setText(editor.text());
    fresh.runRepaint();
    EXPECT_EQ(firstDifference(fresh), QString());
}

// A key reads as many lines in an 8,000-line script as in a 200-line one, a
// quote too, though each quote turns the strings of every later line inside
// out: only the lines in sight are coloured at once, the others when they
// come into sight or are asked about.
TEST(CrayonHighlighter, AKeyReadsAsManyLinesInALongScriptAsInAShortOne)
{
    const auto worstKey = [](int lines) {
        TQnRichEdit editor;
        scriptRules(editor);
        editor.resize(600, 400);
        editor.show();
        editor.setText(longScript(lines));
        QCoreApplication::processEvents();
        QPlainTextEdit* edit = editor.edit();
        edit->setFocus();
        moveTo(edit, 1, 0);
        TQnCrayonHighlighter* highlighter = highlighterOf(editor);
        qint64 worst = 0;
        for (const QChar key : QStringLiteral("x = 'a' y = 'b' /* { c } */ -- d")) {
            const qint64 before = highlighter->linesRead();
            QTest::keyClick(edit, key.toLatin1());
            QCoreApplication::processEvents();
            worst = std::max(worst, highlighter->linesRead() - before);
        }
        // The lines below took the quotes' turn all the same.
        EXPECT_EQ(firstDifference(editor), QString());
        return worst;
    };
    const qint64 shortWorst = worstKey(200);
    const qint64 longWorst = worstKey(8000);
    EXPECT_GT(shortWorst, 0);
    EXPECT_LE(longWorst, shortWorst + 2);
    EXPECT_LT(longWorst, 100);
}

// A quote typed on line 2 that a lone quote 7,000 lines below closes colours
// every line between, at the cost of the lines in sight; lines scrolled into
// sight are coloured before they are shown.
TEST(CrayonHighlighter, AQuoteClosedFarBelowColoursTheLinesBetween)
{
    TQnRichEdit editor;
    scriptRules(editor);
    editor.resize(600, 400);
    editor.show();
    QString text;
    for (int i = 0; i < 8000; ++i)
        text += i == 7002 ? QStringLiteral("begin ' x\n") : QStringLiteral("begin x%1 := 1; end\n").arg(i);
    editor.setText(text);
    QPlainTextEdit* edit = editor.edit();
    QTextDocument* document = edit->document();
    int lone = document->findBlockByNumber(7002).position() + 6;
    ASSERT_EQ(editor.text().at(lone), QLatin1Char('\''));
    EXPECT_EQ(shownColour(editor.formatAt(lone)), QColor());   // left open: plain

    edit->setFocus();
    moveTo(edit, 1, 0);
    TQnCrayonHighlighter* highlighter = highlighterOf(editor);
    const qint64 before = highlighter->linesRead();
    QTest::keyClick(edit, '\'');
    EXPECT_LT(highlighter->linesRead() - before, 100);
    ++lone;
    EXPECT_EQ(colourShown(document->findBlockByNumber(5), 0), kGreen);   // in sight at once
    EXPECT_EQ(colourShown(document->findBlockByNumber(5000), 0), QColor());   // not yet
    edit->verticalScrollBar()->setValue(4990);
    EXPECT_EQ(colourShown(document->findBlockByNumber(5000), 0), kGreen);
    for (int line : {1, 2, 3500, 7001}) {
        const QTextBlock block = document->findBlockByNumber(line);
        for (int column = 0; column < block.length() - 1; ++column)
            ASSERT_EQ(shownColour(editor.formatAt(block.position() + column)), kGreen) << line << ":" << column;
    }
    EXPECT_EQ(shownColour(editor.formatAt(lone - 6)), kGreen);   // "begin '" of the closing line
    EXPECT_EQ(shownColour(editor.formatAt(lone)), kGreen);
    EXPECT_EQ(shownColour(editor.formatAt(lone + 2)), QColor());  // "x" after it
    EXPECT_EQ(shownColour(editor.formatAt(document->findBlockByNumber(7003).position())), kBlack);

    // Taken back, the lines between are as they were.
    edit->undo();
    EXPECT_EQ(editor.text(), text);
    --lone;
    edit->verticalScrollBar()->setValue(4990);
    EXPECT_EQ(colourShown(document->findBlockByNumber(5000), 0), kBlack);
    EXPECT_EQ(shownColour(editor.formatAt(lone - 6)), kBlack);
    EXPECT_EQ(shownColour(editor.formatAt(lone)), QColor());
}
