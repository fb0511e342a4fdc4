#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSet;
class TMemTable;
class TPascalInterpreter;
class TQnComPanel;
class TQnDataSetPanel;
class TQnExtraLink;
class TQnMetaScript;
class TQnMetaSource;
class TQnRichEdit;
class TScript;

// Sets up an editor of scripts and SQL: Courier New 9, the keywords in
// black, strings and comments, and the variables of the environment (when
// given) as red rules offered by "Вставить переменную".
void SetupScriptColouring(TQnRichEdit& editor, const TQnMetaScript* component);

// Inserts a code template, or manages the extra links and inserts a link
// parameter macro.
class TfrmTemplates : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Templates, Links };
    // language: 0 Pascal, 1 SQL (templates mode).
    TfrmTemplates(TQnMetaScript* component, Mode mode, int language, QWidget* parent = nullptr);
    ~TfrmTemplates() override;

    // Templates: the preview's text; links: "[link.parameter]" of the
    // current row, empty without a link or a row.
    QString result() const;

    QListWidget* list() const { return m_list; }
    QComboBox* languageCombo() const { return m_language; }
    TQnRichEdit* preview() const { return m_preview; }
    TQnDataSetPanel* parameterGrid() const { return m_grid; }
    TMemTable* parameters() const { return m_params.get(); }
    QToolBar* linkBar() const { return m_linkBar; }

    void fillTemplates();
    void fillLinks(const QString& select = QString());
    void showSelected();
    // Link actions.
    void addLink();
    void renameLink();
    void deleteLink();
    void editLink();
    void updateLinkActions();

private:
    TQnExtraLink* selectedLink() const;

    TQnMetaScript* m_component;
    Mode m_mode;
    QListWidget* m_list;
    QComboBox* m_language;
    QToolBar* m_linkBar;
    QAction* m_add;
    QAction* m_rename;
    QAction* m_delete;
    QAction* m_edit;
    QStackedWidget* m_pages;
    TQnRichEdit* m_preview;
    TQnDataSetPanel* m_grid;
    std::unique_ptr<TMemTable> m_params;
    TQnComPanel* m_panel;
};

// The script editor ("Редактор скриптов") over a copy of the document's
// scripts: a tree of scripts, the script text, its description and SQL tabs,
// code templates, functions, link parameters, a preview with the macros
// expanded and trial runs.
class TfrmMetaScriptEditor : public QDialog
{
    Q_OBJECT
public:
    // Raises "Не задан компонент." without a component. restrictName shows
    // only that script; select is preselected.
    TfrmMetaScriptEditor(TQnMetaScript* component, bool pickMode, const QString& restrictName,
                         const QString& select, QWidget* parent = nullptr);
    ~TfrmMetaScriptEditor() override;

    QTreeWidget* tree() const { return m_tree; }
    QTabWidget* pages() const { return m_pages; }
    TQnRichEdit* scriptEditor() const { return m_text; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }
    TQnComPanel* panel() const { return m_panel; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* action(const QString& caption) const;
    bool modified() const { return m_modified; }
    // The selected node's text (empty without one).
    QString selectedName() const;
    // The active page's editor.
    TQnRichEdit* activeEditor() const;
    bool sqlPageActive() const;
    // The SQL page of a tab name; nullptr when none.
    TQnRichEdit* sqlPage(const QString& name) const;

    // Script commands.
    void addScript();
    void renameScript();
    void deleteScript();
    void saveScript();
    void addTab();
    void renameTab();
    void deleteTab();
    void editLinks();
    // Editor commands on the active page.
    void insertTemplate();
    void insertFunction();
    void insertLinkParameter();
    void preview();
    void run();
    // Selects a node by name (trimmed, ignoring case); false when absent.
    bool selectScript(const QString& name);
    // The active page's text with the macros expanded.
    QString expandedText();
    // Inserts text at the caret of an editor and recolours it.
    void insertText(TQnRichEdit* editor, const QString& text);
    // The tree hint of a node.
    QString nodeHint(const QString& name) const;
    void updateStates();

    // Where things are shown and chosen (tests answer them): the data set of
    // an SQL tab run, the function choice (index into the list), the
    // templates dialog (its result; false on cancel), the preview text.
    void setDataSetViewer(std::function<void(TDataSet*)> fn) { m_viewer = std::move(fn); }
    void setFunctionChooser(std::function<bool(const QStringList&, int&)> fn) { m_functionChooser = std::move(fn); }
    using TemplatesRunner = std::function<bool(TfrmTemplates& dialog)>;
    void setTemplatesRunner(TemplatesRunner fn) { m_templatesRunner = std::move(fn); }
    void setPreviewViewer(std::function<void(const QString&)> fn) { m_previewViewer = std::move(fn); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillTree(const QString& restrictName);
    TQnRichEdit* makeEditor(QWidget* parent, bool sql);
    TScript* currentScript(bool report) const;
    bool leaveNode(QTreeWidgetItem* item);
    void loadNode(QTreeWidgetItem* item);
    void takeTabs(TScript* script);
    void rebuildSqlPages(TScript* script);
    void removeSqlPages();
    void addSqlPage(const QString& name, const QString& text);
    int askSave(const QString& name);
    void runSql();
    bool runTemplates(TfrmTemplates& dialog);
    void okClicked();

    TQnMetaScript* m_component;
    bool m_pickMode;
    QString m_restrict;
    bool m_modified = false;
    bool m_switching = false;
    bool m_loading = false;
    int m_counter = 0;
    std::unique_ptr<TPascalInterpreter> m_interpreter;
    QStringList m_functionNames;
    QStringList m_functionDescriptions;
    QToolBar* m_toolBar;
    QTreeWidget* m_tree;
    QTabWidget* m_pages;
    TQnRichEdit* m_text;
    QPlainTextEdit* m_description;
    TQnComPanel* m_panel;
    std::function<void(TDataSet*)> m_viewer;
    std::function<bool(const QStringList&, int&)> m_functionChooser;
    TemplatesRunner m_templatesRunner;
    std::function<void(const QString&)> m_previewViewer;
};

// Installs the editor that TQnMetaScript::EditScripts and ChooseScript open.
void InstallScriptEditor();
