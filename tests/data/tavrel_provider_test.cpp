/*
 * Tests `TQnClientTavrelProvider` against a fake provider registered under `kProgId`. The fixture
 * registers the fake and gets back a shared `TFakeTavrelState`, which the test and the fake both
 * see. Through it the test supplies data and lists, injects failures (`failCreate`, `failing`,
 * `applyErrors`, `onCall`), and reads back the recorded `calls`, live instance count, sent records
 * and deltas. The tests cover lookup of parameter values, connection failures, the order of calls
 * on open, queries and commands, and how data-set edits reach the provider as delta packets.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "data/tavrel_provider.h"
#include "platform/provider/fake_tavrel_provider.h"
#include "platform/provider/provider_registry.h"

namespace {

const QString kProgId = QStringLiteral("Vesk.TestProvider");

// Two-row packet, an integer ID and a 30-character NAME, that the fake hands out on
// `getDataPacket()`.
TDataPacket twoPeople()
{
    TDataPacket p;
    p.fields.add(QStringLiteral("ID"), TFieldType::ftInteger);
    p.fields.add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    p.appendRow({qint64(1), QStringLiteral("Иванов")});
    p.appendRow({qint64(2), QStringLiteral("Петров")});
    return p;
}

class TavrelClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The returned state is shared with the registered fake, so changes made here later are
        // what the client's provider sees and does.
        state = TFakeTavrelProvider::registerFake(kProgId);
        state->data = twoPeople();
        client.setProgID(kProgId);
    }
    // Clearing the registry drops the fake so the next test's `registerFake` starts from nothing.
    void TearDown() override { TProviderRegistry::instance().clear(); }

    std::shared_ptr<TFakeTavrelState> state;
    TQnClientTavrelProvider client;
};

// Turns C strings into a `QStringList` comparable with `state->calls`.
QStringList calls(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

} // namespace

// `GetParamValue` is expected to split the text at ';' and match the whole item name without
// letter case or surrounding blanks. It takes the trimmed value after the first '=' only, so "A=B"
// survives. "ProgIDX" does not match "ProgID", and a name found only inside another item's value
// is skipped.
TEST(TavrelParams, ValueOfTheItemNamedExactly)
{
    struct Case
    {
        const char* params;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"ProgID=Vesk.Provider; ServerName=; Remote=True", "ProgID", "Vesk.Provider"},
        {"ProgID=Vesk.Provider; ServerName=; Remote=True", "remote", "True"},
        {"ProgID=Vesk.Provider; ServerName=; Remote=True", "ServerName", ""},
        {"ProgID=Vesk.Provider; ServerName=; Remote=True", "Missing", ""},
        // A blank inside the ProgID still gives it up to the ";".
        {"ProgID=My Provider 2; ServerName=host; Remote=False", "ProgID", "My Provider 2"},
        // The name inside an earlier item's value is not that item.
        {"ServerName=ProgIDHost; ProgID=X.Y", "ProgID", "X.Y"},
        {"  progid  =  A=B ;Remote=true", "ProgID", "A=B"},
        {"ProgIDX=1; ProgID=2", "ProgID", "2"},
        {"", "ProgID", ""},
    };
    for (const Case& c : cases) {
        // Seeding "old" shows that a missing name or empty text overwrites the output with an
        // empty string rather than leaving it alone.
        QString value = QStringLiteral("old");
        TQnClientTavrelProvider::GetParamValue(QString::fromUtf8(c.params), QString::fromUtf8(c.name), value);
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.params << " / " << c.name;
    }
}

TEST_F(TavrelClient, ConnectFailures)
{
    TQnClientTavrelProvider other;
    // `Disconnect` on a client that never connected is expected to do nothing and not throw.
    other.Disconnect();   // never connected: nothing happens
    other.setProgID(QStringLiteral("No.Such.Provider"));
    try {
        other.Connect();
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_EQ(e.message(), kProviderNotRegistered);
    }
    EXPECT_FALSE(other.connected());

    // With creation forced to fail, `Connect` throws and the client stays unconnected.
    state->failCreate = true;
    EXPECT_THROW(client.Connect(), EQnError);
    EXPECT_FALSE(client.connected());
    state->failCreate = false;

    // A remote connection to a named server is expected to fail with `EOleSysError` naming the
    // server. `alive` of 0 shows no provider instance is left behind.
    client.setRemote(true);
    client.setServerName(QStringLiteral("server1"));
    try {
        client.Connect();
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("удалённом компьютере \"server1\"")));
    }
    EXPECT_EQ(state->alive, 0);

    // Every provider operation needs a connection.
    QStringList list;
    QString text;
    // Every provider operation is listed so each one is checked for the same refusal.
    const std::function<void()> operations[] = {
        [&] { client.Open(); },           [&] { client.Close(); },
        [&] { client.Execute(); },        [&] { client.SetText(QStringLiteral("x")); },
        [&] { client.GetInfoText(text); }, [&] { client.GetSourceList(&list); },
        [&] { client.GetTableList(&list); }, [&] { client.GetFieldList(&list); },
        [&] { client.GetObjectList(&list); }, [&] { client.FetchData(); },
        [&] { client.ApplyChanges(); },   [&] { client.ApplySettings(); },
    };
    for (const auto& op : operations) {
        try {
            op();
            ADD_FAILURE();
        } catch (const EQnError& e) {
            EXPECT_EQ(e.message(), kProviderNotLoaded);
        }
    }
    // No call reached the fake, so each operation checks the connection before talking to the
    // provider.
    EXPECT_TRUE(state->calls.isEmpty());
}

TEST_F(TavrelClient, OpenSendsTheSettingsThenFetches)
{
    client.setConnectionSettings(QStringLiteral("c"));
    client.setSourceSettings(QStringLiteral("s"));
    client.setOptions(QStringLiteral("o"));
    // Parameters are expected to reach the provider joined with "\r\n".
    client.params() = QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")};
    client.setSourceKind(2);
    client.setReadOnly(true);
    client.Connect();
    ASSERT_TRUE(client.Open());
    // Settings go in a fixed order, kind, options, connection, source, params, before `open()` and
    // then the fetch of the packet.
    EXPECT_EQ(state->calls, calls({"setSourceKind(2)", "setOptions(o)", "setConnectionSettings(c)",
                                   "setSourceSettings(s)", "setParams(a=1\r\nb=2)", "open()", "getDataPacket()"}));
    TExtClientDataSet* ds = client.dataSet();
    ASSERT_TRUE(ds->active());
    EXPECT_TRUE(ds->readOnly());
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Иванов"));

    // A refresh fetches again.
    state->calls.clear();
    state->data.appendRow({qint64(3), QStringLiteral("Сидоров")});
    // Refresh repeats only `open()` and the fetch, not the settings, and picks up the third row
    // added to the fake's data.
    ds->refresh();
    EXPECT_EQ(state->calls, calls({"open()", "getDataPacket()"}));
    EXPECT_EQ(ds->recordCount(), 3);

    // A freed data set is made anew by the next open.
    delete ds;
    EXPECT_EQ(client.dataSet(), nullptr);
    client.Open();
    ASSERT_TRUE(client.dataSet());
    EXPECT_EQ(client.dataSet()->recordCount(), 3);

    // Disconnect closes an open provider, then releases it.
    state->calls.clear();
    // Disconnect asks whether the provider is open and closes it only then, before releasing the
    // instance.
    client.Disconnect();
    EXPECT_EQ(state->calls, calls({"isOpen()", "close()"}));
    EXPECT_EQ(state->alive, 0);
}

TEST_F(TavrelClient, QueriesAndCommands)
{
    client.Connect();
    // Lists are expected to be split on "\r\n" or "\n", with a trailing empty line dropped. An
    // empty text gives an empty list, and earlier contents ("stale") are replaced.
    state->sourceList = QStringLiteral("a\r\nb\r\n");
    state->tableList = QStringLiteral("T1");
    state->fieldList = QStringLiteral("F1\nF2");
    state->objectList = QString();
    state->infoText = QStringLiteral("версия 1");
    QStringList list{QStringLiteral("stale")};
    client.GetSourceList(&list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    client.GetTableList(&list);
    EXPECT_EQ(list, QStringList{QStringLiteral("T1")});
    client.GetFieldList(&list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("F1"), QStringLiteral("F2")}));
    client.GetObjectList(&list);
    EXPECT_TRUE(list.isEmpty());
    // With a null list, no provider call is made: `getSourceList()` appears only once in the
    // expected calls.
    client.GetSourceList(nullptr);
    QString info;
    client.GetInfoText(info);
    EXPECT_EQ(info, QStringLiteral("версия 1"));
    // The field list is preceded by sending the connection settings, and the object list by the
    // whole settings sequence used by `Open`.
    EXPECT_EQ(state->calls, calls({"getSourceList()", "getTableList()", "setConnectionSettings()", "getFieldList()",
                                   "setSourceKind(0)", "setOptions()", "setConnectionSettings()",
                                   "setSourceSettings()", "setParams()", "getObjectList()", "getInfoText()"}));

    state->calls.clear();
    client.setCommandText(QStringLiteral("RUN 1"));
    // `Execute` sends the command text, then runs it. A failure in `execute` gives false, and a
    // failure in `setCommandText` gives false without calling `execute`.
    EXPECT_TRUE(client.Execute());
    state->failing = {QStringLiteral("execute")};
    EXPECT_FALSE(client.Execute());
    state->failing = {QStringLiteral("setCommandText")};
    EXPECT_FALSE(client.Execute());
    EXPECT_EQ(state->calls, calls({"setCommandText(RUN 1)", "execute()", "setCommandText(RUN 1)", "execute()",
                                   "setCommandText(RUN 1)"}));
    // A provider may raise what it likes in either step: the run fails, nothing escapes.
    state->failing.clear();
    const std::function<void()> foreign[] = {[] { throw std::runtime_error("provider fault"); },
                                             [] { throw std::bad_alloc(); }, [] { throw 42; }};
    for (const QString& step : {QStringLiteral("setCommandText"), QStringLiteral("execute")}) {
        for (const auto& raise : foreign) {
            // The hook is called with each method name, so it raises only in the step under test.
            state->onCall = [&](const QString& method) {
                if (method == step)
                    raise();
            };
            // `ok` starts true so that the `EXPECT_FALSE` proves `Execute` returned and assigned
            // false.
            bool ok = true;
            EXPECT_NO_THROW(ok = client.Execute()) << step.toStdString();
            EXPECT_FALSE(ok) << step.toStdString();
        }
    }
    state->onCall = nullptr;
    EXPECT_TRUE(client.Execute());
    // Unlike `Execute`, `SetText` lets the provider failure out as `EOleSysError`.
    state->failing = {QStringLiteral("setText")};
    EXPECT_THROW(client.SetText(QStringLiteral("x")), EOleSysError);

    // A provider that fails to answer whether it is open is released all the same.
    state->failing = {QStringLiteral("isOpen")};
    // Disconnect still throws the `isOpen` failure, but the connection is dropped and the instance
    // released first.
    EXPECT_THROW(client.Disconnect(), EOleSysError);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(state->alive, 0);
}

TEST_F(TavrelClient, ChangesGoBackAsPackets)
{
    client.Connect();
    client.Open();
    TExtClientDataSet* ds = client.dataSet();
    state->calls.clear();

    ds->first();
    ds->edit();
    ds->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Иванова"));
    ds->post();
    // Posting one edit sends the current record and then `applyUpdates(-1)`. The delta carries a
    // Modified row with the new and old NAME, and the log is emptied on success.
    EXPECT_EQ(state->calls, calls({"setCurrentRecord(1)", "applyUpdates(-1)"}));
    ASSERT_EQ(state->currentRecords.size(), 1u);
    EXPECT_EQ(state->currentRecords[0].rows[0].values.at(1).toString(), QStringLiteral("Иванова"));
    ASSERT_EQ(state->deltas.size(), 1u);
    const TDataPacket& delta = state->deltas[0];
    ASSERT_EQ(delta.recordCount(), 1);
    EXPECT_EQ(delta.rows[0].status, TPacketRowStatus::Modified);
    EXPECT_EQ(delta.rows[0].values.at(1).toString(), QStringLiteral("Иванова"));
    EXPECT_EQ(delta.rows[0].oldValues.at(1).toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(ds->changeCount(), 0);

    // The provider refuses: the post reports it and the change log is kept.
    state->applyErrors = 1;
    ds->append();
    ds->fieldByName(QStringLiteral("ID"))->setAsInteger(9);
    EXPECT_THROW(ds->post(), EQnError);
    EXPECT_EQ(ds->changeCount(), 1);
    EXPECT_FALSE(ds->controlsDisabled());

    // Accepted again: the delete goes with the insert still pending.
    state->applyErrors = 0;
    ds->first();
    ds->deleteRecord();
    // Three deltas: the first edit, the refused insert, and this one, which sends the pending
    // insert together with the delete of ID 1.
    ASSERT_EQ(state->deltas.size(), 3u);
    const TDataPacket& last = state->deltas[2];
    ASSERT_EQ(last.recordCount(), 2);
    EXPECT_EQ(last.rows[0].status, TPacketRowStatus::Inserted);
    EXPECT_EQ(last.rows[1].status, TPacketRowStatus::Deleted);
    EXPECT_EQ(last.rows[1].values.at(0).toLongLong(), 1);
    EXPECT_EQ(ds->changeCount(), 0);

    // A failing provider call leaves the log as well.
    state->failing = {QStringLiteral("applyUpdates")};
    ds->first();
    EXPECT_THROW(ds->deleteRecord(), EOleSysError);
    EXPECT_EQ(ds->changeCount(), 1);
}
