/*
 * Manages one database connection of kind kConnectionBDE (an alias), kConnectionADO (a connection
 * string) or kConnectionTAVREL, together with its login and its begin and end scripts. Connect
 * picks connectBDE or connectADO. Both install hooks so that RunBeginScript runs after the
 * connection opens and RunEndScript before it closes; both take credentials from userAndPassword
 * and report failures once through failed. For an alias, the alias and script hooks may rewrite
 * its parameters while the connection lasts, and restoreAlias undoes that on disconnect, on
 * failure and in the destructor. m_connected, m_beginStopped and m_skipEndScript together decide
 * whether Connect tries again and whether the end script runs.
 */
#include "data/connection_descriptor.h"
#include "data/sql_dictionary.h"
#include "data/tavrel_provider.h"
#include "foundation/system_utils.h"
#include "platform/core/run_limit.h"
#include "platform/core/secrets.h"
#include "platform/db/alias_registry.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"
#include "platform/ui/ui_service.h"

namespace {

QString joinLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Accepts CR LF or LF line ends and drops trailing empty lines: "a\r\nb\r\n" gives "a" and "b",
// while empty lines in the middle stay.
QStringList splitLines(const QString& text)
{
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What a failure says, a database's error with its details; failed() hides
// the secrets of connection texts in it before the user sees it.
QString errorText(const std::exception& e)
{
    // Database errors give the full text of their result, the application's own errors their
    // message, and any other exception its what() text in the local 8-bit encoding.
    if (const auto* db = dynamic_cast<const EDatabaseError*>(&e))
        return db->result().fullText();
    if (const auto* qn = dynamic_cast<const EQnError*>(&e))
        return qn->message();
    return QString::fromLocal8Bit(e.what());
}

// The login of a connection over a connection string: an empty login
// leaves the string's own user and password in force.
void applyLogin(TSqlDatabase& db, const QString& user, const QString& password)
{
    // Example with user u and password p in the string: an empty login keeps u and p; an empty
    // user with password q gives u and q; user x gives x with the given password, even an empty
    // one.
    const TConnectionParams own = paramsFromConnectionString(db.connectionString());
    if (user.isEmpty() && password.isEmpty())
        db.setLogin(own.user, own.password);
    else
        db.setLogin(user.isEmpty() ? own.user : user, password);
}

} // namespace

// Whether BDE is available is decided once here, so connectBDE, Disconnect, ExecuteSQL and
// TestConnection all see the same answer.
TQnConnectionDescriptor::TQnConnectionDescriptor(TSqlSession* bdeSession)
    : m_bdeAvailable(IsBDEAvailable()),
      m_adoConnection(std::make_unique<TSqlDatabase>()),
      m_dictionary(std::make_unique<TQnSQLDictionary>()),
      m_bdeSession(bdeSession)
{
    // A document's database is there or missing, never made empty in its place.
    m_adoConnection->setCreateFile(false);
}

TQnConnectionDescriptor::~TQnConnectionDescriptor()
{
    try {
        // Disconnect comes first, so the end script can still run through the hooks; only then are
        // the hooks dropped and any alias substitution undone.
        Disconnect();
    } catch (...) {
        // A failing end script cannot keep the descriptor alive.
    }
    DropConnectionHooks();
    restoreAlias();
}

QString TQnConnectionDescriptor::authTypeText(int type)
{
    // Only 1 means a login per user asked of the login hook; every other value means the stored
    // shared login, as in userAndPassword.
    return type == 1 ? QStringLiteral("Под именем пользователя") : QStringLiteral("Под общим именем");
}

QString TQnConnectionDescriptor::GetAuthTypeText() const
{
    return authTypeText(m_authType);
}

QString TQnConnectionDescriptor::connectionStringOfLines(const QStringList& lines)
{
    QStringList items;
    for (const QString& line : lines) {
        // Each line is trimmed and loses its trailing semicolons, and blank items are skipped: "
        // A=1; ", "" and "B=2;;" give "A=1;B=2".
        QString item = line.trimmed();
        while (item.endsWith(QLatin1Char(';')))
            item.chop(1);
        if (!item.isEmpty())
            items << item;
    }
    return items.join(QLatin1Char(';'));
}

void TQnConnectionDescriptor::userAndPassword(QString& user, QString& password) const
{
    // For a per-user login both values start empty and only the login hook can fill them; without
    // a hook the connection gets an empty user and password.
    if (m_authType == 1) {
        user.clear();
        password.clear();
        if (m_loginHook)
            m_loginHook(const_cast<TQnConnectionDescriptor*>(this), user, password);
    } else {
        user = m_login;
        password = m_password;
    }
}

TSqlDatabase* TQnConnectionDescriptor::GetConnectionObject() const
{
    // For BDE the object is looked up by alias in the session on each call, so it is null until
    // connectBDE has found or created one; other kinds have none.
    if (m_kind == kConnectionBDE)
        return m_bdeSession ? m_bdeSession->findDatabase(m_alias) : nullptr;
    if (m_kind == kConnectionADO)
        return m_adoConnection.get();
    return nullptr;
}

// ---- alias parameters ----

QStringList TQnConnectionDescriptor::hookedAliasLines(TSqlSession& session, bool* changed)
{
    // Always from the stored lines: a connection's own substitution never feeds another.
    QStringList lines = session.storedAliasParams(m_alias);
    // Kept so that the final text can be compared with it: PrepareAliasParams modifies the alias
    // only when a hook actually changed something.
    const QString saved = joinLines(lines);
    if (m_aliasHook)
        m_aliasHook(this, m_alias, lines);
    QString text = joinLines(lines);
    if (m_scriptHook)
        m_scriptHook(this, text);
    if (changed)
        *changed = text != saved;
    // Split again because the script hook works on one text and may add or remove lines.
    return splitLines(text);
}

void TQnConnectionDescriptor::PrepareAliasParams()
{
    if (!m_bdeSession || !m_bdeSession->aliasExists(m_alias))
        return;
    // Any earlier substitution is undone first, so m_modifiedAlias only ever tracks one alias and
    // none is left modified.
    restoreAlias();
    m_savedAliasParams = m_bdeSession->storedAliasParams(m_alias);
    bool changed = false;
    const QStringList lines = hookedAliasLines(*m_bdeSession, &changed);
    if (changed) {
        // Only for the connection: the stored lines (what is saved) stay as they are.
        m_bdeSession->modifyAliasForConnection(m_alias, lines);
        // The name is kept apart from m_alias, so restoreAlias restores the right alias even if
        // the alias setting changes later.
        m_modifiedAlias = m_alias;
        m_aliasModified = true;
    }
}

void TQnConnectionDescriptor::restoreAlias()
{
    if (!m_aliasModified)
        return;
    // Cleared before restoring, so a second call, such as the destructor after Disconnect, does
    // nothing.
    m_aliasModified = false;
    if (m_bdeSession)
        m_bdeSession->restoreAlias(m_modifiedAlias);
}

QStringList TQnConnectionDescriptor::hookedParameterLines()
{
    // Connection-string parameters pass only through the alias hook here; the script hook does not
    // see them, unlike alias lines.
    QStringList lines = splitLines(m_parameters);
    if (m_aliasHook)
        m_aliasHook(this, m_alias, lines);
    return lines;
}

// ---- connecting ----

void TQnConnectionDescriptor::installHooks(TSqlDatabase& db)
{
    // Hooks are reset to empty when a script is blank, so a connection object reused after its
    // scripts were cleared stops running the old ones.
    if (!m_beginScript.trimmed().isEmpty())
        db.setAfterConnect([this](TSqlDatabase&) { RunBeginScript(); });
    else
        db.setAfterConnect({});
    if (!m_endScript.trimmed().isEmpty())
        db.setBeforeDisconnect([this](TSqlDatabase&) { RunEndScript(); });
    else
        db.setBeforeDisconnect({});
}

void TQnConnectionDescriptor::DropConnectionHooks()
{
    // Both possible connection objects lose their hooks, so neither calls back into this
    // descriptor afterwards.
    if (m_bdeDatabase) {
        m_bdeDatabase->setAfterConnect({});
        m_bdeDatabase->setBeforeDisconnect({});
    }
    m_bdeDatabase = nullptr;
    m_adoConnection->setAfterConnect({});
    m_adoConnection->setBeforeDisconnect({});
}

bool TQnConnectionDescriptor::Connect()
{
    if (m_connected)
        return true;
    // After a stopped begin script, further connects are refused while m_holdStop is set;
    // otherwise the stop mark is cleared and connecting is tried again.
    if (m_beginStopped && m_holdStop)
        return false;
    m_beginStopped = false;
    if (m_kind == kConnectionBDE)
        return connectBDE();
    if (m_kind == kConnectionADO)
        return connectADO();
    // Any other kind returns false without a message.
    return false;
}

bool TQnConnectionDescriptor::connectBDE()
{
    if (!m_bdeAvailable) {
        failed(kNoBDEMessage);
        return false;
    }
    // Falls back to the default session and keeps it, so Disconnect and GetConnectionObject later
    // use that same session.
    TSqlSession* session = m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
    m_bdeSession = session;
    TSqlDatabase* db = nullptr;
    bool created = false;
    try {
        if (session->aliasExists(m_alias))
            PrepareAliasParams();
        db = session->findDatabase(m_alias);
        if (db) {
            // An existing database object for the alias is closed and reused, so the hooks and
            // parameters set below apply to the fresh open.
            db->close();
        } else {
            // Checked again because an alias missing from the start skipped PrepareAliasParams and
            // must be reported instead of opened.
            if (!session->aliasExists(m_alias)) {
                failed(aliasNotFoundMessage(m_alias));
                return false;
            }
            db = new TSqlDatabase(session);   // the session owns it; Disconnect frees it
            db->setCreateFile(false);
            created = true;
            db->setDatabaseName(m_alias.trimmed());
            db->setAliasName(m_alias);
            db->setSession(session);
        }
        m_bdeDatabase = db;
        installHooks(*db);
        QString user, password;
        userAndPassword(user, password);
        // The credentials go in as USER NAME and PASSWORD parameters, replacing the object's
        // parameter list.
        db->setParams({QStringLiteral("USER NAME=") + user, QStringLiteral("PASSWORD=") + password});
        // Opening fires the after-connect hook, so the begin script runs inside this try, and its
        // failure or stop lands in the catch below.
        db->open();
        markConnected();
        return true;
    } catch (const std::exception& e) {
        // Whatever failed, the connection stays closed and the alias as it was.
        m_connected = false;
        DropConnectionHooks();
        if (created && db)
            delete db;
        restoreAlias();
        // Remembered so that Connect can refuse to retry while m_holdStop is set.
        m_beginStopped = dynamic_cast<const ERunStopped*>(&e) != nullptr;
        failed(errorText(e));
        return false;
    }
}

bool TQnConnectionDescriptor::connectADO()
{
    try {
        installHooks(*m_adoConnection);
        // An open connection is closed first so that the new string and login take effect; it is
        // marked disconnected before the close is attempted.
        if (m_adoConnection->connected()) {
            m_connected = false;
            m_adoConnection->close();
        }
        // The string is rebuilt from the parameters on every connect, after the alias hook has
        // worked on them.
        m_adoConnection->setConnectionString(connectionStringOfLines(hookedParameterLines()));
        QString user, password;
        userAndPassword(user, password);
        applyLogin(*m_adoConnection, user, password);
        m_adoConnection->open();
        markConnected();
        return true;
    } catch (const std::exception& e) {
        m_connected = false;
        m_beginStopped = dynamic_cast<const ERunStopped*>(&e) != nullptr;
        failed(errorText(e));
        return false;
    }
}

void TQnConnectionDescriptor::Disconnect()
{
    if (!m_connected)
        return;
    // A close failure is held and rethrown only after the hooks are dropped, the alias restored
    // and m_connected cleared, so the descriptor ends disconnected either way.
    std::exception_ptr failure;
    if (m_kind == kConnectionBDE) {
        if (!m_bdeAvailable)
            return;
        // The object our hooks are on, even when the alias was renamed since.
        TSqlDatabase* db = m_bdeDatabase ? m_bdeDatabase.data()
                         : m_bdeSession  ? m_bdeSession->findDatabase(m_alias)
                                         : nullptr;
        if (db) {
            try {
                db->close();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        DropConnectionHooks();
        restoreAlias();
        // Deleted only after its hooks are dropped and the alias is restored.
        if (db)
            delete db;
    } else if (m_kind == kConnectionADO) {
        try {
            m_adoConnection->close();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_connected = false;
    if (failure)
        std::rethrow_exception(failure);
}

void TQnConnectionDescriptor::failed(const QString& message)
{
    // Comparing the masked text with the last one shown makes a repeated identical failure appear
    // once; markConnected and CopyTo clear it so that the next failure is shown again.
    const QString text = maskSecrets(message);
    // The other sources of the same open that ask for it again are not told.
    if (text == m_failure)
        return;
    m_failure = text;
    uiService().error(text);
}

void TQnConnectionDescriptor::markConnected()
{
    m_failure.clear();
    m_connected = true;
    // A new connection runs its end script again, begin script or not.
    m_skipEndScript = false;
}

bool TQnConnectionDescriptor::Reconnect()
{
    // The end script is skipped for this disconnect only; the flag is reset even when Disconnect
    // throws, so a later plain disconnect still runs it.
    m_skipEndScript = true;
    try {
        Disconnect();
    } catch (...) {
        m_skipEndScript = false;
        throw;
    }
    m_skipEndScript = false;
    return Connect();
}

void TQnConnectionDescriptor::RunBeginScript()
{
    // A fresh connection clears any skip set by Reconnect or by a lost server.
    m_skipEndScript = false;
    if (!m_beginScript.trimmed().isEmpty()) {
        try {
            // A stop is raised as ERunStopped and logged before it is passed on; other exceptions
            // pass through unlogged to the caller's catch.
            ExecuteSQL(m_beginScript);
        } catch (const ERunStopped& e) {
            // Each run that was stopped is in the log, however it is told.
            uiLog(QStringLiteral("Подключение %1: начальный скрипт остановлен: %2").arg(m_alias, e.message()));
            throw;
        }
    }
    // Connected only once the begin script went through: a failure leaves
    // the connection closed.
    m_connected = true;
}

void TQnConnectionDescriptor::RunEndScript()
{
    if (m_skipEndScript)
        return;
    // Marked disconnected before the script runs; as the before-disconnect hook, the script still
    // runs over the open connection.
    m_connected = false;
    if (m_endScript.trimmed().isEmpty())
        return;
    try {
        ExecuteSQL(m_endScript);
    } catch (const EDatabaseError& e) {
        // Only a lost-connection text is swallowed; any other database error propagates out of the
        // close.
        if (!isLostConnection(e.result().fullText()))
            throw;
        // The server is gone: nothing to clean up there.
        m_skipEndScript = true;
    }
}

bool TQnConnectionDescriptor::isLostConnection(const QString& message)
{
    // Each text is matched case-insensitively as a substring of the full error text.
    static const char* const kTexts[] = {
        "Unable to complete network request to host",
        "server closed the connection unexpectedly",
        "no connection to the server",
        "terminating connection due to administrator command",
        "could not receive data from server",
        "could not send data to server",
    };
    for (const char* t : kTexts)
        if (message.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

void TQnConnectionDescriptor::ExecuteSQL(const QString& text)
{
    TSqlDatabase* db = nullptr;
    if (m_kind == kConnectionBDE) {
        // Without BDE a script is quietly not run.
        if (!m_bdeAvailable)
            return;
        db = GetConnectionObject();
        if (!db)
            throw EDatabaseError(QStringLiteral("База данных %1 не подключена").arg(m_alias));
    } else if (m_kind == kConnectionADO) {
        db = m_adoConnection.get();
    } else {
        return;
    }
    // The script hook may rewrite the SQL before it runs, just as it does with alias lines.
    QString sql = text;
    if (m_scriptHook)
        m_scriptHook(this, sql);
    db->execute(sql);
}

// ---- the test ----

QString TQnConnectionDescriptor::testFailureText(const QString& reason)
{
    // Example: reason "timeout" gives the failure message, a colon, a line break and "timeout"; an
    // empty reason gives the message alone.
    return reason.isEmpty() ? kConnectFailedMessage : kConnectFailedMessage + QStringLiteral(":\n") + reason;
}

void TQnConnectionDescriptor::TestConnection(const QString& login, const QString& password)
{
    // A per-user login tests the login typed for the test, while a shared login ignores it and
    // uses the stored one.
    const QString user = m_authType == 1 ? login : m_login;
    const QString pass = m_authType == 1 ? password : m_password;
    bool ok = false;
    QString reason;
    try {
        if (m_kind == kConnectionBDE) {
            if (!m_bdeAvailable) {
                uiService().error(kNoBDEMessage);
                return;
            }
            // The alias as a connection would see it, in a registry of the
            // test's own: the live alias is not touched.
            TSqlSession* session = m_bdeSession ? m_bdeSession.data() : &TSqlSession::defaultSession();
            TAliasRegistry registry{QString()};
            // Only an existing alias gets its hooked lines copied into the test's registry.
            if (session->aliasExists(m_alias))
                registry.setParams(m_alias, hookedAliasLines(*session, nullptr));
            TSqlSession testSession(QString(), &registry);
            TSqlDatabase db;
            db.setCreateFile(false);
            db.setDatabaseName(m_alias.trimmed());
            db.setAliasName(m_alias);
            db.setSession(&testSession);
            db.setParams({QStringLiteral("USER NAME=") + user, QStringLiteral("PASSWORD=") + pass});
            db.open();
            // Set before closing, so a failure on close still reports the connection as working.
            ok = true;
            db.close();
        } else if (m_kind == kConnectionADO) {
            TSqlDatabase db;
            db.setCreateFile(false);
            db.setConnectionString(connectionStringOfLines(hookedParameterLines()));
            applyLogin(db, user, pass);
            db.open();
            ok = true;
            db.close();
        } else if (m_kind == kConnectionTAVREL) {
            TQnClientTavrelProvider client;
            QString value;
            // The provider's settings are read by name from the parameter text; Remote is true
            // only for "true" in any letter case.
            TQnClientTavrelProvider::GetParamValue(m_parameters, QStringLiteral("ProgID"), value);
            client.setProgID(value);
            TQnClientTavrelProvider::GetParamValue(m_parameters, QStringLiteral("ServerName"), value);
            client.setServerName(value);
            TQnClientTavrelProvider::GetParamValue(m_parameters, QStringLiteral("Remote"), value);
            client.setRemote(value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            client.Connect();
            ok = true;
            client.Disconnect();
        } else {
            return;
        }
    } catch (const std::exception& e) {
        // Masked before it is logged and shown, so neither holds a connection secret.
        reason = maskSecrets(errorText(e)).trimmed();
        uiLog(QStringLiteral("Проверка подключения %1: %2").arg(m_alias, reason));
    }
    if (ok)
        uiService().messageDlg(kConnectOkMessage, TMsgDlgType::mtInformation, mbOK);
    else
        uiService().messageDlg(testFailureText(reason), TMsgDlgType::mtError, mbOK);
}

// ---- copying ----

void TQnConnectionDescriptor::CopyTo(TQnConnectionDescriptor& dest) const
{
    // Copying onto itself is skipped.
    if (&dest == this)
        return;
    dest.m_active = m_active;
    dest.m_alias = m_alias;
    dest.m_kind = m_kind;
    dest.m_login = m_login;
    dest.m_password = m_password;
    dest.m_parameters = m_parameters;
    dest.m_authType = m_authType;
    dest.m_beginScript = m_beginScript;
    dest.m_endScript = m_endScript;
    dest.m_startScript = m_startScript;
    dest.m_finishScript = m_finishScript;
    // Connection state (m_connected, the connection objects, the alias modification, the stop and
    // skip flags) is not copied; the destination keeps its own.
    dest.m_bdeSession = m_bdeSession;
    dest.m_scriptHook = m_scriptHook;
    dest.m_loginHook = m_loginHook;
    dest.m_aliasHook = m_aliasHook;
    dest.m_separated = m_separated;
    dest.m_restore = m_restore;
    // New settings may fail anew: that is told again.
    dest.m_failure.clear();
    // The dictionary is copied into the destination's own object, not shared.
    m_dictionary->CopyTo(*dest.m_dictionary);
}
