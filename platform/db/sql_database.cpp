/*
 * Manages one Qt SQL connection per TSqlDatabase. effectiveParams merges the alias registry or the
 * connection string with the "USER NAME"/"PASSWORD" lines and setLogin, and open picks a
 * TSqlDriver for that kind, registers the Qt connection under this object's own name and runs the
 * after-connect hook. Later calls pass requireOpen, which also refuses use while m_statementStop
 * reports a statement busy. close runs the before-disconnect hook, emits closing, rolls back an
 * open transaction without letting a stop cut it short, and removes the Qt connection; a hook
 * error is rethrown only after that. Failures go through fail, which records m_lastResult before
 * raising, or raises the current run limit's stop instead.
 */
#include "platform/db/sql_database.h"
#include "platform/core/statement_limit.h"
#include "platform/db/alias_registry.h"
#include "platform/db/pg_result.h"
#include "platform/db/sqlite_handle.h"
#include "platform/db/sql_session.h"
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_functions.h"
#include <atomic>

namespace {

// Each instance gets its own Qt connection name from a process-wide atomic counter, so addDatabase
// and removeDatabase on one object never touch another's connection; the pre-increment makes the
// first suffix 1.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vesk_db_%1").arg(++counter);
}

// Returns the value of the first "KEY=VALUE" line whose trimmed key matches ignoring case; the
// value is everything after the first '=', untrimmed. Lines without '=' or starting with '=' are
// skipped. found tells an empty value from a missing key: "PASSWORD=" gives an empty string with
// found true. Example: " user name =bob" matches "USER NAME" and yields "bob".
QString lineValue(const QStringList& lines, const char* key, bool* found = nullptr)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    if (found)
        *found = false;
    return QString();
}

// The name a message shows: the alias, else the database name, else the connection string passed
// through maskSecrets.
QString nameOfSource(const TSqlDatabase& db)
{
    if (!db.aliasName().isEmpty())
        return db.aliasName();
    if (!db.databaseName().isEmpty())
        return db.databaseName();
    return maskSecrets(db.connectionString());
}

} // namespace

TSqlDatabase::TSqlDatabase(QObject* owner) : QObject(owner), m_connectionName(nextConnectionName())
{
}

// close can rethrow a before-disconnect hook's error; it is swallowed here so the session detach
// below still happens.
TSqlDatabase::~TSqlDatabase()
{
    try {
        close();
    } catch (...) {
        // A failing end hook cannot stop the object from dying.
    }
    if (m_session)
        m_session->detach(this);
}

// A rename that differs only in case just stores the new spelling. A name that another database of
// the same session holds raises through fail and keeps the old name.
void TSqlDatabase::setDatabaseName(const QString& name)
{
    if (name.compare(m_databaseName, Qt::CaseInsensitive) == 0) {
        m_databaseName = name;
        return;
    }
    if (m_session) {
        if (TSqlDatabase* other = m_session->findDatabase(name); other && other != this)
            fail(QStringLiteral("База данных с именем %1 уже существует").arg(name));
    }
    m_databaseName = name;
}

// The duplicate check runs before leaving the old session, so a refused move leaves the current
// membership as it was.
void TSqlDatabase::setSession(TSqlSession* session)
{
    if (session == m_session)
        return;
    if (session && !m_databaseName.isEmpty()) {
        if (TSqlDatabase* other = session->findDatabase(m_databaseName); other && other != this)
            fail(QStringLiteral("База данных с именем %1 уже существует").arg(m_databaseName));
    }
    if (m_session)
        m_session->detach(this);
    m_session = session;
    if (session)
        session->attach(this);
}

void TSqlDatabase::setAliasName(const QString& alias)
{
    m_aliasName = alias.trimmed();
}

void TSqlDatabase::setConnectionString(const QString& text)
{
    m_connectionString = text;
}

void TSqlDatabase::setParams(const QStringList& lines)
{
    m_params = lines;
}

void TSqlDatabase::setLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
    m_loginSet = true;
}

