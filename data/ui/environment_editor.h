#pragma once
#include <QDialog>
#include <QPointer>
#include "data/environment.h"

class QTabWidget;
class TQnCommandBar;
class TQnComPanel;
class TQnCoolDBGrid;

// "Настройка переменных": the variables and the actions of an environment
// (the working copy TQnEnvironment::Edit hands over) in two editable grids.
// OK stores the grids into the environment; variables and actions run from
// here act on that copy only.
class TfrmQnEnvironmentEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQnEnvironmentEdit(QWidget* parent = nullptr);
    ~TfrmQnEnvironmentEdit() override;

    // Takes the environment and loads the grids from it.
    void setEnvironment(TQnEnvironment* environment);
    TQnEnvironment* environment() const { return m_environment; }

    void LoadGrids();
    // Replaces the environment's variables and actions by the grid rows.
    void StoreGrids();

    // Variables page.
    void moveVariableUp();
    void moveVariableDown();
    void addVariable();
    void copyVariable();
    void deleteVariable();
    void deleteAllVariables();
    void readVariable();
    void runVariable();
    // Actions page.
    void moveActionUp();
    void moveActionDown();
    void addAction();
    void editValueList();
    void fillExternalActions();
    void deleteAction();
    void deleteAllActions();
    void runAction();

    // The variables page shows the action names of the action grid as its
    // "Действие" choices.
    void refreshActionChoices();

    TQnCoolDBGrid* variableGrid() const { return m_variables; }
    TQnCoolDBGrid* actionGrid() const { return m_actions; }
    QTabWidget* pages() const { return m_pages; }
    TQnCommandBar* variableBar() const { return m_variableBar; }
    TQnCommandBar* actionBar() const { return m_actionBar; }
    TQnComPanel* panel() const { return m_panel; }

    void done(int result) override;

private:
    void defineVariableColumns(const QString& actionChoices);
    void defineActionColumns();
    void loadVariableRows();
    void moveVariable(int direction);
    void loadActionRows();
    QStringList actionNamesOfGrid() const;
    // Stores the grids, runs fn, reloads and returns to the row.
    void runOnCopy(TQnCoolDBGrid* grid, const std::function<void(const QString& name)>& fn);

    QPointer<TQnEnvironment> m_environment;
    QTabWidget* m_pages;
    TQnCommandBar* m_variableBar;
    TQnCommandBar* m_actionBar;
    TQnCoolDBGrid* m_variables;
    TQnCoolDBGrid* m_actions;
    TQnComPanel* m_panel;
    QString m_actionChoices;
    class QStyledItemDelegate* m_readOnlyDelegate;
};

// Installs this form as the variables editor of TQnEnvironment::Edit.
void InstallEnvironmentEditor();
