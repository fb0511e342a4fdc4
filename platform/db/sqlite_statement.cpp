/*
 * Prepares a statement on the raw SQLite handle of a Qt connection and runs it many times. Each
 * bind keeps only the first failure in Impl. execute skips the step when a bind failed, steps past
 * any rows, resets the statement and clears that failure. Texts are encoded into buffers that Impl
 * keeps for each position and are bound without a copy, so a bound text stays valid until that
 * position is bound again.
 */
#include "platform/db/sqlite_statement.h"
#include "platform/db/sqlite_handle.h"
#include <QDate>
#include <cstring>
#include <QDateTime>
#include <QSqlDriver>
#include <QStringEncoder>
#include <QTime>
#include <sqlite3.h>
#include <vector>

struct TSqliteStatement::Impl
{
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // execute checks this before stepping and clears it after every run, failed or not.
    int bindError = SQLITE_OK;   // the first failed bind since the last run
    // Texts are handed over as UTF-8, the database's own encoding, from one
    // buffer per position that keeps its room from run to run.
    std::vector<std::vector<char>> text;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    // Grows, never shrinks, the buffer of position pos to bytes plus one, so an empty text still
    // gets a non-null pointer. Growing can move that buffer; the caller binds the new pointer at
    // once, so nothing still points at the old one.
    char* room(int pos, size_t bytes)
    {
        if (size_t(pos) >= text.size())
            text.resize(size_t(pos) + 1);
        std::vector<char>& b = text[size_t(pos)];
        if (b.size() < bytes + 1)
            b.resize(bytes + 1);
        return b.data();
    }
};

TSqliteStatement::TSqliteStatement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

TSqliteStatement::~TSqliteStatement()
{
    if (m_impl && m_impl->stmt)
        sqlite3_finalize(m_impl->stmt);
}

std::unique_ptr<TSqliteStatement> TSqliteStatement::prepare(QSqlDatabase& qdb, const QString& sql,
                                                            QString& errorText, QString& errorCode)
{
    sqlite3* db = sqliteHandle(qdb);
    if (!db)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->db = db;
    // The length is in bytes, two for each UTF-16 code unit: 10 characters give 20.
    const int rc = sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                        &impl->stmt, nullptr);
    // SQLite returns OK with no statement when the text holds no statement, such as only
    // whitespace or comments; that case gets its own message.
    if (rc != SQLITE_OK || !impl->stmt) {
        errorText = rc != SQLITE_OK ? sqliteErrorText(db) : QStringLiteral("Пустой запрос");
        errorCode = QString::number(rc);
        return nullptr;
    }
    return std::unique_ptr<TSqliteStatement>(new TSqliteStatement(std::move(impl)));
}

int TSqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_impl->stmt);
}

namespace {

inline void keepFirst(int& error, int rc)
{
    if (rc != SQLITE_OK && error == SQLITE_OK)
        error = rc;
}

} // namespace

void TSqliteStatement::bindNull(int pos)
{
    // SQLite numbers parameters from 1, callers from 0.
    keepFirst(m_impl->bindError, sqlite3_bind_null(m_impl->stmt, pos + 1));
}

void TSqliteStatement::bindInt(int pos, qint64 value)
{
    keepFirst(m_impl->bindError, sqlite3_bind_int64(m_impl->stmt, pos + 1, value));
}

void TSqliteStatement::bindDouble(int pos, double value)
{
    keepFirst(m_impl->bindError, sqlite3_bind_double(m_impl->stmt, pos + 1, value));
}

void TSqliteStatement::bindText(int pos, QStringView value)
{
    Impl& d = *m_impl;
    // requiredSpace gives an upper bound for the UTF-8 bytes; the real length comes from where
    // appendToBuffer stops.
    char* out = d.room(pos, size_t(d.utf8.requiredSpace(value.size())));
    const char* end = d.utf8.appendToBuffer(out, value);
    // SQLITE_STATIC holds because the buffer belongs to Impl and is rewritten only when this
    // position is bound again.
    keepFirst(d.bindError, sqlite3_bind_text(d.stmt, pos + 1, out, int(end - out), SQLITE_STATIC));
}

void TSqliteStatement::bindUtf8(int pos, QByteArrayView value)
{
    char* out = m_impl->room(pos, size_t(value.size()));
    // An empty value copies nothing but still binds the buffer's pointer, so the column gets empty
    // text rather than NULL.
    if (!value.isEmpty())
        memcpy(out, value.data(), size_t(value.size()));
    keepFirst(m_impl->bindError, sqlite3_bind_text(m_impl->stmt, pos + 1, out, int(value.size()), SQLITE_STATIC));
}

void TSqliteStatement::bindBytes(int pos, QByteArrayView value)
{
    static const char empty = 0;
    // A null view would hand SQLite a null pointer, which binds NULL; the static byte makes it a
    // zero-length blob instead.
    const void* data = value.isNull() ? &empty : static_cast<const void*>(value.data());
    keepFirst(m_impl->bindError, sqlite3_bind_blob(m_impl->stmt, pos + 1, data, int(value.size()), SQLITE_STATIC));
}

void TSqliteStatement::bindValue(int pos, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(pos);
        return;
    }
    // The converted values are temporaries, so they go through bindText, which copies them into
    // the position's buffer.
    auto bindCopy = [&](const QString& text) { bindText(pos, text); };
    switch (value.typeId()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        bindInt(pos, value.toLongLong());
        break;
    case QMetaType::ULongLong:
        bindInt(pos, qint64(value.toULongLong()));
        break;
    case QMetaType::Double: case QMetaType::Float:
        bindDouble(pos, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // bytes is a local copy that dies at the end of this case, so SQLite must copy it
        // (SQLITE_TRANSIENT).
        keepFirst(m_impl->bindError, sqlite3_bind_blob(m_impl->stmt, pos + 1, bytes.constData(), int(bytes.size()),
                                                       SQLITE_TRANSIENT));
        break;
    }
    case QMetaType::QDate:
        bindCopy(value.toDate().toString(Qt::ISODate));
        break;
    case QMetaType::QTime:
        // For example, 9:05:03.25 becomes 09:05:03.250.
        bindCopy(value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        break;
    case QMetaType::QDateTime:
        bindCopy(value.toDateTime().toString(Qt::ISODateWithMs));
        break;
    default:
        bindCopy(value.toString());
        break;
    }
}

bool TSqliteStatement::execute(QString& errorText, QString& errorCode)
{
    Impl& d = *m_impl;
    // A failed bind skips the step and is reported as this run's error.
    int rc = d.bindError;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(d.stmt);
        // Any rows the statement returns are stepped past and dropped.
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(d.stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        errorText = sqliteErrorText(d.db);
        errorCode = QString::number(rc);
    }
    // Reset also gives back the statement's locks; bindings are rebound by the caller.
    sqlite3_reset(d.stmt);
    d.bindError = SQLITE_OK;
    return rc == SQLITE_OK;
}
