/*
 * Edits a SQL script in a dialog with two pages: connection settings (data access technology,
 * alias, data path, statement delimiter, caption) and a SQL page with a coloured text editor.
 * setScript copies the edited script into m_copy. Every control change writes straight into
 * m_copy, and refreshStates then enables the controls according to m_copy's control states.
 * Running from the editor acts on m_copy only. On OK, apply takes the editor text, lets the
 * script's before-apply handler stop the change, and copies m_copy back. SqlScriptColouring builds
 * the highlighting rules from the script's variables and dictionary.
 */
#include "data/ui/sql_script_editor.h"

#include "data/connection_list.h"
#include "data/sql_dictionary.h"
#include "foundation/crayons.h"
#include "foundation/qn_types.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/slot_guard.h"
#include "foundation/ui/stack_layout.h"
#include "platform/ui/ui_service.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The alias list refills itself each time it drops down.
class AliasCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // The constructor sets this to refill the aliases, so the list matches the current technology
    // whenever it opens.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// Colours as the editor's palette gives them (stored as blue-green-red numbers).
const QColor kStringColour(0x80, 0x80, 0x80);    // $808080
const QColor kCommentColour(0xC0, 0xC0, 0xC0);   // $C0C0C0
const QColor kVariableColour(0x00, 0x80, 0x00);  // $008000
const QColor kKeywordColour(0x00, 0x00, 0xFF);   // $FF0000

// These are the button names of the editor's command bar, in order. Each nullptr calls
// addButtonLine instead of adding a button, including the last one, which comes before the run
// button added afterwards.
const char* const kEditorCommands[] = {
    "RunOpenFile", "RunSaveFile", nullptr, "RunFind", "RunFindAgain", "RunReplace", nullptr,
    "RunFont", "RunFontPlus", "RunFontMinus", nullptr, "RunInsertVariable", "RunPreview", nullptr,
    "RunPainted", "RunRepaint", nullptr,
};

} // namespace

void SqlScriptColouring(const TQnSQLScript& script, TQnCrayons& crayons)
{
    // The rules are rebuilt from scratch on each call, so removed variables or terms do not
    // linger.
    crayons.clearRules();
    crayons.addRegion(QStringLiteral("'"), QStringLiteral("'"), kStringColour);
    crayons.addRegion(QStringLiteral("/*"), QStringLiteral("*/"), kCommentColour);
    crayons.addRegion(QStringLiteral("--"), QStringLiteral("\r\n"), kCommentColour);
    // Values and notes are read with value(i), so a variable without a matching value or note gets
    // an empty string instead of an out-of-range read.
    for (int i = 0; i < script.variableNames().size(); ++i)
        crayons.addVariable(script.variableNames()[i], script.variableValues().value(i),
                            script.variableNotes().value(i), kVariableColour);
    // With a dictionary, only terms in the "SQL" group become keywords, and the term's value is
    // coloured, not its name. For example, a term named X with group SQL and value SELECT colours
    // SELECT. Without a dictionary, the SQLKeyWords list is used.
    if (const TQnSQLDictionary* dictionary = script.Dictionary()) {
        for (const TQnSQLDictItem& item : dictionary->Items())
            if (item.group == QLatin1String("SQL"))
                crayons.addKeyword(item.value, kKeywordColour);
    } else {
        for (const QString& word : SQLKeyWords())
            crayons.addKeyword(word, kKeywordColour);
    }
}

