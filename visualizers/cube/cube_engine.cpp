/*
 * Builds a cube from a source's cache and notifies attached data links. build binds each axis
 * dimension to a cache column, then selects records through the dimension filters and an optional
 * case filter. It groups the selected records by their full combination of axis values, with a
 * per-case sum, minimum and maximum, and folds those groups into every header position they reach
 * in the matrix. Transposing or rearranging keeps the grouping when canReuse finds the same cache
 * generation, dimension set, facts and filters. While loading, setActive only records the wish and
 * loaded() performs the build.
 */
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/cube_texts.h"
#include <algorithm>

// ---- TCubeDataLink ----

TCubeDataLink::~TCubeDataLink()
{
    // Detaching removes this link from its engine's list, so the engine keeps no pointer to a
    // destroyed link.
    setEngine(nullptr);
}

void TCubeDataLink::setEngine(TCubeEngine* engine)
{
    // Re-attaching to the same engine does nothing, so it causes no extra refresh.
    if (engine == m_engine)
        return;
    if (m_engine)
        m_engine->removeLink(this);
    m_engine = engine;
    if (m_engine) {
        m_engine->addLink(this);
        // A link that joins an engine mid-load is refreshed later, when loaded() calls
        // refreshPresentation.
        if (!m_engine->isLoading())
            refresh();
    }
}

void TCubeFields::clear()
{
    rowFields.clear();
    colFields.clear();
    unusedFields.clear();
}

// ---- TCubeEngine ----

struct TCubeEngine::Groups
{
    // What the grouping was made from.
    const TCubeCacheBase* cache = nullptr;
    quint64 generation = 0;
    // Sorted and without duplicates, so the same dimensions on swapped axes compare equal in
    // canReuse.
    std::vector<const TCubeCacheStrCol*> dims;   // distinct, sorted
    TCubeFltCols facts;                          // per case
    bool filtered = false;
    std::vector<std::pair<QString, QStringList>> filters;
    TCubeCaseFilter caseFilter;
    // The selection length the groups were made from. resetState zeroes m_selectedCount, which is
    // restored from here when the groups are reused.
    int selectedCount = 0;

    // Per group, in order of first appearance in the selection: its first
    // record, its record count and per case its sum, minimum and maximum.
    std::vector<qint32> first;
    std::vector<qint64> size;
    std::vector<double> agg;
};

void TCubeEngine::SourceLink::sourceDeactivating()
{
    // Deactivating the source always closes the cube and refreshes its views.
    engine->setActive(false);
}

void TCubeEngine::SourceLink::sourceDestroying()
{
    if (engine->active())
        engine->setActive(false);
}

TCubeEngine::TCubeEngine(QObject* owner)
    : QObject(owner),
      m_gridCells(std::make_unique<TCubeGridCells>(*this)),
      m_gridHeaders(std::make_unique<TCubeGridHeaders>(*this)),
      m_engineCells(std::make_unique<TCubeEngineCells>(*this)),
      m_chartInfo(std::make_unique<TCubeChartInfo>(*this))
{
    m_matrix.setHideEmptyCols(true);
    m_matrix.setHideEmptyRows(true);
    // The gatherer lets the matrix ask which selected records fall in a cell; gatherRecords
    // answers.
    m_matrix.setRecordGatherer([this](qint64 col, qint64 row, std::vector<qint32>& out) {
        gatherRecords(col, row, out);
    });
}

TCubeEngine::~TCubeEngine()
{
    // Each setEngine(nullptr) calls removeLink, which shrinks m_links, so the loop ends once every
    // link has detached.
    while (!m_links.empty())
        m_links.back()->setEngine(nullptr);
    m_sourceLink.setSource(nullptr);
    m_matrix.clear();
}

void TCubeEngine::setCubeSource(TCubeSource* source)
{
    m_sourceLink.setSource(source);
}

