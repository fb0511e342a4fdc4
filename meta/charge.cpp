/*
 * Copies the records of a meta source into a destination table, either in an SQL database (BDE or
 * ADO technology) or in a virtual database of a CDS session (CDE). An accordance list pairs source
 * fields with destination fields, and it is saved to ini sections alongside the charge's own keys.
 * Run guards against a second run anywhere, sets up a time limit and stop, then runBounded
 * prepares the source and builds parallel field lists. The SQL path wraps the before statements,
 * the per-record statements with RowInserter, and the after statements in one transaction. The
 * virtual path stages every row before appending to the table.
 */
#include "meta/charge.h"
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>
#include <unordered_map>
#include "data/cds_session.h"
#include "data/connection_templates.h"
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/core/run_limit.h"
#include "platform/text/date_time.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_statement_tables.h"
#include "platform/db/sql_transaction.h"
#include "platform/db/sql_write_watch.h"
#include "platform/db/sqlite_statement.h"
#include "platform/dataset/record_store.h"

namespace {

// Shared by every charge and true only while a Run is under way, so a second Run anywhere throws;
// AnyRunning reports it.
bool g_running = false;
// Set through SetEditor; while it is empty, Edit returns false without doing anything.
TQnDBChargeEditor g_editor;

// Clears the running flag and re-enables the source's controls on every path.
struct RunGuard
{
    RunGuard() { g_running = true; }
    // Runs on every exit, exceptions included, so a failed run does not block the next one.
    ~RunGuard() { g_running = false; }
};
struct ControlsGuard
{
    TDataSet& ds;
    // The source's controls stay disabled while the run walks its cursor record by record, and the
    // destructor turns them back on.
    explicit ControlsGuard(TDataSet& d) : ds(d) { ds.disableControls(); }
    ~ControlsGuard()
    {
        // The views read the source anew; a run that failed or was stopped
        // is already on its way out, so what they meet does not stop it twice.
        try {
            ds.enableControls();
        } catch (...) {
        }
    }
};

// Progress is reported every this many records: the handler lets the event
// loop run, which would dominate a fast copy if done per record.
constexpr int kProgressStep = 256;

// Joins the lines and turns every kind of line break into a space, so a statement written over
// several lines runs as one: {"UPDATE t", "SET a=1"} gives "UPDATE t SET a=1".
QString flattenStatement(const QStringList& lines)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// The ISO text a date, time or date-time is stored as on SQLite
// ("yyyy-MM-dd", "hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss.zzzZ"), written into
// out; 0 when the value needs the general conversion.
int isoDateText(TFieldType type, TDateTime value, char* out)
{
    const QDate date = dateTimeToDate(value);
    const QTime time = dateTimeToTime(value);
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // The put lambda writes exactly four year digits, so only years 0 to 9999 fit; those outside
    // that range, and an invalid date or time, return 0 so the caller binds the value the general
    // way.
    if (!date.isValid() || !time.isValid() || y < 0 || y > 9999)
        return 0;
    char* p = out;
    // Writes v zero-padded into exactly digits characters, filling from the right: put(7, 2) gives
    // "07".
    auto put = [&p](int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + v % 10);
        p += digits;
    };
    auto putDate = [&] {
        put(y, 4), *p++ = '-', put(m, 2), *p++ = '-', put(d, 2);
    };
    auto putTime = [&] {
        put(time.hour(), 2), *p++ = ':', put(time.minute(), 2), *p++ = ':', put(time.second(), 2);
        *p++ = '.', put(time.msec(), 3);
    };
    // ftDate writes 10 characters and ftTime 12; every other type, date-time and timestamp among
    // them, writes the 24-character combined form, which fits the 32-byte buffer in bindStored.
    switch (type) {
    case TFieldType::ftDate: putDate(); break;
    case TFieldType::ftTime: putTime(); break;
    default: putDate(), *p++ = 'T', putTime(), *p++ = 'Z'; break;
    }
    return int(p - out);
}

// Copies one value between rows of two stores; a null leaves the target
// as it is. Columns of one type are copied as they are kept.
void copyStoredValue(const TRecordStore& from, TRowId fromRow, int fromColumn, TRecordStore& to, TRowId toRow,
                     int toColumn)
{
    if (from.isNull(fromRow, fromColumn))
        return;
    // When the types differ, the value passes through the store's general form and the target's
    // setValue does the conversion.
    if (from.columnType(fromColumn) != to.columnType(toColumn)) {
        to.setValue(toRow, toColumn, from.value(fromRow, fromColumn));
        return;
    }
    using S = TRecordStore::Storage;
    switch (from.storage(fromColumn)) {
    // The column types match here, so all three integer storages can share one integer accessor.
    case S::Bool: case S::Int32: case S::Int64: to.setInt(toRow, toColumn, from.intValue(fromRow, fromColumn)); break;
    case S::Double: to.setFloat(toRow, toColumn, from.floatValue(fromRow, fromColumn)); break;
    case S::Text: to.setString(toRow, toColumn, from.stringValue(fromRow, fromColumn)); break;
    case S::Bytes: to.setBytes(toRow, toColumn, from.bytesValue(fromRow, fromColumn)); break;
    case S::Variant: to.setCanonical(toRow, toColumn, from.canonicalValue(fromRow, fromColumn)); break;
    }
}

