/*
 * A modal editor around a plain-text memo. execute loads the caller's text, and OK hands the
 * edited text back. Esc in the memo cancels when nothing changed, and otherwise asks whether to
 * keep the changes. Each tool bar action runs through guardedCall and covers file load and save,
 * case-insensitive search, font size in steps of 2 points, and inserting a variable name picked
 * through TQnStringsDialog from the pairs given to addVariable. findTextFrom keeps the search
 * position that search and searchAgain share.
 */
#include "foundation/ui/text_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/strings_dialog.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui_service.h"
#include <QAction>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

// Example: in "abcabc" with search "bc" and position 0, the search starts at 0 and hits 1, and
// position becomes 4. The next call searches from 3, hits 4, and position becomes 7.
int findTextFrom(const QString& text, const QString& search, int& position)
{
    // An empty search finds nothing and leaves position as it was.
    if (search.isEmpty())
        return -1;
    const int from = position > 0 ? position - 1 : 0;
    const int hit = text.indexOf(search, from, Qt::CaseInsensitive);
    if (hit < 0)
        return -1;
    position = hit + int(search.size()) + 1;
    return hit;
}

TfrmTextEditor::TfrmTextEditor(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Введите текст"));
    resize(720, 440);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_memo = new QPlainTextEdit(this);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->installEventFilter(this);
    m_panel = new TQnComPanel(this);

    auto add = [this](const QString& text, const QKeySequence& key, void (TfrmTextEditor::*slot)()) {
        QAction* action = m_toolBar->addAction(text);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // Window context lets the keys work while the memo has focus.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, [this, slot] { guardedCall([this, slot] { (this->*slot)(); }); });
        return action;
    };
    add(QStringLiteral("Загрузить из файла"), QKeySequence(), &TfrmTextEditor::loadFromFile);
    add(QStringLiteral("Сохранить в файл"), QKeySequence(), &TfrmTextEditor::saveToFile);
    m_toolBar->addSeparator();
    add(QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F), &TfrmTextEditor::search);
    add(QStringLiteral("Искать далее"), QKeySequence(Qt::Key_F3), &TfrmTextEditor::searchAgain);
    m_toolBar->addSeparator();
    add(QStringLiteral("Шрифт +"), QKeySequence(Qt::CTRL | Qt::Key_Up), &TfrmTextEditor::fontBigger);
    add(QStringLiteral("Шрифт -"), QKeySequence(Qt::CTRL | Qt::Key_Down), &TfrmTextEditor::fontSmaller);
    m_toolBar->addSeparator();
    add(QStringLiteral("Вставить переменную"), QKeySequence(), &TfrmTextEditor::insertVariable);

    // Wide enough for the whole tool bar, so no command hides behind its
    // overflow button at the default size.
    resize(qMax(width(), m_toolBar->sizeHint().width()), height());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_memo, 1);
    layout->addWidget(m_panel);
}

void TfrmTextEditor::addVariable(const QString& name, const QString& value)
{
    // Names and values are kept as parallel lists with matching indexes; insertVariable pairs them
    // by index.
    m_varNames << name;
    m_varValues << value;
}

bool TfrmTextEditor::execute(QString& text)
{
    // Kept so that Esc can tell whether the text was changed.
    m_startText = text;
    m_memo->setPlainText(text);
    m_memo->setFocus();
    if (exec() != mrOk)
        return false;
    text = m_memo->toPlainText();
    return true;
}

bool TfrmTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_memo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Unchanged text closes as cancel; changed text closes as OK only if the user confirms, so
        // execute then returns the edited text.
        if (m_memo->toPlainText() == m_startText)
            done(mrCancel);
        else
            done(uiService().confirmOk(QStringLiteral("Сохранить изменения?")) ? mrOk : mrCancel);
        // Consuming the key keeps the dialog's own Esc handling from closing it a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTextEditor::loadFromFile()
{
    UiFileRequest request;
    if (!uiService().openFile(request))
        return;
    // UTF-8 when the file is valid UTF-8, else code page 1251.
    QString text = readEditorTextFile(request.fileName);
    // The file's lines: the line end of the last one opens no new line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_memo->setPlainText(text);
}

void TfrmTextEditor::saveToFile()
{
    UiFileRequest request;
    request.filter = QStringLiteral("Текстовые файлы|*.txt") + QStringLiteral("| Все файлы|*.*");
    request.defaultExt = QStringLiteral("txt");
    request.overwritePrompt = true;
    request.mustExist = false;
    request.fileName = QStringLiteral("Текст");
    if (!uiService().saveFile(request))
        return;
    // The memo's lines, each ended by a line break.
    QString text = m_memo->toPlainText();
    // Empty text is written without a line break. Together with the chop in loadFromFile, a saved
    // file loads back to the same text.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    writeEditorTextFile(request.fileName, text);
}

void TfrmTextEditor::find(bool fromStart)
{
    if (fromStart)
        m_searchPosition = 0;
    // findTextFrom moves m_searchPosition past the hit, so the next F3 continues after it. After a
    // miss the position stays put and F3 repeats the miss.
    const int hit = findTextFrom(m_memo->toPlainText(), m_searchText, m_searchPosition);
    if (hit < 0) {
        uiService().showMessage(m_searchText + QStringLiteral(" не найдено"));
        return;
    }
    QTextCursor cursor = m_memo->textCursor();
    cursor.setPosition(hit);
    cursor.setPosition(hit + int(m_searchText.size()), QTextCursor::KeepAnchor);
    m_memo->setTextCursor(cursor);
}

void TfrmTextEditor::search()
{
    // The last search text is offered as the default.
    QString text = m_searchText;
    if (!uiService().inputQuery(QStringLiteral("Поиск"), QStringLiteral("Введите строку"), text))
        return;
    m_searchText = text;
    find(true);
}

void TfrmTextEditor::searchAgain()
{
    // Blank or whitespace-only search text does nothing, so F3 before any search is silent.
    if (m_searchText.trimmed().isEmpty())
        return;
    find(false);
}

void TfrmTextEditor::fontBigger()
{
    QFont font = m_memo->font();
    font.setPointSizeF(font.pointSizeF() + 2);
    m_memo->setFont(font);
}

void TfrmTextEditor::fontSmaller()
{
    QFont font = m_memo->font();
    // Shrinking stops once the size is at or below 3 points, so it never drops below 1 point; e.g.
    // 4 goes to 2 and then stays.
    if (font.pointSizeF() > 3)
        font.setPointSizeF(font.pointSizeF() - 2);
    m_memo->setFont(font);
}

void TfrmTextEditor::insertVariable()
{
    QStringList lines;
    for (int i = 0; i < m_varNames.size(); ++i)
        lines << m_varNames[i] + QStringLiteral(" - ") + m_varValues.value(i);
    TQnStringsDialog dialog(this);
    // Row 0 starts selected; the dialog's default options allow choosing only.
    int index = 0;
    if (!dialog.execute(index, lines, QStringLiteral("Выберите переменную")) || index < 0
        || index >= m_varNames.size())
        return;
    // Only the name is inserted at the cursor, replacing any selected text.
    m_memo->textCursor().insertText(m_varNames[index]);
}
