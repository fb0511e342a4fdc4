#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

class IQnTavrelProvider;

// Makes a new provider object; may raise EOleSysError.
using TProviderFactory = std::function<std::unique_ptr<IQnTavrelProvider>()>;

// Data-provider classes the program knows, looked up the way the system's
// class registry is: each class has an identifier, a ProgID, named values
// under subkeys and a factory that makes its objects. It starts empty;
// providers register themselves here.
struct TProviderClass
{
    QString classId;    // "{...}" or any unique text
    QString progId;     // also the default value of the subkey "ProgID"
    // subkey -> value name ("" is the default value) -> text
    QMap<QString, QMap<QString, QString>> values;
    TProviderFactory factory;   // empty: the class makes no provider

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
    // A class made of a ProgID and a factory (the ProgID is also the identifier).
    void registerProvider(const QString& progId, TProviderFactory factory);
    void unregisterClass(const QString& classId);
    void clear() { m_classes.clear(); }
    const QList<TProviderClass>& classes() const { return m_classes; }

    // The class of that ProgID (ignoring case); nullptr when none.
    const TProviderClass* findByProgId(const QString& progId) const;
    // A new object of the class of that ProgID. Raises EOleSysError when no
    // class has the ProgID or the class makes no provider; a factory's own
    // failure goes to the caller.
    std::unique_ptr<IQnTavrelProvider> createByProgId(const QString& progId) const;

private:
    QList<TProviderClass> m_classes;
};
