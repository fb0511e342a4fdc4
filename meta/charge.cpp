#include "meta/charge.h"
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <unordered_map>
#include "data/cds_session.h"
#include "data/connection_templates.h"
#include "data/environment.h"
#include "foundation/ini_file.h"
#include "meta/meta_source.h"
#include "platform/core/error.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_functions.h"
#include "platform/db/sql_session.h"

namespace {

bool g_running = false;
TQnDBChargeEditor g_editor;

// Clears the running flag and re-enables the source's controls on every path.
struct RunGuard
{
    RunGuard() { g_running = true; }
    ~RunGuard() { g_running = false; }
};
struct ControlsGuard
{
    TDataSet& ds;
    explicit ControlsGuard(TDataSet& d) : ds(d) { ds.disableControls(); }
    ~ControlsGuard() { ds.enableControls(); }
};

// Progress is reported every this many records: the handler lets the event
// loop run, which would dominate a fast copy if done per record.
constexpr int kProgressStep = 256;

QString flattenStatement(const QStringList& lines)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

// ---- TQnAccordanceList ----

const TQnAccordanceItem& TQnAccordanceList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_items[size_t(index)];
}

bool TQnAccordanceList::ContainsDest(const QString& name) const
{
    for (const auto& p : m_items)
        if (p.DestField == name)
            return true;
    return false;
}

void TQnAccordanceList::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    m_items.clear();
    const int count = ini.ReadInteger(section, QStringLiteral("RecordCount"), 0);
    for (int i = 0; i < count; ++i) {
        const QString s = section + QLatin1Char('_') + QString::number(i);
        m_items.push_back({ini.ReadString(s, QStringLiteral("SourceField"), QString()),
                           ini.ReadString(s, QStringLiteral("DestField"), QString())});
    }
}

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
void TQnDBCharge::SetMetaSource(TQnMetaSource* source)
{
    m_source = source;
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

TDataTechnology TQnDBCharge::StrToTechnology(const QString& text)
{
    for (TDataTechnology t : {dtBDE, dtADO, dtCDE, dtClient})
        if (text == TechnologyToStr(t))
            return t;
    return dtCustom;
}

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
        names = destinationDatabase(own).tableNames();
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

void TQnDBCharge::progress(int current, int total, const QString& text)
{
    if (m_onShowProgress)
        m_onShowProgress(this, current, total, text);
}

TSqlDatabase& TQnDBCharge::destinationDatabase(std::unique_ptr<TSqlDatabase>& own)
{
    if (m_onDBConnect)
        m_onDBConnect(this, m_alias);
    if (m_technology == dtBDE) {
        TSqlSession* session = m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
        return *session->openDatabase(m_alias);
    }
    if (m_adoConnection) {
        m_adoConnection->open();
        return *m_adoConnection;
    }
    own = std::make_unique<TSqlDatabase>();
    own->setConnectionString(ResolveConnectionString());
    own->open();
    return *own;
}

void TQnDBCharge::runSqlList(const QStringList& lines)
{
    if (m_technology != dtBDE && m_technology != dtADO)
        return;
    QString text = lines.join(QStringLiteral("\r\n")).trimmed();
    if (text.isEmpty())
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char(';'), QStringLiteral("\r\n"));
    text = replaceMacros(text);
    std::unique_ptr<TSqlDatabase> own;
    TSqlDatabase& db = destinationDatabase(own);
    for (const QString& statement : text.split(QStringLiteral("\r\n")))
        if (!statement.trimmed().isEmpty())
            db.execute(statement);
}

struct TQnDBCharge::RunState
{
    QString nextText;       // the per-record statement, on one line
    std::vector<TField*> sourceFields;
    QStringList destFields;
};

