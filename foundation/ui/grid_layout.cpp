/*
 * Works on QTableView grids whose model is a DataSetModel. It finds a column's field by display
 * name, and saves and restores each field's label, order, width and visibility as pipe-separated
 * lines. It also sizes columns from field display widths and titles, and sizes a splitter shared
 * by a grid and lists. Without a DataSetModel, the helpers that look the model up return early or
 * give their not-found or default answer.
 */
#include "foundation/ui/grid_layout.h"
#include <QSplitter>
#include <QStyle>
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/data_source.h"
#include "platform/text/format.h"
#include <QHeaderView>
#include <QTableView>

namespace {

DataSetModel* modelOf(const QTableView* grid)
{
    // qobject_cast gives null for any other model, and so does a null grid.
    return grid ? qobject_cast<DataSetModel*>(grid->model()) : nullptr;
}

TDataSet* dataSetOf(const QTableView* grid)
{
    DataSetModel* model = modelOf(grid);
    if (!model || !model->dataSource())
        return nullptr;
    return model->dataSource()->dataSet();
}

TField* columnFieldByDisplayName(const QTableView* grid, const QString& displayName)
{
    DataSetModel* model = modelOf(grid);
    if (!model)
        return nullptr;
    for (int c = 0; c < model->columnCount(); ++c) {
        TField* f = model->fieldAt(c);
        if (f && f->displayName() == displayName)
            return f;
    }
    return nullptr;
}

int toInt(const QString& text)
{
    // Trimmed so " 7" reads as 7.
    return int(StrToInt(text.trimmed()));
}

} // namespace

QString FieldNameByDisplayName(const QTableView* grid, const QString& displayName)
{
    const TField* f = columnFieldByDisplayName(grid, displayName);
    return f ? f->fieldName() : QStringLiteral("Поле не найдено.");
}

int FieldNoByDisplayName(const QTableView* grid, const QString& displayName)
{
    const TField* f = columnFieldByDisplayName(grid, displayName);
    return f ? f->fieldNo() : -1;
}

void SaveGridLayout(const QTableView* grid, QStringList& lines)
{
    lines.clear();
    TDataSet* ds = dataSetOf(grid);
    if (!ds)
        return;
    DataSetModel* model = modelOf(grid);
    for (TField* f : ds->fields()) {
        const int column = model->columnOf(f);
        const int width = column >= 0 ? grid->columnWidth(column) : 10;
        // E.g. a visible field NAME labelled Имя, 120 pixels wide at index 2, gives the line
        // "NAME|Имя|120|2|Да".
        lines << QStringList{f->fieldName(), f->displayLabel(), QString::number(width), QString::number(f->index()),
                             f->visible() ? QStringLiteral("Да") : QStringLiteral("Нет")}
                     .join(QLatin1Char('|'));
    }
}

void WidenColumnsToTitles(QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    QHeaderView* header = grid->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = header->sectionSizeHint(column);
        // Only narrower sections grow, so a column the user widened is never shrunk.
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

int FieldColumnWidth(const QTableView* grid, int column)
{
    DataSetModel* model = modelOf(grid);
    const TField* f = model ? model->fieldAt(column) : nullptr;
    if (!f)
        return grid->horizontalHeader()->defaultSectionSize();
    // A character of the texts shown: the font's average, or that of the
    // Russian letters when wider. The cell's text sits 2 pixels from the
    // left and 3 from the right edge.
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const QFontMetrics metrics = grid->fontMetrics();
    // The letters' mean advance rounded up: e.g. 250 pixels over 33 letters gives (250 + 32) / 33
    // = 8.
    const int letter = (metrics.horizontalAdvance(letters) + int(letters.size()) - 1) / int(letters.size());
    // E.g. display width 10 at 8 pixels per character gives 10 * 8 + 6 = 86, raised to the title's
    // section hint when that is wider.
    const int cells = f->displayWidth() * qMax(metrics.averageCharWidth(), letter) + 6;
    return qMax(cells, grid->horizontalHeader()->sectionSizeHint(column));
}

void FitColumnsToFields(QTableView* grid)
{
    if (!modelOf(grid))
        return;
    // Every column of the model is set, hidden ones included.
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        grid->setColumnWidth(column, FieldColumnWidth(grid, column));
}

void LoadGridLayout(QTableView* grid, const QStringList& lines)
{
    TDataSet* ds = dataSetOf(grid);
    if (!ds)
        return;
    DataSetModel* model = modelOf(grid);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // g + 4 < size ensures that a whole group of five remains; e.g. 12 parts give groups at 0
        // and 5, and the last two parts are ignored.
        for (int g = 0; g + 4 < parts.size(); g += 5) {
            TField* f = ds->findField(parts[g]);
            if (!f)
                continue;
            const int width = toInt(parts[g + 2]);
            const int index = toInt(parts[g + 3]);
            // Any text but exactly "Да" hides the field.
            const bool visible = parts[g + 4] == QStringLiteral("Да");
            // The field takes its settings even when it has no column in the view.
            f->setIndex(index);
            f->setDisplayLabel(parts[g + 1]);
            f->setVisible(visible);
            const int column = model->columnOf(f);
            if (column >= 0) {
                // A width under the narrowest a user can drag a column to is
                // the mark of a field that had no column when the widths
                // were kept: its column keeps the width it opened with.
                if (width >= grid->horizontalHeader()->minimumSectionSize())
                    grid->setColumnWidth(column, width);
                grid->setColumnHidden(column, !visible);
            }
        }
    }
}

// Pixels a grid needs to show all its columns beside a vertical scroll bar.
static int gridColumnsWidth(const QTableView* grid)
{
    // Both frame edges plus the style's vertical scroll bar width.
    int width = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        width += grid->columnWidth(i);
    return width;
}

int ShareGridSplitter(QSplitter* split, QTableView* grid)
{
    constexpr int kListWidth = 160;
    QList<int> sizes{gridColumnsWidth(grid)};
    // E.g. a grid needing 500 pixels and two list panes give sizes 500, 160, 160.
    for (int i = 1; i < split->count(); ++i)
        sizes << kListWidth;
    split->setSizes(sizes);
    split->setStretchFactor(0, 1);
    for (int i = 1; i < split->count(); ++i)
        split->setStretchFactor(i, 0);
    int total = 0;
    for (int size : sizes)
        total += size + split->handleWidth();
    return total;
}
