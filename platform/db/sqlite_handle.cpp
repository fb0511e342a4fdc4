/*
 * Reaches the sqlite3 connection under a Qt SQLite connection, its last error message, and whether
 * it is inside a transaction.
 */
#include "platform/db/sqlite_handle.h"
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The handle of another driver has another type name, which gives nullptr.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

QString sqliteErrorText(sqlite3* db)
{
    return QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(db)));
}

bool sqliteInTransaction(QSqlDatabase& db)
{
    sqlite3* handle = sqliteHandle(db);
    return handle && sqlite3_get_autocommit(handle) == 0;
}
