/*
 * Orders, filters, compares and searches row ids of a TRecordStore by reading its typed column
 * arrays directly, and hands out store generation numbers. sortRows builds a comparator over the
 * keys that puts nulls first; a descending key flips this, so nulls go last. For a single Int32,
 * Int64 or Double key it instead sorts (value, row) pairs with the null rows set apart.
 * compareValues applies the same rules to canonical key values against one row, and findEqual and
 * rowsWithIntIn scan only the rows they are given. The only state shared between stores is the
 * process-wide generation counter.
 */
#include "platform/dataset/record_store_private.h"

using namespace record_store_internal;

// ---- ordering ----

namespace {
// Shared by every store; fetch_add on the atomic gives each call its own value. It starts at 1, so
// a store's default generation of 0 is never handed out.
std::atomic<quint32> g_generation{1};
}

void TRecordStore::sortRows(std::vector<TRowId>& rows, const std::vector<TSortKey>& keys) const
{
    // With no keys, or fewer than two rows, the given order is left as it is.
    if (keys.empty() || rows.size() < 2)
        return;
    // Each key's column pointer and case flag are resolved once here, not on every comparison.
    struct K { const Column* c; bool desc; Qt::CaseSensitivity cs; };
    std::vector<K> ks;
    for (const TSortKey& k : keys)
        ks.push_back({&col(k.column), k.descending, k.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive});
    auto less = [&](TRowId a, TRowId b) {
        for (const K& k : ks) {
            const Column& c = *k.c;
            const bool na = c.isNull(a), nb = c.isNull(b);
            int r = 0;
            if (na || nb) {
                // Two nulls are equal and a null sorts before a value: a null against 5 gives -1,
                // which a descending key turns into "after".
                r = na == nb ? 0 : (na ? -1 : 1);
            } else {
                switch (c.kind) {
                case Kind::Bool: r = int(c.b[a]) - int(c.b[b]); break;
                case Kind::Int32: r = c.i32[a] < c.i32[b] ? -1 : (c.i32[a] > c.i32[b] ? 1 : 0); break;
                case Kind::Int64: r = c.i64[a] < c.i64[b] ? -1 : (c.i64[a] > c.i64[b] ? 1 : 0); break;
                case Kind::Double: r = c.d[a] < c.d[b] ? -1 : (c.d[a] > c.d[b] ? 1 : 0); break;
                case Kind::Text: {
                    const QStringView sa = c.textAt(a);
                    const QStringView sb = c.textAt(b);
                    r = sa.compare(sb, k.cs);
                    break;
                }
                case Kind::Bytes: r = c.bytes[a].compare(c.bytes[b]); break;
                case Kind::Variant: {
                    // Values QVariant cannot order come back Unordered and count as equal here, so
                    // those rows keep their given order.
                    const auto o = QVariant::compare(c.var[a], c.var[b]);
                    r = o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
                    break;
                }
                }
            }
            // The first key that differs decides. For a descending key the test is swapped: r = -1
            // then returns false, so a goes after b.
            if (r != 0)
                return k.desc ? r > 0 : r < 0;
        }
        // Rows equal on every key are not "less", so stable_sort keeps them in the given order.
        return false;
    };
    // One plain numeric key: sort (key, row) pairs, which keeps the memory walk linear.
    if (ks.size() == 1 && (ks[0].c->kind == Kind::Int32 || ks[0].c->kind == Kind::Int64
                           || ks[0].c->kind == Kind::Double)) {
        const Column& c = *ks[0].c;
        const auto number = [&c](TRowId r) {
            return c.kind == Kind::Int32 ? double(c.i32[r]) : c.kind == Kind::Int64 ? double(c.i64[r]) : c.d[r];
        };
        // Rows already in order (a table read in its key's order, a row put
        // in its place) cost one pass instead of a sort.
        bool inOrder = true;
        // The scan tracks whether it has met a null or a value yet, and the last value it saw.
        bool sawNull = false, sawValue = false;
        double previous = 0;
        // The loop stops as soon as the order is found broken.
        for (size_t i = 0; i < rows.size() && inOrder; ++i) {
            const TRowId r = rows[i];
            if (c.isNull(r)) {
                // Nulls stand first going up, last going down.
                inOrder = ks[0].desc || !sawValue;
                sawNull = true;
                continue;
            }
            const double v = number(r);
            // In descending order a value after a null breaks the order, since nulls belong last
            // there. Otherwise each value must not go against the one before it. For example,
            // descending 9, 7, 7 passes, while 9, null, 3 fails at 3.
            inOrder = !(ks[0].desc && sawNull) && (!sawValue || (ks[0].desc ? v <= previous : v >= previous));
            previous = v;
            sawValue = true;
        }
        if (inOrder)
            return;
        // Null rows are kept apart, and their 0 is never compared.
        std::vector<std::pair<double, TRowId>> nulls;
        std::vector<std::pair<double, TRowId>> pairs;
        pairs.reserve(rows.size());
        for (TRowId r : rows) {
            if (c.isNull(r)) { nulls.push_back({0, r}); continue; }
            const double v = c.kind == Kind::Int32 ? double(c.i32[r])
                           : c.kind == Kind::Int64 ? double(c.i64[r]) : c.d[r];
            pairs.push_back({v, r});
        }
        // Only the value is compared and the sort is stable, so rows with equal values keep their
        // given order, as on the general path.
        if (ks[0].desc)
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        else
            std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Rows are written back with the nulls before the values going up and after them going
        // down. For example, ascending [r1=5, r2=null, r3=2] becomes r2, r3, r1.
        size_t i = 0;
        if (!ks[0].desc)
            for (const auto& p : nulls) rows[i++] = p.second;
        for (const auto& p : pairs) rows[i++] = p.second;
        if (ks[0].desc)
            for (const auto& p : nulls) rows[i++] = p.second;
        return;
    }
    // An already sorted input costs one pass of comparisons and no sort.
    if (std::is_sorted(rows.begin(), rows.end(), less))
        return;
    std::stable_sort(rows.begin(), rows.end(), less);
}

