/*
 * A test double for the data provider interface. registerFake puts a factory in the global
 * registry, and every object it makes shares one TFakeTavrelState. Each interface method first
 * goes through call(), which logs "name(argument)", may throw, and runs the test's hook. Only
 * after that does the method read its answer from, or store its input in, that state. The state
 * outlives the providers, so a test can inspect the call log, received settings, deltas and
 * current records after release; alive counts the objects still existing.
 */
#include "platform/provider/fake_tavrel_provider.h"
#include "platform/provider/provider_registry.h"

int TFakeTavrelState::countOf(const QString& method) const
{
    // The parenthesis ends the name, so countOf("setSource") counts neither setSourceKind nor
    // setSourceSettings calls.
    const QString prefix = method + QLatin1Char('(');
    int n = 0;
    for (const QString& c : calls)
        n += c.startsWith(prefix) ? 1 : 0;
    return n;
}

TFakeTavrelProvider::TFakeTavrelProvider(std::shared_ptr<TFakeTavrelState> state) : m_state(std::move(state))
{
    // Paired with the destructor's decrement, this brings alive back to 0 once every provider is
    // released.
    ++m_state->alive;
}

TFakeTavrelProvider::~TFakeTavrelProvider()
{
    --m_state->alive;
}

std::shared_ptr<TFakeTavrelState> TFakeTavrelProvider::registerFake(const QString& progId)
{
    auto state = std::make_shared<TFakeTavrelState>();
    // The factory holds the state by shared_ptr, keeping it alive while registered. failCreate is
    // read at each creation, so a test can switch it between creations.
    TProviderRegistry::instance().registerProvider(progId, [state]() -> std::unique_ptr<IQnTavrelProvider> {
        if (state->failCreate)
            throw EOleSysError(QStringLiteral("Не удалось создать объект провайдера"));
        return std::make_unique<TFakeTavrelProvider>(state);
    });
    return state;
}

void TFakeTavrelProvider::call(const char* method, const QString& argument)
{
    const QString name = QString::fromLatin1(method);
    // The call is logged before the failure checks, so a refused call still appears in calls.
    m_state->calls << name + QLatin1Char('(') + argument + QLatin1Char(')');
    // Throwing here skips onCall and the caller's own work. A failing setter therefore leaves the
    // state unchanged, and a failing getter returns nothing.
    if (m_state->failing.contains(name))
        throw EOleSysError(QStringLiteral("Провайдер сообщил об ошибке в методе %1").arg(name));
    // The hook runs after logging; if it throws, the method's own effect is skipped as well.
    if (m_state->onCall)
        m_state->onCall(name);
}

QString TFakeTavrelProvider::getConnectionSettings() { call("getConnectionSettings"); return m_state->connectionSettings; }
// Each setter stores its text only after call() returns normally.
void TFakeTavrelProvider::setConnectionSettings(const QString& text) { call("setConnectionSettings", text); m_state->connectionSettings = text; }
QString TFakeTavrelProvider::getSourceSettings() { call("getSourceSettings"); return m_state->sourceSettings; }
void TFakeTavrelProvider::setSourceSettings(const QString& text) { call("setSourceSettings", text); m_state->sourceSettings = text; }
QString TFakeTavrelProvider::getOptions() { call("getOptions"); return m_state->options; }
void TFakeTavrelProvider::setOptions(const QString& text) { call("setOptions", text); m_state->options = text; }
QString TFakeTavrelProvider::getObjectList() { call("getObjectList"); return m_state->objectList; }
QString TFakeTavrelProvider::getCommandText() { call("getCommandText"); return m_state->commandText; }
void TFakeTavrelProvider::setCommandText(const QString& text) { call("setCommandText", text); m_state->commandText = text; }
QString TFakeTavrelProvider::getInfoText() { call("getInfoText"); return m_state->infoText; }
// execute only logs; it changes no state.
void TFakeTavrelProvider::execute() { call("execute"); }
void TFakeTavrelProvider::close() { call("close"); m_state->open = false; }
TDataPacket TFakeTavrelProvider::getDataPacket() { call("getDataPacket"); return m_state->data; }
void TFakeTavrelProvider::open() { call("open"); m_state->open = true; }
void TFakeTavrelProvider::setText(const QString& text) { call("setText", text); m_state->text = text; }

int TFakeTavrelProvider::applyUpdates(const TDataPacket& delta, int maxErrors)
{
    // The log shows maxErrors, while the full delta is kept in deltas. The result is the preset
    // applyErrors whatever the delta holds.
    call("applyUpdates", QString::number(maxErrors));
    m_state->deltas.push_back(delta);
    return m_state->applyErrors;
}

QString TFakeTavrelProvider::getTableList() { call("getTableList"); return m_state->tableList; }
QString TFakeTavrelProvider::getFieldList() { call("getFieldList"); return m_state->fieldList; }
QString TFakeTavrelProvider::getParams() { call("getParams"); return m_state->params; }
void TFakeTavrelProvider::setParams(const QString& text) { call("setParams", text); m_state->params = text; }
int TFakeTavrelProvider::getSourceKind() { call("getSourceKind"); return m_state->sourceKind; }
void TFakeTavrelProvider::setSourceKind(int kind) { call("setSourceKind", QString::number(kind)); m_state->sourceKind = kind; }
QString TFakeTavrelProvider::getSourceList() { call("getSourceList"); return m_state->sourceList; }
bool TFakeTavrelProvider::isOpen() { call("isOpen"); return m_state->open; }

void TFakeTavrelProvider::setCurrentRecord(const TDataPacket& record)
{
    // Only the record count is logged; the packet itself goes to currentRecords.
    call("setCurrentRecord", QString::number(record.recordCount()));
    m_state->currentRecords.push_back(record);
}
