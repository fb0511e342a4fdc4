#pragma once
#include <QChartView>
#include <QLineSeries>
#include <QPointer>
#include <functional>
#include <memory>
#include "visualizers/cube/cube_engine.h"
#include "visualizers/cube/cube_chart_plan.h"

class QAbstractSeries;
class QGraphicsItem;
class QLineSeries;
class QValueAxis;
class QBarCategoryAxis;
class TCubeEngine;

// Marks shown on the series points.
enum TCubeChartMarks { cmNone, cmLabel, cmValue, cmPercent };

// The chart of a built cube: a series per value of the outermost dimension
// of one axis, a point per value of the other's, for one fact; bars, lines,
// points, areas or a pie of the totals; optionally the wavelet trend of the
// totals. Redrawn whenever the engine builds (with AutoUpdate).
class TCubeChart : public QChartView
{
    Q_OBJECT
public:
    explicit TCubeChart(QWidget* parent = nullptr);
    ~TCubeChart() override;

    TCubeEngine* cubeEngine() const { return m_engine; }
    void setCubeEngine(TCubeEngine* engine);

    bool AutoUpdate = true;
    int MaxPoints = 100;
    int MaxSeries2D = 50;
    int MaxSeries3D = 15;
    std::function<void(TCubeChart*, int request, int limit)> OnLimitSeries, OnLimitPoints;
    std::function<void(TCubeChart*)> BeforeUpdate, AfterUpdate;

    int caseIndex() const { return m_options.caseIndex; }
    void setCaseIndex(int index);
    bool rowsAsSeries() const { return m_options.rowsAsSeries; }
    void setRowsAsSeries(bool on);
    TCubeChartType chartType() const { return m_options.chartType; }
    void setChartType(TCubeChartType type);
    bool showTrend() const { return m_options.showTrend; }
    void setShowTrend(bool on);
    int trendOrder() const { return m_options.trendOrder; }
    void setTrendOrder(int order);
    int trendLevel() const { return m_options.trendLevel; }
    void setTrendLevel(int level);
    QColor trendColor() const { return m_trendColor; }
    void setTrendColor(const QColor& c);
    // In volume every bar, band and point gets a depth drawn beside it.
    bool view3D() const { return m_view3D; }
    void setView3D(bool on);
    bool axisVisible() const { return m_axisVisible; }
    void setAxisVisible(bool on);
    TCubeChartMarks marks() const { return m_marks; }
    void setMarks(TCubeChartMarks marks);
    // Degrees counter-clockwise, as the bottom labels are read: 90 reads
    // upwards, as the document's charts' upright labels do.
    int bottomLabelAngle() const { return m_labelAngle; }
    void setBottomLabelAngle(int angle);

    // Rebuilds every series from the engine.
    void UpdateChart();
    // The trend line again (removed when off or when the transform fails).
    void DrawTrend();
    const TCubeChartPlan& plan() const { return m_plan; }
    QLineSeries* trendSeries() const { return m_trend; }
    QString leftAxisTitle() const;

private:
    class Link;
    TCubeChartOptions options() const;
    void applyMarks();
    // Shrinks each pie whose labels would not fit beside it.
    void fitPies();
    // The marks beside the points and bars and the depth, drawn again
    // whenever the plot moves.
    void placeMarks();
    QString markText(size_t series, size_t point) const;
    void attach(QAbstractSeries* series);

    QPointer<TCubeEngine> m_engine;
    std::unique_ptr<Link> m_link;
    TCubeChartOptions m_options;
    TCubeChartPlan m_plan;
    QColor m_trendColor = Qt::black;
    bool m_view3D = true;
    bool m_axisVisible = true;
    TCubeChartMarks m_marks = cmNone;
    int m_labelAngle = 0;
    QBarCategoryAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    QPointer<QLineSeries> m_trend;
    // The chart series of each planned series (bars: their common series).
    std::vector<QAbstractSeries*> m_drawnSeries;
    QList<QGraphicsItem*> m_drawn;
};
