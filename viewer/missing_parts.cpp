/*
 * Builds one warning line per report container that names a template it lacks, then reports those
 * lines. Each line is logged one by one, and then all of them are shown as a single joined
 * warning.
 */
#include "viewer/missing_parts.h"

#include "platform/ui/batch_ui_service.h"
#include "platform/ui/ui_service.h"
#include "viewer/container_list.h"
#include "viewer/doc_report.h"
#include "viewer/ext_container.h"

QStringList ReportsWithoutTemplate(TQnContainerList& containers)
{
    QStringList lines;
    for (int i = 0; i < containers.Count(); ++i) {
        // Containers that are not reports are skipped, because qobject_cast gives null for them.
        auto* report = qobject_cast<TQnExtDBReport*>(containers.Items(i));
        if (!report || report->MissingTemplate().isEmpty())
            continue;
        lines << QStringLiteral("Отчёт \"%1\": не найден шаблон \"%2\"")
                     .arg(report->extContainer()->GetCaption(), report->MissingTemplate());
    }
    return lines;
}

void TellMissingParts(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // Under the batch service the lines are not logged here one by one; only the joined warning
    // goes out.
    if (!dynamic_cast<BatchUiService*>(&uiService()))
        for (const QString& line : lines)
            uiLog(line);
    uiService().warning(lines.join(QLatin1Char('\n')));
}
