#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include "meta/ui/record_edit_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class TQnCommandBar;
class TQnComboEdit;
class TQnComPanel;
class TQnMetaSource;
class DataSetModel;

// The designer's editor of one meta source ("Поля"), working on a copy: data
// technology and kind, tables and relations, SQL text, fields with their
// switch keywords, script names, trial runs and the export and import of the
// source as a text file. OK writes the controls back into the copy.
class TTfrmMetaSourceColumn : public QDialog
{
    Q_OBJECT
public:
    explicit TTfrmMetaSourceColumn(TQnMetaSource* copy, QWidget* parent = nullptr);
    ~TTfrmMetaSourceColumn() override;

    // The program started by "DB Explorer" (empty: not installed).
    static void SetDatabaseExplorer(const QString& program);
    static QString DatabaseExplorer();

    void LoadForm();
    void SaveForm();
    // False (with the message, the fields page shown and the second caption
    // selected) when two fields have the same caption.
    bool ValidateCaptions();
    void UpdateTechnologyControls();
    void UpdateKindControls();

    // Toggles the keyword in the current field's switch cell.
    void AddSwitch(const QString& keyword);
    void MoveRowUp(QTableWidget* grid);
    void MoveRowDown(QTableWidget* grid);
    void DeleteRow(QTableWidget* grid);
    void AddRow(QTableWidget* grid);
    void ExportSource();
    void ImportSource();
    // Inserts text at the caret of the SQL text.
    void InsertAtCaret(const QString& text);
    // Searches the SQL text (from the start, or on from the last hit).
    bool Search(const QString& text, bool fromStart);

    QTabWidget* pages() const { return m_pages; }
    QTableWidget* tablesGrid() const { return m_tablesGrid; }
    QTableWidget* fieldsGrid() const { return m_fieldsGrid; }
    QListWidget* keywordList() const { return m_keywords; }
    QListWidget* tableList() const { return m_tableList; }
    QListWidget* tableFieldList() const { return m_tableFieldList; }
    QTextEdit* sqlEdit() const { return m_sql; }
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* aliasCombo() const { return m_alias; }
    TQnComboEdit* pathEdit() const { return m_path; }
    QRadioButton* technologyButton(int technology) const;
    QRadioButton* kindButton(int kind) const;
    QPushButton* testButton() const { return m_test; }
    QPushButton* setupButton() const { return m_setup; }
    QComboBox* afterInsertCombo() const { return m_afterInsert; }
    TQnComboEdit* scriptEdit(int kind) const;
    TQnComPanel* panel() const { return m_panel; }
    TQnDBEditDlg* recordDialog() const { return m_recordDialog; }
    QTableView* resultGrid() const { return m_resultGrid; }
    // The form's command by its caption (the first with it; nullptr when none).
    QAction* command(const QString& caption) const;
    QList<QAction*> commands() const;

    // The help lines parallel to the keyword list.
    const QStringList& keywordHelp() const { return m_help; }
    static QStringList TagLines();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDataPage();
    QWidget* buildTablesPage();
    QWidget* buildSqlPage();
    QWidget* buildFieldsPage();
    QWidget* buildScriptsPage();
    QWidget* buildResultPage();
    QAction* addCommand(QWidget* page, TQnCommandBar* bar, const QString& caption, const QKeySequence& key,
                        std::function<void()> run);
    void fillGrid(QTableWidget* grid, const QList<QStringList>& rows);
    QList<QStringList> gridRows(QTableWidget* grid) const;
    QStringList aliasNames() const;
    void fillAliases();
    void showKeywordHelp();
    void showData();
    // The caption of a fields row shown at once over its column of the data.
    void showCaption(int row);
    void tryOpen();
    void showSqlText();
    void collectSql();
    void insertVariable();
    void insertTag();
    void setTableAliases();
    void clearTableAliases();
    void clearTables();
    void clearFields();
    void showTableFields();
    void listTables();
    void listFields();
    void editWindow();
    void recordCommand(int which);
    // True, with the message why, when the source is a query: it has no
    // table whose records the record window could edit.
    bool refuseQueryRecords();
    void setupConnection();
    void testConnection();
    void startExplorer();
    void chooseScript(int kind);
    void choosePath();
    int technologyIndex() const;
    int kindIndex() const;
    TQnDBEditDlg* ensureRecordDialog();

    TQnMetaSource* m_copy;
    QTabWidget* m_pages;
    TQnComPanel* m_panel;
    QLineEdit* m_name;
    QList<QRadioButton*> m_kinds;
    QList<QRadioButton*> m_technologies;
    QComboBox* m_alias;
    TQnComboEdit* m_path;
    QPushButton* m_setup;
    QPushButton* m_test;
    QLineEdit* m_detailFrom;
    QLineEdit* m_detailTo;
    QList<QRadioButton*> m_filterTypes;
    QComboBox* m_afterInsert;
    QCheckBox* m_refresh;
    QCheckBox* m_checkFilter;
    QCheckBox* m_editing;
    QGroupBox* m_accessGroup;
    QGroupBox* m_editGroup;
    QTableWidget* m_tablesGrid;
    int m_pageWidth = 0;   // the widest page's grid with its lists
    QListWidget* m_tableList;
    QListWidget* m_tableFieldList;
    TQnCommandBar* m_tablesBar;
    QTextEdit* m_sql;
    TQnCommandBar* m_sqlBar;
    QTableWidget* m_fieldsGrid;
    QListWidget* m_keywords;
    QStringList m_help;
    QList<TQnComboEdit*> m_scripts;
    QTableView* m_resultGrid;
    DataSetModel* m_resultModel;
    QList<QAction*> m_commands;
    QList<QAction*> m_tableAliasCommands;
    QPointer<TQnDBEditDlg> m_recordDialog;
    QString m_searchText;
    unsigned m_searchPosition = 0;
};

// Makes the dialog the editor of meta sources (called once at start-up).
void InstallMetaSourceEditor();
