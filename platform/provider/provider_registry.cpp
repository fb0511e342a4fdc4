/*
 * Keeps the process-wide list of provider classes and makes providers from it. Classes are matched
 * by class identifier on registration and by ProgID on lookup, both ignoring case. createByProgId
 * turns a missing class, a missing factory or a null object into EOleSysError.
 */
#include "platform/provider/provider_registry.h"
#include "platform/provider/tavrel_provider.h"

bool TProviderClass::readValue(const QString& subkey, const QString& name, QString& out) const
{
    // A linear scan, because QMap keys compare with case. Subkeys that differ only in case are all
    // searched, and the first one holding the name wins.
    for (auto key = values.cbegin(); key != values.cend(); ++key) {
        if (key.key().compare(subkey, Qt::CaseInsensitive) != 0)
            continue;
        for (auto v = key->cbegin(); v != key->cend(); ++v) {
            if (v.key().compare(name, Qt::CaseInsensitive) == 0) {
                out = v.value();
                return true;
            }
        }
    }
    // This fallback applies only when no stored value matched, so an explicit default under
    // "ProgID" takes precedence over progId.
    if (subkey.compare(QLatin1String("ProgID"), Qt::CaseInsensitive) == 0 && name.isEmpty() && !progId.isEmpty()) {
        out = progId;
        return true;
    }
    return false;
}

TProviderRegistry& TProviderRegistry::instance()
{
    // A function-local static, created on first use and shared by all callers.
    static TProviderRegistry registry;
    return registry;
}

void TProviderRegistry::registerClass(const TProviderClass& cls)
{
    // Replacement keeps the class's position: registering "{abc}" and then "{ABC}" leaves one
    // entry, holding the second.
    for (TProviderClass& c : m_classes) {
        if (c.classId.compare(cls.classId, Qt::CaseInsensitive) == 0) {
            c = cls;
            return;
        }
    }
    m_classes.append(cls);
}

void TProviderRegistry::unregisterClass(const QString& classId)
{
    m_classes.removeIf([&](const TProviderClass& c) { return c.classId.compare(classId, Qt::CaseInsensitive) == 0; });
}

void TProviderRegistry::registerProvider(const QString& progId, TProviderFactory factory)
{
    TProviderClass cls;
    // The ProgID doubles as the class identifier, so registering the same ProgID again replaces
    // the earlier factory.
    cls.classId = progId;
    cls.progId = progId;
    cls.factory = std::move(factory);
    registerClass(cls);
}

const TProviderClass* TProviderRegistry::findByProgId(const QString& progId) const
{
    // Surrounding spaces are ignored, and an empty or blank ProgID finds nothing.
    const QString wanted = progId.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    // If two classes share a ProgID under different identifiers, the earlier one in the list wins.
    for (const TProviderClass& c : m_classes)
        if (c.progId.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

std::unique_ptr<IQnTavrelProvider> TProviderRegistry::createByProgId(const QString& progId) const
{
    const TProviderClass* cls = findByProgId(progId);
    if (!cls)
        throw EOleSysError(QStringLiteral("Класс с идентификатором \"%1\" не зарегистрирован").arg(progId));
    if (!cls->factory)
        throw EOleSysError(QStringLiteral("Класс \"%1\" не создаёт провайдеров данных").arg(cls->progId));
    // Exceptions from the factory pass to the caller unchanged; only a null result is converted
    // here.
    std::unique_ptr<IQnTavrelProvider> provider = cls->factory();
    if (!provider)
        throw EOleSysError(QStringLiteral("Класс \"%1\" не поддерживает интерфейс IQnTavrelProvider").arg(cls->progId));
    return provider;
}
