// Typing into the colouring editor of scripts and SQL texts, offscreen: a
// line with quotes, braces and comment marks typed key by key into line 2 of
// a 200-line and of an 8,000-line script, with the script editor's colouring
// on, against the same keys in a plain Qt text edit (the kind the editor is
// built on) holding the same text. Each quote or mark opens or closes a
// region that would change the colours of every line below it; a key should
// cost about the same in either script all the same: only the lines in sight
// are coloured at once, the others when they come into sight.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include "foundation/ui/colour_text_editor.h"
#include "meta/ui/script_colouring.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const QString kTyped = QStringLiteral("x = 'a' y = 'b' { c } \"d\" /* e */ [f] // typed");

using vesk::bench::nowSec;

bool isMark(QChar key)
{
    return QStringLiteral("'\"{}/*[]").contains(key);
}

// A script of that many lines: strings, braces, line comments and a comment
// over several lines every fifty lines.
QString script(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 50) {
        case 10: text += QStringLiteral("/* a comment over\n"); break;
        case 11: text += QStringLiteral("   three lines of the script\n"); break;
        case 12: text += QStringLiteral("   ends here */ begin\n"); break;
        default:
            text += QStringLiteral("c%1 := 'город %1'; { note %1 } select(\"a\", [b]) // line %1\n").arg(i);
        }
    }
    return text;
}

struct Keys
{
    double mean = 0;    // ms per key
    double marks = 0;   // ms per quote, brace or comment mark
    double worst = 0;   // ms of the slowest key
};

// Milliseconds each key takes, typing the line into line 2 of the edit, a
// line after another: for each key the fastest of five counts, as the
// machine may be busy with other work during any one of them.
Keys typeKeys(QPlainTextEdit* edit)
{
    QTextCursor c(edit->document()->findBlockByNumber(1));
    edit->setTextCursor(c);
    edit->setFocus();
    QApplication::processEvents();
    std::vector<double> best(size_t(kTyped.size() + 1), 1e9);
    for (int pass = 0; pass < 5; ++pass) {
        for (qsizetype k = 0; k <= kTyped.size(); ++k) {
            const double t0 = nowSec();
            if (k < kTyped.size())
                QTest::keyClick(edit, kTyped.at(k).toLatin1());
            else
                QTest::keyClick(edit, Qt::Key_Return);
            QApplication::processEvents();   // the repaint the key asks for
            best[size_t(k)] = std::min(best[size_t(k)], (nowSec() - t0) * 1000.0);
        }
    }
    Keys keys;
    int marks = 0;
    for (qsizetype k = 0; k < qsizetype(best.size()); ++k) {
        keys.mean += best[size_t(k)];
        keys.worst = std::max(keys.worst, best[size_t(k)]);
        if (k < kTyped.size() && isMark(kTyped.at(k))) {
            keys.marks += best[size_t(k)];
            ++marks;
        }
    }
    keys.mean /= double(best.size());
    keys.marks /= double(std::max(marks, 1));
    return keys;
}

Keys editorKeys(int lines)
{
    TQnRichEdit editor;
    SetupScriptColouring(editor, nullptr);
    editor.resize(800, 600);
    editor.show();
    editor.setText(script(lines));
    editor.runRepaint();
    return typeKeys(editor.edit());
}

Keys plainKeys(int lines)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(script(lines));
    return typeKeys(&edit);
}

void BM_ScriptTyping(benchmark::State& state)
{
    for (auto _ : state) {
        editorKeys(50);   // the first window loads fonts and the style
        const Keys small = editorKeys(200);
        const Keys large = editorKeys(8000);
        const Keys plainSmall = plainKeys(200);
        const Keys plainLarge = plainKeys(8000);
        std::printf("\nTyping %d keys (%d quotes, braces and comment marks) into line 2 of a script\n",
                    int(kTyped.size() + 1), int(std::count_if(kTyped.begin(), kTyped.end(), isMark)));
        std::printf("(ms per key, per mark, worst key; plain = a Qt text edit)\n");
        std::printf("  200 lines:   editor %7.3f  marks %7.3f  worst %7.3f   plain %7.3f  worst %7.3f\n",
                    small.mean, small.marks, small.worst, plainSmall.mean, plainSmall.worst);
        std::printf("  8000 lines:  editor %7.3f  marks %7.3f  worst %7.3f   plain %7.3f  worst %7.3f\n",
                    large.mean, large.marks, large.worst, plainLarge.mean, plainLarge.worst);
        std::printf("ratio per key 8000 / 200 lines: %.2f\n", large.mean / small.mean);
        std::printf("ratio per quote key 8000 / 200 lines: %.2f\n", large.marks / small.marks);
        std::printf("worst key at 8000 lines: %.3f ms\n", large.worst);
        vesk::bench::printRatio("editor / plain at 8000 lines", large.mean / plainLarge.mean, 3.0, false);
        vesk::bench::printRatio("per key 8000 / 200 lines", large.mean / small.mean, 2.0, false);
        vesk::bench::printRatio("per quote key 8000 / 200 lines", large.marks / small.marks, 2.0, false);
    }
}
BENCHMARK(BM_ScriptTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vesk::bench::runWidgetBenchmarks(argc, argv);
}