// Appends the current record of a source to a table of an SQL database
// through one prepared INSERT per pattern of null values, so a null leaves
// the destination column at its default. On SQLite the statements run on
// the connection's own handle and values that the source keeps in its rows
// are bound straight from there, without a QVariant each.
class RowInserter
{
public:
    // The SQLite path is chosen once per inserter, from the database kind.
    RowInserter(TSqlDatabase& db, const QString& table, const QStringList& destFields,
                const std::vector<TField*>& sourceFields, TDataSet& source)
        : m_db(db), m_table(table), m_destFields(destFields), m_source(source), m_native(db.kind() == TDbKind::SQLite)
    {
        TRecordStore* store = source.store();
        for (TField* f : sourceFields) {
            Column c{f};
            // A field is read straight from the store only if it is a data field and its store
            // column has the field's own type; any other field keeps column -1 and is read through
            // field->value().
            if (m_native && store && f->fieldKind() == TFieldKind::fkData) {
                const int column = store->columnOf(f->fieldName());
                if (column >= 0 && store->columnType(column) == f->dataType()) {
                    c.column = column;
                    c.storage = store->storage(column);
                    // Date kinds go through the value's own form, as every other insert does.
                    c.dateKind = isDateKind(f->dataType());
                }
            }
            m_columns.push_back(c);
        }
        // One slot per column for values read through their field, reused for every record.
        m_values.resize(m_columns.size());
    }

    void insertCurrent()
    {
        const int n = int(m_columns.size());
        TRecordStore* store = m_source.store();
        TRowId row = kNoRow;
        // Store rows can be found only in browse state; in any other state every column goes
        // through readValue.
        if (store && m_source.state() == TDataSetState::dsBrowse)
            row = m_source.rowAt(m_source.currentViewRow());
        // Bit i set means column i is not null and appears in the INSERT. With three columns and
        // the middle one null, the mask is 0b101 and the statement lists only the first and third
        // columns; runSqlDestination keeps the count at 64 or below.
        quint64 mask = 0;
        for (int i = 0; i < n; ++i) {
            Column& c = m_columns[size_t(i)];
            // Set anew for each record, because the same column may come from the store on one
            // record and from the field on another.
            c.fromStore = row != kNoRow && c.column >= 0;
            const bool present = c.fromStore ? !store->isNull(row, c.column) : readValue(i);
            if (present)
                mask |= quint64(1) << i;
        }
        Statement& st = statementFor(mask);
        // The placeholder index skips null columns, matching the order in which statementFor
        // listed the masked columns.
        int pos = 0;
        for (int i = 0; i < n; ++i) {
            if (!(mask & (quint64(1) << i)))
                continue;
            const Column& c = m_columns[size_t(i)];
            if (st.native) {
                if (c.fromStore)
                    bindStored(*st.native, pos, *store, row, c, i);
                else
                    st.native->bindValue(pos, m_values[size_t(i)]);
            } else {
                st.query->bindValue(pos, m_values[size_t(i)]);
            }
            ++pos;
        }
        // A failed execute goes to the database's fail together with the statement text, on both
        // paths.
        if (st.native) {
            QString errorText, errorCode;
            if (!st.native->execute(errorText, errorCode))
                m_db.fail(QStringLiteral("Ошибка выполнения запроса"),
                          QSqlError(QString(), errorText, QSqlError::StatementError, errorCode), st.sql);
        } else if (!st.query->exec()) {
            m_db.fail(QStringLiteral("Ошибка выполнения запроса"), st.query->lastError(), st.sql);
        }
    }

    // Frees the statements before the transaction ends.
    void finish() { m_statements.clear(); }

private:
    struct Column
    {
        TField* field = nullptr;
        int column = -1;   // store column read directly, or -1
        // Stays Variant unless the constructor took a store column for this field.
        TRecordStore::Storage storage = TRecordStore::Storage::Variant;
        bool dateKind = false;
        bool fromStore = false;
    };
    // Only one of native and query is filled: native when SQLite prepared the text, query
    // otherwise.
    struct Statement
    {
        QString sql;
        std::unique_ptr<TSqliteStatement> native;
        std::optional<QSqlQuery> query;
    };

    static bool isDateKind(TFieldType t)
    {
        return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime
               || t == TFieldType::ftTimeStamp;
    }

    // The value of a field that is not read from the store; false for null.
    bool readValue(int i)
    {
        // An invalid QVariant counts as null, which leaves the column out of the mask.
        m_values[size_t(i)] = m_columns[size_t(i)].field->value();
        return m_values[size_t(i)].isValid();
    }

    void bindStored(TSqliteStatement& st, int pos, const TRecordStore& store, TRowId row, const Column& c, int i)
    {
        using S = TRecordStore::Storage;
        // Date kinds are kept in the store as a floating TDateTime and bound as ISO text when
        // isoDateText can write them; otherwise they go through the store's general value.
        if (c.dateKind) {
            char text[32];
            if (const int len = isoDateText(c.field->dataType(), store.floatValue(row, c.column), text))
                st.bindUtf8(pos, QByteArrayView(text, len));
            else
                st.bindValue(pos, store.value(row, c.column));
            return;
        }
        switch (c.storage) {
        case S::Bool: case S::Int32: case S::Int64: st.bindInt(pos, store.intValue(row, c.column)); break;
        case S::Double: st.bindDouble(pos, store.floatValue(row, c.column)); break;
        case S::Text: st.bindText(pos, store.stringValue(row, c.column)); break;
        case S::Bytes:
            m_values[size_t(i)] = store.bytesValue(row, c.column);
            st.bindValue(pos, m_values[size_t(i)]);
            break;
        case S::Variant: st.bindValue(pos, store.value(row, c.column)); break;
        }
    }

