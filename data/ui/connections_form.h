#pragma once
#include <QDialog>
#include <QPointer>

class DataSetModel;
class QTableView;
class TDataSource;
class TMemTable;
class TQnComPanel;
#include "data/connection_list.h"
class TQnContainer;

// The outside programs the tool commands start (empty: not set up here).
struct TQnAdminPrograms
{
    QString databaseExplorer;
    QString odbcAdministrator;
};

// "Подключения": every connection of a list as a grid row ("Подключать",
// "Алиас", "Тип", "Логин", "Авторизация") with the list's commands. The list
// is the temporary copy that TQnConnectionList::EditList hands over, so
// Cancel drops every change made here.
class TfrmConnections : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnections(QWidget* parent = nullptr);
    ~TfrmConnections() override;

    void setList(TQnConnectionList* list) { m_list = list; }
    TQnConnectionList* list() const { return m_list; }
    // Fills the grid and its commands; raises "Список подключений не
    // инициализирован" without a list.
    void LoadList();

    // The commands on the current row (nothing without one, except the two
    // add commands); each makes the row's connection current first.
    void toggleActive();
    void addConnection();
    void addConnectionBySample();
    void editConnection();
    void deleteConnection();
    void editStartScript();
    void editFinishScript();
    void editScriptBegin();
    void editScriptEnd();
    void editDictionary();
    void editConnectionParams();
    // The alias file in the ini-file manager ("BDE не установлен" without the
    // alias engine or the manager).
    void runAliasAdmin();
    void runDatabaseExplorer();
    void runOdbcAdmin();
    void testConnection();

    TQnContainer* container() const { return m_container; }
    QTableView* grid() const { return m_grid; }
    TMemTable* table() const { return m_table; }
    TQnComPanel* panel() const { return m_panel; }
    // The connection of the current row (nullptr without one).
    TQnConnectionDescriptor* currentConnection() const;

    static void SetAdminPrograms(const TQnAdminPrograms& programs);
    static const TQnAdminPrograms& AdminPrograms();

private:
    void formCommands();
    void writeRow(const TQnConnectionDescriptor& descriptor);
    void appendRow(const TQnConnectionDescriptor& descriptor);
    // Makes the current row's connection current; false without a row.
    bool selectCurrent();
    void startProgram(const QString& program, const QString& failure);

    QPointer<TQnConnectionList> m_list;
    TQnContainer* m_container;
    QTableView* m_grid;
    TMemTable* m_table;
    TDataSource* m_source;
    DataSetModel* m_model;
    TQnComPanel* m_panel;
};

// Installs "Подключения" and "Подключение" as the forms of the connection
// list's editing operations.
void InstallConnectionForms();
