/*
 * Turns a built engine's chart info into drawable series. Each series is one row or column point
 * of the chosen case, clipped to the option limits and coloured from a fixed palette, with an
 * optional wavelet trend over the point totals. CubeChartAreaOrder then ranks the finished series
 * for area drawing.
 */
#include "visualizers/cube/cube_chart_plan.h"
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_engine_views.h"
#include "visualizers/cube/wavelet.h"

#include <algorithm>
#include <cmath>
#include <numeric>

quint32 CubeChartColour(int seriesIndex)
{
    static const quint32 palette[16] = {0xFF0000, 0x008000, 0xFFFF00, 0x0000FF, 0xFFFFFF, 0x808080,
                                        0xFF00FF, 0x008080, 0x000080, 0x800000, 0x00FF00, 0x808000,
                                        0x800080, 0xC0C0C0, 0x00FFFF, 0x000000};
    // Adding 16 after the first modulo keeps negative indexes in range: -1 gives (-1 + 16) % 16 =
    // 15.
    return palette[((seriesIndex % 16) + 16) % 16];
}

std::vector<size_t> CubeChartAreaOrder(const TCubeChartPlan& plan)
{
    // An area runs from zero to its values: its size is the sum of their sizes.
    std::vector<double> sizes;
    for (const auto& s : plan.series) {
        double size = 0;
        for (double v : s.values)
            size += std::abs(v);
        sizes.push_back(size);
    }
    std::vector<size_t> order(plan.series.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorts by size, largest first; stable_sort keeps plan order among equal sizes.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

TCubeChartPlan PlanCubeChart(TCubeEngine& engine, const TCubeChartOptions& o)
{
    TCubeChartPlan plan;
    if (!engine.active())
        return plan;
    TCubeChartInfo& info = engine.chartInfo();
    const int cases = info.caseCount();
    // With no cases the upper bound is -1, so qMax still yields index 0.
    plan.caseIndex = qMax(0, qMin(o.caseIndex, cases - 1));
    if (cases > 0)
        plan.axisTitle = info.caseCaption(plan.caseIndex);
    const int caseIndex = plan.caseIndex;

    int seriesCount = o.rowsAsSeries ? info.rowPointCount() : info.colPointCount();
    int pointCount = o.rowsAsSeries ? info.colPointCount() : info.rowPointCount();
    // The 2D limit applies to bars only; every other non-pie type takes the 3D limit.
    const int seriesLimit = o.chartType == ctBars ? o.maxSeries2D : o.maxSeries3D;
    if (o.chartType != ctPie) {
        // The callbacks hear the request and the limit even when the request is already within it.
        if (o.onLimitSeries)
            o.onLimitSeries(seriesCount, seriesLimit);
        seriesCount = qMin(seriesCount, seriesLimit);
    }
    if (o.onLimitPoints)
        o.onLimitPoints(pointCount, o.maxPoints);
    pointCount = qMin(pointCount, o.maxPoints);
    // A pie shows a single series of totals, so at most one series is planned.
    if (o.chartType == ctPie)
        seriesCount = qMin(seriesCount, 1);
    auto pointLabel = [&](int i) { return o.rowsAsSeries ? info.colLabel(i) : info.rowLabel(i); };

    for (int s = 0; s < seriesCount; ++s) {
        TCubeChartPlan::Series series;
        if (o.chartType != ctPie) {
            // A lone series is first titled after the first dimension of the opposite axis, using
            // the source's caption when a source is attached; a non-empty point label then
            // replaces that title.
            if (seriesCount == 1) {
                const TCubeDimensions& dims = o.rowsAsSeries ? engine.cols() : engine.rows();
                if (dims.count() > 0)
                    series.title = engine.cubeSource() ? engine.cubeSource()->getFieldCaption(dims.item(0)->fieldName())
                                                       : dims.item(0)->displayName();
            }
            const QString label = o.rowsAsSeries ? info.rowLabel(s) : info.colLabel(s);
            if (!label.isEmpty())
                series.title = label;
            series.colour = CubeChartColour(s);
        }
        for (int i = 0; i < pointCount; ++i) {
            double v = 0;
            if (cases > 0) {
                // Pie slices take the total per point rather than one series' values; with no
                // cases every value stays 0.
                if (o.chartType == ctPie)
                    v = o.rowsAsSeries ? info.colTotal(i, caseIndex) : info.rowTotal(i, caseIndex);
                else
                    v = o.rowsAsSeries ? info.value(s, i, caseIndex) : info.value(i, s, caseIndex);
            }
            series.values.push_back(v);
            series.labels << pointLabel(i);
        }
        plan.series.push_back(std::move(series));
    }

    // The trend follows the per-point totals across all series, not any single series. A failed
    // transform or a result of another length leaves both trend and trendLabels empty.
    if (o.showTrend && o.chartType != ctPie && pointCount >= 1 && cases > 0) {
        TVectorExtended signal;
        for (int i = 0; i < pointCount; ++i)
            signal.push_back(o.rowsAsSeries ? info.colTotal(i, caseIndex) : info.rowTotal(i, caseIndex));
        TVectorExtended trend;
        if (WaveletTrend(signal, o.trendOrder, o.trendLevel, trend) == wrOk && trend.size() == signal.size()) {
            for (long double v : trend)
                plan.trend.push_back(double(v));
            for (int i = 0; i < pointCount; ++i)
                plan.trendLabels << pointLabel(i);
        }
    }
    return plan;
}
