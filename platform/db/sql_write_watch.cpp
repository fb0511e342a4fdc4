/*
 * Records which tables, and where it can which rows, a connection writes while a watch lives, and
 * hands them to every live write log when the watch finishes. On SQLite, hooks shared by all
 * watches on a handle collect changed row ids per table and, from the authorizer, the tables
 * statements may write; when the change total exceeds the hooked rows, those tables count as
 * written whole. On other drivers, each statement's SQL names its tables before it runs, and they
 * are kept when it changed rows or could write any table. Row sets keep keys up to kMaxRows and
 * then forget them, and TSqlWrites files everything under a key for the database, so connections
 * to one file agree.
 */
#include "platform/db/sql_write_watch.h"

#include "platform/db/sql_database.h"
#include "platform/db/sqlite_handle.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QList>
#include <sqlite3.h>

// The hooks on one SQLite connection, shared by the watches on it (a watch
// may start while another runs, as an ExecSQL of a script run).
struct TSqlWriteWatch::SqliteHooks
{
    sqlite3* handle = nullptr;
    // Every watch attached to this handle; each hook call credits all of them, so nested watches
    // each see the writes made while they live.
    QList<TSqlWriteWatch*> watches;

    static QHash<sqlite3*, SqliteHooks*>& all()
    {
        // One entry per handle, because SQLite keeps a single update hook and authorizer per
        // connection, which all watches on it must share.
        static QHash<sqlite3*, SqliteHooks*> hooks;
        return hooks;
    }

    static QString tableName(const char* name)
    {
        return QString::fromUtf8(name).toUpper();
    }

    static bool isSystemTable(const char* name)
    {
        return !name || qstrnicmp(name, "sqlite_", 7) == 0;
    }

    // A row inserted, updated or deleted (triggers included), by its row id.
    static void rowChanged(void* arg, int, const char*, const char* table, sqlite3_int64 rowId)
    {
        // Rows of system tables still count as hooked, so Finish does not take them for changes no
        // hook saw, but no table records them.
        if (isSystemTable(table)) {
            for (TSqlWriteWatch* watch : std::as_const(static_cast<SqliteHooks*>(arg)->watches))
                ++watch->m_rowsHooked;
            return;
        }
        const QString name = tableName(table);
        for (TSqlWriteWatch* watch : std::as_const(static_cast<SqliteHooks*>(arg)->watches)) {
            ++watch->m_rowsHooked;
            auto it = watch->m_rowIds.find(name);
            if (it == watch->m_rowIds.end())
                it = watch->m_rowIds.insert(name, TWrittenRows::ofRowIds());
            // A set forgotten after passing its limit stays unknown for the rest of the watch.
            if (it->known)
                it->addRowId(rowId);
        }
    }

    // Called as statements are prepared: the tables they may write. The
    // changes of a DELETE without WHERE and of tables without row ids are
    // counted but never hooked; these name their tables. A table dropped or
    // altered counts as changed.
    static int authorize(void* arg, int action, const char* first, const char* second, const char*, const char*)
    {
        for (TSqlWriteWatch* watch : std::as_const(static_cast<SqliteHooks*>(arg)->watches)) {
            switch (action) {
            case SQLITE_UPDATE:
                // One call per column set: an update that moves a row to
                // another row id is told by its new one only.
                if (!isSystemTable(first) && second)
                    watch->m_updatedColumns[tableName(first)].insert(tableName(second));
                [[fallthrough]];
            case SQLITE_INSERT:
            case SQLITE_DELETE:
                if (!isSystemTable(first))
                    watch->m_targets.names.insert(tableName(first));
                break;
            case SQLITE_DROP_TABLE:
                if (!isSystemTable(first))
                    watch->m_changedRows.names.insert(tableName(first));
                break;
            // For ALTER TABLE SQLite passes the database name first and the table name second.
            case SQLITE_ALTER_TABLE:
                if (!isSystemTable(second))
                    watch->m_changedRows.names.insert(tableName(second));
                break;
            default:
                break;
            }
        }
        return SQLITE_OK;
    }

    static SqliteHooks* attach(sqlite3* handle, TSqlWriteWatch* watch)
    {
        // A reference into the map, so the object made below is stored under its handle.
        SqliteHooks*& hooks = all()[handle];
        if (!hooks) {
            hooks = new SqliteHooks;
            hooks->handle = handle;
            // These calls replace any update hook or authorizer set before on this handle.
            sqlite3_update_hook(handle, &rowChanged, hooks);
            sqlite3_set_authorizer(handle, &authorize, hooks);
        }
        hooks->watches.append(watch);
        return hooks;
    }

    static void detach(SqliteHooks* hooks, TSqlWriteWatch* watch)
    {
        hooks->watches.removeAll(watch);
        // Only the last watch on the handle removes the hooks and frees the shared object.
        if (!hooks->watches.isEmpty())
            return;
        sqlite3_update_hook(hooks->handle, nullptr, nullptr);
        sqlite3_set_authorizer(hooks->handle, nullptr, nullptr);
        all().remove(hooks->handle);
        delete hooks;
    }
};

