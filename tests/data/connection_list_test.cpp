/*
 * Tests TQnConnectionList and its connection descriptors. They cover loading and saving the list
 * in an ini file, aliases matched without regard to letter case, sessions of the list's own,
 * provider connections that can only be tested, begin and end scripts on SQLite and optionally
 * PostgreSQL, alias connections whose parameters are substituted only while connected, copying
 * tables into virtual databases, and editing through installed editor callbacks. A
 * ScriptedUiService in scope records every message the list shows and answers its questions, so
 * the tests check both the outcome and the text a user would see. An Observer opens a separate
 * connection to the same database and counts the rows the scripts wrote.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_dictionary.h"
#include "foundation/ini_file.h"
#include "platform/db/alias_registry.h"
#include "platform/db/sql_database.h"
#include "platform/db/sql_query.h"
#include "platform/db/sql_session.h"
#include "platform/provider/fake_tavrel_provider.h"
#include "platform/provider/provider_registry.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// Each value runs the ConnectionScripts suite once against that server.
enum class Server { SQLite, PostgreSQL };

// Gives the instantiated tests a readable suffix instead of a bare index.
std::string serverName(const testing::TestParamInfo<Server>& info)
{
    return info.param == Server::SQLite ? "SQLite" : "PostgreSQL";
}

QString sqliteString(const QString& file)
{
    // Data Source is the database file; Observer creates it if it is missing.
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// A connection string of the server, empty (with skip) when there is none.
QString serverString(Server server, const QTemporaryDir& dir)
{
    // The PostgreSQL string comes from VESK_TEST_PG; when it is unset the result is empty, and
    // SetUp turns that into a skip.
    if (server == Server::PostgreSQL)
        return qEnvironmentVariable("VESK_TEST_PG");
    return sqliteString(dir.filePath(QStringLiteral("conn.db")));
}

// A connection of our own to look at what the connection under test did.
class Observer
{
public:
    explicit Observer(const QString& cs)
    {
        // setCreateFile(true) makes sure the SQLite file exists before the connection under test
        // opens it.
        db.setConnectionString(cs);
        db.setCreateFile(true);
        db.open();
    }
    void resetLog()
    {
        // Dropped and created anew so that counts start at zero in each test, even on a server
        // whose table outlives earlier runs.
        if (db.tableExists(QStringLiteral("conn_test_log")))
            db.dropTable(QStringLiteral("conn_test_log"));
        db.execute(QStringLiteral("CREATE TABLE conn_test_log (what VARCHAR(40))"));
    }
    int count(const QString& what)
    {
        TSqlQuery q;
        q.setDatabase(&db);
        // The text is bound as a parameter, and the query returns one COUNT row, read from its
        // first field.
        q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM conn_test_log WHERE what = :w"));
        q.setParamValue(QStringLiteral("w"), what);
        q.open();
        return int(q.fields().front()->asInteger());
    }
    TSqlDatabase db;
};

std::unique_ptr<TQnConnectionDescriptor> adoConnection(const QString& alias, const QString& cs)
{
    // An ADO connection whose parameters are the whole connection string; other members keep their
    // defaults.
    auto d = std::make_unique<TQnConnectionDescriptor>();
    d->setAlias(alias);
    d->setKind(kConnectionADO);
    d->setParameters(cs);
    return d;
}

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString& name, const QByteArray& bytes)
{
    // The bytes are written as given, so the \r\n line endings and key layout reach the file
    // unchanged.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// ---- connections.ini ----

TEST(ConnectionsIni, DefaultsForMissingKeys)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("connections.ini"));
    // Connection 0 has only an alias and connection 1 has no PASSWORD, so the missing keys must
    // take their defaults: kind BDE, active, authorization type 0 and an empty password.
    writeBytes(file, "[MAIN]\r\nCONNECTION_COUNT=2\r\nALIAS_0=Orders\r\nALIAS_1=Shop\r\nTYPE_1=TAVREL\r\n"
                     "ACTIVE_1=0\r\nAUTH_TYPE_1=1\r\nREGNAME=InprocServer32\r\n");
    TQnConnectionList list;
    list.LoadFromFile(file, QStringLiteral("MAIN"));
    ASSERT_EQ(list.GetConnectionCount(), 2);
    const TQnConnectionDescriptor* orders = list.GetConnection(0);
    EXPECT_EQ(orders->kind(), QStringLiteral("BDE"));
    EXPECT_TRUE(orders->active());
    EXPECT_EQ(orders->authorizationType(), 0);
    EXPECT_EQ(orders->password(), QString());
    EXPECT_EQ(orders->GetAuthTypeText(), QStringLiteral("Под общим именем"));
    const TQnConnectionDescriptor* shop = list.GetConnection(1);
    EXPECT_EQ(shop->kind(), QStringLiteral("TAVREL"));
    EXPECT_FALSE(shop->active());
    EXPECT_EQ(shop->GetAuthTypeText(), QStringLiteral("Под именем пользователя"));
    // REGKEY and REGVALUE are absent and fall back to ProgID and provider; REGNAME is read from
    // the file.
    EXPECT_EQ(list.FindRegKey(), QStringLiteral("ProgID"));
    EXPECT_EQ(list.FindRegName(), QStringLiteral("InprocServer32"));
    EXPECT_EQ(list.FindRegValue(), QStringLiteral("provider"));

    // A file without the section gives an empty list with the search defaults.
    list.setFindRegKey(QStringLiteral("x"));
    // Loading a missing section resets the search settings as well: the key set to x returns to
    // ProgID and REGNAME becomes empty.
    list.LoadFromFile(file, QStringLiteral("OTHER"));
    EXPECT_EQ(list.GetConnectionCount(), 0);
    EXPECT_EQ(list.FindRegKey(), QStringLiteral("ProgID"));
    EXPECT_EQ(list.FindRegName(), QString());
    // Asking for an index past the end throws EListError.
    EXPECT_THROW(list.GetConnection(0), EListError);

    // Two aliases that differ only in letter case are one connection twice.
    writeBytes(file, "[MAIN]\r\nCONNECTION_COUNT=2\r\nALIAS_0=Orders\r\nALIAS_1=ORDERS\r\n");
    try {
        list.LoadFromFile(file, QStringLiteral("MAIN"));
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Алиас с именем ORDERS уже существует"));
    }
}

TEST(ConnectionsIni, SaveAndLoadKeepEverything)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("connections.ini"));
    const QString secret = QStringLiteral("Секрет-42");
    {
        TQnConnectionList list;
        // Parameters with a line break and a space must survive the round trip exactly.
        auto a = adoConnection(QStringLiteral("Склад"), QStringLiteral("Provider=SQLite;\r\nData Source=a b.db"));
        a->setLogin(QStringLiteral("кладовщик"));
        a->setPassword(secret);
        a->setAuthorizationType(1);
        a->setActive(false);
        a->setBeginScript(QStringLiteral("UPDATE t SET a = 'x';\r\n  -- два"));
        a->setEndScript(QStringLiteral("DELETE FROM t"));
        a->setStartScript(QStringLiteral("start"));
        a->setFinishScript(QStringLiteral("finish"));
        AddDictItem(a->dictionary().Items(), QStringLiteral("TERM_UPPER"), QStringLiteral("SQL"),
                    QStringLiteral("LONGRUPPER"), QStringLiteral("заметка"));
        list.RegisterConnection(std::move(a));
        auto t = std::make_unique<TQnConnectionDescriptor>();
        t->setAlias(QStringLiteral("Provider"));
        t->setKind(kConnectionTAVREL);
        t->setParameters(QStringLiteral("ProgID=Vesk.P; ServerName=; Remote=False"));
        list.RegisterConnection(std::move(t));
        // A third connection with empty parameters, present at the first save only.
        list.RegisterConnection(adoConnection(QStringLiteral("Third"), QString()));
        list.setFindRegName(QStringLiteral("name"));
        list.SaveToFile(file, QStringLiteral("MAIN"));

        // Saving fewer connections leaves the dictionary sections of the others.
        list.SelectConnection(QStringLiteral("third"));
        ScriptedUiService ui;
        UiServiceScope scope(ui);
        // The deletion asks first; mrYes lets it go on, and the question names the alias as
        // written.
        ui.answer(mrYes);
        ASSERT_TRUE(list.DeleteConnection());
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Вы действительно хотите удалить подключение Third"));
        // The second save writes two connections.
        list.SaveToFile(file, QStringLiteral("MAIN"));
    }
    const QByteArray raw = fileBytes(file);
    EXPECT_FALSE(raw.contains(secret.toUtf8()));
    EXPECT_FALSE(QString::fromUtf8(raw).contains(secret));
    {
        TQnIniFile ini(file);
        // MAIN is rewritten as a whole: eleven keys per connection in a fixed order, then the REG
        // keys, with none of Third's index-2 keys left.
        const QStringList keys = ini.ReadSection(QStringLiteral("MAIN"));
        QStringList expected{QStringLiteral("CONNECTION_COUNT")};
        for (int i = 0; i < 2; ++i)
            for (const char* k : {"ALIAS_%1", "LOGIN_%1", "PASSWORD_%1", "TYPE_%1", "PARAM_%1", "ACTIVE_%1",
                                  "AUTH_TYPE_%1", "SCRIPT_BEGIN_%1", "SCRIPT_END_%1", "START_SCRIPT_%1",
                                  "FINISH_SCRIPT_%1"})
                expected << QString::fromLatin1(k).arg(i);
        expected << QStringLiteral("REGKEY") << QStringLiteral("REGNAME") << QStringLiteral("REGVALUE");
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("TYPE_1"), QString()), QStringLiteral("TAVREL"));
        EXPECT_TRUE(ini.SectionExists(QStringLiteral("MAIN_DICTIONARY_0")));
        // Third's dictionary section from the first save is still present, since saving fewer
        // connections does not remove it.
        EXPECT_TRUE(ini.SectionExists(QStringLiteral("MAIN_DICTIONARY_2")));
    }
    TQnConnectionList loaded;
    loaded.LoadFromFile(file, QStringLiteral("MAIN"));
    ASSERT_EQ(loaded.GetConnectionCount(), 2);
    const TQnConnectionDescriptor* a = loaded.GetConnection(0);
    EXPECT_EQ(a->alias(), QStringLiteral("Склад"));
    EXPECT_EQ(a->kind(), QStringLiteral("ADO"));
    EXPECT_EQ(a->parameters(), QStringLiteral("Provider=SQLite;\r\nData Source=a b.db"));
    EXPECT_EQ(a->login(), QStringLiteral("кладовщик"));
    EXPECT_EQ(a->password(), secret);
    EXPECT_EQ(a->authorizationType(), 1);
    EXPECT_FALSE(a->active());
    EXPECT_EQ(a->beginScript(), QStringLiteral("UPDATE t SET a = 'x';\r\n  -- два"));
    EXPECT_EQ(a->endScript(), QStringLiteral("DELETE FROM t"));
    EXPECT_EQ(a->startScript(), QStringLiteral("start"));
    EXPECT_EQ(a->finishScript(), QStringLiteral("finish"));
    EXPECT_EQ(a->dictionary().GetValue(QStringLiteral("TERM_UPPER")), QStringLiteral("LONGRUPPER"));
    // The provider parameters come back exactly as they were written.
    EXPECT_EQ(loaded.GetConnection(1)->parameters(), QStringLiteral("ProgID=Vesk.P; ServerName=; Remote=False"));
    EXPECT_FALSE(loaded.GetConnection(1)->active());
    // The search name set before saving is loaded back.
    EXPECT_EQ(loaded.FindRegName(), QStringLiteral("name"));
}

// ---- the list ----

TEST(ConnectionList, AliasesIgnoreLetterCase)
{
    TQnConnectionList list;
    TQnConnectionDescriptor* orders = list.RegisterConnection(adoConnection(QStringLiteral("Orders"), QStringLiteral("a")));
    list.RegisterConnection(adoConnection(QStringLiteral("Клиенты"), QStringLiteral("b")));
    auto bde = std::make_unique<TQnConnectionDescriptor>();
    bde->setAlias(QStringLiteral("Main"));
    // A descriptor built without setKind, so its kind is the default and ListADOConnections leaves
    // it out.
    list.RegisterConnection(std::move(bde));

    // Selection finds Orders from lower-case text.
    list.SelectConnection(QStringLiteral("orders"));
    EXPECT_EQ(list.CurrentConnection(), orders);
    // FindConnection matches Cyrillic aliases without regard to case and does not change the
    // current connection.
    EXPECT_EQ(list.FindConnection(QStringLiteral("КЛИЕНТЫ")), list.GetConnection(1));
    EXPECT_EQ(list.CurrentConnection(), orders);
    EXPECT_TRUE(list.AliasExists(QStringLiteral("MAIN")));
    // Registering an alias that differs only in case throws, and the count stays 3.
    EXPECT_THROW(list.RegisterConnection(adoConnection(QStringLiteral("ORDERS"), QString())), EQnError);
    EXPECT_EQ(list.GetConnectionCount(), 3);
    // Selecting an unknown alias leaves no current connection.
    list.SelectConnection(QStringLiteral("none"));
    EXPECT_EQ(list.CurrentConnection(), nullptr);

    QStringList names;
    list.GetAliasNames(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Orders"), QStringLiteral("Клиенты"), QStringLiteral("Main")}));
    // The same list is refilled with ADO connections only, each as "alias | kind | parameters", so
    // Main drops out.
    list.ListADOConnections(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Orders | ADO | a"), QStringLiteral("Клиенты | ADO | b")}));
    // A null target list must be accepted.
    list.GetAliasNames(nullptr);
}

TEST(ConnectionList, SeparatedSessionsAreTheListsOwn)
{
    TQnConnectionList a, b;
    // Without separated sessions the list uses the process-wide default sessions.
    EXPECT_EQ(a.BDESession(), &TSqlSession::defaultSession());
    EXPECT_EQ(a.GetCDSSession(), DefaultCDSSession());
    a.setSeparatedSession(true);
    b.setSeparatedSession(true);
    // Once separated, each list has sessions of its own; the SQL session is named after
    // OwnSessionName, which starts with Session_ and differs between lists.
    EXPECT_NE(a.BDESession(), &TSqlSession::defaultSession());
    EXPECT_NE(a.BDESession(), b.BDESession());
    EXPECT_EQ(a.BDESession()->sessionName(), a.OwnSessionName());
    EXPECT_TRUE(a.OwnSessionName().startsWith(QStringLiteral("Session_")));
    EXPECT_NE(a.OwnSessionName(), b.OwnSessionName());
    EXPECT_NE(a.GetCDSSession(), DefaultCDSSession());
    // The list's own CDS session is registered under its name, so CDSSessions finds it.
    EXPECT_EQ(CDSSessions().FindSession(a.GetCDSSession()->SessionName()), a.GetCDSSession());
    EXPECT_NE(a.GetCDSSession(), b.GetCDSSession());

    // A copy works in the sessions of its source.
    TQnConnectionList copy;
    // The copy shares the source's sessions instead of making new ones.
    a.CopyTo(copy);
    EXPECT_TRUE(copy.SeparatedSession());
    EXPECT_EQ(copy.BDESession(), a.BDESession());
    EXPECT_EQ(copy.GetCDSSession(), a.GetCDSSession());

    // Turning separation off brings back the default sessions.
    a.setSeparatedSession(false);
    EXPECT_EQ(a.BDESession(), &TSqlSession::defaultSession());
    EXPECT_EQ(a.GetCDSSession(), DefaultCDSSession());
}

TEST(ConnectionList, TavrelConnectionsAreOnlyTested)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // Registers a fake provider under this ProgID; the returned state records the calls made to it
    // and how many provider objects are alive.
    auto state = TFakeTavrelProvider::registerFake(QStringLiteral("Vesk.Test.Provider"));
    TQnConnectionList list;
    auto d = std::make_unique<TQnConnectionDescriptor>();
    d->setAlias(QStringLiteral("P"));
    d->setKind(kConnectionTAVREL);
    d->setActive(true);
    // The ProgID differs in letter case from the registered one and is still found.
    d->setParameters(QStringLiteral("ProgID=vesk.test.provider; ServerName=; Remote=False"));
    TQnConnectionDescriptor* p = list.RegisterConnection(std::move(d));
    // An active provider connection is not connected by ConnectActive, and no message is shown.
    list.ConnectActive();
    EXPECT_FALSE(p->connected());
    EXPECT_TRUE(ui.messages().isEmpty());
    QStringList tables{QStringLiteral("x")};
    list.SelectConnection(QStringLiteral("P"));
    // For the current provider connection the table list is cleared rather than filled, so the x
    // placed beforehand is gone.
    list.GetTableNames(&tables, false);
    EXPECT_TRUE(tables.isEmpty());

    // A test makes one isOpen call on a fresh provider object, frees it afterwards (alive is 0),
    // and shows the success message as information.
    list.TestCurrentConnection();
    EXPECT_EQ(ui.lastMessage(), kConnectOkMessage);
    EXPECT_EQ(ui.shown().last().type, TMsgDlgType::mtInformation);
    EXPECT_EQ(state->calls, QStringList{QStringLiteral("isOpen()")});
    EXPECT_EQ(state->alive, 0);

    // With a server name and Remote=true the test fails, and the error text follows the failure
    // message after a colon and a line break.
    p->setParameters(QStringLiteral("ProgID=vesk.test.provider; ServerName=far; Remote=true"));
    list.TestCurrentConnection();
    EXPECT_TRUE(ui.lastMessage().startsWith(kConnectFailedMessage + ":\n")) << qPrintable(ui.lastMessage());
    EXPECT_EQ(ui.shown().last().type, TMsgDlgType::mtError);
    // Clears the provider registry so the fake does not reach other tests.
    TProviderRegistry::instance().clear();
}

// ---- connecting on real servers ----

class ConnectionScripts : public ::testing::TestWithParam<Server>
{
protected:
    void SetUp() override
    {
        // The string is built before anything opens, so a missing PostgreSQL setting skips the
        // test before the observer connects.
        cs = serverString(GetParam(), dir);
        if (cs.isEmpty())
            GTEST_SKIP() << "VESK_TEST_PG is not set: PostgreSQL cases skipped";
        // The observer creates the SQLite file and an empty log table before the connection under
        // test opens.
        observer = std::make_unique<Observer>(cs);
        observer->resetLog();
    }

    QTemporaryDir dir;
    QString cs;
    std::unique_ptr<Observer> observer;
    ScriptedUiService ui;
    // Declared after ui, so the scope is built after the service and destroyed before it.
    UiServiceScope scope{ui};
};

TEST_P(ConnectionScripts, BeginAndEndScriptsWriteRows)
{
    TQnEnvironment environment;
    // [WHO] in the begin script is replaced by this variable's value, начало; [END] is replaced by
    // the list's OnScriptReplace hook below.
    environment.Variables().AddVariable(QStringLiteral("WHO"), QString(), true, QString(), kEnvVarLocal,
                                        QStringLiteral("начало"), QString());
    TQnConnectionList list;
    list.setEnvironment(&environment);
    list.setOnScriptReplace([](QObject*, QString& text) { text.replace(QStringLiteral("[END]"), QStringLiteral("конец")); });
    auto d = adoConnection(QStringLiteral("Log"), cs);
    d->setBeginScript(QStringLiteral("INSERT INTO conn_test_log (what) VALUES ('[WHO]')"));
    d->setEndScript(QStringLiteral("INSERT INTO conn_test_log (what) VALUES ('[END]')"));
    d->setActive(true);
    TQnConnectionDescriptor* c = list.RegisterConnection(std::move(d));

    list.ConnectActive();
    // On failure the shown message is printed with the assertion.
    ASSERT_TRUE(c->connected()) << ui.lastMessage().toStdString();
    EXPECT_TRUE(c->GetConnectionObject()->connected());
    c->Connect();   // connected already: nothing runs again
    // Only the begin script ran, once; the end script waits for the disconnect.
    EXPECT_EQ(observer->count(QStringLiteral("начало")), 1);
    EXPECT_EQ(observer->count(QStringLiteral("конец")), 0);

    // Reconnecting skips the end script once.
    ASSERT_TRUE(list.ReconnectByName(QStringLiteral("LOG")));
    EXPECT_EQ(observer->count(QStringLiteral("начало")), 2);
    EXPECT_EQ(observer->count(QStringLiteral("конец")), 0);

    QStringList tables;
    // The log table is listed whatever its letter case on the server.
    list.GetTableNames(&tables, false);
    EXPECT_TRUE(tables.contains(QStringLiteral("conn_test_log"), Qt::CaseInsensitive));

    // DisconnectAll closes both the descriptor and its connection object and runs the end script
    // once.
    list.DisconnectAll();
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->GetConnectionObject()->connected());
    EXPECT_EQ(observer->count(QStringLiteral("конец")), 1);
    // Already closed: a second Disconnect does not run the end script again.
    c->Disconnect();
    EXPECT_EQ(observer->count(QStringLiteral("конец")), 1);

    // Blank scripts do not run.
    c->setBeginScript(QStringLiteral("  \r\n\t"));
    c->setEndScript(QStringLiteral(" "));
    ASSERT_TRUE(c->Connect());
    c->Disconnect();
    EXPECT_EQ(observer->count(QStringLiteral("начало")), 2);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_P(ConnectionScripts, AFailingBeginScriptLeavesTheConnectionClosed)
{
    TQnConnectionList list;
    auto d = adoConnection(QStringLiteral("Log"), cs);
    d->setBeginScript(QStringLiteral("INSERT INTO conn_no_such_table VALUES (1)"));
    TQnConnectionDescriptor* c = list.RegisterConnection(std::move(d));
    // ConnectByName reports the failure by returning false and showing exactly one error message
    // that names the missing table.
    EXPECT_FALSE(list.ConnectByName(QStringLiteral("log")));
    EXPECT_FALSE(c->connected());
    // The connection object is closed too, not only the descriptor's flag.
    EXPECT_FALSE(c->GetConnectionObject()->connected());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("conn_no_such_table")));
    EXPECT_EQ(ui.shown().last().type, TMsgDlgType::mtError);

    // ExecuteSQL raises its failures.
    c->setBeginScript(QString());
    ASSERT_TRUE(c->Connect());
    // Unlike the scripts run while connecting, ExecuteSQL's errors reach the caller as
    // EDatabaseError.
    EXPECT_THROW(c->ExecuteSQL(QStringLiteral("SELECT * FROM conn_no_such_table")), EDatabaseError);
    c->ExecuteSQL(QStringLiteral("INSERT INTO conn_test_log (what) VALUES ('sql')"));
    EXPECT_EQ(observer->count(QStringLiteral("sql")), 1);

    // A failing end script reaches the caller; the connection is closed anyway.
    c->setEndScript(QStringLiteral("DELETE FROM conn_no_such_table"));
    // Reconnect skips the end script, so the failing one first runs in the Disconnect below.
    c->Reconnect();
    EXPECT_THROW(c->Disconnect(), EDatabaseError);
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->GetConnectionObject()->connected());
}

TEST_P(ConnectionScripts, TheListsLoginForUserAuthorization)
{
    TQnConnectionList list;
    // The list's login and password are used for connections with authorization type 1, and the
    // connection's own for type 0.
    list.setLogin(QStringLiteral("vesk_list_user"));
    list.setPassword(QStringLiteral("p1"));
    auto d = adoConnection(QStringLiteral("L"), cs);
    d->setLogin(QStringLiteral("vesk_own_user"));
    d->setPassword(QStringLiteral("p0"));
    d->setAuthorizationType(1);
    TQnConnectionDescriptor* c = list.RegisterConnection(std::move(d));
    if (GetParam() == Server::PostgreSQL) {
        // On the server only the real user gets in; the connection's own login does not count.
        const QString user = paramsFromConnectionString(cs).user;
        list.setLogin(user);
        EXPECT_TRUE(c->Connect()) << ui.lastMessage().toStdString();
        c->Disconnect();
        c->setAuthorizationType(0);
        // With type 0 the connection's own user is refused; the message names that user but never
        // shows the password.
        EXPECT_FALSE(c->Connect());
        EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("vesk_own_user")));
        EXPECT_FALSE(ui.lastMessage().contains(QStringLiteral("p0")));
        c->setLogin(user);
        c->setPassword(QString());
        list.TestCurrentConnection();   // nothing current
        list.SelectConnection(QStringLiteral("L"));
        // Connection L is now current, and its test succeeds with the real user as its own login.
        list.TestCurrentConnection();
        EXPECT_EQ(ui.lastMessage(), kConnectOkMessage);
        return;
    }
    ASSERT_TRUE(c->Connect());
    // On SQLite the login does not matter, so effectiveParams shows which user and password the
    // connection chose.
    EXPECT_EQ(c->GetConnectionObject()->effectiveParams().user, QStringLiteral("vesk_list_user"));
    EXPECT_EQ(c->GetConnectionObject()->effectiveParams().password, QStringLiteral("p1"));
    c->Disconnect();
    c->setAuthorizationType(0);
    ASSERT_TRUE(c->Connect());
    EXPECT_EQ(c->GetConnectionObject()->effectiveParams().user, QStringLiteral("vesk_own_user"));
    c->Disconnect();
    // Without a login the connection string's own user stands.
    c->setLogin(QString());
    c->setPassword(QString());
    // User ID in the string gives the user when neither the connection nor the list supplies one
    // for its type.
    c->setParameters(cs + QStringLiteral(";User ID=from_string"));
    ASSERT_TRUE(c->Connect());
    EXPECT_EQ(c->GetConnectionObject()->effectiveParams().user, QStringLiteral("from_string"));
}

TEST_P(ConnectionScripts, LostServerLetsTheDisconnectFinish)
{
    TQnConnectionList list;
    auto d = adoConnection(QStringLiteral("Net"), cs);
    d->setEndScript(QStringLiteral("INSERT INTO conn_test_log (what) VALUES ('end')"));
    TQnConnectionDescriptor* c = list.RegisterConnection(std::move(d));
    if (GetParam() == Server::SQLite) {
        // The end script fails with the network text of a server that went away.
        observer->db.execute(QStringLiteral(
            "CREATE TRIGGER conn_test_gone BEFORE INSERT ON conn_test_log BEGIN "
            "SELECT RAISE(ABORT, 'Unable to complete network request to host \"db\"'); END"));
    }
    ASSERT_TRUE(c->Connect());
    if (GetParam() == Server::PostgreSQL) {
        TSqlQuery pid;
        pid.setDatabase(c->GetConnectionObject());
        pid.setSql(QStringLiteral("SELECT pg_backend_pid() AS pid"));
        pid.open();
        // The observer ends the server process behind the connection under test, so its end script
        // meets a lost connection.
        observer->db.execute(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.fields().front()->asInteger()));
        pid.close();
    }
    // A lost connection during the end script does not throw: the connection closes and
    // skipEndScript is set.
    EXPECT_NO_THROW(c->Disconnect());
    EXPECT_FALSE(c->connected());
    EXPECT_TRUE(c->skipEndScript());
    if (GetParam() == Server::SQLite)
        observer->db.execute(QStringLiteral("DROP TRIGGER conn_test_gone"));
    // The next connect runs the scripts again.
    ASSERT_TRUE(c->Connect());
    // A successful connect clears the flag.
    EXPECT_FALSE(c->skipEndScript());
    c->Disconnect();
    // Only the final disconnect's row exists; the end script run on the lost connection wrote
    // none.
    EXPECT_EQ(observer->count(QStringLiteral("end")), 1);
}

// The PostgreSQL instance skips itself in SetUp when VESK_TEST_PG is unset.
INSTANTIATE_TEST_SUITE_P(Servers, ConnectionScripts, ::testing::Values(Server::SQLite, Server::PostgreSQL), serverName);

// ---- aliases ----

class ConnectionAliases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test a fresh alias in the global registry, and TearDown removes
        // it again.
        alias = QStringLiteral("VESK_CONN_TEST_%1").arg(++counter);
        // A document's connection opens its database file, never makes it.
        QFile(dir.filePath(QStringLiteral("live.db"))).open(QIODevice::WriteOnly);
        // [DIR] is left in the stored lines; the list's OnScriptReplace hook substitutes it only
        // while connecting.
        TAliasRegistry::global().setParams(alias, {QStringLiteral("TYPE=SQLITE"),
                                                   QStringLiteral("DATABASE NAME=[DIR]/live.db")});
        list.setSeparatedSession(true);
        list.setOnScriptReplace([this](QObject*, QString& text) { text.replace(QStringLiteral("[DIR]"), dir.path()); });
        // The descriptor works in the list's separated session, so the session's databases and
        // alias views belong to this test.
        auto d = std::make_unique<TQnConnectionDescriptor>(list.BDESession());
        // Lower case on purpose: the registered alias is upper case and must still be found.
        d->setAlias(alias.toLower());
        d->setBeginScript(QStringLiteral("CREATE TABLE IF NOT EXISTS log (what TEXT)"));
        c = list.RegisterConnection(std::move(d));
    }
    void TearDown() override
    {
        // The connections are cleared before the alias they use is removed.
        list.Clear();
        TAliasRegistry::global().remove(alias);
    }
    int beginRows(const QString& file)
    {
        // A connection of its own on the file, so the row count does not go through the connection
        // under test.
        Observer o(sqliteString(file));
        TSqlQuery q;
        q.setDatabase(&o.db);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM log"));
        q.open();
        return int(q.fields().front()->asInteger());
    }

    static inline int counter = 0;
    QString alias;
    QTemporaryDir dir;
    TQnConnectionList list;
    TQnConnectionDescriptor* c = nullptr;
    ScriptedUiService ui;
    UiServiceScope scope{ui};
};

TEST_F(ConnectionAliases, ParametersChangeForTheConnectionOnly)
{
    if (!c->bdeAvailable())
        GTEST_SKIP() << "no alias engine";
    const QStringList stored = TAliasRegistry::global().params(alias);
    // On failure the shown message is printed with the assertion.
    ASSERT_TRUE(c->Connect()) << ui.lastMessage().toStdString();
    c->ExecuteSQL(QStringLiteral("INSERT INTO log VALUES ('[DIR]')"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("live.db"))));
    // While connected the session sees the alias as the connection uses it.
    EXPECT_TRUE(list.BDESession()->aliasParams(alias).contains(QStringLiteral("DATABASE NAME=") + dir.path() + QStringLiteral("/live.db")));
    // The session finds the connection object under the alias name.
    EXPECT_EQ(c->GetConnectionObject(), list.BDESession()->findDatabase(alias));
    // The lines saved at connect time are the unsubstituted ones from the registry.
    EXPECT_EQ(c->savedAliasParams(), stored);

    // The test opens a connection of its own: no scripts, nothing of the live one changes.
    TSqlDatabase* live = c->GetConnectionObject();
    c->setBeginScript(QStringLiteral("INSERT INTO log VALUES ('test')"));
    list.SelectConnection(alias);
    // The test makes a separate connection: its begin script does not run, so the log keeps one
    // row, and the live object stays open.
    list.TestCurrentConnection();
    EXPECT_EQ(ui.lastMessage(), kConnectOkMessage);
    EXPECT_EQ(c->GetConnectionObject(), live);
    EXPECT_TRUE(live->connected());
    EXPECT_EQ(beginRows(dir.filePath(QStringLiteral("live.db"))), 1);

    c->Disconnect();
    // Closing puts the stored lines back and removes the database from the session.
    EXPECT_EQ(TAliasRegistry::global().params(alias), stored);
    EXPECT_EQ(list.BDESession()->findDatabase(alias), nullptr);

    // The alias hook sees the lines first.
    list.setOnBeforeAliasReplace([](TQnConnectionDescriptor*, const QString&, QStringList& params) {
        params.replaceInStrings(QStringLiteral("live.db"), QStringLiteral("other.db"));
    });
    c->setBeginScript(QStringLiteral("CREATE TABLE log (what TEXT)"));
    // The hook's file is missing: the connection says so and makes nothing.
    EXPECT_FALSE(c->Connect());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.db"))));
    QFile(dir.filePath(QStringLiteral("other.db"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(c->Connect()) << ui.lastMessage().toStdString();
    c->Disconnect();
    // Even after the hook redirected the file, the registry keeps its original lines.
    EXPECT_EQ(TAliasRegistry::global().params(alias), stored);
}

TEST_F(ConnectionAliases, FailuresAreShownAndLeaveTheAliasAlone)
{
    if (!c->bdeAvailable())
        GTEST_SKIP() << "no alias engine";
    const QStringList stored = TAliasRegistry::global().params(alias);
    c->setBeginScript(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    // A failing begin script shows its error, leaves the connection closed and the registry lines
    // untouched.
    EXPECT_FALSE(c->Connect());
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(TAliasRegistry::global().params(alias), stored);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("no_such_table")));

    c->setAlias(QStringLiteral("VESK_NO_SUCH_ALIAS"));
    EXPECT_FALSE(c->Connect());
    // An alias the registry lacks gives this message, naming the alias as written.
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Не найден алиас VESK_NO_SUCH_ALIAS"));
    // A test with empty login and password fails with the usual failure prefix.
    c->TestConnection(QString(), QString());
    EXPECT_TRUE(ui.lastMessage().startsWith(kConnectFailedMessage + ":\n")) << qPrintable(ui.lastMessage());
}

// Two connected aliases with a placeholder in their paths, in a per-user alias
// file of the test's own: editing one stores its unsubstituted lines, the other
// keeps its own, and the substitution lives only as long as each connection.
TEST(ConnectionAliasParams, EditingStoresTheUnsubstitutedLinesOfThatAliasOnly)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    // Its destructor clears the editors even when an assertion leaves the test early.
    struct Restore
    {
        ~Restore() { TQnConnectionList::SetEditors({}); }
    } restore;
    QTemporaryDir user;
    QTemporaryDir data;
    const QString file = user.filePath(QStringLiteral("Quenlor/Kav/aliases.ini"));
    // A registry kept in the test's own file; save writes both aliases there.
    TAliasRegistry registry(file);
    registry.setParams(QStringLiteral("Sales"), {QStringLiteral("TYPE=SQLITE"), QStringLiteral("DATABASE NAME=[DIR]/sales.db")});
    registry.setParams(QStringLiteral("Stock"), {QStringLiteral("TYPE=SQLITE"), QStringLiteral("DATABASE NAME=[DIR]/stock.db")});
    registry.save();
    for (const char* name : {"sales.db", "stock.db", "sales2.db"})
        QFile(data.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    // A session on that registry, so the descriptors below resolve aliases from it and not from
    // the global one.
    TSqlSession session(QStringLiteral("Own"), &registry);

    TQnConnectionList list;
    list.setOnScriptReplace([&](QObject*, QString& text) { text.replace(QStringLiteral("[DIR]"), data.path()); });
    for (const QString& alias : {QStringLiteral("Sales"), QStringLiteral("Stock")}) {
        auto d = std::make_unique<TQnConnectionDescriptor>(&session);
        d->setAlias(alias);
        d->setBeginScript(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x INTEGER)"));
        list.RegisterConnection(std::move(d));
    }
    // Placed after registration because the check needs a descriptor.
    if (!list.GetConnection(0)->bdeAvailable())
        GTEST_SKIP() << "no alias engine";
    ASSERT_TRUE(list.ConnectByName(QStringLiteral("Sales"))) << ui.lastMessage().toStdString();
    ASSERT_TRUE(list.ConnectByName(QStringLiteral("Stock"))) << ui.lastMessage().toStdString();
    const QString liveSales = QStringLiteral("DATABASE NAME=") + data.filePath(QStringLiteral("sales.db"));
    EXPECT_TRUE(session.aliasParams(QStringLiteral("Sales")).contains(liveSales));

    QString shown;
    TQnConnectionEditors editors;
    // The editor gets the stored lines joined by \r\n, placeholder included, and edits them in
    // place.
    editors.editText = [&](QString& text, const QStringList&, const QStringList&) {
        shown = text;
        text.replace(QStringLiteral("sales.db"), QStringLiteral("sales2.db"));
        return true;
    };
    TQnConnectionList::SetEditors(editors);
    list.SelectConnection(QStringLiteral("Sales"));
    ui.answer(mrOk);
    // The list's question is answered with OK before the edit is stored.
    ASSERT_TRUE(list.EditConnectionParams()) << ui.lastMessage().toStdString();
    EXPECT_EQ(shown, QStringLiteral("TYPE=SQLITE\r\nDATABASE NAME=[DIR]/sales.db"));

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Only Sales changed; the file keeps each section's lines with \r\n and a blank line after
    // each section.
    EXPECT_EQ(saved.readAll(), QByteArray("[Sales]\r\nTYPE=SQLITE\r\nDATABASE NAME=[DIR]/sales2.db\r\n\r\n"
                                          "[Stock]\r\nTYPE=SQLITE\r\nDATABASE NAME=[DIR]/stock.db\r\n\r\n"));
    // The live connection keeps its substituted lines until it closes.
    EXPECT_TRUE(session.aliasParams(QStringLiteral("Sales")).contains(liveSales));

    list.DisconnectAll();
    // Closing does not write the live substituted lines back: Sales keeps the edited text and
    // Stock its own.
    EXPECT_EQ(registry.params(QStringLiteral("Sales")),
              (QStringList{QStringLiteral("TYPE=SQLITE"), QStringLiteral("DATABASE NAME=[DIR]/sales2.db")}));
    EXPECT_EQ(registry.params(QStringLiteral("Stock")),
              (QStringList{QStringLiteral("TYPE=SQLITE"), QStringLiteral("DATABASE NAME=[DIR]/stock.db")}));
    // The next connection substitutes the edited lines.
    ASSERT_TRUE(list.ConnectByName(QStringLiteral("Sales"))) << ui.lastMessage().toStdString();
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("sales2.db"))));
    list.DisconnectAll();
}

// ---- virtual databases copy tables of a real connection ----

TEST(ConnectionList, VirtualDatabasesCopyTablesOfAConnection)
{
    QTemporaryDir dir;
    const QString cs = sqliteString(dir.filePath(QStringLiteral("shop.db")));
    {
        // The observer's block closes it before the list connects to the same file.
        Observer o(cs);
        o.db.execute(QStringLiteral("CREATE TABLE goods (ID INTEGER, NAME VARCHAR(30), PRICE NUMERIC(12,2))"));
        o.db.execute(QStringLiteral("INSERT INTO goods VALUES (1, 'Чай', 10.5)"));
    }
    TQnConnectionList list;
    list.RegisterConnection(adoConnection(QStringLiteral("Shop"), cs));
    list.SelectConnection(QStringLiteral("shop"));
    TQnCDSSession session;
    session.SetConnectionList(&list);
    TQnCDSDatabase* db = session.AddDatabase(QStringLiteral("Copy"));
    session.CopyTablesFromConnection(QStringLiteral("Shop"), db, {QStringLiteral("goods")});
    TDataSet* copy = db->FindTable(QStringLiteral("goods"));
    ASSERT_NE(copy, nullptr);
    // Only the first three names are checked; column types and sizes come from the source, so
    // VARCHAR(30) gives size 30.
    EXPECT_EQ(copy->fieldDefs().names().mid(0, 3),
              (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PRICE")}));
    EXPECT_EQ(copy->fieldDefs().at(1).size, 30);
    EXPECT_TRUE(list.FindConnection(QStringLiteral("Shop"))->connected());
    // An unknown alias throws EQnError.
    EXPECT_THROW(list.openConnectionTable(QStringLiteral("nope"), QStringLiteral("goods")), EQnError);
}

// ---- editing through the installed forms ----

TEST(ConnectionList, EditingWorksOnCopies)
{
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    struct Restore
    {
        ~Restore() { TQnConnectionList::SetEditors({}); }
    } restore;

    TQnEnvironment environment;
    environment.Variables().AddVariable(QStringLiteral("PERIOD"), QStringLiteral("Выбор периода"), true, QString(),
                                        kEnvVarLocal, QString(), QString());
    TQnConnectionList list;
    list.setEnvironment(&environment);
    // RegisterConnection returns the registered descriptor, so it can be set active at once.
    list.RegisterConnection(adoConnection(QStringLiteral("A"), QStringLiteral("x")))->setActive(true);

    bool accept = false;
    QString seenLoaded;
    TQnConnectionEditors editors;
    // The editor gets the owning list, a working descriptor and the alias it was loaded from;
    // nothing reaches the list unless it returns true.
    editors.editConnection = [&](TQnConnectionList& owner, TQnConnectionDescriptor& working, const QString& loaded) {
        seenLoaded = loaded;
        EXPECT_EQ(&owner, &list);
        if (loaded.isEmpty())
            working.setAlias(QStringLiteral("B"));
        else
            working.setAlias(QStringLiteral("A2"));
        working.setParameters(QStringLiteral("edited"));
        return accept;
    };
    // The list editor works on a copy of the list, and its changes count only when it returns
    // true.
    editors.editList = [&](TQnConnectionList& copy) {
        copy.SelectConnection(QStringLiteral("A"));
        copy.CurrentConnection()->setActive(false);
        copy.RegisterConnection(adoConnection(QStringLiteral("Added"), QString()));
        return accept;
    };
    QStringList offered;
    // The two offered lists together hold the environment variable's name and the text given with
    // it.
    editors.editText = [&](QString& text, const QStringList& names, const QStringList& actions) {
        offered = names + actions;
        text = QStringLiteral("SELECT 1");
        return accept;
    };
    TQnConnectionList::SetEditors(editors);

    // Cancel changes nothing.
    EXPECT_EQ(list.AddConnection(), nullptr);
    list.SelectConnection(QStringLiteral("a"));
    EXPECT_FALSE(list.EditConnection());
    EXPECT_FALSE(list.EditList());
    EXPECT_FALSE(list.EditScriptBegin());
    EXPECT_EQ(list.GetConnectionCount(), 1);
    EXPECT_EQ(list.GetConnection(0)->parameters(), QStringLiteral("x"));
    EXPECT_TRUE(list.GetConnection(0)->active());
    EXPECT_EQ(offered, (QStringList{QStringLiteral("PERIOD"), QStringLiteral("Выбор периода")}));

    accept = true;
    // A new connection loads no alias, so the editor names it B.
    TQnConnectionDescriptor* added = list.AddConnection();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(seenLoaded, QString());
    EXPECT_EQ(added->alias(), QStringLiteral("B"));
    // By sample: the editor gives the same alias again, which the list refuses.
    list.SelectConnection(QStringLiteral("B"));
    // A sample also arrives with an empty loaded alias, so the editor sets B again; the list shows
    // the duplicate message and adds nothing.
    EXPECT_EQ(list.AddConnectionBySample(), nullptr);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Алиас с именем B уже существует"));

    list.SelectConnection(QStringLiteral("A"));
    // Editing loads alias A, and the result is applied to the existing descriptor, renamed A2.
    EXPECT_TRUE(list.EditConnection());
    EXPECT_EQ(seenLoaded, QStringLiteral("A"));
    EXPECT_EQ(list.GetConnection(0)->alias(), QStringLiteral("A2"));
    EXPECT_EQ(list.FindConnection(QStringLiteral("a2"))->parameters(), QStringLiteral("edited"));

    // The end script of the current connection takes the editor's text.
    EXPECT_TRUE(list.EditScriptEnd());
    EXPECT_EQ(list.CurrentConnection()->endScript(), QStringLiteral("SELECT 1"));

    // Restores alias A and the active flag, since the list editor looks up A and turns it off.
    list.GetConnection(0)->setAlias(QStringLiteral("A"));
    list.GetConnection(0)->setActive(true);
    // Accepted, the copy's changes reach the list: the connection count is 3, A is inactive, Added
    // exists, and the environment is unchanged.
    EXPECT_TRUE(list.EditList());
    ASSERT_EQ(list.GetConnectionCount(), 3);
    EXPECT_FALSE(list.FindConnection(QStringLiteral("A"))->active());
    EXPECT_TRUE(list.AliasExists(QStringLiteral("Added")));
    EXPECT_EQ(list.Environment(), &environment);

    // Deleting asks first.
    list.SelectConnection(QStringLiteral("Added"));
    // Answering No refuses the deletion, and the count stays 3.
    ui.answer(mrNo);
    EXPECT_FALSE(list.DeleteConnection());
    EXPECT_EQ(list.GetConnectionCount(), 3);
}
