/*
 * Tests the colouring rich text editor (TQnRichEdit): its highlighting rules in TQnCrayons, its
 * SQL colouring on whole text and while typing, its command bar, find and variable insertion, and
 * the read-only preview. It also tests saving and loading text files in code page 1251, the
 * confirmation both text editors ask for before writing characters that page lacks, and
 * screenshots of the editor and the pictures editor. Colouring is checked character by character
 * through formatAt: as the assertions show, keywords are bold black, and strings and comments are
 * bold green. The UI service is scripted or batch, so prompts get fixed answers and messages are
 * recorded.
 */
#include "foundation/bitmaps_bin.h"
#include "foundation/ui/bitmaps_bin_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/text_editor.h"
#include "platform/ui/batch_ui_service.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/test_support.h"
#include "support/ui_log_capture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Whether the characters [from, to) of the editor's text are shown bold in
// that colour (line breaks, which show nothing, aside).
bool colouredAs(const TQnRichEdit& editor, int from, int to, const QColor& colour)
{
    const QString text = editor.text();
    for (int i = from; i < to; ++i) {
        // Skipped because a region spanning lines includes its line break, which may carry no
        // character format.
        if (text.at(i) == QLatin1Char('\n'))
            continue;
        const QTextCharFormat f = editor.formatAt(i);
        if (f.fontWeight() != QFont::Bold || f.foreground().color() != colour)
            return false;
    }
    return true;
}

// Checks weight only: every colouring is bold, so any non-bold character counts as uncoloured.
bool plain(const TQnRichEdit& editor, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (editor.formatAt(i).fontWeight() == QFont::Bold)
            return false;
    return true;
}

QString screenshotDir()
{
    // Created under the test executable's folder; mkpath also succeeds when the folder already
    // exists.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The colours the SQL colouring gives strings and comments (green) and keywords (black), as the
// assertions rely on.
const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

} // namespace

TEST(Crayons, WordAndRegionSteps)
{
    using Span = TQnCrayons::Span;
    // Calls the step until it sets pos to -1, collecting the start of each span it reports.
    auto words = [](const QString& text, const QString& word, bool whole) {
        QList<int> starts;
        int pos = 0;
        while (pos != -1) {
            Span s;
            if (TQnCrayons::highlightWordStep(text, word, pos, whole, s))
                starts << s.start;
        }
        return starts;
    };
    // Whole-word mode rejects matches run into letters, such as "SELECTED" and "SELECTX".
    EXPECT_EQ(words(QStringLiteral("SELECT SELECTED SELECTX"), QStringLiteral("SELECT"), true), QList<int>{0});
    EXPECT_TRUE(words(QStringLiteral("SELECTSELECT"), QStringLiteral("SELECT"), true).isEmpty());
    // Without whole words, adjacent occurrences are each found: 0, 3, 6.
    EXPECT_EQ(words(QStringLiteral("[X][X][X]"), QStringLiteral("[X]"), false), (QList<int>{0, 3, 6}));
    // A "\r\n" counts as a word boundary: "(SELECT)" is 8 characters, plus 2 for the break, gives
    // a start of 10.
    EXPECT_EQ(words(QStringLiteral("(SELECT)\r\nFROM"), QStringLiteral("FROM"), true), QList<int>{10});

    // Regions: a comment to the line end on two consecutive lines and on a
    // last line without a break; a string or a comment is a region only
    // when its closing text follows, and one left open ends the search.
    auto regions = [](const QString& text, const QString& open, const QString& close) {
        QStringList found;
        int pos = 0;
        while (pos != -1) {
            Span s;
            if (TQnCrayons::highlightRegionStep(text, open, close, pos, s))
                found << text.mid(s.start, s.length);
        }
        return found;
    };
    EXPECT_EQ(regions(QStringLiteral("A --X\r\n--Y\r\nB --Z"), QStringLiteral("--"), QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("--X\r\n"), QStringLiteral("--Y\r\n"), QStringLiteral("--Z")}));
    EXPECT_EQ(regions(QStringLiteral("'A' 'B\r\nC' 'D"), QStringLiteral("'"), QStringLiteral("'")),
              (QStringList{QStringLiteral("'A'"), QStringLiteral("'B\r\nC'")}));
    EXPECT_EQ(regions(QStringLiteral("/* A /* B */ C /* D"), QStringLiteral("/*"), QStringLiteral("*/")),
              QStringList{QStringLiteral("/* A /* B */")});
    EXPECT_TRUE(regions(QStringLiteral("// DON'T\r\nX = 1"), QStringLiteral("'"), QStringLiteral("'")).isEmpty());

    TQnCrayons vars;
    vars.addVariable(QStringLiteral("DATE"), QStringLiteral("2012"), QString(), kGreen);
    vars.addVariable(QStringLiteral("N"), QStringLiteral("5"), QString(), kGreen);
    // Each "[NAME]" is replaced by its value wherever it occurs. Matching is case-sensitive, so
    // "[date]" stays.
    EXPECT_EQ(vars.substituteVariables(QStringLiteral("[DATE]-[N]-[date]-[DATE]")), QStringLiteral("2012-5-[date]-2012"));
    // A copy keeps the rules, and each rule's text is the bracketed name.
    TQnCrayons copy = vars;
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.rule(0).text, QStringLiteral("[DATE]"));
}

