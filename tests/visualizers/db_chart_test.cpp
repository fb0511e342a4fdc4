/*
 * Turns field switch texts into chart plans and point filters, and drives TQnDBChart through
 * selection, filtering, external programs, settings, pictures, RTF export, panning, axes and
 * repeated builds. ChartFixture fills a four-record memory table, binds a meta source from a
 * fields text and hands it to a chart. A scripted UI service is installed for the fixture's
 * lifetime to answer prompts and record messages. Each test calls prepare itself, because some
 * read settings or set the graph type first. Static hooks such as the window and document openers
 * are reset within the test that sets them.
 */
#include "foundation/colour_codes.h"
#include "foundation/ini_file.h"
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/text/date_time.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/chart_plan.h"
#include "visualizers/chart_point_filter.h"
#include "visualizers/db_chart.h"
#include "visualizers/rtf_export.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QGraphicsScene>
#include <QGraphicsEllipseItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QPieSeries>
#include <QtCharts/QXYSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QHash>
#include <QMetaMethod>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace colour_codes;

namespace {

using enum TFieldType;

// Sales by day: a date X, two values, a text label with an apostrophe, a file name.
struct ChartFixture
{
    // Fields first, then the data set, four records and a rewind. Then the source reads the fields
    // text, and the chart is sized, bound and given its buttons.
    explicit ChartFixture(const QString& fields)
    {
        table.fieldDefs().add("DAY", ftDate);
        table.fieldDefs().add("QTY", ftFloat);
        table.fieldDefs().add("SUM", ftFloat);
        table.fieldDefs().add("NAME", ftString, 30);
        table.fieldDefs().add("DOC", ftString, 60);
        table.fieldDefs().add("FINISH", ftDate);
        table.createDataSet();
        const char* names[] = {"Север", "O'Brien", "Юг", "Запад"};
        for (int i = 0; i < 4; ++i)
            table.appendRecord({EncodeDate(2024, 3, 1 + i), 2.0 + i * 3, 10.0 - i, QString::fromUtf8(names[i]),
                                QStringLiteral("/tmp/doc %1.txt").arg(i), EncodeDate(2024, 3, 4 + i * 2)});
        table.first();
        source.setDataSet(&table);
        source.SetFieldsText(fields);
        chart.resize(640, 420);
        chart.SetMetaSource(&source);
        chart.formButtons();
    }
    // The scope installs ui after ui is built. Being destroyed first, it removes ui before ui
    // goes.
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    // The chart is destroyed before the source and table it reads from.
    TMemTable table;
    TQnMetaSource source;
    TQnDBChart chart;
};

// Joins the lines with the separator character SetFieldsText splits on.
QString fieldsText(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* l : lines)
        list << QString::fromUtf8(l);
    return list.join(QChar(15));
}

// Two Y fields, so two series. SUM carries its own series type, NAME labels the points and DOC
// holds the file a point opens.
const QString kSales = fieldsText({" DAY | День | 10 | 1 | GRAPH_X |", " QTY | Количество | 10 | 1 | GRAPH_Y |",
                                   " SUM | Сумма | 10 | 1 | GRAPH_Y; GRAPH_TYPE 3 |", " NAME | Имя | 20 | 1 | GRAPH_CAPTION |",
                                   " DOC | Документ | 20 | 1 | FILENAME |"});
// Bars from DAY to FINISH, on rows given by QTY and captioned by NAME.
const QString kGantt = fieldsText({" DAY | Начало | 10 | 1 | GRAPH_START |", " FINISH | Конец | 10 | 1 | GRAPH_END |",
                                   " QTY | Ряд | 10 | 1 | GRAPH_Y |", " NAME | Имя | 20 | 1 | GRAPH_CAPTION |"});

} // namespace

