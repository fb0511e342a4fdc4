#pragma once
#include "foundation/ui/container.h"
#include "visualizers/db_cube.h"
#include <QColor>
#include <QPointer>

class TCubeChart;
class TQnDBCube;

// The container of a cube visualizer's chart: transposing, 3-D flag, axes,
// label angle, white background, chart type, marks and legend as commands.
class TQnDBCubeChart : public TQnContainer
{
    Q_OBJECT
public:
    explicit TQnDBCubeChart(QWidget* owner = nullptr);

    TQnDBCube* DBCube() const { return m_cube; }
    void SetDBCube(TQnDBCube* cube) { m_cube = cube; }
    TCubeChart* chart() const { return m_chart; }

    void prepare() override;
    void formButtons() override;

    void RunTranspose(QObject* sender = nullptr);
    void Run3D(QObject* sender = nullptr);
    void RunAxis(QObject* sender = nullptr);
    void RunAngle(QObject* sender = nullptr);
    void RunWhite(QObject* sender = nullptr);
    void RunType(QObject* sender = nullptr);
    void RunMarks(QObject* sender = nullptr);
    void RunLegend(QObject* sender = nullptr);
    // What a chosen drop-down item does, by its caption.
    void ChooseType(const QString& caption);
    void ChooseMarks(const QString& caption);
    void ChooseLegend(const QString& caption);
    bool whiteBackground() const { return m_white; }

private:
    QPointer<TQnDBCube> m_cube;
    TCubeChart* m_chart;
    QColor m_colour;
    bool m_white = false;
};
