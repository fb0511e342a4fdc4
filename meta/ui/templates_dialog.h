#pragma once
#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QStackedWidget;
class QToolBar;
class TMemTable;
class TQnComPanel;
class TQnDataSetPanel;
class TQnExtraLink;
class TQnMetaScript;
class TQnRichEdit;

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
