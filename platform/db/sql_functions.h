#pragma once
#include <QSqlDatabase>
#include <QString>
#include "platform/db/connection_string.h"

// The SQL functions the program writes into its statements, made available
// on every server. LONGRUPPER(text) upper-cases per character, Cyrillic
// included: SQLite gets it as a registered function, PostgreSQL runs it as
// its own UPPER (the statement is rewritten, so no object has to be created
// in the user's database); other servers get the text as written.

// Registers the functions on an open connection (SQLite only; others need nothing).
void registerSqlFunctions(QSqlDatabase& db, TDbKind kind);

// The statement as the server runs it.
QString adaptSqlForServer(TDbKind kind, const QString& sql);

// LONGRUPPER( as a function call becomes UPPER( ; quoted texts, quoted
// names, comments and dollar-quoted bodies stay as they are.
QString rewriteLongrupper(const QString& sql);
