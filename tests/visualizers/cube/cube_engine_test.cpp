/*
 * Checks TCubeEngine against a brute-force reference computed over random rows held in a
 * TMemTable. Data generates the rows and keeps plain copies of every dimension text and fact.
 * setUpSource registers the table's fields with a TCubeSource, and each test then sets axes, cases
 * and filters on an engine and builds it. The first test recomputes every cell by scanning all
 * rows. The second covers rebuilding, transposing, errors and the source going inactive, and the
 * third applies axis edits with CubeApplyDrop and compares the result cell by cell with an engine
 * built straight into the resulting arrangement.
 */
#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <cmath>
#include <map>
#include "platform/core/error.h"
#include "platform/dataset/mem_table.h"
#include "visualizers/cube/cube_axis_edit.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"

namespace {

// Four text dimensions (a few values each, some spelt in another letter case)
// and two facts, random rows.
struct Data
{
    TMemTable table;
    // Copies of each row's four dimension texts in append order, so element r of these vectors
    // describes record r of the table.
    std::vector<std::array<QString, 4>> dims;
    // Fact copies as doubles; F1 always holds a whole number, because it is written into an
    // ftInteger field.
    std::vector<std::array<double, 2>> facts;

    // The same seed always yields the same rows, so a failing scenario can be reproduced.
    explicit Data(int rows, quint32 seed)
    {
        table.fieldDefs().add(QStringLiteral("D0"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("D1"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("D2"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("D3"), TFieldType::ftString, 20);
        table.fieldDefs().add(QStringLiteral("F0"), TFieldType::ftFloat);
        table.fieldDefs().add(QStringLiteral("F1"), TFieldType::ftInteger);
        table.createDataSet();
        QRandomGenerator rnd(seed);
        // The pools mix letter cases ("Север" and "север", "B" and "b"), so the engine must fold
        // them into one value, and D1 can also receive an empty text.
        const QStringList pools[4] = {
            {QStringLiteral("Север"), QStringLiteral("север"), QStringLiteral("Юг"), QStringLiteral("Запад")},
            {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("c"), QString()},
            {QStringLiteral("x"), QStringLiteral("y")},
            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
        };
        for (int r = 0; r < rows; ++r) {
            std::array<QString, 4> d;
            for (int k = 0; k < 4; ++k)
                d[size_t(k)] = pools[k][int(rnd.bounded(quint32(pools[k].size())))];
            // F0 lies in [-50, 150) and is rounded to two decimals; for example, a draw of 0.3
            // gives 0.3*200-50 = 10.
            const double f0 = std::round((rnd.generateDouble() * 200 - 50) * 100) / 100;
            // F1 is an integer from -10 to 10, because bounded(21) returns 0..20.
            const double f1 = double(int(rnd.bounded(21u)) - 10);
            table.appendRecord({d[0], d[1], d[2], d[3], f0, qint64(f1)});
            dims.push_back(d);
            facts.push_back({f0, f1});
        }
    }

    // The text the reference expects the engine to show for an empty dimension value; the D1
    // filter and the header comparisons below both depend on it.
    static QString stored(const QString& t) { return t.isEmpty() ? QStringLiteral("<...>") : t; }
};

// Reference aggregate for one group of rows: a count and, for each of the two facts, a sum, a
// minimum and a maximum.
struct Agg
{
    qint64 count = 0;
    double sum[2] = {0, 0}, min[2] = {0, 0}, max[2] = {0, 0};
    void add(const std::array<double, 2>& f)
    {
        for (int j = 0; j < 2; ++j) {
            // The first row seeds min and max; otherwise their zero start would win against facts
            // that are all positive or all negative.
            if (count == 0 || f[size_t(j)] < min[j]) min[j] = f[size_t(j)];
            if (count == 0 || f[size_t(j)] > max[j]) max[j] = f[size_t(j)];
            sum[j] += f[size_t(j)];
        }
        ++count;
    }
};

struct Scenario
{
    std::vector<int> rows, cols;          // dimension indexes
    bool filterD1;                        // D1 accepts "b" and "<...>"
    int caseFilter;                       // -1 none, else a TAggregationType
    TCubeCaseFilterType caseFilterType;
    bool filtered;
};

// Registers D0..D3 as dimension fields and F0, F1 as cftCase fields, so that engine cases can name
// them.
void setUpSource(TCubeSource& src, Data& data)
{
    src.setDataSet(&data.table);
    for (int k = 0; k < 4; ++k)
        src.fields().add(QStringLiteral("D%1").arg(k));
    src.fields().add(QStringLiteral("F0"), cftCase);
    src.fields().add(QStringLiteral("F1"), cftCase);
}

} // namespace

TEST(CubeEngine, CellsMatchBruteForce)
{
    // Each scenario gives the row and column dimensions, whether D1 is filtered, the case filter's
    // aggregation and comparison, and whether filtering is on. The last scenario uses ftTopN,
    // which the reference below treats as keeping every row.
    const Scenario table[] = {
        {{}, {}, false, -1, ftInterval, false},
        {{0}, {}, false, -1, ftInterval, false},
        {{}, {1}, true, -1, ftInterval, true},
        {{0, 1}, {2}, false, -1, ftInterval, false},
        {{0, 1}, {2}, true, -1, ftInterval, false},    // filters ignored unless Filtered
        {{0, 1}, {2}, true, -1, ftInterval, true},
        {{3, 0, 1}, {2}, false, atSum, ftGreate, true},
        {{1}, {0, 3}, true, atAvg, ftGreate, true},
        {{1}, {0, 3}, false, atMin, ftLess, true},
        {{1}, {0, 3}, false, atMax, ftInterval, true},
        {{2}, {3}, false, atCount, ftGreateOrEqual, true},
        {{2}, {3}, false, atSum, ftTopN, true},
    };
    Data data(400, 7);
    TCubeSource src;
    setUpSource(src, data);
    TCubeEngine engine;
    engine.setCubeSource(&src);
    // Case 0 sums F0 and case 1 averages F1; the lowercase "f1" relies on case names ignoring
    // letter case.
    engine.cases().add(QStringLiteral("F0"), atSum);
    engine.cases().add(QStringLiteral("f1"), atAvg);

    int n = 0;
    for (const Scenario& s : table) {
        SCOPED_TRACE(n++);
        // One engine is reused across all scenarios, so its axes and filters are cleared before
        // each build.
        engine.rows().clear();
        engine.cols().clear();
        engine.clearFilters();
        for (int d : s.rows)
            engine.rows().add(QStringLiteral("D%1").arg(d));
        for (int d : s.cols)
            engine.cols().add(QStringLiteral("D%1").arg(d));
        // The filter lists "B" and the empty-value text; because values are folded, rows holding
        // "b" must pass as well.
        if (s.filterD1)
            engine.setDimensionFilter(QStringLiteral("D1"), {QStringLiteral("B"), QStringLiteral("<...>")});
        // Lower bound per aggregation: 50 for atCount, -40 for atMin and 20 otherwise. The upper
        // bound 3000 matters only for ftInterval.
        const double bound = s.caseFilter == atCount ? 50 : s.caseFilter == atMin ? -40 : 20;
        if (s.caseFilter >= 0) {
            // The case filter aggregates F0 for each D0 value and keeps or drops whole D0 groups.
            engine.caseFilter().dimensionName = QStringLiteral("D0");
            engine.caseFilter().caseName = QStringLiteral("F0");
            engine.caseFilter().aggregationType = TAggregationType(s.caseFilter);
            engine.caseFilter().filterType = s.caseFilterType;
            engine.caseFilter().min = bound;
            engine.caseFilter().max = 3000;
        }
        engine.setFiltered(s.filtered);
        engine.build();
        ASSERT_TRUE(engine.active());

        // Reference selection.
        const int rows = int(data.dims.size());
        // Maps empty text to the placeholder and lowers the case, mirroring how the engine merges
        // values such as "Север" and "север".
        auto folded = [](const QString& t) { return Data::stored(t).toLower(); };
        std::vector<bool> pass(size_t(rows), true);
        if (s.filtered) {
            for (int r = 0; r < rows; ++r)
                if (s.filterD1) {
                    const QString v = folded(data.dims[size_t(r)][1]);
                    pass[size_t(r)] = v == QStringLiteral("b") || v == QStringLiteral("<...>");
                }
            // The case filter sees only rows that passed the D1 filter: groups are aggregated from
            // the passing rows, and then each row takes its group's verdict.
            if (s.caseFilter >= 0) {
                std::map<QString, Agg> per;
                for (int r = 0; r < rows; ++r)
                    if (pass[size_t(r)])
                        per[folded(data.dims[size_t(r)][0])].add(data.facts[size_t(r)]);
                for (int r = 0; r < rows; ++r) {
                    // operator[] can add an empty group for a D0 value whose rows all failed; v is
                    // then 0, but those rows are already false and the AND keeps them false.
                    const Agg& a = per[folded(data.dims[size_t(r)][0])];
                    double v = 0;
                    switch (s.caseFilter) {
                    case atSum: v = a.sum[0]; break;
                    case atAvg: v = a.count ? a.sum[0] / double(a.count) : 0; break;
                    case atMin: v = a.min[0]; break;
                    case atMax: v = a.max[0]; break;
                    case atCount: v = double(a.count); break;
                    }
                    bool ok = true;
                    switch (s.caseFilterType) {
                    case ftGreate: ok = v > bound; break;
                    case ftLess: ok = v < bound; break;
                    // ftInterval is inclusive at both ends; for example, a sum of exactly 20
                    // passes with bound 20.
                    case ftInterval: ok = bound <= v && v <= 3000; break;
                    case ftGreateOrEqual: ok = v >= bound; break;
                    // Filter types not listed here, ftTopN in this table, keep every row.
                    default: break;
                    }
                    pass[size_t(r)] = pass[size_t(r)] && ok;
                }
            }
        }
        int selected = 0;
        for (bool p : pass)
            selected += p;
        EXPECT_EQ(engine.selectedCount(), selected);

        // Every position pair of both axes: a cell exists exactly when some
        // selected record matches it, with the reference aggregates.
        const TCubeHeader& ch = engine.colHeader();
        const TCubeHeader& rh = engine.rowHeader();
        // Tells whether record r belongs at position pos of header h, whose levels show the
        // dimensions indexed by dims.
        auto matches = [&](const TCubeHeader& h, const std::vector<int>& dims, qint64 pos, int r) {
            if (dims.empty())
                return pos == h.size();   // an axis without levels has only its grand total
            std::vector<int> digits;
            h.decodeDigits(pos, digits);
            for (size_t l = 0; l < dims.size(); ++l) {
                // A negative digit marks a level folded into a subtotal or the grand total and
                // matches any record, so total positions gather every record beneath them.
                if (digits[l] < 0)
                    return true;
                // Header texts are lowered too, so a value shown as "Север" matches a row holding
                // "север".
                if (h.column(int(l))->value(digits[l]).text.toLower() != folded(data.dims[size_t(r)][size_t(dims[l])]))
                    return false;
            }
            return true;
        };
        qint64 nonEmptyCols = 0;
        // Positions run from 0 to size() inclusive, and the last one is the grand total.
        std::vector<bool> rowUsed(size_t(rh.size() + 1), false);
        // Every pair is checked, including positions no record reaches, and those must have no
        // cell.
        for (qint64 cp = 0; cp <= ch.size(); ++cp) {
            bool colUsed = false;
            for (qint64 rp = 0; rp <= rh.size(); ++rp) {
                Agg ref;
                for (int r = 0; r < rows; ++r)
                    if (pass[size_t(r)] && matches(ch, s.cols, cp, r) && matches(rh, s.rows, rp, r))
                        ref.add(data.facts[size_t(r)]);
                // getCell takes the column position first, then the row position.
                const TCubeEngineMatrixElement* cell = engine.matrix().getCell(cp, rp);
                if (ref.count == 0) {
                    EXPECT_EQ(cell, nullptr) << cp << "," << rp;
                    continue;
                }
                colUsed = true;
                rowUsed[size_t(rp)] = true;
                ASSERT_NE(cell, nullptr) << cp << "," << rp;
                EXPECT_EQ(cell->count(), ref.count);
                EXPECT_EQ(qint64(cell->records().size()), ref.count);
                // A cell's record indexes must be stored in ascending order.
                EXPECT_TRUE(std::is_sorted(cell->records().begin(), cell->records().end()));
                for (int j = 0; j < 2; ++j) {
                    // Sums are compared with a tolerance because the engine may add values in a
                    // different order; min and max are compared exactly because they are copies of
                    // input values.
                    EXPECT_NEAR(cell->sum(j), ref.sum[j], 1e-6);
                    EXPECT_EQ(cell->min(j), ref.min[j]);
                    EXPECT_EQ(cell->max(j), ref.max[j]);
                    EXPECT_NEAR(cell->avg(j), ref.sum[j] / double(ref.count), 1e-9);
                }
                // The views show sum for case 0 and the average for case 1.
                EXPECT_NEAR(engine.caseValue(*cell, 0), ref.sum[0], 1e-6);
                EXPECT_NEAR(engine.caseValue(*cell, 1), ref.sum[1] / double(ref.count), 1e-9);
            }
            nonEmptyCols += colUsed;
        }
        // The visible counts must equal the number of positions holding at least one cell, which
        // means empty columns and rows are hidden.
        EXPECT_EQ(engine.matrix().visibleColCount(), nonEmptyCols);
        EXPECT_EQ(engine.matrix().visibleRowCount(), qint64(std::count(rowUsed.begin(), rowUsed.end(), true)));
    }
}

TEST(CubeEngine, BuildTwiceTransposeAndErrors)
{
    Data data(120, 3);
    TCubeSource src;
    setUpSource(src, data);
    TCubeEngine engine;
    // Count how often each of the two callbacks fires.
    int refreshed = 0, after = 0;
    engine.setAfterBuild([&](TCubeEngine*) { ++after; });
    engine.setOnRefreshPresentation([&](TCubeEngine*) { ++refreshed; });
    // Activating without a cube source throws. The engine stays inactive, the presentation refresh
    // still runs once, and the after-build callback does not run.
    try {
        engine.setActive(true);
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не подключен источник данных куба"));
    }
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(after, 0);

    engine.setCubeSource(&src);
    engine.rows().add(QStringLiteral("D0"));
    engine.rows().add(QStringLiteral("D1"));
    engine.cols().add(QStringLiteral("D2"));
    engine.cases().add(QStringLiteral("F0"));
    engine.setActive(true);
    engine.build();   // records are added once per build
    const TCubeHeader& rh0 = engine.rowHeader();
    // The grand-total cell at (column size, row size) holds all 120 rows, so the second build did
    // not add them again.
    EXPECT_EQ(engine.matrix().getCell(engine.colHeader().size(), rh0.size())->count(), 120);

    // Values before transposing, keyed by texts.
    std::map<std::pair<QStringList, QStringList>, double> before;
    for (qint64 c = 0; c <= engine.colHeader().size(); ++c)
        for (qint64 r = 0; r <= engine.rowHeader().size(); ++r)
            if (auto* cell = engine.matrix().getCell(c, r))
                before[{engine.colHeader().decodePosition(c), engine.rowHeader().decodePosition(r)}] = cell->sum(0);
    // Transposing swaps the axes and keeps each axis's order, so D2 becomes the only row and D0,
    // D1 become the columns.
    engine.transpose();
    ASSERT_EQ(engine.rows().count(), 1);
    ASSERT_EQ(engine.cols().count(), 2);
    EXPECT_EQ(engine.rows().item(0)->fieldName(), QStringLiteral("D2"));
    EXPECT_EQ(engine.cols().item(0)->fieldName(), QStringLiteral("D0"));
    EXPECT_EQ(engine.cols().item(1)->fieldName(), QStringLiteral("D1"));
    size_t seen = 0;
    for (qint64 c = 0; c <= engine.colHeader().size(); ++c)
        for (qint64 r = 0; r <= engine.rowHeader().size(); ++r)
            if (auto* cell = engine.matrix().getCell(c, r)) {
                // After transposing, the old column texts are now row texts, so the key is built
                // in swapped order.
                const auto key = std::make_pair(engine.rowHeader().decodePosition(r), engine.colHeader().decodePosition(c));
                ASSERT_TRUE(before.count(key));
                EXPECT_NEAR(before[key], cell->sum(0), 1e-9);
                ++seen;
            }
    // Equal counts show that no cell appeared or vanished.
    EXPECT_EQ(seen, before.size());

    // Dimension bars: rows, columns and the rest.
    EXPECT_EQ(engine.cubeFields().rowFields.count(), 1);
    EXPECT_EQ(engine.cubeFields().colFields.count(), 2);
    ASSERT_EQ(engine.cubeFields().unusedFields.count(), 1);
    EXPECT_EQ(engine.cubeFields().unusedFields.item(0)->fieldName(), QStringLiteral("D3"));

    // An unknown field name makes build throw and leaves the engine inactive.
    engine.rows().add(QStringLiteral("Nope"));
    try {
        engine.build();
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверное имя поля Nope"));
    }
    EXPECT_FALSE(engine.active());
    // A failed build leaves nothing for the views to trip over.
    engine.setHideEmptyCols(false);
    // Hiding is off here, so a zero column count shows that the grids are empty rather than merely
    // hidden.
    EXPECT_EQ(engine.gridCells().colCount(), 0);
    EXPECT_EQ(engine.engineCells().rowCount(), 0);
    // Restores the hiding used in the rest of the test.
    engine.setHideEmptyCols(true);

    // Source going inactive takes the engine down first.
    engine.rows().remove(engine.rows().count() - 1);
    // With the bad field removed, the rebuild succeeds.
    engine.build();
    EXPECT_TRUE(engine.active());
    src.open();   // reloading takes built cubes down with the old columns
    EXPECT_FALSE(engine.active());
    engine.build();
    // Deactivating the source likewise deactivates a built engine.
    src.setActive(false);
    EXPECT_FALSE(engine.active());
}

namespace {

// Every cell of two engines, keyed by the texts of its positions: counts,
// every aggregate to the bit, each case as the views show it, and records.
void expectSameCells(const TCubeEngine& moved, const TCubeEngine& fresh)
{
    // Maps each existing cell to its column and row texts, so engines whose positions are numbered
    // differently can still be compared.
    auto cellsOf = [](const TCubeEngine& e) {
        std::map<std::pair<QStringList, QStringList>, const TCubeEngineMatrixElement*> out;
        for (qint64 c = 0; c <= e.colHeader().size(); ++c)
            for (qint64 r = 0; r <= e.rowHeader().size(); ++r)
                if (auto* cell = e.matrix().getCell(c, r))
                    out[{e.colHeader().decodePosition(c), e.rowHeader().decodePosition(r)}] = cell;
        return out;
    };
    const auto a = cellsOf(moved), b = cellsOf(fresh);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(moved.selectedCount(), fresh.selectedCount());
    EXPECT_EQ(moved.matrix().visibleColCount(), fresh.matrix().visibleColCount());
    EXPECT_EQ(moved.matrix().visibleRowCount(), fresh.matrix().visibleRowCount());
    // Uses EXPECT_EQ, not a tolerance: the edited cube must match the full build bit for bit.
    for (const auto& [key, x] : a) {
        const auto it = b.find(key);
        // On failure, prints the key with its levels joined by '/'.
        ASSERT_NE(it, b.end()) << key.first.join(u'/').toStdString() << " " << key.second.join(u'/').toStdString();
        const TCubeEngineMatrixElement* y = it->second;
        EXPECT_EQ(x->count(), y->count());
        // The case count comes from the moved engine's cell, and the fresh cell is read at the
        // same indexes.
        for (int j = 0; j < int(x->caseCount()); ++j) {
            EXPECT_EQ(x->sum(j), y->sum(j));
            EXPECT_EQ(x->min(j), y->min(j));
            EXPECT_EQ(x->max(j), y->max(j));
            EXPECT_EQ(x->avg(j), y->avg(j));
            EXPECT_EQ(moved.caseValue(*x, j), fresh.caseValue(*y, j));
        }
        // Both cells must list the same records in the same order.
        EXPECT_TRUE(std::equal(x->records().begin(), x->records().end(), y->records().begin(), y->records().end()));
    }
}

} // namespace

TEST(CubeEngine, RearrangedCubeMatchesFullBuild)
{
    // Each edit of the axes against a fresh engine built straight into the
    // arrangement it leads to, for every aggregation and with filters.
    const struct {
        std::vector<int> rows, cols;
        // The axis edit handed to CubeApplyDrop on the already built engine.
        TCubeDrop drop;
        // Used both for F0's case and for the case filter's aggregation.
        TAggregationType type;
        // Whether the D1 filter and the case filter take effect in both engines.
        bool filtered;
        bool changeFilterFirst;   // a filter edited after the build, before the drop
    } cases[] = {
        {{0, 1}, {2}, {cdtRows, 1, cdtCols, -1, dzLeft}, atSum, false, false},
        {{0, 1}, {2}, {cdtRows, 1, cdtCols, 0, dzLeft}, atMin, false, false},
        {{0}, {2, 3}, {cdtCols, 0, cdtRows, 0, dzRight}, atMax, false, false},
        {{0, 1, 3}, {2}, {cdtRows, 2, cdtRows, 0, dzLeft}, atAvg, false, false},
        {{0, 1}, {2}, {cdtRows, 0, cdtCols, 0, dzMiddle}, atCount, true, false},
        {{1}, {0, 3}, {cdtCols, 1, cdtRows, 0, dzLeft}, atAvg, true, false},
        {{0, 1}, {2}, {cdtRows, 1, cdtUnused, 0, dzLeft}, atSum, false, false},
        {{0}, {2}, {cdtUnused, 0, cdtRows, -1, dzLeft}, atMin, true, false},
        {{0, 1}, {2}, {cdtRows, 1, cdtCols, -1, dzLeft}, atSum, true, true},
    };
    // Seed 11 gives different rows from the first test.
    Data data(400, 11);
    TCubeSource src;
    setUpSource(src, data);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        // Gives both engines identical sources, axes, cases and filters. The filters are always
        // configured, so filtered alone decides whether they apply.
        auto arrange = [&](TCubeEngine& e) {
            e.setCubeSource(&src);
            for (int d : c.rows)
                e.rows().add(QStringLiteral("D%1").arg(d));
            for (int d : c.cols)
                e.cols().add(QStringLiteral("D%1").arg(d));
            e.cases().add(QStringLiteral("F0"), c.type);
            e.cases().add(QStringLiteral("F1"), atSum);
            e.setDimensionFilter(QStringLiteral("D1"), {QStringLiteral("B"), QStringLiteral("<...>")});
            e.caseFilter().dimensionName = QStringLiteral("D0");
            e.caseFilter().caseName = QStringLiteral("F0");
            e.caseFilter().aggregationType = c.type;
            e.caseFilter().filterType = ftGreate;
            // Lower bounds for ftGreate: 20 for atCount, -45 for atMin and 10 otherwise.
            e.caseFilter().min = c.type == atCount ? 20 : c.type == atMin ? -45 : 10;
            e.setFiltered(c.filtered);
        };
        TCubeEngine moved;
        arrange(moved);
        moved.build();
        // The moved engine was built with the old D1 filter, so matching the fresh engine requires
        // the drop to use the new one.
        if (c.changeFilterFirst)
            moved.setDimensionFilter(QStringLiteral("D1"), {QStringLiteral("a")});
        // CubeApplyDrop must report success and leave the engine active.
        ASSERT_TRUE(CubeApplyDrop(moved, c.drop));
        ASSERT_TRUE(moved.active());

        TCubeEngine fresh;
        arrange(fresh);
        // The fresh engine receives the new filter before its only build.
        if (c.changeFilterFirst)
            fresh.setDimensionFilter(QStringLiteral("D1"), {QStringLiteral("a")});
        // The fresh engine copies the axes the drop produced, then builds once from scratch.
        fresh.rows().assign(moved.rows());
        fresh.cols().assign(moved.cols());
        fresh.build();
        expectSameCells(moved, fresh);

        // Back again by transposing twice.
        moved.transpose();
        // Two transposes restore the arrangement, so the cube must again equal the fresh build.
        moved.transpose();
        expectSameCells(moved, fresh);
    }
}
