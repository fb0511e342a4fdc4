// Two machines that share a home folder and a host name ("localhost", cloned
// virtual machines) each take only their own leftovers.
#include "platform/core/sibling_files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/test_support.h"

using vesk::test::writeBytes;

namespace {

// This process plays the machine of the identity given, for the life of the object.
class MachineScope
{
public:
    explicit MachineScope(const QByteArray& id) { SetMachineIdSource([id] { return id; }); }
    ~MachineScope() { SetMachineIdSource(nullptr); }
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;
};

TEST(MachineTag, TheTagNamesTheMachineNotOnlyItsHostName)
{
    const QString own = HostTag();
    EXPECT_EQ(own, HostTagOf(MachineId()));
    {
        const MachineScope first("11111111111111111111111111111111");
        EXPECT_EQ(MachineId(), "11111111111111111111111111111111");
        EXPECT_EQ(HostTag(), vesk::test::hostTag("11111111111111111111111111111111"));
    }
    const QString first = vesk::test::hostTag("11111111111111111111111111111111");
    const QString second = vesk::test::hostTag("22222222222222222222222222222222");
    EXPECT_NE(first, second);
    {
        // Without an identity this boot stands in for the machine.
        const MachineScope unknown{QByteArray()};
        EXPECT_EQ(HostTag(), vesk::test::hostTag(QByteArray()));
        EXPECT_NE(HostTag(), first);
    }
    EXPECT_EQ(HostTag(), own);
}

// A save in progress on one machine is never the other's leftover, though
// its process is gone here.
TEST(MachineTag, AMachineRemovesOnlyItsOwnLeftovers)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("veskviewer.ini");
    writeBytes(ini, "[MAIN]\r\n");
    const qint64 gone = vesk::test::finishedProcessId();
    const QByteArray first = "11111111111111111111111111111111", second = "22222222222222222222222222222222";
    const QString firstsSave = QStringLiteral("%1.~tmp-%2-%3-0badf00d").arg(ini, vesk::test::hostTag(first)).arg(gone);
    const QString secondsSave =
        QStringLiteral("%1.~tmp-%2-%3-0badf00d").arg(ini, vesk::test::hostTag(second)).arg(gone);
    writeBytes(firstsSave, "[MAIN]\r\nLAST_");
    writeBytes(secondsSave, "[MAIN]\r\nLAST_");
    {
        const MachineScope machine(second);
        EXPECT_EQ(QFileInfo(UnusedSibling(ini, QStringLiteral("~tmp"))).fileName().section(QLatin1Char('-'), 1, 1), HostTag());
        RemoveLeftoverSiblings(ini, QStringLiteral("~tmp"));
    }
    EXPECT_TRUE(QFileInfo::exists(firstsSave));
    EXPECT_FALSE(QFileInfo::exists(secondsSave));
    {
        const MachineScope machine(first);
        RemoveLeftoverSiblings(ini, QStringLiteral("~tmp"));
    }
    EXPECT_FALSE(QFileInfo::exists(firstsSave));
}

} // namespace
