#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include "data/cds_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQnComPanel;

// "Редактор виртуальной БД": a virtual database's name and file format, and,
// when "Создать по образцу" is ticked, empty copies of the tables of a
// connection of the session's connection list. OK applies; a failure is
// shown and keeps the form open (what was set before it stays set).
class TfrmCDSDatabaseEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCDSDatabaseEditor(QWidget* parent = nullptr);
    ~TfrmCDSDatabaseEditor() override;

    void SetSession(TQnCDSSession* session) { m_session = session; }
    // Loads the form when the database is another one.
    void SetDatabase(TQnCDSDatabase* database);
    // Raises "База данных не инициализирована" / "Сессия не инициализирована".
    void LoadDatabase();
    // The OK step; raises with the message to show.
    void ApplyChanges();

    // "Создать по образцу" ticked or cleared.
    void createByTemplateClicked();
    // Another connection chosen in "Подключение".
    void connectionChanged();
    // "Выбрать таблицы".
    void chooseTables();

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* fileTypeBox() const { return m_fileType; }
    QPushButton* chooseTablesButton() const { return m_chooseTables; }
    QCheckBox* createByTemplateBox() const { return m_byTemplate; }
    QComboBox* connectionBox() const { return m_connection; }
    QLabel* countLabel() const { return m_count; }
    TQnComPanel* panel() const { return m_panel; }
    const QStringList& chosenTables() const { return m_chosen; }
    int availableTables() const { return m_available; }

    void done(int result) override;

private:
    class TQnConnectionList* connectionList() const;
    void showCount(int chosen, int available);
    // The alias becomes current and the chosen list gets all its tables.
    void chooseAllTablesOf(const QString& alias);

    QPointer<TQnCDSSession> m_session;
    QPointer<TQnCDSDatabase> m_database;
    QStringList m_chosen;
    int m_available = 0;
    QLineEdit* m_name;
    QComboBox* m_fileType;
    QPushButton* m_chooseTables;
    QLabel* m_count;
    QCheckBox* m_byTemplate;
    QComboBox* m_connection;
    TQnComPanel* m_panel;
};

// Installs this form and the table structure editor as the editors of the
// virtual databases.
void InstallCDSEditors();
