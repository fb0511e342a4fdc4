#pragma once
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "foundation/bill.h"
#include "viewer/doc_grid.h"
#include "viewer/vesk_view_form.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

namespace vesk::test {

// The grid of a document window that shows the source of that caption.
inline TQnExtDBGrid* gridOfSource(TVeskViewForm* window, const char* sourceCaption)
{
    for (int i = 0; i < window->ContainerList().Count(); ++i)
        if (auto* g = qobject_cast<TQnExtDBGrid*>(window->ContainerList().Items(i)))
            if (g->metaSource() && g->metaSource()->Caption() == QString::fromUtf8(sourceCaption))
                return g;
    return nullptr;
}

// The text a grid shows in its current row under the column of that caption.
inline QString shownCell(TQnDBGrid* grid, const QString& caption)
{
    DataSetModel* model = grid->DBGrid()->dataModel();
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == caption)
            return model->data(model->index(grid->dataSet()->currentViewRow(), column)).toString();
    return QStringLiteral("<no column %1>").arg(caption);
}

// The columns as the user sees them, left to right: "title width".
inline QStringList shownColumns(TQnDBGrid* grid)
{
    QStringList out;
    const QHeaderView* header = grid->DBGrid()->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            out << QStringLiteral("%1 %2")
                       .arg(grid->DBGrid()->model()->headerData(logical, Qt::Horizontal).toString())
                       .arg(header->sectionSize(logical));
    }
    return out;
}

// The action of a grid's command, found by its picture name.
inline QAction* command(TQnDBGrid* grid, const char* pictureName)
{
    for (int i = 0; i < grid->bill().count(); ++i)
        if (const TQnBillItem* item = grid->bill().getItem(i); item->pictureName == QLatin1String(pictureName))
            return item->action;
    return nullptr;
}

// The choice of a drop-down command (the sort) with that caption.
inline QAction* dropChoice(TQnDBGrid* grid, const char* pictureName, const QString& caption)
{
    for (int i = 0; i < grid->bill().count(); ++i) {
        const TQnBillItem* item = grid->bill().getItem(i);
        if (item->pictureName != QLatin1String(pictureName) || !item->dropMenu)
            continue;
        for (QAction* action : item->dropMenu->actions())
            if (action->text().remove(QLatin1Char('&')) == caption)
                return action;
    }
    return nullptr;
}

} // namespace vesk::test