// Precedence: the alias (from the session's registry, else the global one) or the connection
// string, then USER NAME/PASSWORD lines, then setLogin, which overrides both. An unknown alias
// throws directly rather than through fail, so m_lastResult is not set here; open records it.
TConnectionParams TSqlDatabase::effectiveParams() const
{
    TConnectionParams p;
    if (!m_aliasName.isEmpty()) {
        const TAliasRegistry& registry = m_session ? m_session->aliases() : TAliasRegistry::global();
        if (!registry.exists(m_aliasName))
            throw EDatabaseError(aliasNotFoundMessage(m_aliasName));
        p = registry.connectionParams(m_aliasName);
    } else {
        p = paramsFromConnectionString(m_connectionString);
    }
    bool found = false;
    if (const QString user = lineValue(m_params, "USER NAME", &found); found)
        p.user = user;
    if (const QString password = lineValue(m_params, "PASSWORD", &found); found)
        p.password = password;
    if (m_loginSet) {
        p.user = m_user;
        p.password = m_password;
    }
    p.createFile = m_createFile;
    return p;
}

// Once connected the driver decides; before that the parameters do, and an EQnError from
// effectiveParams yields Unknown rather than raising.
TDbKind TSqlDatabase::kind() const
{
    if (m_driver)
        return m_driver->kind();
    try {
        return effectiveParams().kind;
    } catch (const EQnError&) {
        return TDbKind::Unknown;
    }
}

void TSqlDatabase::open()
{
    if (connected())
        return;
    // Cleared so a successful open leaves no earlier failure in lastResult.
    m_lastResult = TDbResult();
    TConnectionParams p;
    try {
        p = effectiveParams();
    } catch (const EDatabaseError& e) {
        m_lastResult = e.result();
        throw;
    }
    if (p.kind == TDbKind::Unknown)
        fail(QStringLiteral("Поставщик данных \"%1\" не поддерживается (допустимы SQLite, PostgreSQL и ODBC)")
                 .arg(p.provider.isEmpty() ? nameOfSource(*this) : p.provider));
    std::unique_ptr<TSqlDriver> driver = TSqlDriver::create(p.kind);
    if (!QSqlDatabase::isDriverAvailable(driver->qtDriverName()))
        fail(QStringLiteral("Драйвер базы данных %1 не установлен").arg(driver->qtDriverName()));
    if (p.kind == TDbKind::SQLite && p.database.trimmed().isEmpty())
        fail(QStringLiteral("Не указан файл базы данных SQLite"));

    m_db = QSqlDatabase::addDatabase(driver->qtDriverName(), m_connectionName);
    driver->configure(m_db, p);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        // m_db is emptied before removeDatabase so no QSqlDatabase copy still refers to the
        // connection being removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        // The "file not found" message applies only to a SQLite file path without createFile;
        // ":memory:", "file:" URIs and existing files fall to the generic message with the
        // driver's error.
        if (p.kind == TDbKind::SQLite && !p.createFile && p.database != QLatin1String(":memory:")
            && !p.database.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) && !QFileInfo::exists(p.database))
            fail(QStringLiteral("Не удалось подключиться к базе данных: файл %1 не найден")
                     .arg(QDir::toNativeSeparators(QFileInfo(p.database).absoluteFilePath())));
        fail(QStringLiteral("Не удалось подключиться к базе данных %1").arg(nameOfSource(*this)), error);
    }
    driver->afterOpen(m_db);
    registerSqlFunctions(m_db, driver->kind());
    // m_driver is set last: connected() tests it, so any failure above leaves the object closed.
    m_driver = std::move(driver);
    m_inTransaction = false;
    m_statementStop.attach(m_db);
    // A failing hook undoes the open in reverse order and rethrows, so open either fully succeeds
    // or leaves nothing registered.
    if (m_afterConnect) {
        try {
            m_afterConnect(*this);
        } catch (...) {
            // A failed start-up script leaves the connection closed.
            m_statementStop.detach();
            m_driver.reset();
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw;
        }
    }
}

void TSqlDatabase::close()
{
    if (!connected())
        return;
    // A statement in progress cannot lose its connection under it.
    refuseWhileBusy();
    // The hook's error is held so the connection still closes; it is rethrown at the end.
    std::exception_ptr hookError;
    if (m_beforeDisconnect) {
        try {
            m_beforeDisconnect(*this);
        } catch (...) {
            hookError = std::current_exception();
        }
    }
    // Emitted after the hook but before rollback and removal, so listeners drop their queries
    // while the connection is still valid.
    emit closing();
    if (m_inTransaction) {
        // The guard keeps a pending stop from interrupting this rollback.
        const TStatementStop::Unstoppable whole(m_statementStop);
        m_db.rollback();
    }
    m_inTransaction = false;
    m_statementStop.detach();
    m_driver.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    if (hookError)
        std::rethrow_exception(hookError);
}

