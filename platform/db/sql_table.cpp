/*
 * An editable data set over one named table. loadColumns caches the column list and the quoted
 * table name; doInitFieldDefs turns columns into field definitions, and doOpen selects those
 * fields in key order and reads every row. Posting builds parameterized INSERT, UPDATE or DELETE
 * statements that find rows through keyColumns, and each write reports the touched keys to the
 * write logs so other views can read them anew. Changing the name, or creating or dropping the
 * table, clears both caches so the next use reloads them.
 */
#include "platform/db/sql_table.h"
#include "platform/core/statement_limit.h"
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_write_watch.h"
#include <QSqlError>

TSqlTable::TSqlTable(QObject* owner) : TSqlDataSet(owner)
{
}

TSqlTable::~TSqlTable() = default;

void TSqlTable::setTableName(const QString& name)
{
    if (name == m_tableName)
        return;
    // Closed before the name changes, since the open rows belong to the old table.
    close();
    m_tableName = name;
    m_columns.clear();
    m_quotedTable.clear();
    if (defaultFields() || fields().empty())
        fieldDefs().clear();
}

void TSqlTable::loadColumns()
{
    TSqlDatabase& db = openedDatabase();
    if (m_tableName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Не указано имя таблицы"));
    // The column list and quoted name are loaded together; doOpen and emptyTable reload when one
    // is missing.
    m_columns = db.columns(m_tableName);
    m_quotedTable = db.qualifiedTableName(m_tableName);
}

void TSqlTable::doInitFieldDefs()
{
    loadColumns();
    TFieldDefs defs;
    for (const TColumnInfo& c : m_columns) {
        TFieldDef def = fieldDefFromDeclaredType(c.name, c.declaredType, c.autoIncrement);
        if (def.dataType == TFieldType::ftUnknown) {
            def.dataType = TFieldType::ftString;   // a column without a declared type
            def.size = 255;
        }
        // An auto-increment column is never required, since the insert leaves it for the server to
        // fill.
        def.required = c.notNull && def.dataType != TFieldType::ftAutoInc;
        defs.add(def);
    }
    fieldDefs() = defs;
}

QString TSqlTable::selectSql()
{
    TSqlDatabase& db = openedDatabase();
    QStringList cols;
    // Listing the field names rather than * keeps result columns at the indexes of the field
    // definitions.
    for (const TFieldDef& d : fieldDefs())
        cols << db.quoteIdentifier(d.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), m_quotedTable);
    // Rows come in key order, so the natural order is stable between reads.
    QStringList order;
    // Keys are the given key fields, else the primary key columns; with neither there is no ORDER
    // BY.
    QStringList keys = splitFieldNames(m_keyFields);
    if (keys.isEmpty())
        for (const TColumnInfo& c : m_columns)
            if (c.primaryKey)
                keys << c.name;
    for (const QString& k : keys)
        order << db.quoteIdentifier(k);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

void TSqlTable::doOpen()
{
    if (m_columns.isEmpty() || m_quotedTable.isEmpty())
        loadColumns();
    if (fieldDefs().isEmpty())
        doInitFieldDefs();
    runSelect(selectSql(), {});
    newStore();
    bindResultToStore();
    // A table is read whole: its rows are edited and written back.
    fetchRows(-1);
}

void TSqlTable::doRefresh()
{
    // With m_written set, only the rows under its keys are read again through readWritten, or none
    // when it has no keys; the full reread below is skipped.
    if (m_written) {
        if (!m_written->keys.isEmpty())
            readWritten(*m_written, m_writtenKeys);
        return;
    }
    runSelect(selectSql(), {});
    store()->clear();
    bindResultToStore();
    fetchRows(-1);
}

QStringList TSqlTable::ownKeyColumns() const
{
    // Unlike keyColumns there is no fallback to other columns, so a table without a key gives an
    // empty list.
    QStringList keys = splitFieldNames(m_keyFields);
    if (keys.isEmpty())
        for (const TColumnInfo& c : m_columns)
            if (c.primaryKey)
                keys << c.name;
    return keys;
}

void TSqlTable::reportWritten(TSqlDatabase& db, const QList<const TRowValues*>& rows) const
{
    // The rows a posted record changed go to the write logs of the commands
    // under way, by their keys, so the views over the table read them anew.
    // Its statement names the table: no hooks on the connection, which would
    // make it prepare its statements again at every record.
    if (!TSqlWriteLog::anyAlive())
        return;
    const QString table = PlainTableName(m_tableName);
    const QStringList keys = ownKeyColumns();
    TWrittenRows written = TWrittenRows::ofKey(keys);
    for (const TRowValues* values : rows) {
        QVariantList key;
        for (const QString& name : keys) {
            // Key values are found by field name; a key field missing from the definitions or the
            // row counts as null, and any null part calls forget() on the report.
            const int c = fieldDefs().indexOf(name);
            const QVariant v = c >= 0 && c < values->size() ? values->at(c) : QVariant();
            if (!v.isValid() || v.isNull())
                written.forget();
            key << v;
        }
        written.addKey(key);
    }
    TSqlWriteLog::reportRows(TSqlWrites::keyOf(db), table, written);
}

QStringList TSqlTable::keyColumns() const
{
    QStringList keys = splitFieldNames(m_keyFields);
    if (!keys.isEmpty())
        return keys;
    for (const TColumnInfo& c : m_columns)
        if (c.primaryKey)
            keys << c.name;
    if (!keys.isEmpty())
        return keys;
    // Without a key, every column that compares exactly finds the row.
    for (const TFieldDef& d : fieldDefs()) {
        if (!isBlobType(d.dataType) && !isFloatType(d.dataType) && !isDateTimeType(d.dataType))
            keys << d.name;
    }
    return keys;
}

QString TSqlTable::whereForRow(TSqlDatabase& db, const TRowValues& oldValues, QVariantList& values) const
{
    const QStringList keys = keyColumns();
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("Не удалось определить ключ таблицы %1").arg(m_tableName));
    QStringList terms;
    // Terms follow the key order and append their values after those the caller already put in
    // values, so in an UPDATE the WHERE values follow the SET values, as the marks do.
    for (const QString& key : keys) {
        const int c = fieldDefs().indexOf(key);
        if (c < 0)
            throw EDatabaseError(QStringLiteral("Поле '%1' не найдено").arg(key));
        const QVariant old = c < oldValues.size() ? oldValues[c] : QVariant();
        const QString col = db.quoteIdentifier(fieldDefs().at(c).name);
        // A null key part becomes IS NULL with no value, since = ? never matches a null.
        if (!old.isValid() || old.isNull()) {
            terms << col + QStringLiteral(" IS NULL");
        } else {
            terms << col + QStringLiteral(" = ?");
            values << toSqlValue(db.kind(), fieldDefs().at(c).dataType, old);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

namespace {

QVariant typedNull()
{
    return QVariant(QMetaType::fromType<QString>());
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Invalid and null count as the same value; two non-null values compare with QVariant
    // equality.
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

QSqlQuery runWrite(TSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& subject)
{
    const TStatementLimit bound(TStatementLimit::saWrite, subject);
    QSqlQuery q(db.qtDatabase());
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        // An invalid value is sent as a QString-typed null.
        for (const QVariant& v : values)
            q.addBindValue(v.isValid() ? v : typedNull());
        ok = q.exec();
    }
    // A failed statement may have written any row of its table.
    if (!ok && TSqlWriteLog::anyAlive())
        TSqlWriteLog::report(TSqlWrites::keyOf(db), TablesWrittenBy(sql));
    // The failed write is reported to the logs first; db.fail then gets the server's error and the
    // statement text.
    if (!ok)
        db.fail(QStringLiteral("Ошибка записи в таблицу"), q.lastError(), sql);
    return q;
}

QString recordChangedMessage()
{
    return QStringLiteral("Запись изменена или удалена другим пользователем");
}

} // namespace

void TSqlTable::doApplyInsert(TRowValues& newValues)
{
    TSqlDatabase& db = openedDatabase();
    const TDbKind kind = db.kind();
    QStringList cols;
    QStringList marks;
    QVariantList values;
    int generated = -1;
    // Example: with id as a null auto-increment field and name = 'x', the statement is INSERT INTO
    // t (name) VALUES (?) and id becomes the generated column; only the first such column is
    // tracked.
    for (int c = 0; c < fieldDefs().count(); ++c) {
        const TFieldDef& def = fieldDefs().at(c);
        const QVariant v = c < newValues.size() ? newValues[c] : QVariant();
        if (!v.isValid() || v.isNull()) {
            // Left out, so the server's default or numbering applies.
            if (def.dataType == TFieldType::ftAutoInc && generated < 0)
                generated = c;
            continue;
        }
        cols << db.quoteIdentifier(def.name);
        marks << QStringLiteral("?");
        values << toSqlValue(kind, def.dataType, v);
    }
    // A row of nulls only is inserted with DEFAULT VALUES.
    QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quotedTable)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(m_quotedTable, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // PostgreSQL returns the generated key as a result row; other servers give it through
    // lastInsertId.
    if (generated >= 0 && kind == TDbKind::PostgreSQL)
        sql += QStringLiteral(" RETURNING ") + db.quoteIdentifier(fieldDefs().at(generated).name);
    QSqlQuery q = runWrite(db, sql, values, statementSubject());
    if (generated >= 0) {
        QVariant id;
        if (kind == TDbKind::PostgreSQL) {
            if (q.next())
                id = q.value(0);
        } else {
            id = q.lastInsertId();
        }
        // The new key is written back into the row as a 64-bit integer, so the report below and
        // later updates can find the row.
        if (id.isValid() && !id.isNull() && generated < newValues.size())
            newValues[generated] = QVariant(id.toLongLong());
    }
    reportWritten(db, {&newValues});
}

void TSqlTable::doApplyUpdate(const TRowValues& oldValues, TRowValues& newValues)
{
    TSqlDatabase& db = openedDatabase();
    QStringList sets;
    QVariantList values;
    for (int c = 0; c < fieldDefs().count(); ++c) {
        const QVariant oldV = c < oldValues.size() ? oldValues[c] : QVariant();
        const QVariant newV = c < newValues.size() ? newValues[c] : QVariant();
        // Only changed columns go into SET; with none, nothing is run and nothing is reported.
        if (sameValue(oldV, newV))
            continue;
        const TFieldDef& def = fieldDefs().at(c);
        sets << db.quoteIdentifier(def.name) + QStringLiteral(" = ?");
        values << toSqlValue(db.kind(), def.dataType, newV);
    }
    if (sets.isEmpty())
        return;
    // whereForRow appends the old key values after the SET values, matching the order of the
    // marks.
    const QString where = whereForRow(db, oldValues, values);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_quotedTable, sets.join(QStringLiteral(", ")), where);
    QSqlQuery q = runWrite(db, sql, values, statementSubject());
    // A view's INSTEAD OF trigger writes its rows uncounted (SQLite): the
    // row found under its key tells it was written.
    if (q.numRowsAffected() == 0 && !rowStored(db, newValues))
        db.fail(recordChangedMessage(), QSqlError(), sql);
    // A key changed: the row is gone from its old key and found by the new.
    reportWritten(db, {&oldValues, &newValues});
}

bool TSqlTable::rowStored(TSqlDatabase& db, const TRowValues& values) const
{
    QVariantList keys;
    // Looks for the row under the key the given values carry; a statement that fails to prepare
    // counts as not stored.
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_quotedTable, whereForRow(db, values, keys));
    const TStatementLimit bound;
    QSqlQuery q(db.qtDatabase());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : std::as_const(keys))
        q.addBindValue(v);
    return q.exec() && q.next();
}

