#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include "platform/db/sql_database.h"
#include "platform/db/sql_session.h"

class TQnConnectionDescriptor;
class TQnSQLDictionary;
class TSqlDatabase;

// Called before a connection's alias parameters (kind BDE) or connection
// string lines (kind ADO) are used: the handler may change the lines.
using TBeforeAliasReplaceEvent =
    std::function<void(TQnConnectionDescriptor* sender, const QString& alias, QStringList& params)>;
// The text of a script (or of alias parameters) about to be used: variables replaced.
using TQnScriptHook = std::function<void(TQnConnectionDescriptor* sender, QString& text)>;
// The login of authorization type 1 (the list's user and password).
using TQnLoginHook = std::function<void(TQnConnectionDescriptor* sender, QString& login, QString& password)>;

// Connection kinds as stored in "connections.ini".
inline const QString kConnectionBDE = QStringLiteral("BDE");
inline const QString kConnectionADO = QStringLiteral("ADO");
inline const QString kConnectionTAVREL = QStringLiteral("TAVREL");

// Texts the connection reports.
inline const QString kNoBDEMessage = QStringLiteral("Не установлен BDE");
inline const QString kConnectOkMessage = QStringLiteral("Подключение успешно");
inline const QString kConnectFailedMessage = QStringLiteral("Подключение неудачно");

// One connection of a document: an alias and a kind. BDE names an alias of
// the per-user alias registry (reached through a database session); ADO
// carries a connection string (one "name=value" item per line); TAVREL names
// an outside data provider and is only ever tested. Connecting runs the begin
// script, disconnecting the end script. Connect, Disconnect and the test
// report their failures in message boxes; ExecuteSQL raises.
class TQnConnectionDescriptor
{
public:
    explicit TQnConnectionDescriptor(TSqlSession* bdeSession = nullptr);
    ~TQnConnectionDescriptor();
    TQnConnectionDescriptor(const TQnConnectionDescriptor&) = delete;
    TQnConnectionDescriptor& operator=(const TQnConnectionDescriptor&) = delete;

