// The sales-charts document in the main window, its charts as a user reads
// them: every area the cube chart's legend lists shows, the amounts beside
// horizontal bars stand apart inside the plot with their value axis legible,
// the points at the ends of a point chart are whole, a Gantt chart's names
// stay inside its plot.
#include "chart_texts.h"
#include "container_command.h"
#include "main_form_fixture.h"
#include "foundation/ui/modal_driver.h"
#include "viewer/doc_chart.h"
#include "visualizers/chart_drawing.h"
#include "visualizers/chart_pie_labels.h"
#include "visualizers/cube_chart.h"
#include "visualizers/db_cube_chart.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <functional>

namespace {

using vesk::test::Drawn;
using vesk::test::drawnTexts;
using vesk::test::scenePlot;

// The texts under the plot, left to right.
QList<Drawn> textsBelow(QChart* chart)
{
    QList<Drawn> below;
    for (const Drawn& d : drawnTexts(chart))
        if (!d.text.isEmpty() && d.box.top() >= scenePlot(chart).bottom() - 1)
            below << d;
    std::sort(below.begin(), below.end(), [](const Drawn& a, const Drawn& b) { return a.box.left() < b.box.left(); });
    return below;
}

// Labels of one row stand apart and whole (none cut short with an ellipsis).
void expectApartAndWhole(const QList<Drawn>& labels, const char* what)
{
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_FALSE(labels[i].text.contains(QChar(0x2026)) || labels[i].text.contains(QStringLiteral("..")))
            << what << ": " << qPrintable(labels[i].text);
        if (i > 0) {
            EXPECT_LE(labels[i - 1].box.right(), labels[i].box.left())
                << what << ": " << qPrintable(labels[i - 1].text) << " runs into " << qPrintable(labels[i].text);
        }
    }
}

class ChartReadability : public vesk::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openHandwritten("charts"));
        QApplication::processEvents();
    }

    TQnExtDBChart* chartCalled(const QString& caption)
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* chart = qobject_cast<TQnExtDBChart*>(window->ContainerList().Items(i));
                chart && chart->componentCaption() == caption)
                return chart;
        return nullptr;
    }

    // The charts' page in front, the window as wide as given, laid out.
    void showCharts(int width)
    {
        window->PageControl()->setCurrentIndex(1);
        form->resize(width, 800);
        settle();
    }

    // The cube's «График» window as the cube opens it, step run on its chart
    // while it shows.
    void inCubeChart(const std::function<void(TQnDBCubeChart*)>& step)
    {
        TQnExtDBCube* cube = cubeOf(window);
        ASSERT_NE(cube, nullptr);
        bool seen = false;
        cube->setChartWindow([&](QWidget* shown) {
            seen = true;
            shown->show();
            QApplication::processEvents();
            auto* container = shown->findChild<TQnDBCubeChart*>();
            ASSERT_NE(container, nullptr);
            step(container);
        });
        cube->RunChart();
        EXPECT_TRUE(seen);
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
};

} // namespace