    // Statements are cached by mask, so a run whose records show k distinct null patterns prepares
    // exactly k statements.
    Statement& statementFor(quint64 mask)
    {
        auto it = m_statements.find(mask);
        if (it != m_statements.end())
            return it->second;
        QStringList cols, marks;
        for (int i = 0; i < int(m_columns.size()); ++i)
            if (mask & (quint64(1) << i)) {
                cols << m_db.quoteIdentifier(m_destFields[i]);
                marks << QStringLiteral("?");
            }
        const QString target = m_db.qualifiedTableName(m_table);
        Statement st;
        // A record whose every column is null has no columns to list and inserts default values.
        st.sql = cols.isEmpty() ? QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES")
                                : QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + cols.join(QLatin1Char(','))
                                      + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        // A native prepare that fails with error text goes to fail; one that returns nothing and
        // gives no text falls through to QSqlQuery below.
        if (m_native) {
            QString errorText, errorCode;
            st.native = TSqliteStatement::prepare(m_db.qtDatabase(), st.sql, errorText, errorCode);
            if (!st.native && !errorText.isEmpty())
                m_db.fail(QStringLiteral("Ошибка выполнения запроса"),
                          QSqlError(QString(), errorText, QSqlError::StatementError, errorCode), st.sql);
        }
        if (!st.native) {
            // Forward-only, with the SQL adapted to the server kind; the native path sends the
            // text unchanged.
            st.query.emplace(m_db.qtDatabase());
            st.query->setForwardOnly(true);
            if (!st.query->prepare(adaptSqlForServer(m_db.kind(), st.sql)))
                m_db.fail(QStringLiteral("Ошибка выполнения запроса"), st.query->lastError(), st.sql);
        }
        return m_statements.emplace(mask, std::move(st)).first->second;
    }

    TSqlDatabase& m_db;
    QString m_table;
    // A reference to the caller's list, so that list must outlive the inserter; runSqlDestination
    // passes rs.destFields.
    const QStringList& m_destFields;
    TDataSet& m_source;
    bool m_native;
    std::vector<Column> m_columns;
    std::vector<QVariant> m_values;
    std::unordered_map<quint64, Statement> m_statements;
};

} // namespace

// ---- TQnAccordanceList ----

const TQnAccordanceItem& TQnAccordanceList::Items(int index) const
{
    // Out-of-range indexes, negative ones included, throw EListError instead of reading past the
    // list.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[size_t(index)];
}

// Exact, case-sensitive comparison against each pair's destination field.
bool TQnAccordanceList::ContainsDest(const QString& name) const
{
    for (const auto& p : m_items)
        if (p.DestField == name)
            return true;
    return false;
}

// Pairs live in the numbered sections section_0, section_1 and so on. ReadItemCount gets the
// RecordCount key and a test of whether section_i exists, and each pair's keys default to empty
// text.
void TQnAccordanceList::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    m_items.clear();
    const auto pairSection = [&](int i) { return section + QLatin1Char('_') + QString::number(i); };
    const int count = ini.ReadItemCount(section, QStringLiteral("RecordCount"),
                                        [&](int i) { return ini.SectionExists(pairSection(i)); });
    for (int i = 0; i < count; ++i) {
        const QString s = pairSection(i);
        m_items.push_back({ini.ReadString(s, QStringLiteral("SourceField"), QString()),
                           ini.ReadString(s, QStringLiteral("DestField"), QString())});
    }
}

// Writes the layout LoadFromIni reads: for a section "C" holding two pairs, RecordCount=2 in C and
// the pairs in C_0 and C_1.
void TQnAccordanceList::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    ini.WriteInteger(section, QStringLiteral("RecordCount"), Count());
    for (int i = 0; i < Count(); ++i) {
        const QString s = section + QLatin1Char('_') + QString::number(i);
        ini.WriteString(s, QStringLiteral("SourceField"), m_items[size_t(i)].SourceField);
        ini.WriteString(s, QStringLiteral("DestField"), m_items[size_t(i)].DestField);
    }
}

// ---- TQnDBCharge ----

TQnDBCharge::TQnDBCharge(QObject* owner) : QObject(owner)
{
    m_templates = ShippedConnectionTemplates();
    m_cdsSession = DefaultCDSSession();
}

TQnDBCharge::~TQnDBCharge() = default;

