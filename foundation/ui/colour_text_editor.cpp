/*
 * TQnRichEdit hosts a plain text edit in a command container. Each command is registered by name
 * and described by a line of kLines (key, caption, picture, flags), and formButtons or the preview
 * turns those lines into buttons. Colouring comes from a highlighter fed with the m_crayons rules,
 * and repaintText reapplies it after loading, font changes and variable insertion. Text files are
 * read as UTF-8 or code page 1251 and written back as code page 1251 with CRLF line ends.
 * createTextPreview builds a second editor that copies the first one's font, rules and colouring
 * switch.
 */
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/crayon_highlighter.h"
#include "foundation/qn_types.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/core/error.h"
#include "platform/text/cp1251.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"
#include "platform/core/whole_file.h"

#include <QDialog>
#include <QFile>
#include <QFontDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

struct CommandLine
{
    const char* method;
    const char* line;
};

// One key, one command: Ctrl+F finds and Ctrl+O loads a file, so the font
// dialog and the colouring switch go without a key.
const CommandLine kLines[] = {
    {"RunOpenFile", " Ctrl+O       | Загрузить из файла   | RICHEDIT_OPEN      |            |"},
    {"RunSaveFile", " Ctrl+S       | Сохранить в файл     | RICHEDIT_SAVE      |            |"},
    {"RunFind", " Ctrl+F       | Найти                | GRID_FIND          |            |"},
    {"RunFindAgain", " F3           | Продолжить поиск     | GRID_FIND_AGAIN    |            |"},
    {"RunFont", "              | Шрифт текста         | RICHEDIT_FONT      |            |"},
    {"RunFontPlus", " Ctrl+Up      | Увеличить шрифт      | RICHEDIT_FONTPLUS  |            |"},
    {"RunFontMinus", " Ctrl+Down    | Уменьшить шрифт      | RICHEDIT_FONTMINUS |            |"},
    {"RunInsertVariable", " Ctrl+E       | Вставить переменную  | RICHEDIT_VARIABLE  |            |"},
    {"RunPreview", " Ctrl+P       | Предпросмотр         | RICHEDIT_PREVIEW   |            |"},
    {"RunPainted", "              | Раскрашивать         | RICHEDIT_PAINTED   | CHECKED    |"},
    {"RunRepaint", " F11          | Раскрасить           | RICHEDIT_REPAINT   |            |"},
    {"RunReplace", " Ctrl+R       | Заменить текст       | RICHEDIT_REPLACE   |            |"},
};

const QString kTextFilter = QStringLiteral("Текстовые файлы|*.txt| Все файлы|*.*");

const QString kLossyTextQuestion =
    QStringLiteral("Текст содержит символы, которых нет в кодировке Windows-1251. "
                   "В файле они будут заменены знаком \"?\". Сохранить?");

} // namespace

QString readEditorTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQnError(QStringLiteral("Не удалось открыть файл '%1': %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    QString text;
    // A byte-order mark means UTF-8 and is dropped. Without one, the bytes are tried as UTF-8, and
    // any invalid sequence makes the whole file code page 1251.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(bytes);
        text = utf8.hasError() ? fromCp1251(bytes) : decoded;
    }
    // CRLF is folded before lone CR; in the other order "\r\n" would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool writeEditorTextFile(const QString& fileName, const QString& text)
{
    QString crlf = text;
    // Folding to LF first keeps existing CRLF pairs from turning into "\r\r\n".
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // The file stays code page 1251 (what the program reads back); a loss is
    // the user's choice, and "No" (the answer of unattended runs) writes nothing.
    if (!isCp1251Representable(crlf)
        && uiService().messageDlg(kLossyTextQuestion, TMsgDlgType::mtConfirmation, mbYesNo, mbNo) != mrYes)
        return false;
    // Reaching here with lost characters means the user agreed, so the loss is only logged. A
    // false above means nothing was written, while a failed write throws.
    bool lossy = false;
    const QByteArray bytes = toCp1251(crlf, &lossy);
    if (lossy)
        uiLog(QStringLiteral("Файл '%1': символы вне кодовой страницы 1251 записаны как '?'").arg(fileName));
    QString error;
    if (!WriteWholeFile(fileName, bytes, &error))
        throw EQnError(QStringLiteral("Не удалось записать файл '%1': %2").arg(fileName, error));
    return true;
}

TQnRichEdit::TQnRichEdit(QWidget* owner)
    : TQnContainer(owner), m_defaultFont(QStringLiteral("Arial"), 10)
{
    // A plain edit: typing and undo behave as in any text field, and the
    // highlighter colours the lines a change touches.
    m_edit = new QPlainTextEdit(this);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setTabChangesFocus(false);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu()->popup(m_edit->mapToGlobal(pos)); });
    m_edit->document()->setDefaultFont(m_defaultFont);
    m_highlighter = new TQnCrayonHighlighter(m_crayons, m_edit);
    clientLayout()->addWidget(m_edit);
    registerCommands();
}

