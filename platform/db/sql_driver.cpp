/*
 * Implements TSqlDriver for SQLite, PostgreSQL and ODBC over Qt's QSQLITE, QPSQL and QODBC
 * drivers: each subclass configures a QSqlDatabase from TConnectionParams, lists tables and reads
 * column metadata from its own catalog, and names its auto-increment column type, with create
 * choosing one by TDbKind. The rest reads SQLite through the sqlite3 C API: helpers pull the
 * sqlite3_stmt out of a Qt result handle for declared types and storage classes, and TSqliteCursor
 * prepares, binds and steps its own statement on the connection's sqlite3 handle, handing out
 * values without QVariant. The cursor steps to the first row in open, so first-step errors surface
 * there.
 */
#include "platform/db/sql_driver.h"
#include "platform/db/sqlite_handle.h"
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>
#include <sqlite3.h>

// Default does nothing; PostgresDriver overrides it.
void TSqlDriver::afterOpen(QSqlDatabase&) const
{
}

// Standard SQL quoting: the name goes in double quotes and each embedded quote is doubled.
QString TSqlDriver::quoteIdentifier(const QString& name) const
{
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

namespace {

class SqliteDriver final : public TSqlDriver
{
public:
    TDbKind kind() const override { return TDbKind::SQLite; }
    QString qtDriverName() const override { return QStringLiteral("QSQLITE"); }

    // Options are appended with ';' after the caller's own. Example: options
    // "QSQLITE_OPEN_READONLY" and a missing createFile become
    // "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI" with a name ending in
    // "?mode=ro". The 5000 ms busy timeout is added only when the caller set none.
    void configure(QSqlDatabase& db, const TConnectionParams& p) const override
    {
        QString options = p.options;
        const auto addOption = [&options](const QString& option) {
            options = (options.isEmpty() ? QString() : options + QLatin1Char(';')) + option;
        };
        if (!options.contains(QLatin1String("QSQLITE_BUSY_TIMEOUT")))
            addOption(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // With createFile, or for memory and URI names, the name goes through unchanged and SQLite
        // may create a missing file.
        if (p.createFile || isMemoryOrUri(p.database)) {
            db.setDatabaseName(p.database);
        } else {
            // Opened as a URI whose mode forbids making the file: a missing
            // database is an error, never a new empty file.
            const bool readOnly = options.contains(QLatin1String("QSQLITE_OPEN_READONLY"));
            // The absolute path becomes a fully encoded file URI so characters such as spaces or
            // '?' in the path cannot be read as URI syntax; mode=rw or mode=ro never creates the
            // file, so a missing database fails the open.
            db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(p.database).absoluteFilePath())
                                   .toString(QUrl::FullyEncoded)
                               + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
            // SQLite parses the name as a URI only with this option set.
            if (!options.contains(QLatin1String("QSQLITE_OPEN_URI")))
                addOption(QStringLiteral("QSQLITE_OPEN_URI"));
        }
        db.setConnectOptions(options);
    }

    // A database in memory, or one named by a URI of its own.
    static bool isMemoryOrUri(const QString& database)
    {
        return database == QLatin1String(":memory:") || database.isEmpty()
               || database.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
    }

    // A failed query yields an empty list rather than an error. Names starting with "sqlite_" are
    // hidden unless systemTables; then sqlite_master, which has no row for itself, is put first.
    QStringList tableNames(QSqlDatabase& db, bool systemTables) const override
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QStringList names;
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name")))
            return names;
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (systemTables || !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                names << name;
        }
        if (systemTables)
            names.prepend(QStringLiteral("sqlite_master"));
        return names;
    }

    QList<TColumnInfo> columns(QSqlDatabase& db, const QString& table) const override
    {
        QList<TColumnInfo> out;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
            return out;
        int pkCount = 0;
        while (q.next()) {
            TColumnInfo c;
            c.name = q.value(1).toString();
            c.declaredType = q.value(2).toString().trimmed();
            c.notNull = q.value(3).toInt() != 0;
            c.primaryKey = q.value(5).toInt() != 0;
            pkCount += c.primaryKey ? 1 : 0;
            out << c;
        }
        // A lone INTEGER PRIMARY KEY is the row id: it numbers itself.
        if (pkCount == 1) {
            for (TColumnInfo& c : out)
                if (c.primaryKey && c.declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    c.autoIncrement = true;
        }
        return out;
    }

    QString autoIncrementColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
};

class PostgresDriver final : public TSqlDriver
{
public:
    TDbKind kind() const override { return TDbKind::PostgreSQL; }
    QString qtDriverName() const override { return QStringLiteral("QPSQL"); }

    // The port is set only when positive, leaving the driver's default otherwise;
    // connect_timeout=15 is appended unless the caller gave one.
    void configure(QSqlDatabase& db, const TConnectionParams& p) const override
    {
        db.setHostName(p.host);
        if (p.port > 0)
            db.setPort(p.port);
        db.setDatabaseName(p.database);
        db.setUserName(p.user);
        db.setPassword(p.password);
        QString options = p.options;
        if (!options.contains(QLatin1String("connect_timeout")))
            options = (options.isEmpty() ? QString() : options + QLatin1Char(';'))
                    + QStringLiteral("connect_timeout=15");
        db.setConnectOptions(options);
    }

    void afterOpen(QSqlDatabase& db) const override
    {
        QSqlQuery q(db);
        // Its result is not checked: a failure leaves the server's encoding and does not fail the
        // open.
        q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    }

    // relkind r, v, m, p, f are ordinary, view, materialized view, partitioned and foreign tables.
    // "n.nspname <> 'public'" is false for public, and false sorts first, so public comes before
    // other schemas. Public names are bare and others "schema.name", the dotted form
    // qualifiedTableName accepts.
    QStringList tableNames(QSqlDatabase& db, bool systemTables) const override
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QStringList names;
        const QString sql = QStringLiteral(
            "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r','v','m','p','f') %1 "
            "ORDER BY n.nspname <> 'public', n.nspname, c.relname")
            .arg(systemTables ? QString()
                              : QStringLiteral("AND n.nspname NOT IN ('pg_catalog','information_schema') "
                                               "AND n.nspname NOT LIKE 'pg_toast%'"));
        if (!q.exec(sql))
            return names;
        while (q.next()) {
            const QString schema = q.value(0).toString();
            const QString name = q.value(1).toString();
            names << (schema == QLatin1String("public") ? name : schema + QLatin1Char('.') + name);
        }
        return names;
    }

    // Returns name, formatted type, not-null, primary-key membership via pg_index, and
    // auto-increment when the column is an identity or its default calls nextval. A table that
    // resolves neither way makes to_regclass NULL, so no rows match and the list is empty.
    QList<TColumnInfo> columns(QSqlDatabase& db, const QString& table) const override
    {
        QList<TColumnInfo> out;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Names fold to lower case unless they were created quoted: try both.
        q.prepare(QStringLiteral(
            "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, "
            "  COALESCE((SELECT true FROM pg_catalog.pg_index i WHERE i.indrelid = a.attrelid "
            "            AND i.indisprimary AND a.attnum = ANY(i.indkey)), false), "
            "  a.attidentity <> '' OR COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
            "FROM pg_catalog.pg_attribute a "
            "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attrelid = COALESCE(to_regclass(?), to_regclass(quote_ident(?))) "
            "  AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
        // The same name is bound twice: once for to_regclass as written (unquoted folds to lower
        // case), once through quote_ident so a mixed-case name like Orders also matches.
        q.addBindValue(table);
        q.addBindValue(table);
        if (!q.exec())
            return out;
        while (q.next()) {
            TColumnInfo c;
            c.name = q.value(0).toString();
            c.declaredType = q.value(1).toString();
            c.notNull = q.value(2).toBool();
            c.primaryKey = q.value(3).toBool();
            c.autoIncrement = q.value(4).toBool();
            out << c;
        }
        return out;
    }

    QString autoIncrementColumn() const override { return QStringLiteral("SERIAL PRIMARY KEY"); }
};

class OdbcDriver final : public TSqlDriver
{
public:
    TDbKind kind() const override { return TDbKind::ODBC; }
    QString qtDriverName() const override { return QStringLiteral("QODBC"); }

    void configure(QSqlDatabase& db, const TConnectionParams& p) const override
    {
        db.setDatabaseName(p.database);
        db.setUserName(p.user);
        db.setPassword(p.password);
        // Connect options are applied only when given.
        if (!p.options.isEmpty())
            db.setConnectOptions(p.options);
    }

    // Tables and views, plus system tables when asked, sorted ignoring case, since each QSql list
    // arrives separately.
    QStringList tableNames(QSqlDatabase& db, bool systemTables) const override
    {
        QStringList names = db.tables(QSql::Tables) + db.tables(QSql::Views);
        if (systemTables)
            names += db.tables(QSql::SystemTables);
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    QList<TColumnInfo> columns(QSqlDatabase& db, const QString& table) const override
    {
        QList<TColumnInfo> out;
        // An unknown table gives an empty record, hence an empty list.
        const QSqlRecord rec = db.record(table);
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            TColumnInfo c;
            c.name = f.name();
            c.notNull = f.requiredStatus() == QSqlField::Required;
            c.autoIncrement = f.isAutoValue();
            // ODBC reports Qt types only; name the family they stand for.
            switch (f.metaType().id()) {
            case QMetaType::Int: case QMetaType::UInt: c.declaredType = QStringLiteral("INTEGER"); break;
            case QMetaType::Short: case QMetaType::UShort: c.declaredType = QStringLiteral("SMALLINT"); break;
            case QMetaType::LongLong: case QMetaType::ULongLong: c.declaredType = QStringLiteral("BIGINT"); break;
            // With a precision the column is NUMERIC(length,precision): length 10 and precision 2
            // give NUMERIC(10,2).
            case QMetaType::Double: c.declaredType = f.precision() > 0
                    ? QStringLiteral("NUMERIC(%1,%2)").arg(f.length()).arg(f.precision())
                    : QStringLiteral("DOUBLE PRECISION"); break;
            case QMetaType::Bool: c.declaredType = QStringLiteral("BOOLEAN"); break;
            case QMetaType::QDate: c.declaredType = QStringLiteral("DATE"); break;
            case QMetaType::QTime: c.declaredType = QStringLiteral("TIME"); break;
            case QMetaType::QDateTime: c.declaredType = QStringLiteral("TIMESTAMP"); break;
            case QMetaType::QByteArray: c.declaredType = QStringLiteral("BLOB"); break;
            default:
                // Lengths 1 to 7999 give VARCHAR(n), e.g. 50 gives VARCHAR(50); 0, negative or
                // 8000 and above give TEXT.
                c.declaredType = f.length() > 0 && f.length() < 8000
                    ? QStringLiteral("VARCHAR(%1)").arg(f.length()) : QStringLiteral("TEXT");
            }
            out << c;
        }
        return out;
    }

    QString autoIncrementColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY"); }
};

// Qt's SQLite result handle is a QVariant holding a sqlite3_stmt*; the type-name check makes any
// other driver's handle yield nullptr.
sqlite3_stmt* statementOf(const QVariant& handle)
{
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.data());
}

} // namespace

std::unique_ptr<TSqlDriver> TSqlDriver::create(TDbKind kind)
{
    switch (kind) {
    case TDbKind::SQLite: return std::make_unique<SqliteDriver>();
    case TDbKind::PostgreSQL: return std::make_unique<PostgresDriver>();
    case TDbKind::ODBC: return std::make_unique<OdbcDriver>();
    case TDbKind::Unknown: break;
    }
    return nullptr;
}

QString sqliteDeclaredType(const QVariant& statementHandle, int column)
{
    sqlite3_stmt* stmt = statementOf(statementHandle);
    // The column count is known after prepare, so declared types are available before any row; an
    // expression column has no declared type and gives an empty string.
    if (!stmt || column < 0 || column >= sqlite3_column_count(stmt))
        return QString();
    const char* decl = sqlite3_column_decltype(stmt, column);
    return decl ? QString::fromUtf8(decl).trimmed() : QString();
}

int sqliteValueClass(const QVariant& statementHandle, int column)
{
    sqlite3_stmt* stmt = statementOf(statementHandle);
    // sqlite3_data_count is 0 without a current row, so 0 means no handle or no row; 1 to 5 are
    // integer, float, text, blob and null.
    if (!stmt || column < 0 || column >= sqlite3_data_count(stmt))
        return 0;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return 1;
    case SQLITE_FLOAT: return 2;
    case SQLITE_TEXT: return 3;
    case SQLITE_BLOB: return 4;
    default: return 5;
    }
}