void TCubeEngine::setActive(bool on)
{
    // While loading, only the requested state is stored; loaded() acts on it.
    if (m_loading) {
        m_active = on;
        return;
    }
    if (!on) {
        close();
        refreshPresentation();
        m_active = false;
        return;
    }
    // build sets m_active itself once it succeeds. If it throws, the views are refreshed here
    // before the error goes on.
    m_active = false;
    try {
        build();
    } catch (...) {
        refreshPresentation();
        throw;
    }
}

void TCubeEngine::loaded()
{
    m_loading = false;
    // The wish is read before m_active is cleared, since build starts from an inactive engine.
    const bool want = m_active;
    m_active = false;
    if (want) {
        try {
            // Only EQnError is swallowed; any other exception leaves loaded() with m_loading
            // already false.
            build();
        } catch (const EQnError&) {
            // A cube read from a stream stays inactive when it cannot build.
        }
    }
    refreshPresentation();
}

void TCubeEngine::resetState()
{
    // Nothing may keep pointing into a cache that is about to change.
    m_cubeFields.clear();
    m_matrix.setColCount(0);
    m_matrix.setRowCount(0);
    m_matrix.clear();
    m_colHeader.clear();
    m_rowHeader.clear();
    m_colColumns.clear();
    m_rowColumns.clear();
    m_chartInfo->clear();
    m_selectedCount = 0;
    // Both the current and the kept groups refer to the cache, so both are dropped.
    m_groups.reset();
    m_reuse.reset();
    m_active = false;
}

void TCubeEngine::close()
{
    resetState();
    refreshPresentation();
}

void TCubeEngine::rebuildArrangement()
{
    // Groups are kept only from an active build. Their selected count is saved because close()
    // zeroes m_selectedCount.
    std::unique_ptr<Groups> keep;
    if (m_active && m_groups) {
        keep = std::move(m_groups);
        keep->selectedCount = m_selectedCount;
        // Asks the matrix to keep its buffers through close(); build's failure handler turns this
        // back off.
        m_matrix.setKeepBuffers(true);
    }
    close();
    // Assigned after close(), because close() through resetState drops m_reuse. build then decides
    // through canReuse whether the kept groups still apply.
    m_reuse = std::move(keep);
    build();
}

