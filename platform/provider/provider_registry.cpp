#include "platform/provider/provider_registry.h"

bool TProviderClass::readValue(const QString& subkey, const QString& name, QString& out) const
{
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
    if (subkey.compare(QLatin1String("ProgID"), Qt::CaseInsensitive) == 0 && name.isEmpty() && !progId.isEmpty()) {
        out = progId;
        return true;
    }
    return false;
}

TProviderRegistry& TProviderRegistry::instance()
{
    static TProviderRegistry registry;
    return registry;
}

void TProviderRegistry::registerClass(const TProviderClass& cls)
{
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