struct TSqliteCursor::Impl
{
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // done is set by the final step, normal or failed; afterwards next always returns false.
    bool firstPending = false;   // stepped onto the first row, not handed out yet
    bool done = false;
};

TSqliteCursor::TSqliteCursor(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

TSqliteCursor::~TSqliteCursor()
{
    // A cursor owns its statement and finalizes it; the sqlite3 connection itself is borrowed.
    if (m_impl && m_impl->stmt)
        sqlite3_finalize(m_impl->stmt);
}

std::unique_ptr<TSqliteCursor> TSqliteCursor::open(QSqlDatabase& qdb, const QString& sql, const QVariantList& values,
                                                  QString& errorText, QString& errorCode)
{
    sqlite3* db = sqliteHandle(qdb);
    // Returns nullptr without setting errorText or errorCode when the connection yields no sqlite3
    // handle.
    if (!db)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->db = db;
    const void* tail = nullptr;
    // The length is in bytes, two per UTF-16 code unit; tail is not used, so only the first
    // statement of sql is compiled.
    int rc = sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &impl->stmt, &tail);
    auto failed = [&](int code) {
        errorText = sqliteErrorText(db);
        errorCode = QString::number(code);
        return std::unique_ptr<TSqliteCursor>();
    };
    if (rc != SQLITE_OK || !impl->stmt)
        return failed(rc);
    // SQLite parameters are numbered from 1, so values[0] binds to "?" number 1.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const int at = i + 1;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(impl->stmt, at);
        } else {
            switch (v.typeId()) {
            // Integer-like types, Bool included, bind as 64-bit integers: true becomes 1.
            case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
            case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
                rc = sqlite3_bind_int64(impl->stmt, at, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(impl->stmt, at, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since b and s die at the end of
                // their case.
                rc = sqlite3_bind_blob(impl->stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Every other type binds as its toString text.
            default: {
                const QString s = v.toString();
                rc = sqlite3_bind_text16(impl->stmt, at, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return failed(rc);
    }
    // The first step runs here so a failing statement fails open; a row found is kept for the
    // first next.
    rc = sqlite3_step(impl->stmt);
    if (rc == SQLITE_ROW) {
        impl->firstPending = true;
    } else if (rc == SQLITE_DONE) {
        impl->done = true;
    } else {
        return failed(rc);
    }
    return std::unique_ptr<TSqliteCursor>(new TSqliteCursor(std::move(impl)));
}

int TSqliteCursor::columnCount() const
{
    // 0 for statements without result columns, such as an INSERT; returnsRows relies on this.
    return sqlite3_column_count(m_impl->stmt);
}

bool TSqliteCursor::returnsRows() const
{
    return columnCount() > 0;
}

QString TSqliteCursor::columnName(int column) const
{
    const void* name = sqlite3_column_name16(m_impl->stmt, column);
    return name ? QString(static_cast<const QChar*>(name)) : QString();
}

QString TSqliteCursor::declaredType(int column) const
{
    const void* decl = sqlite3_column_decltype16(m_impl->stmt, column);
    return decl ? QString(static_cast<const QChar*>(decl)).trimmed() : QString();
}

int TSqliteCursor::valueClass(int column) const
{
    // After the last row every column reads as NULL (5).
    if (m_impl->done)
        return 5;
    switch (sqlite3_column_type(m_impl->stmt, column)) {
    case SQLITE_INTEGER: return 1;
    case SQLITE_FLOAT: return 2;
    case SQLITE_TEXT: return 3;
    case SQLITE_BLOB: return 4;
    default: return 5;
    }
}

// At a normal end errorText is left untouched; on a failed step it is set and false returned, so
// callers check errorText to tell failure from end.
bool TSqliteCursor::next(QString& errorText)
{
    if (m_impl->firstPending) {
        m_impl->firstPending = false;
        return true;
    }
    if (m_impl->done)
        return false;
    const int rc = sqlite3_step(m_impl->stmt);
    if (rc == SQLITE_ROW)
        return true;
    m_impl->done = true;
    if (rc != SQLITE_DONE)
        errorText = sqliteErrorText(m_impl->db);
    return false;
}

qint64 TSqliteCursor::intValue(int column) const
{
    return sqlite3_column_int64(m_impl->stmt, column);
}

double TSqliteCursor::floatValue(int column) const
{
    return sqlite3_column_double(m_impl->stmt, column);
}

QStringView TSqliteCursor::textValue(int column) const
{
    // The text is fetched before its size so the byte count matches the UTF-16 form; the view
    // points into SQLite's memory and lasts only until the next step.
    const void* p = sqlite3_column_text16(m_impl->stmt, column);
    const int bytes = sqlite3_column_bytes16(m_impl->stmt, column);
    return p ? QStringView(static_cast<const QChar*>(p), bytes / 2) : QStringView();
}

QByteArrayView TSqliteCursor::utf8Value(int column) const
{
    // Same order as textValue for UTF-8; the view is likewise valid only until the next step.
    const unsigned char* p = sqlite3_column_text(m_impl->stmt, column);
    const int bytes = sqlite3_column_bytes(m_impl->stmt, column);
    return p ? QByteArrayView(reinterpret_cast<const char*>(p), bytes) : QByteArrayView();
}

QByteArray TSqliteCursor::bytesValue(int column) const
{
    const void* p = sqlite3_column_blob(m_impl->stmt, column);
    const int bytes = sqlite3_column_bytes(m_impl->stmt, column);
    // The bytes are copied, so the result outlives the step; a zero-length blob has a null pointer
    // and gives an empty QByteArray.
    return p ? QByteArray(static_cast<const char*>(p), bytes) : QByteArray();
}
