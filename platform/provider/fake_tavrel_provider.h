#pragma once
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "platform/provider/tavrel_provider.h"

// What fake providers share with the test that drives them: every call in
// order, the answers to give and the methods that fail.
struct TFakeTavrelState
{
    // Calls as "name(argument)", e.g. "setSourceKind(0)", "open()".
    QStringList calls;
    // Methods (by name, e.g. "open") that raise EOleSysError.
    QSet<QString> failing;
    // The factory itself fails (the class cannot be created).
    bool failCreate = false;
    // Called with the method's name after it is recorded: a test may raise
    // anything here, as a foreign provider could.
    std::function<void(const QString& method)> onCall;

    // Answers.
    TDataPacket data;
    QString objectList, tableList, fieldList, sourceList, infoText;
    int applyErrors = 0;   // errors reported by applyUpdates
    bool open = false;     // set by open(), cleared by close()

    // What the provider received.
    QString connectionSettings, sourceSettings, options, commandText, text, params;
    int sourceKind = 0;
    std::vector<TDataPacket> deltas;
    std::vector<TDataPacket> currentRecords;
    int alive = 0;         // provider objects not yet released

    // The calls of one method name, in order.
    int countOf(const QString& method) const;
};

// A provider that records its calls in a shared state and answers from it.
class TFakeTavrelProvider final : public IQnTavrelProvider
{
public:
    explicit TFakeTavrelProvider(std::shared_ptr<TFakeTavrelState> state);
    ~TFakeTavrelProvider() override;

    // Registers a class of that ProgID whose objects share one new state.
    static std::shared_ptr<TFakeTavrelState> registerFake(const QString& progId);

    QString getConnectionSettings() override;
    void setConnectionSettings(const QString& text) override;
    QString getSourceSettings() override;
    void setSourceSettings(const QString& text) override;
    QString getOptions() override;
    void setOptions(const QString& text) override;
    QString getObjectList() override;
    QString getCommandText() override;
    void setCommandText(const QString& text) override;
    QString getInfoText() override;
    void execute() override;
    void close() override;
    TDataPacket getDataPacket() override;
    void open() override;
    void setText(const QString& text) override;
    int applyUpdates(const TDataPacket& delta, int maxErrors) override;
    QString getTableList() override;
    QString getFieldList() override;
    QString getParams() override;
    void setParams(const QString& text) override;
    int getSourceKind() override;
    void setSourceKind(int kind) override;
    QString getSourceList() override;
    bool isOpen() override;
    void setCurrentRecord(const TDataPacket& record) override;

private:
    void call(const char* method, const QString& argument = QString());

    std::shared_ptr<TFakeTavrelState> m_state;
};
