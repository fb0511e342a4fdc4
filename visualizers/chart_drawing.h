#pragma once
// What the program draws on a Qt chart beyond Qt's own series: value axes in
// the grouping of the value marks, marks beside points and bars, the depth of
// a chart shown in volume, and series colours that stay visible.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QAbstractAxis;
class QAbstractBarSeries;
class QChart;
class QGraphicsItem;
class QValueAxis;

// Takes an axis off the chart and deletes it. Its labels, grid and title go
// at once: Qt lets them stand in the scene until the event loop deletes what
// drew them, so a chart built anew meanwhile would show two sets of labels.
void removeChartAxis(QChart* chart, QAbstractAxis* axis);

// The chart writes numbers as the program does: "300 000", "2,5".
void useProgramNumbers(QChart* chart);
// The axis labels its ticks with as many decimals as its steps need, again
// whenever its range changes.
void groupValueAxisLabels(QValueAxis* axis);

// The drawn rectangle (in chart coordinates) of one bar: the set's bar of a
// category, as Qt lays out the sets of one bar series side by side.
QRectF chartBarRect(QChart* chart, QAbstractBarSeries* series, int set, int category, double value);
// The centre of a bar's outer end: where its mark stands.
QPointF chartBarTop(QChart* chart, QAbstractBarSeries* series, int set, int category, double value);

// A mark on a white background, lift pixels above at and centred on it,
// kept inside the chart's width.
QGraphicsItem* addChartMark(QChart* chart, const QString& text, const QPointF& at, qreal gap);

// Where a mark stands by its point: above it, or beside the end of a
// horizontal bar.
enum class TChartMarkSide { Above, Right, Left };
// A mark on a white background gap pixels from at on that side (centred on
// it), moved inside room across (and up and down for the sides, and down
// from room's top above). With taken, a mark that would touch one of those
// boxes is not drawn (null) and a drawn one adds its box there.
QGraphicsItem* addChartMark(QChart* chart, const QString& text, const QPointF& at, TChartMarkSide side, qreal gap,
                            const QRectF& room, QList<QRectF>* taken = nullptr);

// The least of 1, 2 and 5 times a power of ten that is not below step.
double chartRoundStep(double step);

// The ticks of the chart's bottom value or date axis, thinned to round steps
// where their labels would not stand side by side across the plot.
void fitBottomAxisTicks(QChart* chart);

// Faces drawn up and to the right of every bar, band and point of the
// chart's series, and a rim under every pie: the chart in volume.
QList<QGraphicsItem*> drawChartDepth(QChart* chart, qreal depth = 8);

// The colour the chart's background shows (the first of a gradient's).
QColor chartBackground(QChart* chart);
// A series colour as drawn on the background: one too close to it is
// darkened so lines and points stay visible.
QColor visibleOn(const QColor& color, const QColor& background);
// The fill of an area that others may overlap: see-through, so an area
// behind it still shows.
QColor seeThrough(const QColor& color);
// The outline of a filled shape of that colour: dark enough to show it on
// any light background.
QColor outlineOf(const QColor& color);