void TQnRichEdit::registerCommands()
{
    // The names match the method column of kLines, which commandLine and the buttons look up;
    // Prepare and FixFont are registered without a line.
    registerMethod(QStringLiteral("Prepare"), [this](QObject*) { prepare(); });
    registerMethod(QStringLiteral("RunFind"), [this](QObject* s) { runFind(s); });
    registerMethod(QStringLiteral("RunFindAgain"), [this](QObject* s) { runFindAgain(s); });
    registerMethod(QStringLiteral("RunReplace"), [this](QObject* s) { runReplace(s); });
    registerMethod(QStringLiteral("RunFont"), [this](QObject* s) { runFont(s); });
    registerMethod(QStringLiteral("RunFontPlus"), [this](QObject* s) { runFontPlus(s); });
    registerMethod(QStringLiteral("RunFontMinus"), [this](QObject* s) { runFontMinus(s); });
    registerMethod(QStringLiteral("RunOpenFile"), [this](QObject* s) { runOpenFile(s); });
    registerMethod(QStringLiteral("RunSaveFile"), [this](QObject* s) { runSaveFile(s); });
    registerMethod(QStringLiteral("RunInsertVariable"), [this](QObject* s) { runInsertVariable(s); });
    registerMethod(QStringLiteral("RunPreview"), [this](QObject* s) { runPreview(s); });
    registerMethod(QStringLiteral("RunPainted"), [this](QObject* s) { runPainted(s); });
    registerMethod(QStringLiteral("RunRepaint"), [this](QObject* s) { runRepaint(s); });
    registerMethod(QStringLiteral("FixFont"), [this](QObject*) { fixFont(m_defaultFont); });
}

