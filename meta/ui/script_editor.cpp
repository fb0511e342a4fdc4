/*
 * A modal editor over a TQnMetaScript component. The left side holds a tree of script names,
 * filtered to one name when restricted. The right side is a tab widget: the Pascal editor at index
 * 0, a hidden description page at index 1, then one SQL page per tab of the selected script, each
 * marked by a dynamic property. Changing the selected node runs leaveNode, which writes SQL page
 * text back and asks whether to save the Pascal text and description, and then loadNode, which
 * rebuilds the pages. m_loading keeps programmatic text loads from setting m_modified, and
 * m_switching makes the tree handler ignore the dialog's own changes of the current item.
 */
#include "meta/ui/script_editor.h"
#include "foundation/ui/colour_text_editor.h"
#include "foundation/ui/com_panel.h"
#include "foundation/ui/strings_dialog.h"
#include "meta/editor_states.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/script_function_library.h"
#include "meta/script_runner.h"
#include "meta/ui/script_colouring.h"
#include "platform/core/error.h"
#include "platform/pascal/pascal_interpreter.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/ui_service.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Stored under kTagProperty on each SQL page editor; isSqlPage tells SQL pages from the Pascal and
// description pages by this value alone.
constexpr int kSqlPageTag = 100;
const char* const kTagProperty = "qnTag";

// The page's editor: the widget itself, or the one it holds.
TQnRichEdit* editorOf(QWidget* page)
{
    // A null page gives a null editor, so callers may pass currentWidget() of an empty tab widget.
    if (!page)
        return nullptr;
    // SQL pages are added as the editor itself; any other page is searched recursively, and the
    // first TQnRichEdit found is returned.
    if (auto* e = qobject_cast<TQnRichEdit*>(page))
        return e;
    return page->findChild<TQnRichEdit*>();
}

bool isSqlPage(QWidget* page)
{
    // A widget without the property yields an invalid QVariant whose toInt() is 0, so the Pascal
    // and description pages never match 100.
    return page && page->property(kTagProperty).toInt() == kSqlPageTag;
}

} // namespace

