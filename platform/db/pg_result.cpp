/*
 * Runs one statement on the libpq connection beneath a QSqlDatabase and serves its result in the
 * shapes the Qt driver uses. run() takes the PGconn from the driver handle, clears leftover
 * results and sends the text asynchronously. It then loops over waitForResult and PQgetResult, so
 * the statement's TStatementStop is asked on every 10 ms poll and a stop cancels the statement on
 * the server. The kept PGresult is owned by TPgResult and freed in its destructor. record()
 * describes the columns through valueType and the type modifiers, and next() with value() walk the
 * rows, turning each text into the QVariant kind valueType names.
 */
#include "platform/db/pg_result.h"
#include "platform/db/statement_stop.h"
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QTime>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>

namespace {

// Type numbers of the server's built-in types that are read as other than text.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegProc = 24, kXid = 28, kCid = 29,
    kFloat4 = 700, kFloat8 = 701, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
    kTimeTz = 1266, kBit = 1560, kVarBit = 1562, kNumeric = 1700,
};

// The kind of value a column of that type gives, as the Qt driver has it.
QMetaType valueType(Oid type)
{
    // Any type number not listed falls to QString, and value() then returns its text decoded as
    // UTF-8; numeric is given as double, so digits beyond double precision are lost.
    switch (type) {
    case kBool: return QMetaType::fromType<bool>();
    case kInt8: return QMetaType::fromType<qlonglong>();
    case kInt2: case kInt4: case kRegProc: case kXid: case kCid: return QMetaType::fromType<int>();
    case kNumeric: case kFloat4: case kFloat8: return QMetaType::fromType<double>();
    case kDate: return QMetaType::fromType<QDate>();
    case kTime: case kTimeTz: return QMetaType::fromType<QTime>();
    case kTimestamp: case kTimestampTz: return QMetaType::fromType<QDateTime>();
    case kBytea: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

PGconn* connectionOf(QSqlDatabase& db)
{
    // A database without a driver gives an invalid handle, so the validity check below covers that
    // case too.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver registers the handle's type under the structure's own name.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so its data is read as a PGconn* and dereferenced
    // once.
    return *static_cast<PGconn* const*>(handle.constData());
}

// A failure in the words the Qt driver uses, so messages read the same on
// either road.
QSqlError statementError(PGconn* conn, PGresult* result)
{
    // Without a result, the connection's last error is used and no SQLSTATE code is set.
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        // The SQLSTATE is appended in parentheses to the text and is also given as the error's
        // native code.
        text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), text, QSqlError::StatementError, code);
}

// Waits, without blocking the thread for more than a moment, until a result
// can be taken without blocking. The run limit is asked meanwhile; once it
// says stop the statement is cancelled on the server (again each second
// until the server answers). False when the connection failed.
bool waitForResult(PGconn* conn, TStatementStop& stop, PGcancel* cancel, bool& cancelled)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastCancel;
    for (;;) {
        // Reads whatever the socket holds into libpq's buffer; only after that can PQisBusy tell
        // whether a whole result is ready.
        if (!PQconsumeInput(conn))
            return false;
        if (!PQisBusy(conn))
            return true;
        // Once a cancel is sent, the limit is not asked again, because cancelled stays true across
        // calls for the rest of the statement; the cancel is only repeated after a second has
        // passed since the last one.
        const bool resend = cancelled && Clock::now() - lastCancel > std::chrono::seconds(1);
        if (resend || (!cancelled && stop.ask() != TRunLimit::srNone)) {
            char message[256];
            // When PQgetCancel failed, cancel is null and nothing is sent, but cancelled is still
            // set; the message buffer receives libpq's text and is never read.
            if (cancel)
                PQcancel(cancel, message, int(sizeof message));
            cancelled = true;
            lastCancel = Clock::now();
        }
        // Waits at most 10 ms for the socket to become readable, so a silent server still lets the
        // loop ask the limit many times a second.
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (p.fd < 0)
            return false;
        ::poll(&p, 1, 10);
    }
}

} // namespace