TEST(ChartPlan, SeriesFromSwitches)
{
    TQnMetaSource source;
    // A dotted field name with a blank caption, four Y fields with different type and colour
    // switches, and a title field.
    source.SetFieldsText(fieldsText({" A.X | | 10 | 1 | GRAPH_X |", " Y1 | Первый | 10 | 1 | GRAPH_Y |",
                                     " Y2 | Второй | 10 | 1 | GRAPH_Y; GRAPH_TYPE 5 |",
                                     " Y3 | Третий | 10 | 1 | GRAPH_Y; GRAPH_COLOR 255 |",
                                     " Y4 | Четвёртый | 10 | 1 | GRAPH_Y; GRAPH_TYPE 9; GRAPH_COLOR red |",
                                     " T | Заголовок | 10 | 1 | GRAPH_TITLE |"}));
    struct Case { TGraphType chart; TGraphType kinds[4]; qint32 colors[4]; int pens[4]; bool circles; };
    // For each chart type, the expected kind, colour and pen width of the four series in order.
    // The second series, with its own type, stays a point series in every case.
    const Case cases[] = {
        {TGraphType::gtLine, {TGraphType::gtLine, TGraphType::gtPoint, TGraphType::gtLine, TGraphType::gtLine},
         {clBlue, clGreen, clRed, clTeal}, {2, 1, 2, 2}, true},
        {TGraphType::gtFastLine, {TGraphType::gtFastLine, TGraphType::gtPoint, TGraphType::gtFastLine, TGraphType::gtFastLine},
         {clBlue, clGreen, clRed, clTeal}, {3, 1, 3, 3}, true},
        {TGraphType::gtPoint, {TGraphType::gtPoint, TGraphType::gtPoint, TGraphType::gtPoint, TGraphType::gtPoint},
         {clBlue, clGreen, clRed, clTeal}, {1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        const TChartPlan plan = planChart(source.Fields(), c.chart);
        EXPECT_EQ(plan.xField, QStringLiteral("AX"));
        EXPECT_EQ(plan.xCaption, QStringLiteral("AX"));  // a blank caption is the field name
        EXPECT_EQ(plan.titleField, QStringLiteral("T"));
        ASSERT_EQ(plan.series.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(plan.series[size_t(i)].kind, c.kinds[i]) << i;
            EXPECT_EQ(plan.series[size_t(i)].color, c.colors[i]) << i;
            EXPECT_EQ(plan.series[size_t(i)].penWidth, c.pens[i]) << i;
            EXPECT_EQ(plan.series[size_t(i)].labelField, plan.series[size_t(i)].yField);  // no GRAPH_CAPTION
        }
        // Only the second series draws small circles, and not when the whole chart is points.
        EXPECT_EQ(plan.series[1].smallCircles, c.circles);
    }
    // The expected colours repeat after ten: 11 matches 1, and 20 matches 10.
    const int colours[][2] = {{1, clBlue}, {10, clFuchsia}, {11, clBlue}, {12, clGreen}, {20, clFuchsia}};
    for (const auto& [n, colour] : colours)
        EXPECT_EQ(nextSeriesColor(n), colour) << n;
}

TEST(ChartPointFilter, Texts)
{
    const double march5 = EncodeDate(2024, 3, 5);
    TChartPointFilter date{false, false, "DAY", true, march5, "QTY", 12.5, "CODE", "7", false, {}, 0, 0, {}};
    TChartPointFilter point = date;
    // Only the point-chart flag differs from date, and the expected texts show it turning the
    // ranges into equalities.
    point.pointChart = true;
    TChartPointFilter text{false, false, "DAY", true, march5, "QTY", 1, "NAME", "O'Brien", true, {}, 0, 0, {}};
    TChartPointFilter noX{false, false, "", false, 0, "QTY", 3, "CODE", "a'b", false, {}, 0, 0, {}};
    TChartPointFilter gantt{true, false, "", false, 0, "ROW", 1, "NAME", "Этап", false, "START", march5,
                            march5 + 2.5, {}};
    struct Case { const TChartPointFilter* point; const char* saved; const char* expected; };
    // Text values are quoted with apostrophes doubled and numbers use a comma as the decimal mark.
    // A blank saved filter is dropped and a non-blank one is appended in parentheses. In the Gantt
    // case the start range ends 2.5 days later, the half day showing as a time of day.
    const Case cases[] = {
        {&date, "", "CODE='7' AND DAY>='05.03.2024' AND QTY<='12,5'"},
        {&point, "  ", "CODE='7' AND DAY='05.03.2024' AND QTY='12,5'"},
        {&text, "QTY > 0", "NAME='O''Brien' AND (QTY > 0)"},
        {&noX, "", "CODE='a''b' AND QTY<='3'"},
        {&gantt, "A=1 OR B=2", "NAME='Этап' AND START>='05.03.2024' AND START<='07.03.2024 12:00:00' AND (A=1 OR B=2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chartPointFilterWithSaved(chartPointFilterText(*c.point), QString::fromUtf8(c.saved)),
                  QString::fromUtf8(c.expected));
}

TEST(DBChart, ClickedPointFiltersAndRestores)
{
    ChartFixture f(kSales);
    f.chart.prepare();
    // QTY and SUM, the two Y fields of kSales.
    ASSERT_EQ(f.chart.seriesList().size(), 2u);
    const QColor blue = toColor(clBlue);
    EXPECT_EQ(f.chart.pointColor(0, 1), blue);
    EXPECT_EQ(f.chart.pointColor(1, 2), toColor(clGreen));

    f.ui.clear();
    // Nothing is selected yet, so opening a file only shows a message.
    f.chart.RunOpenFile();
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Не выбран фрагмент графика."));

    f.chart.SelectPoint(0, 1);
    // A selected point turns grey.
    EXPECT_EQ(f.chart.pointColor(0, 1), QColor(0x80, 0x80, 0x80));
    f.chart.SelectPoint(1, 2);
    // Selecting another point gives the first one back its series colour.
    EXPECT_EQ(f.chart.pointColor(0, 1), blue);

    // The label field is text: the label alone picks the records.
    f.chart.SelectPoint(0, 1);
    // A filter already on the table, which the point filter must extend and then put back.
    f.table.setFilter(QStringLiteral("QTY > 0"));
    f.table.setFiltered(true);
    QStringList seen;
    // Replaces the window for the point's records: the hook records the filter and the name at the
    // cursor and opens nothing.
    TQnMetaSource::SetWindowHook([&](TQnMetaSource&, auto, TDataSet* ds) {
        seen << ds->filter() + QStringLiteral(" -> ") + ds->fieldByName(QStringLiteral("NAME"))->asString();
        return true;
    });
    f.chart.RunShowPointData();
    TQnMetaSource::SetWindowHook(nullptr);
    // Point 1's caption with its apostrophe doubled, the existing filter in parentheses, and the
    // one record that matches.
    EXPECT_EQ(seen, QStringList{QStringLiteral("NAME='O''Brien' AND (QTY > 0) -> O'Brien")});
    EXPECT_EQ(f.table.filter(), QStringLiteral("QTY > 0"));

    // The outside program gets the file name as one argument.
    QStringList started;
    // Records the program and its arguments instead of starting anything.
    f.chart.setProgramStarter([&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
    });
    f.ui.clear();
    f.chart.RunOpenFile();
    // No program is set yet, so only a message appears.
    EXPECT_EQ(f.ui.lastMessage(), QStringLiteral("Не указана внешняя программа обработки."));
    f.chart.SetExternalProgram(QStringLiteral("/usr/bin/viewer"));
    f.chart.RunOpenFile();
    // Point 1's file name, space included, arrives as a single argument.
    EXPECT_EQ(started, (QStringList{QStringLiteral("/usr/bin/viewer"), QStringLiteral("/tmp/doc 1.txt")}));
    EXPECT_EQ(f.table.filter(), QStringLiteral("QTY > 0"));
}

TEST(DBChart, GanttSwitchesWinAndSettingsRoundTrip)
{
    QTemporaryDir dir;
    TQnIniFile ini(dir.filePath(QStringLiteral("chart.ini")));
    // GRAPHTYPE is written before the chart reads section C.
    ini.WriteString(QStringLiteral("C"), QStringLiteral("GRAPHTYPE"), QStringLiteral("Блок"));
    ChartFixture f(kGantt);
    f.chart.ReadSettings(&ini, QStringLiteral("C"));
    f.chart.prepare();
    // The Gantt switches of kGantt decide the type, whatever section C held.
    EXPECT_EQ(f.chart.GraphType(), TGraphType::gtGantt);
    ASSERT_EQ(f.chart.seriesList().size(), 1u);
    f.chart.SelectPoint(0, 2);
    // The third record's caption alone makes the filter.
    EXPECT_EQ(f.chart.PointFilterText(), QStringLiteral("NAME='Юг'"));

    // User settings without keys: pie and labels as numbers, nothing drawn again.
    f.chart.ReadUserSettings(&ini, QStringLiteral("U"));
    EXPECT_EQ(f.chart.GraphType(), TGraphType::gtPie);
    EXPECT_EQ(f.chart.MarkType(), TMarkType::mtLabel);
    EXPECT_EQ(f.chart.seriesList().front().kind, TGraphType::gtGantt);
    EXPECT_TRUE(f.chart.view3D());
    EXPECT_TRUE(f.chart.labelsVertical());
    EXPECT_FALSE(f.chart.legendVisible());
    EXPECT_FALSE(f.chart.uniformX());

    f.chart.SetMarkType(TMarkType::mtPercent);
    // Section C stores the type and mark as names; section U stores them as numbers.
    f.chart.WriteSettings(&ini, QStringLiteral("C"));
    f.chart.WriteUserSettings(&ini, QStringLiteral("U"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("C"), QStringLiteral("GRAPHTYPE"), QString()), QStringLiteral("Пирог"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("C"), QStringLiteral("MARKTYPE"), QString()), QStringLiteral("Процент"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("U"), QStringLiteral("TYPE"), -1), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("U"), QStringLiteral("MARK"), -1), 3);
}

TEST(DBChart, PicturesByExtension)
{
    QTemporaryDir dir;
    ChartFixture f(kSales);
    f.chart.prepare();
    struct Case { const char* name; const char* saved; QByteArray magic; };
    // A name without an extension is saved as .jpg, and an explicit .BMP keeps its case. Each
    // file's first two bytes must equal its case's expected pair.
    const Case cases[] = {{"chart", "chart.jpg", "\xFF\xD8"}, {"chart.BMP", "chart.BMP", "BM"}};
    for (const Case& c : cases) {
        f.ui.answerText(dir.filePath(QString::fromLatin1(c.name)));
        f.chart.RunSaveToBitmapFile();
        QFile file(dir.filePath(QString::fromLatin1(c.saved)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.saved;
        EXPECT_TRUE(file.read(2) == c.magic) << c.saved;
    }
    // An unknown format leaves the old file alone.
    QFile old(dir.filePath(QStringLiteral("chart.png")));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    f.ui.answerText(old.fileName());
    f.chart.RunSaveToBitmapFile();
    old.open(QIODevice::ReadOnly);
    // The save left the file byte for byte as it was.
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST(DBChart, NumberPointFilterFindsItsRecord)
{
    // Without a caption field the values label themselves.
    ChartFixture f(fieldsText({" DAY | День | 10 | 1 | GRAPH_X |", " QTY | Количество | 10 | 1 | GRAPH_Y |"}));
    f.chart.prepare();
    // Point 2 is the third record: QTY 8, on the third day.
    f.chart.SelectPoint(0, 2);
    QStringList seen;
    TQnMetaSource::SetWindowHook([&](TQnMetaSource&, auto, TDataSet* ds) {
        seen << ds->filter() << QString::number(ds->recordCount());
        return true;
    });
    f.chart.RunShowPointData();
    TQnMetaSource::SetWindowHook(nullptr);
    // The filter pins the value from both sides and bounds the day from below. Exactly one record
    // passes.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("QTY='8' AND DAY>='03.03.2024' AND QTY<='8'"), QStringLiteral("1")}));
    EXPECT_TRUE(f.table.filter().isEmpty());
    // The table is left unfiltered, as it started.
    EXPECT_FALSE(f.table.filtered());
}

TEST(DBChart, RtfExportAndSettingsDialog)
{
    QTemporaryDir dir;
    ChartFixture f(kSales);
    f.chart.prepare();
    QStringList opened;
    // Collects the document's name instead of opening it.
    TQnRTFExport::SetDocumentOpener([&](const QString& name) { opened << name; });
    f.ui.answerText(dir.filePath(QStringLiteral("График")));
    f.chart.RunRTFExport();
    TQnRTFExport::SetDocumentOpener(nullptr);
    // The answered name gets the .rtf extension added.
    ASSERT_EQ(opened, QStringList{dir.filePath(QStringLiteral("График.rtf"))});
    QFile rtf(opened.front());
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray text = rtf.readAll();
    // The file must contain its paper-size and orientation control words and a centred picture.
    EXPECT_TRUE(text.contains("\\paperw16838\\paperh11906") && text.contains("\\lndscpsxn"));
    EXPECT_TRUE(text.contains("\\qc\r\n{\\pict\\wmetafile8"));

    // Uniform scaling needs series.
    TQnDBChart empty;
    // A chart with no source, and so no series.
    empty.RunScaleX();
    EXPECT_FALSE(empty.uniformX());

    // Runs when the next modal dialog opens. It saves a screenshot, types a program path into the
    // dialog's line edit and closes it as accepted.
    vesk::test::onNextModal([](QDialog* d) {
        vesk::test::saveScreenshot(d, QStringLiteral("chart_settings"));
        auto* edit = d->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("/usr/bin/okular"));
    }, QDialog::Accepted);
    EXPECT_TRUE(f.chart.EditComponent());
    EXPECT_EQ(f.chart.ExternalProgram(), QStringLiteral("/usr/bin/okular"));
    // Accepting the dialog marks the chart modified.
    EXPECT_TRUE(f.chart.modified());
}

TEST(DBChart, RightDragPansFreeDirectionsOnly)
{
    // Numbers on both axes, so both are value axes the drag can pan.
    ChartFixture f(fieldsText({" QTY | Количество | 10 | 1 | GRAPH_X |", " SUM | Сумма | 10 | 1 | GRAPH_Y |"}));
    f.chart.prepare();
    f.chart.show();
    QApplication::processEvents();
    QWidget* viewport = f.chart.DBChart()->viewport();
    auto* x = qobject_cast<QValueAxis*>(f.chart.chart()->axes(Qt::Horizontal).value(0));
    auto* y = qobject_cast<QValueAxis*>(f.chart.chart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(x && y);
    auto drag = [&] {
        // A right-button press, then a move 50 pixels left and 50 down with the button still held;
        // no release is sent.
        const QPointF from(300, 200), to(250, 250);
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::RightButton, Qt::RightButton, {});
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::RightButton, {});
        QApplication::sendEvent(viewport, &press);
        QApplication::sendEvent(viewport, &move);
    };
    struct Case { bool uniformX; bool xMoves; };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        // RunScaleX toggles uniform X, so it is called only when the current state differs from
        // the case.
        if (c.uniformX != f.chart.uniformX())
            f.chart.RunScaleX();
        // Each case compares against the minimums it starts from, after whatever the previous
        // case's drag moved.
        const double x0 = x->min(), y0 = y->min();
        drag();
        // Without uniform X the horizontal axis pans too; with it, only the vertical one moves.
        EXPECT_EQ(x->min() > x0, c.xMoves) << c.uniformX;
        EXPECT_GT(y->min(), y0) << c.uniformX;
    }
}

TEST(DBChart, ScreenshotOfEachKind)
{
    ChartFixture f(kSales);
    f.chart.prepare();
    f.chart.show();
    // Entry i of names labels the screenshot of TGraphType(i) for the seven kinds drawn.
    const char* names[] = {"line", "pie", "area", "bar", "horizbar", "point", "fastline"};
    for (int kind = 0; kind < 7; ++kind) {
        f.chart.SetGraphType(TGraphType(kind));
        // Odd kinds show labels, even kinds values.
        f.chart.SetMarkType(kind % 2 ? TMarkType::mtLabel : TMarkType::mtValue);
        // The chart drops the items of a former build later, as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(vesk::test::saveScreenshot(&f.chart, QStringLiteral("chart_") + QString::fromLatin1(names[kind])));
    }
    // Gantt needs the kGantt fields, hence a second fixture.
    ChartFixture g(kGantt);
    g.chart.prepare();
    g.chart.SetMarkType(TMarkType::mtLabel);
    g.chart.show();
    QApplication::processEvents();
    EXPECT_TRUE(vesk::test::saveScreenshot(&g.chart, QStringLiteral("chart_gantt")));
}

TEST(DBChart, TextAxisValuesTakeTheirRowNumbers)
{
    // Names on the X axis are no numbers: the points stand at their rows and
    // the data set is left as it was.
    ChartFixture f(fieldsText({" NAME | Имя | 10 | 1 | GRAPH_X |", " QTY | Количество | 10 | 1 | GRAPH_Y |"}));
    // The cursor is left on record 3, to show that prepare puts it back.
    f.table.setRecNo(3);
    EXPECT_NO_THROW(f.chart.prepare());
    EXPECT_FALSE(f.table.controlsDisabled());
    EXPECT_EQ(f.table.recNo(), 3);
    EXPECT_FALSE(f.chart.chart()->series().isEmpty());
    // The axis names the points with their texts, each at its point.
    auto* axis = qobject_cast<QCategoryAxis*>(f.chart.chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    const QStringList names{"Север", "O'Brien", "Юг", "Запад"};
    EXPECT_EQ(axis->categoriesLabels(), names);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(axis->endValue(names[i]), f.chart.seriesList().front().x[size_t(i)]) << qPrintable(names[i]);
    EXPECT_EQ(axis->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    EXPECT_EQ(axis->titleText(), "Имя");
    // Numbers and dates keep an axis of values.
    for (const QString& fields : {kSales, fieldsText({" QTY | Количество | 10 | 1 | GRAPH_X |", " SUM | Сумма | 10 | 1 | GRAPH_Y |"})}) {
        ChartFixture g(fields);
        g.chart.prepare();
        EXPECT_FALSE(qobject_cast<QCategoryAxis*>(g.chart.chart()->axes(Qt::Horizontal).value(0)));
    }
}

TEST(DBChart, FivePiesShareTheWidthAndKeepTheirLabels)
{
    // Five pies side by side, each smaller than a fifth of the plot.
    ChartFixture f(fieldsText({" NAME | Имя | 10 | 1 | GRAPH_CAPTION |", " QTY | Первый | 10 | 1 | GRAPH_Y |",
                               " SUM | Второй | 10 | 1 | GRAPH_Y |", " QTY | Третий | 10 | 1 | GRAPH_Y |",
                               " SUM | Четвёртый | 10 | 1 | GRAPH_Y |", " QTY | Пятый | 10 | 1 | GRAPH_Y |"}));
    f.chart.SetGraphType(TGraphType::gtPie);
    f.chart.prepare();
    f.chart.SetMarkType(TMarkType::mtLabel);
    f.chart.show();
    QApplication::processEvents();
    QApplication::processEvents();
    // One pie series per Y field.
    ASSERT_EQ(f.chart.seriesList().size(), 5u);
    for (const auto& s : f.chart.seriesList()) {
        auto* pie = qobject_cast<QPieSeries*>(s.series.value(0));
        ASSERT_NE(pie, nullptr);
        EXPECT_GT(pie->pieSize(), 0.0);
        // Five pies sharing 0.9 gives each at most 0.18; the 1e-9 absorbs rounding.
        EXPECT_LE(pie->pieSize(), 0.9 / 5 + 1e-9);
    }
    EXPECT_TRUE(vesk::test::saveScreenshot(&f.chart, QStringLiteral("chart_five_pies")));
}

TEST(DBChart, GanttMarksStayInsideTheChart)
{
    // Bars from the chart's first day to its last: their names are written
    // whole, inside the chart.
    ChartFixture f(kGantt);
    f.chart.prepare();
    f.chart.RunChangeAxisVisible();
    f.chart.SetMarkType(TMarkType::mtLabel);
    f.chart.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // The chart's own rectangle in the scene, which every mark must stay inside.
    const QRectF room = f.chart.chart()->sceneBoundingRect();
    QStringList seen;
    for (QGraphicsItem* item : f.chart.chart()->scene()->items())
        if (auto* mark = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
            seen << mark->text();
            EXPECT_GE(mark->sceneBoundingRect().left(), room.left()) << qPrintable(mark->text());
            EXPECT_LE(mark->sceneBoundingRect().right(), room.right()) << qPrintable(mark->text());
        }
    seen.sort();
    // Exactly the four captions, one per bar.
    EXPECT_EQ(seen, (QStringList{"O'Brien", "Запад", "Север", "Юг"}));
}

TEST(DBChart, NoRowsDrawAnEmptyPlot)
{
    // A source without records: every kind shows an empty plot, with no
    // slice, bar or point and no depth drawn for a shape that is not there.
    const QString pieOnly = fieldsText({" NAME | Имя | 20 | 1 | GRAPH_CAPTION |", " QTY | Количество | 10 | 1 | GRAPH_Y |"});
    // Points named by a text X field, beside a pie.
    const QString namedPoints = fieldsText({" NAME | День | 20 | 1 | GRAPH_X; GRAPH_CAPTION |",
                                            " QTY | Количество | 10 | 1 | GRAPH_Y |",
                                            " SUM | Сумма | 10 | 1 | GRAPH_Y; GRAPH_TYPE 5 |"});
    // -1 selects the namedPoints fields drawn with the pie type.
    for (const int kind : {int(TGraphType::gtPie), int(TGraphType::gtLine), int(TGraphType::gtBar),
                           int(TGraphType::gtArea), int(TGraphType::gtPoint), int(TGraphType::gtHorizBar), -1}) {
        // Pie uses the caption-only fields, -1 the named points, and every other kind kSales.
        ChartFixture f(kind == int(TGraphType::gtPie) ? pieOnly : kind < 0 ? namedPoints : kSales);
        // Every record is removed before prepare.
        f.table.emptyDataSet();
        f.chart.SetGraphType(kind < 0 ? TGraphType::gtPie : TGraphType(kind));
        f.chart.prepare();
        ASSERT_TRUE(f.chart.view3D());
        f.chart.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        const QString name = QString::number(kind);
        for (QAbstractSeries* series : f.chart.chart()->series()) {
            if (auto* pie = qobject_cast<QPieSeries*>(series)) {
                EXPECT_EQ(pie->count(), 0) << qPrintable(name);
            } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
                EXPECT_EQ(xy->count(), 0) << qPrintable(name);
            }
        }
        // Ellipses and polygons are counted, and none may be drawn.
        int shapes = 0;
        for (QGraphicsItem* item : f.chart.chart()->scene()->items())
            shapes += qgraphicsitem_cast<QGraphicsEllipseItem*>(item) || qgraphicsitem_cast<QGraphicsPolygonItem*>(item);
        EXPECT_EQ(shapes, 0) << qPrintable(name);
        // The middle of the plot shows the chart's background, as its corner does.
        const QImage image = f.chart.chartImage();
        // Where scene (0, 0) falls in the view, used to move the plot rectangle into the image's
        // coordinates.
        const QPoint origin = f.chart.DBChart()->mapFromScene(QPointF(0, 0));
        const QRectF plot = f.chart.chart()->plotArea().translated(origin);
        // The X axis's title is drawn under the plot, not at the chart's corner.
        if (kind != int(TGraphType::gtPie)) {
            const QRectF scenePlot = f.chart.chart()->mapToScene(f.chart.chart()->plotArea()).boundingRect();
            int titles = 0;
            for (QGraphicsItem* item : f.chart.chart()->scene()->items())
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                    text && text->isVisible() && text->toPlainText() == QStringLiteral("День")) {
                    ++titles;
                    EXPECT_GE(text->sceneBoundingRect().top(), scenePlot.bottom()) << qPrintable(name);
                }
            EXPECT_EQ(titles, 1) << qPrintable(name);
        }
        // Only the pie case: no axes, and the plot's centre matches a pixel 3 pixels inside its
        // top-left corner.
        if (kind == int(TGraphType::gtPie)) {
            EXPECT_TRUE(f.chart.chart()->axes().isEmpty());
            const QColor middle = image.pixelColor(plot.center().toPoint());
            const QColor corner = image.pixelColor(plot.topLeft().toPoint() + QPoint(3, 3));
            EXPECT_EQ(middle.name().toStdString(), corner.name().toStdString()) << qPrintable(name);
        }
    }
}

namespace {

// What a user can tell is wrong with a drawn chart: a series drawn twice or
// not at all, a series on an axis the chart no longer has, an axis no series
// stands on, a series with the wrong number of points.
void expectWholeChart(const TQnDBChart& chart, int records, const std::string& when)
{
    QChart* c = chart.chart();
    // Distinct series across the chart's list, since one entry may hold several.
    QList<QAbstractSeries*> own;
    for (const TQnDBChart::TSeries& s : chart.seriesList()) {
        // Every entry has one y value per record.
        EXPECT_EQ(int(s.y.size()), records) << when;
        for (QAbstractSeries* series : s.series)
            if (!own.contains(series))
                own << series;
    }
    // The chart holds as many series as the list owns, each of them once.
    EXPECT_EQ(c->series().size(), own.size()) << when;
    QList<QAbstractAxis*> used;
    for (QAbstractSeries* series : c->series()) {
        EXPECT_TRUE(own.contains(series)) << when;
        const bool pie = qobject_cast<QPieSeries*>(series) != nullptr;
        // Pies stand on no axis; every other series stands on two.
        EXPECT_EQ(series->attachedAxes().size(), pie ? 0 : 2) << when;
        for (QAbstractAxis* axis : series->attachedAxes()) {
            EXPECT_TRUE(c->axes().contains(axis)) << when;
            used << axis;
        }
    }
    // Every axis on the chart is used by some series.
    for (QAbstractAxis* axis : c->axes())
        EXPECT_TRUE(used.contains(axis)) << when;
}

} // namespace

// Reading the records tells the data set's users, and the chart's own
// follower asks for a build then: each build in every order of adding,
// removing and rebuilding series and axes (kinds whose axes differ, series
// added and dropped by the switches, the same build again, a refresh)
// leaves the chart whole, one build never inside another.
TEST(DBChart, EveryOrderOfBuildsLeavesTheChartWhole)
{
    // oneSeries has one Y field and noSeries none, so moving between them and kSales adds and
    // drops series.
    const QString oneSeries = fieldsText({" DAY | День | 10 | 1 | GRAPH_X |", " QTY | Количество | 10 | 1 | GRAPH_Y |",
                                          " NAME | Имя | 20 | 1 | GRAPH_CAPTION |"});
    const QString noSeries = fieldsText({" DAY | День | 10 | 1 | GRAPH_X |", " NAME | Имя | 20 | 1 | GRAPH_CAPTION |"});
    struct State
    {
        QString fields;
        TGraphType kind;
    };
    // Three layouts times seven kinds, plus Gantt, make 22 states. Every ordered pair, 484 in all,
    // is checked from, to, again and refreshed.
    QList<State> states;
    for (const QString& fields : {oneSeries, kSales, noSeries})
        for (TGraphType kind : {TGraphType::gtLine, TGraphType::gtPie, TGraphType::gtBar, TGraphType::gtHorizBar,
                                TGraphType::gtArea, TGraphType::gtPoint, TGraphType::gtFastLine})
            states << State{fields, kind};
    states << State{kGantt, TGraphType::gtGantt};

    ChartFixture f(oneSeries);
    // Filtered, as a linked source is: three records of four.
    f.table.setFilter(QStringLiteral("NAME <> 'Юг'"));
    f.table.setFiltered(true);
    // As a chart bound to a source already open and filtered: the first
    // news of the data set finds a filter not seen yet and asks for a build.
    int asked = 0;
    QString seenFilter;
    // Builds only when the filter differs from the last one seen, so clearing seenFilter lets the
    // next change notice ask for one build. With the chart as context, the connection ends with
    // the chart.
    QObject::connect(&f.source, &TDataSource::dataSetChanged, &f.chart, [&] {
        if (f.table.filter() == seenFilter)
            return;
        seenFilter = f.table.filter();
        ++asked;
        f.chart.BuildGraph();
    });
    f.chart.prepare();
    // Sets the fields, re-arms the follower, then switches the kind.
    auto enter = [&](const State& s) {
        f.source.SetFieldsText(s.fields);
        seenFilter.clear();
        f.chart.SetGraphType(s.kind);
    };
    // Kind number and Y-field count, then the step, for failure messages.
    auto name = [](const State& s, const char* step) {
        return std::to_string(int(s.kind)) + "/" + std::to_string(s.fields.count(QStringLiteral("GRAPH_Y"))) + " " + step;
    };
    for (const State& from : states)
        for (const State& to : states) {
            enter(from);
            expectWholeChart(f.chart, 3, name(from, "from"));
            enter(to);
            expectWholeChart(f.chart, 3, name(from, "to ") + name(to, ""));
            // Re-armed before the explicit build and before the refresh, so a notice sent during
            // either may ask for a build while it runs.
            seenFilter.clear();
            f.chart.BuildGraph();
            expectWholeChart(f.chart, 3, name(to, "again"));
            seenFilter.clear();
            f.chart.RunRefresh();
            expectWholeChart(f.chart, 3, name(to, "refreshed"));
        }
    // The follower built at least once.
    EXPECT_GT(asked, 0);
}

namespace {

// How many receivers a signal of any object has: QObject::receivers is
// protected, so it is reached through a pointer to the member named here,
// which applies to every QObject (no cast to a type the object is not).
struct SignalReceivers : QObject
{
    // Counts the connections of signal on object, passing the signal as SIGNAL() would write it.
    static int of(const QObject* object, const QMetaMethod& signal)
    {
        // Naming receivers through the derived class yields a pointer to QObject's protected
        // member, callable on any QObject.
        int (QObject::*receiversOf)(const char*) const = &SignalReceivers::receivers;
        // QSIGNAL_CODE prefixed to the signature, the form receivers() expects.
        return (object->*receiversOf)(QByteArray(QT_STRINGIFY(QSIGNAL_CODE)) + signal.methodSignature());
    }
};

} // namespace

// However often the chart is built, each of its value axes is followed
// once: a range change places the marks once. The chart's own connections
// are those that go when the axis is cut from the chart.
TEST(DBChart, AnAxisKeptAcrossBuildsIsFollowedOnce)
{
    ChartFixture f(kSales);
    f.chart.prepare();
    f.chart.SetGraphType(TGraphType::gtLine);
    // Five builds in a row; none may add another connection.
    for (int i = 0; i < 5; ++i)
        f.chart.BuildGraph();
    const QMetaMethod rangeChanged = QMetaMethod::fromSignal(&QValueAxis::rangeChanged);
    int axes = 0;
    for (QAbstractAxis* axis : f.chart.chart()->axes())
        if (qobject_cast<QValueAxis*>(axis)) {
            ++axes;
            const int all = SignalReceivers::of(axis, rangeChanged);
            // An empty QMetaMethod disconnects every slot of the chart from this signal.
            QObject::disconnect(axis, rangeChanged, &f.chart, QMetaMethod());
            // Exactly one of the axis's connections went to the chart.
            EXPECT_EQ(all - SignalReceivers::of(axis, rangeChanged), 1) << "side " << int(axis->alignment());
        }
    // A line chart of kSales has value axes, so the loop checked something.
    EXPECT_GT(axes, 0);
}
