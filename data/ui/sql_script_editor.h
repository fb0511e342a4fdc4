#pragma once
#include <QDialog>
#include "data/sql_script.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TQnComPanel;
class TQnCrayons;
class TQnRichEdit;

// The colouring of a script's text: strings, comments, the script's variables
// and, as keywords, the values of the dictionary's "SQL" terms (the standard
// SQL keywords without a dictionary).
void SqlScriptColouring(const TQnSQLScript& script, TQnCrayons& crayons);

// The SQL script editor "Редактор SQL скриптов": the connection (technology,
// alias or ADO template, data path, own connection string), the delimiter and
// the name on the first tab, the text in the colouring editor on the second.
// It works on a copy of the script; OK runs the script's BeforeApplyChange on
// the copy (a failure is shown and keeps the editor open), then copies it back.
class TfrmSQLScriptEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSQLScriptEditor(QWidget* parent = nullptr);
    ~TfrmSQLScriptEditor() override;

    // The edited script: copied in, shown; OK copies the result back into it.
    void setScript(TQnSQLScript* script);
    TQnSQLScript& copy() { return m_copy; }

    // Controls from the copy, and their enabled states.
    void loadControls();
    void refreshStates();
    void applyColouring();
    // The alias list of the technology: the session's aliases or the ADO templates.
    void refillAliases();

    void chooseTechnology(int technology);
    void chooseDatabase(const QString& name);
    // "Настроить": the connection-string dialog on the resolved string.
    void configure();
    // "Тест": reports "Успешное соединение" when the connection answers.
    void test();
    // "Выполнить": the editor's text into the copy, then the copy runs.
    void run();
    // The OK step; false keeps the editor open.
    bool apply();

    QTabWidget* pages() const { return m_pages; }
    QRadioButton* bdeButton() const { return m_bde; }
    QRadioButton* adoButton() const { return m_ado; }
    QComboBox* aliasCombo() const { return m_alias; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* configureButton() const { return m_configure; }
    QPushButton* testButton() const { return m_test; }
    QLineEdit* delimiterEdit() const { return m_delimiter; }
    QLineEdit* captionEdit() const { return m_caption; }
    TQnRichEdit* editor() const { return m_editor; }
    TQnComPanel* panel() const { return m_panel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList editorLines() const;

    TQnSQLScript m_copy;
    QPointer<TQnSQLScript> m_edited;
    TNotifyEvent m_beforeApplyChange;
    QTabWidget* m_pages;
    QRadioButton* m_bde;
    QRadioButton* m_ado;
    QComboBox* m_alias;
    QLineEdit* m_path;
    QPushButton* m_configure;
    QPushButton* m_test;
    QLineEdit* m_delimiter;
    QLineEdit* m_caption;
    TQnRichEdit* m_editor;
    TQnComPanel* m_panel;
    bool m_loading = false;
};

// Installs the editor that TQnSQLScript::Edit opens.
void InstallSqlScriptEditor();