TEST(ColourTextEditor, ColoursSqlTextAndSwitchesOff)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnRichEdit editor;
    editor.setSQLColoring();
    editor.formButtons();
    editor.prepare();
    // Offsets: "select" 0–6, "'from'" 7–13, "-- where" 14–22. The "from" inside quotes is green,
    // so the string wins over the keyword.
    const QString text = QStringLiteral("select 'from' -- where\nSELECTED x from t");
    editor.setText(text);
    editor.runRepaint();
    EXPECT_TRUE(colouredAs(editor, 0, 6, kBlack));           // select
    EXPECT_TRUE(plain(editor, 6, 7));
    EXPECT_TRUE(colouredAs(editor, 7, 13, kGreen));          // 'from'
    EXPECT_TRUE(colouredAs(editor, 14, 22, kGreen));         // -- where
    const int second = int(text.indexOf(QLatin1Char('\n'))) + 1;
    // "SELECTED" is not the keyword SELECT, because keywords match whole words only.
    EXPECT_TRUE(plain(editor, second, second + 10));          // SELECTED x
    EXPECT_TRUE(colouredAs(editor, second + 11, second + 15, kBlack));  // from

    // The colouring switch: off leaves plain text, on colours again.
    TQnBillItem* painted = nullptr;
    // The switch is found by its caption. Triggering it flips both painted() and the action's
    // check state.
    for (int i = 0; i < editor.bill().count(); ++i)
        if (editor.bill().getItem(i)->caption == QStringLiteral("Раскрашивать"))
            painted = editor.bill().getItem(i);
    ASSERT_NE(painted, nullptr);
    ASSERT_TRUE(painted->action->isChecked());
    painted->action->trigger();
    EXPECT_FALSE(editor.painted());
    EXPECT_FALSE(painted->action->isChecked());
    EXPECT_TRUE(plain(editor, 0, int(text.size())));
    painted->action->trigger();
    EXPECT_TRUE(editor.painted());
    EXPECT_TRUE(colouredAs(editor, 7, 13, kGreen));
    // Switching the colouring shows no message through the UI service.
    EXPECT_TRUE(ui.shown().isEmpty());
}