bool TQnDBCharge::Run()
{
    if (!m_enabled)
        return true;
    if (g_running)
        throw EQnError(QStringLiteral("Передача уже выполняется"));
    RunGuard running;
    m_stopRequested = false;
    if (m_destTable.trimmed().isEmpty())
        throw EQnError(QStringLiteral("Не указана таблица приёмник"));
    if (!m_source)
        throw EQnError(QStringLiteral("Источник не инициализирован"));
    // A source already showing data is copied as it stands.
    if (!m_source->dataSet() || !m_source->dataSet()->active())
        m_source->Prepare();
    TDataSet* ds = m_source->dataSet();
    if (!ds || !ds->active())
        return true;

    RunState rs;
    rs.nextText = flattenStatement(m_sqlNext);
    for (const TQnAccordanceItem& p : m_accordance.items()) {
        if (p.DestField.trimmed().isEmpty())
            continue;
        rs.sourceFields.push_back(ds->fieldByName(p.SourceField));   // raises for an unknown field
        rs.destFields << p.DestField.trimmed();
    }
    if (m_technology == dtBDE || m_technology == dtADO)
        runSqlDestination(*ds, rs);
    else if (m_technology == dtCDE)
        runVirtualDestination(*ds, rs);
    else if (!ds->isEmpty())
        throw EQnError(QStringLiteral("Приёмник этого вида не поддерживается: %1").arg(TechnologyToStr(m_technology)));
    return !m_stopRequested;
}

void TQnDBCharge::runSqlDestination(TDataSet& ds, RunState& rs)
{
    std::unique_ptr<TSqlDatabase> own;
    TSqlDatabase& db = destinationDatabase(own);
    const QString table = m_destTable.trimmed();
    const bool append = !m_onlySQL;
    bool create = false;
    // The destination and the map are checked before anything runs.
    if (append) {
        QStringList columns;
        if (db.tableExists(table)) {
            for (const TColumnInfo& c : db.columns(table))
                columns << c.name;
        } else if (m_technology == dtBDE) {
            create = true;
            columns = ds.fieldDefs().names();
        } else {
            db.columns(table);   // raises the database's own "no such table"
        }
        for (const QString& f : rs.destFields)
            if (!columns.contains(f, Qt::CaseInsensitive))
                throw EQnError(QStringLiteral("Поле '%1' не найдено в таблице %2").arg(f, table));
    }

    progress(0, 0, QStringLiteral("Выполнение SQL скрипта до вставки"));
    runSqlList(m_sqlBefore);
    if (!ds.isEmpty()) {
        ControlsGuard controls(ds);
        db.startTransaction();
        try {
            if (create)
                db.createTable(table, ds.fieldDefs());
            if (append && m_autoClear)
                db.execute(QStringLiteral("DELETE FROM ") + db.qualifiedTableName(table));
            // One prepared INSERT per pattern of null source values, so a null
            // leaves the destination column at its default.
            const int n = int(rs.destFields.size());
            QString head = QStringLiteral("INSERT INTO ") + db.qualifiedTableName(table) + QStringLiteral(" (");
            std::unordered_map<quint64, QSqlQuery> inserts;
            auto insertFor = [&](quint64 mask) -> QSqlQuery& {
                auto it = inserts.find(mask);
                if (it != inserts.end())
                    return it->second;
                QStringList cols, marks;
                for (int i = 0; i < n; ++i)
                    if (mask & (quint64(1) << i)) {
                        cols << db.quoteIdentifier(rs.destFields[i]);
                        marks << QStringLiteral("?");
                    }
                const QString sql = cols.isEmpty()
                    ? QStringLiteral("INSERT INTO ") + db.qualifiedTableName(table) + QStringLiteral(" DEFAULT VALUES")
                    : head + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
                QSqlQuery q(db.qtDatabase());
                q.setForwardOnly(true);
                if (!q.prepare(adaptSqlForServer(db.kind(), sql)))
                    db.fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), sql);
                return inserts.emplace(mask, std::move(q)).first->second;
            };
            if (n > 64)
                throw EQnError(QStringLiteral("Слишком много полей в соответствии: %1").arg(n));
            const int total = m_onShowProgress ? ds.recordCount() : 0;
            const QString caption = QStringLiteral("Вставка записей в таблицу %1").arg(m_destTable);
            int counter = 0;
            std::vector<QVariant> values(static_cast<size_t>(n));
            for (ds.first(); !ds.eof(); ds.next()) {
                if (m_stopRequested)
                    break;
                if (m_onShowProgress && (++counter % kProgressStep == 1 || counter == total))
                    progress(counter, total, caption);
                if (m_stopRequested)
                    break;
                if (!rs.nextText.isEmpty())
                    db.execute(RecordStatement(rs.nextText, ds));
                if (!append)
                    continue;
                quint64 mask = 0;
                for (int i = 0; i < n; ++i) {
                    values[size_t(i)] = rs.sourceFields[size_t(i)]->value();
                    if (values[size_t(i)].isValid())
                        mask |= quint64(1) << i;
                }
                QSqlQuery& q = insertFor(mask);
                int pos = 0;
                for (int i = 0; i < n; ++i)
                    if (mask & (quint64(1) << i))
                        q.bindValue(pos++, values[size_t(i)]);
                if (!q.exec())
                    db.fail(QStringLiteral("Ошибка выполнения запроса"), q.lastError(), q.lastQuery());
            }
            inserts.clear();
            if (m_stopRequested)
                db.rollback();
            else
                db.commit();
        } catch (...) {
            if (db.inTransaction())
                db.rollback();
            throw;
        }
    }
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта после вставки"));
    if (!m_stopRequested)
        runSqlList(m_sqlAfter);
}