void TCubeEngine::addLink(TCubeDataLink* link)
{
    // A link added twice stays listed once, so it is refreshed once.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TCubeEngine::removeLink(TCubeDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TCubeEngine::refreshPresentation()
{
    if (m_loading)
        return;
    // Iterating a copy lets a link's refresh attach or detach links without breaking the loop.
    const std::vector<TCubeDataLink*> links = m_links;
    for (TCubeDataLink* link : links)
        link->refresh();
    if (m_onRefreshPresentation)
        m_onRefreshPresentation(this);
}

void TCubeEngine::transpose()
{
    // Each pass moves the current first column dimension to the end of rows. With columns [A, B]
    // and rows [C], rows become [C, A, B]. The first nr = 3 - 2 = 1 entry then moves back, leaving
    // columns [C] and rows [A, B].
    const int nc = m_cols.count();
    for (int i = 0; i < nc; ++i) {
        m_rows.add()->assign(*m_cols.item(0));
        m_cols.remove(0);
    }
    // The former rows are now at the head of Rows.
    const int nr = m_rows.count() - nc;
    for (int i = 0; i < nr; ++i) {
        m_cols.add()->assign(*m_rows.item(0));
        m_rows.remove(0);
    }
    // The same dimensions on other axes: the groups of the last build serve.
    if (m_active && m_groups) {
        m_groups->selectedCount = m_selectedCount;
        m_reuse = std::move(m_groups);
    }
    // canReuse compares the sorted dimension set, so a plain swap of axes passes it and only the
    // matrix is refilled.
    build();
}

void TCubeEngine::setDimensionFilter(const QString& fieldName, const QStringList& values)
{
    // An existing filter is matched by exact field name and its values are replaced. Nothing is
    // rebuilt until the next build.
    const int i = m_filters.indexOfField(fieldName);
    TCubeDimensionFilter* f = i >= 0 ? m_filters.item(i) : m_filters.add();
    f->fieldName = fieldName;
    f->setAcceptValues(values);
}

void TCubeEngine::clearFilters()
{
    m_filters.clear();
    // Emptying the dimension name turns the case filter off, since selectRecords skips it then;
    // its test settings stay.
    m_caseFilter.dimensionName.clear();
    m_caseFilter.caseName.clear();
}

void TCubeEngine::refreshCases()
{
    rebuildVisibleCases();
    refreshPresentation();
}

void TCubeEngine::rebuildVisibleCases()
{
    m_visibleCaseNames.clear();
    m_visibleCaseItems.clear();
    m_visibleCaseIndex.clear();
    for (int i = 0; i < m_cases.count(); ++i) {
        TCubeCase* c = m_cases.item(i);
        if (!c->visible)
            continue;
        m_visibleCaseNames.append(c->fieldName);
        m_visibleCaseItems.push_back(c);
        m_visibleCaseIndex.push_back(i);
    }
}

double TCubeEngine::caseValue(const TCubeEngineMatrixElement& cell, int caseIndex) const
{
    // Count reports the cell's record count whatever the case's field; the other types read the
    // cell's per-case aggregate for this index.
    switch (m_cases.item(caseIndex)->aggregationType) {
    case atSum: return cell.sum(caseIndex);
    case atMin: return cell.min(caseIndex);
    case atMax: return cell.max(caseIndex);
    case atAvg: return cell.avg(caseIndex);
    case atCount: return double(cell.count());
    }
    return 0;
}

QString TCubeEngine::caseCaption(const TCubeCase& c) const
{
    const TCubeCacheBase* cache = m_matrix.cache();
    if (!cache)
        return QString();
    const int k = cache->indexOfFact(c.fieldName);
    // Empty when no cache is bound or the case names no fact column.
    return k >= 0 ? cache->factColumn(k)->displayLabel : QString();
}

void TCubeEngine::build()
{
    // The kept groups are taken out first, so neither a failing build nor a later one can pick up
    // a stale grouping.
    std::unique_ptr<Groups> reuse = std::move(m_reuse);
    // The hook runs before the source is checked or opened.
    if (m_beforeBuild)
        m_beforeBuild(this);
    m_active = false;
    TCubeSource* source = cubeSource();
    if (!source)
        raiseCubeError(TCubeText::errCubeSourceNotAssigned);
    if (!source->active())
        source->open();
    TCubeCacheBase& cache = source->cache();

    try {
        bindAxes(cache);
        // Reused groups skip both record passes. Their selected count replaces the zeroed one,
        // since m_selectedRecords still holds that selection and only the count was reset.
        if (reuse && canReuse(*reuse, cache)) {
            m_selectedCount = reuse->selectedCount;
            m_groups = std::move(reuse);
        } else {
            reuse.reset();
            m_groups.reset();
            selectRecords(cache);
            groupRecords(cache);
        }
        fillMatrix();
        rebuildVisibleCases();
        rebuildCubeFields(cache);
        m_chartInfo->prepare();
    } catch (...) {
        // Any failure in these steps leaves the engine inactive with no groups, headers or cells,
        // and releases buffers kept for reuse.
        resetState();
        m_matrix.setKeepBuffers(false);
        m_matrix.clear();
        throw;
    }

    // Active is set only after every step succeeded, so hooks and views see a complete build.
    m_active = true;
    if (m_afterBuild)
        m_afterBuild(this);
    refreshPresentation();
}

void TCubeEngine::bindAxes(TCubeCacheBase& cache)
{
    // Headers are cleared before their caches and field lists are set; calculate() then sizes
    // them.
    m_colHeader.clear();
    m_rowHeader.clear();
    m_colHeader.setCache(&cache);
    m_rowHeader.setCache(&cache);
    m_colColumns.clear();
    m_rowColumns.clear();
    for (int i = 0; i < m_cols.count(); ++i) {
        const QString& name = m_cols.item(i)->fieldName();
        const int k = cache.indexOfDim(name);
        // An axis naming a field that is not a dimension column of the cache stops the build with
        // an error.
        if (k < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, name);
        m_colColumns.push_back(cache.dimColumn(k));
        m_colHeader.fields.append(name);
    }
    for (int i = 0; i < m_rows.count(); ++i) {
        const QString& name = m_rows.item(i)->fieldName();
        const int k = cache.indexOfDim(name);
        if (k < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, name);
        m_rowColumns.push_back(cache.dimColumn(k));
        m_rowHeader.fields.append(name);
    }
    m_colHeader.calculate();
    m_rowHeader.calculate();
    m_matrix.clear();
    m_matrix.setCache(&cache);
    m_matrix.bindFacts(m_cases);
    m_matrix.setCaseCount(m_cases.count());
    // Each axis gets one position more than its header size. groupRecords files a record at that
    // extra position when the axis has no dimensions.
    m_matrix.setColCount(m_colHeader.size() + 1);
    m_matrix.setRowCount(m_rowHeader.size() + 1);
}

void TCubeEngine::selectRecords(TCubeCacheBase& cache)
{
    // Selected record indexes go here in ascending order; only the first m_selectedCount entries
    // are meaningful.
    m_selectedRecords.assign(size_t(cache.recordCount()), 0);
    m_selectedCount = 0;
    const int dimCount = cache.dimCount();
    const int recCount = cache.recordCount();
    // Accept flags per value of every dimension column.
    std::vector<std::vector<char>> accept(static_cast<size_t>(dimCount));
    std::vector<int> filterCols;   // columns some filter names
    for (int k = 0; k < dimCount; ++k) {
        const TCubeCacheStrCol* col = cache.dimColumn(k);
        const int fi = m_filters.indexOfField(cache.dimNames()[k]);
        // A column that no filter names accepts every value.
        if (fi < 0) {
            accept[size_t(k)].assign(size_t(col->valueCount()), 1);
            continue;
        }
        TCubeDimensionFilter* f = m_filters.item(fi);
        f->fieldNo = k;
        // The accepted texts, matched ignoring letter case like the value lists.
        std::vector<char> flags(size_t(col->valueCount()), 0);
        for (const QString& text : f->acceptValues()) {
            // indexOf ignores case, and accepted texts absent from the column are skipped.
            const int v = col->indexOf(text);
            if (v >= 0)
                flags[size_t(v)] = 1;
        }
        accept[size_t(k)].swap(flags);
        filterCols.push_back(k);
    }
    // A filter naming no column of the cache selects by nothing.
    for (int i = 0; i < m_filters.count(); ++i)
        if (cache.dimNames().indexOf(m_filters.item(i)->fieldName) < 0)
            m_filters.item(i)->fieldNo = -1;

    // The case filter is on only when it names a dimension, and both that dimension and its fact
    // must exist in the cache.
    int caseDim = -1;
    const TCubeCacheFltCol* caseCol = nullptr;
    if (!m_caseFilter.dimensionName.isEmpty()) {
        caseDim = cache.indexOfDim(m_caseFilter.dimensionName);
        if (caseDim < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, m_caseFilter.dimensionName);
        const int f = cache.indexOfFact(m_caseFilter.caseName);
        if (f < 0)
            raiseCubeError(TCubeText::errInvalidFieldName, m_caseFilter.caseName);
        caseCol = cache.factColumn(f);
    }

    std::vector<const qint32*> filterOrds;
    std::vector<const char*> filterAccept;
    for (int k : filterCols) {
        filterOrds.push_back(cache.dimColumn(k)->recordOrdinals());
        filterAccept.push_back(accept[size_t(k)].data());
    }
    const qint32* caseOrds = caseDim >= 0 ? cache.dimColumn(caseDim)->recordOrdinals() : nullptr;

    // One pass over all records. With m_filtered off, every record is selected and both the
    // dimension and case filters are ignored.
    auto select = [&]() {
        m_selectedCount = 0;
        qint32* out = m_selectedRecords.data();
        const size_t nf = filterOrds.size();
        const char* caseAccept = caseDim >= 0 ? accept[size_t(caseDim)].data() : nullptr;
        for (int r = 0; r < recCount; ++r) {
            // A record passes when every filtered column accepts its value and, when set, the case
            // dimension accepts its value too.
            if (m_filtered) {
                bool pass = true;
                for (size_t f = 0; f < nf && pass; ++f)
                    pass = filterAccept[f][filterOrds[f][r]] != 0;
                if (pass && caseAccept)
                    pass = caseAccept[caseOrds[r]] != 0;
                if (!pass)
                    continue;
            }
            out[m_selectedCount++] = r;
        }
    };
    select();
    if (caseDim < 0)
        return;

    // Aggregate the fact per value of the case-filter dimension over pass one.
    const size_t nv = size_t(cache.dimColumn(caseDim)->valueCount());
    std::vector<double> agg(nv, 0.0);
    std::vector<qint64> counts(nv, 0);
    const TAggregationType type = m_caseFilter.aggregationType;
    for (int i = 0; i < m_selectedCount; ++i) {
        const int r = m_selectedRecords[size_t(i)];
        const size_t v = size_t(caseOrds[r]);
        const double x = caseCol->values[size_t(r)];
        // The first record of a value seeds its minimum or maximum, so the starting 0 does not
        // bias them.
        const bool first = counts[v] == 0;
        ++counts[v];
        switch (type) {
        case atSum:
        case atAvg: agg[v] += x; break;
        case atMin: if (first || x < agg[v]) agg[v] = x; break;
        case atMax: if (first || x > agg[v]) agg[v] = x; break;
        case atCount: agg[v] += 1; break;
        }
    }
    char* caseAccept = accept[size_t(caseDim)].data();
    for (size_t v = 0; v < nv; ++v) {
        // The average is compared as an average, not as the sum.
        const double a = type == atAvg ? (counts[v] > 0 ? agg[v] / double(counts[v]) : 0.0) : agg[v];
        // Failing values are cleared in the shared accept flags. A value that no selected record
        // holds is tested with the aggregate 0.
        if (!m_caseFilter.passes(a))
            caseAccept[v] = 0;
    }
    // The second pass applies the cleared flags, dropping the records of failing values.
    select();
}

void TCubeEngine::snapshotInputs(Groups& g, const TCubeCacheBase& cache) const
{
    // Records everything the grouping depends on, so canReuse can compare a past snapshot with the
    // current inputs.
    g.cache = &cache;
    g.generation = cache.generation();
    g.dims.assign(m_colColumns.begin(), m_colColumns.end());
    g.dims.insert(g.dims.end(), m_rowColumns.begin(), m_rowColumns.end());
    std::sort(g.dims.begin(), g.dims.end());
    g.dims.erase(std::unique(g.dims.begin(), g.dims.end()), g.dims.end());
    g.facts = m_matrix.factColumns();
    g.filtered = m_filtered;
    g.filters.clear();
    for (int i = 0; i < m_filters.count(); ++i)
        g.filters.emplace_back(m_filters.item(i)->fieldName, m_filters.item(i)->acceptValues());
    g.caseFilter = m_caseFilter;
}

bool TCubeEngine::canReuse(const Groups& g, const TCubeCacheBase& cache) const
{
    Groups now;
    snapshotInputs(now, cache);
    const TCubeCaseFilter& a = g.caseFilter;
    const TCubeCaseFilter& b = now.caseFilter;
    // Any difference in cache, generation, dimension set, fact columns, filter flag, dimension
    // filters or case filter settings forces a fresh grouping. The saved count must also fit the
    // current selection buffer.
    return g.cache == now.cache && g.generation == now.generation && g.dims == now.dims &&
           g.facts == now.facts && g.filtered == now.filtered && g.filters == now.filters &&
           a.dimensionName == b.dimensionName && a.caseName == b.caseName && a.filterType == b.filterType &&
           a.aggregationType == b.aggregationType && a.min == b.min && a.max == b.max && a.count == b.count &&
           g.selectedCount <= qint64(m_selectedRecords.size());
}

void TCubeEngine::groupRecords(TCubeCacheBase& cache)
{
    auto g = std::make_unique<Groups>();
    snapshotInputs(*g, cache);
    g->selectedCount = m_selectedCount;

    const int lc = int(m_colColumns.size());
    const int lr = int(m_rowColumns.size());
    std::vector<const qint32*> colOrds, rowOrds;
    for (auto* c : m_colColumns)
        colOrds.push_back(c->recordOrdinals());
    for (auto* c : m_rowColumns)
        rowOrds.push_back(c->recordOrdinals());
    // Keys are mixed radix, colLeaf * rowSpan + rowLeaf. With a row header of size 4, rowSpan is
    // 5, so colLeaf 2 with rowLeaf 3 gives key 13.
    const qint64 rowSpan = m_rowHeader.size() + 1;
    const qint64 keySpan = (m_colHeader.size() + 1) * rowSpan;   // < 2^62
    const int n = m_selectedCount;
    const std::vector<qint64>& cw = m_colHeader.weights();
    const std::vector<qint64>& rw = m_rowHeader.weights();

    // Records of one innermost (column, row) pair fall into the same cells.
    // Each group folds its records' facts in selection order.
    const qint64 caseCount = m_matrix.caseCount();
    const size_t w = size_t(3 * caseCount);
    std::vector<const double*> facts;
    for (const TCubeCacheFltCol* f : m_matrix.factColumns())
        facts.push_back(f->values.data());
    // A flat array serves when the key range is at most twice the selection or 65536. For example,
    // 1000 records with keySpan 50000 use the array, while keySpan 100000 uses the hash map.
    const bool dense = keySpan <= std::max<qint64>(qint64(n) * 2, 1 << 16);
    std::vector<qint32> denseMap;
    TInt64IndexMap sparseMap;
    if (dense)
        denseMap.assign(size_t(keySpan), -1);
    std::vector<qint32>& first = g->first;
    std::vector<qint64>& size = g->size;
    std::vector<double>& agg = g->agg;
    // Room for as many groups as there can be, when that is known to be few.
    const size_t most = size_t(dense ? std::min<qint64>(keySpan, n) : std::min<qint64>(n, 1 << 16));
    first.reserve(most);
    size.reserve(most);
    agg.reserve(most * w);
    for (int i = 0; i < n; ++i) {
        const int rec = m_selectedRecords[size_t(i)];
        qint64 s = 0;
        // The column leaf sums each level's ordinal times that level's header weight; an axis
        // without dimensions uses its header size instead.
        for (int l = 0; l < lc; ++l)
            s += colOrds[size_t(l)][rec] * cw[size_t(l)];
        const qint64 colLeaf = lc > 0 ? s : m_colHeader.size();
        s = 0;
        for (int l = 0; l < lr; ++l)
            s += rowOrds[size_t(l)][rec] * rw[size_t(l)];
        const qint64 rowLeaf = lr > 0 ? s : m_rowHeader.size();
        const qint64 key = colLeaf * rowSpan + rowLeaf;
        qint32 gi;
        bool fresh = false;
        if (dense) {
            qint32& slot = denseMap[size_t(key)];
            fresh = slot < 0;
            if (fresh)
                slot = qint32(first.size());
            gi = slot;
        } else {
            gi = sparseMap.findOrInsert(key, qint32(first.size()), &fresh);
        }
        // A new group records its first record and seeds the sum, minimum and maximum of each case
        // with that record's value, using w = 3 * caseCount doubles per group.
        if (fresh) {
            first.push_back(rec);
            size.push_back(1);
            agg.resize(agg.size() + w);
            double* a = agg.data() + size_t(gi) * w;
            for (qint64 j = 0; j < caseCount; ++j) {
                const double v = facts[size_t(j)][rec];
                a[3 * j] = a[3 * j + 1] = a[3 * j + 2] = v;
            }
            continue;
        }
        // Each later record adds to the sum and passes a[1] and a[2] through foldMin and foldMax,
        // in selection order.
        ++size[size_t(gi)];
        double* a = agg.data() + size_t(gi) * w;
        for (qint64 j = 0; j < caseCount; ++j, a += 3) {
            const double v = facts[size_t(j)][rec];
            a[0] += v;
            foldMin(a[1], v);
            foldMax(a[2], v);
        }
    }
    m_groups = std::move(g);
}

void TCubeEngine::fillMatrix()
{
    const Groups& g = *m_groups;
    const int lc = int(m_colColumns.size());
    const int lr = int(m_rowColumns.size());
    // Each axis yields one position per level plus one, so a group reaches kc * kr cells. With 2
    // column and 1 row dimensions, that is 3 * 2 = 6.
    const int kc = lc + 1, kr = lr + 1;
    std::vector<const qint32*> colOrds, rowOrds;
    for (auto* c : m_colColumns)
        colOrds.push_back(c->recordOrdinals());
    for (auto* c : m_rowColumns)
        rowOrds.push_back(c->recordOrdinals());
    const size_t groups = g.first.size();

    // Every group's cells, found once: first the slots of its positions on
    // each axis, then each cell folds in its groups' aggregates in group
    // order (the order a scan of the records would give).
    m_matrix.beginFill(m_colHeader.size() + 1, m_rowHeader.size() + 1,
                       std::min<qint64>(qint64(groups) * kc, m_colHeader.size() + 1),
                       std::min<qint64>(qint64(groups) * kr, m_rowHeader.size() + 1));
    std::vector<int> ords(size_t(std::max(lc, lr)) + 1);
    std::vector<qint64> colPos(static_cast<size_t>(kc)), rowPos(static_cast<size_t>(kr));
    // All records of a group share their axis ordinals, so the first record's positions stand for
    // the whole group.
    auto positionsOf = [&](int rec) {
        for (int l = 0; l < lc; ++l)
            ords[size_t(l)] = colOrds[size_t(l)][rec];
        m_colHeader.getPositions(ords.data(), colPos.data());
        for (int l = 0; l < lr; ++l)
            ords[size_t(l)] = rowOrds[size_t(l)][rec];
        m_rowHeader.getPositions(ords.data(), rowPos.data());
    };
    // The first pass finds every group's slots on each axis, the second
    // folds each group into its cells in group order (the order a scan of the
    // records would give).
    std::vector<qint32> colSlots(groups * size_t(kc)), rowSlots(groups * size_t(kr));
    for (size_t i = 0; i < groups; ++i) {
        positionsOf(g.first[i]);
        for (int c = 0; c < kc; ++c)
            colSlots[i * size_t(kc) + size_t(c)] = m_matrix.colSlot(colPos[size_t(c)]);
        for (int r = 0; r < kr; ++r)
            rowSlots[i * size_t(kr) + size_t(r)] = m_matrix.rowSlot(rowPos[size_t(r)]);
    }
    // Makes room for the most merges the second pass can make: one per group and position pair.
    m_matrix.beginCells(qint64(groups) * kc * kr);
    const size_t w = size_t(3 * m_matrix.caseCount());
    // Each group merges its record count and aggregates into every one of its cells.
    for (size_t i = 0; i < groups; ++i) {
        const qint32* cs = colSlots.data() + i * size_t(kc);
        const qint32* rs = rowSlots.data() + i * size_t(kr);
        const double* a = g.agg.data() + i * w;
        for (int c = 0; c < kc; ++c)
            for (int r = 0; r < kr; ++r)
                m_matrix.mergeInto(cs[c], rs[r], g.size[i], a);
    }
    m_matrix.endFill();
}

void TCubeEngine::gatherRecords(qint64 col, qint64 row, std::vector<qint32>& out) const
{
    // A record is in a cell when it has every value the cell's positions
    // name; the selection is in record order, as the cells list them.
    std::vector<const qint32*> ords;
    std::vector<int> wanted;
    std::vector<int> digits;
    auto constrain = [&](const TCubeHeader& h, const std::vector<TCubeCacheStrCol*>& cols, qint64 position) {
        // decodeDigits gives one entry per level, and a negative entry leaves that level
        // unconstrained.
        h.decodeDigits(position, digits);
        for (size_t l = 0; l < cols.size() && l < digits.size(); ++l)
            if (digits[l] >= 0) {
                ords.push_back(cols[l]->recordOrdinals());
                wanted.push_back(digits[l]);
            }
    };
    constrain(m_colHeader, m_colColumns, col);
    constrain(m_rowHeader, m_rowColumns, row);
    const size_t nc = ords.size();
    for (int i = 0; i < m_selectedCount; ++i) {
        const qint32 rec = m_selectedRecords[size_t(i)];
        size_t l = 0;
        // Checking a record stops at its first mismatching level; it is kept only when every
        // constraint matched.
        while (l < nc && ords[l][rec] == wanted[l])
            ++l;
        if (l == nc)
            out.push_back(rec);
    }
}

void TCubeEngine::rebuildCubeFields(TCubeCacheBase& cache)
{
    m_cubeFields.clear();
    auto fill = [&](TCubeSourceFields& list, const std::vector<TCubeCacheStrCol*>& cols,
                    const TCubeDimensions& dims) {
        // bindAxes filled cols and dims in the same order, so index i names the same field in
        // both.
        for (size_t i = 0; i < cols.size(); ++i) {
            TCubeSourceField* f = list.add();
            f->setFieldName(dims.item(int(i))->fieldName());
            f->displayLabel = cols[i]->displayLabel;
            f->column = cols[i];
        }
    };
    fill(m_cubeFields.rowFields, m_rowColumns, m_rows);
    fill(m_cubeFields.colFields, m_colColumns, m_cols);
    // Cache dimensions that are on neither axis become the unused fields.
    for (int k = 0; k < cache.dimCount(); ++k) {
        TCubeCacheStrCol* col = cache.dimColumn(k);
        if (std::find(m_rowColumns.begin(), m_rowColumns.end(), col) != m_rowColumns.end() ||
            std::find(m_colColumns.begin(), m_colColumns.end(), col) != m_colColumns.end())
            continue;
        TCubeSourceField* f = m_cubeFields.unusedFields.add();
        f->setFieldName(cache.dimNames()[k]);
        f->displayLabel = col->displayLabel;
        f->column = col;
    }
}

qsizetype TCubeEngine::memoryBytes() const
{
    // Counts capacities rather than sizes, so reserved but unused room is included; the source
    // cache is added when a source is set.
    qsizetype bytes = qsizetype(m_selectedRecords.capacity() * sizeof(qint32)) + m_matrix.memoryBytes();
    if (m_groups)
        bytes += qsizetype(m_groups->first.capacity() * sizeof(qint32) + m_groups->size.capacity() * sizeof(qint64) +
                           m_groups->agg.capacity() * sizeof(double));
    if (const TCubeSource* s = cubeSource())
        bytes += s->cache().memoryBytes();
    return bytes;
}