// Typing colours what it touches: keywords, a string, a comment to the line
// end, and a comment over several lines, coloured once a later line closes it.
// Ctrl+Z takes back the typed run, as in any text field.
TEST(ColourTextEditor, TypingColoursItsLinesAndUndoTakesBackTheRun)
{
    TQnRichEdit editor;
    editor.setSQLColoring();
    editor.show();
    QPlainTextEdit* edit = editor.edit();
    edit->setFocus();
    int changes = 0;
    QObject::connect(edit, &QPlainTextEdit::textChanged, [&] { ++changes; });
    QTest::keyClicks(edit, QStringLiteral("select x, 'a' -- b"));
    EXPECT_TRUE(colouredAs(editor, 0, 6, kBlack));    // select
    EXPECT_TRUE(plain(editor, 6, 10));                // x,
    EXPECT_TRUE(colouredAs(editor, 10, 13, kGreen));  // 'a'
    EXPECT_TRUE(colouredAs(editor, 14, 18, kGreen));  // -- b
    // "select x, 'a' -- b" is 18 keys, so formatting the typed characters adds no extra
    // textChanged.
    EXPECT_EQ(changes, 18);   // one change a key: the colours are no change

    // A comment opened on one line of three...
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("from t"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("where y"));
    const QString lines = editor.text();
    const int from = int(lines.indexOf(QStringLiteral("from")));
    const int where = int(lines.indexOf(QStringLiteral("where")));
    EXPECT_TRUE(colouredAs(editor, from, from + 4, kBlack));
    EXPECT_TRUE(colouredAs(editor, where, where + 5, kBlack));
    QTextCursor c = edit->textCursor();
    c.setPosition(from + 4);
    edit->setTextCursor(c);
    QTest::keyClicks(edit, QStringLiteral(" /*"));
    // ...colours nothing while no closing text follows it...
    EXPECT_TRUE(plain(editor, from + 5, from + 7));
    // "where" now starts at where+3 and keeps its keyword colour, since the comment is still
    // unclosed.
    EXPECT_TRUE(colouredAs(editor, where + 3, where + 8, kBlack));
    EXPECT_TRUE(plain(editor, where + 8, int(editor.text().size())));
    // ...and closing it two lines on colours the lines between; the words
    // after it keep their colours.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral(" */ and"));
    const QString closed = editor.text();
    const int tail = int(closed.lastIndexOf(QStringLiteral("and")));
    EXPECT_TRUE(colouredAs(editor, from + 5, tail - 1, kGreen));
    EXPECT_TRUE(plain(editor, tail - 1, tail));
    EXPECT_TRUE(colouredAs(editor, tail, tail + 3, kBlack));
    // Taking the opening away uncolours the lines below it again.
    for (int i = 0; i < 20 && editor.text() != lines; ++i)
        edit->undo();
    EXPECT_EQ(editor.text(), lines);
    EXPECT_TRUE(colouredAs(editor, where, where + 5, kBlack));
    // where+5..where+7 is " y", which is plain again once the opening has gone.
    EXPECT_TRUE(plain(editor, where + 5, where + 7));

    // One Ctrl+Z takes back the run typed last, with its colours.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("from table"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z took back only the typed "from table"; the Return before it is a separate step and
    // stays.
    EXPECT_EQ(editor.text(), lines + QLatin1Char('\n'));
    EXPECT_TRUE(colouredAs(editor, from, from + 4, kBlack));

    // With colouring off typed text stays plain.
    editor.setPainted(false);
    QTest::keyClicks(edit, QStringLiteral("from"));
    EXPECT_TRUE(plain(editor, 0, int(editor.text().size())));
}

