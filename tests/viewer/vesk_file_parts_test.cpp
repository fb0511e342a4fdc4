/*
 * Tests the per-part load and save methods of TQnVeskFile. Each method reads or writes one ini
 * part, or the data folder, inside the document's work folder. The fixture points the app-data
 * folder at a temporary directory before the document is created, so each test works in a folder
 * of its own. A test writes raw part bytes at partFile() and calls one Load method. It then
 * compares the text messageOf returns with the damaged-document message, and checks log lines
 * caught by UiLogCapture and messages shown through ScriptedUiService.
 */
#include "viewer/vesk_file.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "foundation/ini_file.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/error_message.h"
#include "support/ui_log_capture.h"
#include "support/test_support.h"
#include "support/zip_fixture.h"
#include "viewer/layout_page_control.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using vesk::test::messageOf;

namespace {

// The fixture gives every test a fresh document whose work folder lives under a per-test temporary
// app-data folder.
class VeskFileParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The app-data folder is set before the document exists and before setFileName, so the
        // document's work folder is made under the temporary directory and not under the user's
        // own.
        TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata")));
        doc = std::make_unique<TQnVeskFile>();
        // The document is named but never opened, so every part starts absent and each test writes
        // only the parts it needs.
        doc->setFileName(tmp.filePath(QStringLiteral("doc.vesk")));
    }
    void TearDown() override
    {
        // The document goes first, while the app-data setting still names the temporary directory;
        // only then is the setting cleared for the next test.
        doc.reset();
        TQnVeskFile::setAppDataFolder(QString());
    }

    // Lists the data folder's entries sorted by name, without "." and "..", so a test can compare
    // the database folders with the databases of a session.
    QStringList dataEntries() const
    {
        return QDir(doc->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared before doc, so C++ destroys it after doc and the folder outlives the document that
    // works in it.
    QTemporaryDir tmp;
    std::unique_ptr<TQnVeskFile> doc;
};

} // namespace

// A null list makes each list method raise its own message, while the SQL script and data methods
// accept null without an error.
TEST_F(VeskFileParts, MissingListsAndRequiredFiles)
{
    TQnVeskFile& d = *doc;
    // Each row pairs one call with the message messageOf must return for it.
    const struct
    {
        std::function<void()> step;
        const char* message;
    } noList[] = {
        {[&] { d.LoadEnvironment(nullptr); }, "Список контролов не инициализирован"},
        {[&] { d.SaveEnvironment(nullptr); }, "Список контролов не инициализирован"},
        {[&] { d.LoadConnections(nullptr); }, "Список подключений не инициализирован"},
        {[&] { d.SaveScripts(nullptr); }, "Список скриптов не инициализирован"},
        {[&] { d.LoadSources(nullptr); }, "Список настроеек не инициализирован"},
        {[&] { d.SaveCoordinator(nullptr); }, "Координатор источников не инициализирован"},
        {[&] { d.LoadCharges(nullptr); }, "Список выгрузок не инициализирован"},
        {[&] { d.SavePages(nullptr); }, "Список страниц разметки не инициализирован"},
        {[&] {
             // These four calls share a row because each one takes a null list quietly; any
             // exception would stop the rest and change the message.
             d.LoadSQLScripts(nullptr, nullptr);
             d.SaveSQLScripts(nullptr);
             d.LoadData(nullptr);
             d.SaveData(nullptr);
         },
         "(no error)"},
    };
    // messageOf runs the step and turns what it raised into text, so a missing or wrong message
    // shows up as an unequal string.
    for (const auto& row : noList)
        EXPECT_EQ(messageOf(row.step), QString::fromUtf8(row.message));

    // Required files are looked for before anything could create them.
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(d.fileName());
    // The message names the document file, not the part file that is missing.
    TQnEnvironment environment;
    TQnConnectionList connections;
    TQnMetaSourceList sources;
    TQnMetaCoordinator coordinator;
    TQnLayoutPageControl pages;
    const struct
    {
        std::function<void()> step;
        const char* file;
    } requiredFiles[] = {
        {[&] { d.LoadEnvironment(&environment); }, "environments.ini"},
        {[&] { d.LoadConnections(&connections); }, "connections.ini"},
        {[&] { d.LoadSources(&sources); }, "sources.ini"},
        {[&] { d.LoadCoordinator(&coordinator); }, "coordinator.ini"},
        {[&] { d.LoadPages(&pages); }, "pages.ini"},
    };
    // A missing required part is a damaged document, and the failed load must not leave an empty
    // part behind.
    for (const auto& row : requiredFiles) {
        EXPECT_EQ(messageOf(row.step), corrupt) << row.file;
        // Checked after the load, so a load that created the file before failing would be caught
        // here.
        EXPECT_FALSE(QFileInfo::exists(d.partFile(QString::fromUtf8(row.file)))) << row.file;
    }

    // Optional lists load empty without their files.
    TQnMetaScript scripts;
    // These lists have no required file, so loading them into an empty work folder must succeed.
    TQnDBChargeList charges;
    TQnSQLScriptList sqlScripts;
    TQnCDSSession session;
    // All four loads run in one step, and any exception would stop the rest, so the no-error text
    // shows that each one finished.
    EXPECT_EQ(messageOf([&] {
                  d.LoadScripts(&scripts);
                  d.LoadCharges(&charges);
                  d.LoadSQLScripts(&sqlScripts, nullptr);
                  d.LoadData(&session);
              }),
              QStringLiteral("(no error)"));
    // The missing part gives an empty list, not a list of default items.
    EXPECT_EQ(sqlScripts.count(), 0);
    EXPECT_EQ(session.GetDatabaseCount(), 0);
}

