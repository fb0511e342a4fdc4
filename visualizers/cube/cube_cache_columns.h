#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <functional>
#include <memory>
#include <algorithm>
#include <vector>
#include "visualizers/cube/cube_common.h"

// One distinct value of a dimension column.
struct TCubeUniqValue
{
    QString text;
    int ordinal = -1;    // index in the column's value list once loading ends
    bool used = false;   // some record holds it
};

// A dimension column: the distinct texts of a field (letter case ignored, the
// first spelling seen kept) and, per record, the index of its value.
//
// While loading, values are interned through a hash on the case-folded text
// and kept in arrival order; endLoad() sorts them once, drops the unused ones
// and turns every record's entry into the value's ordinal.
class TCubeCacheStrCol
{
public:
    explicit TCubeCacheStrCol(QString name = QString(), bool sorted = true);
    TCubeCacheStrCol(const TCubeCacheStrCol&) = delete;
    TCubeCacheStrCol& operator=(const TCubeCacheStrCol&) = delete;

    QString name;
    QString displayLabel;
    int width = 0;          // one more than the longest text (fixed for calendar parts)
    int displayWidth = 0;   // pixel width in a row-dimension bar, 0 until computed

    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }

    int valueCount() const { return int(m_values.size()); }
    // Value i of the list; out of range raises EListError.
    const TCubeUniqValue& value(int i) const;
    QStringList valueTexts() const;
    // Index of the value whose text equals text ignoring case, else -1.
    int indexOf(QStringView text) const;

    // Appends values no record holds yet (calendar names), keeping list order.
    void seed(const QStringList& texts);

    int recordCount() const { return int(m_records.size()); }
    void setRecordCount(int count);
    // Stores text for record recNo (growing the column when needed) and marks
    // its value used.
    void setValue(int recNo, QStringView text);
    // Value index of text, added when missing; used while loading.
    int intern(QStringView text);
    // Stores the value index for a record and marks the value used.
    void setRecordIndex(int recNo, int valueIndex);
    void appendRecordIndex(int valueIndex);
    void reserveRecords(int count) { m_records.reserve(size_t(std::max(0, count))); }
    const TCubeUniqValue* recordValue(int recNo) const;
    QString recordText(int recNo) const;
    // Ordinal of the record's value; unchecked, for engine loops.
    int recordOrdinal(int recNo) const { return m_records[size_t(recNo)]; }
    const qint32* recordOrdinals() const { return m_records.data(); }

    // Starts interning in arrival order.
    void beginLoad();
    // Sorts (when sorted) by less, or by text ignoring case when less is empty;
    // removes unused values; ordinals := list indexes.
    void endLoad(const std::function<bool(int a, int b)>& less = {});

    // Rough heap bytes held.
    qsizetype memoryBytes() const;

private:
    int find(QStringView folded, quint32 hash) const;
    int insertNew(QStringView text, QStringView folded, quint32 hash, int at);
    void rebuildIndex();
    static quint32 hashOf(QStringView folded);
    int findExact(QStringView text, quint64 hash) const;
    void addExact(QStringView text, quint64 hash, int index);

    bool m_sorted;
    bool m_loading = false;
    std::vector<TCubeUniqValue> m_values;
    std::vector<QString> m_folded;      // case-folded text per value
    std::vector<quint32> m_hashes;
    std::vector<qint32> m_table;        // open addressing: value index or -1
    std::vector<qint32> m_records;      // value index per record
    int m_lastIndex = -1;               // the value interned last (runs of equal texts)
    // While loading: every exact spelling met so far, to its value index, so
    // a text seen before needs neither case folding nor the folded index.
    struct ExactSlot {
        quint64 hash;
        qint32 value;     // -1 when free
        qint32 spelling;
    };
    std::vector<ExactSlot> m_exact;
    std::vector<QString> m_spellings;
    QVarLengthArray<char16_t, 128> m_scratch;
};

// Lower-cases text per character, the way texts are compared ignoring case.
void cubeFoldCase(QStringView text, QVarLengthArray<char16_t, 128>& out);

// A fact column.
class TCubeCacheFltCol
{
public:
    explicit TCubeCacheFltCol(QString name = QString()) : name(std::move(name)) {}
    QString name;
    QString displayLabel;
    std::vector<double> values;

    int recordCount() const { return int(values.size()); }
    void setRecordCount(int count) { values.resize(size_t(count)); }
    // Out-of-range recNo raises EComponentError "Индекс %d вне диапазона".
    double value(int recNo) const;
    void setValue(int recNo, double x);
};

// A date field: its text column and the calendar parts its split asks for.
class TCubeCacheDateCol
{
public:
    enum Part { Year, Quarter, Month, Week, Day, WeekDay, PartCount };

    TCubeCacheDateCol(const QString& name, const QString& displayLabel, TDateSplit split);
    QString name;
    QString displayLabel;
    TDateSplit split;
    std::unique_ptr<TCubeCacheStrCol> textColumn;
    std::unique_ptr<TCubeCacheStrCol> parts[PartCount];   // null when not split out

    int recordCount() const { return textColumn->recordCount(); }
    // Stores the field's text of one record (appending); a text that is not a
    // date raises the conversion error.
    void appendText(QStringView text);
    void beginLoad();
    void endLoad();
    // The text column, then the existing parts in order.
    std::vector<TCubeCacheStrCol*> columns() const;

private:
    std::vector<double> m_dates;   // per text value; NaN for "<...>"
    std::vector<qint32> m_partIds; // per text value, PartCount part indexes
};

using TCubeFltCols = std::vector<TCubeCacheFltCol*>;
