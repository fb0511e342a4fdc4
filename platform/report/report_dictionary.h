#pragma once
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

class TDataSet;

// The data sets a report can read, by name, and the field aliases shown to
// its designer. Names and captions are compared ignoring letter case.
class TReportDictionary
{
public:
    struct Entry
    {
        QString name;      // "Owner.DataSet", or any name the report refers to
        QString caption;   // the name a designer shows; may stand for the name
        QPointer<TDataSet> dataSet;
    };

    // Adds a data set (or replaces one of the same name).
    void addDataSet(const QString& name, TDataSet* dataSet, const QString& caption = QString());
    void removeDataSet(const QString& name);
    const QList<Entry>& dataSets() const { return m_dataSets; }
    // The data set of a name or caption; nullptr when none (or it was freed).
    TDataSet* findDataSet(const QString& nameOrCaption) const;
    // The name a caption stands for; the text itself when it is no caption.
    QString realName(const QString& nameOrCaption) const;

    // Field aliases: "Alias" = caption, "Alias.Field" = display label, in order.
    void setFieldAlias(const QString& key, const QString& value);
    const QList<QPair<QString, QString>>& fieldAliases() const { return m_fieldAliases; }
    QString fieldAlias(const QString& key) const;
    bool isFieldAliasesEmpty() const { return m_fieldAliases.isEmpty(); }
    void clearFieldAliases() { m_fieldAliases.clear(); }

    // Data sets that were closed when their aliases were added.
    QStringList& disabledDataSets() { return m_disabled; }
    const QStringList& disabledDataSets() const { return m_disabled; }

private:
    QList<Entry> m_dataSets;
    QList<QPair<QString, QString>> m_fieldAliases;
    QStringList m_disabled;
};
