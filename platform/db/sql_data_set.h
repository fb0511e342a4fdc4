#pragma once
#include "platform/dataset/dataset.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include <QPointer>
#include <QSqlQuery>
#include <optional>

class TPgResult;

// The common part of the SQL data sets: which database they read, and the
// reading of a result into the client-side rows (typed columns). Rows are
// fetched lazily in pages as cursors move past them; closing the database
// closes the data set.
class TSqlDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TSqlDataSet(QObject* owner = nullptr);
    ~TSqlDataSet() override;

    // Either a database object (borrowed) or a database name looked up in the
    // session when opening (an alias of that name is opened on demand).
    TSqlDatabase* database() const { return m_database; }
    void setDatabase(TSqlDatabase* database);
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    TSqlSession* session() const;
    void setSession(TSqlSession* session);

    // The database this data set works on, opened; raises when none is named.
    TSqlDatabase& openedDatabase();

    // What these rows are to the user, in the genitive ("источника «Товары»"):
    // a statement of theirs that runs out of time says whose reading or
    // writing it was. Empty names nothing.
    const QString& statementSubject() const { return m_statementSubject; }
    void setStatementSubject(const QString& subject) { m_statementSubject = subject; }

protected:
    void doClose() override;

    // Field definitions of the active result (declared types where the
    // server tells them, else the values' own kind).
    TFieldDefs fieldDefsOfResult();
    // Whether the active result is a row set (a SELECT).
    bool resultHasRows() const;
    // Runs text through exec (values, when given, are bound to "?" in order).
    // Returns the active query; failures raise with the statement.
    void runSelect(const QString& sql, const QVariantList& values);
    // Binds result columns to the store's columns by name; raises for a
    // field definition the result does not have.
    void bindResultToStore();
    // Appends up to maxRows rows (all when negative); returns whether more remain.
    bool fetchRows(int maxRows);
    void finishQuery();
    bool hasActiveQuery() const { return m_query.has_value() || m_native || m_pg; }

private:
    void attachDatabase(TSqlDatabase* db);

    QPointer<TSqlDatabase> m_database;   // set by the user
    QPointer<TSqlDatabase> m_attached;   // the one whose closing we watch
    QString m_statementSubject;
    QMetaObject::Connection m_closingConnection;
    QString m_databaseName;
    QPointer<TSqlSession> m_session;

    bool fetchNative(int maxRows);
    template <typename Rows>
    bool fetchValues(Rows& rows, int maxRows);
    // A stop of the work around a failed read raises that stop.
    void raiseIfStopped() const;

    std::optional<QSqlQuery> m_query;
    std::unique_ptr<TSqliteCursor> m_native;   // SQLite reads bypass QVariant
    std::unique_ptr<TPgResult> m_pg;           // PostgreSQL read by bounded work
    QStringList m_resultNames;           // deduplicated result column names
    struct Binding
    {
        int source = -1;                 // result column
        int kind = 0;                    // how the value is stored
    };
    std::vector<Binding> m_bindings;     // per store column
};
