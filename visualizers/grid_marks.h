#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include "platform/dataset/dataset.h"


// Records marked by their key: the key text of a record is the value of each
// key field as text followed by a carriage return, over Fields in order.
// Records is kept sorted, so looking a row up while painting is a binary search.
class TMarks : public QObject
{
    Q_OBJECT
public:
    explicit TMarks(QObject* owner = nullptr);

    QStringList& Fields() { return m_fields; }
    const QStringList& Fields() const { return m_fields; }
    const QStringList& Records() const { return m_records; }
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }

    // The current record's mark (false without a data set, keys or on any error).
    bool MarkRecord() const;
    // Marks or unmarks the current record, then moves to the next record
    // (on the last record the data set stays there, at its end).
    void SetMarkRecord(bool on);
    // Whether the record at a view row (0-based) is marked; the cursor stays.
    bool IsRowMarked(int viewRow) const;
    // Marks every record; the cursor stays where it was.
    virtual void MarkAll();
    virtual void ClearMarks() { m_records.clear(); }

    QString currentKey() const;
    QString keyAt(int viewRow) const;

private:
    bool contains(const QString& key) const;

    QStringList m_fields;
    QStringList m_records;
    QPointer<TDataSet> m_dataSet;
};
