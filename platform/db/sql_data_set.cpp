/*
 * Runs a data set's SELECT and copies its rows into the set's TRecordStore. runSelect picks a
 * reader, tried in this order: a TPgResult for PostgreSQL text without bound values, a
 * TSqliteCursor for SQLite, and otherwise a QSqlQuery. At most one of m_pg, m_native and m_query
 * is held at a time, and finishQuery releases them. fieldDefsOfResult then derives field
 * definitions and unique column names, and bindResultToStore maps each store column by name to a
 * result column with a BindKind. fetchRows appends rows, converting each value to that kind, and
 * closing the attached database ends the query and closes the set.
 */
#include "platform/db/sql_data_set.h"
#include "platform/core/statement_limit.h"
#include "platform/db/pg_result.h"
#include "platform/db/sql_field_types.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_session.h"
#include "platform/text/stored_format.h"
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <cmath>

namespace {

// Tells how a store column takes its values; fetchValues and fetchNative switch on it for each
// cell, so the field type is sorted only once per bind.
enum BindKind { bkInt = 1, bkBool, bkFloat, bkDate, bkTime, bkDateTime, bkString, bkBytes, bkOther };

int bindKindOf(TFieldType type)
{
    using enum TFieldType;
    // Boolean and the date and time types are settled first, before the group tests below can
    // claim them.
    switch (type) {
    case ftBoolean: return bkBool;
    case ftDate: return bkDate;
    case ftTime: return bkTime;
    case ftDateTime: case ftTimeStamp: return bkDateTime;
    default: break;
    }
    if (isIntegerType(type))
        return bkInt;
    if (isFloatType(type))
        return bkFloat;
    if (isStringType(type) || isMemoType(type))
        return bkString;
    if (isBlobType(type))
        return bkBytes;
    // bkOther columns store whatever variant the reader gives.
    return bkOther;
}

// The field type of a result column that has no declared type, from the
// kind of value it holds (SQLite expressions) or from what the driver says.
// An expression's first value says nothing of the rest (sum() gives whole
// and fractional numbers alike), so numbers are held as floats: whole values
// stay exact and no fraction is rounded away.
TFieldDef defFromValueKind(const QString& name, int sqliteClass, QMetaType metaType)
{
    TFieldDef d;
    d.name = name;
    using enum TFieldType;
    // Any other class, including 0 when the reader gives none, leaves the choice to the driver's
    // value type below.
    switch (sqliteClass) {
    case 1:
    case 2: d.dataType = ftFloat; return d;
    case 4: d.dataType = ftBlob; return d;
    // Text of unknown length gets a 255-character string field.
    case 3: d.dataType = ftString; d.size = 255; return d;
    default: break;
    }
    switch (metaType.id()) {
    case QMetaType::Int: case QMetaType::UInt: d.dataType = ftInteger; break;
    case QMetaType::Short: case QMetaType::UShort: d.dataType = ftSmallint; break;
    case QMetaType::LongLong: case QMetaType::ULongLong: d.dataType = ftLargeint; break;
    case QMetaType::Double: case QMetaType::Float: d.dataType = ftFloat; break;
    case QMetaType::Bool: d.dataType = ftBoolean; break;
    case QMetaType::QDate: d.dataType = ftDate; break;
    case QMetaType::QTime: d.dataType = ftTime; break;
    case QMetaType::QDateTime: d.dataType = ftDateTime; break;
    case QMetaType::QByteArray: d.dataType = ftBlob; break;
    default: d.dataType = ftString; d.size = 255; break;
    }
    return d;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so a leap day falls at a year's end. For 1970-01-01 this gives
    // year 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division is used for negative years, so years before 0 fall in the era below.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The ISO forms servers write ("yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]"),
// read from UTF-16 or UTF-8 text without allocating; false for anything
// else, which the general reader then takes.
template <typename Ch>
bool isoToDateTime(const Ch* s, qsizetype n, double& out)
{
    // Reads exactly count digits starting at position at; false when they run past n or any of
    // them is not a digit.
    auto digits = [&](qsizetype at, int count, int& value) {
        if (at + count > n)
            return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            const unsigned ch = unsigned(s[at + k]);
            if (ch < '0' || ch > '9')
                return false;
            value = value * 10 + int(ch - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    // The date must be exactly yyyy-MM-dd with a day that exists in that month; anything else is
    // left to the general reader.
    bool fast = n >= 10 && digits(0, 4, y) && s[4] == '-' && digits(5, 2, mo) && s[7] == '-' && digits(8, 2, d)
        && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo);
    if (fast && n > 10) {
        // After the date comes a space or T, then HH:mm with a valid hour and minute; anything
        // between 11 and 15 characters long is refused here.
        fast = (s[10] == ' ' || s[10] == 'T') && digits(11, 2, h) && n >= 16 && s[13] == ':'
            && digits(14, 2, mi) && h < 24 && mi < 60;
        qsizetype at = 16;
        if (fast && at < n) {
            // Anything after the minutes must be :ss, and anything after the seconds must be a dot
            // followed by at least one digit.
            fast = s[at] == ':' && digits(at + 1, 2, sec) && sec < 60;
            at += 3;
            if (fast && at < n) {
                fast = s[at] == '.' && at + 1 < n;
                int frac = 0, scale = 0;
                for (qsizetype k = at + 1; fast && k < n; ++k) {
                    const unsigned ch = unsigned(s[k]);
                    if (ch < '0' || ch > '9') {
                        fast = false;
                        break;
                    }
                    // Only the first three fraction digits count and the rest are dropped: .5
                    // gives 500 ms and .123456 gives 123.
                    if (scale < 3) {
                        frac = frac * 10 + int(ch - '0');
                        ++scale;
                    }
                }
                while (fast && scale < 3) {
                    frac *= 10;
                    ++scale;
                }
                ms = frac;
            }
        }
    }
    if (!fast)
        return false;
    // 1899-12-30 is day 0; before it the fraction still counts forward.
    const double days = double(daysFromCivil(y, mo, d) + 25569);
    // Dividing by kMsecsPerDay turns the time into a fraction of a day, so 06:00 gives 0.25.
    const double time = (((h * 60.0 + mi) * 60.0 + sec) * 1000.0 + ms) / kMsecsPerDay;
    // The time is subtracted from a negative day, so day -1 at 06:00 becomes -1.25.
    out = days < 0 ? days - time : days + time;
    return true;
}

bool textToDateTime(QStringView text, double& out)
{
    // The fast ISO reader goes first; only text it refuses is copied into a QString for
    // parseStoredDateTime.
    return isoToDateTime(text.utf16(), text.size(), out) || parseStoredDateTime(text.toString(), out);
}

bool textToDateTime(QByteArrayView utf8, double& out)
{
    // Only bytes the fast reader refuses are decoded from UTF-8 for parseStoredDateTime.
    return isoToDateTime(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out)
        || parseStoredDateTime(QString::fromUtf8(utf8), out);
}

// Values that came as text, stored as the column's kind; text that is no
// such value leaves the row's null.
void storeIntText(TRecordStore& st, TRowId row, int column, const QString& text)
{
    qint64 i = 0;
    double d = 0;
    // Integer text is stored as it reads. Text that only reads as a float is rounded half away
    // from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    if (parseStoredInteger(text, i))
        st.setInt(row, column, i);
    else if (parseStoredFloat(text, d))
        st.setInt(row, column, qint64(std::llround(d)));
}

void storeBoolText(TRecordStore& st, TRowId row, int column, const QString& text)
{
    const QString s = text.trimmed();
    bool flag = false;
    // parseStoredBool is tried first; after that, a lone t or f in any case is accepted, the form
    // PostgreSQL uses for booleans in text.
    if (parseStoredBool(s, flag))
        st.setInt(row, column, flag ? 1 : 0);
    else if (s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0
             || s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
        st.setInt(row, column, s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ? 1 : 0);
}

void storeFloatText(TRecordStore& st, TRowId row, int column, const QString& text)
{
    double d = 0;
    if (parseStoredFloat(text, d))
        st.setFloat(row, column, d);
}

// A date-time of a date, time or date-time column: a date keeps its day, a
// time its time of day.
void storeDateTime(TRecordStore& st, TRowId row, int column, int kind, double d)
{
    if (kind == bkDate)
        d = DateOf(d);
    else if (kind == bkTime)
        d = TimeOf(d);
    st.setFloat(row, column, d);
}

} // namespace

TSqlDataSet::TSqlDataSet(QObject* owner) : TDataSet(owner)
{
}

TSqlDataSet::~TSqlDataSet()
{
    finishQuery();
}

void TSqlDataSet::setDatabase(TSqlDatabase* database)
{
    // Setting the same value again keeps the open result; any other value closes the set first, so
    // no result from the old source stays open.
    if (database == m_database)
        return;
    close();
    m_database = database;
}

void TSqlDataSet::setDatabaseName(const QString& name)
{
    if (name == m_databaseName)
        return;
    close();
    m_databaseName = name;
}

TSqlSession* TSqlDataSet::session() const
{
    // A set with no session of its own uses the default session.
    return m_session ? m_session.data() : &TSqlSession::defaultSession();
}

void TSqlDataSet::setSession(TSqlSession* session)
{
    if (session == m_session)
        return;
    close();
    m_session = session;
}

TSqlDatabase& TSqlDataSet::openedDatabase()
{
    TSqlDatabase* db = m_database;
    if (!db) {
        // An explicit database takes precedence over the name. A blank or whitespace-only name is
        // refused, and the error names the set by its object name or, when that is empty, by its
        // class.
        if (m_databaseName.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Не указана база данных для %1")
                                     .arg(objectName().isEmpty() ? metaObject()->className() : objectName()));
        db = session()->openDatabase(m_databaseName);
    }
    // open() is called on every run, however the database was found, and the set then follows that
    // database's closing.
    db->open();
    attachDatabase(db);
    return *db;
}

void TSqlDataSet::attachDatabase(TSqlDatabase* db)
{
    // Only one closing connection is kept: the previous one is cut before the new database is
    // watched.
    if (db == m_attached)
        return;
    QObject::disconnect(m_closingConnection);
    m_attached = db;
    // When the database closes, finishQuery releases the reader first and close() then closes the
    // set.
    m_closingConnection = connect(db, &TSqlDatabase::closing, this, [this] {
        finishQuery();
        close();
    });
}

void TSqlDataSet::doClose()
{
    finishQuery();
}

// The Qt query is finished before it is destroyed, and afterwards the set no longer reports rows
// pending.
void TSqlDataSet::finishQuery()
{
    m_native.reset();
    m_pg.reset();
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    setMoreRowsPending(false);
}

void TSqlDataSet::runSelect(const QString& sql, const QVariantList& values)
{
    // The limit object lives for the whole call, covering both opening the database and running
    // the statement.
    const TStatementLimit bound(TStatementLimit::saRead, m_statementSubject);
    TSqlDatabase& db = openedDatabase();
    // The earlier result is released only after the database is open, so a failing open leaves
    // that result in place.
    finishQuery();
    // The stoppable PostgreSQL path takes no bound values, so text with parameters goes through
    // QSqlQuery; when runStoppable gives null, the Qt query below runs the text instead.
    if (values.isEmpty() && db.kind() == TDbKind::PostgreSQL) {
        m_pg = db.runStoppable(adaptSqlForServer(db.kind(), sql), sql);
        if (m_pg)
            return;
    }
    if (db.kind() == TDbKind::SQLite) {
        QString errorText, errorCode;
        // SQLite runs the text as written, without adaptSqlForServer, and binds the values itself.
        m_native = TSqliteCursor::open(db.qtDatabase(), sql, values, errorText, errorCode);
        if (m_native)
            return;
        // Only a cursor that failed with error text is reported here; when there is no text and no
        // cursor, the Qt query below runs the statement.
        if (!errorText.isEmpty())
            db.fail(QStringLiteral("Ошибка выполнения запроса"),
                    QSqlError(QString(), errorText, QSqlError::StatementError, errorCode), sql);
    }
    m_query.emplace(db.qtDatabase());
    // PostgreSQL streams a forward-only result row by row and loses it when
    // another statement runs on the connection (lookups, writes): there the
    // whole result comes at once and is read into the rows lazily.
    m_query->setForwardOnly(db.kind() != TDbKind::PostgreSQL);
    bool ok;
    const QString text = adaptSqlForServer(db.kind(), sql);
    // Without values the text runs directly; with values it is prepared and each value is bound by
    // position, in list order.
    if (values.isEmpty()) {
        ok = m_query->exec(text);
    } else {
        ok = m_query->prepare(text);
        if (ok) {
            for (const QVariant& v : values)
                m_query->addBindValue(v);
            ok = m_query->exec();
        }
    }
    if (!ok) {
        // The error is taken before m_query is reset, because it belongs to the query.
        const QSqlError error = m_query->lastError();
        m_query.reset();
        db.fail(QStringLiteral("Ошибка выполнения запроса"), error, sql);
    }
}

bool TSqlDataSet::resultHasRows() const
{
    // Whichever reader ran decides; when there is none, the set has no rows.
    if (m_native)
        return m_native->returnsRows();
    if (m_pg)
        return m_pg->returnsRows();
    return m_query && m_query->isSelect();
}

TFieldDefs TSqlDataSet::fieldDefsOfResult()
{
    TFieldDefs defs;
    m_resultNames.clear();
    // Without an attached database the kind is Unknown, and no declared type is looked up.
    const TDbKind kind = m_attached ? m_attached->kind() : TDbKind::Unknown;
    QSqlRecord rec;
    QVariant handle;
    if (m_pg) {
        rec = m_pg->record();
    } else if (!m_native && m_query) {
        rec = m_query->record();
        // The driver's result handle lets the SQLite helpers read declared types and value classes
        // through a Qt query.
        handle = m_query->result() ? m_query->result()->handle() : QVariant();
    }
    const int count = m_native ? m_native->columnCount() : rec.count();
    for (int i = 0; i < count; ++i) {
        // The SQLite cursor gives only names here; its types come from declaredType and valueClass
        // below.
        const QSqlField f = m_native ? QSqlField(m_native->columnName(i)) : rec.field(i);
        // Two columns of one name (a.ID, b.ID) become ID and ID_1.
        QString name = f.name().isEmpty() ? QStringLiteral("COLUMN%1").arg(i + 1) : f.name();
        // A duplicate takes the first free suffix: a third ID becomes ID_2 because ID and ID_1 are
        // taken. A column without a name is called COLUMN followed by its 1-based position.
        if (defs.indexOf(name) >= 0) {
            int n = 1;
            while (defs.indexOf(name + QLatin1Char('_') + QString::number(n)) >= 0)
                ++n;
            name += QLatin1Char('_') + QString::number(n);
        }
        m_resultNames << name;
        QString declared;
        int valueClass = 0;
        if (m_native) {
            declared = m_native->declaredType(i);
            valueClass = m_native->valueClass(i);
        } else if (kind == TDbKind::SQLite) {
            declared = sqliteDeclaredType(handle, i);
            valueClass = sqliteValueClass(handle, i);
        } else if (kind == TDbKind::PostgreSQL) {
            declared = postgresDeclaredType(f);
        }
        // A declared type wins; the value class and the driver's type are used only when it gives
        // ftUnknown.
        TFieldDef def = fieldDefFromDeclaredType(name, declared);
        if (def.dataType == TFieldType::ftUnknown)
            def = defFromValueKind(name, valueClass, f.metaType());
        if (def.dataType == TFieldType::ftAutoInc)
            def.dataType = TFieldType::ftInteger;   // a query does not number rows
        defs.add(def);
    }
    return defs;
}

void TSqlDataSet::bindResultToStore()
{
    TRecordStore* st = store();
    Q_ASSERT(st && hasActiveQuery());
    // The names are computed on demand when the field definitions were not read from this result.
    if (m_resultNames.isEmpty())
        fieldDefsOfResult();
    // There is one binding per store column, in store order; the result may hold more columns, or
    // hold them in another order.
    m_bindings.assign(size_t(st->columnCount()), Binding{});
    for (int c = 0; c < st->columnCount(); ++c) {
        const TFieldDef& def = st->fieldDefs().at(c);
        int source = -1;
        for (int i = 0; i < m_resultNames.size(); ++i) {
            // Names match ignoring case, and the first result column with that name wins.
            if (m_resultNames[i].compare(def.name, Qt::CaseInsensitive) == 0) {
                source = i;
                break;
            }
        }
        if (source < 0) {
            // A store column missing from the result ends the query before the error is raised.
            finishQuery();
            throw EDatabaseError(QStringLiteral("Поле '%1' не найдено").arg(def.name));
        }
        m_bindings[size_t(c)] = Binding{source, bindKindOf(def.dataType)};
    }
}

void TSqlDataSet::raiseIfStopped() const
{
    // Without a current run limit there is nothing to check.
    if (const TRunLimit* limit = TRunLimit::current())
        limit->raiseIfStopped();
}

bool TSqlDataSet::fetchRows(int maxRows)
{
    // The limit object lives for the whole read. Of the readers, only a live SQLite cursor or Qt
    // query is guarded against re-entrant steps, because the PostgreSQL result is already held
    // whole in memory.
    const TStatementLimit bound(TStatementLimit::saRead, m_statementSubject);
    // Events that run while a statement of the connection asks its limit
    // do not step another of its statements.
    if ((m_native || m_query) && m_attached)
        m_attached->refuseWhileBusy();
    // A maxRows below 0 reads to the end. True means maxRows rows were appended and more may
    // follow; false means the result is exhausted and released.
    if (m_native)
        return fetchNative(maxRows);
    if (m_pg)
        return fetchValues(*m_pg, maxRows);
    if (!m_query)
        return false;
    return fetchValues(*m_query, maxRows);
}

// Rows of a result read as values (a Qt query, a PostgreSQL result).
template <typename Rows>
bool TSqlDataSet::fetchValues(Rows& q, int maxRows)
{
    TRecordStore& st = *store();
    const int columns = int(m_bindings.size());
    int fetched = 0;
    // With maxRows 50 and 30 rows left, 30 rows are appended and false is returned, so the caller
    // learns of the end in the same call.
    while (maxRows < 0 || fetched < maxRows) {
        if (!q.next()) {
            finishQuery();
            // A read the work's stop ended is no end of the rows.
            raiseIfStopped();
            return false;
        }
        const TRowId row = st.appendRow();
        for (int c = 0; c < columns; ++c) {
            const Binding& b = m_bindings[size_t(c)];
            // b.source is the result column found by bindResultToStore, while c is the store
            // column.
            const QVariant v = q.value(b.source);
            if (v.isNull())
                continue;   // the new row is all null
            const int type = v.typeId();
            switch (b.kind) {
            case bkInt:
                // Integers and booleans are stored directly, a double is rounded half away from
                // zero, and any other kind is parsed as text.
                if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Bool
                    || type == QMetaType::UInt || type == QMetaType::ULongLong) {
                    st.setInt(row, c, v.toLongLong());
                } else if (type == QMetaType::Double) {
                    st.setInt(row, c, qint64(std::llround(v.toDouble())));
                } else {
                    storeIntText(st, row, c, v.toString());
                }
                break;
            case bkBool:
                // Text goes through storeBoolText; every other kind uses the variant's own bool
                // conversion.
                if (type == QMetaType::QString) {
                    storeBoolText(st, row, c, v.toString());
                } else {
                    st.setInt(row, c, v.toBool() ? 1 : 0);
                }
                break;
            case bkFloat:
                if (type == QMetaType::QString) {
                    storeFloatText(st, row, c, v.toString());
                } else {
                    st.setFloat(row, c, v.toDouble());
                }
                break;
            case bkDate:
            case bkTime:
            case bkDateTime: {
                double d = 0;
                bool ok = true;
                switch (type) {
                case QMetaType::QDate: d = dateToDateTime(v.toDate()); break;
                case QMetaType::QTime: d = timeToDateTime(v.toTime()); break;
                case QMetaType::QDateTime: d = qtToDateTime(v.toDateTime()); break;
                // A QString is read in place through a view, without copying, and can take the
                // fast ISO reader.
                case QMetaType::QString: ok = textToDateTime(QStringView(*static_cast<const QString*>(v.constData())), d); break;
                // Other kinds are read as a number of days; when that fails, the cell stays null.
                default: d = v.toDouble(&ok); break;
                }
                if (ok)
                    storeDateTime(st, row, c, b.kind, d);
                break;
            }
            case bkString:
                // A QString is stored without conversion; other kinds are converted with toString.
                if (type == QMetaType::QString)
                    st.setString(row, c, *static_cast<const QString*>(v.constData()));
                else
                    st.setString(row, c, v.toString());
                break;
            case bkBytes:
                st.setBytes(row, c, v.toByteArray());
                break;
            default:
                // Other column kinds keep the reader's variant exactly as it came.
                st.setValue(row, c, v);
                break;
            }
        }
        ++fetched;
    }
    return true;
}

bool TSqlDataSet::fetchNative(int maxRows)
{
    TRecordStore& st = *store();
    TSqliteCursor& cur = *m_native;
    const int columns = int(m_bindings.size());
    int fetched = 0;
    while (maxRows < 0 || fetched < maxRows) {
        QString error;
        // cur.next gives false both at the end and on failure; only a non-empty error marks a
        // failure.
        if (!cur.next(error)) {
            finishQuery();
            if (!error.isEmpty()) {
                // raiseIfStopped gets the first chance, so a read that the stop ended reports the
                // stop rather than this read error.
                raiseIfStopped();
                throw EDatabaseError(TDbResult{QStringLiteral("Ошибка чтения записей"), QString(), error, QString()});
            }
            return false;
        }
        const TRowId row = st.appendRow();
        for (int c = 0; c < columns; ++c) {
            const Binding& b = m_bindings[size_t(c)];
            const int cls = cur.valueClass(b.source);
            if (cls == 5)
                continue;   // the new row is all null
            switch (b.kind) {
            case bkInt:
                // Class 1 is read as an integer; class 2 is read as a float and rounded; text and
                // the other classes are parsed.
                if (cls == 1) {
                    st.setInt(row, c, cur.intValue(b.source));
                } else if (cls == 2) {
                    st.setInt(row, c, qint64(std::llround(cur.floatValue(b.source))));
                } else {
                    storeIntText(st, row, c, cur.textValue(b.source).toString());
                }
                break;
            case bkBool:
                if (cls == 1 || cls == 2) {
                    // Numeric classes count as true whenever they are not zero.
                    st.setInt(row, c, cur.floatValue(b.source) != 0 ? 1 : 0);
                } else {
                    storeBoolText(st, row, c, cur.textValue(b.source).toString());
                }
                break;
            case bkFloat:
                if (cls == 1 || cls == 2) {
                    st.setFloat(row, c, cur.floatValue(b.source));
                } else {
                    storeFloatText(st, row, c, cur.textValue(b.source).toString());
                }
                break;
            case bkDate:
            case bkTime:
            case bkDateTime: {
                double d = 0;
                bool ok = true;
                // A stored number is already taken as days; text is read from its UTF-8 bytes
                // without building a QString.
                if (cls == 1 || cls == 2)
                    d = cur.floatValue(b.source);
                else
                    ok = textToDateTime(cur.utf8Value(b.source), d);
                if (ok)
                    storeDateTime(st, row, c, b.kind, d);
                break;
            }
            case bkString:
                // Text columns are filled from the UTF-8 value directly, whatever the cell's
                // class.
                st.setStringUtf8(row, c, cur.utf8Value(b.source));
                break;
            case bkBytes:
                st.setBytes(row, c, cur.bytesValue(b.source));
                break;
            default:
                // Columns of other kinds keep the cell's own class: integer, float and bytes as
                // they are, and anything else as text.
                switch (cls) {
                case 1: st.setValue(row, c, QVariant(cur.intValue(b.source))); break;
                case 2: st.setValue(row, c, QVariant(cur.floatValue(b.source))); break;
                case 4: st.setValue(row, c, QVariant(cur.bytesValue(b.source))); break;
                default: st.setValue(row, c, QVariant(cur.textValue(b.source).toString())); break;
                }
                break;
            }
        }
        ++fetched;
    }
    return true;
}
