/*
 * Tests how provider parameter strings are read and built, and how providers are searched for on
 * this computer or a named one. `LoadProviderParams` reads a "ProgID; ServerName; Remote" text
 * into a `TQnProviderParams`, and `BuildProviderParams` writes one back, so the second block
 * checks a round trip. `SearchProviders` is tested against a process-wide provider registry that
 * the test fills and then empties on exit.
 */
#include <gtest/gtest.h>

#include "data/tavrel_params.h"
#include "foundation/system_utils.h"
#include "platform/core/error.h"
#include "platform/provider/provider_registry.h"

TEST(ProviderParams, ReadOnlyStringsOfThreeItems)
{
    // Each case gives the input text, whether loading should succeed, and the three values
    // expected afterwards. A failed load is expected to leave empty strings and false.
    struct Case
    {
        const char* text;
        bool loaded;
        const char* progId;
        const char* server;
        bool remote;
    };
    const Case cases[] = {
        {"ProgID=Vesk.P; ServerName=; Remote=True", true, "Vesk.P", "", true},
        {"progid=Vesk.P;SERVERNAME=host;remote=True", true, "Vesk.P", "host", true},
        // The remote flag needs "True" in that letter case.
        {"ProgID=Vesk.P; ServerName=host; Remote=true", true, "Vesk.P", "host", false},
        // A blank inside the ProgID makes four items: nothing is read.
        {"ProgID=My Provider; ServerName=; Remote=False", false, "", "", false},
        {"ProgID=Vesk.P; Remote=True", false, "", "", false},
        {"", false, "", "", false},
    };
    // A fresh `p` per case means a failed load is compared with default values rather than with
    // the previous case's result.
    for (const Case& c : cases) {
        TQnProviderParams p;
        EXPECT_EQ(LoadProviderParams(QString::fromUtf8(c.text), p), c.loaded) << c.text;
        EXPECT_EQ(p.progId, QString::fromUtf8(c.progId)) << c.text;
        EXPECT_EQ(p.serverName, QString::fromUtf8(c.server)) << c.text;
        EXPECT_EQ(p.remote, c.remote) << c.text;
    }
    // Building from these values must give the canonical spelling with "; " separators and "True".
    // Reading that text back must give the same values.
    const TQnProviderParams p{QStringLiteral("Vesk.P"), QStringLiteral("host"), true};
    EXPECT_EQ(BuildProviderParams(p), QStringLiteral("ProgID=Vesk.P; ServerName=host; Remote=True"));
    TQnProviderParams back;
    ASSERT_TRUE(LoadProviderParams(BuildProviderParams(p), back));
    EXPECT_EQ(back.progId, p.progId);
    EXPECT_EQ(back.serverName, p.serverName);
    EXPECT_TRUE(back.remote);
    // Default params still produce all three items, with empty values and "False".
    EXPECT_EQ(BuildProviderParams({}), QStringLiteral("ProgID=; ServerName=; Remote=False"));
}

TEST(ProviderParams, SearchRunsOnThisComputer)
{
    // The destructor empties the shared registry when the test ends, even after a failed
    // expectation, so later tests start with no providers.
    struct Scope
    {
        ~Scope() { TProviderRegistry::instance().clear(); }
    } scope;
    TProviderRegistry::instance().registerProvider(QStringLiteral("Vesk.Provider.Sales"), {});
    TProviderRegistry::instance().registerProvider(QStringLiteral("Vesk.Provider.Stock"), {});
    TProviderRegistry::instance().registerProvider(QStringLiteral("Other.Thing"), {});
    const QStringList expected{QStringLiteral("Vesk.Provider.Sales"), QStringLiteral("Vesk.Provider.Stock")};

    // The lower-case filter "provider" is expected to match the two "Vesk.Provider.*" names but
    // not "Other.Thing", so the filter ignores letter case.
    QStringList found = SearchProviders(false, QString(), QStringLiteral("ProgID"), QString(), QStringLiteral("provider"));
    found.sort();
    EXPECT_EQ(found, expected);
    // Naming this computer (in any letter case) is no remote search.
    const QString here = GetComputerNameText();
    // Surrounding blanks and upper case are added to the local computer name; the search is still
    // expected to run locally, so the name is trimmed and compared without case.
    found = SearchProviders(true, QStringLiteral("  ") + here.toUpper() + QStringLiteral(" "), QStringLiteral("ProgID"),
                            QString(), QStringLiteral("provider"));
    found.sort();
    EXPECT_EQ(found, expected);
    // A server name other than this computer must raise `EQnError` whose message names that host.
    try {
        SearchProviders(true, QStringLiteral("far-away-host"), QStringLiteral("ProgID"), QString(),
                        QStringLiteral("provider"));
        ADD_FAILURE();
    } catch (const EQnError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("far-away-host")));
    }
}