TQnMetaSource* TQnDBCharge::MetaSource() const { return m_source; }
// While no source is attached this gives the stored source name; once one is attached it gives
// empty text.
QString TQnDBCharge::MissingSource() const { return m_source ? QString() : m_sourceName; }
void TQnDBCharge::SetMetaSource(TQnMetaSource* source)
{
    m_source = source;
    // Attaching a source refreshes the stored name from its caption; clearing it keeps the last
    // name.
    if (source)
        m_sourceName = source->Caption();
}
TQnEnvironment* TQnDBCharge::Environment() const { return m_environment; }
void TQnDBCharge::SetEnvironment(TQnEnvironment* environment) { m_environment = environment; }
TSqlSession* TQnDBCharge::BDESession() const { return m_bdeSession; }
void TQnDBCharge::SetBDESession(TSqlSession* session) { m_bdeSession = session; }
TQnCDSSession* TQnDBCharge::CDSSession() const { return m_cdsSession; }
void TQnDBCharge::SetCDSSession(TQnCDSSession* session) { m_cdsSession = session; }
TSqlDatabase* TQnDBCharge::ADOConnection() const { return m_adoConnection; }
void TQnDBCharge::SetADOConnection(TSqlDatabase* connection) { m_adoConnection = connection; }

bool TQnDBCharge::AnyRunning() { return g_running; }

// dtCustom, and any value the switch does not name, is written as CUSTOM_TYPE.
QString TQnDBCharge::TechnologyToStr(TDataTechnology t)
{
    switch (t) {
    case dtBDE: return QStringLiteral("BDE_TYPE");
    case dtADO: return QStringLiteral("ADO_TYPE");
    case dtCDE: return QStringLiteral("CDE_TYPE");
    case dtClient: return QStringLiteral("CLIENT_TYPE");
    case dtCustom: break;
    }
    return QStringLiteral("CUSTOM_TYPE");
}

// Reverses TechnologyToStr, case-sensitively; text that matches none of the four reads as
// dtCustom.
TDataTechnology TQnDBCharge::StrToTechnology(const QString& text)
{
    for (TDataTechnology t : {dtBDE, dtADO, dtCDE, dtClient})
        if (text == TechnologyToStr(t))
            return t;
    return dtCustom;
}

// The alias CUSTOM uses the stored string as typed. Otherwise each template line reads
// name|kind|string, and the last line whose trimmed name equals the alias wins, with its first
// [PATH] replaced by the data path: "X | ADO | Src=[PATH]" with path d gives "Src=d". With no
// match the result is empty.
QString TQnDBCharge::ResolveConnectionString() const
{
    if (m_alias == QLatin1String("CUSTOM"))
        return m_connectionString;
    QString found;
    for (const QString& line : m_templates) {
        const int a = line.indexOf(QLatin1Char('|'));
        const int b = a < 0 ? -1 : line.indexOf(QLatin1Char('|'), a + 1);
        if (b < 0 || line.left(a).trimmed() != m_alias)
            continue;
        found = line.mid(b + 1).trimmed();
        const int p = found.indexOf(QLatin1String("[PATH]"));
        if (p >= 0)
            found.replace(p, 6, m_dataPath);
    }
    return found;
}

// BDE asks its session for alias names and CDE lists the session's virtual databases. ADO and
// Client take template names whose second |-separated part is ADO or CDE respectively, counting
// only lines with at least three parts.
QStringList TQnDBCharge::FillAliasList()
{
    QStringList names;
    auto templatesOf = [&](const QString& tech) {
        for (const QString& line : m_templates) {
            const QStringList parts = line.split(QLatin1Char('|'));
            if (parts.size() >= 3 && parts[1].trimmed() == tech)
                names << parts[0].trimmed();
        }
    };
    switch (m_technology) {
    case dtBDE:
        if (m_bdeSession)
            names = m_bdeSession->aliasNames();
        break;
    case dtADO: templatesOf(QStringLiteral("ADO")); break;
    case dtCDE:
        if (m_cdsSession)
            m_cdsSession->GetDatabaseNames(&names);
        break;
    case dtClient: templatesOf(QStringLiteral("CDE")); break;
    case dtCustom: break;
    }
    return names;
}

QStringList TQnDBCharge::FillTableList()
{
    QStringList names;
    if (m_technology == dtBDE || m_technology == dtADO) {
        std::unique_ptr<TSqlDatabase> own;
        // A connection opened only for this list is held in own and released when the function
        // returns.
        names = DestinationDatabase(own).tableNames();
    } else if (m_technology == dtCDE && m_cdsSession) {
        if (TQnCDSDatabase* db = m_cdsSession->FindDatabase(m_alias))
            db->GetTableNames(&names);
    }
    return names;
}

void TQnDBCharge::CopyTo(TQnDBCharge* target) const
{
    if (!target)
        return;
    target->m_source = m_source;
    target->m_bdeSession = m_bdeSession;
    target->m_cdsSession = m_cdsSession;
    target->m_environment = m_environment;
    target->m_caption = m_caption;
    target->m_technology = m_technology;
    target->m_sqlBefore = m_sqlBefore;
    target->m_sqlAfter = m_sqlAfter;
    target->m_sqlNext = m_sqlNext;
    m_accordance.CopyTo(target->m_accordance);
    // The target receives the resolved connection string rather than the stored one, so a copy of
    // an alias-based charge carries the template's text.
    target->m_connectionString = ResolveConnectionString();
    target->m_templates = m_templates;
    target->m_destTable = m_destTable;
    target->m_sourceCaptions = m_sourceCaptions;
    target->m_sourceObjects = m_sourceObjects;
    target->m_alias = m_alias;
    target->m_sourceName = m_sourceName;
    target->m_autoClear = m_autoClear;
    target->m_onlySQL = m_onlySQL;
    target->m_yoke = m_yoke;
    target->m_enabled = m_enabled;
    target->m_onDBConnect = m_onDBConnect;
    target->m_adoConnection = m_adoConnection;
}

