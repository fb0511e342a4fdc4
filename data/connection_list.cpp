/*
 * Keeps a document's connection descriptors, each owned by the list, and reads and writes them as
 * indexed keys of one ini section, with one dictionary section per connection. Each descriptor is
 * wired back to the list: script text, the list's login and alias parameters pass through list
 * handlers behind a QPointer guard, and the list's settings are copied into it. The list works in
 * the shared default sessions or, when separated, in sessions of its own whose names are checked
 * against a registry that all lists share. m_current, set by SelectConnection, is what the test,
 * table and edit methods act on. Edits run through host editor callbacks on copies, which are
 * copied back only when the editor accepts.
 */
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/password_scrambler.h"
#include "data/sql_dictionary.h"
#include "foundation/ini_file.h"
#include "foundation/system_utils.h"
#include "platform/core/run_limit.h"
#include "platform/core/secrets.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/db/sql_table.h"
#include "platform/ui/ui_service.h"

namespace {

// One set of editor callbacks for every list in the process; each edit method returns false or
// nullptr while its callback is empty.
TQnConnectionEditors& editors()
{
    static TQnConnectionEditors e;
    return e;
}

// The database sessions that connection lists made for themselves.
QList<QPointer<TSqlSession>>& ownSessions()
{
    // QPointer entries read null once a session is destroyed, so name checks skip them; each list
    // removes its own entry when it drops its session.
    static QList<QPointer<TSqlSession>> list;
    return list;
}

// Fills the "%1" of a key pattern with the connection index: "ALIAS_%1" and 3 give "ALIAS_3".
QString key(const char* pattern, int index)
{
    return QString::fromLatin1(pattern).arg(index);
}

QString duplicateAliasMessage(const QString& alias)
{
    return QStringLiteral("Алиас с именем %1 уже существует").arg(alias);
}

} // namespace

// BDE availability is checked once, here; wire copies it into each descriptor, and session
// creation and DisconnectAll follow it.
TQnConnectionList::TQnConnectionList(QObject* owner) : QObject(owner), m_bdeAvailable(IsBDEAvailable())
{
}

TQnConnectionList::~TQnConnectionList()
{
    // Every connection is closed before the descriptors die; then the own session leaves the
    // registry, so its name can be given out again.
    Clear();
    if (m_ownSession)
        ownSessions().removeAll(QPointer<TSqlSession>(m_ownSession.get()));
}

// ---- settings and sessions ----

TSqlSession* TQnConnectionList::BDESession() const
{
    // With no separated or copied session, the process's default session is used.
    return m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
}

TQnCDSSession* TQnConnectionList::GetCDSSession() const
{
    return m_cdsSession ? m_cdsSession.data() : DefaultCDSSession();
}

