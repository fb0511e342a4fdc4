/*
 * Maps chart kinds and mark kinds to their stored words and back, and turns the GRAPH switches of
 * meta fields into a TChartPlan. planChart first takes the X, caption and title fields, or for a
 * Gantt chart only the start, end, caption, colour and Y fields. A second pass gives each GRAPH_Y
 * field a series in field order. Its kind, colour and pen width come from the field's own
 * switches, else from the chart's kind and the series' position.
 */
#include "visualizers/chart_plan.h"

#include "foundation/colour_codes.h"
#include "meta/meta_field.h"

using namespace colour_codes;

namespace {

// Word i belongs to TGraphType value i, so the order must match the enum.
const char* const kGraphWords[] = {"Полоса", "Пирог", "Область", "Блок", "Горизонтальный блок", "Точка", "Линия", "Отрезки"};
const char* const kMarkWords[] = {"Без меток", "Подпись", "Значение", "Процент"};

} // namespace

QString graphTypeWord(TGraphType type)
{
    // No range check: type must be one of the enum's values.
    return QString::fromUtf8(kGraphWords[int(type)]);
}

TGraphType graphTypeFromWord(const QString& word)
{
    // Exact, case-sensitive match against each of the 8 words.
    for (int i = 0; i < 8; ++i)
        if (word == QString::fromUtf8(kGraphWords[i]))
            return TGraphType(i);
    return TGraphType::gtLine;
}

QString markTypeWord(TMarkType type)
{
    return QString::fromUtf8(kMarkWords[int(type)]);
}

TMarkType markTypeFromWord(const QString& word)
{
    for (int i = 0; i < 4; ++i)
        if (word == QString::fromUtf8(kMarkWords[i]))
            return TMarkType(i);
    return TMarkType::mtNone;
}

qint32 nextSeriesColor(int n)
{
    // Counts past 10 repeat once: 11 maps like 1 (blue) and 12 like 2 (green). Counts with no
    // case, such as 0, 1 or anything above 20, get blue.
    const int m = n <= 10 ? n : n - 10;
    switch (m) {
    case 2: return clGreen;
    case 3: return clRed;
    case 4: return clTeal;
    case 5: return clMaroon;
    case 6: return clPurple;
    case 7: return clNavy;
    case 8: return clOlive;
    case 9: return clBlack;
    case 10: return clFuchsia;
    default: return clBlue;
    }
}

bool chartWantsGantt(const TQnMetaFields& fields)
{
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i]->HasSwitch(QStringLiteral("GRAPH_START")) || fields[i]->HasSwitch(QStringLiteral("GRAPH_END")))
            return true;
    return false;
}

TChartPlan planChart(const TQnMetaFields& fields, TGraphType graphType)
{
    TChartPlan plan;
    // A Gantt plan is chosen by the chart kind alone, not by the fields' switches.
    plan.gantt = graphType == TGraphType::gtGantt;
    for (int i = 0; i < fields.Count(); ++i) {
        const TQnMetaField* f = fields[i];
        const QString name = f->GetDataFieldName();
        if (plan.gantt) {
            // When several fields carry one switch, the last of them wins.
            if (f->HasSwitch(QStringLiteral("GRAPH_START")))
                plan.startField = name;
            if (f->HasSwitch(QStringLiteral("GRAPH_END")))
                plan.endField = name;
            if (f->HasSwitch(QStringLiteral("GRAPH_CAPTION")))
                plan.labelField = name;
            if (f->HasSwitch(QStringLiteral("GRAPH_COLOR")))
                plan.colorField = name;
            if (f->HasSwitch(QStringLiteral("GRAPH_Y")))
                plan.yField = name;
            continue;
        }
        if (f->HasSwitch(QStringLiteral("GRAPH_X"))) {
            plan.xField = name;
            plan.xCaption = f->Caption;
        }
        if (f->HasSwitch(QStringLiteral("GRAPH_CAPTION")))
            plan.labelField = name;
        if (f->HasSwitch(QStringLiteral("GRAPH_TITLE")))
            plan.titleField = name;
    }
    if (plan.gantt)
        return plan;
    if (plan.xCaption.isEmpty())
        plan.xCaption = plan.xField;

    for (int i = 0; i < fields.Count(); ++i) {
        const TQnMetaField* f = fields[i];
        if (!f->HasSwitch(QStringLiteral("GRAPH_Y")))
            continue;
        TChartSeriesPlan s;
        s.kind = graphType;
        bool ok = false;
        // GRAPH_TYPE overrides the chart's kind only when it parses as an integer from 0 to 5
        // (gtLine to gtPoint); any other value keeps the chart's kind.
        const int kind = f->GetSwitchValue(QStringLiteral("GRAPH_TYPE")).toInt(&ok);
        if (f->HasSwitch(QStringLiteral("GRAPH_TYPE")) && ok && kind >= 0 && kind <= 5)
            s.kind = TGraphType(kind);
        s.yField = f->GetDataFieldName();
        // Without a chart label field, a series is labelled by its own Y field.
        s.labelField = plan.labelField.isEmpty() ? s.yField : plan.labelField;
        s.title = f->Caption;
        // Counted from 1 among the series. Example: the third GRAPH_Y field gets n = 3, which is
        // red unless it has its own colour.
        const int n = int(plan.series.size()) + 1;
        // The trimmed switch is read as a decimal integer, and a value that does not parse falls
        // back to the series colour.
        const qint32 color = f->GetSwitchValue(QStringLiteral("GRAPH_COLOR")).trimmed().toInt(&ok);
        s.color = f->HasSwitch(QStringLiteral("GRAPH_COLOR")) && ok ? color : nextSeriesColor(n);
        if (s.kind == TGraphType::gtFastLine)
            s.penWidth = 3;
        else if (s.kind == TGraphType::gtLine)
            s.penWidth = 2;
        // Points or bars inside a chart of another kind are flagged to draw as small circles or
        // outlined bars.
        s.smallCircles = s.kind == TGraphType::gtPoint && graphType != TGraphType::gtPoint;
        s.barOutline = s.kind == TGraphType::gtBar && graphType != TGraphType::gtBar;
        plan.series.push_back(s);
    }
    return plan;
}