void TQnDBCharge::SetEditor(TQnDBChargeEditor editor) { g_editor = std::move(editor); }

// The editor works on a copy owned by this charge. The copy is written back only when the editor
// returns true, so a cancelled edit leaves the charge unchanged.
bool TQnDBCharge::Edit()
{
    if (!g_editor)
        return false;
    TQnDBCharge copy(this);
    CopyTo(&copy);
    if (!g_editor(copy))
        return false;
    copy.CopyTo(this);
    return true;
}

void TQnDBCharge::LoadFromIni(const TQnIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    m_autoClear = ini->ReadBool(section, QStringLiteral("AUTOCLEAR"), false);
    // Unknown or missing technology text loads as dtCustom, which Run refuses once the source has
    // records.
    m_technology = StrToTechnology(ini->ReadString(section, QStringLiteral("TECHNOLOGY"), QStringLiteral("CUSTOM_TYPE")));
    m_caption = ini->ReadString(section, QStringLiteral("CAPTION"), QString());
    m_enabled = ini->ReadBool(section, QStringLiteral("ENABLED"), true);
    m_sourceName = ini->ReadString(section, QStringLiteral("SOURCE_NAME"), QString());
    m_sqlBefore = ini->ReadStringList(section, QStringLiteral("SQL_BEFORE_INSERT"));
    m_sqlAfter = ini->ReadStringList(section, QStringLiteral("SQL_AFTER_INSERT"));
    m_sqlNext = ini->ReadStringList(section, QStringLiteral("SQL_NEXT_RECORD"));
    m_connectionString = ini->ReadString(section, QStringLiteral("CONNECTION_STRING"), QString());
    m_alias = ini->ReadString(section, QStringLiteral("ALIAS"), QString());
    m_destTable = ini->ReadString(section, QStringLiteral("DEST_TABLENAME"), QString());
    m_yoke = ini->ReadString(section, QStringLiteral("YOKE"), QStringLiteral("Группа передач"));
    m_onlySQL = ini->ReadBool(section, QStringLiteral("ONLY_SQL"), false);
    m_accordance.LoadFromIni(*ini, section);
}

void TQnDBCharge::SaveToIni(TQnIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    ini->WriteBool(section, QStringLiteral("AUTOCLEAR"), m_autoClear);
    ini->WriteString(section, QStringLiteral("TECHNOLOGY"), TechnologyToStr(m_technology));
    ini->WriteString(section, QStringLiteral("CAPTION"), m_caption);
    ini->WriteBool(section, QStringLiteral("ENABLED"), m_enabled);
    // An attached source's current caption takes priority over the stored name.
    ini->WriteString(section, QStringLiteral("SOURCE_NAME"), m_source ? m_source->Caption() : m_sourceName);
    ini->WriteStrings(section, QStringLiteral("SQL_BEFORE_INSERT"), m_sqlBefore);
    ini->WriteStrings(section, QStringLiteral("SQL_AFTER_INSERT"), m_sqlAfter);
    ini->WriteStrings(section, QStringLiteral("SQL_NEXT_RECORD"), m_sqlNext);
    ini->WriteString(section, QStringLiteral("CONNECTION_STRING"), m_connectionString);
    ini->WriteString(section, QStringLiteral("ALIAS"), m_alias);
    ini->WriteString(section, QStringLiteral("DEST_TABLENAME"), m_destTable);
    ini->WriteString(section, QStringLiteral("YOKE"), m_yoke);
    ini->WriteBool(section, QStringLiteral("ONLY_SQL"), m_onlySQL);
    m_accordance.SaveToIni(*ini, section);
}

// Each [FieldName], matched case-insensitively, becomes the field's text with single quotes
// doubled, or the bare word NULL for a null. Quotes are not added, so with Name = it's,
// "n='[Name]'" gives "n='it''s'".
QString TQnDBCharge::RecordStatement(const QString& text, const TDataSet& source)
{
    QString result = text;
    for (TField* f : source.fields()) {
        QString value = f->isNull() ? QStringLiteral("NULL") : f->asString();
        if (!f->isNull())
            value.replace(QLatin1Char('\''), QStringLiteral("''"));
        result.replace(QLatin1Char('[') + f->fieldName() + QLatin1Char(']'), value, Qt::CaseInsensitive);
    }
    return result;
}

// Macro handler, then SQL text handler, then environment variables, each step working on the
// result of the one before.
QString TQnDBCharge::replaceMacros(const QString& text)
{
    QString result = text;
    if (m_onMacroReplace)
        result = m_onMacroReplace(this, result);
    if (m_onSQLText)
        result = m_onSQLText(result);
    if (m_environment)
        result = m_environment->ReplaceVariables(result);
    return result;
}

