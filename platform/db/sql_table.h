#pragma once
#include "platform/db/sql_data_set.h"

// A data set over one table. Rows are read whole into the client; posted
// inserts, updates and deletes are written back through parameterised
// INSERT, UPDATE and DELETE that find the row by its key (the primary key,
// or KeyFields when given, else every comparable column). An update or
// delete that finds no row raises, and the client rows stay as they were.
class TSqlTable : public TSqlDataSet
{
    Q_OBJECT
public:
    explicit TSqlTable(QObject* owner = nullptr);
    ~TSqlTable() override;

    const QString& tableName() const { return m_tableName; }
    // Changing the name closes the table and forgets its field definitions.
    void setTableName(const QString& name);
    // ";"-separated key fields; empty: the table's primary key.
    const QString& keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& names) { m_keyFields = names; }

    // Whether the table exists in the database.
    bool exists();
    // Creates the table from the field definitions (the table must be closed).
    void createTable();
    // Drops the table (closed first).
    void deleteTable();
    // Deletes every row in the database (and in an open table).
    void emptyTable();

protected:
    void doInitFieldDefs() override;
    void doOpen() override;
    void doRefresh() override;
    void doApplyInsert(TRowValues& newValues) override;
    void doApplyUpdate(const TRowValues& oldValues, TRowValues& newValues) override;
    void doApplyDelete(const TRowValues& oldValues) override;

private:
    void loadColumns();
    QStringList keyColumns() const;
    QString whereForRow(TSqlDatabase& db, const TRowValues& oldValues, QVariantList& values) const;
    QString selectSql();

    QString m_tableName;
    QString m_keyFields;
    QString m_quotedTable;
    QList<TColumnInfo> m_columns;   // as the catalog gives them
};