// SQL scripts saved and loaded again keep their order, captions and SQL lines.
TEST_F(VeskFileParts, SqlScriptsRoundTrip)
{
    TQnSQLScriptList scripts;
    // Two scripts with the same two SQL lines; only the captions tell them apart.
    for (const char* caption : {"Первый", "Второй"}) {
        auto script = std::make_unique<TQnSQLScript>();
        script->setSQLCaption(QString::fromUtf8(caption));
        script->setSQL({QStringLiteral("update T set A = 'x';"), QStringLiteral("delete from T;")});
        scripts.Add(std::move(script));
    }
    // SaveSQLScripts writes the list into its part in the work folder; nothing is packed into the
    // document file here.
    doc->SaveSQLScripts(&scripts);
    TQnSQLScriptList loaded;
    // The second argument may be null, as the first test shows.
    doc->LoadSQLScripts(&loaded, nullptr);
    ASSERT_EQ(loaded.count(), 2);
    // Index 1 holding the second caption shows that the load keeps the saved order.
    EXPECT_EQ(loaded.GetScript(1)->SQLCaption(), QStringLiteral("Второй"));
    EXPECT_EQ(loaded.GetScript(0)->SQL(), scripts.GetScript(0)->SQL());
}

// SaveData keeps one folder per database, named after it, and removes the folders of databases
// that are gone.
TEST_F(VeskFileParts, DataFolderFollowsTheSession)
{
    TQnCDSSession session;
    // Each database gets one table T with an integer field ID and one record holding 7.
    for (const char* name : {"Продажи", "Склад"}) {
        TMemTable* table = session.AddDatabase(QString::fromUtf8(name))->AddTable(QStringLiteral("T"));
        table->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
        table->createDataSet();
        table->appendRecord({7});
    }
    // After the save the data folder holds exactly the two database folders, sorted by name.
    doc->SaveData(&session);
    EXPECT_EQ(dataEntries(), (QStringList{QStringLiteral("Продажи"), QStringLiteral("Склад")}));

    // A leftover of an interrupted save is no database.
    QDir(doc->dataDir()).mkpath(QStringLiteral("~Склад.new.1a2b3c4d"));
    // The stray folder named like a save leftover must not be loaded as a third database.
    TQnCDSSession loaded;
    doc->LoadData(&loaded);
    ASSERT_EQ(loaded.GetDatabaseCount(), 2);
    TMemTable* table = loaded.FindDatabase(QStringLiteral("Склад"))->FindTable(QStringLiteral("T"));
    // The table is opened before its records are counted; the one record holds the 7 appended
    // above.
    table->open();
    EXPECT_EQ(table->recordCount(), 1);

    // A database deleted since leaves no folder behind.
    ScriptedUiService ui;
    ui.answer(mrYes);
    UiServiceScope scope(ui);
    // Deleting through the session, and then saving, must remove the database folder from disk.
    ASSERT_TRUE(loaded.DeleteDatabase(loaded.FindDatabase(QStringLiteral("Продажи"))));
    // The save now runs on the loaded session, so the folder it drops is one the earlier save
    // wrote.
    doc->SaveData(&loaded);
    EXPECT_EQ(dataEntries(), QStringList{QStringLiteral("Склад")});

    // An empty session leaves an empty folder.
    loaded.Clear();
    // Saving a cleared session empties the data folder but keeps the folder itself.
    doc->SaveData(&loaded);
    EXPECT_TRUE(QFileInfo(doc->dataDir()).isDir());
    EXPECT_TRUE(dataEntries().isEmpty());
}