// Keeps the last values so repeatProgress can send them again while a long statement runs.
void TQnDBCharge::progress(int current, int total, const QString& text)
{
    m_progressCurrent = current;
    m_progressTotal = total;
    m_progressText = text;
    if (m_onShowProgress)
        m_onShowProgress(this, current, total, text);
}

void TQnDBCharge::repeatProgress()
{
    if (m_onShowProgress)
        m_onShowProgress(this, m_progressCurrent, m_progressTotal, m_progressText);
}

// The connect handler runs first, every time. BDE opens the alias through the given session or the
// default one, and createFile lets it make the file. A set ADO connection is opened and reused.
// Otherwise a new database built from the resolved string goes into own, which the caller must
// keep alive while it uses the returned reference.
TSqlDatabase& TQnDBCharge::DestinationDatabase(std::unique_ptr<TSqlDatabase>& own, bool createFile)
{
    if (m_onDBConnect)
        m_onDBConnect(this, m_alias);
    if (m_technology == dtBDE) {
        TSqlSession* session = m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
        return *session->openDatabase(m_alias, createFile);
    }
    if (m_adoConnection) {
        m_adoConnection->open();
        return *m_adoConnection;
    }
    own = std::make_unique<TSqlDatabase>();
    own->setConnectionString(ResolveConnectionString());
    own->setCreateFile(createFile);
    own->open();
    return *own;
}

// Line breaks become spaces, every ';' ends a statement, and macros are replaced on the whole text
// before it is split: {"DELETE FROM a;", "DELETE FROM b"} runs two statements.
void TQnDBCharge::runSqlList(TSqlDatabase& db, const QStringList& lines, TStatementTables& written)
{
    QString text = lines.join(QStringLiteral("\r\n")).trimmed();
    if (text.isEmpty())
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char(';'), QStringLiteral("\r\n"));
    text = replaceMacros(text);
    for (const QString& statement : text.split(QStringLiteral("\r\n")))
        if (!statement.trimmed().isEmpty()) {
            // The tables each statement writes are gathered here for the write log reported at the
            // end of the run.
            written.add(TablesWrittenBy(statement));
            db.execute(statement);
        }
}

struct TQnDBCharge::RunState
{
    explicit RunState(TRunLimit& l) : limit(l) {}
    TRunLimit& limit;       // asked once a record: time limit and stop
    QString nextText;       // the per-record statement, on one line
    // Parallel to destFields: index i of one pairs with index i of the other. Only pairs with a
    // non-blank destination are included.
    std::vector<TField*> sourceFields;
    QStringList destFields;
};

// A disabled charge succeeds without doing anything. The result is false only for a run ended by a
// stop; the time limit and every other failure throw.
bool TQnDBCharge::Run()
{
    if (!m_enabled)
        return true;
    if (g_running)
        throw EQnError(QStringLiteral("Передача уже выполняется"));
    RunGuard running;
    m_stopRequested = false;
    m_wroteVirtual = false;
    if (m_destTable.trimmed().isEmpty())
        throw EQnError(QStringLiteral("Не указана таблица приёмник"));
    if (!m_source)
        throw EQnError(m_sourceName.isEmpty()
                           ? QStringLiteral("Источник не инициализирован: у передачи \"%1\" не выбран источник")
                                 .arg(m_caption)
                           : QStringLiteral("Источник не инициализирован: не найден источник \"%1\" передачи \"%2\"")
                                 .arg(m_sourceName, m_caption));
    m_progressCurrent = m_progressTotal = 0;
    m_progressText = QStringLiteral("Передача %1").arg(m_caption);
    // Guarded, so the closing call to the watch is not handed a charge that was deleted during the
    // run.
    const QPointer<TQnDBCharge> self(this);
    // A copy, so the closing call uses the same handler that saw the opening call.
    const TRunWatch watch = m_runWatch;
    // Its destructor tells the watch the run has ended on every exit after this point, exceptions
    // included.
    struct Watched
    {
        const TRunWatch& watch;
        const QPointer<TQnDBCharge>& self;
        ~Watched()
        {
            if (watch)
                watch(self, false);
        }
    } watched{watch, self};
    if (watch)
        watch(this, true);
    // Statements of the run (the source's query too) end at a stop or at the
    // time limit: a stop is a run that did nothing, the time limit an error.
    TRunLimit limit(
        m_timeLimit, [this] {
            // The limit calls this while statements run: it sends the last progress again and
            // reports whether a stop was asked.
            repeatProgress();
            return m_stopRequested;
        },
        QStringLiteral("Превышено время выполнения передачи «%1» группы «%2»").arg(m_caption, m_yoke),
        QStringLiteral("Передача «%1» группы «%2» прервана").arg(m_caption, m_yoke));
    RunState rs(limit);
    try {
        return runBounded(rs);
    } catch (const ERunStopped& e) {
        if (e.reason() != TRunLimit::srStopped)
            throw;
        m_stopRequested = true;
        return false;
    }
}