TEST(ColourTextEditor, CommandsLinesShortcutsFindAndVariables)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnRichEdit editor;
    editor.formButtons();
    editor.prepare();
    // 11 commands and 4 separators; Ctrl+F finds and Ctrl+O loads a file.
    EXPECT_EQ(editor.bill().count(), 15);
    QStringList keyed;
    for (QAction* a : editor.actionList())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F) || a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_O))
            keyed << a->text();
    keyed.sort();
    EXPECT_EQ(keyed, (QStringList{QStringLiteral("Загрузить из файла"), QStringLiteral("Найти")}));
    EXPECT_TRUE(editor.hasMethod(QStringLiteral("runfindagain")));

    editor.setText(QStringLiteral("AAA aa"));
    int pos = 0;
    // Matching ignores case: "aa" is found in "AAA" at 0, and pos moves past the match.
    EXPECT_TRUE(editor.findNext(QStringLiteral("aa"), pos));
    EXPECT_EQ(editor.edit()->textCursor().selectionStart(), 0);
    // From pos 2 the next match is at 4, in "aa". A third search finds none and returns false.
    EXPECT_TRUE(editor.findNext(QStringLiteral("aa"), pos));
    EXPECT_EQ(editor.edit()->textCursor().selectionStart(), 4);
    EXPECT_FALSE(editor.findNext(QStringLiteral("aa"), pos));

    ui.answerText(QStringLiteral("zz"));
    // The search text comes from the scripted prompt, and a miss is reported as a message.
    editor.runFind();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("zz не найдено"));
    editor.runReplace();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Не реализовано"));

    // Variables: no rules offer an empty list, and cancel inserts nothing.
    QStringList offered;
    // The chooser gets the offered lines and the current index. Returning false means cancel, so
    // nothing is inserted.
    editor.setVariableChooser([&](QStringList& lines, int& index) {
        offered = lines;
        EXPECT_EQ(index, 0);
        return false;
    });
    editor.runInsertVariable();
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(editor.text(), QStringLiteral("AAA aa"));

    editor.crayons().addVariable(QStringLiteral("DATE"), QStringLiteral("2012"), QString(), kGreen);
    editor.crayons().addVariable(QStringLiteral("USER"), QStringLiteral("ivan"), QString(), kGreen);
    editor.setVariableChooser([&](QStringList& lines, int& index) {
        offered = lines;
        index = 1;
        return true;
    });
    QTextCursor c = editor.edit()->textCursor();
    c.setPosition(3);
    editor.edit()->setTextCursor(c);
    editor.runInsertVariable();
    // Each variable is offered as "[NAME]=value" in rule order, and index 1 picks the second.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("[DATE]=2012"), QStringLiteral("[USER]=ivan")}));
    EXPECT_EQ(editor.text(), QStringLiteral("AAA[USER] aa"));
    // The name is inserted at the cursor (3), and the cursor ends after it at 3 + 6 = 9.
    EXPECT_EQ(editor.edit()->textCursor().position(), 9);
    // The inserted name takes the green its rule was added with.
    EXPECT_TRUE(colouredAs(editor, 3, 9, kGreen));

    // The preview shows values in place of the variables, read-only.
    editor.setText(QStringLiteral("select [DATE]"));
    // The preview gets the already-substituted text. The owned pointer deletes the dialog before
    // the editor goes out of scope.
    std::unique_ptr<QDialog> preview(createTextPreview(
        editor.crayons().substituteVariables(editor.text()), true, &editor));
    auto* inner = preview->findChild<TQnRichEdit*>(QStringLiteral("previewEditor"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->text(), QStringLiteral("select 2012"));
    EXPECT_TRUE(inner->edit()->isReadOnly());
    // The preview's own editor has a reduced command set of 3 bill items.
    EXPECT_EQ(inner->bill().count(), 3);
}

TEST(ColourTextEditor, TextFilesRoundTripInCodePage1251)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.txt"));
    TQnRichEdit editor;
    editor.setText(QStringLiteral("выбрать\nвсё"));
    ui.answerText(path);
    // The save path comes from the scripted file prompt. The file is written in code page 1251,
    // with each "\n" written as "\r\n".
    editor.runSaveFile();
    EXPECT_EQ(vesk::test::readBytes(path), QByteArray("\xE2\xFB\xE1\xF0\xE0\xF2\xFC\r\n\xE2\xF1\xB8"));
    ASSERT_EQ(ui.shown().size(), 1);
    // The only prompt shown is the file dialog, captioned "Текст", with a filter of
    // "description|pattern" pairs.
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Текст"));
    EXPECT_EQ(ui.shown()[0].filter, QStringLiteral("Текстовые файлы|*.txt| Все файлы|*.*"));
    editor.setText(QString());
    ui.answerText(path);
    editor.runOpenFile();
    // Loading decodes the same code page and turns "\r\n" back into "\n".
    EXPECT_EQ(editor.text(), QStringLiteral("выбрать\nвсё"));
}

