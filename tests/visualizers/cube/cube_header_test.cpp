/*
 * Checks TCubeHeader's position coding against an enumeration of the value tree, then a worked
 * example and its error limits, then the sparse vector and the engine matrix. fillCache creates
 * dimension columns with known texts, and enumerate lists the texts and total flags each position
 * must decode to. The tests compare the header's output with that list for several level shapes.
 */
#include <gtest/gtest.h>
#include "platform/core/error.h"
#include "visualizers/cube/cube_cache.h"
#include "visualizers/cube/cube_header.h"
#include "visualizers/cube/cube_engine_matrix.h"
#include "visualizers/cube/sparse_matrix.h"

namespace {

// A cache with one dimension column per count, values "L<level>V<i>".
void fillCache(TCubeCacheBase& cache, const std::vector<int>& counts)
{
    // Column l receives counts[l] values, so a header over it has exactly that many members at
    // level l.
    for (size_t l = 0; l < counts.size(); ++l) {
        TCubeCacheStrCol* c = cache.addDimColumn(QStringLiteral("D%1").arg(l), QString());
        for (int v = 0; v < counts[l]; ++v)
            c->setValue(v, QStringLiteral("L%1V%2").arg(l).arg(v));
    }
}

struct Expected {
    // The levels+1 texts that a position decodes to.
    QStringList texts;
    // Whether the position is a subtotal or the grand total.
    bool total;
};

// Positions in order, enumerated by walking the value tree: the children of
// a value, then its subtotal; the grand total last.
void enumerate(const std::vector<int>& n, size_t level, QStringList prefix, std::vector<Expected>& out)
{
    const size_t levels = n.size();
    for (int v = 0; v < n[level]; ++v) {
        QStringList p = prefix;
        p.append(QStringLiteral("L%1V%2").arg(level).arg(v));
        // For a value above the innermost level, all positions beneath it come first, then its
        // subtotal, which carries the total label after the prefix.
        if (level + 1 < levels) {
            enumerate(n, level + 1, p, out);
            QStringList sub = p;
            sub.append(QStringLiteral("Итого"));
            // Texts are padded with empty strings to levels+1 entries; for example, with counts
            // {2, 3}, position 3 decodes to L0V0, the total label and an empty text.
            while (sub.size() < int(levels) + 1)
                sub.append(QString());
            out.push_back({sub, true});
        } else {
            while (p.size() < int(levels) + 1)
                p.append(QString());
            out.push_back({p, false});
        }
    }
}

std::vector<Expected> enumerateAll(const std::vector<int>& n)
{
    std::vector<Expected> out;
    if (!n.empty())
        enumerate(n, 0, {}, out);
    else
        out.push_back({QStringList{QString()}, false});   // no levels: position 0 is never used
    // The grand total comes last: the total label followed by one empty text per level.
    QStringList grand{QStringLiteral("Итого")};
    while (grand.size() < int(n.size()) + 1)
        grand.append(QString());
    out.push_back({grand, true});
    return out;
}

} // namespace