// A count that is no number, or more than its part could back, is a damaged
// document, never a loop to the declared number; an item the count declares
// and the part lacks loads as the list's defaults, with one log line.
TEST_F(VeskFileParts, DeclaredCountsBeyondTheirItems)
{
    // The scripted UI records every message shown during the loads; the last check compares them
    // all.
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnVeskFile& d = *doc;
    TQnMetaSourceList sources;
    TQnMetaScript scripts;
    TQnSQLScriptList sqlScripts;
    TQnMetaCoordinator coordinator;
    TQnLayoutPageControl pages;
    TQnDBChargeList charges;
    TQnConnectionList connections;
    // Returns -1 when no page loaded, so a failed load never matches an expected container count.
    const auto containersOnFirstPage = [&] {
        return pages.count() > 0 ? pages.ManagerOf(pages.widget(0))->Containers()->Count() : -1;
    };
    // Each part holds two items; %1 is the count under test; atThree is what
    // a count of 3 loads (a script without a name is refused, with its message).
    const struct
    {
        // The part file the case writes into.
        const char* file;
        // The count key under test, also used in SCOPED_TRACE and to find the count in the log
        // line.
        const char* key;
        // Part text with %1 where the count's value goes; it always holds two items after the
        // count.
        const char* text;
        // The load call that reads the part.
        std::function<void()> load;
        // Reads back how many items the load produced.
        std::function<int()> loaded;
        // The scripts count case sets 2 here because its third, nameless script is refused.
        int atThree = 3;
    } cases[] = {
        {"sources.ini", "COUNT",
         "[MAIN]\r\nCOUNT=%1\r\n[MAIN_SECTION_0]\r\nCAPTION=A\r\n[MAIN_SECTION_1]\r\nCAPTION=B\r\n",
         [&] { d.LoadSources(&sources); }, [&] { return sources.GetCount(); }},
        {"scripts.ini", "SCRIPT_COUNT",
         "[MAIN]\r\nSCRIPT_COUNT=%1\r\nSCRIPT0_NAME=A\r\nSCRIPT1_NAME=B\r\n",
         [&] { d.LoadScripts(&scripts); }, [&] { return scripts.GetScriptCount(); }, 2},
        {"scripts.ini", "SCRIPT0_TABCOUNT",
         "[MAIN]\r\nSCRIPT_COUNT=1\r\nSCRIPT0_NAME=A\r\nSCRIPT0_TABCOUNT=%1\r\nSCRIPT0_TAB0_NAME=t\r\n"
         "SCRIPT0_TAB1_NAME=u\r\n",
         [&] { d.LoadScripts(&scripts); },
         [&] { return scripts.GetScriptCount() == 1 ? scripts.GetScript(0)->GetTabCount() : -1; }},
        {"sql_scripts.ini", "COUNT_SQL",
         "[MAIN]\r\nCOUNT_SQL=%1\r\n[SCRIPT_0]\r\nSQL_CAPTION=a\r\n[SCRIPT_1]\r\nSQL_CAPTION=b\r\n",
         [&] { d.LoadSQLScripts(&sqlScripts, nullptr); }, [&] { return sqlScripts.count(); }},
        {"coordinator.ini", "COUNT_FILTER",
         "[MAIN]\r\nCOUNT_FILTER=%1\r\nFILTER_0_ID=1\r\nFILTER_0_NAME=a\r\nFILTER_1_ID=2\r\nFILTER_1_NAME=b\r\n",
         [&] { d.LoadCoordinator(&coordinator); }, [&] { return coordinator.Links().Count(); }},
        {"pages.ini", "PAGE_COUNT",
         "[MAIN]\r\nPAGE_COUNT=%1\r\n[PAGE_0]\r\nPAGE_CAPTION=a\r\n[PAGE_1]\r\nPAGE_CAPTION=b\r\n",
         [&] { d.LoadPages(&pages); }, [&] { return pages.count(); }},
        {"pages.ini", "CONTAINER_COUNT",
         "[MAIN]\r\nPAGE_COUNT=1\r\n[PAGE_0]\r\nCONTAINER_COUNT=%1\r\n[PAGE_0_CONTAINER_0]\r\nCONTAINER_TYPE=Grid\r\n"
         "[PAGE_0_CONTAINER_1]\r\nCONTAINER_TYPE=Grid\r\n",
         [&] { d.LoadPages(&pages); }, containersOnFirstPage},
        {"charges.ini", "COUNT",
         "[MAIN]\r\nCOUNT=%1\r\n[MAIN_ITEM_0]\r\nCAPTION=a\r\n[MAIN_ITEM_1]\r\nCAPTION=b\r\n",
         [&] { d.LoadCharges(&charges); }, [&] { return charges.Count(); }},
        {"charges.ini", "RecordCount",
         "[MAIN]\r\nCOUNT=1\r\n[MAIN_ITEM_0]\r\nCAPTION=a\r\nRecordCount=%1\r\n[MAIN_ITEM_0_0]\r\nSourceField=A\r\n"
         "[MAIN_ITEM_0_1]\r\nSourceField=B\r\n",
         [&] { d.LoadCharges(&charges); },
         [&] { return charges.Count() == 1 ? charges.GetItem(0)->Accordance().Count() : -1; }},
        {"connections.ini", "CONNECTION_COUNT",
         "[MAIN]\r\nCONNECTION_COUNT=%1\r\nALIAS_0=a\r\nTYPE_0=ADO\r\nALIAS_1=b\r\nTYPE_1=ADO\r\n",
         [&] { d.LoadConnections(&connections); }, [&] { return connections.GetConnectionCount(); }},
    };
    // The one message every damaged case must raise.
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(d.fileName());
    // Each case writes its part once per damaged value and once with a count of 3, reusing the
    // same list objects.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // partFile gives the part's path inside the work folder of the document.
        const QString path = d.partFile(QString::fromLatin1(c.file));
        // Builds "KEY=%1" with the value still open, so the same text can be filled with each
        // damaged value and with 3.
        const QString countLine = QStringLiteral("%1=%2").arg(QString::fromLatin1(c.key));

        // The first four are no count at all: too large, not a number, negative or in float
        // notation. The value 12 is a number but far more than the two stored items; the test
        // expects 12 to be refused and 3 below to load.
        for (const char* damaged : {"2000000000", "abc", "-5", "1e10", "12"}) {
            SCOPED_TRACE(damaged);
            // The part is written as Latin-1 bytes; every case text is plain ASCII.
            vesk::test::writeBytes(path, QString::fromLatin1(c.text).arg(QLatin1String(damaged)).toLatin1());
            // Catches the log lines written while it lives, so each damaged value is judged by its
            // own lines.
            vesk::test::UiLogCapture far;
            EXPECT_EQ(messageOf(c.load), corrupt);
            // Exactly one log line per damaged load. The ASSERT stops the case before lines[0] is
            // read when no line came.
            ASSERT_EQ(far.lines.size(), 1) << far.lines.join(u'\n').toStdString();
            // The log line must quote the key with the damaged value as it was written, for
            // example COUNT=abc.
            EXPECT_TRUE(far.lines[0].contains(countLine.arg(QLatin1String(damaged)))) << far.lines[0].toStdString();
        }

        // A count of 3 is one more than the two stored items; the load goes on and makes the third
        // item from defaults.
        vesk::test::writeBytes(path, QString::fromLatin1(c.text).arg(3).toLatin1());
        vesk::test::UiLogCapture near;
        EXPECT_EQ(messageOf(c.load), QStringLiteral("(no error)"));
        // atThree is 3 for most lists, and 2 for the scripts count, where the default script has
        // no name and is refused.
        EXPECT_EQ(c.loaded(), c.atThree);
        // Exactly one log line must report that the file lacks one of the three counted items and
        // that the first one missing has index 2.
        EXPECT_EQ(near.lines.filter(countLine.arg(3) + QStringLiteral(", в файле нет 1 из них (первого: 2)")).size(), 1)
            << near.lines.join(u'\n').toStdString();
    }
    // Over the whole test only one message is shown: the refusal of the nameless script from the
    // scripts count of 3.
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Имя не задано.")});
}

