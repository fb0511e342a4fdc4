#pragma once
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/db/sql_driver.h"
#include "platform/db/statement_stop.h"
#include "platform/dataset/field_def.h"
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <memory>

class TPgResult;
class TSqlSession;

// One connection to a database: either an alias of the session's registry
// (aliasName) or a connection string (connectionString). Open, close,
// execute, transactions, table and column listing. Every failure raises
// EDatabaseError carrying one TDbResult, kept as lastResult() too.
class TSqlDatabase : public QObject
{
    Q_OBJECT
signals:
    // Sent before the connection closes: data sets over it close themselves.
    void closing();

public:
    explicit TSqlDatabase(QObject* owner = nullptr);
    ~TSqlDatabase() override;
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    // The name under which a session finds this database (ignoring case).
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    // Registers with a session (nullptr leaves it). A name already taken raises.
    TSqlSession* session() const;
    void setSession(TSqlSession* session);

    // The source of the connection: an alias wins over a connection string.
    const QString& aliasName() const { return m_aliasName; }
    void setAliasName(const QString& alias);
    const QString& connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text);
    // Extra "NAME=VALUE" lines applied over the alias ("USER NAME", "PASSWORD").
    const QStringList& params() const { return m_params; }
    void setParams(const QStringList& lines);
    // User and password for the next open (override both sources).
    void setLogin(const QString& user, const QString& password);
    // SQLite: whether open() makes the file when it is missing. Off unless
    // asked for (a database the program sets up on purpose, as a transfer's
    // destination): a missing file fails the open with a message naming it
    // and is never made empty.
    bool createFile() const { return m_createFile; }
    void setCreateFile(bool create) { m_createFile = create; }

    // The parameters open() will use; throws when the alias is unknown.
    TConnectionParams effectiveParams() const;
    TDbKind kind() const;

    // Opens; nothing when open. A provider that is none of ours fails here.
    void open();
    // Runs the before-disconnect hook and closes; nothing when closed.
    void close();
    bool connected() const { return m_driver != nullptr; }

    // Single-slot hooks, replaced by each call.
    void setAfterConnect(std::function<void(TSqlDatabase&)> hook) { m_afterConnect = std::move(hook); }
    void setBeforeDisconnect(std::function<void(TSqlDatabase&)> hook) { m_beforeDisconnect = std::move(hook); }

    // Runs one statement as it is (no parameter parsing: ":" stays text);
    // the rows it changed as the server reports them (-1 when it does not).
    int execute(const QString& sql);
    // Runs one statement with "?" placeholders bound to values; rows affected.
    int execute(const QString& sql, const QVariantList& values);

    // The road of a statement of bounded work (platform/core/run_limit.h) on
    // PostgreSQL: run without blocking, so the work's stop button and time
    // limit reach it. nullptr when the road does not apply (no bounded work,
    // another server): the caller runs the text through Qt. text is what runs,
    // sql what a failure names. Failures raise (ERunStopped after a stop).
    std::unique_ptr<TPgResult> runStoppable(const QString& text, const QString& sql);
    // Whether a statement of this connection is asking its run limit (the
    // window's events run meanwhile): every other use of the connection is
    // refused until it is done.
    bool busy() const { return m_statementStop.busy(); }
    // Raises "База данных ... занята: выполняется запрос" while busy.
    void refuseWhileBusy() const;

    void startTransaction();
    void commit();
    // Also after a stop: the rollback itself is never stopped.
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Whether the server holds a transaction open on this connection: one
    // begun here, or one a statement began (a begin script's BEGIN).
    bool serverInTransaction();
    // Savepoints of the open transaction (TSqlTransaction); going back to
    // one runs to its end also after a stop, and releases it.
    void savepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    QStringList tableNames(bool systemTables = false);
    bool tableExists(const QString& table);
    // Columns with their declared types; raises when the table does not exist.
    QList<TColumnInfo> columns(const QString& table);
    QString quoteIdentifier(const QString& name) const;
    // The table's name as SQL text: quoted as the server needs to find it
    // (PostgreSQL folds unquoted names; both spellings are tried).
    QString qualifiedTableName(const QString& table);
    // CREATE TABLE from field definitions, in this server's column types.
    void createTable(const QString& table, const TFieldDefs& defs);
    void dropTable(const QString& table);

    // For the data sets: the open Qt connection and its driver (raise when closed).
    QSqlDatabase& qtDatabase();
    const TSqlDriver& driver() const;

    const TDbResult& lastResult() const { return m_lastResult; }
    // Records a failure (masking secrets) and raises it; while the work around
    // it has been stopped, raises the stop (ERunStopped) instead.
    [[noreturn]] void fail(const QString& message, const QSqlError& error, const QString& sql = QString());
    [[noreturn]] void fail(const QString& message);

private:
    void requireOpen() const;

    QString m_databaseName;
    QPointer<TSqlSession> m_session;
    QString m_aliasName;
    QString m_connectionString;
    QStringList m_params;
    QString m_user;
    QString m_password;
    bool m_loginSet = false;
    bool m_createFile = false;

    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<TSqlDriver> m_driver;
    TStatementStop m_statementStop{this};
    bool m_inTransaction = false;
    TDbResult m_lastResult;
    std::function<void(TSqlDatabase&)> m_afterConnect;
    std::function<void(TSqlDatabase&)> m_beforeDisconnect;
};