// ---- TWrittenRows ----

namespace {

QString keyText(const QVariantList& values)
{
    // Each value's text is followed by the 0x1F character, with 0x1E for a null or invalid value;
    // e.g. 7 and null give 7, 0x1F, 0x1E, 0x1F.
    QString text;
    for (const QVariant& v : values) {
        text += v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("\x1E");
        text += QChar(0x1F);
    }
    return text;
}

} // namespace

TWrittenRows TWrittenRows::ofKey(const QStringList& keyColumns)
{
    TWrittenRows rows;
    // Without key columns rows cannot be told apart, so the set starts unknown.
    rows.known = !keyColumns.isEmpty();
    for (const QString& name : keyColumns)
        rows.keyColumns << name.toUpper();
    return rows;
}

TWrittenRows TWrittenRows::ofRowIds()
{
    TWrittenRows rows;
    rows.known = true;
    rows.byRowId = true;
    return rows;
}

void TWrittenRows::addKey(const QVariantList& values)
{
    if (!known)
        return;
    // A key whose width does not match the key columns cannot be used, so all row detail is
    // dropped.
    if (values.size() != keyColumns.size()) {
        forget();
        return;
    }
    // Held by its text, so a row written twice counts once; past kMaxRows rows the set is
    // forgotten.
    keys.insert(keyText(values), values);
    if (keys.size() > kMaxRows)
        forget();
}

void TWrittenRows::addRowId(qint64 rowId)
{
    if (!known)
        return;
    keys.insert(QString::number(rowId), {QVariant(rowId)});
    if (keys.size() > kMaxRows)
        forget();
}

void TWrittenRows::merge(const TWrittenRows& other)
{
    if (!known)
        return;
    // An unknown set stays unknown; one merged with a set keyed another way, or unknown, is
    // forgotten.
    if (!other.known || other.byRowId != byRowId || other.keyColumns != keyColumns) {
        forget();
        return;
    }
    for (auto it = other.keys.cbegin(); it != other.keys.cend() && known; ++it) {
        keys.insert(it.key(), it.value());
        if (keys.size() > kMaxRows)
            forget();
    }
    updatedColumns.unite(other.updatedColumns);
}

void TWrittenRows::forget()
{
    known = false;
    keys.clear();
    updatedColumns.clear();
}

// ---- TSqlWrites ----

bool TSqlWrites::touches(const QString& databaseKey, const TStatementTables& tables) const
{
    const auto it = m_items.constFind(databaseKey);
    return it != m_items.cend() && it->meets(tables);
}

void TSqlWrites::add(const QString& databaseKey, const TStatementTables& written)
{
    if (written.isEmpty())
        return;
    m_items[databaseKey].add(written);
    // Each table written by statement also gets a row entry, so rowsWritten answers for it from
    // that entry.
    for (const QString& name : written.names)
        mergeRows(databaseKey, name, TWrittenRows());
}

void TSqlWrites::add(const TSqlWrites& other)
{
    for (auto it = other.m_items.cbegin(); it != other.m_items.cend(); ++it)
        if (!it.value().isEmpty())
            m_items[it.key()].add(it.value());
    for (auto db = other.m_rows.cbegin(); db != other.m_rows.cend(); ++db)
        for (auto table = db.value().cbegin(); table != db.value().cend(); ++table)
            mergeRows(db.key(), table.key(), table.value());
}

void TSqlWrites::addRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows)
{
    m_items[databaseKey].names.insert(table);
    mergeRows(databaseKey, table, rows);
}

void TSqlWrites::mergeRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows)
{
    QHash<QString, TWrittenRows>& tables = m_rows[databaseKey];
    const auto found = tables.find(table);
    if (found == tables.end())
        tables.insert(table, rows);
    else
        found->merge(rows);
}

const TWrittenRows* TSqlWrites::rowsWritten(const QString& databaseKey, const QString& table) const
{
    // A known set with no rows, handed out for a table nothing wrote.
    static const TWrittenRows none = TWrittenRows::ofRowIds();
    const auto item = m_items.constFind(databaseKey);
    if (item == m_items.cend())
        return &none;
    // When any table may have been written, no table's rows are known, shown by nullptr.
    if (item->any)
        return nullptr;
    const auto db = m_rows.constFind(databaseKey);
    if (db != m_rows.cend())
        if (const auto rows = db->constFind(table); rows != db->cend())
            return rows->known ? &*rows : nullptr;
    // A table named without a row set has unknown rows; one never named was not written.
    return item->names.contains(table) ? nullptr : &none;
}

