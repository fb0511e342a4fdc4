#include "viewer/vesk_file.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "support/error_message.h"
#include "support/test_support.h"
#include "viewer/layout_page_control.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using vesk::test::messageOf;

namespace {

class VeskFileParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata")));
        doc = std::make_unique<TQnVeskFile>();
        doc->setFileName(tmp.filePath(QStringLiteral("doc.vesk")));
    }
    void TearDown() override
    {
        doc.reset();
        TQnVeskFile::setAppDataFolder(QString());
    }

    QStringList dataEntries() const
    {
        return QDir(doc->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir tmp;
    std::unique_ptr<TQnVeskFile> doc;
};

} // namespace

TEST_F(VeskFileParts, MissingListsAndRequiredFiles)
{
    TQnVeskFile& d = *doc;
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
             d.LoadSQLScripts(nullptr, nullptr);
             d.SaveSQLScripts(nullptr);
             d.LoadData(nullptr);
             d.SaveData(nullptr);
         },
         "(no error)"},
    };
    for (const auto& row : noList)
        EXPECT_EQ(messageOf(row.step), QString::fromUtf8(row.message));

    // Required files are looked for before anything could create them.
    const QString corrupt = QStringLiteral("Файл %1 повреждён или имеет неверный формат").arg(d.fileName());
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
    for (const auto& row : requiredFiles) {
        EXPECT_EQ(messageOf(row.step), corrupt) << row.file;
        EXPECT_FALSE(QFileInfo::exists(d.partFile(QString::fromUtf8(row.file)))) << row.file;
    }

    // Optional lists load empty without their files.
    TQnMetaScript scripts;
    TQnDBChargeList charges;
    TQnSQLScriptList sqlScripts;
    TQnCDSSession session;
    EXPECT_EQ(messageOf([&] {
                  d.LoadScripts(&scripts);
                  d.LoadCharges(&charges);
                  d.LoadSQLScripts(&sqlScripts, nullptr);
                  d.LoadData(&session);
              }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(sqlScripts.count(), 0);
    EXPECT_EQ(session.GetDatabaseCount(), 0);
}

TEST_F(VeskFileParts, SqlScriptsRoundTrip)
{
    TQnSQLScriptList scripts;
    for (const char* caption : {"Первый", "Второй"}) {
        auto script = std::make_unique<TQnSQLScript>();
        script->setSQLCaption(QString::fromUtf8(caption));
        script->setSQL({QStringLiteral("update T set A = 'x';"), QStringLiteral("delete from T;")});
        scripts.Add(std::move(script));
    }
    doc->SaveSQLScripts(&scripts);
    TQnSQLScriptList loaded;
    doc->LoadSQLScripts(&loaded, nullptr);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.GetScript(1)->SQLCaption(), QStringLiteral("Второй"));
    EXPECT_EQ(loaded.GetScript(0)->SQL(), scripts.GetScript(0)->SQL());
}

TEST_F(VeskFileParts, DataFolderFollowsTheSession)
{
    TQnCDSSession session;
    for (const char* name : {"Продажи", "Склад"}) {
        TMemTable* table = session.AddDatabase(QString::fromUtf8(name))->AddTable(QStringLiteral("T"));
        table->fieldDefs().add(QStringLiteral("ID"), TFieldType::ftInteger);
        table->createDataSet();
        table->appendRecord({7});
    }
    doc->SaveData(&session);
    EXPECT_EQ(dataEntries(), (QStringList{QStringLiteral("Продажи"), QStringLiteral("Склад")}));

    // A leftover of an interrupted save is no database.
    QDir(doc->dataDir()).mkpath(QStringLiteral("~Склад.new.1a2b3c4d"));
    TQnCDSSession loaded;
    doc->LoadData(&loaded);
    ASSERT_EQ(loaded.GetDatabaseCount(), 2);
    TMemTable* table = loaded.FindDatabase(QStringLiteral("Склад"))->FindTable(QStringLiteral("T"));
    table->open();
    EXPECT_EQ(table->recordCount(), 1);

    // A database deleted since leaves no folder behind.
    ScriptedUiService ui;
    ui.answer(mrYes);
    UiServiceScope scope(ui);
    ASSERT_TRUE(loaded.DeleteDatabase(loaded.FindDatabase(QStringLiteral("Продажи"))));
    doc->SaveData(&loaded);
    EXPECT_EQ(dataEntries(), QStringList{QStringLiteral("Склад")});

    // An empty session leaves an empty folder.
    loaded.Clear();
    doc->SaveData(&loaded);
    EXPECT_TRUE(QFileInfo(doc->dataDir()).isDir());
    EXPECT_TRUE(dataEntries().isEmpty());
}
