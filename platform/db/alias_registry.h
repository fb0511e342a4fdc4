#pragma once
#include "platform/db/connection_string.h"
#include <QStringList>

// Named database aliases kept per user in "aliases.ini": one section per
// alias with TYPE=SQLITE|POSTGRESQL|ODBC, DATABASE NAME, SERVER NAME, PORT,
// USER NAME and OPTIONS (and whatever else was put there). A password is
// never stored: it is dropped from every parameter list handed in.
// Alias names are compared ignoring case; the file is code page 1251, CR LF.
class TAliasRegistry
{
public:
    explicit TAliasRegistry(QString fileName);

    // The per-user registry (its file under the per-user folder), loaded on first use.
    static TAliasRegistry& global();
    static QString defaultFileName();

    const QString& fileName() const { return m_fileName; }
    // Reads the file again; a missing file gives no aliases. Malformed lines
    // are skipped. Temporary lines of aliases still present are kept.
    void load();
    // Writes the whole file (all or nothing). Throws EDatabaseError when it cannot.
    void save() const;

    QStringList aliasNames() const;
    bool exists(const QString& alias) const;
    // Parameter lines "NAME=VALUE" as connections see them: the temporary
    // lines of a live connection when it set some, else the stored ones.
    // Throws EDatabaseError for an unknown alias.
    QStringList params(const QString& alias) const;
    // The stored lines, in stored order (what save() writes); throws as params.
    QStringList storedParams(const QString& alias) const;
    // Adds the alias or replaces its stored parameters (in memory; save()
    // writes). A temporary replacement stays until it is dropped.
    void setParams(const QString& alias, const QStringList& lines);
    // Lines that stand in for an existing alias's stored ones until dropped
    // (a connection's substituted values); never saved.
    void setTemporaryParams(const QString& alias, const QStringList& lines);
    void dropTemporaryParams(const QString& alias);
    void remove(const QString& alias);

    // The alias as connection parameters (throws for an unknown alias or a
    // TYPE that is none of ours only when asked to open, see TSqlDatabase).
    TConnectionParams connectionParams(const QString& alias) const;
    static TConnectionParams connectionParamsFromLines(const QStringList& lines);

private:
    struct Alias
    {
        QString name;
        QStringList lines;
        QStringList temporary;
        bool hasTemporary = false;
    };
    int indexOf(const QString& alias) const;
    void readFile();

    QString m_fileName;
    QList<Alias> m_aliases;
};

// "Не найден алиас %s".
QString aliasNotFoundMessage(const QString& alias);