// m_rows is fixed here; the result is not changed afterwards.
TPgResult::TPgResult(pg_result* result) : m_result(result), m_rows(PQntuples(result))
{
}

bool pgInTransaction(QSqlDatabase& db)
{
    PGconn* conn = connectionOf(db);
    // Idle and unknown states count as outside a transaction; active, in-transaction and
    // failed-transaction states count as inside.
    return conn && PQtransactionStatus(conn) != PQTRANS_IDLE && PQtransactionStatus(conn) != PQTRANS_UNKNOWN;
}

TPgResult::~TPgResult()
{
    PQclear(m_result);
}

std::unique_ptr<TPgResult> TPgResult::run(QSqlDatabase& db, const QString& sql, TStatementStop& stop,
                                          QSqlError& error)
{
    error = QSqlError();
    PGconn* conn = connectionOf(db);
    if (!conn)
        return nullptr;
    // What an earlier statement left unread goes, as a new statement needs.
    while (!PQisBusy(conn)) {
        // Draining stops at the first null result, and it does not run at all while the connection
        // is busy; in that case PQsendQuery below reports the failure.
        PGresult* left = PQgetResult(conn);
        if (!left)
            break;
        PQclear(left);
    }
    if (!PQsendQuery(conn, sql.toUtf8().constData())) {
        error = statementError(conn, nullptr);
        return nullptr;
    }
    // The cancel object is made once per statement and freed with PQfreeCancel on every return
    // path.
    std::unique_ptr<PGcancel, void (*)(PGcancel*)> cancel(PQgetCancel(conn), PQfreeCancel);
    bool cancelled = false;
    PGresult* first = nullptr;
    // A text may hold several statements, so results are taken until PQgetResult gives null; each
    // one must be read before the connection can take another statement.
    for (;;) {
        if (!waitForResult(conn, stop, cancel.get(), cancelled)) {
            PQclear(first);
            error = statementError(conn, nullptr);
            return nullptr;
        }
        PGresult* r = PQgetResult(conn);
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN) {
            // No data to give: the server ends the copy with an error.
            PQputCopyEnd(conn, "COPY FROM STDIN is not supported");
        } else if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            char* row = nullptr;
            // Copy data is read in blocking mode and thrown away, so the result that follows the
            // copy can still be taken.
            while (PQgetCopyData(conn, &row, 0) > 0)
                PQfreemem(row);
        }
        // The first result is the statement's; the first failure fails it.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // Only the first failure's text is kept; the loop goes on draining the remaining
            // results.
            if (!error.isValid())
                error = statementError(conn, r);
            PQclear(r);
        } else if (!first) {
            first = r;
        } else {
            PQclear(r);
        }
    }
    // Any failure discards even a successful first result, and when no result arrived at all the
    // connection's own message becomes the error.
    if (error.isValid() || !first) {
        PQclear(first);
        if (!error.isValid())
            error = statementError(conn, nullptr);
        return nullptr;
    }
    return std::unique_ptr<TPgResult>(new TPgResult(first));
}

bool TPgResult::returnsRows() const
{
    // Commands that return no rows give PGRES_COMMAND_OK and therefore false here.
    return PQresultStatus(m_result) == PGRES_TUPLES_OK;
}

int TPgResult::rowsAffected() const
{
    // PQcmdTuples gives the count as text, which is empty for commands that report none; toInt
    // turns that into 0.
    return QByteArray(PQcmdTuples(m_result)).toInt();
}

