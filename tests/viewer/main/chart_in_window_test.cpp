// Charts of a document in the main window as a user meets them: points and
// bars stand at their labels, value axes are grouped like the marks, the
// check marks of the commands show what the chart draws, the records behind
// a point leave the chart as it was, a lost source is named.
#include "chart_texts.h"
#include "main_form_fixture.h"
#include "support/ui_log_capture.h"
#include "foundation/bill.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/cp1251.h"
#include "viewer/doc_chart.h"
#include "visualizers/chart_plan.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

namespace {

struct FieldLine
{
    const char* name;
    const char* caption;
    const char* switches;
};

// Four months of sales over SQLite, the month a text ("12.2023" ...), as a
// chart of the given kind; the chart's source can be stored under another
// caption (a source since removed).
const QList<QVariantList> kMonthRows{{"12.2023", 300000.0, 40.0}, {"01.2024", 2000.0, 15.0},
                                     {"02.2024", 800000.0, 70.0}, {"03.2024", 450000.0, 55.0}};

// rows: the month (or another text), the amount and the quantity of each record.
void makeMonthChartDocument(const QString& docPath, TGraphType type, std::initializer_list<FieldLine> fields,
                            const QString& storedSource = QString(), const QList<QVariantList>& rows = kMonthRows)
{
    ASSERT_NO_FATAL_FAILURE(vesk::test::makeSqliteFile(
        QFileInfo(docPath).dir().filePath(QStringLiteral("months.db")),
        {"CREATE TABLE MONTHS (ID INTEGER PRIMARY KEY, MONTH TEXT, AMOUNT REAL, QTY REAL)"},
        "INSERT INTO MONTHS (MONTH, AMOUNT, QTY) VALUES (?, ?, ?)", rows));
    {
        TVeskViewForm w;
        vesk::test::addSqliteConnection(w, QStringLiteral("MONTHS"), QStringLiteral("months.db"));
        TQnMetaSource* source =
            vesk::test::addAdoSource(w, QStringLiteral("Продажи по месяцам"), dtTable, QStringLiteral("MONTHS"));
        source->Tables().AddTable(QString(), QStringLiteral("MONTHS"), QStringLiteral("T"), QStringLiteral("ID"), QString());
        for (const FieldLine& f : fields)
            source->Fields().AddField(QString::fromUtf8(f.name), QString::fromUtf8(f.caption), "10", "1",
                                      QString::fromUtf8(f.switches));
        QWidget* sheet = w.PageControl()->AddPage(QStringLiteral("График"));
        TQnContainer* chart = CreateExtContainer(&w, ekChart);
        IQnExtContainer* face = GetExtContainer(chart);
        face->SetMetaSource(source);
        for (const QString& line : TQnExtDBChart::OfferedLines())
            face->GetEnabledButtons()->add(line);
        static_cast<TQnExtDBChart*>(chart)->SetGraphType(type);
        w.PageControl()->ManagerOf(sheet)->AddContainer(chart);
        w.ContainerList().Add(chart);
        w.SaveFileAs(docPath);
    }
    if (storedSource.isEmpty())
        return;
    QByteArray pages = vesk::test::zipEntries(docPath).value(QStringLiteral("pages.ini"));
    // The whole line: the stored value writes its spaces in its own way.
    const qsizetype at = pages.indexOf("METASOURCE_NAME=");
    ASSERT_GE(at, 0);
    const qsizetype end = pages.indexOf("\r\n", at);
    pages.replace(at, end - at, toCp1251(QStringLiteral("METASOURCE_NAME=") + storedSource));
    ASSERT_NO_FATAL_FAILURE(vesk::test::replaceZipEntry(docPath, "pages.ini", pages));
}

const FieldLine kMonth{"MONTH", "Месяц", "GRAPH_X; GRAPH_CAPTION"};
const FieldLine kAmount{"AMOUNT", "Сумма", "GRAPH_Y"};
const FieldLine kQtyPoints{"QTY", "Количество", "GRAPH_Y; GRAPH_TYPE 5"};
const FieldLine kQty{"QTY", "Количество", "GRAPH_Y"};
const QStringList kMonths{"12.2023", "01.2024", "02.2024", "03.2024"};

using vesk::test::Drawn;
using vesk::test::drawnTexts;
using vesk::test::scenePlot;

// The texts drawn under the plot (the bottom axis) and left of it (the value axis).
// Left to right.
QStringList textsBelow(QChart* chart)
{
    QList<Drawn> below;
    for (const Drawn& d : drawnTexts(chart))
        if (!d.text.isEmpty() && d.box.top() >= scenePlot(chart).bottom() - 1)
            below << d;
    std::sort(below.begin(), below.end(), [](const Drawn& a, const Drawn& b) { return a.box.left() < b.box.left(); });
    QStringList out;
    for (const Drawn& d : below)
        out << d.text;
    return out;
}

// Top to bottom.
QStringList textsLeft(QChart* chart)
{
    QList<Drawn> left;
    for (const Drawn& d : drawnTexts(chart))
        if (!d.text.isEmpty() && d.box.right() <= scenePlot(chart).left() + 1 && d.box.bottom() > scenePlot(chart).top())
            left << d;
    std::sort(left.begin(), left.end(), [](const Drawn& a, const Drawn& b) { return a.box.top() < b.box.top(); });
    QStringList out;
    for (const Drawn& d : left)
        out << d.text;
    return out;
}

// The drawn box of a text, or an empty box.
QRectF boxOf(QChart* chart, const QString& text)
{
    for (const Drawn& d : drawnTexts(chart))
        if (d.text == text)
            return d.box;
    return {};
}

// The bars drawn in one colour, left to right (scene coordinates).
QList<QRectF> barsOf(QChart* chart, const QColor& color)
{
    QList<QRectF> out;
    for (QGraphicsItem* item : chart->scene()->items())
        if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item);
            rect && rect->isVisible() && rect->brush().color() == color && rect->rect().width() < 200)
            out << rect->sceneBoundingRect();
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    return out;
}

