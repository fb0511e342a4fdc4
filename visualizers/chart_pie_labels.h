#pragma once
#include <QString>

class QPieSeries;

// A value as a chart's marks show it: grouped, at most three decimals.
QString chartMarkValue(double value);

// Qt cuts a pie's label that leaves the chart, so a pie with visible labels
// shrinks until its widest label fits beside it on its arm: roomWidth is the
// width the pie has to itself, side the plot area's shorter side, fullSize
// the pie's size without labels.
void fitPieLabels(QPieSeries* pie, double roomWidth, double side, double fullSize);