// A text with characters code page 1251 lacks is written (as "?") only after
// a Yes, from either editor; No and unattended runs leave the file as it was.
TEST(TextEditors, CharactersOutsideTheCodePageAskBeforeSaving)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    const QString text = QStringLiteral("Цена ≥ 3");
    const QString question = QStringLiteral("Текст содержит символы, которых нет в кодировке Windows-1251. "
                                            "В файле они будут заменены знаком \"?\". Сохранить?");
    TQnRichEdit rich;
    rich.setText(text);
    TfrmTextEditor memo;
    memo.memo()->setPlainText(text);
    const struct
    {
        const char* editor;
        std::function<void()> save;
        QByteArray written;
    } cases[] = {
        {"colour editor", [&] { rich.runSaveFile(); }, QByteArray("\xD6\xE5\xED\xE0 ? 3")},
        {"text editor", [&] { memo.saveToFile(); }, QByteArray("\xD6\xE5\xED\xE0 ? 3\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        // A fresh service per case, so shown() counts only this case's prompts: the file dialog,
        // then the question.
        ScriptedUiService ui;
        UiServiceScope scope(ui);
        vesk::test::writeBytes(path, "old");
        ui.answerText(path);
        ui.answer(mrNo);
        c.save();
        // No leaves the earlier file content untouched.
        EXPECT_EQ(vesk::test::readBytes(path), QByteArray("old"));
        ASSERT_EQ(ui.shown().size(), 2);
        EXPECT_EQ(ui.shown()[1].text, question);
        EXPECT_EQ(ui.shown()[1].type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(ui.shown()[1].buttons, mbYesNo);
        ui.answerText(path);
        ui.answer(mrYes);
        c.save();
        EXPECT_EQ(vesk::test::readBytes(path), c.written);
    }

    // The batch service runs unattended with no one to answer, so the write is refused and the
    // question goes to the log.
    BatchUiService batch;
    UiServiceScope scope(batch);
    vesk::test::UiLogCapture log;
    vesk::test::writeBytes(path, "old");
    EXPECT_FALSE(writeEditorTextFile(path, text));
    EXPECT_EQ(vesk::test::readBytes(path), QByteArray("old"));
    EXPECT_TRUE(log.lines.contains(question)) << log.lines.join('\n').toStdString();
}

// Pictures of the container with its tool bar and of the pictures editor,
// written under the build folder for review.
TEST(Screenshots, ContainerAndPicturesEditor)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnRichEdit editor;
    editor.setSQLColoring();
    editor.formButtons();
    editor.setComponentCaption(QStringLiteral("Текст запроса"));
    editor.prepare();
    editor.setText(QStringLiteral("SELECT name, 'текст' AS note -- комментарий\nFROM clients\nWHERE id = 1"));
    editor.runRepaint();
    editor.resize(640, 260);
    editor.show();
    // Lets the layout and painting settle before grabbing, so the image has the requested 640 px
    // width.
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.toolBar()->isVisible());
    const QImage shot = editor.grab().toImage();
    EXPECT_EQ(shot.width(), 640);
    EXPECT_TRUE(shot.save(screenshotDir() + QStringLiteral("/container_rich_edit.png")));

    TQnBitmapsBin bin;
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QImage p(16, 16, QImage::Format_RGB32);
        p.fill(colours[i]);
        bin.add(QStringLiteral("picture_%1").arg(i), p);
    }
    TBitmapsBinEdit binEditor(&bin);
    // The status line gives the picture count and the size of the pictures.
    EXPECT_EQ(binEditor.statusLabelText(), QStringLiteral(" Всего картинок: 3 [16 x 16]"));
    binEditor.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(binEditor.grab().toImage().save(screenshotDir() + QStringLiteral("/bitmaps_bin_editor.png")));

    std::unique_ptr<QDialog> preview(createTextPreview(editor.text(), true, &editor));
    preview->resize(640, 300);
    preview->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->grab().toImage().save(screenshotDir() + QStringLiteral("/text_preview.png")));
    // Hidden before the test ends so that no window is left showing.
    preview->hide();
    binEditor.hide();
}
