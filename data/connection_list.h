#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/environment.h"

class TQnConnectionList;
class TQnIniFile;
class TSqlSession;

// A script text about to run: the host may change it.
using TOnScriptReplace = std::function<void(QObject* sender, QString& text)>;

// The forms the editing operations open; the widgets layer installs them.
// Without one the operation does nothing (and answers false / nullptr).
struct TQnConnectionEditors
{
    // The form of one connection on a working descriptor (copied back by the
    // caller on OK). loadedAlias is empty for a new connection.
    std::function<bool(TQnConnectionList& list, TQnConnectionDescriptor& working, const QString& loadedAlias)>
        editConnection;
    // The form of the whole list on a temporary copy.
    std::function<bool(TQnConnectionList& copy)> editList;
    // The text editor ("Введите текст"); variables offered as "[name]" with their action names.
    std::function<bool(QString& text, const QStringList& names, const QStringList& actionNames)> editText;
    // The connection-string dialog.
    std::function<bool(QString& connectionString)> editConnectionString;
};

// The connections of a document in list order, stored in "connections.ini".
// Aliases are compared ignoring letter case. The list owns its descriptors,
// its own database session (SeparatedSession) and makes its own
// virtual-database session. Most editing operations act on the current
// connection (SelectConnection).
class TQnConnectionList : public QObject, public IQnCDSConnectionSource
{
    Q_OBJECT
public:
    explicit TQnConnectionList(QObject* owner = nullptr);
    ~TQnConnectionList() override;

    // ---- settings ----
    const TBeforeAliasReplaceEvent& OnBeforeAliasReplace() const { return m_onBeforeAliasReplace; }
    void setOnBeforeAliasReplace(TBeforeAliasReplaceEvent fn) { m_onBeforeAliasReplace = std::move(fn); }
    const TOnScriptReplace& OnScriptReplace() const { return m_onScriptReplace; }
    void setOnScriptReplace(TOnScriptReplace fn) { m_onScriptReplace = std::move(fn); }
    // The login of authorization type 1.
    const QString& Login() const { return m_login; }
    void setLogin(const QString& login) { m_login = login; }
    const QString& Password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // The provider search criteria.
    const QString& FindRegKey() const { return m_findRegKey; }
    void setFindRegKey(const QString& v) { m_findRegKey = v; }
    const QString& FindRegName() const { return m_findRegName; }
    void setFindRegName(const QString& v) { m_findRegName = v; }
    const QString& FindRegValue() const { return m_findRegValue; }
    void setFindRegValue(const QString& v) { m_findRegValue = v; }
    // True: the list uses a database session and a virtual-database session of its own.
    bool SeparatedSession() const { return m_separatedSession; }
    void setSeparatedSession(bool on);
    bool RestoreConnections() const { return m_restoreConnections; }
    void setRestoreConnections(bool on);
    TQnEnvironment* Environment() const { return m_environment; }
    void setEnvironment(TQnEnvironment* environment) { m_environment = environment; }
    const QString& ReadyDictFileName() const { return m_readyDictFileName; }
    void SetReadyDictFileName(const QString& fileName);
    bool BDEAvailable() const { return m_bdeAvailable; }

    // ---- sessions ----
    TSqlSession* BDESession() const;
    // The name of the list's own database session (empty while it has none).
    const QString& OwnSessionName() const { return m_ownSessionName; }
    TQnCDSSession* GetCDSSession() const;

    // ---- files ----
    // Section "MAIN" in a document. The file is written when saving ends.
    void LoadFromFile(const QString& fileName, const QString& section);
    void SaveToFile(const QString& fileName, const QString& section);
    void LoadFromIni(const TQnIniFile& ini, const QString& section);
    void SaveToIni(TQnIniFile& ini, const QString& section) const;