// «Область» in the cube's chart with the years on the columns: each year the
// legend lists shows its own colour inside its area, the larger year behind.
TEST_F(ChartReadability, EveryAreaTheCubeChartsLegendListsShows)
{
    inCubeChart([&](TQnDBCubeChart* container) {
        container->ChooseType(QStringLiteral("Область"));
        container->ChooseLegend(QStringLiteral("Справа"));
        settle();
        TCubeChart* view = container->chart();
        QChart* chart = view->chart();
        QStringList listed;
        for (QLegendMarker* marker : chart->legend()->markers())
            if (marker->isVisible())
                listed << marker->label();
        std::sort(listed.begin(), listed.end());
        ASSERT_EQ(listed, (QStringList{"2023", "2024"}));

        // Drawn back to front: 2024 sold more every month, so it lies behind.
        QStringList drawn;
        for (QAbstractSeries* s : chart->series())
            drawn << s->name();
        EXPECT_EQ(drawn, (QStringList{"2024", "2023"}));

        // Inside each area, between the area in front and its own top, its
        // colour is the nearest of the two.
        const QImage image = view->grab().toImage();
        const auto& plan = view->plan();
        ASSERT_EQ(plan.series.size(), 2u);
        auto colourOf = [&](size_t k) {
            const quint32 v = plan.series[k].colour;
            return QColor(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
        };
        auto distance = [](const QColor& a, const QColor& b) {
            return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
        };
        for (size_t k = 0; k < 2; ++k) {
            auto* area = qobject_cast<QAreaSeries*>(chart->series().value(plan.series[k].title == "2024" ? 0 : 1));
            ASSERT_NE(area, nullptr);
            const size_t other = 1 - k;
            for (size_t i = 2; i < plan.series[k].values.size(); i += 4) {
                const double own = plan.series[k].values[i];
                const double below = plan.series[other].values[i] < own ? plan.series[other].values[i] : 0;
                const QPointF inChart = chart->mapToPosition(QPointF(double(i), (own + below) / 2), area);
                const QPoint at = view->mapFromScene(chart->mapToScene(inChart));
                const QColor pixel = image.pixelColor(at);
                EXPECT_LT(distance(pixel, colourOf(k)), distance(pixel, colourOf(other)))
                    << qPrintable(plan.series[k].title) << " at point " << i << ": " << qPrintable(pixel.name());
            }
        }
        vesk::test::saveScreenshot(container->window(), QStringLiteral("cube_chart_areas_of_two_years"));
    });
}

// Horizontal bars with their amounts, in a narrow window: each amount
// whole, beside its own bar, inside the plot, none touching another; the
// value axis below writes round numbers that stand apart.
TEST_F(ChartReadability, AmountsBesideHorizontalBarsStandApartInsideThePlot)
{
    for (const int width : {1600, 900}) {
        SCOPED_TRACE(width);
        showCharts(width);
        TQnExtDBChart* chart = chartCalled(QStringLiteral("Продажи по регионам"));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->GraphType(), TGraphType::gtHorizBar);
        ASSERT_EQ(chart->MarkType(), TMarkType::mtValue);
        QChart* c = chart->chart();
        const QRectF plot = scenePlot(c);
        ASSERT_EQ(chart->seriesList().size(), 1u);
        const auto& s = chart->seriesList().front();
        auto* bars = qobject_cast<QHorizontalBarSeries*>(s.series.value(0));
        ASSERT_NE(bars, nullptr);
        QList<QRectF> marks;
        for (size_t i = 0; i < s.y.size(); ++i) {
            const QString text = chartMarkValue(s.y[i]).replace(QChar(0xA0), QLatin1Char(' '));
            QRectF box;
            for (const Drawn& d : drawnTexts(c))
                if (d.text == text)
                    box = d.box;
            ASSERT_FALSE(box.isEmpty()) << qPrintable(text);
            const QRectF bar = c->mapRectToScene(chartBarRect(c, bars, 0, int(i), s.y[i]));
            EXPECT_NEAR(box.center().y(), bar.center().y(), 2) << qPrintable(text);
            EXPECT_TRUE(plot.contains(box)) << qPrintable(text);
            for (const QRectF& other : std::as_const(marks))
                EXPECT_FALSE(other.intersects(box)) << qPrintable(text);
            marks << box;
        }
        const QList<Drawn> below = textsBelow(c);
        expectApartAndWhole(below, "value axis");
        QStringList numbers;
        for (const Drawn& d : below)
            if (d.text != QStringLiteral("Регион"))
                numbers << d.text;
        // A narrow plot may have room for one label only.
        ASSERT_GE(numbers.size(), width > 1000 ? 2 : 1) << qPrintable(numbers.join(" | "));
        for (const QString& n : std::as_const(numbers))
            EXPECT_TRUE(QString(n).remove(' ').endsWith(QStringLiteral("000")) || n == QStringLiteral("0"))
                << "not a round number: " << qPrintable(numbers.join(" | "));
        vesk::test::saveScreenshot(chart, QStringLiteral("chart_horizontal_bars_amounts_%1").arg(width));
    }
}

// The price and quantity of each order as points: the first and last, the
// highest and lowest, are drawn whole inside the plot.
TEST_F(ChartReadability, ThePointsAtThePlotsEndsAreWhole)
{
    showCharts(1600);
    TQnExtDBChart* chart = chartCalled(QStringLiteral("Цена и количество заказов"));
    ASSERT_NE(chart, nullptr);
    QChart* c = chart->chart();
    ASSERT_EQ(chart->seriesList().size(), 1u);
    auto* points = qobject_cast<QScatterSeries*>(chart->seriesList().front().series.value(0));
    ASSERT_NE(points, nullptr);
    const QRectF plot = c->plotArea();
    const qreal r = points->markerSize() / 2;
    for (int i = 0; i < points->count(); ++i) {
        const QPointF at = c->mapToPosition(points->at(i), points);
        EXPECT_TRUE(plot.contains(QRectF(at - QPointF(r, r), QSizeF(2 * r, 2 * r))))
            << "point " << i << " (" << points->at(i).x() << ", " << points->at(i).y() << ") at " << at.x() << ","
            << at.y() << " in " << plot.left() << ".." << plot.right() << ", " << plot.top() << ".." << plot.bottom();
    }
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_points_whole"));
}