TEST(CubeHeader, CodingMatchesEnumeration)
{
    const std::vector<std::vector<int>> table = {
        {}, {1}, {3}, {2, 3}, {1, 4}, {3, 1}, {2, 2, 2}, {1, 3, 2}, {4, 1, 3}};
    for (const auto& counts : table) {
        SCOPED_TRACE(testing::PrintToString(counts));
        TCubeCacheBase cache;
        fillCache(cache, counts);
        // Finishes loading each dimension column before the header is calculated.
        for (int l = 0; l < cache.dimCount(); ++l)
            cache.dimColumn(l)->endLoad();
        TCubeHeader h;
        h.setCache(&cache);
        for (size_t l = 0; l < counts.size(); ++l)
            h.fields.append(QStringLiteral("d%1").arg(l));   // names ignore letter case
        h.calculate();

        const std::vector<Expected> expected = enumerateAll(counts);
        // size() is the grand total's position, so there are size()+1 positions; for counts {}
        // that makes 2, with position 0 unused.
        ASSERT_EQ(h.size() + 1, qint64(expected.size()));
        for (qint64 p = 0; p <= h.size(); ++p) {
            EXPECT_EQ(h.decodePosition(p), expected[size_t(p)].texts) << "position " << p;
            EXPECT_EQ(h.isTotal(p), expected[size_t(p)].total) << "position " << p;
        }
        // Every ordinal tuple: the grand total, its subtotals, its innermost value.
        const size_t levels = counts.size();
        std::vector<int> ord(levels, 0);
        // Walks every ordinal tuple like an odometer, with the last level changing fastest; with
        // no levels it runs once for the empty tuple.
        for (;;) {
            std::vector<qint64> pos(levels + 1);
            // pos[0] must be the grand total, and pos[l+1] is the position for the prefix through
            // level l: a subtotal above the innermost level and the leaf itself at it.
            h.getPositions(ord.data(), pos.data());
            EXPECT_EQ(pos[0], h.size());
            for (size_t l = 0; l < levels; ++l) {
                const QStringList t = h.decodePosition(pos[l + 1]);
                for (size_t k = 0; k <= l; ++k)
                    EXPECT_EQ(t[int(k)], QStringLiteral("L%1V%2").arg(k).arg(ord[k]));
                EXPECT_EQ(t[int(l) + 1], l + 1 < levels ? QStringLiteral("Итого") : QString());
            }
            size_t l = levels;
            while (l > 0 && ++ord[l - 1] == counts[l - 1])
                ord[--l] = 0;
            if (l == 0)
                break;
        }
        // One past the grand total is out of range for both calls.
        EXPECT_THROW(h.decodePosition(h.size() + 1), EComponentError);
        EXPECT_THROW(h.isTotal(h.size() + 1), EComponentError);
    }
}