void TSqlDatabase::requireOpen() const
{
    if (!connected())
        throw EDatabaseError(QStringLiteral("База данных %1 не подключена").arg(nameOfSource(*this)));
    refuseWhileBusy();
}

void TSqlDatabase::refuseWhileBusy() const
{
    // Events that run while a statement asks its limit do not reach into it.
    if (busy())
        throw EDatabaseError(QStringLiteral("База данных %1 занята: выполняется запрос").arg(nameOfSource(*this)));
}

// Returns nullptr unless the server is PostgreSQL and a run limit is current; callers then run the
// text through Qt.
std::unique_ptr<TPgResult> TSqlDatabase::runStoppable(const QString& text, const QString& sql)
{
    requireOpen();
    if (m_driver->kind() != TDbKind::PostgreSQL || !TRunLimit::current())
        return nullptr;
    QSqlError error;
    std::unique_ptr<TPgResult> result = TPgResult::run(m_db, text, m_statementStop, error);
    if (!result)
        fail(QStringLiteral("Ошибка выполнения запроса"), error, sql);
    return result;
}

// The TStatementLimit lives for the whole call. The server-adapted text runs, while the caller's
// sql is what a failure reports.
int TSqlDatabase::execute(const QString& sql)
{
    const TStatementLimit bound;
    requireOpen();
    const QString text = adaptSqlForServer(m_driver->kind(), sql);
    if (const std::unique_ptr<TPgResult> stoppable = runStoppable(text, sql))
        return stoppable->rowsAffected();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(text))
        fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), sql);
    return q.numRowsAffected();
}

// This overload always prepares through Qt and binds values to "?" in order; it has no
// runStoppable path.
int TSqlDatabase::execute(const QString& sql, const QVariantList& values)
{
    const TStatementLimit bound;
    requireOpen();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(adaptSqlForServer(m_driver->kind(), sql)))
        fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), sql);
    return q.numRowsAffected();
}

// inTransaction becomes true only after the server accepted the begin; a second start raises.
void TSqlDatabase::startTransaction()
{
    requireOpen();
    if (m_inTransaction)
        fail(QStringLiteral("Транзакция уже начата"));
    if (!m_db.transaction())
        fail(QStringLiteral("Не удалось начать транзакцию"), m_db.lastError());
    m_inTransaction = true;
}

void TSqlDatabase::commit()
{
    requireOpen();
    if (!m_inTransaction)
        fail(QStringLiteral("Транзакция не начата"));
    if (!m_db.commit())
        fail(QStringLiteral("Не удалось завершить транзакцию"), m_db.lastError());
    m_inTransaction = false;
}

void TSqlDatabase::rollback()
{
    requireOpen();
    if (!m_inTransaction)
        fail(QStringLiteral("Транзакция не начата"));
    // Cleared before the server rollback, so even a failed rollback leaves inTransaction false.
    m_inTransaction = false;
    // A stopped SQLite statement may have ended the transaction already.
    if (m_driver->kind() == TDbKind::SQLite && !sqliteInTransaction(m_db))
        return;
    const TStatementStop::Unstoppable whole(m_statementStop);
    if (!m_db.rollback())
        fail(QStringLiteral("Не удалось отменить транзакцию"), m_db.lastError());
}

// ODBC has no server query here and falls back to the local flag.
bool TSqlDatabase::serverInTransaction()
{
    requireOpen();
    switch (m_driver->kind()) {
    case TDbKind::SQLite: return sqliteInTransaction(m_db);
    case TDbKind::PostgreSQL: return pgInTransaction(m_db);
    default: return m_inTransaction;
    }
}

void TSqlDatabase::savepoint(const QString& name)
{
    requireOpen();
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SAVEPOINT ") + quoteIdentifier(name)))
        fail(QStringLiteral("Не удалось начать транзакцию"), q.lastError());
}

void TSqlDatabase::releaseSavepoint(const QString& name)
{
    requireOpen();
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + quoteIdentifier(name)))
        fail(QStringLiteral("Не удалось завершить транзакцию"), q.lastError());
}

