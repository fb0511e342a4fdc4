#pragma once
#include "foundation/ui/container.h"
#include "foundation/crayons.h"

#include <QFont>
#include <functional>

class QDialog;
class QTextCharFormat;
class QPlainTextEdit;
class TQnCrayonHighlighter;

// The editor of SQL texts and scripts: a container holding a plain-text edit
// that colours keywords, regions (strings, comments) and [variables] by its
// rules, and offers the variables for insertion and a preview with their
// values. The edit lays out a line at a time, so a key costs the same in a
// long script as in a short one.
class TQnRichEdit : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnRichEdit(QWidget* owner = nullptr);

    // The command line of a published command ("RunFind" ...); empty when unknown.
    static QString commandLine(const QString& methodName);

    void prepare() override;   // the container's preparation, then repaint
    void formButtons() override;

    QPlainTextEdit* edit() const { return m_edit; }
    QString text() const;      // with LF line ends
    void setText(const QString& text);

    TQnCrayons& crayons() { return m_crayons; }
    // Rules of SQL: the keywords in black, strings and comments in green.
    void setSQLColoring();

    int fontSizeStep() const { return m_fontSizeStep; }
    void setFontSizeStep(int step) { m_fontSizeStep = step; }
    QFont defaultFont() const { return m_defaultFont; }
    bool painted() const { return m_painted; }
    void setPainted(bool value);

    // The default font becomes font, and the whole text takes it (colours gone).
    void fixFont(const QFont& font);

    // Published commands; sender is the action or menu item that ran them.
    void runFind(QObject* sender = nullptr);
    void runFindAgain(QObject* sender = nullptr);
    void runReplace(QObject* sender = nullptr);
    void runFont(QObject* sender = nullptr);
    void runFontPlus(QObject* sender = nullptr);
    void runFontMinus(QObject* sender = nullptr);
    void runOpenFile(QObject* sender = nullptr);
    void runSaveFile(QObject* sender = nullptr);
    void runInsertVariable(QObject* sender = nullptr);
    void runPreview(QObject* sender = nullptr);
    void runPainted(QObject* sender = nullptr);
    void runRepaint(QObject* sender = nullptr);

    // Who picks a variable: lines "[NAME]=value", index in (preselected) and
    // out; true on OK. By default the strings dialog.
    using TVariableChooser = std::function<bool(QStringList& lines, int& index)>;
    void setVariableChooser(TVariableChooser chooser) { m_chooser = std::move(chooser); }

    // Searches, ignoring case, from a 1-based position (0: the start); selects
    // the hit and moves position behind it. False (position kept) when none.
    bool findNext(const QString& search, int& position);

    // The colour and weight the character at a position of the text is shown
    // in (an empty format for a plain character).
    QTextCharFormat formatAt(int position) const;

    // Copies default font, rules and colouring switch from another editor.
    void copySettingsFrom(const TQnRichEdit& source);

private:
    void registerCommands();
    void notFound();
    // fixFont and, when painted, the rules' colours over the whole text.
    void repaintText();

    QPlainTextEdit* m_edit;
    TQnCrayonHighlighter* m_highlighter;
    TQnCrayons m_crayons;
    QString m_searchText;
    int m_searchPosition = 0;
    int m_fontSizeStep = 2;
    QFont m_defaultFont;
    bool m_painted = true;
    TVariableChooser m_chooser;
};

// The preview window: modal, 90 % x 80 % of the screen, an editor holding text.
// Read-only offers only saving and searching; a source lends its font and rules.
void ShowTextPreview(const QString& text, bool readOnly, TQnRichEdit* source);
// The same window, built but not shown (the caller runs or inspects it).
QDialog* createTextPreview(const QString& text, bool readOnly, TQnRichEdit* source, QWidget* parent = nullptr);

// Text files of the editors: read as UTF-8 when they carry its mark or are
// valid UTF-8, else as code page 1251; written in code page 1251 with CR LF.
// A text with characters the code page lacks is written (as "?") only when
// the user answers Yes to the question; false when nothing was written.
QString readEditorTextFile(const QString& fileName);
bool writeEditorTextFile(const QString& fileName, const QString& text);
