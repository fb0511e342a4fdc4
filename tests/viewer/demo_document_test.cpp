/*
 * Tests the shipped demo document, copied into a temporary folder and loaded part by part into the
 * fixture's lists. They check the counts and captions of its connections, scripts, virtual
 * databases, transfers, pages and visualizers, and the record count each source prepares on the
 * shipped data. They also check a report built from the document's own template and the table that
 * a transfer group fills. The fixture doubles as the page control's host, so the pages reach the
 * fixture's lists through the overrides below.
 */
#include "viewer/vesk_file.h"

#include "data/cds_database.h"
#include "data/cds_session.h"
#include "data/connection_descriptor.h"
#include "data/connection_list.h"
#include "data/environment.h"
#include "data/sql_script.h"
#include "meta/charge_list.h"
#include "meta/coordinator.h"
#include "meta/meta_script.h"
#include "meta/meta_source.h"
#include "meta/meta_source_list.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/mem_table.h"
#include "platform/report/report.h"
#include "platform/report/report_template.h"
#include "platform/text/format.h"
#include "platform/ui/scripted_ui_service.h"
#include "viewer/container_list.h"
#include "viewer/ext_container.h"
#include "viewer/layout_page_control.h"
#include "viewer/view_form_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include "support/test_support.h"
#include <gtest/gtest.h>

namespace {

// The document's lists wired as the document window wires them: sources reach
// their connection by name, and "[FILEPATH]" means the document's folder.
class DemoDocument : public ::testing::Test, public IQnLayoutHost
{
protected:
    // The app data folder is pointed into the temporary folder before anything is copied or
    // opened, and TearDown sets it back to empty, so each test works on its own copy.
    void SetUp() override
    {
        TQnVeskFile::setAppDataFolder(tmp.filePath(QStringLiteral("appdata")));
        // A fatal failure here ends SetUp only: gtest skips the test body but still runs TearDown,
        // where doc may still be null.
        ASSERT_TRUE(vesk::test::copyBuiltDemo(QStringLiteral(VESK_DEMO_DIR), tmp.path()));
        doc = std::make_unique<TQnVeskFile>();
        doc->setFileName(tmp.filePath(QStringLiteral("demo.vesk")));

        // At each alias replacement the parameters are rewritten from the environment and the
        // document's folder; the lambda reads doc when it runs, so doc must already exist, which
        // the line above ensures.
        connections.setOnBeforeAliasReplace([this](TQnConnectionDescriptor*, const QString&, QStringList& params) {
            ReplaceAliasParams(params, &environment, doc->getFileDir());
        });
        sources.SetConnectionList(&connections);
        sources.SetCDSSession(&session);
        // When a source connects it asks for its connection by name; a sender that is not a
        // source, or a name with no connection, returns without doing anything and leaves the
        // source without a connection object.
        sources.SetOnDBConnect([this](QObject* sender, const QString& name) {
            auto* source = qobject_cast<TQnMetaSource*>(sender);
            TQnConnectionDescriptor* descriptor = connections.FindConnection(name);
            if (!source || !descriptor)
                return;
            // The connection is opened before its object is handed to the source.
            connections.ConnectByName(name);
            source->SetADOConnection(descriptor->GetConnectionObject());
        });
        // The coordinator resolves links through the source list, and the page control gets this
        // fixture as host, which is how its visualizers reach the lists below.
        coordinator.SetSourceList(&sources);
        coordinator.SetEnvironment(&environment);
        pages.SetHost(this);
    }
    void TearDown() override
    {
        // Pages are cleared while the document and every list the fixture owns still exist; the
        // document is released next, then the app data folder is reset for later tests.
        pages.ClearPages();
        doc.reset();
        TQnVeskFile::setAppDataFolder(QString());
    }

    // The page control reaches the owner widget and the fixture's lists only through these
    // overrides, after pages.SetHost(this) in SetUp.
    QWidget* LayoutOwnerForm() override { return &owner; }
    TQnMetaScript* LayoutMetaScript() override { return &scripts; }
    TQnSQLScriptList* LayoutSQLScriptList() override { return &sqlScripts; }
    TQnMetaSourceList* LayoutMetaSourceList() override { return &sources; }
    TQnContainerList* LayoutContainerList() override { return &containers; }