// RELEASE runs only when ROLLBACK TO succeeded; lastError is from whichever statement failed.
void TSqlDatabase::rollbackToSavepoint(const QString& name)
{
    requireOpen();
    // A stopped SQLite statement may have ended the whole transaction already.
    if (!serverInTransaction())
        return;
    const TStatementStop::Unstoppable whole(m_statementStop);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + quoteIdentifier(name))
        || !q.exec(QStringLiteral("RELEASE SAVEPOINT ") + quoteIdentifier(name)))
        fail(QStringLiteral("Не удалось отменить транзакцию"), q.lastError());
}

QStringList TSqlDatabase::tableNames(bool systemTables)
{
    requireOpen();
    return m_driver->tableNames(m_db, systemTables);
}

// Existence means the driver listed at least one column; the drivers return an empty list when
// their catalog query fails, so an error also reads as absent.
bool TSqlDatabase::tableExists(const QString& table)
{
    requireOpen();
    return !m_driver->columns(m_db, table).isEmpty();
}

QList<TColumnInfo> TSqlDatabase::columns(const QString& table)
{
    requireOpen();
    QList<TColumnInfo> out = m_driver->columns(m_db, table);
    if (out.isEmpty())
        fail(QStringLiteral("Таблица %1 не найдена").arg(table));
    return out;
}

// The fallback while closed doubles embedded quotes: a"b becomes "a""b".
QString TSqlDatabase::quoteIdentifier(const QString& name) const
{
    if (m_driver)
        return m_driver->quoteIdentifier(name);
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// On PostgreSQL the server resolves the name, first as written (unquoted names fold) and then
// quoted to keep case, and its canonical text is returned. If neither resolves, each dotted part
// is quoted: sales.Orders becomes "sales"."Orders". Other servers quote the whole name as one
// identifier.
QString TSqlDatabase::qualifiedTableName(const QString& table)
{
    requireOpen();
    const QString name = table.trimmed();
    if (name.isEmpty())
        fail(QStringLiteral("Не указано имя таблицы"));
    if (m_driver->kind() == TDbKind::PostgreSQL) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT COALESCE(to_regclass(?), to_regclass(quote_ident(?)))::text"));
        q.addBindValue(name);
        q.addBindValue(name);
        if (q.exec() && q.next() && !q.value(0).isNull())
            return q.value(0).toString();
        // Not there (yet): a dotted name is schema and table.
        const QStringList parts = name.split(QLatin1Char('.'));
        QStringList quoted;
        for (const QString& part : parts)
            quoted << m_driver->quoteIdentifier(part);
        return quoted.join(QLatin1Char('.'));
    }
    return m_driver->quoteIdentifier(name);
}

// createTableSql can raise EDatabaseError without passing fail, so its result is recorded here
// before rethrowing.
void TSqlDatabase::createTable(const QString& table, const TFieldDefs& defs)
{
    requireOpen();
    QString sql;
    try {
        sql = createTableSql(m_driver->kind(), qualifiedTableName(table), defs,
                             [this](const QString& n) { return m_driver->quoteIdentifier(n); });
    } catch (const EDatabaseError& e) {
        m_lastResult = e.result();
        throw;
    }
    execute(sql);
}

void TSqlDatabase::dropTable(const QString& table)
{
    execute(QStringLiteral("DROP TABLE %1").arg(qualifiedTableName(table)));
}

QSqlDatabase& TSqlDatabase::qtDatabase()
{
    requireOpen();
    return m_db;
}

const TSqlDriver& TSqlDatabase::driver() const
{
    requireOpen();
    return *m_driver;
}

// The stop check comes first: a failure caused by a stopped run raises the stop instead. The
// result is stored in m_lastResult before the throw so lastResult matches the exception.
void TSqlDatabase::fail(const QString& message, const QSqlError& error, const QString& sql)
{
    if (const TRunLimit* limit = TRunLimit::current())
        limit->raiseIfStopped();
    TDbResult r;
    r.message = message;
    r.nativeCode = error.nativeErrorCode();
    r.nativeMessage = error.text().trimmed();
    r.sql = sql;
    const EDatabaseError e(r);
    m_lastResult = e.result();
    throw e;
}

void TSqlDatabase::fail(const QString& message)
{
    if (const TRunLimit* limit = TRunLimit::current())
        limit->raiseIfStopped();
    const EDatabaseError e(message);
    m_lastResult = e.result();
    throw e;
}

TSqlSession* TSqlDatabase::session() const
{
    return m_session;
}
