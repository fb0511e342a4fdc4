#pragma once
#include <QPointer>
#include "data/cds_session.h"

// A cursor that a meta source or a transfer opens on one table of a virtual
// database: a clone of the shared table, so every edit made through it
// changes the table the database holds.
class TQnCDSTable : public TMemTable
{
    Q_OBJECT
public:
    explicit TQnCDSTable(QObject* owner = nullptr);
    ~TQnCDSTable() override;

    const QString& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    TQnCDSSession* Session() const { return m_session; }
    void SetSession(TQnCDSSession* session) { m_session = session; }
    TQnCDSDatabase* Database() const { return m_database; }
    TMemTable* SharedTable() const { return m_table; }

    // Finds the database and table by name and clones the shared table's
    // cursor; the data set is left closed for the caller to open. Raises
    // "База данных с именем %s не найдена" / "Таблица с именем %s не найдена".
    void AttachToTable();
    // The largest value of a field over the shared table (invalid when empty).
    QVariant GetMaxValue(const QString& fieldName);
    // Switches filtering off and on around a new text when filtered.
    void SetFilterText(const QString& text);

protected:
    void doOpen() override;

private:
    QPointer<TQnCDSDatabase> m_database;
    QPointer<TMemTable> m_table;
    QPointer<TQnCDSSession> m_session;
    QString m_databaseName;
    QString m_tableName;
    bool m_attached = false;
};