// A gap in the middle of a counted list is an item of defaults; the items
// after it are read as stored.
TEST_F(VeskFileParts, AGapInTheMiddleOfAListIsAnItemOfDefaults)
{
    // Collects the messages shown during the loads; the last check expects only the one
    // nameless-script refusal.
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnVeskFile& d = *doc;
    TQnSQLScriptList sqlScripts;
    TQnMetaScript scripts;
    // The captions of the loaded SQL scripts, in list order.
    const auto sqlCaptions = [&] {
        QStringList out;
        for (int i = 0; i < sqlScripts.count(); ++i)
            out << sqlScripts.GetScript(i)->SQLCaption();
        return out;
    };
    TQnConnectionList connections;
    // GetAliasNames fills the given list with the loaded connections' aliases.
    const auto aliases = [&] {
        QStringList out;
        connections.GetAliasNames(&out);
        return out;
    };
    // Flattens the scripts into one list: each script's name, followed by its tab names indented
    // by two blanks.
    const auto scriptNamesAndTabs = [&] {
        QStringList out;
        for (int i = 0; i < scripts.GetScriptCount(); ++i) {
            out << scripts.GetScript(i)->Name;
            for (int j = 0; j < scripts.GetScript(i)->GetTabCount(); ++j)
                out << QStringLiteral("  ") + scripts.GetScript(i)->GetTab(j)->Name;
        }
        return out;
    };
    const struct
    {
        // The part file each case writes.
        const char* file;
        // Raw part text with a gap in the middle of its counted list.
        const char* text;
        // The load that reads the part.
        std::function<void()> load;
        // Reads the loaded list back as text.
        std::function<QStringList()> read;
        // The expected text: defaults in the gap, stored values after it.
        QStringList expected;
    } cases[] = {
        {"sql_scripts.ini", "[MAIN]\r\nCOUNT_SQL=3\r\n[SCRIPT_0]\r\nCAPTION=a\r\n[SCRIPT_2]\r\nCAPTION=c\r\n",
         [&] { d.LoadSQLScripts(&sqlScripts, nullptr); }, sqlCaptions, {"a", "", "c"}},
        // The script of defaults has no name and is refused with its message.
        {"scripts.ini",
         "[MAIN]\r\nSCRIPT_COUNT=3\r\nSCRIPT0_NAME=A\r\nSCRIPT0_TABCOUNT=3\r\nSCRIPT0_TAB0_NAME=t\r\n"
         "SCRIPT0_TAB2_NAME=v\r\nSCRIPT2_NAME=C\r\n",
         [&] { d.LoadScripts(&scripts); }, scriptNamesAndTabs, {"A", "  t", "  ", "  v", "C"}},
        // A connection without an alias goes by the name of its missing key.
        {"connections.ini",
         "[MAIN]\r\nCONNECTION_COUNT=4\r\nALIAS_0=a\r\nTYPE_0=ADO\r\nTYPE_1=ADO\r\nALIAS_3=d\r\n",
         [&] { d.LoadConnections(&connections); }, aliases, {"a", "ALIAS_1", "ALIAS_2", "d"}},
    };
    // Each case writes its part, loads it without an error and compares the list read back with
    // the expected one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The texts are plain ASCII, so they are written as they stand, with no code page
        // conversion.
        vesk::test::writeBytes(d.partFile(QString::fromLatin1(c.file)), QByteArray(c.text));
        EXPECT_EQ(messageOf(c.load), QStringLiteral("(no error)"));
        EXPECT_EQ(c.read(), c.expected);
    }
    // The nameless script made from defaults in the middle is the only one refused, so one message
    // is shown.
    EXPECT_EQ(ui.messages(), QStringList{QStringLiteral("Имя не задано.")});
}

