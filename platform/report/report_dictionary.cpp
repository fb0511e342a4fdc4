/*
 * Keeps data sets as entries matched by name or caption in any letter case, and field aliases as
 * ordered key-value pairs; adding an existing name or key updates that entry in place. findDataSet
 * resolves a caption to its name through realName before matching.
 */
#include "platform/report/report_dictionary.h"
#include "platform/dataset/dataset.h"

void TReportDictionary::addDataSet(const QString& name, TDataSet* dataSet, const QString& caption)
{
    // The entry keeps its first spelling and position.
    for (Entry& e : m_dataSets) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.dataSet = dataSet;
            e.caption = caption;
            return;
        }
    }
    m_dataSets.append(Entry{name, caption, dataSet});
}

void TReportDictionary::removeDataSet(const QString& name)
{
    // Removes every entry whose name matches in any letter case.
    m_dataSets.removeIf([&](const Entry& e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
}

TDataSet* TReportDictionary::findDataSet(const QString& nameOrCaption) const
{
    // A freed data set reads as nullptr through its QPointer.
    const QString name = realName(nameOrCaption);
    for (const Entry& e : m_dataSets)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.dataSet;
    return nullptr;
}

QString TReportDictionary::realName(const QString& nameOrCaption) const
{
    // Tried in order: a name (answering its stored spelling), a non-empty caption, then the first
    // field-alias key with at most one dot whose value is the text; failing all, the text
    // unchanged.
    for (const Entry& e : m_dataSets)
        if (e.name.compare(nameOrCaption, Qt::CaseInsensitive) == 0)
            return e.name;
    for (const Entry& e : m_dataSets)
        if (!e.caption.isEmpty() && e.caption.compare(nameOrCaption, Qt::CaseInsensitive) == 0)
            return e.name;
    // A caption known only from the field aliases ("Alias" = caption).
    for (const auto& [key, value] : m_fieldAliases)
        if (!key.isEmpty() && value.compare(nameOrCaption, Qt::CaseInsensitive) == 0 &&
            !m_fieldAliases.isEmpty() && key.count(QLatin1Char('.')) <= 1)
            return key;
    return nameOrCaption;
}

void TReportDictionary::setFieldAlias(const QString& key, const QString& value)
{
    for (auto& pair : m_fieldAliases) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    m_fieldAliases.append({key, value});
}

QString TReportDictionary::fieldAlias(const QString& key) const
{
    for (const auto& [k, v] : m_fieldAliases)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}
