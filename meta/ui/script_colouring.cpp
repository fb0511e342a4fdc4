/*
 * Sets up a rich-text editor's highlighter for scripts and SQL. It fixes a monospace font, clears
 * the old rules and adds keyword, region and variable rules. Keywords are black. Quoted strings
 * and block comments are green. Bracketed names and variables are red. Line and brace comments are
 * maroon.
 */
#include "meta/ui/script_colouring.h"
#include "data/environment.h"
#include "foundation/ui/colour_text_editor.h"
#include "meta/meta_script.h"

namespace {

// Each word is listed in the case given, with upper-case SQL words and lower-case script words
// side by side.
const char* const kKeywords[] = {"CREATE", "UPDATE", "SELECT", "DELETE", "INSERT", "INTO", "FROM", "WHERE",
                                 "SET", "VALUES", "EXECUTE", "PROCEDURE", "VAR", "BEGIN", "END", "function",
                                 "procedure", "for", "while", "do", "to", "of", "array"};

} // namespace

void SetupScriptColouring(TQnRichEdit& editor, const TQnMetaScript* component)
{
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(9);
    font.setStyleHint(QFont::Monospace);
    editor.fixFont(font);
    TQnCrayons& c = editor.crayons();
    // Clearing first lets the function run again on the same editor without adding every rule
    // twice.
    c.clearRules();
    for (const char* word : kKeywords)
        c.addKeyword(QString::fromLatin1(word), QColor(0, 0, 0));
    const QColor green(0, 128, 0), red(255, 0, 0), maroon(128, 0, 0);
    c.addRegion(QStringLiteral("'"), QStringLiteral("'"), green);
    c.addRegion(QStringLiteral("\""), QStringLiteral("\""), green);
    c.addRegion(QStringLiteral("["), QStringLiteral("]"), red);
    // The end marker is CR LF, not a bare LF.
    c.addRegion(QStringLiteral("--"), QStringLiteral("\r\n"), maroon);
    c.addRegion(QStringLiteral("//"), QStringLiteral("\r\n"), maroon);
    c.addRegion(QStringLiteral("/*"), QStringLiteral("*/"), green);
    c.addRegion(QStringLiteral("{"), QStringLiteral("}"), maroon);
    // Without a component or its environment, only the fixed rules are set.
    if (component && component->Environment()) {
        const TQnEnvVariables& vars = component->Environment()->Variables();
        for (int i = 0; i < vars.count(); ++i)
            c.addVariable(vars.GetVariable(i)->name, vars.GetVariable(i)->actionName, QString(), red);
    }
}
