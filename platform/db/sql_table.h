#pragma once
#include "platform/db/sql_data_set.h"

struct TWrittenRows;

// A data set over one table. Rows are read whole into the client; posted
// inserts, updates and deletes are written back through parameterised
// INSERT, UPDATE and DELETE that find the row by its key (the primary key,
// or KeyFields when given, else every comparable column). An update or
// delete that finds no row raises, and the client rows stay as they were;
// an update that counts no row but whose row stands under its key (a view
// written by its trigger) went through.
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

    // Reads anew only the rows written, by the table's key (the primary key
    // or KeyFields), and keeps the others; false, with nothing read, when
    // the rows cannot be told apart that way (then refresh() reads all).
    bool refreshRows(const TWrittenRows& rows);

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
    // KeyFields, else the primary key; empty without either.
    QStringList ownKeyColumns() const;
    void reportWritten(TSqlDatabase& db, const QList<const TRowValues*>& rows) const;
    // The key column that is SQLite's row id; empty when none is.
    QString rowIdColumn(TSqlDatabase& db) const;
    // The key columns the written rows are told by here; false when they
    // cannot be told apart.
    bool keysOfWritten(const TWrittenRows& written, QStringList& keys);
    // The written rows read anew in place of the ones held under their keys.
    void readWritten(const TWrittenRows& written, const QStringList& keys);
    // Appends the rows of those keys (canonical values of columns) as they are now.
    void readKeys(TSqlDatabase& db, const std::vector<int>& columns, const QList<QVariantList>& wanted);
    QString whereForRow(TSqlDatabase& db, const TRowValues& oldValues, QVariantList& values) const;
    // Whether the table holds a row under the key of those values.
    bool rowStored(TSqlDatabase& db, const TRowValues& values) const;
    QString selectSql();

    QString m_tableName;
    QString m_keyFields;
    QString m_quotedTable;
    QList<TColumnInfo> m_columns;   // as the catalog gives them
    // While refreshRows reads: the rows written and their key columns.
    const TWrittenRows* m_written = nullptr;
    QStringList m_writtenKeys;
};
