/*
 * Keeps a sorted set of marked records. Each record is identified by key text built from its
 * Fields values, read either at the data set's cursor or at a view row. MarkRecord and IsRowMarked
 * only read, and turn a key failure into false. SetMarkRecord and MarkAll change the set and keep
 * it sorted and free of duplicates.
 */
#include "visualizers/grid_marks.h"
#include "platform/core/error.h"
#include "platform/dataset/dataset.h"
#include <algorithm>

namespace {
QString valueText(const QVariant& v)
{
    if (!v.isValid())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}
} // namespace

TMarks::TMarks(QObject* owner) : QObject(owner) {}

QString TMarks::currentKey() const
{
    QString key;
    // For example, key fields ID and NAME holding 5 and "A" give "5\rA\r".
    for (const QString& name : m_fields)
        key += valueText(m_dataSet->fieldByName(name)->value()) + QLatin1Char('\r');
    return key;
}

QString TMarks::keyAt(int viewRow) const
{
    QString key;
    for (const QString& name : m_fields)
        key += valueText(m_dataSet->valueAt(viewRow, m_dataSet->fieldByName(name))) + QLatin1Char('\r');
    return key;
}

bool TMarks::contains(const QString& key) const
{
    // binary_search relies on m_records staying sorted, which SetMarkRecord and MarkAll maintain.
    return std::binary_search(m_records.cbegin(), m_records.cend(), key);
}

bool TMarks::MarkRecord() const
{
    if (!m_dataSet || m_records.isEmpty() || !m_dataSet->active() || m_dataSet->isEmpty())
        return false;
    try {
        return contains(currentKey());
    } catch (const EQnError&) {
        return false;
    }
}

bool TMarks::IsRowMarked(int viewRow) const
{
    if (!m_dataSet || m_records.isEmpty())
        return false;
    try {
        return contains(keyAt(viewRow));
    } catch (const EQnError&) {
        return false;
    }
}

void TMarks::SetMarkRecord(bool on)
{
    if (!m_dataSet || !m_dataSet->active() || m_dataSet->isEmpty())
        return;
    const QString key = currentKey();
    // lower_bound gives both the lookup and the insertion point that keeps the list sorted.
    // Marking a marked record or unmarking an unmarked one changes nothing, but the cursor still
    // moves on.
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), key);
    const bool present = it != m_records.end() && *it == key;
    if (on && !present)
        m_records.insert(it, key);
    else if (!on && present)
        m_records.erase(it);
    m_dataSet->next();
}

void TMarks::MarkAll()
{
    if (!m_dataSet || !m_dataSet->active())
        return;
    const int n = m_dataSet->recordCount();
    QStringList keys;
    keys.reserve(n + m_records.size());
    keys = m_records;
    for (int row = 0; row < n; ++row)
        keys.append(keyAt(row));
    // Old marks are kept even for keys that no row now has; sorting and then unique drops the
    // duplicates of rows already marked.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    m_records = std::move(keys);
}
