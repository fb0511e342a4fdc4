/*
 * Keeps a list of databases by name over an alias registry. openDatabase creates a child database
 * for a registered alias, and TSqlDatabase, as a friend, adds and removes itself through attach
 * and detach. QPointer entries turn null when a database is destroyed, and every lookup skips
 * them.
 */
#include "platform/db/sql_session.h"
#include "platform/db/sql_database.h"

TSqlSession::TSqlSession(const QString& sessionName, TAliasRegistry* registry, QObject* owner)
    : QObject(owner), m_name(sessionName), m_registry(registry ? registry : &TAliasRegistry::global())
{
}

TSqlSession::~TSqlSession()
{
    // Databases we do not own forget us; our children die with QObject.
    const auto list = m_databases;
    for (const QPointer<TSqlDatabase>& db : list) {
        if (db && db->parent() != this)
            db->setSession(nullptr);
    }
    for (const QPointer<TSqlDatabase>& db : list) {
        if (db) {
            try {
                db->close();
            } catch (...) {
            }
        }
    }
}

TSqlSession& TSqlSession::defaultSession()
{
    // Made on the first call and never deleted.
    static TSqlSession* session = new TSqlSession(QStringLiteral("Default"));
    return *session;
}

TSqlDatabase* TSqlSession::findDatabase(const QString& name) const
{
    const QString n = name.trimmed();
    for (const QPointer<TSqlDatabase>& db : m_databases)
        if (db && db->databaseName().compare(n, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

TSqlDatabase* TSqlSession::openDatabase(const QString& name, bool createFile)
{
    // An unknown alias raises; the trimmed name serves as both database name and alias name. A
    // database that is found is opened again on each call.
    TSqlDatabase* db = findDatabase(name);
    if (!db) {
        if (!m_registry->exists(name))
            throw EDatabaseError(aliasNotFoundMessage(name));
        db = new TSqlDatabase(this);
        db->setDatabaseName(name.trimmed());
        db->setAliasName(name.trimmed());
        db->setSession(this);
    }
    if (createFile && !db->connected())
        db->setCreateFile(true);
    db->open();
    return db;
}

void TSqlSession::closeDatabase(TSqlDatabase* database)
{
    if (!database)
        return;
    database->close();
    // A database the session did not create is only closed.
    if (database->parent() == this)
        delete database;
}

QList<TSqlDatabase*> TSqlSession::databases() const
{
    QList<TSqlDatabase*> out;
    for (const QPointer<TSqlDatabase>& db : m_databases)
        if (db)
            out << db;
    return out;
}

void TSqlSession::close()
{
    for (TSqlDatabase* db : databases())
        db->close();
}

void TSqlSession::attach(TSqlDatabase* database)
{
    m_databases.append(database);
}

void TSqlSession::detach(TSqlDatabase* database)
{
    // Also drops entries whose database is gone.
    m_databases.removeIf([database](const QPointer<TSqlDatabase>& p) { return !p || p == database; });
}