QPointF scenePoint(QChart* chart, QAbstractSeries* series, const QPointF& value)
{
    return chart->mapToScene(chart->mapToPosition(value, series));
}

TQnBillItem* command(TQnContainer* c, const QString& picture)
{
    for (int i = 0; i < c->bill().count(); ++i)
        if (c->bill().getItem(i)->pictureName == picture)
            return c->bill().getItem(i);
    return nullptr;
}

// A grouped number as drawnTexts gives it.
QString grouped(const char* text)
{
    return QString::fromUtf8(text);
}

class ChartInWindow : public MainForm
{
protected:
    TQnExtDBChart* openChart(const QString& path)
    {
        TVeskViewForm* window = openInNewForm(path);
        if (!window)
            return nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return chartOf(window);
    }
    static TQnExtDBChart* chartOf(TVeskViewForm* window)
    {
        for (int i = 0; i < window->ContainerList().Count(); ++i)
            if (auto* chart = qobject_cast<TQnExtDBChart*>(window->ContainerList().Items(i)))
                return chart;
        ADD_FAILURE() << "no chart";
        return nullptr;
    }

    // Lets the chart lay out and place its marks.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

};

} // namespace

TEST_F(ChartInWindow, LineOverMonthTextsStandsAtItsLabels)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtLine, {kMonth, kAmount});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    QChart* c = chart->chart();
    ASSERT_EQ(chart->seriesList().size(), 1u);
    const auto& s = chart->seriesList().front();
    EXPECT_EQ(s.x, (std::vector<double>{1, 2, 3, 4}));

    // One label per point, right under it.
    ASSERT_EQ(c->axes(Qt::Horizontal).size(), 1);
    auto* axis = qobject_cast<QCategoryAxis*>(c->axes(Qt::Horizontal).front());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->categoriesLabels(), kMonths);
    EXPECT_EQ(axis->titleText(), "Месяц");
    for (int i = 0; i < kMonths.size(); ++i) {
        const QRectF label = boxOf(c, kMonths[i]);
        ASSERT_FALSE(label.isEmpty()) << qPrintable(kMonths[i]);
        const QPointF point = scenePoint(c, s.series.front(), QPointF(s.x[size_t(i)], s.y[size_t(i)]));
        EXPECT_NEAR(label.center().x(), point.x(), 2) << qPrintable(kMonths[i]);
        EXPECT_GT(label.top(), scenePlot(c).bottom() - 1) << qPrintable(kMonths[i]);
    }
    const QStringList below = textsBelow(c);
    for (const QString& text : below)
        EXPECT_TRUE(kMonths.contains(text) || text == "Месяц") << qPrintable(text);

    // The value axis groups its numbers as the marks do.
    EXPECT_EQ(textsLeft(c), (QStringList{grouped("800 000"), grouped("600 000"), grouped("400 000"), grouped("200 000"),
                                         grouped("0")}))
        << qPrintable(textsLeft(c).join(" | "));
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_line_over_months"));
    EXPECT_TRUE(ui.messages().isEmpty()) << qPrintable(ui.messages().join('\n'));
}