    // ---- the connections ----
    // Raises "Алиас с именем %s уже существует" for an alias that exists;
    // otherwise wires the descriptor to the list and takes it over.
    TQnConnectionDescriptor* RegisterConnection(std::unique_ptr<TQnConnectionDescriptor> descriptor);
    void Clear();
    void SelectConnection(const QString& alias);
    TQnConnectionDescriptor* CurrentConnection() const { return m_current; }
    TQnConnectionDescriptor* FindConnection(const QString& alias) const;
    bool AliasExists(const QString& alias) const { return FindConnection(alias) != nullptr; }
    TQnConnectionDescriptor* GetConnection(int index) const;   // raises EListError out of range
    int GetConnectionCount() const { return int(m_connections.size()); }
    void GetAliasNames(QStringList* strings) const;
    // "alias | ADO | parameters" for each ADO connection.
    void ListADOConnections(QStringList* strings) const;
    // Raises "Алиас с именем %s уже существует" when the alias is taken.
    void CheckNewAlias(const QString& alias) const;

    // ---- connecting ----
    // Connects the active connections: what an open of the document does first,
    // so a failure of the open before is told again.
    void ConnectActive();
    // Connects the named connection; true when it is connected.
    bool ConnectByName(const QString& alias);
    bool ReconnectByName(const QString& alias);
    // Disconnects all, swallowing failures.
    void DisconnectAll();
    // While one lives (one reading of the document: its opening, every view
    // read again), a connection whose begin script was stopped stays failed
    // and is not tried again for each source; the next reading tries it.
    class TStopHold
    {
    public:
        explicit TStopHold(TQnConnectionList& list);
        ~TStopHold();
        TStopHold(const TStopHold&) = delete;
        TStopHold& operator=(const TStopHold&) = delete;

    private:
        TQnConnectionList& m_list;
    };
    void TestCurrentConnection();
    // Tables of the current connection (connected first); nothing for TAVREL.
    void GetTableNames(QStringList* strings, bool systemTables);

    // The script hook of every connection: the environment's variables, then OnScriptReplace.
    void ReplaceScriptText(TQnConnectionDescriptor* descriptor, QString& text);
    // The login hook of every connection: Login and Password.
    void SupplyLogin(TQnConnectionDescriptor* descriptor, QString& login, QString& password);

    // Dest gets the settings and a copy of every connection, and shares this list's sessions.
    void CopyTo(TQnConnectionList& dest) const;

    // ---- editing (forms installed by the widgets layer) ----
    TQnConnectionDescriptor* AddConnection();
    TQnConnectionDescriptor* AddConnectionBySample();
    bool EditConnection();
    bool DeleteConnection();
    bool EditList();
    bool EditScriptBegin();
    bool EditScriptEnd();
    bool EditStartScript();
    bool EditFinishScript();
    bool EditConnectionParams();
    static void SetEditors(TQnConnectionEditors editors);
    static const TQnConnectionEditors& Editors();
    // The connection-string editor on text (the installed one, else a plain
    // input line); true on OK, with text the new string.
    static bool EditConnectionStringText(QString& text);

    // ---- IQnCDSConnectionSource ----
    QString currentConnectionType() const override;
    std::unique_ptr<TDataSet> openConnectionTable(const QString& alias, const QString& tableName) override;

private:
    int indexOf(const QString& alias) const;
    void wire(TQnConnectionDescriptor& descriptor);
    TQnConnectionDescriptor* addFrom(const TQnConnectionDescriptor* sample);
    bool editScript(QString& text);
    static QString sessionNameFree();

    TBeforeAliasReplaceEvent m_onBeforeAliasReplace;
    std::vector<std::unique_ptr<TQnConnectionDescriptor>> m_connections;
    bool m_bdeAvailable = false;
    bool m_connectionOpened = false;
    int m_stopHolds = 0;
    QPointer<TSqlSession> m_bdeSession;          // nullptr: the default session
    std::unique_ptr<TSqlSession> m_ownSession;   // made by SeparatedSession
    QPointer<TQnCDSSession> m_cdsSession;        // nullptr: the default one
    QString m_password;
    QString m_login;
    QString m_findRegKey = QStringLiteral("ProgID");
    QString m_findRegName;
    QString m_findRegValue = QStringLiteral("provider");
    bool m_separatedSession = false;
    QString m_ownSessionName;
    TQnConnectionDescriptor* m_current = nullptr;
    QString m_readyDictFileName;
    QPointer<TQnEnvironment> m_environment;
    TOnScriptReplace m_onScriptReplace;
    bool m_restoreConnections = true;
};