bool TQnDBCharge::runBounded(RunState& rs)
{
    // A source already showing data is copied as it stands.
    if (!m_source->dataSet() || !m_source->dataSet()->active())
        m_source->Prepare();
    // A source whose opening the limit ended may have been left closed quietly.
    rs.limit.raiseIfStopped();
    TDataSet* ds = m_source->dataSet();
    // A source that still has no open data set after Prepare has nothing to copy, and the run
    // counts as a success.
    if (!ds || !ds->active())
        return true;

    rs.nextText = flattenStatement(m_sqlNext);
    for (const TQnAccordanceItem& p : m_accordance.items()) {
        if (p.DestField.trimmed().isEmpty())
            continue;
        rs.sourceFields.push_back(ds->fieldByName(p.SourceField));   // raises for an unknown field
        rs.destFields << p.DestField.trimmed();
    }
    // A custom destination fails only when there is something to copy.
    if (m_technology == dtBDE || m_technology == dtADO)
        runSqlDestination(*ds, rs);
    else if (m_technology == dtCDE)
        runVirtualDestination(*ds, rs);
    else if (!ds->isEmpty())
        throw EQnError(QStringLiteral("Приёмник этого вида не поддерживается: %1").arg(TechnologyToStr(m_technology)));
    return true;
}

void TQnDBCharge::stopPoint(RunState& rs)
{
    // A stop asked through m_stopRequested is checked first and takes priority over the time
    // limit; otherwise any check result other than srNone is raised by raiseIfStopped.
    if (!m_stopRequested && rs.limit.check() == TRunLimit::srNone)
        return;
    if (m_stopRequested)
        throw ERunStopped(TRunLimit::srStopped, rs.limit.text(TRunLimit::srStopped));
    rs.limit.raiseIfStopped();
}

void TQnDBCharge::runSqlDestination(TDataSet& ds, RunState& rs)
{
    // A run that appends through an alias makes its table when it is
    // missing, and so the database file with it; every other run needs a
    // database that is there.
    const bool append = !m_onlySQL;
    std::unique_ptr<TSqlDatabase> own;
    // Only a BDE run that appends may create the database file.
    TSqlDatabase& db = DestinationDatabase(own, append && m_technology == dtBDE);
    const QString table = m_destTable.trimmed();
    bool create = false;
    // The destination and the map are checked before anything runs.
    if (append) {
        QStringList columns;
        if (db.tableExists(table)) {
            // The destination's column names, compared with the map without regard to case.
            for (const TColumnInfo& c : db.columns(table))
                columns << c.name;
        } else if (m_technology == dtBDE) {
            create = true;
            // A table still to be made takes the source's field names, so every mapped destination
            // field must also be a source field.
            columns = ds.fieldDefs().names();
        } else {
            db.columns(table);   // raises the database's own "no such table"
        }
        for (const QString& f : rs.destFields)
            if (!columns.contains(f, Qt::CaseInsensitive))
                throw EQnError(QStringLiteral("Поле '%1' не найдено в таблице %2").arg(f, table));
    }

    // Each null pattern of a record has its own INSERT, keyed by a bit mask.
    if (rs.destFields.size() > 64)
        throw EQnError(QStringLiteral("Слишком много полей в соответствии: %1").arg(rs.destFields.size()));

    // The source is read whole before anything is written: read on the
    // connection the run writes on, it would meet the rows the run adds.
    const int total = ds.recordCount();
    // The statements before, the rows with their per-record statements and
    // the statements after are one transaction: a stop or a failure anywhere
    // leaves the destination as it was.
    TSqlTransaction transaction(db);
    // Views over what the run writes read it again, whether it stays or not.
    TStatementTables written;
    // Declared after the transaction, so this runs before the transaction object is destroyed on
    // every exit, and after commit on success.
    const auto told = qScopeGuard([&] {
        if (!written.isEmpty())
            TSqlWriteLog::report(TSqlWrites::keyOf(db), written);
    });
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта до вставки"));
    runSqlList(db, m_sqlBefore, written);
    if (total > 0) {
        ControlsGuard controls(ds);
        // The destination table counts as written whenever rows are inserted into it or it is
        // cleared.
        if (append || m_autoClear)
            written.names.insert(PlainTableName(table));
        if (!rs.nextText.isEmpty())
            written.add(TablesWrittenBy(rs.nextText));
        // Made inside the transaction, after the before statements have run.
        if (create)
            db.createTable(table, ds.fieldDefs());
        // The destination is emptied whenever asked, also when only the
        // per-record statements fill it.
        if (m_autoClear)
            db.execute(QStringLiteral("DELETE FROM ") + db.qualifiedTableName(table));
        // Built once per run, so all records share its cache of prepared statements.
        RowInserter inserter(db, table, rs.destFields, rs.sourceFields, ds);
        const QString caption = QStringLiteral("Вставка записей в таблицу %1").arg(m_destTable);
        int counter = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            // Progress goes out at records 1, 257, 513 and so on, and at the last record, because
            // counter % 256 == 1 or counter == total.
            if (m_onShowProgress && (++counter % kProgressStep == 1 || counter == total))
                progress(counter, total, caption);
            stopPoint(rs);
            // The per-record statement runs before that record's insert.
            if (!rs.nextText.isEmpty())
                db.execute(RecordStatement(rs.nextText, ds));
            if (append)
                inserter.insertCurrent();
        }
        inserter.finish();
    }
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта после вставки"));
    // Checked before the after statements, so a stop asked during the last insert writes nothing
    // more.
    stopPoint(rs);
    runSqlList(db, m_sqlAfter, written);
    // A stop asked while the last statement ran still undoes the whole.
    stopPoint(rs);
    transaction.commit();
}

