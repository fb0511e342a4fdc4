// A table's written rows read anew by their keys, the others kept.
#include "platform/db/sql_table.h"
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_write_watch.h"

#include <QHash>
#include <QSet>
#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace {

// Keys asked for in one statement.
constexpr int kKeysPerRead = 200;

QString rowKeyText(const TRecordStore& st, TRowId row, const std::vector<int>& columns)
{
    QString text;
    for (int c : columns) {
        const QVariant v = st.canonicalValue(row, c);
        text += v.isValid() ? v.toString() : QStringLiteral("\x1E");
        text += QChar(0x1F);
    }
    return text;
}

QString valuesKeyText(const QVariantList& canonical)
{
    QString text;
    for (const QVariant& v : canonical) {
        text += v.isValid() ? v.toString() : QStringLiteral("\x1E");
        text += QChar(0x1F);
    }
    return text;
}

bool integerStorage(TRecordStore::Storage storage)
{
    return storage == TRecordStore::Storage::Int32 || storage == TRecordStore::Storage::Int64;
}

} // namespace

QString TSqlTable::rowIdColumn(TSqlDatabase& db) const
{
    if (db.kind() != TDbKind::SQLite)
        return {};
    // A single INTEGER PRIMARY KEY column is the row id itself.
    const TColumnInfo* key = nullptr;
    for (const TColumnInfo& c : m_columns)
        if (c.primaryKey) {
            if (key)
                return {};
            key = &c;
        }
    if (!key || key->declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        return {};
    const QStringList own = splitFieldNames(m_keyFields);
    if (!own.isEmpty() && (own.size() != 1 || own.first().compare(key->name, Qt::CaseInsensitive) != 0))
        return {};
    // A unique index lets an INSERT or UPDATE OR REPLACE delete rows that no
    // hook reports.
    QSqlQuery q(db.qtDatabase());
    if (!q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(m_quotedTable)))
        return {};
    while (q.next())
        if (q.value(2).toInt() != 0)
            return {};
    return key->name;
}

bool TSqlTable::refreshRows(const TWrittenRows& written)
{
    if (!written.known || !active() || state() != TDataSetState::dsBrowse || !store() || m_quotedTable.isEmpty())
        return false;
    QStringList keys;
    if (!written.keys.isEmpty() && !keysOfWritten(written, keys))
        return false;
    // refresh() reads these rows only, and tells the views as it does after
    // reading all of them.
    m_written = &written;
    m_writtenKeys = keys;
    const auto done = qScopeGuard([this] {
        m_written = nullptr;
        m_writtenKeys.clear();
    });
    refresh();
    return true;
}

bool TSqlTable::keysOfWritten(const TWrittenRows& written, QStringList& keys)
{
    TSqlDatabase& db = openedDatabase();
    if (written.byRowId) {
        const QString rowId = rowIdColumn(db);
        if (rowId.isEmpty())
            return false;
        for (const char* name : {"ROWID", "OID", "_ROWID_"})
            if (written.updatedColumns.contains(QLatin1String(name)))
                return false;
        if (written.updatedColumns.contains(rowId.toUpper()))
            return false;
        keys << rowId;
    } else {
        keys = ownKeyColumns();
        QStringList upper;
        for (const QString& k : std::as_const(keys))
            upper << k.toUpper();
        if (keys.isEmpty() || upper != written.keyColumns)
            return false;
    }
    for (const QString& k : std::as_const(keys))
        if (store()->columnOf(k) < 0)
            return false;
    return true;
}

