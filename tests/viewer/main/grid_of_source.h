#pragma once
#include "meta/meta_source.h"
#include "platform/dataset/data_set_model.h"
#include "platform/dataset/dataset.h"
#include "viewer/doc_grid.h"
#include "viewer/vesk_view_form.h"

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

} // namespace vesk::test