TfrmMetaScriptEditor::TfrmMetaScriptEditor(TQnMetaScript* component, bool pickMode, const QString& restrictName,
                                           const QString& select, QWidget* parent)
    : QDialog(parent), m_component(component), m_pickMode(pickMode), m_restrict(restrictName.trimmed())
{
    // Thrown before any child widget is built.
    if (!component)
        throw EQnError(QStringLiteral("Не задан компонент."));
    setWindowTitle(QStringLiteral("Редактор скриптов"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(left);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each toolbar action runs its member function through runGuarded. Its caption is also its
    // text, which action() and updateStates look up, so a caption changed here must be changed in
    // updateStates too.
    auto add = [this](const QString& caption, QStyle::StandardPixmap picture, void (TfrmMetaScriptEditor::*fn)()) {
        QAction* a = m_toolBar->addAction(style()->standardIcon(picture), caption, this,
                                          [this, fn] { runGuarded([this, fn] { (this->*fn)(); }); });
        a->setToolTip(caption);
        return a;
    };
    add(QStringLiteral("Добавить скрипт"), QStyle::SP_FileDialogNewFolder, &TfrmMetaScriptEditor::addScript);
    add(QStringLiteral("Переименовать"), QStyle::SP_FileDialogDetailedView, &TfrmMetaScriptEditor::renameScript);
    add(QStringLiteral("Удалить скрипт"), QStyle::SP_TrashIcon, &TfrmMetaScriptEditor::deleteScript);
    add(QStringLiteral("Сохранить скрипт"), QStyle::SP_DialogSaveButton, &TfrmMetaScriptEditor::saveScript);
    m_toolBar->addSeparator();
    add(QStringLiteral("Добавить закладку SQL"), QStyle::SP_FileDialogNewFolder, &TfrmMetaScriptEditor::addTab);
    add(QStringLiteral("Удалить закладку SQL"), QStyle::SP_DialogDiscardButton, &TfrmMetaScriptEditor::deleteTab);
    add(QStringLiteral("Переименовать закладку SQL"), QStyle::SP_FileDialogContentsView,
        &TfrmMetaScriptEditor::renameTab);
    // Exists without a button.
    auto* links = new QAction(QStringLiteral("Редактировать связи"), this);
    connect(links, &QAction::triggered, this, [this] { editLinks(); });
    // Put on the dialog rather than the toolbar; action() searches the dialog's actions after the
    // toolbar's, so the caption still finds it.
    addAction(links);
    leftLayout->addWidget(m_toolBar);
    m_tree = new QTreeWidget(left);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMouseTracking(true);
    // The viewport filter lets eventFilter replace item tooltips with nodeHint.
    m_tree->viewport()->installEventFilter(this);
    leftLayout->addWidget(m_tree, 1);

    m_pages = new QTabWidget(splitter);
    m_text = makeEditor(m_pages, false);
    m_pages->addTab(m_text, QStringLiteral("Pascal"));
    m_description = new QPlainTextEdit(m_pages);
    m_pages->addTab(m_description, QStringLiteral("Описание"));
    // The description stays a page at index 1 with its tab hidden; activeEditor returns nullptr
    // for it, so editor commands do nothing there.
    m_pages->setTabVisible(1, false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 680});
    layout->addWidget(splitter, 1);
    m_panel = new TQnComPanel(this);
    m_panel->setOnOkClick([this] { okClicked(); });
    layout->addWidget(m_panel);

    // The interpreter is used here only to list the registered functions; m_functionNames and
    // m_functionDescriptions are parallel lists by index, read by insertFunction.
    m_interpreter = std::make_unique<TPascalInterpreter>();
    RegisterFunctionLibrary(*m_interpreter);
    m_functionNames = m_interpreter->functionNames();
    m_functionDescriptions = m_interpreter->functionDescriptions();

    // Filled before the handlers below are connected, and without choosing a current item, so no
    // script is loaded until a node is selected.
    fillTree(m_restrict);
    // While m_loading is set, text set by code does not count as an edit; the states are refreshed
    // either way.
    connect(m_text->edit(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_modified = true;
        updateStates();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_modified = true;
        updateStates();
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                if (m_switching)
                    return;
                // When leaveNode refuses (Cancel on the save question), the previous item is made
                // current again under m_switching so this handler ignores that change, and the new
                // node is not loaded.
                if (previous && !leaveNode(previous)) {
                    m_switching = true;
                    m_tree->setCurrentItem(previous);
                    m_switching = false;
                    return;
                }
                loadNode(current);
            });
    // In pick mode a double click accepts through the OK button, so okClicked runs as for a click.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_pickMode)
            m_panel->btnOk()->click();
    });
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { updateStates(); });
    // Runs after the connections, so a preselected script is loaded through the currentItemChanged
    // handler.
    if (!select.trimmed().isEmpty())
        selectScript(select);
    updateStates();
}

TfrmMetaScriptEditor::~TfrmMetaScriptEditor() = default;

