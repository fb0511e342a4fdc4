// Typing into the colouring editor of scripts and SQL texts, offscreen: a
// line typed key by key into the middle of a 200-line and of an 8,000-line
// script, with colouring on, against the same keys in a plain Qt text edit
// (the kind the editor is built on) holding the same text. A key should cost
// about the same in either script: only the lines it touches are coloured
// again, and the edit lays out only the lines a change touches.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include "foundation/ui/colour_text_editor.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

const QString kTyped = QStringLiteral("select id, name from clients where id = 1 -- typed");

using vesk::bench::nowSec;

// A script of that many lines: SQL with strings, line comments and a comment
// over several lines every fifty lines.
QString script(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 50) {
        case 10: text += QStringLiteral("/* a comment over\n"); break;
        case 11: text += QStringLiteral("   three lines of the script\n"); break;
        case 12: text += QStringLiteral("   ends here */ select 1\n"); break;
        default:
            text += QStringLiteral("select c.name, 'город %1' as city from clients c where c.id = %1 -- line %1\n")
                        .arg(i);
        }
    }
    return text;
}

// Milliseconds a key takes, typing the line into the middle of the edit, a
// line after another: the fastest line counts, as the machine may be busy
// with other work during any one of them.
double msPerKey(QPlainTextEdit* edit, int lines)
{
    QTextCursor c(edit->document()->findBlockByNumber(lines / 2));
    edit->setTextCursor(c);
    edit->setFocus();
    QApplication::processEvents();
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
        const double t0 = nowSec();
        for (QChar key : kTyped) {
            QTest::keyClick(edit, key.toLatin1());
            QApplication::processEvents();   // the repaint the key asks for
        }
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        best = std::min(best, nowSec() - t0);
    }
    return best * 1000.0 / double(kTyped.size() + 1);
}

double editorMsPerKey(int lines)
{
    TQnRichEdit editor;
    editor.setSQLColoring();
    editor.resize(800, 600);
    editor.show();
    editor.setText(script(lines));
    editor.runRepaint();
    return msPerKey(editor.edit(), lines);
}

double plainMsPerKey(int lines)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(script(lines));
    return msPerKey(&edit, lines);
}

void BM_ScriptTyping(benchmark::State& state)
{
    for (auto _ : state) {
        editorMsPerKey(50);   // the first window loads fonts and the style
        const double small = editorMsPerKey(200);
        const double large = editorMsPerKey(8000);
        const double plainSmall = plainMsPerKey(200);
        const double plainLarge = plainMsPerKey(8000);
        std::printf("\nTyping %d keys into the middle of a script (ms per key; plain = a Qt text edit)\n",
                    int(kTyped.size() + 1));
        std::printf("  200 lines:   editor %7.3f   plain %7.3f\n", small, plainSmall);
        std::printf("  8000 lines:  editor %7.3f   plain %7.3f\n", large, plainLarge);
        std::printf("ratio per key 8000 / 200 lines: %.2f\n", large / small);
        vesk::bench::printRatio("editor / plain at 8000 lines", large / plainLarge, 3.0, false);
        vesk::bench::printRatio("per key 8000 / 200 lines", large / small, 2.0, false);
    }
}
BENCHMARK(BM_ScriptTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vesk::bench::runWidgetBenchmarks(argc, argv);
}
