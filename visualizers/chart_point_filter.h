#pragma once
#include <QString>

// The record filter behind a clicked chart point. Values are quoted texts
// whose apostrophes are doubled, so a label like O'Brien filters as itself.
struct TChartPointFilter
{
    bool gantt = false;       // the clicked series draws Gantt bars
    bool pointChart = false;  // the chart's kind is points: X and Y must match exactly
    QString xField;           // empty: the series has no X field
    bool xIsDate = false;
    double x = 0;             // date-times as days since 30.12.1899
    QString yField;
    double y = 0;
    QString labelField;
    QString label;
    bool labelIsText = false; // a text label alone identifies the records
    QString startField;       // Gantt bars
    double start = 0;
    double end = 0;
    QString xText;            // the X field's text when it names the point
};

// The filter text for a point (without the saved filter).
QString chartPointFilterText(const TChartPointFilter& point);
// The point's filter joined with the filter the data set had ("" when blank).
QString chartPointFilterWithSaved(const QString& pointFilter, const QString& savedFilter);