// A number key whose text is no number in its range is a damaged document.
TEST_F(VeskFileParts, NumberKeysThatAreNoNumbers)
{
    // Each case damages one number key, such as an identifier, a type, a page index, a column
    // count or an authentication type, and expects the damaged-document message with one log line.
    TQnVeskFile& d = *doc;
    TQnMetaCoordinator coordinator;
    TQnLayoutPageControl pages;
    TQnConnectionList connections;
    // Each row holds the part file, its text and the load that reads it.
    const struct
    {
        const char* file;
        const char* text;
        std::function<void()> load;
    } cases[] = {
        {"coordinator.ini", "[MAIN]\r\nCOUNT_FILTER=1\r\nFILTER_0_ID=1e10\r\n", [&] { d.LoadCoordinator(&coordinator); }},
        {"coordinator.ini", "[MAIN]\r\nCOUNT_FILTER=1\r\nFILTER_0_TYPE_RELATION=фильтр\r\n",
         [&] { d.LoadCoordinator(&coordinator); }},
        {"coordinator.ini", "[MAIN]\r\nCOUNT_FILTER=1\r\nFILTER_0_TYPE_VALUE=300\r\n",
         [&] { d.LoadCoordinator(&coordinator); }},
        {"pages.ini", "[MAIN]\r\nPAGE_COUNT=0\r\nACTIVE_PAGE_INDEX=first\r\n", [&] { d.LoadPages(&pages); }},
        {"pages.ini", "[MAIN]\r\nPAGE_COUNT=1\r\n[PAGE_0]\r\nCOLUMN_COUNT=two\r\n", [&] { d.LoadPages(&pages); }},
        {"connections.ini", "[MAIN]\r\nCONNECTION_COUNT=1\r\nALIAS_0=a\r\nAUTH_TYPE_0=\r\n",
         [&] { d.LoadConnections(&connections); }},
    };
    // The shared message every case must raise, naming the document file.
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(d.fileName());
    // Cases run in order on the same objects; each one overwrites its whole part first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is stored in code page 1251 because one value holds Cyrillic letters, which the
        // part reader expects in that code page.
        vesk::test::writeBytes(d.partFile(QString::fromLatin1(c.file)), toCp1251(QString::fromUtf8(c.text)));
        vesk::test::UiLogCapture log;
        EXPECT_EQ(messageOf(c.load), corrupt);
        // One log line for the one damaged key; the load stops at that key.
        EXPECT_EQ(log.lines.size(), 1) << log.lines.join(u'\n').toStdString();
    }
}

