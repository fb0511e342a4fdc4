#pragma once
// What a visualizer shows a reader as text: a report's printed lines, the
// notice over a container's client area.
#include "foundation/ui/container.h"
#include "visualizers/db_report.h"

#include <QLabel>
#include <QStringList>

namespace vesk::test {

// The texts a report's prepared pages print, in order.
inline QStringList printed(TQnDBReport* report)
{
    QStringList texts;
    for (const TPreparedPage& page : report->report().pages())
        for (const TDrawItem& item : page.items)
            if (!item.text.isEmpty())
                texts << item.text;
    return texts;
}

// The notice a container shows over its client area, or why none shows.
inline QString shownNotice(TQnContainer* container)
{
    QLabel* label = container->noticeLabel();
    if (!label || !label->isVisibleTo(container))
        return QStringLiteral("<no notice>");
    return label->text();
}

} // namespace vesk::test