QString TSqlWrites::keyOf(const TSqlDatabase& db)
{
    // The object's address in hex, kept when the database cannot be identified.
    const QString own = QStringLiteral("object:%1").arg(quintptr(&db), 0, 16);
    TConnectionParams p;
    try {
        p = db.effectiveParams();
    } catch (const EQnError&) {
        return own;
    }
    switch (p.kind) {
    case TDbKind::SQLite: {
        // Every in-memory database is a database of its own.
        if (p.database.isEmpty() || p.database == QLatin1String(":memory:")
            || p.database.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return own;
        // canonicalFilePath is empty for a file that does not exist, so the absolute path is used
        // then.
        const QFileInfo file(p.database);
        const QString canonical = file.canonicalFilePath();
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? file.absoluteFilePath() : canonical);
    }
    case TDbKind::PostgreSQL:
        return QStringLiteral("postgresql:%1:%2/%3").arg(p.host.toLower()).arg(p.port).arg(p.database);
    case TDbKind::ODBC:
        // A driver string may carry a password: only its digest is kept.
        return QStringLiteral("odbc:")
               + QString::fromLatin1(QCryptographicHash::hash(p.database.toUtf8(), QCryptographicHash::Sha256).toHex());
    case TDbKind::Unknown:
        break;
    }
    return own;
}

// ---- TSqlWriteLog ----

namespace {

QList<TSqlWriteLog*>& liveLogs()
{
    static QList<TSqlWriteLog*> logs;
    return logs;
}

} // namespace

TSqlWriteLog::TSqlWriteLog()
{
    liveLogs().append(this);
}

TSqlWriteLog::~TSqlWriteLog()
{
    liveLogs().removeAll(this);
}

bool TSqlWriteLog::anyAlive()
{
    return !liveLogs().isEmpty();
}

void TSqlWriteLog::report(const QString& databaseKey, const TStatementTables& written)
{
    for (TSqlWriteLog* log : std::as_const(liveLogs()))
        log->m_writes.add(databaseKey, written);
}

void TSqlWriteLog::reportRows(const QString& databaseKey, const QString& table, const TWrittenRows& rows)
{
    for (TSqlWriteLog* log : std::as_const(liveLogs()))
        log->m_writes.addRows(databaseKey, table, rows);
}

// ---- TSqlWriteWatch ----

TSqlWriteWatch::TSqlWriteWatch(TSqlDatabase& db) : m_db(&db)
{
    // A closed connection leaves the watch finished at once, so it reports nothing.
    if (!db.connected()) {
        m_finished = true;
        return;
    }
    m_key = TSqlWrites::keyOf(db);
    if (db.kind() == TDbKind::SQLite) {
        // Without a raw handle the SQLite connection is watched statement by statement, as other
        // drivers are.
        if (sqlite3* handle = sqliteHandle(db.qtDatabase())) {
            m_sqlite = true;
            m_changesAtStart = sqlite3_total_changes64(handle);
            m_hooks = SqliteHooks::attach(handle, this);
        }
    }
    // The hooks go before the connection does.
    m_closing = QObject::connect(&db, &TSqlDatabase::closing, [this] { Finish(); });
}

TSqlWriteWatch::~TSqlWriteWatch()
{
    Finish();
}

void TSqlWriteWatch::AboutToRun(const QString& sql)
{
    // With hooks on, SQL is not read: the hooks see what is written.
    if (m_finished || m_sqlite)
        return;
    // A statement that never got its Ran call is kept as written.
    if (m_hasPending)
        m_written.add(m_pending);
    m_pending = TablesWrittenBy(sql);
    m_hasPending = !m_pending.isEmpty();
}

void TSqlWriteWatch::Ran(int rowsAffected)
{
    if (m_finished || m_sqlite || !m_hasPending)
        return;
    // A statement that names its table and changed no row wrote nothing.
    if (rowsAffected != 0 || m_pending.any)
        m_written.add(m_pending);
    m_hasPending = false;
}

void TSqlWriteWatch::Finish()
{
    if (m_finished)
        return;
    // Set first, so the closing signal or the destructor after it does nothing again.
    m_finished = true;
    QObject::disconnect(m_closing);
    if (m_hooks) {
        // E.g. 5 changes since start with 3 rows hooked: 2 rows changed where no hook saw.
        const qint64 changes = sqlite3_total_changes64(m_hooks->handle) - m_changesAtStart;
        if (changes > m_rowsHooked) {
            // Changes no hook saw: the tables the statements could write.
            if (m_targets.isEmpty())
                m_targets.any = true;
            m_written.add(m_targets);
        }
        m_written.add(m_changedRows);
        SqliteHooks::detach(m_hooks, this);
        m_hooks = nullptr;
        for (auto it = m_rowIds.begin(); it != m_rowIds.end(); ++it) {
            // Each row set carries the columns its table's updates set, which keysOfWritten checks
            // before trusting the row ids.
            it->updatedColumns = m_updatedColumns.value(it.key());
            TSqlWriteLog::reportRows(m_key, it.key(), *it);
        }
    } else if (m_hasPending) {
        m_written.add(m_pending);
        m_hasPending = false;
    }
    // Only a watch that saw writes reports, to the logs alive at this moment.
    if (!m_written.isEmpty())
        TSqlWriteLog::report(m_key, m_written);
}
