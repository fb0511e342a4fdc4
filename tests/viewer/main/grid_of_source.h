#pragma once
#include "meta/meta_source.h"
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

} // namespace vesk::test
