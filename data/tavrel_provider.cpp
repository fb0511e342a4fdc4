/*
 * TExtClientDataSet holds a received packet until open copies its rows into the store. It then
 * logs each insert, update and delete as a packet row. TQnClientTavrelProvider owns a provider
 * created by ProgID and one such data set. The data set's before-open handler runs FetchData to
 * pull the provider's packet. Its after-post and after-delete handlers run ApplyChanges to send
 * the logged delta back. Open pushes the settings first and then reopens the data set, so every
 * open fetches fresh data.
 */
#include "data/tavrel_provider.h"
#include "platform/dataset/record_store.h"
#include "platform/provider/provider_registry.h"

// ---- TExtClientDataSet ----

TExtClientDataSet::TExtClientDataSet(QObject* owner) : TDataSet(owner)
{
}

TExtClientDataSet::~TExtClientDataSet() = default;

void TExtClientDataSet::setData(const TDataPacket& packet)
{
    // Field definitions are taken from the packet only while the data set is closed, so an open
    // data set keeps its structure; doRefresh checks the structure instead.
    m_data = packet;
    m_hasData = true;
    if (!active())
        fieldDefs() = packet.fields;
}

TDataPacket TExtClientDataSet::delta() const
{
    TDataPacket packet;
    // The store's definitions are used once a store exists, since the stored rows were built
    // against them.
    packet.fields = store() ? store()->fieldDefs() : fieldDefs();
    packet.rows = m_changes;
    return packet;
}

