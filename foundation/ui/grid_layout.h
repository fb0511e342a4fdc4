#pragma once
#include <QString>
#include <QStringList>

class QSplitter;
class QTableView;

// Grids here are QTableViews over a DataSetModel: a column shows one field.

// The field name of the first column whose field's display name equals
// displayName exactly; "Поле не найдено." when none.
QString FieldNameByDisplayName(const QTableView* grid, const QString& displayName);
// The field number of that column's field; -1 when none.
int FieldNoByDisplayName(const QTableView* grid, const QString& displayName);

// One line per field of the grid's data set, in field order:
// name|label|width|index|Да or Нет (visible). Width is that of the field's
// column, 10 without one. Lines is cleared first; nothing more without a data set.
void SaveGridLayout(const QTableView* grid, QStringList& lines);
// Widens each shown column whose header section is narrower than its title
// needs (text, margins and the sort mark); wider columns keep their width.
void WidenColumnsToTitles(QTableView* grid);
// The width a column needs for its field's display width in characters (at
// the font's average or Russian letter, whichever is wider) and its whole title.
int FieldColumnWidth(const QTableView* grid, int column);
// Sets every column to that width.
void FitColumnsToFields(QTableView* grid);
// Each line is cut at "|" into groups of five; a missing field is skipped;
// the field takes index, label and visibility, its column width and
// visibility (a width under the header's least section size leaves the column
// as it is). A width or index that is no integer raises EConvertError
// (what came before keeps its new settings).
void LoadGridLayout(QTableView* grid, const QStringList& lines);
// Sizes a splitter whose first pane is grid and the others lists: the grid
// all its columns, each list a readable width, the grid taking what the
// window adds. Returns the width that shows them so.
int ShareGridSplitter(QSplitter* split, QTableView* grid);