TQnRichEdit* TfrmMetaScriptEditor::makeEditor(QWidget* parent, bool sql)
{
    auto* editor = new TQnRichEdit(parent);
    SetupScriptColouring(*editor, m_component);
    // The text editor's own commands but its preview, then the page's.
    for (const char* method : {"RunOpenFile", "RunSaveFile", "-", "RunFind", "RunFindAgain", "-", "RunFont",
                               "RunFontPlus", "RunFontMinus", "-", "RunPainted", "RunRepaint", "-",
                               "RunInsertVariable"}) {
        // "-" entries become separator lines, not buttons.
        if (QLatin1String(method) == QLatin1String("-")) {
            editor->addButtonLine();
            continue;
        }
        editor->addButton(TQnRichEdit::commandLine(QString::fromLatin1(method)), QString::fromLatin1(method));
    }
    editor->addButtonLine();
    // Wraps a member function as a button handler: the sender argument is ignored and the member
    // runs through runGuarded.
    auto guarded = [this](void (TfrmMetaScriptEditor::*fn)()) {
        return [this, fn](QObject*) { runGuarded([this, fn] { (this->*fn)(); }); };
    };
    editor->addButton(QStringLiteral(" Ctrl+I | Вставить шаблон | TEMPLATE |  |"),
                      guarded(&TfrmMetaScriptEditor::insertTemplate));
    // SQL editors get no function button; insertFunction also refuses every page but m_text.
    if (!sql)
        editor->addButton(QStringLiteral(" Ctrl+U | Вставить функцию | FUNCTION |  |"),
                          guarded(&TfrmMetaScriptEditor::insertFunction));
    // Ctrl+E stays with "Вставить переменную" of the editor.
    editor->addButton(QStringLiteral("  | Вставить параметр связи | EXTRALINK |  |"),
                      guarded(&TfrmMetaScriptEditor::insertLinkParameter));
    editor->addButtonLine();
    editor->addButton(QStringLiteral(" Ctrl+P | Предпросмотр | RICHEDIT_PREVIEW |  |"),
                      guarded(&TfrmMetaScriptEditor::preview));
    editor->addButton(QStringLiteral(" Ctrl+R | Выполнить | RUN |  |"), guarded(&TfrmMetaScriptEditor::run));
    // Called once, after every button has been added.
    editor->prepare();
    return editor;
}