// Tries Session_0, Session_1 and so on, and returns the first name not used, ignoring case, by the
// default session or by any living own session of any list. With Session_0 and Session_1 taken it
// returns Session_2.
QString TQnConnectionList::sessionNameFree()
{
    auto taken = [](const QString& name) {
        if (TSqlSession::defaultSession().sessionName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        for (const QPointer<TSqlSession>& s : ownSessions())
            if (s && s->sessionName().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (int i = 0;; ++i) {
        const QString name = QStringLiteral("Session_%1").arg(i);
        if (!taken(name))
            return name;
    }
}

// Only a change does anything. Turning on makes a fresh BDE session (when BDE is available) and a
// fresh CDS session, each with a free name; turning off points back at the defaults.
void TQnConnectionList::setSeparatedSession(bool on)
{
    if (on == m_separatedSession)
        return;
    m_separatedSession = on;
    if (!on) {
        // Back to the shared sessions; our own ones stay as they are.
        m_bdeSession = nullptr;
        m_cdsSession = nullptr;
        return;
    }
    if (m_bdeAvailable) {
        // The previous own session is unregistered and destroyed before naming, so its name can be
        // chosen again.
        if (m_ownSession) {
            ownSessions().removeAll(QPointer<TSqlSession>(m_ownSession.get()));
            m_ownSession.reset();
        }
        m_ownSessionName = sessionNameFree();
        m_ownSession = std::make_unique<TSqlSession>(m_ownSessionName);
        ownSessions().append(m_ownSession.get());
        m_bdeSession = m_ownSession.get();
    }
    if (m_cdsSession && m_cdsSession != DefaultCDSSession())
        delete m_cdsSession.data();
    QString name;
    // CDS names are looked up in the CDS registry, apart from the BDE names, so the two sessions
    // may get different numbers.
    for (int i = 0;; ++i) {
        name = QStringLiteral("Session_%1").arg(i);
        if (!CDSSessions().FindSession(name))
            break;
    }
    m_cdsSession = CDSSessions().CreateSession(name);
}

void TQnConnectionList::setRestoreConnections(bool on)
{
    // Kept on the list as well, so connections registered later get it through wire.
    m_restoreConnections = on;
    for (const auto& d : m_connections)
        d->setRestore(on);
}

void TQnConnectionList::SetReadyDictFileName(const QString& fileName)
{
    // Stored so that wire gives it to later connections too.
    if (fileName == m_readyDictFileName)
        return;
    m_readyDictFileName = fileName;
    for (const auto& d : m_connections)
        d->dictionary().setReadyDictFileName(fileName);
}

// ---- files ----

void TQnConnectionList::LoadFromFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    LoadFromIni(ini, section);
}

void TQnConnectionList::SaveToFile(const QString& fileName, const QString& section)
{
    TQnIniFile ini(fileName);
    SaveToIni(ini, section);
    // SaveToIni only changes the ini object; UpdateFile writes it to disk.
    ini.UpdateFile();
}

void TQnConnectionList::LoadFromIni(const TQnIniFile& ini, const QString& section)
{
    // A load replaces the list, so the current connections are closed and dropped first.
    Clear();
    // A connection is there when any of its keys is.
    const auto connectionExists = [&](int i) {
        for (const char* pattern : {"ALIAS_%1", "LOGIN_%1", "PASSWORD_%1", "TYPE_%1", "PARAM_%1", "ACTIVE_%1",
                                    "AUTH_TYPE_%1", "SCRIPT_BEGIN_%1", "SCRIPT_END_%1", "START_SCRIPT_%1",
                                    "FINISH_SCRIPT_%1"})
            if (ini.ValueExists(section, key(pattern, i)))
                return true;
        return false;
    };
    // The count comes from CONNECTION_COUNT; connectionExists lets ReadItemCount test whether an
    // index has any key at all.
    const int count = ini.ReadItemCount(section, QStringLiteral("CONNECTION_COUNT"), connectionExists);
    for (int i = 0; i < count; ++i) {
        // Each descriptor starts in the session the list uses at this moment.
        auto d = std::make_unique<TQnConnectionDescriptor>(BDESession());
        // A connection without an alias goes by the name of its missing key,
        // so the messages about it say which one it is.
        const QString aliasKey = key("ALIAS_%1", i);
        const QString alias = ini.ReadString(section, aliasKey, QString());
        d->setAlias(alias.isEmpty() ? aliasKey : alias);
        d->setLogin(ini.ReadString(section, key("LOGIN_%1", i), QString()));
        // Passwords are stored encoded; SaveToIni writes them back with EncodeText.
        d->setPassword(DecodeText(ini.ReadString(section, key("PASSWORD_%1", i), QString())));
        // Missing keys give kind BDE, active true and authorization type 0.
        d->setKind(ini.ReadString(section, key("TYPE_%1", i), kConnectionBDE));
        d->setParameters(ini.ReadString(section, key("PARAM_%1", i), QString()));
        d->setActive(ini.ReadBool(section, key("ACTIVE_%1", i), true));
        d->setAuthorizationType(ini.ReadNumber(section, key("AUTH_TYPE_%1", i), 0));
        d->setBeginScript(ini.ReadString(section, key("SCRIPT_BEGIN_%1", i), QString()));
        d->setEndScript(ini.ReadString(section, key("SCRIPT_END_%1", i), QString()));
        d->setStartScript(ini.ReadString(section, key("START_SCRIPT_%1", i), QString()));
        d->setFinishScript(ini.ReadString(section, key("FINISH_SCRIPT_%1", i), QString()));
        // The dictionary gets its own section, "<section>_DICTIONARY_<i>".
        d->dictionary().LoadFromIni(ini, QStringLiteral("%1_DICTIONARY_%2").arg(section).arg(i));
        // A duplicate alias throws EQnError here and ends the load, keeping the connections read
        // so far.
        RegisterConnection(std::move(d));
    }
    // Defaults: REGKEY "ProgID", REGNAME empty, REGVALUE "provider".
    m_findRegKey = ini.ReadString(section, QStringLiteral("REGKEY"), QStringLiteral("ProgID"));
    m_findRegName = ini.ReadString(section, QStringLiteral("REGNAME"), QString());
    m_findRegValue = ini.ReadString(section, QStringLiteral("REGVALUE"), QStringLiteral("provider"));
}

void TQnConnectionList::SaveToIni(TQnIniFile& ini, const QString& section) const
{
    // The dictionaries follow the main section: erased with it, they come
    // back in the same place, so a second save writes the same file.
    ini.EraseSection(section);
    // Dictionary sections are erased only for indexes below the current count.
    for (int i = 0; i < GetConnectionCount(); ++i)
        ini.EraseSection(QStringLiteral("%1_DICTIONARY_%2").arg(section).arg(i));
    ini.WriteInteger(section, QStringLiteral("CONNECTION_COUNT"), GetConnectionCount());
    for (int i = 0; i < GetConnectionCount(); ++i) {
        // The alias is written as held, so a connection loaded without one now stores the key
        // name, such as "ALIAS_3", as its alias.
        const TQnConnectionDescriptor& d = *m_connections[size_t(i)];
        ini.WriteString(section, key("ALIAS_%1", i), d.alias());
        ini.WriteString(section, key("LOGIN_%1", i), d.login());
        ini.WriteString(section, key("PASSWORD_%1", i), EncodeText(d.password()));
        ini.WriteString(section, key("TYPE_%1", i), d.kind());
        ini.WriteString(section, key("PARAM_%1", i), d.parameters());
        ini.WriteBool(section, key("ACTIVE_%1", i), d.active());
        ini.WriteInteger(section, key("AUTH_TYPE_%1", i), d.authorizationType());
        ini.WriteString(section, key("SCRIPT_BEGIN_%1", i), d.beginScript());
        ini.WriteString(section, key("SCRIPT_END_%1", i), d.endScript());
        ini.WriteString(section, key("START_SCRIPT_%1", i), d.startScript());
        ini.WriteString(section, key("FINISH_SCRIPT_%1", i), d.finishScript());
        d.dictionary().SaveToIni(ini, QStringLiteral("%1_DICTIONARY_%2").arg(section).arg(i));
    }
    ini.WriteString(section, QStringLiteral("REGKEY"), m_findRegKey);
    ini.WriteString(section, QStringLiteral("REGNAME"), m_findRegName);
    ini.WriteString(section, QStringLiteral("REGVALUE"), m_findRegValue);
}

// ---- the connections ----

int TQnConnectionList::indexOf(const QString& alias) const
{
    // Aliases compare ignoring case, so "Main" and "MAIN" are one connection for lookup, selection
    // and the duplicate check.
    for (size_t i = 0; i < m_connections.size(); ++i)
        if (m_connections[i]->alias().compare(alias, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TQnConnectionList::wire(TQnConnectionDescriptor& d)
{
    // The hooks hold a QPointer to the list, so a descriptor that outlives the list leaves text,
    // login and parameters unchanged instead of calling into a destroyed list.
    const QPointer<TQnConnectionList> self(this);
    d.dictionary().setReadyDictFileName(m_readyDictFileName);
    d.setScriptHook([self](TQnConnectionDescriptor* sender, QString& text) {
        if (self)
            self->ReplaceScriptText(sender, text);
    });
    d.setSeparated(m_separatedSession);
    d.setLoginHook([self](TQnConnectionDescriptor* sender, QString& login, QString& password) {
        if (self)
            self->SupplyLogin(sender, login, password);
    });
    d.setAliasHook([self](TQnConnectionDescriptor* sender, const QString& alias, QStringList& params) {
        if (self && self->m_onBeforeAliasReplace)
            self->m_onBeforeAliasReplace(sender, alias, params);
    });
    d.setBdeAvailable(m_bdeAvailable);
    d.setRestore(m_restoreConnections);
    // A descriptor registered while a TStopHold is alive holds stops from the start.
    d.setHoldStop(m_stopHolds > 0);
}

TQnConnectionDescriptor* TQnConnectionList::RegisterConnection(std::unique_ptr<TQnConnectionDescriptor> descriptor)
{
    // A null descriptor is ignored and gives nullptr.
    if (!descriptor)
        return nullptr;
    // The check comes first: on a duplicate the descriptor is destroyed without being wired or
    // added.
    CheckNewAlias(descriptor->alias());
    wire(*descriptor);
    m_connections.push_back(std::move(descriptor));
    return m_connections.back().get();
}

void TQnConnectionList::CheckNewAlias(const QString& alias) const
{
    if (AliasExists(alias))
        throw EQnError(duplicateAliasMessage(alias));
}

void TQnConnectionList::Clear()
{
    // Connections close while m_current and the descriptors still exist.
    DisconnectAll();
    m_current = nullptr;
    m_connections.clear();
}

void TQnConnectionList::SelectConnection(const QString& alias)
{
    m_current = FindConnection(alias);
}

TQnConnectionDescriptor* TQnConnectionList::FindConnection(const QString& alias) const
{
    const int i = indexOf(alias);
    return i < 0 ? nullptr : m_connections[size_t(i)].get();
}

TQnConnectionDescriptor* TQnConnectionList::GetConnection(int index) const
{
    // Indexes outside 0..count-1 throw EListError.
    if (index < 0 || index >= GetConnectionCount())
        throw EListError(QStringLiteral("Индекс списка вне допустимого диапазона (%1)").arg(index));
    return m_connections[size_t(index)].get();
}

void TQnConnectionList::GetAliasNames(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (const auto& d : m_connections)
        strings->append(d->alias());
}

void TQnConnectionList::ListADOConnections(QStringList* strings) const
{
    if (!strings)
        return;
    strings->clear();
    for (const auto& d : m_connections)
        if (d->kind() == kConnectionADO)
            strings->append(QStringLiteral("%1 | %2 | %3").arg(d->alias(), kConnectionADO, d->parameters()));
}

// ---- connecting ----

void TQnConnectionList::ConnectActive()
{
    for (const auto& d : m_connections) {
        // Each failure is shown again on this open. Connect shows its own failures, so results are
        // not collected; inactive connections stay closed.
        d->forgetFailure();
        if (d->active())
            d->Connect();
    }
    // Marks that something was opened, so DisconnectAll will close the BDE session.
    m_connectionOpened = true;
}

bool TQnConnectionList::ConnectByName(const QString& alias)
{
    // An unknown alias leaves m_current null and returns false.
    SelectConnection(alias);
    if (!m_current)
        return false;
    const bool ok = m_current->Connect();
    m_connectionOpened = true;
    return ok;
}

bool TQnConnectionList::ReconnectByName(const QString& alias)
{
    SelectConnection(alias);
    if (!m_current)
        return false;
    const bool ok = m_current->Reconnect();
    m_connectionOpened = true;
    return ok;
}

void TQnConnectionList::DisconnectAll()
{
    for (const auto& d : m_connections) {
        // Each connection is tried even when an earlier end script raised, since the exception is
        // caught per connection.
        try {
            d->Disconnect();
        } catch (const ERunStopped& e) {
            // The hooks come off the database object, so it no longer calls back into the
            // descriptor after a failed close.
            d->DropConnectionHooks();
            const QString line = QStringLiteral("Отключение %1: %2").arg(d->alias(), maskSecrets(e.message()));
            // An end script past its time limit is a failed step; one the user stopped is not.
            if (e.reason() == TRunLimit::srTimedOut)
                uiService().failure(line);
            else
                uiLog(line);
        } catch (const std::exception& e) {
            d->DropConnectionHooks();
            uiLog(QStringLiteral("Отключение %1: %2").arg(d->alias(), maskSecrets(QString::fromUtf8(e.what()))));
        }
    }
    // The session is closed only when this list opened something since the last DisconnectAll; a
    // list that never connected leaves a shared session alone.
    if (m_bdeAvailable && m_connectionOpened)
        BDESession()->close();
    m_connectionOpened = false;
}

TQnConnectionList::TStopHold::TStopHold(TQnConnectionList& list) : m_list(list)
{
    // Holds nest through a counter: only the first turns holding on for every descriptor. With two
    // nested holds, the inner one's release leaves the count at 1 and holding stays on.
    if (m_list.m_stopHolds++ == 0)
        for (const auto& d : m_list.m_connections)
            d->setHoldStop(true);
}

TQnConnectionList::TStopHold::~TStopHold()
{
    // Only the last release turns holding off; setHoldStop also forgets a recorded stop.
    if (--m_list.m_stopHolds == 0)
        for (const auto& d : m_list.m_connections)
            d->setHoldStop(false);
}

void TQnConnectionList::TestCurrentConnection()
{
    // Tested with the list's login and password, not the connection's own.
    if (m_current)
        m_current->TestConnection(m_login, m_password);
}

void TQnConnectionList::GetTableNames(QStringList* strings, bool systemTables)
{
    if (!strings)
        return;
    strings->clear();
    // TAVREL has no tables, and a failed Connect has already shown why: either way the list stays
    // empty. A connection opened here stays open.
    if (!m_current || m_current->kind() == kConnectionTAVREL)
        return;
    if (!m_current->Connect())
        return;
    if (TSqlDatabase* db = m_current->GetConnectionObject(); db && db->connected())
        *strings = db->tableNames(systemTables);
}

void TQnConnectionList::ReplaceScriptText(TQnConnectionDescriptor*, QString& text)
{
    // Environment variables are replaced first, so the host handler sees the replaced text.
    if (m_environment)
        text = m_environment->ReplaceVariables(text);
    if (m_onScriptReplace)
        m_onScriptReplace(this, text);
}

void TQnConnectionList::SupplyLogin(TQnConnectionDescriptor*, QString& login, QString& password)
{
    // The list's login and password, used by connections of authorization type 1.
    login = m_login;
    password = m_password;
}

void TQnConnectionList::CopyTo(TQnConnectionList& dest) const
{
    // Copying into itself would clear the source before reading it.
    if (&dest == this)
        return;
    dest.m_login = m_login;
    dest.m_password = m_password;
    dest.m_findRegKey = m_findRegKey;
    dest.m_findRegName = m_findRegName;
    dest.m_findRegValue = m_findRegValue;
    // Set directly, not through setSeparatedSession, so dest makes no sessions of its own.
    dest.m_separatedSession = m_separatedSession;
    // Stored before the connections are added, so dest's wire hands it to each copy.
    dest.SetReadyDictFileName(m_readyDictFileName);
    // dest closes and drops its own connections before taking the copies.
    dest.Clear();
    for (const auto& d : m_connections) {
        auto copy = std::make_unique<TQnConnectionDescriptor>(BDESession());
        d->CopyTo(*copy);
        // dest's RegisterConnection rewires each copy to dest's hooks and settings.
        dest.RegisterConnection(std::move(copy));
    }
    dest.m_environment = m_environment;
    // Dest works in this list's sessions from now on.
    if (dest.m_ownSession && dest.m_ownSession.get() != BDESession()) {
        ownSessions().removeAll(QPointer<TSqlSession>(dest.m_ownSession.get()));
        dest.m_ownSession.reset();
        dest.m_ownSessionName.clear();
    }
    dest.m_bdeSession = m_bdeSession;
    dest.m_cdsSession = m_cdsSession;
}

// ---- editing ----

void TQnConnectionList::SetEditors(TQnConnectionEditors e)
{
    editors() = std::move(e);
}

const TQnConnectionEditors& TQnConnectionList::Editors()
{
    return editors();
}

bool TQnConnectionList::EditConnectionStringText(QString& text)
{
    if (const auto& dialog = editors().editConnectionString)
        return dialog(text);
    return uiService().inputQuery(QStringLiteral("Строка подключения"), QStringLiteral("Строка подключения"), text);
}

TQnConnectionDescriptor* TQnConnectionList::addFrom(const TQnConnectionDescriptor* sample)
{
    // With no editConnection callback nothing is added.
    if (!editors().editConnection)
        return nullptr;
    auto working = std::make_unique<TQnConnectionDescriptor>(BDESession());
    if (sample)
        sample->CopyTo(*working);
    else if (!m_bdeAvailable)
        working->setKind(kConnectionADO);
    working->setBdeSession(BDESession());
    // Its check opens what the connection will open: the list's substitutions apply.
    wire(*working);
    // Cancelling leaves the list unchanged, since only the working copy was edited.
    if (!editors().editConnection(*this, *working, QString()))
        return nullptr;
    try {
        // The edited values are copied into a fresh descriptor. If the editor left an alias
        // already in the list, the EQnError is shown and nothing is added.
        auto added = std::make_unique<TQnConnectionDescriptor>(BDESession());
        working->CopyTo(*added);
        return RegisterConnection(std::move(added));
    } catch (const EQnError& e) {
        uiService().error(e.message());
        return nullptr;
    }
}

TQnConnectionDescriptor* TQnConnectionList::AddConnection()
{
    return addFrom(nullptr);
}

TQnConnectionDescriptor* TQnConnectionList::AddConnectionBySample()
{
    if (!m_current)
        return nullptr;
    return addFrom(m_current);
}

bool TQnConnectionList::EditConnection()
{
    if (!m_current || !editors().editConnection)
        return false;
    auto working = std::make_unique<TQnConnectionDescriptor>(BDESession());
    // The copy takes settings and hooks from m_current; CopyTo leaves the state behind, so BDE
    // availability is set again for the editor.
    m_current->CopyTo(*working);
    working->setBdeAvailable(m_bdeAvailable);
    if (!editors().editConnection(*this, *working, m_current->alias()))
        return false;
    // The entry follows the alias typed in the editor (a rename keeps its place).
    working->CopyTo(*m_current);
    return true;
}

bool TQnConnectionList::DeleteConnection()
{
    // Returns false when nothing is selected, when the user declines, or when m_current is not in
    // the list.
    if (!m_current)
        return false;
    if (!uiService().askYesNo(QStringLiteral("Вы действительно хотите удалить подключение ") + m_current->alias()))
        return false;
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == m_current) {
            m_current = nullptr;
            m_connections.erase(it);   // the descriptor disconnects as it dies
            return true;
        }
    }
    return false;
}

bool TQnConnectionList::EditList()
{
    if (!editors().editList)
        return false;
    // The copy shares this list's sessions through CopyTo; it is destroyed on return, and its
    // Clear closes whatever the editor opened.
    TQnConnectionList copy;
    CopyTo(copy);
    // Checks in the copy substitute what this list's connections substitute.
    copy.m_onBeforeAliasReplace = m_onBeforeAliasReplace;
    copy.m_onScriptReplace = m_onScriptReplace;
    if (!editors().editList(copy))
        return false;
    // Copying back clears this list, closing its connections, and registers the edited ones.
    copy.CopyTo(*this);
    return true;
}

bool TQnConnectionList::editScript(QString& text)
{
    // The text changes only when the editor accepts; without an environment the variable and
    // action lists are empty.
    if (!editors().editText)
        return false;
    QStringList names, actions;
    if (m_environment) {
        m_environment->GetVariableNames(&names);
        m_environment->GetVariableActionNames(&actions);
    }
    QString edited = text;
    if (!editors().editText(edited, names, actions))
        return false;
    text = edited;
    return true;
}

bool TQnConnectionList::EditScriptBegin()
{
    if (!m_current)
        return false;
    QString text = m_current->beginScript();
    if (!editScript(text))
        return false;
    m_current->setBeginScript(text);
    return true;
}

bool TQnConnectionList::EditScriptEnd()
{
    if (!m_current)
        return false;
    QString text = m_current->endScript();
    if (!editScript(text))
        return false;
    m_current->setEndScript(text);
    return true;
}

bool TQnConnectionList::EditStartScript()
{
    if (!m_current)
        return false;
    QString text = m_current->startScript();
    if (!editScript(text))
        return false;
    m_current->setStartScript(text);
    return true;
}

bool TQnConnectionList::EditFinishScript()
{
    if (!m_current)
        return false;
    QString text = m_current->finishScript();
    if (!editScript(text))
        return false;
    m_current->setFinishScript(text);
    return true;
}

bool TQnConnectionList::EditConnectionParams()
{
    if (!m_current)
        return false;
    // BDE: the alias's stored lines are edited, joined by CRLF, and are saved to the session's
    // config file only after confirmation. Errors are shown with secrets masked.
    if (m_current->kind() == kConnectionBDE) {
        try {
            // The session the connection works in; the stored lines, not a
            // live connection's substituted ones, are edited and saved.
            TSqlSession* session = m_current->bdeSession() ? m_current->bdeSession() : BDESession();
            QString text = session->storedAliasParams(m_current->alias()).join(QStringLiteral("\r\n"));
            if (!editScript(text))
                return false;
            if (!uiService().confirmOk(QStringLiteral("Сохранить в BDE новые настройки на будущее")))
                return false;
            session->modifyAlias(m_current->alias(),
                                 QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n')));
            session->saveConfigFile();
            return true;
        } catch (const EQnError& e) {
            uiService().error(maskSecrets(e.message()));
            return false;
        }
    }
    if (m_current->kind() == kConnectionADO) {
        // ADO edits the connection string held by the descriptor; other kinds return false.
        if (!editors().editConnectionString)
            return false;
        QString text = m_current->parameters();
        if (!editors().editConnectionString(text))
            return false;
        m_current->setParameters(text);
        return true;
    }
    return false;
}

// ---- IQnCDSConnectionSource ----

QString TQnConnectionList::currentConnectionType() const
{
    // Empty when nothing is selected.
    return m_current ? m_current->kind() : QString();
}

std::unique_ptr<TDataSet> TQnConnectionList::openConnectionTable(const QString& alias, const QString& tableName)
{
    // An empty alias means the current connection; an unknown one throws.
    TQnConnectionDescriptor* d = alias.isEmpty() ? m_current : FindConnection(alias);
    if (!d)
        throw EQnError(QStringLiteral("Подключение %1 не найдено").arg(alias));
    if (!d->Connect())
        return nullptr;   // the failure was shown
    TSqlDatabase* db = d->GetConnectionObject();
    // Kinds without a database object, such as TAVREL, give nullptr.
    if (!db)
        return nullptr;
    // The table is returned unopened and refers to a database owned by the descriptor or the
    // session, not by the table.
    auto table = std::make_unique<TSqlTable>();
    table->setDatabase(db);
    table->setTableName(tableName);
    return table;
}