TfrmSQLScriptEditor::TfrmSQLScriptEditor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Редактор SQL скриптов"));
    resize(760, 520);
    m_pages = new QTabWidget(this);

    // "Подключение"
    auto* connectionPage = new QWidget;
    auto* access = new QGroupBox(QStringLiteral("Доступ к данным"), connectionPage);
    m_bde = new QRadioButton(QStringLiteral("BDE"), access);
    m_ado = new QRadioButton(QStringLiteral("ADO"), access);
    auto* alias = new AliasCombo(access);
    // The refill runs inside guardedCall, and the list opens afterwards either way.
    alias->beforePopup = [this] { guardedCall([this] { refillAliases(); }); };
    m_alias = alias;
    // The combo is not editable, so a database can only be picked from the list, and textActivated
    // passes it on.
    m_alias->setEditable(false);
    m_path = new QLineEdit(access);
    m_configure = new QPushButton(QStringLiteral("Настроить"), access);
    m_test = new QPushButton(QStringLiteral("Тест"), access);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_bde);
    radios->addWidget(m_ado);
    radios->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_configure);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    auto* accessLayout = new QFormLayout(access);
    accessLayout->addRow(radios);
    accessLayout->addRow(QStringLiteral("Алиас"), m_alias);
    accessLayout->addRow(QStringLiteral("Путь к данным"), m_path);
    accessLayout->addRow(buttons);
    m_delimiter = new QLineEdit(connectionPage);
    m_caption = new QLineEdit(connectionPage);
    auto* pageLayout = new QVBoxLayout(connectionPage);
    pageLayout->addWidget(access);
    auto* names = new QFormLayout;
    names->addRow(QStringLiteral("Разделитель иструкций"), m_delimiter);
    names->addRow(QStringLiteral("Наименование скрипта"), m_caption);
    pageLayout->addLayout(names);
    pageLayout->addStretch(1);
    m_pages->addTab(connectionPage, QStringLiteral("Подключение"));

    // "SQL"
    m_editor = new TQnRichEdit;
    // Each nullptr entry becomes a button line break; every other name becomes a button whose
    // command line comes from TQnRichEdit::commandLine.
    for (const char* method : kEditorCommands) {
        if (!method) {
            m_editor->addButtonLine();
            continue;
        }
        const QString name = QString::fromLatin1(method);
        m_editor->addButton(TQnRichEdit::commandLine(name), name);
    }
    // The run button gets a handler instead of a named command; it runs m_copy through run().
    m_editor->addButton(QStringLiteral("        | Выполнить       | RUN            |         |"),
                        [this](QObject*) { run(); });
    m_pages->addTab(m_editor, QStringLiteral("SQL"));

    m_panel = new TQnComPanel(this);
    stackEdgeToEdge(this, {m_pages, m_panel}, m_pages);

    // loadControls calls setChecked, which fires toggled. The m_loading check keeps loading from
    // going through chooseTechnology. Only the "on" signal is handled, so each switch is acted on
    // once.
    connect(m_bde, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_loading)
            guardedCall([this] { chooseTechnology(dtBDE); });
    });
    connect(m_ado, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_loading)
            guardedCall([this] { chooseTechnology(dtADO); });
    });
    connect(m_alias, &QComboBox::textActivated, this,
            [this](const QString& text) { guardedCall([this, text] { chooseDatabase(text); }); });
    // textEdited fires only on user edits, not on setText during loading, so these handlers need
    // no m_loading check.
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_copy.setDataPath(text);
        refreshStates();
    });
    connect(m_delimiter, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_copy.setDelimiter(text);
        refreshStates();
    });
    connect(m_caption, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_copy.setSQLCaption(text);
        refreshStates();
    });
    connect(m_configure, &QPushButton::clicked, this, [this] { guardedCall([this] { configure(); }); });
    connect(m_test, &QPushButton::clicked, this, [this] { guardedCall([this] { test(); }); });
}

TfrmSQLScriptEditor::~TfrmSQLScriptEditor() = default;

void TfrmSQLScriptEditor::setScript(TQnSQLScript* script)
{
    // Without a script, m_copy keeps what it had and loadControls shows it; with m_edited null,
    // apply succeeds without copying anything.
    m_edited = script;
    if (script) {
        script->CopyTo(&m_copy);
        // The handler is taken now so that apply can call it on the copy before anything is
        // written back.
        m_beforeApplyChange = script->BeforeApplyChange();
    }
    loadControls();
}

void TfrmSQLScriptEditor::loadControls()
{
    m_loading = true;
    m_pages->setCurrentIndex(0);
    m_caption->setText(m_copy.SQLCaption());
    m_delimiter->setText(m_copy.Delimiter());
    m_bde->setChecked(m_copy.technology() == dtBDE);
    m_ado->setChecked(m_copy.technology() == dtADO);
    // The aliases are refilled only after the technology radios are set, because the list depends
    // on m_copy's technology.
    refillAliases();
    m_path->setText(m_copy.dataPath());
    // The lines are joined with '\n', and editorLines splits on '\n' again. For example, ["a","b"]
    // becomes "a\nb" and then ["a","b"], while an empty SQL list comes back as one empty line.
    m_editor->setText(m_copy.SQL().join(QLatin1Char('\n')));
    m_editor->prepare();
    m_loading = false;
    // Colouring and state refresh run after m_loading is cleared, once every control holds its
    // loaded value.
    applyColouring();
    refreshStates();
}

