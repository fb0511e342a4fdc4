#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>
#include "platform/dataset/dataset.h"
#include "platform/provider/tavrel_provider.h"

inline const QString kProviderNotLoaded = QStringLiteral("Не загружена библиотека для провайдера");
inline const QString kProviderNotRegistered =
    QStringLiteral("Неверное имя идентификатора или библиотека не зарегистрирована в системе");

// The client data set of a provider: rows in memory taken from a data packet
// when it opens, and a change log of every post and delete since the last
// merge. Refreshing fetches the data again (through the before-open handler).
class TExtClientDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TExtClientDataSet(QObject* owner = nullptr);
    ~TExtClientDataSet() override;

    // The data the next open (or refresh) shows.
    void setData(const TDataPacket& packet);
    // Changes logged since the last merge, and them as a change packet.
    int changeCount() const { return int(m_changes.size()); }
    TDataPacket delta() const;
    // The logged changes count as applied.
    void mergeChangeLog() { m_changes.clear(); }

protected:
    void doOpen() override;
    void doClose() override;
    void doRefresh() override;
    void doApplyInsert(TRowValues& newValues) override;
    void doApplyUpdate(const TRowValues& oldValues, TRowValues& newValues) override;
    void doApplyDelete(const TRowValues& oldValues) override;

private:
    TDataPacket m_data;
    bool m_hasData = false;
    std::vector<TPacketRow> m_changes;
};

// The program's client of a Tavrel data provider: it creates the provider by
// its ProgID, holds its interface, opens the provider's data in a client data
// set of its own and sends the changes made there back. Every operation that
// talks to the provider raises "Не загружена библиотека для провайдера"
// without a connection.
class TQnClientTavrelProvider : public QObject
{
    Q_OBJECT
public:
    explicit TQnClientTavrelProvider(QObject* owner = nullptr);
    ~TQnClientTavrelProvider() override;

    // Value := the value of the first ";"-separated item whose name (the
    // trimmed text before "=") equals Name ignoring case; empty when none.
    static void GetParamValue(const QString& paramString, const QString& name, QString& value);

    const QString& ProgID() const { return m_progId; }
    void setProgID(const QString& v) { m_progId = v; }
    const QString& ServerName() const { return m_serverName; }
    void setServerName(const QString& v) { m_serverName = v; }
    bool Remote() const { return m_remote; }
    void setRemote(bool on) { m_remote = on; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // What ApplySettings sends.
    void setConnectionSettings(const QString& v) { m_connectionSettings = v; }
    void setSourceSettings(const QString& v) { m_sourceSettings = v; }
    void setOptions(const QString& v) { m_options = v; }
    QStringList& params() { return m_params; }
    void setCommandText(const QString& v) { m_commandText = v; }
    void setSourceKind(int kind) { m_sourceKind = kind; }

    // Creates the provider (after Disconnect). A remote provider cannot be
    // reached from here and raises; a local one that cannot be made raises
    // "Неверное имя идентификатора или библиотека не зарегистрирована в системе".
    void Connect();
    // Closes an open provider and releases it; nothing without a connection.
    void Disconnect();
    bool connected() const { return m_provider != nullptr; }

    // Source kind, options, connection settings, source settings, parameters.
    void ApplySettings();

    // The list queries: Strings cleared and filled (nothing for nullptr).
    virtual void GetSourceList(QStringList* strings);
    virtual void GetTableList(QStringList* strings);
    virtual void GetFieldList(QStringList* strings);
    virtual void GetObjectList(QStringList* strings);
    virtual void GetInfoText(QString& text);
    // The command text run by the provider; false when it fails.
    virtual bool Execute();
    virtual bool Close();
    // Sends the settings and opens the data set on the provider's data.
    virtual bool Open();
    virtual bool SetText(const QString& text);

    // Before-open handler of the data set: opens the provider and takes its data.
    void FetchData();
    // After-post and after-delete handler: sends the current record and the
    // change log. A provider that reports errors raises, and the change log stays.
    void ApplyChanges();
    TDataPacket CurrentRecordPacket();
    // The data set (made anew when it was freed).
    TExtClientDataSet* EnsureDataSet();
    TExtClientDataSet* dataSet() const { return m_dataSet; }

private:
    IQnTavrelProvider& provider() const;

    QPointer<TExtClientDataSet> m_dataSet;
    QString m_connectionSettings;
    QString m_sourceSettings;
    QString m_options;
    QStringList m_params;
    QString m_commandText;
    int m_sourceKind = 0;
    std::unique_ptr<IQnTavrelProvider> m_provider;
    QString m_progId;
    QString m_serverName;
    bool m_remote = false;
    bool m_readOnly = false;
    bool m_fetching = false;
};
