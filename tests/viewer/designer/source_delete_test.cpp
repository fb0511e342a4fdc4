/*
 * Tests deleting a meta source from the designer tree. The first test builds a document where the
 * goods source feeds a grid, a cube, a chart, a report, two links and two transfers. Confirming
 * the delete must list every one of those users in the question and then detach them all:
 * containers lose the source, the grid's and cube's data sets become null, links are deactivated
 * and drawn broken, and each view later reports the missing source. The second test removes every
 * user of the rest source first, so it expects the bare question, and after Cancel the source
 * stays. Both tests drive the tree through the fixture's select, child, root and trigger helpers,
 * with ui giving the scripted answer.
 */
#include "viewer/designer/designer_fixture.h"

#include "meta/coordinator.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_cube.h"
#include "viewer/doc_grid.h"
#include "viewer/doc_report.h"
#include "platform/report/report_template.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_source.h"

#include <QChart>

using vesk::test::DesignerTest;
using Tree = TQnDesignerTree;

namespace {

// Creates a container of the given kind owned by the form, then gives it a caption and a source.
// It is registered with both the first page's layout manager and the form's container list; the
// form's container list is where the deletion's list of users takes its visualizers from.
TQnContainer* addVisualizer(TVeskViewForm& w, int kind, const char* caption, TQnMetaSource* source)
{
    TQnContainer* container = CreateExtContainer(&w, kind);
    IQnExtContainer* face = GetExtContainer(container);
    face->SetCaption(QString::fromUtf8(caption));
    face->SetMetaSource(source);
    w.PageControl()->ManagerOf(w.PageControl()->widget(0))->AddContainer(container);
    w.ContainerList().Add(container);
    return container;
}

} // namespace