void TfrmSQLScriptEditor::refillAliases()
{
    QStringList names;
    if (m_copy.technology() == dtBDE)
        names = m_copy.bdeSession()->aliasNames();
    else if (m_copy.technology() == dtADO)
        m_copy.TemplateNames(&names, QStringLiteral("ADO"));
    // Signals are blocked so that clearing and refilling the combo emit none of its signals.
    const QSignalBlocker block(m_alias);
    m_alias->clear();
    m_alias->addItems(names);
    // The stored name stays visible even when the list does not offer it.
    int index = int(names.indexOf(m_copy.databaseName()));
    if (index < 0 && !m_copy.databaseName().isEmpty()) {
        m_alias->addItem(m_copy.databaseName());
        index = m_alias->count() - 1;
    }
    m_alias->setCurrentIndex(index);
}

void TfrmSQLScriptEditor::refreshStates()
{
    const TQnSQLScript::ControlStates states = m_copy.controlStates();
    m_configure->setEnabled(states.configureEnabled);
    m_path->setEnabled(states.pathEnabled);
}

void TfrmSQLScriptEditor::applyColouring()
{
    SqlScriptColouring(m_copy, m_editor->crayons());
    m_editor->runRepaint();
}

void TfrmSQLScriptEditor::chooseTechnology(int technology)
{
    // The database name is kept across a technology change; refillAliases appends it if the new
    // list does not offer it.
    m_copy.setTechnology(technology);
    refillAliases();
    refreshStates();
}

void TfrmSQLScriptEditor::chooseDatabase(const QString& name)
{
    m_copy.setDatabaseName(name);
    refreshStates();
}

void TfrmSQLScriptEditor::configure()
{
    // The connection string resolved from the copy is offered for editing. Only a confirmed edit
    // becomes the copy's own connection string, and the states are refreshed either way.
    QString text = m_copy.ResolveConnectionString();
    if (TQnConnectionList::EditConnectionStringText(text))
        m_copy.setOwnConnectionString(text);
    refreshStates();
}

void TfrmSQLScriptEditor::test()
{
    if (m_copy.TestConnection())
        uiService().info(QStringLiteral("Успешное соединение"));
}

QStringList TfrmSQLScriptEditor::editorLines() const
{
    return m_editor->text().split(QLatin1Char('\n'));
}

void TfrmSQLScriptEditor::run()
{
    // The current editor text is taken into m_copy first, so the run uses what is on screen. It
    // runs the copy, not the edited script.
    m_copy.setSQL(editorLines());
    m_copy.Execute();
}

bool TfrmSQLScriptEditor::apply()
{
    m_copy.setSQL(editorLines());
    if (!m_edited)
        return true;
    // The handler gets the copy. If guardedCall returns false, apply fails, so done keeps the
    // dialog open and the edited script stays unchanged.
    if (m_beforeApplyChange && !guardedCall([this] { m_beforeApplyChange(&m_copy); }))
        return false;
    m_copy.CopyTo(m_edited);
    return true;
}

void TfrmSQLScriptEditor::done(int result)
{
    // Only mrOk applies the changes; any other result closes without copying.
    if (result == mrOk && !apply())
        return;
    QDialog::done(result);
}

void TfrmSQLScriptEditor::showEvent(QShowEvent* event)
{
    // Each time the dialog is shown, it starts on the connection page.
    m_pages->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void InstallSqlScriptEditor()
{
    // The hook returns true only on mrOk; the copy back into the script has already happened in
    // apply during done.
    TQnSQLScript::SetEditHook([](TQnSQLScript& script) {
        TfrmSQLScriptEditor form(QApplication::activeWindow());
        form.setScript(&script);
        return form.exec() == mrOk;
    });
}