QString TQnRichEdit::commandLine(const QString& methodName)
{
    // The lookup ignores case; a name missing from kLines gives an empty line.
    for (const CommandLine& c : kLines)
        if (methodName.compare(QLatin1String(c.method), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.line);
    return {};
}

void TQnRichEdit::formButtons()
{
    // A separator after the 2nd, 4th, 7th and 9th line.
    int n = 0;
    // RunReplace is skipped and not counted, so the groups are open/save, the two finds, the three
    // font commands, insert variable with preview, and then the two colouring commands.
    for (const CommandLine& c : kLines) {
        const QString method = QString::fromLatin1(c.method);
        if (method == QLatin1String("RunReplace"))
            continue;
        addButton(QString::fromUtf8(c.line), method);
        ++n;
        if (n == 2 || n == 4 || n == 7 || n == 9)
            addButtonLine();
    }
}

void TQnRichEdit::prepare()
{
    TQnContainer::prepare();
    // The base preparation runs first, then the text is coloured once with the current rules.
    runRepaint();
}

QString TQnRichEdit::text() const
{
    return m_edit->toPlainText();
}

void TQnRichEdit::setText(const QString& text)
{
    QString plain = text;
    // CRLF text is folded to LF, and the search restarts from the top of the new text.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_edit->setPlainText(plain);
    m_searchPosition = 0;
}

void TQnRichEdit::setSQLColoring()
{
    m_crayons.clearRules();
    // Keywords are drawn black; quoted strings, block comments and "--" comments are green.
    for (const QString& word : SQLKeyWords())
        m_crayons.addKeyword(word, QColor(0, 0, 0));
    const QColor green(0, 128, 0);
    m_crayons.addRegion(QStringLiteral("'"), QStringLiteral("'"), green);
    m_crayons.addRegion(QStringLiteral("/*"), QStringLiteral("*/"), green);
    m_crayons.addRegion(QStringLiteral("--"), QStringLiteral("\r\n"), green);
}

void TQnRichEdit::setPainted(bool value)
{
    m_painted = value;
    runRepaint();
}

void TQnRichEdit::fixFont(const QFont& font)
{
    // The text holds no formats of its own (the colours are the
    // highlighter's): the document's font is the font of the whole text.
    m_defaultFont = font;
    m_edit->document()->setDefaultFont(font);
    // Clearing the current character format keeps typing from carrying an old font into new text.
    m_edit->setCurrentCharFormat(QTextCharFormat());
}

QTextCharFormat TQnRichEdit::formatAt(int position) const
{
    return m_highlighter->formatAt(position);
}

void TQnRichEdit::runRepaint(QObject*)
{
    repaintText();
}

void TQnRichEdit::repaintText()
{
    // Colouring changes no text: the edit's change signals stay quiet.
    const QSignalBlocker quiet(m_edit);
    fixFont(m_defaultFont);
    m_highlighter->refresh(m_painted);
}

void TQnRichEdit::runPainted(QObject* sender)
{
    setPainted(!m_painted);
    // When the command comes from an action, that action is made checkable and shows the new
    // state.
    if (auto* action = qobject_cast<QAction*>(sender)) {
        action->setCheckable(true);
        action->setChecked(m_painted);
    }
}

void TQnRichEdit::runFont(QObject*)
{
    bool ok = false;
    // The text is recoloured even when the dialog is cancelled.
    const QFont font = QFontDialog::getFont(&ok, m_defaultFont, this);
    if (ok)
        fixFont(font);
    runRepaint();
}

void TQnRichEdit::runFontPlus(QObject*)
{
    QFont font = m_defaultFont;
    // The size never drops below 1 point. The new font reaches the document through runRepaint,
    // whose repaintText applies m_defaultFont.
    font.setPointSize(qMax(1, font.pointSize() + m_fontSizeStep));
    m_defaultFont = font;
    runRepaint();
}

void TQnRichEdit::runFontMinus(QObject*)
{
    QFont font = m_defaultFont;
    // The same clamp at 1 point: a step larger than the current size leaves 1.
    font.setPointSize(qMax(1, font.pointSize() - m_fontSizeStep));
    m_defaultFont = font;
    runRepaint();
}

void TQnRichEdit::runOpenFile(QObject*)
{
    UiFileRequest request;
    request.filter = kTextFilter;
    request.defaultExt = QStringLiteral("txt");
    if (!uiService().openFile(request))
        return;
    // readEditorTextFile throws on an unreadable file, so the text is replaced only after a
    // successful read.
    setText(readEditorTextFile(request.fileName));
    runRepaint();
}

void TQnRichEdit::runSaveFile(QObject*)
{
    UiFileRequest request;
    request.filter = kTextFilter;
    request.defaultExt = QStringLiteral("txt");
    request.overwritePrompt = true;
    request.fileName = QStringLiteral("Текст");
    if (!uiService().saveFile(request))
        return;
    // A declined lossy save returns false and writes no file; nothing further happens here.
    writeEditorTextFile(request.fileName, text());
}

bool TQnRichEdit::findNext(const QString& search, int& position)
{
    if (search.isEmpty())
        return false;
    // The match ignores case by upper-casing the text and the search alike.
    const QString upperText = ansiUpperCase(text());
    const QString upperSearch = ansiUpperCase(search);
    // position holds the end of the last match plus one, and the search resumes one before it. In
    // "abab", "ab" is found at 0 (position 3), then at 2 (position 5), then not at all.
    const int from = position > 0 ? position - 1 : 0;
    const int at = int(upperText.indexOf(upperSearch, from));
    if (at < 0)
        return false;
    QTextCursor cursor(m_edit->document());
    cursor.setPosition(at);
    cursor.setPosition(at + int(search.size()), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
    position = at + int(search.size()) + 1;
    return true;
}

void TQnRichEdit::notFound()
{
    uiService().showMessage(m_searchText + QStringLiteral(" не найдено"));
}

void TQnRichEdit::runFind(QObject*)
{
    m_edit->setFocus();
    QString value = m_searchText;
    if (!uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), value))
        return;
    m_searchText = value;
    m_searchPosition = 0;
    // Each new search starts from the top; the prompt is prefilled with the previous search text.
    if (!findNext(m_searchText, m_searchPosition))
        notFound();
}