TEST_F(ChartInWindow, BarsAndPointsOfOneMonthShareOnePlace)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtBar, {kMonth, kAmount, kQtyPoints});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    chart->SetMarkType(TMarkType::mtValue);
    settle();
    QChart* c = chart->chart();
    ASSERT_EQ(chart->seriesList().size(), 2u);

    // One bottom axis naming the months, titled with the X field.
    ASSERT_EQ(c->axes(Qt::Horizontal).size(), 1);
    auto* bands = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal).front());
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->categories(), kMonths);
    EXPECT_EQ(bands->titleText(), "Месяц");

    const QList<QRectF> bars = barsOf(c, QColor(Qt::blue));
    ASSERT_EQ(bars.size(), 4);
    const auto& points = chart->seriesList()[1];
    auto* scatter = qobject_cast<QScatterSeries*>(points.series.front());
    ASSERT_NE(scatter, nullptr);
    const QStringList amounts{grouped("300 000"), grouped("2 000"), grouped("800 000"), grouped("450 000")};
    for (int i = 0; i < 4; ++i) {
        // The point stands over the middle of its month's bar, under the month's name.
        const QPointF point = scenePoint(c, scatter, scatter->at(i));
        EXPECT_NEAR(point.x(), bars[i].center().x(), 1.5) << i;
        EXPECT_NEAR(boxOf(c, kMonths[i]).center().x(), bars[i].center().x(), 2) << i;
        // The bar's mark stands over the bar.
        const QRectF mark = boxOf(c, amounts[i]);
        ASSERT_FALSE(mark.isEmpty()) << qPrintable(amounts[i]);
        EXPECT_NEAR(mark.center().x(), bars[i].center().x(), 1.5) << i;
        EXPECT_LE(mark.bottom(), bars[i].top()) << i;
    }
    // One row of labels: the months' names and the axis title, no numbers.
    QStringList below = textsBelow(c);
    below.removeOne("Месяц");
    EXPECT_EQ(below, kMonths) << qPrintable(textsBelow(c).join(" | "));
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_bars_with_points"));
}

TEST_F(ChartInWindow, LineSwitchedToBarsKeepsMarksOnItsBarsAndTheAxisTitle)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtLine, {kMonth, kAmount, kQty});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    chart->SetMarkType(TMarkType::mtValue);
    chart->SetGraphType(TGraphType::gtBar);
    settle();
    QChart* c = chart->chart();
    ASSERT_EQ(c->axes(Qt::Horizontal).size(), 1);
    EXPECT_EQ(c->axes(Qt::Horizontal).front()->titleText(), "Месяц");
    // Two bars a month side by side, each mark over its own bar.
    const QList<QRectF> amounts = barsOf(c, QColor(Qt::blue));
    const QList<QRectF> quantities = barsOf(c, QColor(0, 0x80, 0));
    ASSERT_EQ(amounts.size(), 4);
    ASSERT_EQ(quantities.size(), 4);
    const char* qtyMarks[] = {"40", "15", "70", "55"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(amounts[i].right(), quantities[i].left() + 1) << i;
        const QRectF mark = boxOf(c, QString::fromLatin1(qtyMarks[i]));
        ASSERT_FALSE(mark.isEmpty()) << qtyMarks[i];
        EXPECT_NEAR(mark.center().x(), quantities[i].center().x(), 1.5) << i;
    }
}

