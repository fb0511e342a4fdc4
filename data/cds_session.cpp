/*
 * Holds one session's virtual databases and the global list of sessions. AddDatabase creates a
 * database and gives it the session's meta-source list. It also installs a name check that asks
 * this session, through a QPointer, whether another database holds a name. NewDatabase then runs
 * the registered database editor and frees the database on cancel or error. Tables of BDE or ADO
 * connections can be copied into a database as empty tables with their structure. CDSSessions and
 * DefaultCDSSession return function-local statics made on first call.
 */
#include "data/cds_session.h"

#include "platform/ui/ui_service.h"

namespace {

TQnCDSDatabaseEditor& databaseEditor()
{
    static TQnCDSDatabaseEditor editor;
    return editor;
}

} // namespace

TQnCDSSession::TQnCDSSession(QObject* owner)
    : QObject(owner), m_databases(true)
{
    // Each session adds itself to the global list when constructed; that list is created owning.
    CDSSessions().add(this);
}

TQnCDSSession::~TQnCDSSession()
{
    m_databases.clear();
}

TQnCDSDatabase* TQnCDSSession::AddDatabase(const QString& name)
{
    // Database names are compared exactly, so unlike table names, a name differing only in letter
    // case is accepted.
    if (DatabaseExists(name))
        throw ECDSError(QStringLiteral("Таблица с именем %1 уже существует").arg(name));
    auto database = std::make_unique<TQnCDSDatabase>();
    database->SetMetaSourceList(m_metaSourceList);
    // The name check is installed only after this call, so here only the plain-name rule applies;
    // duplicates were tested above.
    database->SetDatabaseName(name);
    // The QPointer makes the check answer false once the session is gone. Excluding self lets a
    // database keep its own name.
    database->SetNameTakenCheck([session = QPointer<TQnCDSSession>(this)](
                                    const QString& other, const TQnCDSDatabase* self) {
        const TQnCDSDatabase* found = session ? session->FindDatabase(other) : nullptr;
        return found && found != self;
    });
    // The counter rises only after the name was accepted; a rejected name leaves it unchanged.
    ++m_databaseCounter;
    TQnCDSDatabase* result = database.release();
    m_databases.add(result);
    return result;
}

TQnCDSDatabase* TQnCDSSession::NewDatabase()
{
    TQnCDSDatabase* database = AddDatabase(QStringLiteral("Database_%1").arg(m_databaseCounter));
    bool ok = false;
    try {
        ok = EditDatabase(database);
    } catch (...) {
        // An editor error or cancel frees the new database before the error goes on.
        delete database;
        throw;
    }
    if (!ok) {
        delete database;
        return nullptr;
    }
    return database;
}

bool TQnCDSSession::EditDatabase(TQnCDSDatabase* database)
{
    if (!database || !databaseEditor())
        return false;
    return databaseEditor()(this, database);
}

bool TQnCDSSession::DeleteDatabase(TQnCDSDatabase* database)
{
    if (!database)
        return false;
    UiMessage msg;
    msg.type = TMsgDlgType::mtConfirmation;
    msg.caption = QStringLiteral("Удаление БД");
    msg.text = QStringLiteral("Вы действительно хотите удалить БД %1?").arg(database->DatabaseName());
    msg.buttons = mbYesNo;
    // Nothing is freed unless the user answers Yes.
    if (uiService().messageBox(msg) != mrYes)
        return false;
    delete database;
    return true;
}

void TQnCDSSession::Clear()
{
    m_databases.clear();
}

TQnCDSDatabase* TQnCDSSession::GetDatabase(int index) const
{
    return qobject_cast<TQnCDSDatabase*>(m_databases.items(index));
}

TQnCDSDatabase* TQnCDSSession::FindDatabase(const QString& name) const
{
    for (int i = 0; i < m_databases.count(); ++i) {
        auto* database = qobject_cast<TQnCDSDatabase*>(m_databases.items(i));
        if (database && database->DatabaseName() == name)
            return database;
    }
    return nullptr;
}

void TQnCDSSession::GetDatabaseNames(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (int i = 0; i < m_databases.count(); ++i) {
        if (auto* database = qobject_cast<TQnCDSDatabase*>(m_databases.items(i)))
            strings->append(database->DatabaseName());
    }
}

void TQnCDSSession::SetConnectionList(QObject* list)
{
    // Only objects implementing IQnCDSConnectionSource are accepted; null clears the setting.
    if (list && !dynamic_cast<IQnCDSConnectionSource*>(list))
        throw ECDSError(QStringLiteral("Объект не является потомком TQnConnectionList"));
    m_connectionList = list;
}

void TQnCDSSession::SetMetaSourceList(QObject* list)
{
    // The test goes by the Qt meta-object class name, so a subclass of TQnMetaSourceList passes
    // too.
    if (list && !list->inherits("TQnMetaSourceList"))
        throw ECDSError(QStringLiteral("Объект не является потомком TQnMetaSourceList"));
    m_metaSourceList = list;
}

void TQnCDSSession::CopyTablesFromConnection(const QString& alias, TQnCDSDatabase* database,
                                             const QStringList& tableNames)
{
    auto* source = dynamic_cast<IQnCDSConnectionSource*>(m_connectionList.data());
    if (!source || !database || tableNames.isEmpty())
        return;
    const QString type = source->currentConnectionType();
    // Only BDE and ADO connections are copied; any other type does nothing.
    if (type != QLatin1String("BDE") && type != QLatin1String("ADO"))
        return;
    for (const QString& name : tableNames) {
        // Tables the source cannot open are skipped. An error from AddCopyOfDataSet, such as a
        // name that is not plain, frees the open table and keeps the copies made earlier.
        std::unique_ptr<TDataSet> table = source->openConnectionTable(alias, name);
        if (!table)
            continue;
        table->open();
        database->AddCopyOfDataSet(*table, name);
        table->close();
    }
}

void TQnCDSSession::SetDatabaseEditor(TQnCDSDatabaseEditor editor)
{
    databaseEditor() = std::move(editor);
}

TQnCDSSessionList::TQnCDSSessionList()
    : TQnComponentList(true)
{
}

TQnCDSSession* TQnCDSSessionList::FindSession(const QString& name) const
{
    for (int i = 0; i < count(); ++i) {
        auto* session = qobject_cast<TQnCDSSession*>(items(i));
        if (session && session->SessionName() == name)
            return session;
    }
    return nullptr;
}

TQnCDSSession* TQnCDSSessionList::CreateSession(const QString& name)
{
    // The new session enters CDSSessions through its constructor.
    auto* session = new TQnCDSSession();
    session->SetSessionName(name);
    return session;
}

TQnCDSSessionList& CDSSessions()
{
    static TQnCDSSessionList list;
    return list;
}

TQnCDSSession* DefaultCDSSession()
{
    // Made once on the first call and also placed in CDSSessions by its constructor. If that
    // session is destroyed later, the QPointer yields nullptr and no new one is made.
    static QPointer<TQnCDSSession> session = [] {
        auto* s = new TQnCDSSession();
        s->SetSessionName(QStringLiteral("DefaultSession"));
        return s;
    }();
    return session;
}
