#pragma once
#include <QList>
#include <QMap>
#include <QString>

// Data-provider classes the program knows, looked up the way the system's
// class registry is: each class has an identifier, a ProgID and named values
// under subkeys. It starts empty; providers register themselves here.
struct TProviderClass
{
    QString classId;    // "{...}" or any unique text
    QString progId;     // also the default value of the subkey "ProgID"
    // subkey -> value name ("" is the default value) -> text
    QMap<QString, QMap<QString, QString>> values;

    // The value under subkey (ignoring case) and name (ignoring case); the
    // subkey "ProgID" answers progId for the default value.
    bool readValue(const QString& subkey, const QString& name, QString& out) const;
};

class TProviderRegistry
{
public:
    static TProviderRegistry& instance();

    // Adds a class or replaces the one with the same class identifier.
    void registerClass(const TProviderClass& cls);
    void unregisterClass(const QString& classId);
    void clear() { m_classes.clear(); }
    const QList<TProviderClass>& classes() const { return m_classes; }

private:
    QList<TProviderClass> m_classes;
};