TEST_F(ChartInWindow, CheckMarksShowWhatTheChartDraws)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtBar, {kMonth, kAmount});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    settle();
    // Each toggle through its tool button: the button, the menu item and
    // the drawing agree.
    struct Case { const char* picture; std::function<bool()> state; };
    const Case cases[] = {
        {"CHART_LEGEND", [&] { return chart->legendVisible(); }},
        {"CHART_WHITE", [&] { return chart->chart()->backgroundBrush().color() == QColor(Qt::white); }},
        {"CHART_3D", [&] { return chart->view3D(); }},
        {"CHART_AXIS", [&] { return chart->axesVisible(); }},
    };
    for (const Case& c : cases) {
        TQnBillItem* item = command(chart, QString::fromLatin1(c.picture));
        ASSERT_TRUE(item && item->toolButton && item->menuItem) << c.picture;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(item->toolButton->isChecked(), c.state()) << c.picture << " round " << round;
            EXPECT_EQ(item->menuItem->isChecked(), c.state()) << c.picture << " round " << round;
            EXPECT_TRUE(item->toolButton->isCheckable()) << c.picture;
            item->toolButton->click();
            settle();
        }
    }

    // In volume each bar shows a face beside it; flat, the background shows there.
    const QList<QRectF> bars = barsOf(chart->chart(), QColor(Qt::blue));
    ASSERT_EQ(bars.size(), 4);
    const QPointF beside = chart->DBChart()->mapFromScene(bars[2].topRight() + QPointF(3, -3));
    auto pixel = [&] { return chart->chartImage().pixelColor(beside.toPoint()); };
    ASSERT_TRUE(chart->view3D());
    const QColor deep = pixel();
    EXPECT_LT(deep.blue() - deep.red(), 200) << qPrintable(deep.name());
    EXPECT_NE(deep, chart->chart()->backgroundBrush().color()) << qPrintable(deep.name());
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_bars_in_volume"));
    command(chart, "CHART_3D")->toolButton->click();
    settle();
    EXPECT_FALSE(chart->view3D());
    EXPECT_EQ(pixel(), chart->chart()->backgroundBrush().color()) << qPrintable(pixel().name());
}

// The chart's own commands give Ctrl+D to "Объем" and "Все данные" and
// Ctrl+P to "Белый фон" and "Данные по фрагменту": the first of each pair
// keeps the key, designer mode on and off, and the log is not told of a
// clash nobody made.
TEST_F(ChartInWindow, TheChartsOwnSharedKeysAreNoClash)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtBar, {kMonth, kAmount});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    vesk::test::UiLogCapture log;
    for (int round = 0; round < 2; ++round) {
        form->command("miEditMode")->trigger();
        settle();
        ASSERT_TRUE(form->activeDocument()->EditMode());
        form->command("miEditMode")->trigger();
        settle();
        ASSERT_FALSE(form->activeDocument()->EditMode());
    }
    chart = chartOf(form->activeDocument());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(command(chart, "CHART_3D")->action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_TRUE(command(chart, "CUBE_DRILLDOWN")->action->shortcut().isEmpty());
    EXPECT_EQ(command(chart, "CHART_WHITE")->action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(command(chart, "CHART_POINTDATA")->action->shortcut().isEmpty());
    EXPECT_EQ(command(chart, "CUBE_DRILLDOWN")->menuItem->text(), QStringLiteral("Все данные"));
    EXPECT_TRUE(log.lines.filter(QStringLiteral("уже занята")).isEmpty()) << qPrintable(log.lines.join('\n'));
}

TEST_F(ChartInWindow, PointDataLeavesTheChartAsItWas)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtLine, {kMonth, kAmount});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    settle();
    const QStringList before = textsLeft(chart->chart()) + textsBelow(chart->chart());
    chart->SelectPoint(0, 2);
    QStringList during;
    int records = -1;
    TQnMetaSource::SetWindowHook([&](TQnMetaSource&, auto, TDataSet* ds) {
        records = ds->recordCount();
        QApplication::processEvents();
        during = textsLeft(chart->chart()) + textsBelow(chart->chart());
        return true;
    });
    chart->RunShowPointData();
    TQnMetaSource::SetWindowHook(nullptr);
    EXPECT_EQ(records, 1);
    // Every label once, as before the window opened.
    EXPECT_EQ(during, before);
    settle();
    EXPECT_EQ(textsLeft(chart->chart()) + textsBelow(chart->chart()), before);
}

TEST_F(ChartInWindow, AChartWhoseSourceIsGoneSaysWhichOne)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtLine, {kMonth, kAmount},
                           QStringLiteral("Архив"));
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->MetaSource(), nullptr);
    const QString said = QStringLiteral("Не найден источник \"Архив\".");
    EXPECT_TRUE(ui.messages().contains(said)) << qPrintable(ui.messages().join('\n'));
    EXPECT_EQ(chart->chart()->title(), said);
}

