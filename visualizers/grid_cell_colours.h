#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QFontMetrics;
class TGridColor;

// The colours of one painted grid cell.
struct TCellColours
{
    qint32 background;
    qint32 font;
    bool operator==(const TCellColours&) const = default;
};

// What decides a cell's colours.
struct TCellState
{
    QString columnField;     // field name of the cell's column
    bool focused = false;    // the current cell (current record, selected column)
    bool marked = false;     // the record is marked
    bool negative = false;   // negative numbers shown, and the value is below 0
};

// The value of a field of the painted record: nullopt when the data set has no
// such field, an invalid QVariant for null.
using TCellValueOf = std::function<std::optional<QVariant>(const QString& fieldName)>;

// Colours of a cell: the base colours (what the grid paints by itself), then
// the colour rules in order (a later match wins; never on the focused cell;
// a whole-row rule tests its own field, the others only their column), then a
// marked record (the focused cell takes the highlight colours, the others
// colorSelected on button text), then the negative font colour.
TCellColours ResolveCellColours(const TGridColor& rules, const TCellState& state, const TCellValueOf& valueOf,
                                TCellColours base, qint32 colorSelected, qint32 colorNegative);

// The text a cell shows in `room` pixels: the whole text when it fits; a
// number that does not fit shows "###", never a part of its digits (which
// would read as another number); other text is cut with an ellipsis.
QString FittedCellText(const QString& text, const QFontMetrics& metrics, int room, bool number);