// Exact, case-sensitive match on the action text: toolbar actions first, then the dialog's own
// actions. The first match wins, and nullptr is returned when none matches.
QAction* TfrmMetaScriptEditor::action(const QString& caption) const
{
    for (QAction* a : m_toolBar->actions())
        if (a->text() == caption)
            return a;
    for (QAction* a : actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TfrmMetaScriptEditor::fillTree(const QString& restrictName)
{
    m_tree->clear();
    for (int i = 0; i < m_component->GetScriptCount(); ++i) {
        const QString name = m_component->GetScript(i)->Name;
        // A non-empty restrictName keeps only scripts equal to it, ignoring case.
        if (!restrictName.isEmpty() && name.compare(restrictName, Qt::CaseInsensitive) != 0)
            continue;
        new QTreeWidgetItem(m_tree, {name});
    }
    m_tree->sortItems(0, Qt::AscendingOrder);
    // With no items, no node will be loaded, so the editors are cleared here under m_loading to
    // keep m_modified unchanged.
    if (m_tree->topLevelItemCount() == 0) {
        m_loading = true;
        m_text->setText(QString());
        m_description->clear();
        m_loading = false;
    }
}

QString TfrmMetaScriptEditor::selectedName() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

TScript* TfrmMetaScriptEditor::currentScript(bool report) const
{
    const QString name = selectedName();
    // An empty selection skips the lookup. With report set, the message then shows an empty name.
    TScript* script = name.isEmpty() ? nullptr : m_component->FindScript(name);
    if (!script && report)
        uiService().showMessage(QStringLiteral("Не найден скрипт '") + name + QStringLiteral("'."));
    return script;
}

bool TfrmMetaScriptEditor::selectScript(const QString& name)
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->text(0).compare(wanted, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(m_tree->topLevelItem(i));
            // setCurrentItem can be undone by the handler when leaveNode refuses, so success is
            // checked afterwards: Cancel on the save question gives false.
            return m_tree->currentItem() == m_tree->topLevelItem(i);
        }
    return false;
}

int TfrmMetaScriptEditor::askSave(const QString& name)
{
    return uiService().askYesNoCancel(QStringLiteral("Сохранить изменения в скрипте '") + name + QStringLiteral("'?"));
}

bool TfrmMetaScriptEditor::leaveNode(QTreeWidgetItem* item)
{
    // A name with no script behind it lets the switch proceed without asking.
    TScript* script = m_component->FindScript(item->text(0));
    if (!script)
        return true;
    // SQL page text is written into the script's tabs before the question and without asking, so
    // SQL edits are kept even on "No".
    takeTabs(script);
    if (!m_modified)
        return true;
    // Cancel keeps the node; Yes copies text and description into the script; No drops them. Both
    // Yes and No clear m_modified.
    const int answer = askSave(script->Name);
    if (answer == mrCancel)
        return false;
    if (answer == mrYes) {
        script->Text = m_text->text();
        script->Description = m_description->toPlainText();
    }
    m_modified = false;
    return true;
}

void TfrmMetaScriptEditor::loadNode(QTreeWidgetItem* item)
{
    // The previous script's SQL pages go first, even when there is no item or no script.
    removeSqlPages();
    if (!item) {
        updateStates();
        return;
    }
    TScript* script = m_component->FindScript(item->text(0));
    if (!script) {
        uiService().showMessage(QStringLiteral("Не найден скрипт '") + item->text(0) + QStringLiteral("'."));
        return;
    }
    // m_loading keeps these two loads from marking the script modified.
    m_loading = true;
    m_text->setText(script->Text);
    m_description->setPlainText(script->Description);
    m_loading = false;
    rebuildSqlPages(script);
    // Recolours the freshly set Pascal text.
    m_text->runRepaint();
    m_modified = false;
    updateStates();
}

void TfrmMetaScriptEditor::takeTabs(TScript* script)
{
    if (!script)
        return;
    // Each SQL page's text is written to the script tab whose name equals the page caption; pages
    // without a matching tab are skipped. renameTab keeps captions and tab names in step.
    for (int i = 0; i < m_pages->count(); ++i) {
        QWidget* page = m_pages->widget(i);
        if (!isSqlPage(page))
            continue;
        if (TSQLTab* tab = script->FindTab(m_pages->tabText(i)))
            tab->Text = editorOf(page)->text();
    }
}

void TfrmMetaScriptEditor::removeSqlPages()
{
    // Walks backwards because removeTab shifts the indexes of later pages.
    for (int i = m_pages->count() - 1; i >= 0; --i)
        if (QWidget* page = m_pages->widget(i); isSqlPage(page)) {
            m_pages->removeTab(i);
            // removeTab does not delete the widget, so the page is deleted here.
            delete page;
        }
}

void TfrmMetaScriptEditor::addSqlPage(const QString& name, const QString& text)
{
    TQnRichEdit* editor = makeEditor(m_pages, true);
    // The tag goes on the editor, which is itself the page, so isSqlPage and editorOf match it
    // directly.
    editor->setProperty(kTagProperty, kSqlPageTag);
    editor->setText(text);
    editor->runRepaint();
    // The new page becomes current; rebuildSqlPages moves back to the Pascal page afterwards.
    m_pages->setCurrentIndex(m_pages->addTab(editor, name));
}

void TfrmMetaScriptEditor::rebuildSqlPages(TScript* script)
{
    removeSqlPages();
    for (int i = 0; i < script->GetTabCount(); ++i)
        addSqlPage(script->GetTab(i)->Name, script->GetTab(i)->Text);
    // After a rebuild the Pascal page is shown, whatever page was added last.
    m_pages->setCurrentIndex(0);
}

TQnRichEdit* TfrmMetaScriptEditor::activeEditor() const
{
    QWidget* page = m_pages->currentWidget();
    // nullptr on the description page; otherwise the Pascal editor or the SQL page's editor.
    if (page == m_description)
        return nullptr;
    return editorOf(page);
}

bool TfrmMetaScriptEditor::sqlPageActive() const
{
    return isSqlPage(m_pages->currentWidget());
}

TQnRichEdit* TfrmMetaScriptEditor::sqlPage(const QString& name) const
{
    // Caption compared exactly, with case.
    for (int i = 0; i < m_pages->count(); ++i)
        if (isSqlPage(m_pages->widget(i)) && m_pages->tabText(i) == name)
            return editorOf(m_pages->widget(i));
    return nullptr;
}

void TfrmMetaScriptEditor::updateStates()
{
    // The enabled state of every command comes from ScriptEditorStates over these inputs; the
    // dialog only applies the result.
    TScriptEditorInputs in;
    in.hasScripts = m_tree->topLevelItemCount() > 0;
    in.modified = m_modified;
    in.pickMode = m_pickMode;
    in.restricted = !m_restrict.isEmpty();
    in.sqlPageActive = sqlPageActive();
    const TScriptEditorStates s = ScriptEditorStates(in);
    // Actions are found by caption; a caption that does not match an action text exactly is
    // skipped.
    auto set = [this](const char* caption, bool on) {
        if (QAction* a = action(QString::fromUtf8(caption)))
            a->setEnabled(on);
    };
    set("Добавить скрипт", s.addScript);
    set("Переименовать", s.renameScript);
    set("Удалить скрипт", s.deleteScript);
    set("Сохранить скрипт", s.saveScript);
    set("Добавить закладку SQL", s.addTab);
    set("Переименовать закладку SQL", s.renameTab);
    set("Удалить закладку SQL", s.deleteTab);
    // Only the Pascal and description editors are enabled or disabled; SQL pages are left as they
    // are.
    m_text->setEnabled(s.editors);
    m_description->setEnabled(s.editors);
}

void TfrmMetaScriptEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keyboard work starts in the tree once the dialog is shown.
    m_tree->setFocus();
}