// A pie's legend names each slice by its caption whatever its marks show:
// the months, not their shares.
TEST_F(ChartInWindow, APiesLegendNamesItsSlices)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtPie, {kMonth, kAmount});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    QChart* c = chart->chart();
    command(chart, "CHART_LEGEND")->toolButton->click();
    ASSERT_TRUE(chart->legendVisible());
    // Last in a narrow window, where a row of names across the chart would not fit.
    for (const TMarkType marks : {TMarkType::mtPercent, TMarkType::mtValue, TMarkType::mtNone, TMarkType::mtLabel}) {
        chart->SetMarkType(marks);
        if (marks == TMarkType::mtLabel)
            form->resize(300, 600);
        settle();
        const QRectF legend = c->legend()->mapRectToScene(c->legend()->boundingRect());
        QStringList named;
        for (const Drawn& d : drawnTexts(c))
            if (!d.text.isEmpty() && legend.contains(d.box.center()))
                named << d.text;
        std::sort(named.begin(), named.end());
        QStringList months = kMonths;
        std::sort(months.begin(), months.end());
        EXPECT_EQ(named, months) << int(marks) << ": " << qPrintable(named.join(" | ")) << " width " << c->size().width();
        if (marks == TMarkType::mtPercent) {
            // The shares stay on the slices.
            EXPECT_FALSE(boxOf(c, "19%").isEmpty());
            EXPECT_FALSE(legend.contains(boxOf(c, "19%").center()));
            vesk::test::saveScreenshot(chart, QStringLiteral("chart_pie_legend"));
        }
    }
}

// Bars named by long captions: the names under the bars are whole, every
// n-th where they do not all fit, each under its own bar and none touching
// the next; «Подписи вертикально» turns them upright instead.
TEST_F(ChartInWindow, BarNamesThatDoNotFitAreThinnedNeverCut)
{
    const QStringList doctors{"Петрова Анна Сергеевна",   "Иванов Пётр Николаевич",  "Сидорова Мария Ивановна",
                              "Кузнецов Олег Павлович",   "Смирнова Ольга Петровна", "Попов Игорь Викторович",
                              "Волкова Елена Андреевна",  "Морозов Денис Олегович"};
    QList<QVariantList> rows;
    for (int i = 0; i < doctors.size(); ++i)
        rows << QVariantList{doctors[i], 1000.0 * (i + 1), double(i)};
    makeMonthChartDocument(tmp.filePath("doctors.vesk"), TGraphType::gtBar, {{"MONTH", "Врач", "GRAPH_X; GRAPH_CAPTION"}, kAmount},
                           QString(), rows);
    TQnExtDBChart* chart = openChart(tmp.filePath("doctors.vesk"));
    ASSERT_NE(chart, nullptr);
    chart->window()->resize(900, 600);
    settle();
    QChart* c = chart->chart();
    ASSERT_FALSE(chart->labelsVertical());
    const QList<QRectF> bars = barsOf(c, QColor(Qt::blue));
    ASSERT_EQ(bars.size(), doctors.size());
    QStringList below = textsBelow(c);
    below.removeOne("Врач");
    ASSERT_GE(below.size(), 2) << qPrintable(textsBelow(c).join(" | "));
    EXPECT_LT(below.size(), doctors.size()) << qPrintable(below.join(" | "));
    QRectF previous;
    for (const QString& name : below) {
        const int i = int(doctors.indexOf(name));
        ASSERT_GE(i, 0) << "not a whole caption: " << qPrintable(name);
        const QRectF box = boxOf(c, name);
        EXPECT_NEAR(box.center().x(), bars[i].center().x(), 2) << qPrintable(name);
        EXPECT_LT(previous.right(), box.left()) << qPrintable(name);
        previous = box;
    }
    EXPECT_EQ(below.first(), doctors.first());
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_bar_names_thinned"));

    command(chart, "CHART_ANGEL")->toolButton->click();
    settle();
    EXPECT_TRUE(chart->labelsVertical());
    // Upright, each bar's own name stands under it, drawn by the axis.
    auto* bands = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal).front());
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->labelsAngle(), -90);
    EXPECT_GT(bands->labelsBrush().color().alpha(), 0);
    for (const QString& text : textsBelow(c))
        EXPECT_FALSE(doctors.contains(text) && boxOf(c, text).width() > boxOf(c, text).height()) << qPrintable(text);
    vesk::test::saveScreenshot(chart, QStringLiteral("chart_bar_names_upright"));
}

