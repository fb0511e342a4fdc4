#pragma once
// The texts a chart draws, as the chart tests read them off its scene.
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QList>
#include <QRectF>
#include <QString>
#include <QtCharts/QChart>

namespace vesk::test {

// A text the chart draws and where (scene coordinates).
struct Drawn
{
    QString text;
    QRectF box;
};

// The texts drawn on the chart: axis labels and titles, and the marks.
inline QList<Drawn> drawnTexts(QChart* chart)
{
    QList<Drawn> out;
    for (QGraphicsItem* item : chart->scene()->items()) {
        if (!item->isVisible())
            continue;
        // Labels in a see-through colour keep their room but show nothing.
        if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item); text && text->defaultTextColor().alpha() > 0)
            out.push_back({text->toPlainText(), text->sceneBoundingRect()});
        else if (auto* simple = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
                 simple && simple->brush().color().alpha() > 0)
            out.push_back({simple->text(), simple->sceneBoundingRect()});
        else
            continue;
        // Grouped numbers in plain spaces, as a text item gives them back.
        out.back().text.replace(QChar(0xA0), QLatin1Char(' '));
    }
    return out;
}

inline QRectF scenePlot(QChart* chart)
{
    return chart->mapRectToScene(chart->plotArea());
}

} // namespace vesk::test
