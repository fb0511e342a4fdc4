#pragma once
// A test of the real program run once per server (support/endless_document.h:
// SQLite, and PostgreSQL when VESK_TEST_PG names one), the parameter naming
// the server; a case of a server that is not there is skipped. The per-user
// settings of the runs bound every statement by the time limit given.
#include "support/endless_document.h"
#include "support/program_run_test.h"

#include "foundation/ini_file.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vesk::test {

class ServerRunTest : public ProgramRunTest, public testing::WithParamInterface<const char*>
{
protected:
    ServerRunTest(const char* docName, const char* timeLimitSeconds)
        : ProgramRunTest(docName), m_timeLimit(timeLimitSeconds)
    {
    }
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        const QList<EndlessServer> servers = endlessServers();
        const auto it = std::find_if(servers.begin(), servers.end(),
                                     [](const auto& s) { return s.name == QString::fromUtf8(GetParam()); });
        if (it == servers.end())
            GTEST_SKIP() << "VESK_TEST_PG is not set: PostgreSQL cases skipped";
        server = *it;
        ASSERT_TRUE(QDir().mkpath(kav));
        TQnIniFile ini(kav + "/veskviewer.ini");
        ini.WriteString("SCRIPTS", "TIME_LIMIT", QString::fromLatin1(m_timeLimit));
    }

    EndlessServer server;

private:
    const char* m_timeLimit;
};

// The servers as the cases' names.
inline std::string serverCaseName(const testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param);
}

} // namespace vesk::test
