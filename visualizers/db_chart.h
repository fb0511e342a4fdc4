#pragma once
#include "foundation/ui/container.h"
#include "visualizers/chart_plan.h"
#include "visualizers/chart_point_filter.h"
#include "visualizers/source_notice.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractAxis;
class QAbstractSeries;
class QBarSet;
class QChart;
class QChartView;
class QFrame;
class QGraphicsItem;
class QScrollBar;
class TDataSet;
class TQnIniFile;
class TQnMetaSource;

// A meta source drawn as a chart: one series per GRAPH_Y field (or Gantt
// bars from GRAPH_START and GRAPH_END), marks, legend, uniform scaling with
// scroll bars, printing, copying, pictures, an RTF document, the records
// behind a clicked point and an outside program for a file it names.
class TQnDBChart : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDBChart(QWidget* owner = nullptr);
    ~TQnDBChart() override;

    // The source is forgotten when it is freed. One whose database could not
    // be connected is told where the figures would be (the chart's notice).
    TQnMetaSource* MetaSource() const;
    void SetMetaSource(TQnMetaSource* source);
    TDataSet* dataSet() const;
    // The caption of a source the chart was stored with and that is no
    // longer there: the chart's title says which one at once, and preparing
    // says it once more in a message.
    void SetMissingSource(const QString& caption);
    const QString& MissingSource() const { return m_missingSource; }
    void SayMissingSource();
    QChartView* DBChart() const { return m_view; }
    QChart* chart() const;

    TGraphType GraphType() const { return m_graphType; }
    // Stores the kind and draws the series again.
    void SetGraphType(TGraphType type);
    TMarkType MarkType() const { return m_markType; }
    // Shows the marks of every series in that style.
    void SetMarkType(TMarkType type);
    const QString& ExternalProgram() const { return m_program; }
    void SetExternalProgram(const QString& program) { m_program = program; }

    void prepare() override;
    void formButtons() override;
    // The buttons, their check marks showing the view's state.
    void buildButtons() override;
    virtual void WriteSettings(TQnIniFile* ini, const QString& section);
    virtual void ReadSettings(TQnIniFile* ini, const QString& section);
    void ReadUserSettings(TQnIniFile* ini, const QString& section);
    void WriteUserSettings(TQnIniFile* ini, const QString& section);

    // Commands.
    void RunChange3D(QObject* sender = nullptr);
    void RunChangeAxisVisible(QObject* sender = nullptr);
    void RunAngel(QObject* sender = nullptr);
    void RunGraphType(QObject* sender);
    void RunBack(QObject* sender = nullptr);
    void RunLegend(QObject* sender = nullptr);
    void RunWhite(QObject* sender = nullptr);
    void RunMarkType(QObject* sender);
    void RunPrint(QObject* sender = nullptr);
    void RunShowData(QObject* sender = nullptr);
    void RunShowPointData(QObject* sender = nullptr);
    void RunOpenFile(QObject* sender = nullptr);
    void RunCopy(QObject* sender = nullptr);
    void RunScaleX(QObject* sender = nullptr);
    void RunScaleY(QObject* sender = nullptr);
    void RunRefresh(QObject* sender = nullptr);
    void RunSaveToBitmapFile(QObject* sender = nullptr);
    void RunRTFExport(QObject* sender = nullptr);
    // The settings dialog (the outside program); true on OK.
    bool EditComponent();

    void ClearGraph();
    void BuildGraph();

    // View state.
    bool view3D() const { return m_3d; }
    bool axesVisible() const { return m_axes; }
    bool labelsVertical() const { return m_vertical; }
    bool legendVisible() const;
    bool whiteBackground() const { return m_white; }
    bool uniformX() const { return m_uniformX; }
    bool uniformY() const { return m_uniformY; }
    const TChartPlan& plan() const { return m_plan; }

    // One drawn series and the values behind its points.
    struct TSeries
    {
        TChartSeriesPlan plan;
        TGraphType kind = TGraphType::gtLine;
        QList<QAbstractSeries*> series;  // Gantt: one per bar
        QBarSet* barSet = nullptr;
        std::vector<double> x, y, start, end;
        QStringList labels;
        // The X field's text of each point whose X is no number (it then
        // stands at its row number), else empty.
        QStringList xTexts;
        QList<QColor> colors;
    };
    const std::vector<TSeries>& seriesList() const { return m_series; }
    int clickedSeries() const { return m_clickedSeries; }
    int clickedPoint() const { return m_clickedPoint; }
    // What a click on a point does: its colour is remembered and turns grey,
    // the previous point gets its colour back.
    void SelectPoint(int series, int point);
    QColor pointColor(int series, int point) const;
    // The filter of the clicked point; empty without one.
    QString PointFilterText() const;

    // The chart as a picture of the view's size.
    QImage chartImage() const;

    // How an outside program is started (tests replace it).
    using TProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setProgramStarter(TProgramStarter fn) { m_starter = std::move(fn); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFieldSeries();
    void buildGanttSeries();
    // The bottom axis, replaced by one that names the points' X texts when
    // the X values are row numbers standing for texts.
    QAbstractAxis* nameXPositions(QAbstractAxis* xAxis);
    void readValues(TSeries& s, const QString& xField, bool gantt);
    void applyMarks();
    void placeMarks();
    // Widens the value axis of horizontal bars so their marks fit beside them.
    void makeRoomBesideBars();
    // Shrinks each pie whose labels would not fit beside it.
    void fitPies();
    // The kind and marks lists show the kind and marks in force.
    void showChosenKinds();
    // The mark of a point: its label, its value or its share of the total.
    QString markText(const TSeries& s, int point, double total) const;
    void applyAxes();
    void applyUniformX();
    void applyUniformY();
    void rememberRanges();
    // Every command with a check mark shows the state it switches.
    void showViewChecks();
    // Marks and depth follow the axes when they scroll or zoom.
    void followAxes();
    // Turns uniform scaling along one axis on or off (the scale commands).
    void toggleUniform(bool& uniform, const QString& picture, void (TQnDBChart::*apply)());
    QColor basePointColor(int series, int point) const;
    void paintPoint(int series, int point, const QColor& color);
    // Applies the point's filter, runs fn, and puts the saved filter back.
    void withPointFilter(const std::function<void()>& fn);

    QPointer<TQnMetaSource> m_metaSource;
    QChartView* m_view;
    QFrame* m_bottomStrip;
    QScrollBar* m_hScroll;
    QScrollBar* m_vScroll;
    TGraphType m_graphType = TGraphType::gtLine;
    TMarkType m_markType = TMarkType::mtNone;
    QString m_program;
    QString m_missingSource;
    bool m_missingSaid = false;
    TQnSourceNotice* m_sourceNotice;
    QColor m_firstColor;
    TChartPlan m_plan;
    std::vector<TSeries> m_series;
    QList<QGraphicsItem*> m_marks;
    bool m_xIsDate = false;
    int m_clickedSeries = -1;
    int m_clickedPoint = -1;
    QColor m_clickedColor;
    bool m_3d = true;
    bool m_axes = true;
    bool m_vertical = false;
    bool m_white = false;
    bool m_uniformX = false;
    bool m_uniformY = false;
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
    int m_hPos = 0, m_vPos = 0;
    bool m_built = false;
    // While a point's filter is applied the chart keeps what it shows: the
    // records behind one point are no chart of their own.
    bool m_holdBuild = false;
    // A build is under way.
    bool m_building = false;
    QPoint m_panFrom;
    bool m_panned = false;
    TProgramStarter m_starter;
};
