/*
 * Builds the filter text for the records behind a clicked chart point. The label field's condition
 * comes first. AND joins it to conditions on X and Y, or for a Gantt bar to a start-time range,
 * unless the label is text. chartPointFilterWithSaved can then AND the result with a saved filter.
 */
#include "visualizers/chart_point_filter.h"

#include "platform/text/stored_format.h"

namespace {

QString quoted(QString value)
{
    // Single quotes inside the value are doubled: it's becomes 'it''s'.
    return QLatin1Char('\'') + value.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

QString chartPointFilterText(const TChartPointFilter& p)
{
    QString first, second;
    if (p.gantt) {
        // A Gantt bar selects records whose start field lies between the bar's start and end.
        first = p.startField + QStringLiteral(">=") + quoted(storedDateTime(p.start));
        second = p.startField + QStringLiteral("<=") + quoted(storedDateTime(p.end));
    } else {
        // An explicit X text wins. Otherwise X is written in the stored date or number form.
        const QString xText = !p.xText.isEmpty() ? p.xText : p.xIsDate ? storedDate(p.x) : storedFloat(p.x);
        // A point chart matches X and Y exactly; any other chart takes X from the value up and Y
        // up to the value.
        const QString relation = p.pointChart ? QStringLiteral("=") : QStringLiteral(">=");
        if (!p.xField.isEmpty())
            first = p.xField + relation + quoted(xText);
        second = p.yField + (p.pointChart ? QStringLiteral("=") : QStringLiteral("<=")) + quoted(storedFloat(p.y));
    }
    const QString byLabel = p.labelField + QStringLiteral("=") + quoted(p.label);
    // A text label selects by the label alone.
    if (p.labelIsText)
        return byLabel;
    QString filter = byLabel;
    // With no X field, the X condition is left out and only the label and Y conditions remain.
    if (!first.isEmpty())
        filter += QStringLiteral(" AND ") + first;
    if (!second.isEmpty())
        filter += QStringLiteral(" AND ") + second;
    return filter;
}

QString chartPointFilterWithSaved(const QString& pointFilter, const QString& savedFilter)
{
    if (savedFilter.trimmed().isEmpty())
        return pointFilter;
    // The saved filter keeps its own grouping: an OR inside it must not
    // reach past the point's conditions.
    return pointFilter + QStringLiteral(" AND (") + savedFilter + QStringLiteral(")");
}