bool TfrmMetaScriptEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (QTreeWidgetItem* item = m_tree->itemAt(help->pos()))
            QToolTip::showText(help->globalPos(), nodeHint(item->text(0)), m_tree);
        else
            QToolTip::hideText();
        // Every tooltip event on the viewport is consumed, including over empty space where any
        // tip is hidden, so the tree's default tooltips never appear.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmMetaScriptEditor::nodeHint(const QString& name) const
{
    const TScript* script = m_component->FindScript(name);
    if (!script)
        return QStringLiteral("Не найден скрипт '") + name + QLatin1Char('\'');
    QString description = script->Description;
    // "\r\n" is replaced before the single characters, so "a\r\nb" becomes "a b" with one space,
    // not two; the hint then has exactly two lines.
    description.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    description.replace(QLatin1Char('\n'), QLatin1Char(' '));
    description.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QStringLiteral("Скрипт: ") + name + QStringLiteral("\r\nОписание: ") + description.trimmed();
}

// ---- Script commands ----

void TfrmMetaScriptEditor::addScript()
{
    // A restricted editor never adds scripts.
    if (!m_restrict.isEmpty())
        return;
    // Pending edits of the current node are settled first, as leaveNode would settle them; on "No"
    // the flag is cleared and the edits are dropped once the new node loads.
    if (m_modified) {
        const int answer = askSave(selectedName());
        if (answer == mrCancel)
            return;
        if (answer == mrYes)
            saveScript();
        m_modified = false;
    }
    QString name = m_component->NextScriptName();
    QString trimmed;
    // A name refused is asked again as typed, for correction.
    for (bool appended = false; !appended;) {
        if (!uiService().inputQuery(QStringLiteral("Новый скрипт"), QStringLiteral("Имя скрипта"), name))
            return;
        // The tree item takes the name as TScript stores it, so later FindScript lookups by item
        // text match. A refused append leaves the typed name in name for the next prompt.
        auto script = std::make_unique<TScript>(name);
        trimmed = script->Name;
        appended = m_component->AppendScript(std::move(script));
    }
    auto* item = new QTreeWidgetItem(m_tree, {trimmed});
    m_tree->sortItems(0, Qt::AscendingOrder);
    // Making the item current runs the tree handler: leaveNode on the previous node, which only
    // copies tabs because m_modified is clear, then loadNode on the new script.
    m_tree->setCurrentItem(item);
    m_tree->setFocus();
    updateStates();
}