void TSqlTable::readWritten(const TWrittenRows& written, const QStringList& keys)
{
    TSqlDatabase& db = openedDatabase();
    TRecordStore& st = *store();
    std::vector<int> columns;
    for (const QString& k : keys)
        columns.push_back(st.columnOf(k));
    // The key values as the rows hold them.
    QList<QVariantList> wanted;
    QHash<QString, int> wantedByText;
    for (const QVariantList& values : written.keys) {
        QVariantList canonical;
        for (size_t i = 0; i < columns.size(); ++i)
            canonical << toCanonical(values.value(int(i)), st.columnType(columns[i]));
        wantedByText.insert(valuesKeyText(canonical), int(wanted.size()));
        wanted << canonical;
    }

    // The rows held now under those keys.
    const std::vector<TRowId> before = st.order();
    QHash<int, TRowId> held;
    if (columns.size() == 1 && integerStorage(st.storage(columns[0]))) {
        QHash<qint64, int> byNumber;
        qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
        for (int i = 0; i < wanted.size(); ++i) {
            const qint64 key = wanted[i].first().toLongLong();
            byNumber.insert(key, i);
            low = std::min(low, key);
            high = std::max(high, key);
        }
        // Only rows within the keys' range are looked up: a row added past
        // the others passes over the rest at the speed of memory.
        std::vector<TRowId> candidates;
        if (!wanted.isEmpty())
            st.rowsWithIntIn(before, columns[0], low, high, candidates);
        for (TRowId row : candidates)
            if (const auto it = byNumber.constFind(st.intValue(row, columns[0])); it != byNumber.cend())
                held.insert(*it, row);
    } else {
        for (TRowId row : before)
            if (const auto it = wantedByText.constFind(rowKeyText(st, row, columns)); it != wantedByText.cend())
                held.insert(*it, row);
    }

    // The rows as they are now, appended after the others.
    try {
        readKeys(db, columns, wanted);
    } catch (...) {
        // A read stopped half-way leaves the rows as they were.
        while (st.rowCount() > int(before.size()))
            st.deleteRow(st.order().back());
        throw;
    }

    // Each row read takes the place of the one held under its key, or goes
    // in key order among the others; a key no row answers is gone.
    const std::vector<TRowId> fresh(st.order().begin() + qsizetype(before.size()), st.order().end());
    QSet<int> answered;
    for (TRowId row : fresh) {
        const int i = wantedByText.value(rowKeyText(st, row, columns), -1);
        TRowId target = held.value(i, kNoRow);
        if (i >= 0)
            answered.insert(i);
        if (target == kNoRow) {
            // Rows are read in key order: the first held row past the key.
            const auto firstAfter = std::upper_bound(before.begin(), before.end(), row,
                                                     [&](TRowId a, TRowId b) {
                                                         for (int c : columns)
                                                             if (const int cmp = st.compare(a, b, c))
                                                                 return cmp < 0;
                                                         return false;
                                                     });
            TRowId place = kNoRow;
            for (auto it = firstAfter; it != before.end() && place == kNoRow; ++it)
                if (st.isLive(*it))
                    place = *it;
            target = st.insertRowBefore(place);
        }
        for (int c = 0; c < st.columnCount(); ++c)
            st.setCanonical(target, c, st.canonicalValue(row, c));
        st.deleteRow(row);
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (!answered.contains(it.key()))
            st.deleteRow(it.value());
    st.notifyChanged(this);
}

void TSqlTable::readKeys(TSqlDatabase& db, const std::vector<int>& columns, const QList<QVariantList>& wanted)
{
    QStringList cols;
    for (const TFieldDef& d : fieldDefs())
        cols << db.quoteIdentifier(d.name);
    for (int from = 0; from < wanted.size(); from += kKeysPerRead) {
        const int to = std::min<int>(int(wanted.size()), from + kKeysPerRead);
        QStringList terms;
        QVariantList values;
        for (int i = from; i < to; ++i) {
            QStringList parts;
            for (size_t k = 0; k < columns.size(); ++k) {
                parts << db.quoteIdentifier(fieldDefs().at(columns[k]).name) + QStringLiteral(" = ?");
                values << toSqlValue(db.kind(), fieldDefs().at(columns[k]).dataType, wanted[i][int(k)]);
            }
            terms << QStringLiteral("(") + parts.join(QStringLiteral(" AND ")) + QStringLiteral(")");
        }
        runSelect(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(cols.join(QStringLiteral(", ")), m_quotedTable, terms.join(QStringLiteral(" OR "))),
                  values);
        bindResultToStore();
        fetchRows(-1);
    }

}