QSqlRecord TPgResult::record() const
{
    QSqlRecord out;
    // A result without rows gives an empty record, so fieldDefsOfResult sees no columns.
    if (!returnsRows())
        return out;
    const int count = PQnfields(m_result);
    for (int i = 0; i < count; ++i) {
        const Oid type = PQftype(m_result, i);
        QSqlField f(QString::fromUtf8(PQfname(m_result, i)), valueType(type));
        f.setSqlType(int(type));
        // Size and scale as the type modifier tells them.
        int length = PQfsize(m_result, i);
        int precision = PQfmod(m_result, i);
        // PQfsize is -1 for variable-length types, and the default branch relies on that to find a
        // length carried in the modifier.
        switch (type) {
        case kTimestamp: case kTimestampTz:
            // Timestamps are always described with 3 fraction digits, whatever the modifier says.
            precision = 3;
            break;
        case kNumeric:
            if (precision != -1) {
                // The modifier holds the precision in its high half and the scale in its low half,
                // plus 4. For example, numeric(10,2) has 655366, which gives length 10 and
                // precision 2; an unconstrained numeric has -1 and keeps it.
                length = precision >> 16;
                precision = (precision - 4) & 0xffff;
            }
            break;
        case kBit: case kVarBit:
            // For bit types the modifier is the bit count itself, so it becomes the length and the
            // precision is cleared.
            length = precision;
            precision = -1;
            break;
        default:
            // A variable-length type whose modifier is its size plus 4 gets that size as its
            // length: varchar(20) has 24 and gets length 20. Fixed-size types keep PQfsize.
            if (length == -1 && precision >= 4) {
                length = precision - 4;
                precision = -1;
            }
            break;
        }
        f.setLength(length);
        f.setPrecision(precision);
        out.append(f);
    }
    return out;
}

bool TPgResult::next()
{
    // m_row starts at -1 and stops at m_rows. With two rows, the calls return true, true, false,
    // and stay false after that.
    if (m_row >= m_rows)
        return false;
    ++m_row;
    return m_row < m_rows;
}

QVariant TPgResult::value(int column) const
{
    // Before the first next(), past the last row, or with a bad column index, an invalid QVariant
    // comes back; a null value instead keeps its column's type.
    if (m_row < 0 || m_row >= m_rows || column < 0 || column >= PQnfields(m_result))
        return QVariant();
    const Oid type = PQftype(m_result, column);
    const QMetaType meta = valueType(type);
    if (PQgetisnull(m_result, m_row, column))
        return QVariant(meta, nullptr);
    const char* text = PQgetvalue(m_result, m_row, column);
    const int size = PQgetlength(m_result, m_row, column);
    // raw wraps libpq's buffer without copying, and every branch below only parses or copies it.
    const QByteArray raw = QByteArray::fromRawData(text, size);
    switch (meta.id()) {
    case QMetaType::Bool:
        // Booleans arrive as t or f in text form; anything without a leading t reads as false.
        return QVariant(text[0] == 't');
    case QMetaType::LongLong:
        // Only negative text is read as signed; any other text is read as unsigned, so the variant
        // then holds a qulonglong.
        if (text[0] == '-')
            return QVariant(raw.toLongLong());
        return QVariant(raw.toULongLong());
    case QMetaType::Int:
        // libpq ends each value with a zero byte, so atoi can read the text in place.
        return QVariant(std::atoi(text));
    case QMetaType::Double: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(text, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(text, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(text, "-Infinity") == 0)
            return QVariant(-qInf());
        return QVariant();
    }
    case QMetaType::QDate:
        return QVariant(size == 0 ? QDate() : QDate::fromString(QString::fromLatin1(raw), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(size == 0 ? QTime() : QTime::fromString(QString::fromLatin1(raw), Qt::ISODate));
    case QMetaType::QDateTime: {
        QString s = QString::fromLatin1(raw);
        // Text shorter than 10 characters cannot hold a date, so it gives an invalid date-time.
        if (s.size() < 10)
            return QVariant(QDateTime());
        // An offset of whole hours ("+03") gets its minutes, as ISO wants them.
        const QChar sign = s[s.size() - 3];
        // A value ending in "+03" has a sign three characters from the end and becomes "+03:00". A
        // value already ending in ":00" has a colon there and is left alone, as are fractions and
        // plain times.
        if (sign == QLatin1Char('+') || sign == QLatin1Char('-'))
            s += QLatin1String(":00");
        // The parsed moment, with its offset applied, is shifted to the local time zone.
        return QVariant(QDateTime::fromString(s, Qt::ISODate).toLocalTime());
    }
    case QMetaType::QByteArray: {
        size_t length = 0;
        // The text form of bytea is unescaped into a buffer that libpq allocates; it is copied
        // into out and then freed with PQfreemem.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        const QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(raw));
    }
}
