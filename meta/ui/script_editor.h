#pragma once
#include "meta/ui/templates_dialog.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSet;
class TPascalInterpreter;
class TQnComPanel;
class TQnMetaScript;
class TQnRichEdit;
class TScript;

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
