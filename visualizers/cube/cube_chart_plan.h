#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include "visualizers/cube/cube_common.h"

class TCubeEngine;

// What the cube chart shows, chosen by its owner.
struct TCubeChartOptions
{
    TCubeChartType chartType = ctBars;
    bool rowsAsSeries = false;
    int caseIndex = 0;
    int maxPoints = 100;
    int maxSeries2D = 50;
    int maxSeries3D = 15;
    bool showTrend = false;
    int trendOrder = 0;
    int trendLevel = 0;
    // Told (request, limit) before series or points are cut to a limit.
    std::function<void(int request, int limit)> onLimitSeries;
    std::function<void(int request, int limit)> onLimitPoints;
};

// The series and points of one chart of a built cube, with its trend line.
struct TCubeChartPlan
{
    struct Series
    {
        QString title;
        quint32 colour = 0;   // 0xRRGGBB
        std::vector<double> values;
        QStringList labels;
    };
    int caseIndex = 0;        // the case shown, after clamping
    QString axisTitle;        // the case's caption
    std::vector<Series> series;
    // Empty when off, without points, or when the transform fails.
    std::vector<double> trend;
    QStringList trendLabels;
};

// The palette of series colours, by series index modulo 16.
quint32 CubeChartColour(int seriesIndex);

// The order areas are drawn in, back to front: the largest (by the sum of
// its values) first, so a smaller area is never hidden behind a larger one;
// equal ones in plan order.
std::vector<size_t> CubeChartAreaOrder(const TCubeChartPlan& plan);

// Plans the chart of a built engine (an inactive one gives no series).
TCubeChartPlan PlanCubeChart(TCubeEngine& engine, const TCubeChartOptions& options);
