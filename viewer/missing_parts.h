#pragma once
#include <QStringList>

class TQnContainerList;

// What a document names but does not hold, told once as it opens.

// One line per report visualizer whose template file the document lacks:
// "Отчёт "<caption>": не найден шаблон "Reports/_PAGE_i_CONTAINER_k.frf"".
QStringList ReportsWithoutTemplate(TQnContainerList& containers);

// The lines in the log, each as it stands, and in one warning; an unattended
// run's service logs the warning and writes it to stderr itself. Nothing for
// no lines.
void TellMissingParts(const QStringList& lines);