    // Load order follows the wiring. The environment comes before the connections, because alias
    // replacement reads it. Connections come before sources, because connecting looks a connection
    // up by name. Pages come last, so each visualizer is bound to a source that is already loaded.
    // The ASSERT only returns from this helper, so callers wrap loadAll in ASSERT_NO_FATAL_FAILURE
    // to stop the test too.
    void loadAll()
    {
        ASSERT_TRUE(doc->open());
        doc->LoadEnvironment(&environment);
        doc->LoadConnections(&connections);
        doc->LoadScripts(&scripts);
        doc->LoadSQLScripts(&sqlScripts, nullptr);
        doc->LoadData(&session);
        doc->LoadSources(&sources);
        doc->LoadCoordinator(&coordinator);
        doc->LoadCharges(&charges);
        doc->LoadPages(&pages);
    }

    // Members are destroyed in reverse order: pages first, tmp last, after everything that may use
    // files under it. uiScope is declared after ui, so it is built from a constructed ui and
    // dropped before it.
    QTemporaryDir tmp;
    std::unique_ptr<TQnVeskFile> doc;
    ScriptedUiService ui;
    UiServiceScope uiScope{ui};
    TQnEnvironment environment;
    TQnConnectionList connections;
    TQnMetaScript scripts;
    TQnSQLScriptList sqlScripts;
    TQnCDSSession session;
    TQnMetaSourceList sources;
    TQnMetaCoordinator coordinator;
    TQnDBChargeList charges;
    QWidget owner;
    TQnContainerList containers;
    TQnLayoutPageControl pages;
};

} // namespace

TEST_F(DemoDocument, EveryPartLoadsAndTheVisualizersFindTheirSources)
{
    ASSERT_NO_FATAL_FAILURE(loadAll());

    EXPECT_TRUE(connections.AliasExists(QStringLiteral("DEMO")));
    EXPECT_EQ(scripts.GetScriptCount(), 2);
    ASSERT_EQ(sqlScripts.count(), 2);
    EXPECT_EQ(sqlScripts.GetScript(0)->SQLCaption(), QStringLiteral("Пересчитать суммы строк"));
    EXPECT_EQ(sqlScripts.GetScript(1)->SQLCaption(), QStringLiteral("Поднять цены строк на 5 процентов"));
    ASSERT_NE(session.FindDatabase(QStringLiteral("Итоги")), nullptr);
    EXPECT_NE(session.FindDatabase(QStringLiteral("Итоги"))->FindTable(QStringLiteral("PLANS")), nullptr);
    EXPECT_EQ(charges.Count(), 1);

    const QStringList pageCaptions = {QStringLiteral("Продажи"), QStringLiteral("Анализ"),
                                      QStringLiteral("Справочники и итоги")};
    ASSERT_EQ(pages.count(), pageCaptions.size());
    for (int i = 0; i < pageCaptions.size(); ++i)
        EXPECT_EQ(pages.tabText(i), pageCaptions[i]);

    // Every visualizer was made and bound to the source its settings name.
    ASSERT_EQ(containers.Count(), 8);
    // For each visualizer in the demo, its caption must equal its source's caption; the streamed
    // caption names the visualizer that fails.
    for (int i = 0; i < containers.Count(); ++i) {
        IQnExtContainer* face = GetExtContainer(containers.Items(i));
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->GetMetaSource(), nullptr) << qPrintable(face->GetCaption());
        EXPECT_EQ(face->GetMetaSource()->Caption(), face->GetCaption());
    }
}