// Scripts a load refuses say so once per message, with how often it came.
TEST_F(VeskFileParts, RepeatedScriptMessagesOfALoadAreSaidOnce)
{
    // A count of 5002 with names for the first two items only. Item 1 is "a" after "A", and items
    // 2 to 5001 carry only a text key, so they load with no name.
    QByteArray text = "[MAIN]\r\nSCRIPT_COUNT=5002\r\nSCRIPT0_NAME=A\r\nSCRIPT1_NAME=a\r\n";
    for (int i = 2; i < 5002; ++i)
        text += "SCRIPT" + QByteArray::number(i) + "_TEXT=x\r\n";
    // Written as raw bytes; the text is ASCII throughout.
    vesk::test::writeBytes(doc->partFile(QStringLiteral("scripts.ini")), text);
    ScriptedUiService ui;
    UiServiceScope scope(ui);
    TQnMetaScript scripts;
    // The scripted UI collects the messages, so the 5001 refusals appear as two entries.
    doc->LoadScripts(&scripts);
    // Only "A" is kept: "a" is refused as a name already taken, and the 5000 nameless scripts are
    // refused as unnamed.
    EXPECT_EQ(scripts.GetScriptCount(), 1);
    EXPECT_EQ(ui.messages(), (QStringList{QStringLiteral("Скрипт с именем 'a' уже существует."),
                                          QStringLiteral("Имя не задано. (всего: 5000)")}));
}

// A part file must read as ini text; anything else makes the document
// damaged, for a part the document must have and for one it may lack.
// A part that is there must be ini text holding the section its reader
// starts from; one that is not, or lacks it, makes the document damaged.
TEST_F(VeskFileParts, PartsThatAreNoIniTextMakeTheDocumentDamaged)
{
    // 4096 bytes of noise that the part check must not take for ini text.
    QByteArray noise(4096, '\0');
    // A fixed-seed linear congruential sequence; its top byte fills each position, so the noise is
    // the same on every run.
    quint32 seed = 99;
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    // Printable noise: lines of letters without "=".
    QByteArray words;
    // 64 identical lines of plain words, none holding "=", used to test a section line that is no
    // key=value pair.
    for (int i = 0; i < 64; ++i)
        words += "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod\r\n";
    // A comment that ends 3 bytes before the mebibyte the check reads at once.
    const QByteArray pad = ";" + QByteArray((1 << 20) - 6, 'x') + "\r\n";
    // The counts the three readers start from.
    const QByteArray counts = "PAGE_COUNT=0\r\nSCRIPT_COUNT=0\r\nCOUNT=0\r\n";
    // The three log lines expected for scripts.ini: not ini text at all, no [MAIN] section, or no
    // SCRIPT_COUNT key in [MAIN].
    const QString notIni = QStringLiteral("Файл scripts.ini не является файлом настроек");
    const QString noMain = QStringLiteral("В файле scripts.ini нет раздела [MAIN]");
    const QString noCount = QStringLiteral("В файле scripts.ini в разделе [MAIN] нет ключа SCRIPT_COUNT");
    // In the cases cut by the block read, the pad is 1 + 1,048,570 + 2 = 1,048,573 bytes, so the
    // first three bytes of the next line end the first 1,048,576-byte block and the rest starts
    // the second.
    const struct
    {
        const char* what;
        // The whole content written into each of the three parts.
        QByteArray bytes;
        // What isIniPart and checkIniPart must say about these bytes.
        bool ini;
        bool main;      // it holds the section "MAIN"
        QString said;   // the log line of scripts.ini; empty: it reads
    } cases[] = {
        {"empty", "", true, false, noMain},
        {"comments and blanks first", "; written by hand\r\n\r\n\t\r\n[MAIN]\r\n" + counts, true, true, ""},
        {"tabs and line ends of every kind", "[MAIN]\nA=1\rB=\t2\r\n" + counts + "[X]\r\nC=\r\n", true, true, ""},
        {"code page 1251 text", "[MAIN]\r\n" + counts + "PAGE_CAPTION=\xC3\xEB\xE0\xE2\xED\xE0\xFF\r\n", true, true, ""},
        {"noise", noise, false, false, notIni},
        // Earlier programs wrote control characters into values as they were.
        {"control characters in values", "[MAIN]\r\n" + counts + "Y=0\x01\r\nX=a\x0C\x1B" "b\x0C\r\n", true, true, ""},
        {"a Ctrl-Z at the end", "[MAIN]\r\n" + counts + "\x1A", true, true, ""},
        {"only a Ctrl-Z", "\x1A", true, false, noMain},
        {"a key before any section", "PAGE_COUNT=1\r\n[PAGE_0]\r\n", false, false, notIni},
        {"a lone NUL", QByteArray("[MAIN]\r\n\0\r\n", 11), false, true, notIni},
        {"a NUL in a value", QByteArray("[MAIN]\r\nPAGE_COUNT=0\0\r\n", 23), false, true, notIni},
        {"a section name cut by the block read", pad + "[MAIN]\r\n" + counts, true, true, ""},
        {"a key cut by the block read, before any section", pad + "PAGE_COUNT=0\r\n[MAIN]\r\n", false, false, notIni},
        {"a NUL after the first block", pad + "[MAIN]\r\nX=" + QByteArray(1, '\0') + "\r\n", false, true, notIni},
        {"the section in other letters, with blanks", "[X]\r\n[ main\t]\r\n" + counts, true, true, ""},
        {"only other sections", "[PAGE_0]\r\nPAGE_CAPTION=x\r\n[MAIN_X]\r\n[MAINMAIN]\r\n[MAI]\r\n", true, false, noMain},
        {"only comments", "; [MAIN]\r\n;\r\n", true, false, noMain},
        {"only the section MAIN", "[MAIN]\r\n", true, true, noCount},
        {"the count in another section", "[MAIN]\r\nX=1\r\n[OTHER]\r\n" + counts, true, true, noCount},
        {"a line of a section that is no key=value", "[MAIN]\r\n" + counts + "[X]\r\nC\r\n", true, true,
         QStringLiteral("В файле scripts.ini в разделе [X] строка не вида ключ=значение: C")},
        {"the section MAIN and lines of words", "[MAIN]\r\n" + counts + words, true, true,
         QStringLiteral("В файле scripts.ini в разделе [MAIN] строка не вида ключ=значение: "
                        "lorem ipsum dolor sit amet consectetur adipiscing elit sed do ei")},
    };
    // These lists are loaded again in every case; each load reads its part anew.
    TQnLayoutPageControl pages;
    TQnMetaScript scripts;
    TQnDBChargeList charges;
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(doc->fileName());
    // Every case is written into all three parts, so one bad shape is tested against three
    // readers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The three parts are the three the counts line serves: pages, scripts and charges.
        for (const char* part : {"pages.ini", "scripts.ini", "charges.ini"}) {
            const QString path = doc->partFile(QString::fromLatin1(part));
            vesk::test::writeBytes(path, c.bytes);
            // The quick check and the detailed check must agree on whether the bytes are ini text.
            EXPECT_EQ(TQnVeskFile::isIniPart(path), c.ini);
            // checkIniPart reports both whether the bytes are ini text and whether they hold the
            // named section.
            const TIniPartCheck check = TQnVeskFile::checkIniPart(path, QStringLiteral("MAIN"));
            EXPECT_EQ(check.iniText, c.ini);
            if (c.ini) {
                // hasSection is compared only for ini text; a NUL case has a [MAIN] line but is
                // refused as a whole, so its section answer is not asserted.
                EXPECT_EQ(check.hasSection, c.main);
            }
        }
        // The capture starts after the checks, so it holds only the log lines of the three loads.
        vesk::test::UiLogCapture log;
        // An empty expected log line means all three parts must load; any other case must make all
        // three loads report a damaged document.
        const QString expected = c.said.isEmpty() ? QStringLiteral("(no error)") : corrupt;
        // Each load is wrapped on its own, so one failing load does not hide the result of the
        // next.
        EXPECT_EQ(messageOf([&] { doc->LoadPages(&pages); }), expected);
        EXPECT_EQ(messageOf([&] { doc->LoadScripts(&scripts); }), expected);
        EXPECT_EQ(messageOf([&] { doc->LoadCharges(&charges); }), expected);
        // Only the scripts.ini line is checked among the three loads' lines. For lines of words
        // the quoted text stops after 64 characters, at "...sed do ei".
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(log.lines.contains(c.said)) << log.lines.join(u'\n').toStdString();
        }
    }
}

