/*
 * Maps each combination of dimension values on one cube axis, and each subtotal, to a single
 * integer position. calculate gives each level a weight so that positions nest: every group of an
 * inner level is followed by one subtotal slot, and position size stands for the grand total.
 * getPositions encodes ordinals into a leaf position and every enclosing subtotal. decodeDigits,
 * decodePosition, levelText and isTotal turn a position back into per-level ordinals and texts.
 * calculate must run once fields and the cache are set, before any encoding or decoding.
 */
#include "visualizers/cube/cube_header.h"
#include "visualizers/cube/cube_cache.h"
#include "visualizers/cube/cube_texts.h"
#include <limits>

void TCubeHeader::clear()
{
    fields.clear();
    m_weights.clear();
    m_counts.clear();
    m_columns.clear();
    m_size = 0;
    m_levelCount = 0;
}

void TCubeHeader::assign(const TCubeHeader& other)
{
    m_cache = other.m_cache;
    fields = other.fields;
    m_size = other.m_size;
    m_levelCount = other.m_levelCount;
    m_weights = other.m_weights;
    m_counts = other.m_counts;
    m_columns = other.m_columns;
}

void TCubeHeader::calculate()
{
    constexpr qint64 kLimit = std::numeric_limits<qint32>::max();
    const int levels = int(fields.size());
    std::vector<qint64> weights(size_t(levels), 0);
    std::vector<qint64> counts(size_t(levels), 0);
    std::vector<TCubeCacheStrCol*> columns(size_t(levels), nullptr);
    qint64 a = 1;
    // Weights are built from the innermost level outward. The last level has weight 1, and each
    // outer level weighs count*weight + 1 of the level inside it, where the +1 is that group's
    // subtotal slot. With counts 3 and 2, the weights are 3 and 1, size is 9, and position 9 is
    // the grand total.
    for (int i = levels - 1; i >= 0; --i) {
        const int k = m_cache ? m_cache->indexOfDim(fields[i]) : -1;
        if (k < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, fields[i]);
        columns[size_t(i)] = m_cache->dimColumn(k);
        counts[size_t(i)] = columns[size_t(i)]->valueCount();
        weights[size_t(i)] = a;
        // Checked after every step, so the product never wraps.
        if (counts[size_t(i)] != 0 && a > kLimit / counts[size_t(i)])
            raiseCubeError(TCubeText::errTooManyDimensions);
        a *= counts[size_t(i)];
        if (i > 0)
            ++a;
        if (a > kLimit)
            raiseCubeError(TCubeText::errTooManyDimensions);
    }
    m_weights.swap(weights);
    m_counts.swap(counts);
    m_columns.swap(columns);
    m_size = a;
    m_levelCount = levels;
}

void TCubeHeader::getPositions(const int* ordinals, qint64* positions) const
{
    // Slot 0 is the grand total, slot i+1 is the subtotal closing level i's group, and the last
    // slot is the leaf. Ordinals (1, 0) with weights 3 and 1 give 9, 5 and 3.
    positions[0] = m_size;
    qint64 s = 0;
    const qint64 last = m_levelCount - 1;
    for (qint64 i = 0; i < m_levelCount; ++i) {
        s += ordinals[i] * m_weights[size_t(i)];
        positions[i + 1] = i < last ? s + m_weights[size_t(i)] - 1 : s;
    }
}

void TCubeHeader::checkPosition(qint64 position) const
{
    if (position > m_size || position < 0)
        raiseCubeError(TCubeText::errIndexOutOfBounds, position);
}

void TCubeHeader::decodeDigits(qint64 p, std::vector<int>& digits) const
{
    checkPosition(p);
    digits.assign(size_t(m_levelCount + 1), kEmptyDigit);
    if (p == m_size) {
        digits[0] = kTotalDigit;
        return;
    }
    for (qint64 i = 0; i < m_levelCount; ++i) {
        const qint64 d = p / m_weights[size_t(i)];
        p %= m_weights[size_t(i)];
        // A quotient equal to the level's count marks that group's subtotal, and the deeper levels
        // stay empty.
        if (d == m_counts[size_t(i)]) {
            digits[size_t(i)] = kTotalDigit;
            return;
        }
        digits[size_t(i)] = int(d);
    }
}

QStringList TCubeHeader::decodePosition(qint64 position) const
{
    std::vector<int> digits;
    decodeDigits(position, digits);
    QStringList texts;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == kTotalDigit)
            texts.append(cubeText(TCubeText::cllResult));
        else if (digits[i] == kEmptyDigit)
            texts.append(QString());
        else
            texts.append(m_columns[i]->value(digits[i]).text);
    }
    return texts;
}

QString TCubeHeader::levelText(qint64 position, int level) const
{
    const QStringList t = decodePosition(position);
    return level >= 0 && level < t.size() ? t[level] : QString();
}

bool TCubeHeader::isTotal(qint64 p) const
{
    checkPosition(p);
    if (p == m_size)
        return true;
    for (qint64 i = 0; i < m_levelCount; ++i) {
        const qint64 d = p / m_weights[size_t(i)];
        p %= m_weights[size_t(i)];
        if (d == m_counts[size_t(i)])
            return true;
    }
    return false;
}