void TQnRichEdit::runFindAgain(QObject*)
{
    m_edit->setFocus();
    // A blank saved search does nothing and shows no not-found message.
    if (m_searchText.trimmed().isEmpty())
        return;
    if (!findNext(m_searchText, m_searchPosition))
        notFound();
}

void TQnRichEdit::runReplace(QObject*)
{
    uiService().showMessage(QStringLiteral("Не реализовано"));
}

void TQnRichEdit::runInsertVariable(QObject*)
{
    QStringList lines;
    // Only variable rules are offered, each shown as name=value.
    for (int i = 0; i < m_crayons.count(); ++i) {
        const TQnCrayon& rule = m_crayons.rule(i);
        if (rule.kind == TQnCrayon::ckVariable)
            lines << rule.text + QLatin1Char('=') + rule.value;
    }
    int index = 0;
    bool chosen = false;
    // m_chooser, when set, takes the dialog's place with the same index and result contract.
    if (m_chooser) {
        chosen = m_chooser(lines, index);
    } else {
        TQnStringsDialog dialog(this);
        chosen = dialog.execute(index, lines, QStringLiteral("Выберите переменную"));
    }
    // The index is range-checked before use, and only the part before '=' is inserted at the
    // cursor.
    if (chosen && index >= 0 && index < lines.size()) {
        // The dialog leaves the chosen line cut to its name; cut here too.
        QString name = lines[index];
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0)
            name.truncate(eq);
        m_edit->textCursor().insertText(name);
    }
    runRepaint();
}

void TQnRichEdit::runPreview(QObject*)
{
    // The preview shows the text with variables substituted, read-only, and takes this editor's
    // settings.
    ShowTextPreview(m_crayons.substituteVariables(text()), true, this);
}

void TQnRichEdit::copySettingsFrom(const TQnRichEdit& source)
{
    // Copies the font, the colouring rules and the colouring switch; the text is not copied.
    m_defaultFont = source.m_defaultFont;
    m_crayons = source.m_crayons;
    m_painted = source.m_painted;
}

QDialog* createTextPreview(const QString& text, bool readOnly, TQnRichEdit* source, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Предпросмотр"));
    // Sized to 90% by 80% of the primary screen, or of 1024 x 768 when there is no screen, and
    // centred on it.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    dialog->resize(qRound(screen.width() * 0.9), qRound(screen.height() * 0.8));
    dialog->move(screen.center() - dialog->rect().center());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new TQnRichEdit(dialog);
    editor->setObjectName(QStringLiteral("previewEditor"));
    if (source)
        editor->copySettingsFrom(*source);
    editor->setText(text);
    // A read-only preview takes the button colour as its background and offers only the save and
    // the two find commands.
    if (readOnly) {
        editor->edit()->setReadOnly(true);
        QPalette pal = editor->edit()->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        editor->edit()->setPalette(pal);
        for (const char* method : {"RunSaveFile", "RunFind", "RunFindAgain"})
            editor->addButton(TQnRichEdit::commandLine(QString::fromLatin1(method)), QString::fromLatin1(method));
    } else {
        editor->formButtons();
    }
    // Prepared after the buttons and the text are in place, so its first colouring covers the
    // preview text.
    editor->prepare();
    layout->addWidget(editor, 1);
    auto* panel = new TQnComPanel(dialog);
    layout->addWidget(panel);
    return dialog;
}

void ShowTextPreview(const QString& text, bool readOnly, TQnRichEdit* source)
{
    // The dialog's parent is the source editor, which may be null, and unique_ptr deletes the
    // dialog once the modal run ends.
    std::unique_ptr<QDialog> dialog(createTextPreview(text, readOnly, source, source));
    dialog->exec();
}