void TfrmMetaScriptEditor::renameScript()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const QString oldName = item->text(0);
    QString name = oldName;
    // A name refused is asked again as typed, for correction.
    do {
        // Cancel, or an unchanged name, ends the rename; a name that CheckScriptName refuses is
        // asked for again.
        if (!uiService().inputQuery(QStringLiteral("Переименование"), QStringLiteral("Новое имя"), name)
            || name == oldName)
            return;
    } while (!m_component->CheckScriptName(oldName, name));
    // The item shows the trimmed name only when the component accepted the rename.
    if (m_component->RenameScript(oldName, name))
        item->setText(0, name.trimmed());
}

void TfrmMetaScriptEditor::deleteScript()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // In pick mode restricted to one script, deleting is not offered.
    if (!item || (m_pickMode && !m_restrict.isEmpty()))
        return;
    const QString name = item->text(0);
    if (!uiService().confirmOk(QStringLiteral("Удалить скрипт '") + name + QStringLiteral("'?")))
        return;
    if (!m_component->DeleteScript(name))
        return;
    // The deleted script's pending edits are dropped. Deleting the current item changes the
    // current item, so m_switching keeps the handler from running leaveNode and loadNode on it;
    // loadNode is called explicitly below.
    m_modified = false;
    m_switching = true;
    delete item;
    m_switching = false;
    // With the last script gone, fillTree clears the editors under m_loading.
    if (m_tree->topLevelItemCount() == 0) {
        removeSqlPages();
        fillTree(m_restrict);
    } else {
        loadNode(m_tree->currentItem());
    }
    updateStates();
}

void TfrmMetaScriptEditor::saveScript()
{
    // Nothing happens without a selected script. SQL tabs are not copied here; takeTabs does that
    // on leaving, running, OK and preview.
    TScript* script = currentScript(false);
    if (!script)
        return;
    script->Text = m_text->text();
    script->Description = m_description->toPlainText();
    m_modified = false;
    updateStates();
}

void TfrmMetaScriptEditor::addTab()
{
    TScript* script = currentScript(true);
    if (!script)
        return;
    QString name;
    if (!uiService().inputQuery(QStringLiteral("Добавить закладку"), QStringLiteral("Имя закладки"), name))
        return;
    // A null tab means AddTab refused the name, and no page is added.
    if (TSQLTab* tab = script->AddTab(name))
        addSqlPage(tab->Name, tab->Text);
    updateStates();
}

void TfrmMetaScriptEditor::renameTab()
{
    if (!sqlPageActive())
        return;
    TScript* script = currentScript(true);
    if (!script)
        return;
    const int index = m_pages->currentIndex();
    QString name = m_pages->tabText(index);
    if (!uiService().inputQuery(QStringLiteral("Переименование"), QStringLiteral("Новое имя"), name))
        return;
    // The script tab is renamed by the old caption, and the page takes the trimmed new name so
    // takeTabs still finds its tab.
    if (script->RenameTab(m_pages->tabText(index), name))
        m_pages->setTabText(index, name.trimmed());
}

void TfrmMetaScriptEditor::deleteTab()
{
    if (!sqlPageActive())
        return;
    TScript* script = currentScript(true);
    if (!script)
        return;
    const int index = m_pages->currentIndex();
    const QString caption = m_pages->tabText(index);
    if (!uiService().confirmOk(QStringLiteral("Удалить закладку '") + caption + QStringLiteral("'?")))
        return;
    // The page is removed only after the script has dropped its tab.
    if (!script->DeleteTab(caption))
        return;
    QWidget* page = m_pages->widget(index);
    m_pages->removeTab(index);
    delete page;
    updateStates();
}

void TfrmMetaScriptEditor::editLinks()
{
    // Opened only to edit the links; the dialog's result is not used.
    TfrmTemplates dialog(m_component, TfrmTemplates::Mode::Links, 0, this);
    runTemplates(dialog);
}

void TfrmMetaScriptEditor::okClicked()
{
    // On OK the current script's SQL tabs and, when modified, its text and description are stored
    // without asking.
    if (TScript* script = currentScript(false)) {
        takeTabs(script);
        if (m_modified) {
            script->Text = m_text->text();
            script->Description = m_description->toPlainText();
            m_modified = false;
        }
    }
}

