#pragma once
#include <QString>
#include <vector>

class TQnMetaFields;

enum class TGraphType { gtLine, gtPie, gtArea, gtBar, gtHorizBar, gtPoint, gtFastLine, gtGantt };
enum class TMarkType { mtNone, mtLabel, mtValue, mtPercent };

// The stored words of the chart kinds and mark kinds; unknown words read as
// the first kind.
QString graphTypeWord(TGraphType type);
TGraphType graphTypeFromWord(const QString& word);
QString markTypeWord(TMarkType type);
TMarkType markTypeFromWord(const QString& word);

// The colour (a colour code, blue-green-red) of series number n counted from 1.
qint32 nextSeriesColor(int n);

// One series drawn for a GRAPH_Y field.
struct TChartSeriesPlan
{
    TGraphType kind = TGraphType::gtLine;
    QString yField;       // data-field name
    QString labelField;   // the chart's label field, else the Y field itself
    QString title;        // the field's caption
    qint32 color = 0;     // colour code
    int penWidth = 1;     // 2 for lines, 3 for fast lines
    bool smallCircles = false;  // points in a chart of another kind
    bool barOutline = false;    // bars in a chart of another kind
};

// What the GRAPH switches of a meta source's fields ask the chart to draw.
struct TChartPlan
{
    bool gantt = false;
    QString xField, xCaption, labelField, titleField;
    std::vector<TChartSeriesPlan> series;
    // Gantt bars: start, end, Y, label and colour fields.
    QString startField, endField, yField, colorField;
};

// True when a field asks for Gantt bars (GRAPH_START or GRAPH_END).
bool chartWantsGantt(const TQnMetaFields& fields);
// The series of a chart of graphType over the fields (field order kept).
TChartPlan planChart(const TQnMetaFields& fields, TGraphType graphType);
