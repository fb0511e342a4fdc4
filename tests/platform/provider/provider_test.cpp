/*
 * Tests the provider registry, which builds providers from a registered ProgID, and a fake
 * provider whose shared state logs calls, counts live instances and fails the methods it is told
 * to. It also checks that a data packet carries a table's field definitions and rows, and that it
 * refuses rows or packets that do not match those fields.
 */
#include <gtest/gtest.h>

#include "platform/dataset/mem_table.h"
#include "platform/provider/fake_tavrel_provider.h"
#include "platform/provider/provider_registry.h"

namespace {

// The registry is one process-wide instance. This destructor empties it when the test ends, even
// after a failed ASSERT returns early, so classes registered here never reach later tests.
struct RegistryScope
{
    ~RegistryScope() { TProviderRegistry::instance().clear(); }
};

} // namespace

TEST(ProviderRegistry, CreatesByProgIdIgnoringCase)
{
    RegistryScope scope;
    auto state = TFakeTavrelProvider::registerFake(QStringLiteral("Vesk.Provider.1"));
    TProviderRegistry& registry = TProviderRegistry::instance();

    // Surrounding spaces and a different letter case still find "Vesk.Provider.1", as the test
    // expects.
    auto provider = registry.createByProgId(QStringLiteral("  vesk.PROVIDER.1 "));
    ASSERT_TRUE(provider);
    // alive counts the fake instances that share this state: one while the provider exists, zero
    // after reset.
    EXPECT_EQ(state->alive, 1);
    provider->setSourceKind(3);
    EXPECT_EQ(state->calls, QStringList{QStringLiteral("setSourceKind(3)")});
    provider.reset();
    EXPECT_EQ(state->alive, 0);

    // Unknown ProgIDs, classes without a factory and failing factories raise.
    EXPECT_THROW(registry.createByProgId(QStringLiteral("Other.Provider")), EOleSysError);
    EXPECT_THROW(registry.createByProgId(QString()), EOleSysError);
    TProviderClass plain;
    plain.classId = QStringLiteral("{1}");
    plain.progId = QStringLiteral("No.Factory");
    registry.registerClass(plain);
    EXPECT_THROW(registry.createByProgId(QStringLiteral("no.factory")), EOleSysError);
    // failCreate makes the fake's factory fail, and the registry reports that as EOleSysError as
    // well.
    state->failCreate = true;
    EXPECT_THROW(registry.createByProgId(QStringLiteral("Vesk.Provider.1")), EOleSysError);

    // Registering the same ProgID again replaces the class.
    auto second = TFakeTavrelProvider::registerFake(QStringLiteral("VESK.PROVIDER.1"));
    // Two classes remain: "No.Factory" and the second Vesk registration, which replaced the first
    // one.
    EXPECT_EQ(registry.classes().size(), 2);
    // The returned provider is a temporary released at once. Afterwards alive is back to zero, and
    // creating it never called open.
    registry.createByProgId(QStringLiteral("vesk.provider.1"));
    EXPECT_EQ(second->countOf(QStringLiteral("open")), 0);
    EXPECT_EQ(second->alive, 0);
}

TEST(FakeProvider, FailsTheMethodsItIsToldTo)
{
    auto state = std::make_shared<TFakeTavrelState>();
    TFakeTavrelProvider fake(state);
    state->failing = {QStringLiteral("open"), QStringLiteral("applyUpdates")};
    EXPECT_THROW(fake.open(), EOleSysError);
    EXPECT_FALSE(fake.isOpen());
    EXPECT_THROW(fake.applyUpdates(TDataPacket(), -1), EOleSysError);
    fake.close();
    // Each call is logged as name(arguments), and a call made to fail is logged too. So "open()"
    // is recorded even though it threw.
    EXPECT_EQ(state->calls, (QStringList{QStringLiteral("open()"), QStringLiteral("isOpen()"),
                                         QStringLiteral("applyUpdates(-1)"), QStringLiteral("close()")}));
    EXPECT_EQ(state->countOf(QStringLiteral("open")), 1);
}

TEST(DataPacket, CarriesRowsOfADataSet)
{
    TMemTable table;
    table.fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    table.fieldDefs().add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    table.createDataSet();
    table.appendRecord({1, QStringLiteral("Иванов")});
    table.appendRecord({2, QVariant()});

    const TDataPacket all = dataPacketOf(table);
    ASSERT_EQ(all.recordCount(), 2);
    EXPECT_EQ(all.fields, table.fieldDefs());
    EXPECT_EQ(all.rows[0].values.at(1).toString(), QStringLiteral("Иванов"));
    // A null value in the table stays an invalid QVariant in the packet rather than becoming an
    // empty string.
    EXPECT_FALSE(all.rows[1].values.at(1).isValid());

    table.last();
    // With the cursor on the last record, the packet holds only that record, the one with ID 2.
    const TDataPacket current = currentRecordPacket(table);
    ASSERT_EQ(current.recordCount(), 1);
    EXPECT_EQ(current.rows[0].values.at(0).toLongLong(), 2);

    TDataPacket wrong;
    wrong.fields.add(QStringLiteral("ID"), TFieldType::ftInteger);
    // Two values are refused by a packet that has only one field.
    EXPECT_THROW(wrong.appendRow({1, 2}), EQnError);
    // The packet's single field differs from the table's two, so appending it is refused even
    // though it holds no rows.
    EXPECT_THROW(appendPacketRows(*table.store(), wrong), EQnError);
}
