#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TCubeCacheBase;
class TCubeCacheStrCol;

// The coding of one axis: every combination of level values, the subtotal of
// each value of every level but the innermost, and the grand total, as one
// mixed-radix position. The block of one value of level i holds the blocks of
// its children followed by its subtotal; position Size is the grand total.
class TCubeHeader
{
public:
    // Decoded digit of a level that shows the total caption, and of a level
    // below a total (shown empty).
    static constexpr int kTotalDigit = -2;
    static constexpr int kEmptyDigit = -1;

    TCubeCacheBase* cache() const { return m_cache; }
    void setCache(TCubeCacheBase* cache) { m_cache = cache; }
    QStringList fields;

    void clear();
    void assign(const TCubeHeader& other);
    // Computes weights and size from fields; an unknown field or a size above
    // 2147483647 raises EComponentError.
    void calculate();

    qint64 size() const { return m_size; }
    qint64 levelCount() const { return m_levelCount; }
    const std::vector<qint64>& weights() const { return m_weights; }
    // Distinct values of a level (as of the last calculate).
    qint64 valueCount(int level) const { return m_counts[size_t(level)]; }
    TCubeCacheStrCol* column(int level) const { return m_columns[size_t(level)]; }

    // ordinals: one per level; positions receives levelCount + 1 entries:
    // the grand total, the subtotals outermost first, the innermost value.
    void getPositions(const int* ordinals, qint64* positions) const;
    // Per level the shown text ("Итого", a value's text, or empty); always
    // levelCount + 1 entries. A position above size raises EComponentError.
    QStringList decodePosition(qint64 position) const;
    // Per level the value ordinal, kTotalDigit or kEmptyDigit (levelCount + 1
    // entries, the last always kEmptyDigit unless there are no levels).
    void decodeDigits(qint64 position, std::vector<int>& digits) const;
    // Text of one level of a position.
    QString levelText(qint64 position, int level) const;
    bool isTotal(qint64 position) const;

private:
    void checkPosition(qint64 position) const;

    TCubeCacheBase* m_cache = nullptr;
    qint64 m_size = 0;
    qint64 m_levelCount = 0;
    std::vector<qint64> m_weights;
    std::vector<qint64> m_counts;
    std::vector<TCubeCacheStrCol*> m_columns;
};