// The goods source feeds a grid, a cube, a chart and both links; the rest
// source only its own grid.
TEST_F(DesignerTest, DeletingASourceNamesItsUsersAndLetsGoOfThem)
{
    TVeskViewForm& w = open();
    TQnMetaSource* goods = w.MetaSourceList().FindByCaption(QStringLiteral("Товары"));
    TQnMetaSource* rest = w.MetaSourceList().FindByCaption(QStringLiteral("Остатки"));
    ASSERT_NE(goods, nullptr);
    // Adds an ID field tagged CUBE_DIM to the goods source before the cube is prepared over it.
    goods->Fields().AddField("ID", "Код", "10", "1", "CUBE_DIM");
    auto* cube = qobject_cast<TQnExtDBCube*>(addVisualizer(w, ekCube, "Куб товаров", goods));
    auto* chart = qobject_cast<TQnExtDBChart*>(addVisualizer(w, ekChart, "График товаров", goods));
    auto* report = qobject_cast<TQnExtDBReport*>(addVisualizer(w, ekReport, "Отчёт о товарах", goods));
    ASSERT_TRUE(cube && chart && report);
    // The source must be prepared before automaticTable reads its data set to build the report
    // template, and before the visualizers are prepared over it.
    ASSERT_TRUE(goods->Prepare());
    report->report().setTemplate(
        TReportTemplate::automaticTable(*goods->dataSet(), QStringLiteral("ReportDataSet"), QStringLiteral("Товары")));
    // Preparing each visualizer gives the report its pages and points the cube at the source's
    // data set, which the asserts below rely on.
    for (TQnContainer* c : {static_cast<TQnContainer*>(cube), static_cast<TQnContainer*>(chart),
                            static_cast<TQnContainer*>(report)})
        GetExtContainer(c)->Prepare();
    ASSERT_TRUE(report->Active());
    ASSERT_FALSE(report->report().pages().empty());
    // The report prints the goods' codes (the first is 1).
    const auto printsGoods = [report] {
        // Scans every draw item on every prepared page; any item whose text is exactly "1" counts
        // as a printed goods code.
        for (const TPreparedPage& page : report->report().pages())
            for (const TDrawItem& item : page.items)
                if (item.text == QStringLiteral("1"))
                    return true;
        return false;
    };
    ASSERT_TRUE(printsGoods());
    // The cube reads the source's data set until it is told otherwise.
    const auto cubeData = [cube] { return cube->CubeEngine()->cubeSource()->dataSet(); };
    ASSERT_NE(cubeData(), nullptr);
    // The opened document already holds one grid per source: the goods grid first and the rest
    // grid second, so both come before the three visualizers added above.
    TQnContainer* goodsGrid = w.ContainerList().Items(0);
    TQnContainer* restGrid = w.ContainerList().Items(1);
    ASSERT_EQ(GetExtContainer(goodsGrid)->GetMetaSource(), goods);
    // Every link is switched on first, so the check after deletion shows that the deletion itself
    // turned them off.
    for (const auto& link : w.Coordinator().Links())
        link->ACTIVE = true;

    select(child(root(Tree::rtSources), "Товары"));
    // Clears the recorded UI calls and scripts OK as the answer to the next question, so the
    // delete goes through and exactly one question is recorded.
    ui.clear();
    ui.answer(mrOk);
    trigger("actDeleteNode");
    ASSERT_EQ(ui.shown().size(), 1);
    // The question lists the visualizers in container-list order, starting with the existing goods
    // grid captioned "Товары", then the links, then the transfers.
    EXPECT_EQ(ui.shown().first().text,
              QStringLiteral("Вы действительно хотите удалить Товары\n\nИсточник используют:\n"
                             "визуализатор \"Товары\"\nвизуализатор \"Куб товаров\"\nвизуализатор \"График товаров\"\n"
                             "визуализатор \"Отчёт о товарах\"\nсвязь \"По товару\"\nсвязь \"По складу\"\n"
                             "передача \"Копия\"\nпередача \"Архив\""));

    // After OK the source can no longer be found by caption.
    EXPECT_EQ(w.MetaSourceList().FindByCaption(QStringLiteral("Товары")), nullptr);
    for (TQnContainer* c : {goodsGrid, static_cast<TQnContainer*>(cube), static_cast<TQnContainer*>(chart),
                            static_cast<TQnContainer*>(report)})
        EXPECT_EQ(GetExtContainer(c)->GetMetaSource(), nullptr) << GetExtContainer(c)->GetCaption().toStdString();
    // The report shows none of the deleted source's rows, nor after its «Обновить».
    EXPECT_FALSE(printsGoods());
    EXPECT_FALSE(report->Active());
    // A refresh of the report after deletion must not bring the deleted source's rows back.
    report->RunRefresh();
    EXPECT_FALSE(printsGoods());
    // The grid over the other source keeps its source untouched.
    EXPECT_EQ(GetExtContainer(restGrid)->GetMetaSource(), rest);
    // The goods grid has released its data set as well as its source.
    EXPECT_EQ(qobject_cast<TQnExtDBGrid*>(goodsGrid)->dataSet(), nullptr);
    EXPECT_EQ(cubeData(), nullptr);
    for (const auto& link : w.Coordinator().Links())
        EXPECT_FALSE(link->ACTIVE) << link->NAME.toStdString();
    // Deleting the source marks the form as modified.
    EXPECT_TRUE(w.Modified());

    // The links stay, drawn as broken with the missing source named; the
    // links editor's «Отладка» names them.
    for (const char* name : {"По товару", "По складу"}) {
        // Both links remain in the tree after the deletion; each must show picture 53, be greyed,
        // and carry a tooltip naming the missing source.
        TQnDesignerNode* node = child(root(Tree::rtLinks), name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->Picture(), 53) << name;
        EXPECT_TRUE(node->Grey()) << name;
        EXPECT_EQ(node->toolTip(0), QStringLiteral("Не найден источник \"Товары\"")) << name;
    }
    // Debug is turned on only around ApplyLinks, so the coordinator's report collects the lines
    // written while the links are applied.
    w.Coordinator().SetDebug(true);
    w.Coordinator().ApplyLinks();
    w.Coordinator().SetDebug(false);
    for (const char* name : {"По товару", "По складу"}) {
        const QString line = QStringLiteral("Связь \"%1\": не найден источник \"Товары\"").arg(QString::fromUtf8(name));
        // Each link's "source not found" line must be followed directly by the deactivation line;
        // value(at + 1) returns an empty string past the end, so a missing follow-up fails the
        // check rather than reading out of range.
        const qsizetype at = w.Coordinator().Report().indexOf(line);
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(w.Coordinator().Report().value(at + 1), QStringLiteral("Связь деактивирована"));
    }

    // Used again, each view says which source is missing.
    const QStringList missing{QStringLiteral("Не найден источник \"Товары\".")};
    ui.clear();
    // Drill-down on the cube must raise exactly one message naming the missing source.
    cube->RunDrillDown();
    EXPECT_EQ(ui.messages(), missing);
    // Preparing the cube or the report again each yields the same single message; the chart
    // instead exposes the missing caption through MissingSource().
    for (TQnContainer* c : {static_cast<TQnContainer*>(cube), static_cast<TQnContainer*>(report)}) {
        ui.clear();
        GetExtContainer(c)->Prepare();
        EXPECT_EQ(ui.messages(), missing) << GetExtContainer(c)->GetCaption().toStdString();
    }
    EXPECT_EQ(chart->MissingSource(), QStringLiteral("Товары"));
}

// A source nothing uses is asked about in the plain words.
TEST_F(DesignerTest, DeletingAnUnusedSourceAsksThePlainQuestion)
{
    TVeskViewForm& w = open();
    TQnMetaSource* rest = w.MetaSourceList().FindByCaption(QStringLiteral("Остатки"));
    // Every user of the rest source is removed first (all links, the transfers, and the second
    // grid's source), so the deletion finds nothing to list.
    w.Coordinator().Links().Clear();
    w.ChargeList().Clear(); // the transfer «Отчёт» reads it
    GetExtContainer(w.ContainerList().Items(1))->SetMetaSource(nullptr);
    ASSERT_NE(rest, nullptr);
    select(child(root(Tree::rtSources), "Остатки"));
    // Cancel means the source must still be in the list afterwards, which the last check confirms.
    ui.answer(mrCancel);
    trigger("actDeleteNode");
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().text, QStringLiteral("Вы действительно хотите удалить Остатки"));
    EXPECT_EQ(w.MetaSourceList().FindByCaption(QStringLiteral("Остатки")), rest);
}