// Results are appended to found, which is not emptied first.
void TRecordStore::rowsWithIntIn(const std::vector<TRowId>& rows, int column, qint64 low, qint64 high,
                                 std::vector<TRowId>& found) const
{
    const Column& c = col(column);
    const auto scan = [&](const auto& values) {
        for (TRowId r : rows)
            if (values[r] >= low && values[r] <= high && !c.isNull(r))
                found.push_back(r);
    };
    if (c.kind == Kind::Int32)
        scan(c.i32);
    else if (c.kind == Kind::Int64)
        scan(c.i64);
    else
        found.insert(found.end(), rows.begin(), rows.end());
}

// Compares at most count keys, and no more than keys or values hold, and returns -1, 0 or 1. The
// value plays the left side, so an invalid (null) value sorts before a non-null row. For example,
// value 3 against a row holding 5 gives -1, and 1 when that key is descending.
int TRecordStore::compareValues(const QVariantList& values, TRowId row, const std::vector<TSortKey>& keys,
                                int count) const
{
    for (int k = 0; k < count && k < int(keys.size()) && k < values.size(); ++k) {
        const Column& c = col(keys[size_t(k)].column);
        const QVariant& v = values[k];
        const bool nv = !v.isValid(), nr = c.isNull(row);
        int r = 0;
        if (nv || nr) {
            r = nv == nr ? 0 : (nv ? -1 : 1);
        } else {
            switch (c.kind) {
            // Value minus row: true against false gives 1.
            case Kind::Bool: r = int(v.toBool()) - int(c.b[row]); break;
            case Kind::Int32:
            case Kind::Int64: {
                const qint64 a = v.toLongLong();
                // The row's Int32 is widened so both integer kinds compare as qint64.
                const qint64 b = c.kind == Kind::Int32 ? c.i32[row] : c.i64[row];
                r = a < b ? -1 : (a > b ? 1 : 0);
                break;
            }
            case Kind::Double: {
                const double a = v.toDouble(), b = c.d[row];
                r = a < b ? -1 : (a > b ? 1 : 0);
                break;
            }
            case Kind::Text: {
                const QString s = v.toString();
                // The row's text is read as a view into the column and is not copied.
                r = QStringView(s).compare(stringValue(row, keys[size_t(k)].column),
                                           keys[size_t(k)].caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
                break;
            }
            case Kind::Bytes: r = v.toByteArray().compare(c.bytes[row]); break;
            case Kind::Variant: {
                const auto o = QVariant::compare(v, c.var[row]);
                r = o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
                break;
            }
            }
            // Text, byte and Bool results are brought to -1/0/1 before the descending flip, so the
            // sign is all callers get.
            r = r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (keys[size_t(k)].descending)
            r = -r;
        if (r != 0)
            return r;
    }
    return 0;
}

// Returns a position within rows, not a row id. Null rows never match on the typed paths.
int TRecordStore::findEqual(const std::vector<TRowId>& rows, int column, const QVariant& v) const
{
    const Column& c = col(column);
    auto scan = [&](auto&& equal) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRowId r = rows[i];
            if (!c.isNull(r) && equal(r))
                return int(i);
        }
        return -1;
    };
    switch (c.kind) {
    case Kind::Bool: { const bool b = v.toBool(); return scan([&](TRowId r) { return bool(c.b[r]) == b; }); }
    case Kind::Int32: {
        const qint64 x = v.toLongLong();
        // A double such as 2.5 cannot equal any stored integer, so the search ends at once with -1
        // instead of matching the converted integer.
        if (v.typeId() == QMetaType::Double && double(x) != v.toDouble())
            return -1;
        return scan([&](TRowId r) { return c.i32[r] == x; });
    }
    case Kind::Int64: {
        const qint64 x = v.toLongLong();
        if (v.typeId() == QMetaType::Double && double(x) != v.toDouble())
            return -1;
        return scan([&](TRowId r) { return c.i64[r] == x; });
    }
    case Kind::Double: { const double x = v.toDouble(); return scan([&](TRowId r) { return c.d[r] == x; }); }
    // Text, Bytes and Variant columns build a QVariant for each row and compare it with ==. A null
    // row yields an invalid QVariant.
    default: {
        for (size_t i = 0; i < rows.size(); ++i)
            if (canonicalValue(rows[i], column) == v)
                return int(i);
        return -1;
    }
    }
}

quint32 TRecordStore::newGeneration()
{
    // fetch_add returns the value before the increment, so the first call gives 1.
    return g_generation.fetch_add(1);
}