void TExtClientDataSet::doOpen()
{
    // An open needs a setData call since the last close or refresh, because both of those clear
    // m_hasData.
    if (!m_hasData)
        fail(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
    appendPacketRows(newStore(), m_data);
    // Only the rows are dropped: m_data.fields stays for the refresh comparison.
    m_data.rows.clear();   // the rows live in the store now
    m_changes.clear();
}

void TExtClientDataSet::doClose()
{
    m_hasData = false;
    m_changes.clear();
}

void TExtClientDataSet::doRefresh()
{
    // The before-open handler fetches the data again.
    m_hasData = false;
    if (beforeOpen())
        beforeOpen()(this);
    // When no handler is set, or it supplied no packet, the refresh leaves the stored rows as they
    // are.
    if (!m_hasData)
        return;
    // Loading rows into a store built for other fields is refused, and the rows are left
    // untouched.
    if (m_data.fields != store()->fieldDefs())
        fail(QStringLiteral("Структура данных провайдера изменилась: набор данных нужно открыть заново"));
    store()->clear();
    appendPacketRows(*store(), m_data);
    m_data.rows.clear();
    m_changes.clear();
}

void TExtClientDataSet::doApplyInsert(TRowValues& newValues)
{
    m_changes.push_back(TPacketRow{TPacketRowStatus::Inserted, newValues, {}});
}

void TExtClientDataSet::doApplyUpdate(const TRowValues& oldValues, TRowValues& newValues)
{
    // A modified row carries the new values, with the old ones beside them; a deleted row carries
    // only the old values.
    m_changes.push_back(TPacketRow{TPacketRowStatus::Modified, newValues, oldValues});
}

void TExtClientDataSet::doApplyDelete(const TRowValues& oldValues)
{
    m_changes.push_back(TPacketRow{TPacketRowStatus::Deleted, oldValues, {}});
}

// ---- TQnClientTavrelProvider ----

TQnClientTavrelProvider::TQnClientTavrelProvider(QObject* owner) : QObject(owner)
{
    EnsureDataSet();
}

TQnClientTavrelProvider::~TQnClientTavrelProvider()
{
    if (m_dataSet) {
        // The data set dies with us: no handler may call back into a dying client.
        m_dataSet->setBeforeOpen({});
        m_dataSet->setAfterPost({});
        m_dataSet->setAfterDelete({});
    }
    try {
        // Disconnect can raise from the provider's close, and a destructor must not let that
        // escape.
        Disconnect();
    } catch (...) {
        // The provider is released whatever it answers.
    }
}

void TQnClientTavrelProvider::GetParamValue(const QString& paramString, const QString& name, QString& value)
{
    value.clear();
    const QString wanted = name.trimmed();
    // Only the first "=" splits an item, so values may contain "=". Items without "=" are skipped.
    // For "ProgID=A; Remote=True", the name " remote " gives "True".
    for (const QString& item : paramString.split(QLatin1Char(';'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (item.left(eq).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            value = item.mid(eq + 1).trimmed();
            return;
        }
    }
}

void TQnClientTavrelProvider::setReadOnly(bool on)
{
    m_readOnly = on;
    if (m_dataSet)
        m_dataSet->setReadOnly(on);
}

IQnTavrelProvider& TQnClientTavrelProvider::provider() const
{
    // Every call that reaches the provider goes through this check, which raises
    // kProviderNotLoaded.
    if (!m_provider)
        throw EQnError(kProviderNotLoaded);
    return *m_provider;
}

void TQnClientTavrelProvider::Connect()
{
    // The old provider is released first, so a failed Connect leaves the client with no
    // connection.
    Disconnect();
    if (m_remote) {
        throw EOleSysError(
            QStringLiteral("Подключение к провайдеру \"%1\" на удалённом компьютере \"%2\" не поддерживается: "
                           "провайдер можно создать только на этом компьютере")
                .arg(m_progId, m_serverName));
    }
    try {
        // Any std::exception from the registry is reported as kProviderNotRegistered, and its own
        // message is not passed on.
        m_provider = TProviderRegistry::instance().createByProgId(m_progId);
    } catch (const std::exception&) {
        m_provider.reset();
        throw EQnError(kProviderNotRegistered);
    }
}

void TQnClientTavrelProvider::Disconnect()
{
    if (!m_provider)
        return;
    // Released even when the provider fails to answer or to close.
    std::unique_ptr<IQnTavrelProvider> released = std::move(m_provider);
    if (released->isOpen())
        released->close();
}

void TQnClientTavrelProvider::ApplySettings()
{
    IQnTavrelProvider& p = provider();
    p.setSourceKind(m_sourceKind);
    p.setOptions(m_options);
    p.setConnectionSettings(m_connectionSettings);
    p.setSourceSettings(m_sourceSettings);
    // The parameter list reaches the provider as one text with CRLF between the lines.
    p.setParams(m_params.join(QStringLiteral("\r\n")));
}

namespace {

void setListText(QStringList* strings, const QString& text)
{
    strings->clear();
    if (text.isEmpty())
        return;
    // Line breaks are normalised and one trailing empty line is dropped. "A\r\nB\r\n" gives
    // ["A","B"], and empty text gives an empty list, not [""].
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    *strings = lines;
}

} // namespace

void TQnClientTavrelProvider::GetSourceList(QStringList* strings)
{
    if (!strings)
        return;
    setListText(strings, provider().getSourceList());
}

void TQnClientTavrelProvider::GetTableList(QStringList* strings)
{
    if (!strings)
        return;
    setListText(strings, provider().getTableList());
}

void TQnClientTavrelProvider::GetFieldList(QStringList* strings)
{
    if (!strings)
        return;
    IQnTavrelProvider& p = provider();
    // Field lists need only the connection settings; object lists send the full settings through
    // ApplySettings.
    p.setConnectionSettings(m_connectionSettings);
    setListText(strings, p.getFieldList());
}

void TQnClientTavrelProvider::GetObjectList(QStringList* strings)
{
    if (!strings)
        return;
    ApplySettings();
    setListText(strings, provider().getObjectList());
}

void TQnClientTavrelProvider::GetInfoText(QString& text)
{
    text = provider().getInfoText();
}

bool TQnClientTavrelProvider::Execute()
{
    // Taken outside the try, so a missing connection still raises instead of returning false.
    IQnTavrelProvider& p = provider();
    // Whatever a provider raises (its own errors or anything else) is a failed run.
    try {
        p.setCommandText(m_commandText);
        p.execute();
        return true;
    } catch (...) {
        return false;
    }
}

bool TQnClientTavrelProvider::Close()
{
    // Always true; a provider failure propagates as an exception.
    provider().close();
    return true;
}

bool TQnClientTavrelProvider::Open()
{
    ApplySettings();
    TExtClientDataSet* ds = EnsureDataSet();
    // Closing first makes open run the before-open handler, and so FetchData, even when the data
    // set was already open.
    ds->close();
    ds->setReadOnly(m_readOnly);
    ds->open();
    return true;
}

bool TQnClientTavrelProvider::SetText(const QString& text)
{
    provider().setText(text);
    return true;
}

void TQnClientTavrelProvider::FetchData()
{
    IQnTavrelProvider& p = provider();
    // The check comes after provider(), so a missing connection still raises. A nested call, while
    // the provider opens or hands over its packet, returns at once.
    if (m_fetching)
        return;
    m_fetching = true;
    try {
        p.open();
        const TDataPacket packet = p.getDataPacket();
        EnsureDataSet()->setData(packet);
    } catch (...) {
        m_fetching = false;
        throw;
    }
    m_fetching = false;
}

TDataPacket TQnClientTavrelProvider::CurrentRecordPacket()
{
    return currentRecordPacket(*EnsureDataSet());
}

void TQnClientTavrelProvider::ApplyChanges()
{
    IQnTavrelProvider& p = provider();
    TExtClientDataSet* ds = EnsureDataSet();
    // With nothing logged, the provider is not called at all.
    if (ds->changeCount() == 0)
        return;
    ds->disableControls();
    try {
        p.setCurrentRecord(CurrentRecordPacket());
        // When any error is reported, the log is not merged, so the next post or delete sends all
        // these changes again.
        const int errors = p.applyUpdates(ds->delta(), -1);
        if (errors > 0)
            throw EQnError(QStringLiteral("Провайдер не принял изменения: ошибок %1").arg(errors));
        ds->mergeChangeLog();
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();
}

TExtClientDataSet* TQnClientTavrelProvider::EnsureDataSet()
{
    if (!m_dataSet) {
        // The data set is parented to this object. The QPointer turns null if it is deleted
        // elsewhere, and the next call then builds and wires a new one.
        m_dataSet = new TExtClientDataSet(this);
        m_dataSet->setReadOnly(m_readOnly);
        m_dataSet->setBeforeOpen([this](TDataSet*) { FetchData(); });
        m_dataSet->setAfterPost([this](TDataSet*) { ApplyChanges(); });
        m_dataSet->setAfterDelete([this](TDataSet*) { ApplyChanges(); });
    }
    return m_dataSet;
}
