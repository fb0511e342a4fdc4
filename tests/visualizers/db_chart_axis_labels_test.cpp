// A text X field over many points: the axis names one point per label, as
// many as the plot has room for, and no two labels overlap.
#include "foundation/ui/modal_driver.h"
#include "meta/meta_source.h"
#include "platform/dataset/mem_table.h"
#include "platform/ui/scripted_ui_service.h"
#include "visualizers/db_chart.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <gtest/gtest.h>

namespace {

using enum TFieldType;

struct ShownLabel
{
    QString text;
    QRectF rect;
};

// The names the chart's scene draws under the plot area, left to right.
std::vector<ShownLabel> xAxisLabels(TQnDBChart& chart)
{
    std::vector<ShownLabel> out;
    const QRectF plot = chart.chart()->plotArea();
    for (QGraphicsItem* item : chart.chart()->scene()->items()) {
        // The names as drawn: simple text items in a visible ink.
        auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
        if (!text || !text->isVisible() || text->brush().color().alpha() == 0)
            continue;
        const QRectF rect = text->sceneBoundingRect();
        const QString shown = text->text();
        if (rect.top() >= plot.bottom() - 1 && !shown.isEmpty())
            out.push_back({shown, rect});
    }
    std::sort(out.begin(), out.end(), [](const ShownLabel& a, const ShownLabel& b) { return a.rect.left() < b.rect.left(); });
    return out;
}

TEST(DBChartAxisLabels, ManyTextPointsGetOneLabelEachThatFitsWithoutOverlap)
{
    ScriptedUiService ui;
    UiServiceScope scope{ui};
    TMemTable table;
    table.fieldDefs().add("CITY", ftString, 30);
    table.fieldDefs().add("QTY", ftFloat);
    table.createDataSet();
    QStringList names;
    for (int i = 0; i < 18; ++i) {
        names << QStringLiteral("Город номер %1").arg(i + 1);
        table.appendRecord({names.back(), 3.0 + (i * 7) % 11});
    }
    table.first();
    TQnMetaSource source;
    source.setDataSet(&table);
    source.SetFieldsText(QStringLiteral(" CITY | Город | 10 | 1 | GRAPH_X |") + QChar(15)
                         + QStringLiteral(" QTY | Количество | 10 | 1 | GRAPH_Y |"));
    TQnDBChart chart;
    chart.SetMetaSource(&source);
    chart.formButtons();
    chart.prepare();

    for (const QSize size : {QSize(640, 420), QSize(1400, 500), QSize(300, 300)}) {
        chart.resize(size);
        chart.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QApplication::processEvents();
        vesk::test::saveScreenshot(&chart, QStringLiteral("chart_axis_labels_%1").arg(size.width()));
        const std::vector<ShownLabel> shown = xAxisLabels(chart);
        ASSERT_FALSE(shown.empty()) << size.width();
        QStringList texts;
        for (const ShownLabel& l : shown)
            texts << l.text;
        // Each label is one point's whole name, under that point, in order.
        const QRectF plot = chart.chart()->plotArea();
        int previous = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            const int point = int(names.indexOf(shown[i].text));
            ASSERT_GE(point, 0) << qPrintable(shown[i].text) << " among " << qPrintable(texts.join(" | "));
            EXPECT_GT(point, previous) << qPrintable(texts.join(" | "));
            previous = point;
            const QPointF at = chart.chart()->mapToPosition(QPointF(point + 1, 0));
            EXPECT_NEAR(shown[i].rect.center().x(), at.x(), 2) << qPrintable(shown[i].text);
            if (i > 0) {
                EXPECT_LE(shown[i - 1].rect.right(), shown[i].rect.left())
                    << size.width() << ": " << qPrintable(shown[i - 1].text) << " overlaps "
                    << qPrintable(shown[i].text);
            }
            EXPECT_GE(shown[i].rect.left(), 0);
            EXPECT_LE(shown[i].rect.right(), chart.width());
        }
        // As many as fit: no more than twice the widest name's room per label.
        const qreal widest = shown.front().rect.width();
        const int fit = int(plot.width() / (widest * 2));
        EXPECT_GE(int(shown.size()), std::min<int>(int(names.size()), fit)) << size.width() << ": "
                                                                          << qPrintable(texts.join(" | "));
    }
}

} // namespace
