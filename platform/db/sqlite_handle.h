#pragma once
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The SQLite connection under a Qt one, for work done on it directly;
// nullptr when db is no open SQLite connection.
sqlite3* sqliteHandle(QSqlDatabase& db);
// The connection's last error message.
QString sqliteErrorText(sqlite3* db);
// Whether the open SQLite connection is inside a transaction (false for
// another driver).
bool sqliteInTransaction(QSqlDatabase& db);
