// What the document's part files hold, seen through the main window: values
// the data gives a link come back after a save, and a connection list with
// gaps opens with messages that name what is missing.
#include "main_form_fixture.h"

#include "foundation/ini_file.h"
#include "support/damaged_document.h"

#include <QAction>

namespace {

const QString kFormFeedTea = QStringLiteral("Чай\fзелёный");

QString storedLinkValue(const QString& docPath, const QString& folder)
{
    const QString path = folder + QStringLiteral("/coordinator.ini");
    vesk::test::writeBytes(path, vesk::test::zipEntries(docPath).value(QStringLiteral("coordinator.ini")));
    TQnIniFile ini(path);
    return ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("FILTER_0_VALUE"), QString());
}

} // namespace

// A save writes the link's value, form feed and all, so that the document
// opens again with the same value.
TEST_F(MainForm, ALinkValueWithAControlCharacterIsSavedSoTheDocumentOpensAgain)
{
    vesk::test::addGoodsFollowingByName(docPath, kFormFeedTea);
    {
        auto form = makeForm();
        TVeskViewForm* window = form->OpenFile(docPath);
        ASSERT_NE(window, nullptr) << qPrintable(ui.messages().join('\n'));
        ASSERT_EQ(window->Coordinator().Links().Count(), 1);
        EXPECT_EQ(window->Coordinator().Links().GetItem(0)->VALUE, QStringLiteral("'%1'").arg(kFormFeedTea));
        // The transfer group run from the menu changes the document; back on
        // the first goods, the link takes its name again.
        form->command("miCharge")->menu()->actions().at(0)->trigger();
        window->MetaSourceList().FindByCaption(QStringLiteral("Товары"))->dataSet()->first();
        EXPECT_EQ(window->Coordinator().Links().GetItem(0)->VALUE, QStringLiteral("'%1'").arg(kFormFeedTea));
        EXPECT_TRUE(window->Modified());
        form->command("actSave")->trigger();
        EXPECT_FALSE(window->Modified()) << qPrintable(ui.messages().join('\n'));
    }
    EXPECT_EQ(storedLinkValue(docPath, tmp.path()), QStringLiteral("'%1'").arg(kFormFeedTea));
    EXPECT_FALSE(vesk::test::zipEntries(docPath).value(QStringLiteral("coordinator.ini")).contains('\f'));

    ui.clear();
    auto form = makeForm();
    TVeskViewForm* window = form->OpenFile(docPath);
    ASSERT_NE(window, nullptr) << qPrintable(ui.messages().join('\n'));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
    ASSERT_EQ(window->Coordinator().Links().Count(), 1);
    EXPECT_EQ(window->Coordinator().Links().GetItem(0)->VALUE, QStringLiteral("'%1'").arg(kFormFeedTea));
}

// Connections the list counts but the file lacks are read as connections of
// their defaults: the document opens, and each one that cannot connect is
// named by the key it lacks.
TEST_F(MainForm, ConnectionsMissingFromTheirListAreNamedInTheMessages)
{
    QByteArray connections = vesk::test::zipEntries(docPath).value(QStringLiteral("connections.ini"));
    ASSERT_TRUE(connections.contains("CONNECTION_COUNT=1\r\n"));
    connections.replace("CONNECTION_COUNT=1\r\n", "CONNECTION_COUNT=3\r\n");
    vesk::test::putZipEntry(docPath, "connections.ini", connections);

    auto form = makeForm();
    TVeskViewForm* window = form->OpenFile(docPath);
    ASSERT_NE(window, nullptr) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(ui.messages(), (QStringList{QStringLiteral("Не найден алиас ALIAS_1"),
                                          QStringLiteral("Не найден алиас ALIAS_2")}));
    QStringList aliases;
    window->ConnectionList().GetAliasNames(&aliases);
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("SHOP"), QStringLiteral("ALIAS_1"), QStringLiteral("ALIAS_2")}));
    TQnMetaSource* goods = window->MetaSourceList().FindByCaption(QStringLiteral("Товары"));
    ASSERT_TRUE(goods && goods->dataSet());
    EXPECT_EQ(goods->dataSet()->recordCount(), 3);
}
