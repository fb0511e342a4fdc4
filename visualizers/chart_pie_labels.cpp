/*
 * Formats chart mark values and keeps a pie's outside labels readable. fitPieLabels shrinks the
 * pie until its widest outside label fits beside it on its arm, and showPieLabelTips shows the
 * hovered slice's label as the view's tooltip.
 */
#include "visualizers/chart_pie_labels.h"
#include "platform/text/format.h"

#include <QFontMetricsF>
#include <QWidget>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <algorithm>

QString chartMarkValue(double value)
{
    return FormatFloat(QStringLiteral("#,##0.###"), value);
}

void fitPieLabels(QPieSeries* pie, double roomWidth, double side, double fullSize)
{
    if (!pie)
        return;
    double widest = 0;
    double arm = 0.15;
    // Only visible outside labels count. The arm factor comes from the last such slice and stays
    // 0.15 when there is none.
    for (QPieSlice* slice : pie->slices())
        if (slice->isLabelVisible() && slice->labelPosition() == QPieSlice::LabelOutside) {
            widest = std::max(widest, QFontMetricsF(slice->labelFont()).horizontalAdvance(slice->label()));
            arm = slice->labelArmLengthFactor();
        }
    double size = fullSize;
    if (widest > 0 && side > 0) {
        // Half the room's width, less the widest label and an 8 px margin.
        const double room = roomWidth / 2 - widest - 8;
        // Never below a fifth of the plot, unless the pie is smaller than
        // that without labels (many pies side by side).
        size = std::clamp(2 * room / (1 + arm) / side, std::min(0.2, fullSize), fullSize);
    }
    pie->setPieSize(size);
}

void showPieLabelTips(QPieSeries* pie, QWidget* view)
{
    QObject::connect(pie, &QPieSeries::hovered, view, [view](QPieSlice* slice, bool entered) {
        // The tooltip clears when the mouse leaves or when the slice's label is hidden.
        view->setToolTip(entered && slice->isLabelVisible() ? slice->label() : QString());
    });
}
