/*
 * Decides the colours of a painted grid cell from the colour rules and the cell's state, and fits
 * a cell's text into a pixel width.
 */
#include "visualizers/grid_cell_colours.h"
#include "visualizers/grid_color.h"
#include "foundation/colour_codes.h"

#include <QFontMetrics>

TCellColours ResolveCellColours(const TGridColor& rules, const TCellState& state, const TCellValueOf& valueOf,
                                TCellColours base, qint32 colorSelected, qint32 colorNegative)
{
    TCellColours out = base;
    // The focused cell keeps its base colours against every rule.
    if (!state.focused) {
        for (int i = 0; i < rules.Count(); ++i) {
            const TRecordColor* rule = rules.GetRule(i);
            if (!rule->WholeRow && rule->FieldName != state.columnField)
                continue;
            const std::optional<QVariant> value = valueOf(rule->FieldName);
            // A field the data set lacks, or a null value, never matches a rule.
            if (!value || !value->isValid())
                continue;
            // There is no break, so each later matching rule overwrites an earlier one.
            if (rule->Matches(*value)) {
                out.background = rule->BackgroundColor;
                out.font = rule->FontColor;
            }
        }
    }
    if (state.marked) {
        if (state.focused)
            out = {colour_codes::clHighlight, colour_codes::clHighlightText};
        else
            out = {colorSelected, colour_codes::systemColour(18)};   // button text
    }
    // This is applied last, so the negative font colour replaces even the highlight text colour.
    if (state.negative)
        out.font = colorNegative;
    return out;
}

QString FittedCellText(const QString& text, const QFontMetrics& metrics, int room, bool number)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    if (!number)
        return metrics.elidedText(text, Qt::ElideRight, qMax(0, room));
    // The marks are tried widest first. For example, with room 20 where "###" measures 24 and "#"
    // measures 8, the cell shows "#". If neither fits, it shows nothing.
    for (const QString& marks : {QStringLiteral("###"), QStringLiteral("#")})
        if (metrics.horizontalAdvance(marks) <= room)
            return marks;
    return QString();
}