// Every change of a chart's view is saved, and every change after a save
// marks the document again, so the next save keeps it: a second kind,
// legend or background is never lost, and a switch turned back is kept so.
TEST_F(ChartInWindow, EachViewChangeAfterASaveIsSavedToo)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtBar, {kMonth, kAmount});
    struct Case
    {
        const char* picture;
        const char* first;  // items of a drop-down list, or none for a toggle
        const char* choice;
        std::function<QString(TQnExtDBChart*)> state;
    };
    const Case cases[] = {
        {"CHART_TYPE", "Точка", "Отрезки", [](TQnExtDBChart* c) { return QString::number(int(c->GraphType())); }},
        {"CHART_MARK", "Значение", "Процент", [](TQnExtDBChart* c) { return QString::number(int(c->MarkType())); }},
        {"CHART_LEGEND", nullptr, nullptr, [](TQnExtDBChart* c) { return QString::number(c->legendVisible()); }},
        {"CHART_WHITE", nullptr, nullptr, [](TQnExtDBChart* c) { return QString::number(c->whiteBackground()); }},
        {"CHART_3D", nullptr, nullptr, [](TQnExtDBChart* c) { return QString::number(c->view3D()); }},
        {"CHART_AXIS", nullptr, nullptr, [](TQnExtDBChart* c) { return QString::number(c->axesVisible()); }},
        {"CHART_ANGEL", nullptr, nullptr, [](TQnExtDBChart* c) { return QString::number(c->labelsVertical()); }},
    };
    // The state the saved document's chart opens with, in a window of its own.
    const auto savedState = [this](const Case& c) {
        TVeskViewForm saved;
        saved.OpenFile(tmp.filePath("months.vesk"));
        for (int i = 0; i < saved.ContainerList().Count(); ++i)
            if (auto* chart = qobject_cast<TQnExtDBChart*>(saved.ContainerList().Items(i)))
                return c.state(chart);
        return QStringLiteral("no chart");
    };
    for (const Case& c : cases) {
        TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
        ASSERT_NE(chart, nullptr);
        settle();
        TVeskViewForm* window = form->activeDocument();
        TQnBillItem* item = command(chart, QString::fromLatin1(c.picture));
        ASSERT_TRUE(item && item->menuItem) << c.picture;
        auto run = [&](const char* choice) {
            if (!choice) {
                item->menuItem->trigger();
                return;
            }
            ASSERT_TRUE(item->menuItem->menu()) << c.picture;
            for (QAction* a : item->menuItem->menu()->actions())
                if (a->text() == QString::fromUtf8(choice))
                    return a->trigger();
            ADD_FAILURE() << choice;
        };
        // A first change, saved: the saved document has it.
        run(c.first);
        ASSERT_TRUE(window->Modified()) << c.picture;
        const QString first = c.state(chart);
        form->command(QStringLiteral("actSave"))->trigger();
        ASSERT_FALSE(window->Modified()) << c.picture;
        EXPECT_EQ(savedState(c), first) << c.picture << ": the first change";
        // Then the one that must be kept (a switch turned back).
        run(c.choice);
        settle();
        EXPECT_TRUE(window->Modified()) << c.picture;
        const QString live = c.state(chart);
        EXPECT_NE(live, first) << c.picture;
        form->command(QStringLiteral("actSave"))->trigger();
        form.reset();
        TQnExtDBChart* reopened = openChart(tmp.filePath("months.vesk"));
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(c.state(reopened), live) << c.picture;
        form.reset();
    }
}

// «Переместить назад» puts the first series last, in the legend and in the
// drawing order, and marks the document; the file keeps no order of series,
// so the saved chart opens with its series in the order of their fields.
TEST_F(ChartInWindow, MovingASeriesBackMarksTheDocumentAndTheChartOpensInFieldOrder)
{
    makeMonthChartDocument(tmp.filePath("months.vesk"), TGraphType::gtBar, {kMonth, kAmount, kQty});
    TQnExtDBChart* chart = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(chart, nullptr);
    settle();
    const auto order = [](TQnExtDBChart* c) {
        QStringList names;
        for (QAbstractSeries* series : c->chart()->series())
            if (auto* bars = qobject_cast<QAbstractBarSeries*>(series))
                for (QBarSet* set : bars->barSets())
                    names << set->label();
        return names;
    };
    ASSERT_EQ(order(chart), (QStringList{"Сумма", "Количество"}));
    TQnBillItem* item = command(chart, QStringLiteral("CHART_BACK"));
    ASSERT_TRUE(item && item->menuItem);
    item->menuItem->trigger();
    settle();
    EXPECT_EQ(order(chart), (QStringList{"Количество", "Сумма"}));
    TVeskViewForm* window = form->activeDocument();
    EXPECT_TRUE(window->Modified());
    form->command(QStringLiteral("actSave"))->trigger();
    EXPECT_FALSE(window->Modified());
    form.reset();
    TQnExtDBChart* reopened = openChart(tmp.filePath("months.vesk"));
    ASSERT_NE(reopened, nullptr);
    settle();
    EXPECT_EQ(order(reopened), (QStringList{"Сумма", "Количество"}));
}
