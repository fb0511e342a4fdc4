#pragma once
#include "platform/db/alias_registry.h"
#include <QList>
#include <QObject>
#include <QPointer>

class TSqlDatabase;

// A set of databases known by name (ignoring case) over an alias registry.
// Databases the session creates itself (openDatabase) are its children and
// die with it; others are only registered while they name this session.
class TSqlSession : public QObject
{
    Q_OBJECT
public:
    explicit TSqlSession(const QString& sessionName = QString(), TAliasRegistry* registry = nullptr,
                         QObject* owner = nullptr);
    ~TSqlSession() override;

    // The program's session over the per-user alias registry.
    static TSqlSession& defaultSession();

    const QString& sessionName() const { return m_name; }
    TAliasRegistry& aliases() const { return *m_registry; }

    QStringList aliasNames() const { return m_registry->aliasNames(); }
    bool aliasExists(const QString& alias) const { return m_registry->exists(alias); }
    // The alias as connections see it (a live connection's temporary lines first).
    QStringList aliasParams(const QString& alias) const { return m_registry->params(alias); }
    // The alias as stored (what saveConfigFile writes).
    QStringList storedAliasParams(const QString& alias) const { return m_registry->storedParams(alias); }
    // Changes an alias's stored lines in memory (saveConfigFile keeps them for later runs).
    void modifyAlias(const QString& alias, const QStringList& lines) { m_registry->setParams(alias, lines); }
    // Lines that stand in for the alias for the time of a connection; never saved.
    void modifyAliasForConnection(const QString& alias, const QStringList& lines)
    { m_registry->setTemporaryParams(alias, lines); }
    void restoreAlias(const QString& alias) { m_registry->dropTemporaryParams(alias); }
    void deleteAlias(const QString& alias) { m_registry->remove(alias); }
    void saveConfigFile() const { m_registry->save(); }

    // The database of that name, or nullptr.
    TSqlDatabase* findDatabase(const QString& name) const;
    // Finds it or creates one bound to the alias of that name, and opens it.
    // A missing SQLite file is made only when createFile asks for it.
    TSqlDatabase* openDatabase(const QString& name, bool createFile = false);
    // Closes the database; frees it when the session created it.
    void closeDatabase(TSqlDatabase* database);
    QList<TSqlDatabase*> databases() const;
    // Closes every database (the session stays usable).
    void close();

private:
    friend class TSqlDatabase;
    void attach(TSqlDatabase* database);
    void detach(TSqlDatabase* database);

    QString m_name;
    TAliasRegistry* m_registry;
    QList<QPointer<TSqlDatabase>> m_databases;
};
