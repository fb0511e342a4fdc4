// A chart and a grid over one linked query source, put side by side on a
// page through the designer: the chart shows the linked records once, with
// every series on axes of the chart, whichever came first.
#include "designer_fixture.h"

#include "foundation/ui/modal_driver.h"
#include "meta/coordinator.h"
#include "viewer/bitmap_panel.h"
#include "viewer/container_editor.h"
#include "viewer/doc_chart.h"
#include "viewer/doc_grid.h"
#include "viewer/layout_manager.h"
#include "viewer/layout_page_control.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>

namespace {

class ChartBesideGrid : public vesk::test::DesignerTest
{
protected:
    // Visits of the shop's one good and of another, a query over them
    // linked to the goods (the visit day the X, its sum money the Y), and a
    // page «Визиты» holding a grid or a chart over it.
    void makeVisitsPage(int kind)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("visits_fixture"));
            db.setDatabaseName(tmp.filePath(QStringLiteral("shop.db")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("CREATE TABLE VISITS (ID INTEGER PRIMARY KEY, GOOD_ID INTEGER, DAY DATE, SUM REAL)"));
            ASSERT_TRUE(q.exec("INSERT INTO VISITS VALUES (1, 1, '2024-03-01', 1500.5), (2, 2, '2024-03-02', 99),"
                               " (3, 1, '2024-03-03', 2750), (4, 1, '2024-03-04', 300)"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("visits_fixture"));
        TVeskViewForm w;
        w.OpenFile(docPath);
        TQnMetaSource* visits = w.MetaSourceList().AddNew();
        visits->SetCaption(QStringLiteral("Визиты"));
        visits->SetDataTechnology(dtADO);
        visits->SetDataType(dtQuery);
        visits->SetDataBaseName(QStringLiteral("SHOP"));
        visits->SetSQL({QStringLiteral("SELECT ID, GOOD_ID, DAY, SUM FROM VISITS ORDER BY ID")});
        visits->Fields().AddField("ID", "Номер", "10", "1", "");
        visits->Fields().AddField("GOOD_ID", "Товар", "10", "1", "");
        visits->Fields().AddField("DAY", "День", "10", "1", "GRAPH_X");
        visits->Fields().AddField("SUM", "Сумма", "12", "1", "GRAPH_Y; CURRENCY");
        auto link = std::make_unique<TQnFilterStruct>();
        link->NAME = QStringLiteral("Визиты товара");
        link->SOURCE_NAME = QStringLiteral("Визиты");
        link->FIELD_NAME = QStringLiteral("GOOD_ID");
        link->MASTER_SOURCE = QStringLiteral("Товары");
        link->MASTER_FIELD = QStringLiteral("ID");
        link->ACTIVE = true;
        w.Coordinator().Links().Add(std::move(link));
        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("Визиты"));
        TQnContainer* first = CreateExtContainer(&w, kind);
        GetExtContainer(first)->SetMetaSource(visits);
        GetExtContainer(first)->SetCaption(kind == ekChart ? QStringLiteral("График") : QStringLiteral("Таблица"));
        w.PageControl()->ManagerOf(sheet)->AddContainer(first);
        w.ContainerList().Add(first);
        w.SaveFile();
    }

    // The document open in designer mode on the visits page, designer mode
    // switched off and on again, and a visualizer of that kind added on the
    // page over the visits through the page's "add visualizer".
    TQnContainer* addBeside(int kind)
    {
        TVeskViewForm& w = open();
        w.resize(1000, 700);
        w.show();
        w.PageControl()->setCurrentIndex(1);
        QApplication::processEvents();
        w.SetEditMode(false);
        QApplication::processEvents();
        w.SetEditMode(true);
        QApplication::processEvents();
        w.PageControl()->setCurrentIndex(1);
        vesk::test::onNextModal(
            [kind](QDialog* d) {
                auto* editor = qobject_cast<TfrmContainerEditor*>(d);
                ASSERT_NE(editor, nullptr);
                editor->SetKind(kind);
                editor->cbxMetaSource->setCurrentIndex(editor->cbxMetaSource->findText(QStringLiteral("Визиты")));
            },
            QDialog::Accepted);
        const int before = w.ContainerList().Count();
        trigger("actAddControl");
        QApplication::processEvents();
        return w.ContainerList().Count() > before ? w.ContainerList().Items(before) : nullptr;
    }

    TQnExtDBChart* chartOnPage()
    {
        TQnLayoutManager* page = form->PageControl()->ManagerOf(form->PageControl()->widget(1));
        for (int i = 0; i < page->Containers()->Count(); ++i)
            if (auto* chart = qobject_cast<TQnExtDBChart*>(page->Containers()->Items(i)))
                return chart;
        return nullptr;
    }

    // The chart draws the visits of the good once: one line of three points
    // at the sums, on the chart's own two axes.
    static void expectVisitsOnce(TQnExtDBChart* chart)
    {
        QChart* c = chart->chart();
        ASSERT_EQ(chart->seriesList().size(), 1u);
        ASSERT_EQ(c->series().size(), 1);
        auto* line = qobject_cast<QXYSeries*>(c->series().front());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line, chart->seriesList().front().series.value(0));
        QList<double> sums;
        for (const QPointF& p : line->points())
            sums << p.y();
        EXPECT_EQ(sums, (QList<double>{1500.5, 2750, 300}));
        EXPECT_EQ(line->attachedAxes().size(), 2);
        for (QAbstractAxis* axis : line->attachedAxes())
            EXPECT_TRUE(c->axes().contains(axis));
        EXPECT_EQ(c->axes().size(), 2);
    }
};

TEST_F(ChartBesideGrid, AChartAddedBesideTheGridShowsTheLinkedRecordsOnce)
{
    makeVisitsPage(ekGrid);
    TQnContainer* added = addBeside(ekChart);
    auto* chart = qobject_cast<TQnExtDBChart*>(added);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->MetaSource()->dataSet()->recordCount(), 3);
    expectVisitsOnce(chart);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    vesk::test::saveScreenshot(form.get(), QStringLiteral("chart_beside_grid"));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(ChartBesideGrid, AGridAddedBesideTheChartLeavesItsSeriesOnce)
{
    makeVisitsPage(ekChart);
    TQnContainer* added = addBeside(ekGrid);
    ASSERT_NE(qobject_cast<TQnExtDBGrid*>(added), nullptr);
    TQnExtDBChart* chart = chartOnPage();
    ASSERT_NE(chart, nullptr);
    expectVisitsOnce(chart);
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));

    // The chart's picture on the page, narrower now, is the chart as it is
    // drawn at that width: no bars or marks left where the wider chart had them.
    TQnBitmapPanel* panel = nullptr;
    for (TQnBitmapPanel* p : form->findChildren<TQnBitmapPanel*>())
        if (p->container() == chart)
            panel = p;
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QImage shown = panel->memoryPicture().toImage();
    panel->render();
    EXPECT_TRUE(shown == panel->memoryPicture().toImage());
    vesk::test::saveScreenshot(form.get(), QStringLiteral("grid_beside_chart"));
}

} // namespace