// The months under the two years' areas read as whole months on a round
// scale, at full and at half width: never "3,75".
TEST_F(ChartReadability, TheMonthsUnderTheAreasAreWholeRoundNumbers)
{
    const struct
    {
        int width;
        const char* months;
    } cases[] = {{1600, "2 4 6 8 10 12"}, {700, "5 10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        showCharts(c.width);
        TQnExtDBChart* chart = chartCalled(QStringLiteral("Два года по месяцам"));
        ASSERT_NE(chart, nullptr);
        QStringList months;
        for (const Drawn& d : textsBelow(chart->chart()))
            if (d.text != QStringLiteral("Месяц"))
                months << d.text;
        EXPECT_EQ(months.join(' ').toStdString(), c.months);
    }
}

// «Подписи вертикально» in the cube's chart turns the months to read
// upwards, as the document's charts turn theirs.
TEST_F(ChartReadability, TheCubeChartsUprightLabelsReadUpwards)
{
    int angle = 0;
    inCubeChart([&](TQnDBCubeChart* container) {
        vesk::test::runCommand(container, "CHART_ANGEL");
        EXPECT_EQ(container->chart()->bottomLabelAngle(), 90);
        auto* bands = qobject_cast<QBarCategoryAxis*>(container->chart()->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(bands, nullptr);
        angle = int(bands->labelsAngle());
    });
    EXPECT_EQ(angle, -90);
}

// The tasks of a Gantt chart named on their bars: every name inside the
// plot, the dates under it whole and apart, at full and at half width.
TEST_F(ChartReadability, GanttNamesStayInsideThePlot)
{
    for (const int width : {1600, 900}) {
        SCOPED_TRACE(width);
        showCharts(width);
        TQnExtDBChart* chart = chartCalled(QStringLiteral("План открытия магазина"));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->GraphType(), TGraphType::gtGantt);
        QChart* c = chart->chart();
        const QRectF plot = scenePlot(c);
        const QStringList tasks{"Аренда помещения", "Ремонт торгового зала", "Закупка оборудования",
                                "Набор продавцов", "Открытие магазина"};
        for (const QString& task : tasks) {
            QRectF box;
            for (const Drawn& d : drawnTexts(c))
                if (d.text == task && !c->legend()->mapRectToScene(c->legend()->boundingRect()).contains(d.box.center()))
                    box = d.box;
            ASSERT_FALSE(box.isEmpty()) << qPrintable(task);
            EXPECT_TRUE(plot.contains(box)) << qPrintable(task) << " at " << box.left() << ".." << box.right()
                                            << " in " << plot.left() << ".." << plot.right();
        }
        expectApartAndWhole(textsBelow(c), "dates");
        vesk::test::saveScreenshot(chart, QStringLiteral("chart_gantt_names_%1").arg(width));
    }
}

// Leaving designer mode builds every chart anew: the axis labels it shows
// stand once, not over the labels of the axes it had before, however often
// the user goes in and out and however wide the window is.
TEST_F(ChartReadability, LeavingDesignerModeDrawsEachAxisLabelOnce)
{
    // Texts drawn over one another, as "chart: text over text".
    const auto overlaps = [this] {
        QStringList found;
        for (int i = 0; i < window->ContainerList().Count(); ++i) {
            auto* chart = qobject_cast<TQnExtDBChart*>(window->ContainerList().Items(i));
            if (!chart)
                continue;
            const QList<Drawn> texts = drawnTexts(chart->chart());
            for (int a = 0; a < texts.size(); ++a)
                for (int b = a + 1; b < texts.size(); ++b)
                    if (!texts[a].text.isEmpty() && texts[a].text == texts[b].text
                        && texts[a].box.intersects(texts[b].box))
                        found << chart->componentCaption() + QStringLiteral(": ") + texts[a].text;
        }
        return found;
    };
    for (int width : {700, 1100, 1300}) {
        showCharts(width);
        for (int round = 0; round < 2; ++round) {
            form->command("miEditMode")->trigger();
            settle();
            form->command("miEditMode")->trigger();
            // As the window first paints after leaving, before anything
            // left over is cleared away.
            QApplication::processEvents();
            EXPECT_EQ(overlaps().join(QStringLiteral(" | ")).toStdString(), "") << width << " round " << round;
            settle();
            // Laid out, the labels under each plot stand apart as they did.
            for (const char* caption : {"Продажи по регионам", "Цена и количество заказов", "Два года по месяцам"}) {
                TQnExtDBChart* chart = chartCalled(QString::fromUtf8(caption));
                ASSERT_NE(chart, nullptr) << caption;
                // The row of labels, the axis title under it left out.
                QList<Drawn> row = textsBelow(chart->chart());
                if (!row.isEmpty()) {
                    const double top = std::min_element(row.begin(), row.end(), [](const Drawn& a, const Drawn& b) {
                                           return a.box.top() < b.box.top();
                                       })->box.top();
                    row.removeIf([top](const Drawn& d) { return d.box.top() > top + 3; });
                }
                expectApartAndWhole(row, caption);
            }
        }
    }
}