// ---- Editor commands ----

void TfrmMetaScriptEditor::insertText(TQnRichEdit* editor, const QString& text)
{
    // The whole current line is rebuilt by InsertIntoLine and written back as one edit block, so a
    // single undo removes the insertion.
    if (!editor)
        return;
    QTextCursor cursor = editor->edit()->textCursor();
    const QTextBlock block = cursor.block();
    const int column = cursor.position() - block.position();
    const QString line = InsertIntoLine(block.text(), column, text);
    cursor.beginEditBlock();
    cursor.setPosition(block.position());
    // block.length() counts the block separator, so minus 1 selects only the line's text.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(line);
    cursor.endEditBlock();
    // The caret goes after the inserted text: inserting "xy" at column 3 of "abcd" puts it 5
    // characters into the line. The column is clamped to the line's length first.
    cursor.setPosition(block.position() + std::clamp(column, 0, int(block.text().size())) + int(text.size()));
    editor->edit()->setTextCursor(cursor);
    editor->runRepaint();
    // The caret is set again after runRepaint, so it ends after the insertion whatever the repaint
    // does to the cursor.
    editor->edit()->setTextCursor(cursor);
}

bool TfrmMetaScriptEditor::runTemplates(TfrmTemplates& dialog)
{
    // An injected runner replaces exec(); true means accepted.
    if (m_templatesRunner)
        return m_templatesRunner(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void TfrmMetaScriptEditor::insertTemplate()
{
    TQnRichEdit* editor = activeEditor();
    if (!editor)
        return;
    // Nothing is inserted on the description page, where activeEditor is nullptr.
    TfrmTemplates dialog(m_component, TfrmTemplates::Mode::Templates, sqlPageActive() ? 1 : 0, this);
    if (runTemplates(dialog))
        insertText(editor, dialog.result());
}

void TfrmMetaScriptEditor::insertFunction()
{
    // Functions go only into the Pascal page.
    if (activeEditor() != m_text)
        return;
    QStringList lines;
    // Each line reads "name  -  description"; value() gives an empty description when the
    // descriptions list is shorter.
    for (int i = 0; i < m_functionNames.size(); ++i)
        lines << m_functionNames.at(i) + QStringLiteral("  -  ") + m_functionDescriptions.value(i);
    int index = 0;
    bool chosen;
    if (m_functionChooser) {
        chosen = m_functionChooser(lines, index);
    } else {
        TQnStringsDialog dialog(this);
        dialog.resize(700, 450);
        chosen = dialog.execute(index, lines, QStringLiteral("Вставка функции"));
    }
    // The chosen index is range-checked, and only the function name is inserted.
    if (chosen && index >= 0 && index < m_functionNames.size())
        insertText(m_text, m_functionNames.at(index));
}

void TfrmMetaScriptEditor::insertLinkParameter()
{
    TQnRichEdit* editor = activeEditor();
    if (!editor)
        return;
    TfrmTemplates dialog(m_component, TfrmTemplates::Mode::Links, 0, this);
    if (!runTemplates(dialog))
        return;
    const QString macro = dialog.result();
    // An empty result inserts nothing.
    if (!macro.isEmpty())
        insertText(editor, macro);
}

QString TfrmMetaScriptEditor::expandedText()
{
    TScript* script = currentScript(false);
    TQnRichEdit* editor = activeEditor();
    // The description page yields an empty string. Without a selected script, the raw text comes
    // back unexpanded.
    if (!editor)
        return QString();
    if (!script)
        return editor->text();
    takeTabs(script);
    QString text = editor->text();
    // Newlines become "\r\n" before expansion, so "a\nb" becomes "a\r\nb"; runSql splits the
    // result on "\r\n".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ExpandMacros(*m_component, *script, text);
}

void TfrmMetaScriptEditor::preview()
{
    const QString text = expandedText();
    if (m_previewViewer)
        m_previewViewer(text);
    else
        ShowTextPreview(text, true, activeEditor());
}

void TfrmMetaScriptEditor::run()
{
    // On an SQL page, Run executes that page's SQL instead of the script.
    if (sqlPageActive()) {
        runSql();
        return;
    }
    if (m_tree->topLevelItemCount() == 0)
        return;
    TScript* script = currentScript(true);
    if (!script)
        return;
    // Yes saves the edits, No reloads the stored text and discards them, Cancel aborts. Either way
    // RunScript runs the script as stored.
    if (m_modified) {
        const int answer = askSave(script->Name);
        if (answer == mrCancel)
            return;
        if (answer == mrYes) {
            saveScript();
        } else {
            m_loading = true;
            m_text->setText(script->Text);
            m_description->setPlainText(script->Description);
            m_loading = false;
            m_text->runRepaint();
            m_modified = false;
            updateStates();
        }
    }
    // SQL tab text is written to the script before the run, so the run sees the pages as edited.
    takeTabs(script);
    m_component->RunScript(script->Name);
}

void TfrmMetaScriptEditor::runSql()
{
    TScript* script = currentScript(true);
    if (!script)
        return;
    // A trial SQL run needs the component's source for its database settings.
    TQnMetaSource* main = m_component->MetaSource();
    if (!main) {
        uiService().showMessage(QStringLiteral("Не указан источник."));
        return;
    }
    const QString text = expandedText();
    TQnMetaSource source(this);
    source.SetCaption(m_pages->tabText(m_pages->currentIndex()));
    // Each run gets a fresh data set prefix from the counter: the first run uses "DS1", the next
    // "DS2".
    source.SetDataSetPrefix(QStringLiteral("DS%1").arg(++m_counter));
    source.SetDataBaseName(main->DataBaseName());
    source.SetDataTechnology(main->DataTechnology());
    source.SetDataType(dtQuery);
    // Relies on the "\r\n" line breaks that expandedText produces.
    source.SetSQL(text.split(QStringLiteral("\r\n")));
    // The trial source reaches the database the way the document's source does.
    if (main->OnDBConnect())
        main->OnDBConnect()(main, main->DataBaseName());
    // Copied after the document source's connect handler has run, so the trial source takes the
    // sessions and connection as they stand after connecting.
    source.SetBDESession(main->BDESession());
    source.SetCurrentCDSSession(main->CurrentCDSSession());
    source.SetADOConnection(main->ADOConnection());
    source.ConnectionTemplates() = main->ConnectionTemplates();
    source.SetConnectionString(main->ConnectionString());
    source.SetPath(main->Path());
    source.SetSQLDictionary(main->SQLDictionary());
    try {
        // The data set is shown, by the injected viewer when one is set, and then closed; the
        // local source ends with this function.
        if (source.Prepare() && source.dataSet()) {
            if (m_viewer)
                m_viewer(source.dataSet());
            else
                source.ShowDataSetWindow(source.dataSet());
            source.dataSet()->close();
        }
    } catch (const EQnError& e) {
        // A statement without a result set (UPDATE, DELETE ...) is not an error of the run.
        if (e.message().contains(QStringLiteral("Запрос не возвращает записей")))
            uiService().showMessage(QStringLiteral("Запрос не возвращает данных."));
        else
            throw;
    }
}

void InstallScriptEditor()
{
    // The hook opens the editor modally over the given copy. It returns false when the dialog is
    // not accepted, leaving selected untouched; on acceptance selected is replaced only when a
    // node is selected.
    TQnMetaScript::SetEditHook(
        [](TQnMetaScript& copy, bool pickMode, const QString& onlyName, QString& selected) {
            TfrmMetaScriptEditor form(&copy, pickMode, onlyName, selected, QApplication::activeWindow());
            if (form.exec() != QDialog::Accepted)
                return false;
            if (!form.selectedName().isEmpty())
                selected = form.selectedName();
            return true;
        });
}
