#pragma once
// The labels of a chart's pies that Qt does not draw whole: Qt draws each
// label as a text item of the chart and cuts it with "..." when it leaves
// the chart.
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPieSeries>
#include <QPieSlice>
#include <QStringList>

namespace vesk::test {

inline QStringList cutPieLabels(QChart* chart)
{
    QStringList drawn;
    for (QGraphicsItem* item : chart->scene()->items())
        if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            drawn << text->toPlainText();
    QStringList cut;
    for (QAbstractSeries* series : chart->series())
        if (auto* pie = qobject_cast<QPieSeries*>(series))
            for (const QPieSlice* slice : pie->slices()) {
                // A text item gives its no-break spaces back as plain ones.
                const QString label = QString(slice->label()).replace(QChar(0xA0), QLatin1Char(' '));
                if (slice->isLabelVisible() && !drawn.contains(label))
                    cut << label + QStringLiteral(" (drawn: ") + drawn.join(QStringLiteral(" | ")) + QLatin1Char(')');
            }
    return cut;
}

} // namespace vesk::test