// Values of every kind of character written into a part read back as
// written (a line break of any kind as CR LF), and the part passes the part
// check: the writer leaves no control byte in the file but its line ends.
TEST_F(VeskFileParts, EveryValueWrittenToAPartReadsBackAndThePartPasses)
{
    // What values are made of: every control character, line breaks of every
    // kind, blanks, Ctrl-Z, the code page's gap (byte 0x98), letters it
    // lacks, a surrogate pair and a lone half, the file's own signs, tag text.
    QStringList pieces;
    // Every character from U+0000 to U+001F becomes a piece of its own.
    for (char16_t c = 0; c < 0x20; ++c)
        pieces << QString(QChar(c));
    // Line ends, blanks, characters from several scripts, an emoji, the ini file's own signs, and
    // text shaped like the writer's escape tags, whole and cut short.
    for (const char* text : {"\r\n", " ", "\x7F", "Ж", "€", "a", "7", "=", ";", "[", "]", "'", "\"", "<", ">",
                             "Ā", "中", "😀", "<SPACE_0032>", "<CHAR_000C>", "<CHAR_", "<RETURN_0013", "0013>", "<TAB_0015>"})
        pieces << QString::fromUtf8(text);
    // U+0098 and a lone low surrogate, U+DC00, round off the pieces.
    pieces << QString(QChar(0x98)) << QString(QChar(0xDC00));
    // A fixed seed, so every run builds the same 40 rounds of values.
    std::mt19937 random(20261215);
    // Returns a number from 0 to below-1 by taking the generator's output modulo below.
    const auto pick = [&](int below) { return int(random() % unsigned(below)); };
    // How a value is expected to come back: CR LF and lone CR become LF, then every LF becomes CR
    // LF. For example "a\rb\n" reads back as "a\r\nb\r\n".
    const auto asRead = [](QString s) {
        return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    };
    // Any part path will do; coordinator.ini is used only as a place to write ini text.
    const QString path = doc->partFile(QStringLiteral("coordinator.ini"));
    // The part's folder is made before any write.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // 40 rounds of 40 values, each made of 0 to 11 random pieces.
    for (int round = 0; round < 40; ++round) {
        QStringList values;
        for (int v = 0; v < 40; ++v) {
            QString value;
            for (int n = pick(12); n > 0; --n)
                value += pieces[pick(int(pieces.size()))];
            values << value;
        }
        // Each round starts from no file, so no value of an earlier round can be read back.
        QFile::remove(path);
        {
            // The writer lives in its own block, so it is gone before the file is checked and
            // read.
            TQnIniFile ini(path);
            for (int v = 0; v < values.size(); ++v)
                ini.WriteString(QStringLiteral("MAIN"), QStringLiteral("V%1").arg(v), values[v]);
            ini.WriteStrings(QStringLiteral("LIST"), QStringLiteral("L"), values, values.last());
        }
        // The file the writer produced must pass the same part check a document's parts go
        // through.
        ASSERT_TRUE(TQnVeskFile::isIniPart(path)) << round;
        const QByteArray bytes = vesk::test::readBytes(path);
        // Any control byte other than CR and LF means a value was written out unescaped.
        for (char b : bytes)
            ASSERT_TRUE(static_cast<unsigned char>(b) >= 0x20 || b == '\r' || b == '\n') << round << ": " << int(b);
        // A fresh reader, so nothing the writer held in memory takes part in the read.
        TQnIniFile back(path);
        QStringList expected;
        for (int v = 0; v < values.size(); ++v) {
            // Each expected value is its original with line breaks turned to CR LF, as asRead
            // does.
            expected << asRead(values[v]);
            ASSERT_EQ(back.ReadString(QStringLiteral("MAIN"), QStringLiteral("V%1").arg(v), QString()), expected.last())
                << round << ": " << values[v].toStdString();
        }
        // The list read back must match the single values one for one, in order.
        EXPECT_EQ(back.ReadStringList(QStringLiteral("LIST"), QStringLiteral("L")), expected);
        EXPECT_EQ(back.ReadString(QStringLiteral("LIST"), QStringLiteral("L"), QString()), expected.last());
    }
}

