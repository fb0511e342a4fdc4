#pragma once
#include <QDialog>
#include "platform/db/connection_string.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class TQnComPanel;

// What the connection-string dialog edits: one connection to a SQLite file,
// a PostgreSQL server or an ODBC data source.
struct TConnectionStringParts
{
    TDbKind kind = TDbKind::SQLite;
    QString file;       // SQLite
    QString host;       // PostgreSQL
    int port = 5432;
    QString database;   // PostgreSQL database
    QString dsn;        // ODBC
    QString user;
    QString password;
};

// The string our database layer reads for these parts ("Provider=SQLite;Data
// Source=..."); values that need it are quoted.
QString BuildConnectionString(const TConnectionStringParts& parts);
// The parts of a string (as the database layer reads it); an unknown
// provider reads as a PostgreSQL server.
TConnectionStringParts SplitConnectionString(const QString& text);
// Opens and closes a connection; an empty text when it worked, else the
// error with passwords hidden.
QString TestConnectionString(const QString& text);

// The dialog "Строка подключения": the kind of server and its settings, the
// resulting string (password hidden) and "Проверить соединение".
class TfrmConnectionString : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnectionString(const QString& text, QWidget* parent = nullptr);

    TConnectionStringParts parts() const;
    QString connectionString() const { return BuildConnectionString(parts()); }

    QComboBox* kindCombo() const { return m_kind; }
    QLineEdit* fileEdit() const { return m_file; }
    QLineEdit* hostEdit() const { return m_host; }
    QSpinBox* portEdit() const { return m_port; }
    QLineEdit* databaseEdit() const { return m_database; }
    QLineEdit* dsnEdit() const { return m_dsn; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* resultEdit() const { return m_result; }

    void chooseFile();
    // Shows "Успешное соединение" or the error.
    void testConnection();

private:
    void showResult();

    QComboBox* m_kind;
    QStackedWidget* m_pages;
    QLineEdit* m_file;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_dsn;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_result;
    TQnComPanel* m_panel;
};

// The dialog on text; true on OK with text the new string.
bool EditConnectionString(QString& text, QWidget* parent = nullptr);