void TQnDBCharge::runVirtualDestination(TDataSet& ds, RunState& rs)
{
    const QString table = m_destTable.trimmed();
    TQnCDSDatabase* db = m_cdsSession ? m_cdsSession->FindDatabase(m_alias) : nullptr;
    if (!db)
        throw ECDSError(QStringLiteral("База данных с именем %1 не найдена").arg(m_alias));
    TMemTable* dest = db->TableExists(table) ? db->FindTable(table) : nullptr;
    const TFieldDefs& defs = dest ? dest->fieldDefs() : ds.fieldDefs();
    const int n = int(rs.destFields.size());
    for (const QString& f : rs.destFields)
        if (defs.indexOf(f) < 0)
            throw EQnError(QStringLiteral("Поле '%1' не найдено в таблице %2").arg(f, table));
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта до вставки"));
    if (ds.isEmpty() || m_onlySQL)
        return;

    // The rows are gathered aside and put into the table only once all are
    // read, so a failure or a stop leaves the table as it was.
    std::vector<QVariant> rows;
    {
        ControlsGuard controls(ds);
        const int total = m_onShowProgress ? ds.recordCount() : 0;
        rows.reserve(size_t(ds.recordCount()) * size_t(n));
        const QString caption = QStringLiteral("Вставка записей в таблицу %1").arg(m_destTable);
        int counter = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            if (m_stopRequested)
                return;
            if (m_onShowProgress && (++counter % kProgressStep == 1 || counter == total))
                progress(counter, total, caption);
            if (m_stopRequested)
                return;
            for (TField* f : rs.sourceFields)
                rows.push_back(f->value());
        }
    }
    if (!dest) {
        dest = db->AddTable(table);
        dest->copyStructure(ds);
        dest->createDataSet();
    } else if (!dest->active()) {
        dest->open();
    }
    TRecordStore* store = dest->store();
    std::vector<int> columns;
    for (const QString& f : rs.destFields)
        columns.push_back(store->columnOf(f));
    if (m_autoClear)
        store->clear();
    store->reserve(int(store->order().size() + rows.size() / size_t(qMax(n, 1))));
    for (size_t r = 0; r < rows.size(); r += size_t(n)) {
        const TRowId row = store->appendRow();
        for (int i = 0; i < n; ++i)
            if (rows[r + size_t(i)].isValid())
                store->setValue(row, columns[size_t(i)], rows[r + size_t(i)]);
    }
    store->notifyChanged(nullptr);
    progress(0, 0, QStringLiteral("Выполнение SQL скрипта после вставки"));
}