void TSqlTable::doApplyDelete(const TRowValues& oldValues)
{
    TSqlDatabase& db = openedDatabase();
    QVariantList values;
    const QString where = whereForRow(db, oldValues, values);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_quotedTable, where);
    QSqlQuery q = runWrite(db, sql, values, statementSubject());
    // No row deleted is passed to db.fail with the record-changed message.
    if (q.numRowsAffected() == 0)
        db.fail(recordChangedMessage(), QSqlError(), sql);
    reportWritten(db, {&oldValues});
}

bool TSqlTable::exists()
{
    TSqlDatabase& db = openedDatabase();
    // An empty name answers false without asking the server.
    return !m_tableName.trimmed().isEmpty() && db.tableExists(m_tableName);
}

void TSqlTable::createTable()
{
    checkInactive();
    TSqlDatabase& db = openedDatabase();
    // Built from the current field definitions; the caches are cleared so the next open reads the
    // columns the server made.
    db.createTable(m_tableName, fieldDefs());
    m_columns.clear();
    m_quotedTable.clear();
}

void TSqlTable::deleteTable()
{
    close();
    TSqlDatabase& db = openedDatabase();
    db.dropTable(m_tableName);
    m_columns.clear();
    m_quotedTable.clear();
}

void TSqlTable::emptyTable()
{
    TSqlDatabase& db = openedDatabase();
    // The quoted name is missing when the columns have not been loaded since the last change of
    // name or table.
    if (m_quotedTable.isEmpty())
        loadColumns();
    db.execute(QStringLiteral("DELETE FROM %1").arg(m_quotedTable));
    // An open data set is read again so it shows the emptied table.
    if (active())
        refresh();
}