TEST_F(DemoDocument, SourcesPrepareOnTheShippedDatabase)
{
    ASSERT_NO_FATAL_FAILURE(loadAll());
    // Record counts of the shipped database by source caption; a source missing from this table or
    // an extra one fails the count check before any source is prepared.
    const struct
    {
        const char* caption;
        int records;
    } expected[] = {
        {"Покупатели", 8},          {"Продажи", 60},          {"Строки продажи", 150},
        {"Куб продаж", 150},        {"Продажи по месяцам", 6}, {"Продажи по городам", 5},
        {"Итоги по городам", 0},    {"Планы менеджеров", 3},
    };
    ASSERT_EQ(sources.GetCount(), int(std::size(expected)));
    for (const auto& row : expected) {
        TQnMetaSource* source = sources.FindByCaption(QString::fromUtf8(row.caption));
        ASSERT_NE(source, nullptr) << row.caption;
        // The collected UI messages are appended, so a failed Prepare shows what was reported
        // while preparing.
        ASSERT_TRUE(source->Prepare()) << row.caption << " " << qPrintable(ui.messages().join(QLatin1Char('\n')));
        ASSERT_NE(source->dataSet(), nullptr) << row.caption;
        EXPECT_TRUE(source->dataSet()->active()) << row.caption;
        EXPECT_EQ(source->dataSet()->recordCount(), row.records) << row.caption;
    }

    // The lines follow the current sale through the coordinator's link.
    const QString filter = coordinator.BuildFilter(QStringLiteral("Строки продажи"));
    // Only the link field's presence in the filter text is checked, not the whole text.
    EXPECT_TRUE(filter.contains(QStringLiteral("SALE_ID"))) << qPrintable(filter);
}

TEST_F(DemoDocument, SalesReportBuildsFromTheDocumentTemplate)
{
    ASSERT_NO_FATAL_FAILURE(loadAll());
    TQnMetaSource* source = sources.FindByCaption(QStringLiteral("Продажи по городам"));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->Prepare());

    TReport report;
    // The template comes from the document's reports folder, and the prepared city source is
    // registered under the name ReportDataSet.
    report.setTemplate(TReportTemplate::loadFromFile(QDir(doc->reportsDir()).filePath(QStringLiteral("sales_by_city.xml"))));
    report.dictionary().addDataSet(QStringLiteral("ReportDataSet"), source->dataSet(), source->Caption());
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    QStringList texts;
    // Texts are compared whole, so each wanted word must be the full text of one draw item on the
    // single page.
    for (const TDrawItem& item : report.pages()[0].items)
        texts << item.text;
    for (const char* wanted : {"Продажи по городам", "Архангельск", "Москва", "Новосибирск", "Итого"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(wanted))) << wanted;
    // The grand total of the shipped data, every sale line's amount, and each
    // city's amount in the amount's money form.
    EXPECT_TRUE(texts.contains(FormatFloat(QStringLiteral(",#0.00"), 2381130.0))) << qPrintable(texts.join(QLatin1Char('|')));
    // The expected strings come from FormatFloat with the same pattern rather than from literals,
    // so they follow its separators.
    EXPECT_TRUE(texts.contains(FormatFloat(QStringLiteral(",#0.00"), 470242.5))) << qPrintable(texts.join(QLatin1Char('|')));
}

TEST_F(DemoDocument, TransferGroupFillsTheVirtualTable)
{
    // The charge list is wired to the sources, the virtual data and the environment before
    // loadAll, so the transfers it loads already have these lists.
    charges.SetMetaSourceList(&sources);
    charges.SetCDSSession(&session);
    charges.SetEnvironment(&environment);
    ASSERT_NO_FATAL_FAILURE(loadAll());
    ASSERT_TRUE(charges.GroupExists(QStringLiteral("Итоги")));
    // RunGroup's result is checked with the UI messages attached, so a failed transfer shows what
    // it reported.
    EXPECT_TRUE(charges.RunGroup(QStringLiteral("Итоги"))) << qPrintable(ui.messages().join(QLatin1Char('\n')));

    TMemTable* totals = session.FindDatabase(QStringLiteral("Итоги"))->FindTable(QStringLiteral("CITY_TOTALS"));
    ASSERT_NE(totals, nullptr);
    // The table is opened before counting; 5 rows are expected, the same count the city sales
    // source prepares in the test above.
    totals->open();
    EXPECT_EQ(totals->recordCount(), 5);
}
