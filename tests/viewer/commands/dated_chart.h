#pragma once
// The demo as the every-command run opens it: beside its pie, a last page
// «Динамика» with a chart of January's and February's sales by day, the
// amount as bars and the quantity as a line, offering every chart command
// (the pie offers no upright labels, white background, moving a series back
// or even scaling).
#include <QString>

namespace every_command {

inline constexpr const char* kDatedChartPage = "Динамика";
inline constexpr const char* kDatedChart = "Продажи по дням";

// Writes the page, its chart and the chart's source into the built demo's
// parts at documentPath; a failure is the test's.
void addDatedChart(const QString& documentPath);

} // namespace every_command