    // ---- stored settings ----
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& alias) { m_alias = alias; }
    const QString& kind() const { return m_kind; }
    void setKind(const QString& kind) { m_kind = kind; }
    const QString& login() const { return m_login; }
    void setLogin(const QString& login) { m_login = login; }
    const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // ADO: the connection string; TAVREL: the provider parameter string; BDE: empty.
    const QString& parameters() const { return m_parameters; }
    void setParameters(const QString& parameters) { m_parameters = parameters; }
    // 0: the connection's own login and password; 1: those of the list.
    int authorizationType() const { return m_authType; }
    void setAuthorizationType(int type) { m_authType = type; }
    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    const QString& beginScript() const { return m_beginScript; }
    void setBeginScript(const QString& text) { m_beginScript = text; }
    const QString& endScript() const { return m_endScript; }
    void setEndScript(const QString& text) { m_endScript = text; }
    // Kept and copied for the host; the connection never runs them.
    const QString& startScript() const { return m_startScript; }
    void setStartScript(const QString& text) { m_startScript = text; }
    const QString& finishScript() const { return m_finishScript; }
    void setFinishScript(const QString& text) { m_finishScript = text; }

    TQnSQLDictionary& dictionary() const { return *m_dictionary; }

    // ---- state and wiring (set by the list) ----
    bool connected() const { return m_connected; }
    // Why the last Connect failed; empty once connected (or never tried).
    // The same failure is shown once: a document whose every source asks
    // for a connection that cannot open says so one time, not per source.
    const QString& failure() const { return m_failure; }
    // An open of the document tells each failure anew.
    void forgetFailure() { m_failure.clear(); }
    bool skipEndScript() const { return m_skipEndScript; }
    // Whether the last Connect ended in a begin script stopped by the user or
    // by its time limit. While stops are held (one reading of the document),
    // Connect then fails at once: each further source would wait the limit
    // again. Holding or letting go forgets the stop.
    bool beginStopped() const { return m_beginStopped; }
    void setHoldStop(bool on)
    {
        m_holdStop = on;
        m_beginStopped = false;
    }
    bool bdeAvailable() const { return m_bdeAvailable; }
    void setBdeAvailable(bool on) { m_bdeAvailable = on; }
    TSqlSession* bdeSession() const { return m_bdeSession; }
    void setBdeSession(TSqlSession* session) { m_bdeSession = session; }
    bool separated() const { return m_separated; }
    void setSeparated(bool on) { m_separated = on; }
    bool restore() const { return m_restore; }
    void setRestore(bool on) { m_restore = on; }
    const TQnScriptHook& scriptHook() const { return m_scriptHook; }
    void setScriptHook(TQnScriptHook hook) { m_scriptHook = std::move(hook); }
    const TQnLoginHook& loginHook() const { return m_loginHook; }
    void setLoginHook(TQnLoginHook hook) { m_loginHook = std::move(hook); }
    const TBeforeAliasReplaceEvent& aliasHook() const { return m_aliasHook; }
    void setAliasHook(TBeforeAliasReplaceEvent hook) { m_aliasHook = std::move(hook); }
    // The alias's stored parameters when this connection last prepared it.
    const QStringList& savedAliasParams() const { return m_savedAliasParams; }

    // ---- operations ----
    // Opens the connection (nothing when connected); a failure, also of the
    // begin script, is shown and leaves it closed. True when connected.
    bool Connect();
    // Closes it (nothing when closed), running the end script first. The end
    // script's failure reaches the caller after the connection is closed and
    // the alias parameters are restored.
    void Disconnect();
    // Disconnect without the end script, then Connect.
    bool Reconnect();
    // Opens a connection of its own with these settings and reports
    // "Подключение успешно" or "Подключение неудачно" and why. The live connection,
    // its scripts and the alias parameters are left alone.
    void TestConnection(const QString& login, const QString& password);
    // "Подключение неудачно" with the reason on the line after it.
    static QString testFailureText(const QString& reason);
    // Runs Text as one statement on the open connection (after the script
    // hook). Raises on failure; other kinds than BDE and ADO do nothing.
    void ExecuteSQL(const QString& text);
    // BDE: the session's database of the alias (nullptr when none); ADO: the
    // descriptor's own connection; otherwise nullptr.
    TSqlDatabase* GetConnectionObject() const;
    // Copies settings, session, hooks and the dictionary's terms (not the state).
    void CopyTo(TQnConnectionDescriptor& dest) const;
    // "Под общим именем" or "Под именем пользователя".
    QString GetAuthTypeText() const;
    static QString authTypeText(int type);

    // Reads the alias's lines, passes them through the alias and script
    // hooks, and changes the alias in the session for the time of the
    // connection when they differ.
    void PrepareAliasParams();
    // The hooks of the open and close of the connection.
    void RunBeginScript();
    void RunEndScript();
    // Removes the connect and disconnect hooks from the database object.
    void DropConnectionHooks();

    // The parameters as the text of the connection string (lines joined by ";").
    static QString connectionStringOfLines(const QStringList& lines);

private:
    bool connectBDE();
    bool connectADO();
    void installHooks(TSqlDatabase& db);
    void markConnected();
    void failed(const QString& message);
    void userAndPassword(QString& user, QString& password) const;
    void restoreAlias();
    QStringList hookedAliasLines(TSqlSession& session, bool* changed);
    QStringList hookedParameterLines();
    static bool isLostConnection(const QString& message);

    bool m_skipEndScript = false;
    bool m_beginStopped = false;
    bool m_holdStop = false;
    bool m_bdeAvailable = false;
    bool m_active = false;
    bool m_connected = false;
    QString m_failure;
    QString m_alias;
    QString m_kind = kConnectionBDE;
    QString m_login;
    QString m_password;
    QString m_parameters;
    int m_authType = 0;
    QString m_beginScript;
    QString m_endScript;
    QString m_startScript;
    QString m_finishScript;
    std::unique_ptr<TSqlDatabase> m_adoConnection;
    std::unique_ptr<TQnSQLDictionary> m_dictionary;
    TQnScriptHook m_scriptHook;
    QStringList m_savedAliasParams;
    bool m_aliasModified = false;
    QString m_modifiedAlias;                 // the alias whose parameters we changed
    QPointer<TSqlSession> m_bdeSession;
    QPointer<TSqlDatabase> m_bdeDatabase;   // the database object our hooks are on
    TQnLoginHook m_loginHook;
    bool m_separated = false;
    TBeforeAliasReplaceEvent m_aliasHook;
    bool m_restore = true;
};
