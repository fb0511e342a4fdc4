#pragma once
#include <QString>

class QPieSeries;
class QWidget;

// A value as a chart's marks show it: grouped, at most three decimals.
QString chartMarkValue(double value);

// Qt cuts a pie's label that leaves the chart, so a pie with visible labels
// shrinks until its widest label fits beside it on its arm: roomWidth is the
// width the pie has to itself, side the plot area's shorter side, fullSize
// the pie's size without labels.
void fitPieLabels(QPieSeries* pie, double roomWidth, double side, double fullSize);

// A slice under the mouse gives the chart's view its label as the tooltip:
// a label Qt cut, even beside the smallest pie, can still be read whole.
void showPieLabelTips(QPieSeries* pie, QWidget* view);