// A document from a file system that ignores letter case may spell the files
// of its data folder in capitals ("DATABASE.XML", "CITY_TOTALS.XML"); they load
// as the part files of any spelling do.
TEST_F(VeskFileParts, DataFilesSpelledInCapitalsLoad)
{
    // One database with one table of two integer records, saved so the document holds real data
    // files.
    TQnCDSSession session;
    TMemTable* table = session.AddDatabase(QStringLiteral("Склад"))->AddTable(QStringLiteral("CITY_TOTALS"));
    table->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
    table->createDataSet();
    table->appendRecord({7});
    table->appendRecord({8});
    // SaveData writes the data folder; save then packs the work folder into the document file.
    doc->SaveData(&session);
    doc->save();
    // The archive entries are renamed inside the document file, so only the spelling of the names
    // changes and not their bytes.
    for (const auto& [from, to] : {std::pair{"/database.xml", "/DATABASE.XML"},
                                   std::pair{"/CITY_TOTALS.xml", "/CITY_TOTALS.XML"}})
        vesk::test::renameEntryBytes(doc->fileName(), from, to);

    TQnVeskFile again;
    again.setFileName(doc->fileName());
    // A second document opens the same file and unpacks the renamed entries into its own work
    // folder.
    ASSERT_TRUE(again.open());
    // Unpacking keeps the capital spelling on disk, so the load has to find the file whatever its
    // case.
    ASSERT_TRUE(QFileInfo::exists(again.dataDir() + QStringLiteral("/Склад/DATABASE.XML")));
    TQnCDSSession loaded;
    // LoadData must find DATABASE.XML and the table file CITY_TOTALS.XML under their capital
    // names.
    again.LoadData(&loaded);
    ASSERT_EQ(loaded.GetDatabaseCount(), 1);
    TMemTable* read = loaded.FindDatabase(QStringLiteral("Склад"))->FindTable(QStringLiteral("CITY_TOTALS"));
    ASSERT_NE(read, nullptr);
    read->open();
    // Both appended records come back.
    EXPECT_EQ(read->recordCount(), 2);
}
