#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include "data/cds_database.h"

class TQnCDSSession;

// What copying table structures needs of a connection list: the type of its
// current connection ("BDE", "ADO", or another) and a table of that
// connection opened by name. The document's connection list implements it.
class IQnCDSConnectionSource
{
public:
    virtual ~IQnCDSConnectionSource() = default;
    virtual QString currentConnectionType() const = 0;
    // An open data set over table `tableName` of the connection named alias.
    virtual std::unique_ptr<TDataSet> openConnectionTable(const QString& alias,
                                                          const QString& tableName) = 0;
};

// The database editor (set by the editors' layer): true on OK.
using TQnCDSDatabaseEditor = std::function<bool(TQnCDSSession* session, TQnCDSDatabase* database)>;

// A set of virtual databases. Every session registers itself in the
// program-wide list CDSSessions() and is found there by name.
class TQnCDSSession : public QObject
{
    Q_OBJECT
public:
    explicit TQnCDSSession(QObject* owner = nullptr);
    ~TQnCDSSession() override;

    const QString& SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name) { m_sessionName = name; }

    // Raises "Таблица с именем %s уже существует" for a name in use (exact match).
    TQnCDSDatabase* AddDatabase(const QString& name);
    // "Database_%d", then the database editor; nullptr (nothing left) on cancel.
    TQnCDSDatabase* NewDatabase();
    bool EditDatabase(TQnCDSDatabase* database);
    // Asks, then frees the database.
    bool DeleteDatabase(TQnCDSDatabase* database);
    void Clear();
    int GetDatabaseCount() const { return m_databases.count(); }
    TQnCDSDatabase* GetDatabase(int index) const;
    bool DatabaseExists(const QString& name) const { return FindDatabase(name) != nullptr; }
    TQnCDSDatabase* FindDatabase(const QString& name) const;
    void GetDatabaseNames(QStringList* strings) const;
    int DatabaseCounter() const { return m_databaseCounter; }

    // Refuses an object that is not a connection list / meta-source list.
    void SetConnectionList(QObject* list);
    QObject* ConnectionList() const { return m_connectionList; }
    void SetMetaSourceList(QObject* list);
    QObject* MetaSourceList() const { return m_metaSourceList; }

    // Adds to database an empty copy of the structure of each named table
    // of the current connection (BDE and ADO connections only).
    void CopyTablesFromConnection(const QString& alias, TQnCDSDatabase* database,
                                  const QStringList& tableNames);

    static void SetDatabaseEditor(TQnCDSDatabaseEditor editor);

private:
    TQnComponentList m_databases;
    QPointer<QObject> m_metaSourceList;
    QPointer<QObject> m_connectionList;
    int m_databaseCounter = 1;
    QString m_sessionName;
};

// The program-wide list of sessions; it owns them.
class TQnCDSSessionList : public TQnComponentList
{
public:
    TQnCDSSessionList();
    // Exact name match (letter case counts); nullptr when absent.
    TQnCDSSession* FindSession(const QString& name) const;
    TQnCDSSession* CreateSession(const QString& name);
};

// The list of every session, and the session "DefaultSession". Both exist
// from first use to the program's end.
TQnCDSSessionList& CDSSessions();
TQnCDSSession* DefaultCDSSession();