void TQnDBCharge::runVirtualDestination(TDataSet& ds, RunState& rs)
{
    const QString table = m_destTable.trimmed();
    // The alias names a virtual database in the CDS session, not an SQL connection.
    TQnCDSDatabase* db = m_cdsSession ? m_cdsSession->FindDatabase(m_alias) : nullptr;
    if (!db)
        throw ECDSError(QStringLiteral("База данных с именем %1 не найдена").arg(m_alias));
    TMemTable* dest = db->TableExists(table) ? db->FindTable(table) : nullptr;
    // An existing table checks the map against its own fields; a table still to be made checks
    // against the source's fields, since it will copy their structure.
    const TFieldDefs& defs = dest ? dest->fieldDefs() : ds.fieldDefs();
    const int n = int(rs.destFields.size());
    for (const QString& f : rs.destFields)
        if (defs.indexOf(f) < 0)
            throw EQnError(QStringLiteral("Поле '%1' не найдено в таблице %2").arg(f, table));
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта до вставки"));
    // An empty source ends the run here, before any clearing.
    if (ds.isEmpty())
        return;
    // With only SQL asked, no rows are copied, and the table is emptied only when autoclear is set
    // and the table exists.
    if (m_onlySQL) {
        stopPoint(rs);
        if (m_autoClear && dest) {
            if (!dest->active())
                dest->open();
            dest->emptyDataSet();
            m_wroteVirtual = true;
        }
        return;
    }

    // The rows are gathered aside, already converted to the destination's
    // types, and put into the table only once all are read, so a failure
    // (a value that does not fit included) or a stop leaves the table as it was.
    TRecordStore staging(defs);
    // Looked up by destination name in the staging store, which has the same fields as defs.
    std::vector<int> stagingColumns;
    for (const QString& f : rs.destFields)
        stagingColumns.push_back(staging.columnOf(f));
    {
        ControlsGuard controls(ds);
        // The record count is taken only when progress is shown; otherwise total stays 0.
        const int total = m_onShowProgress ? ds.recordCount() : 0;
        staging.reserve(ds.recordCount());
        const QString caption = QStringLiteral("Вставка записей в таблицу %1").arg(m_destTable);
        // Data fields of the source's own rows are copied typed, without a QVariant.
        TRecordStore* source = ds.store();
        std::vector<int> sourceColumns;
        for (TField* f : rs.sourceFields) {
            // -1 for a field that is not a data field or whose store column type differs; such a
            // field is read through its value instead.
            const int c = source && f->fieldKind() == TFieldKind::fkData ? source->columnOf(f->fieldName()) : -1;
            sourceColumns.push_back(c >= 0 && source->columnType(c) == f->dataType() ? c : -1);
        }
        int counter = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            if (m_onShowProgress && (++counter % kProgressStep == 1 || counter == total))
                progress(counter, total, caption);
            stopPoint(rs);
            // Source rows can be found only in browse state; otherwise every value goes through
            // the field.
            const TRowId from = source && ds.state() == TDataSetState::dsBrowse ? ds.rowAt(ds.currentViewRow()) : kNoRow;
            const TRowId to = staging.appendRow();
            for (int i = 0; i < n; ++i) {
                const int sc = sourceColumns[size_t(i)];
                if (from != kNoRow && sc >= 0) {
                    copyStoredValue(*source, from, sc, staging, to, stagingColumns[size_t(i)]);
                } else {
                    const QVariant v = rs.sourceFields[size_t(i)]->value();
                    // An invalid value is a null, which leaves the staged column empty.
                    if (v.isValid())
                        staging.setValue(to, stagingColumns[size_t(i)], v);
                }
            }
        }
    }
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта после вставки"));
    // The last look at a stop: from here the rows go in whole.
    stopPoint(rs);
    const bool made = !dest;
    if (made) {
        dest = db->AddTable(table);
        // A new table copies the whole source structure, not only the mapped fields.
        dest->copyStructure(ds);
        dest->createDataSet();
    } else if (!dest->active()) {
        dest->open();
    }
    TRecordStore* store = dest->store();
    // The row count before the append, so a failure can trim the table back to it.
    const size_t kept = store->order().size();
    try {
        std::vector<int> columns;
        for (const QString& f : rs.destFields)
            columns.push_back(store->columnOf(f));
        if (m_autoClear)
            store->clear();
        // Reserves room for the kept rows plus the staged ones, so appending does not grow the
        // store in steps.
        store->reserve(int(store->order().size() + staging.order().size()));
        for (const TRowId from : staging.order()) {
            const TRowId row = store->appendRow();
            for (int i = 0; i < n; ++i)
                copyStoredValue(staging, from, stagingColumns[size_t(i)], *store, row, columns[size_t(i)]);
        }
    } catch (...) {
        // Out of memory half-way: a table the run made goes, rows it added go.
        if (made)
            db->RemoveTable(table);
        else if (!m_autoClear)
            while (store->order().size() > kept)
                store->deleteRow(store->order().back());
        throw;
    }
    // Set only once every staged row is in.
    m_wroteVirtual = true;
    // Sent once, after all rows are in, rather than once per appended row.
    store->notifyChanged(nullptr);
}