TEST(CubeHeader, WorkedExampleAndLimits)
{
    TCubeCacheBase cache;
    fillCache(cache, {2, 3});
    TCubeHeader h;
    h.setCache(&cache);
    h.fields = QStringList{QStringLiteral("D0"), QStringLiteral("D1")};
    h.calculate();
    // A level-0 value spans its 3 children plus its subtotal, which is 4 positions, while a
    // level-1 value spans 1; the size is 2*4 = 8, which is the grand total's position.
    EXPECT_EQ(h.weights(), (std::vector<qint64>{4, 1}));
    EXPECT_EQ(h.size(), 8);
    // For ord {1, 2}: grand total 8, level-0 subtotal 1*4+3 = 7, and leaf 1*4+2 = 6.
    const int ord[] = {1, 2};
    qint64 pos[3];
    h.getPositions(ord, pos);
    EXPECT_EQ(std::vector<qint64>(pos, pos + 3), (std::vector<qint64>{8, 7, 6}));

    // A field name with no matching column makes calculate throw.
    h.fields.append(QStringLiteral("nope"));
    try {
        h.calculate();
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверное имя поля nope"));
    }
    try {
        // Position 9 is one past size 8, so it is reported as out of range.
        h.decodePosition(9 + 0);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Индекс 9 вне диапазона"));
    }

    // 1300^3 positions would wrap a 32-bit product; the check happens per step.
    TCubeCacheBase big;
    // Three levels of 1300 values each; calculate must refuse to lay them out.
    fillCache(big, {1300, 1300, 1300});
    TCubeHeader hb;
    hb.setCache(&big);
    hb.fields = QStringList{QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2")};
    try {
        hb.calculate();
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Слишком много открытых измерений"));
    }
}

TEST(CubeSparse, VectorKeepsOrderCountsAndFindOrInsert)
{
    // Keys arriving sorted (the shape that made an unbalanced tree quadratic)
    // and shuffled give the same ascending walk.
    for (bool sorted : {true, false}) {
        TSparceVectorint64 v;
        std::vector<qint64> keys;
        for (qint64 k = 0; k < 200000; ++k)
            keys.push_back(sorted ? k - 100000 : (k * 7919) % 200000 - 100000);
        for (qint64 k : keys)
            v.setValue(k, k * 2);
        EXPECT_EQ(v.nodeCount(), 200000);
        qint64 expectIndex = 0, last = std::numeric_limits<qint64>::min();
        bool ordered = true;
        // forEach visits nodes in ascending key order with a running index from 0, and each value
        // must still be twice its key.
        v.forEach([&](TCustomSparceMatrixElement* n, qint64 index) {
            ordered = ordered && index == expectIndex++ && n->key > last &&
                      static_cast<TSparceVectorint64Element*>(n)->value == n->key * 2;
            last = n->key;
        });
        EXPECT_TRUE(ordered);
        EXPECT_EQ(expectIndex, 200000);
        EXPECT_EQ(v.find(500000), nullptr);
        EXPECT_EQ(v.getValue(500000), 0);   // reading a missing key inserts it
        EXPECT_EQ(v.nodeCount(), 200001);
        v.clear();
        EXPECT_EQ(v.nodeCount(), 0);
    }
}

TEST(CubeSparse, MatrixMapsAndCells)
{
    TCubeCacheBase cache;
    // One fact column F holding three records.
    TCubeCacheFltCol* f = cache.addFactColumn(QStringLiteral("F"), QString());
    f->setRecordCount(3);
    f->setValue(0, 5);
    f->setValue(1, -2);
    f->setValue(2, 9);
    TCubeEngineMatrix m;
    m.setCache(&cache);
    // One case, 10 column positions and 20 row positions.
    m.setCaseCount(1);
    m.setColCount(10);
    m.setRowCount(20);
    TCubeCases cases;
    cases.add(QStringLiteral("f"));
    // The case "f" binds to the column "F", because names ignore letter case.
    m.bindFacts(cases);
    TCubeEngineMatrixElement* cell = m.getOrCreateCell(7, 12);
    // After one record, min, max and avg all equal its value 5.
    cell->addRecord(0);
    EXPECT_EQ(cell->min(0), 5);
    EXPECT_EQ(cell->max(0), 5);
    EXPECT_EQ(cell->avg(0), 5);
    cell->addRecord(1);
    cell->addRecord(2);
    // With facts 5, -2 and 9, the sum is 12 and the average is 12/3 = 4.
    EXPECT_EQ(cell->sum(0), 12);
    EXPECT_EQ(cell->min(0), -2);
    EXPECT_EQ(cell->max(0), 9);
    EXPECT_EQ(cell->avg(0), 4);
    EXPECT_EQ(std::vector<qint32>(cell->records().begin(), cell->records().end()), (std::vector<qint32>{0, 1, 2}));
    try {
        // Asking for case index 1 throws, because only one case exists.
        cell->sum(1);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не указано ни одного факта"));
    }
    // Cells now occupy columns 3 and 7 and rows 4 and 12.
    m.getOrCreateCell(3, 12);
    m.getOrCreateCell(3, 4);
    m.setHideEmptyCols(true);
    m.setHideEmptyRows(true);
    // buildMaps lists the non-empty columns and rows in ascending order, so visible index 0 maps
    // to column 3.
    m.buildMaps();
    EXPECT_EQ(m.visibleColCount(), 2);
    EXPECT_EQ(m.visibleRowCount(), 2);
    EXPECT_EQ(m.mapCol(0), 3);
    EXPECT_EQ(m.mapCol(1), 7);
    EXPECT_EQ(m.mapRow(0), 4);
    EXPECT_EQ(m.mapRow(1), 12);
    EXPECT_TRUE(m.colIsEmpty(5));
    EXPECT_FALSE(m.rowIsEmpty(4));
    // With hiding off, the maps are the identity and the visible count is the full count.
    m.setHideEmptyCols(false);
    m.setHideEmptyRows(false);
    EXPECT_EQ(m.visibleColCount(), 10);
    EXPECT_EQ(m.mapCol(1), 1);
    EXPECT_EQ(m.mapRow(5), 5);
    // No cell was ever created at (7, 4).
    EXPECT_EQ(m.getCell(7, 4), nullptr);

    TCubeCases bad;
    bad.add(QStringLiteral("G"));
    // No fact column is named G, so binding it throws.
    EXPECT_THROW(m.bindFacts(bad), EComponentError);
}
